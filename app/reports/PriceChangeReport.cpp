/*
 * Prints the articles whose prices moved as a table, saved as a PDF in a real run and shown in the
 * observer's preview in a trial run. The rows come ready from the change list and are printed in
 * the order it gives them; no query is made here. Each early return first logs why there is no
 * report. The page set-up is borrowed from the deviating-price report and then partly overwritten,
 * so the order of those calls matters.
 */
#include "PriceChangeReport.h"

#include "DeviatingPriceReport.h"
#include "KolvarCurrency.h"
#include "KolvarReportBase.h"
#include "RunLog.h"

#include <chrono>
#include <memory>

namespace {

const char* const kReportName = "Prijswijzigingen";

// Right edges of the price columns; each leaves room for its title.
constexpr double kInkoopOud = 101, kInkoopNieuw = 124, kVerkoopOud = 146, kVerkoopNieuw = 171,
                 kVerschil = 190;
// The description stops short of the first title of a price.
constexpr double kDescriptionWidth = 67;

// A price that is absent gives an empty cell, so it cannot be mistaken for a price of 0.00.
std::string Amount(const std::optional<TCurrency>& v) {
    return v ? FormatCurr("%0.2f", *v) : std::string();
}

} // namespace

void TPriceChangeReport::ReportPriceChanges(const TChangeList& changes,
                                            const std::filesystem::path& pdf) {
    const auto start = std::chrono::steady_clock::now();
    const TChangeView rows = changes.PriceChanges();
    if (rows.empty()) {
        C.Log.Report("Geen prijswijzigingen: er is geen rapport Prijswijzigingen.");
        return;
    }
    std::unique_ptr<TKolvarReportBase> report;
    if (C.DryRun) {
        // Without an observer, or with one that has no preview to give, the pointer stays null and
        // the method ends at the log line below.
        if (IRunObserver* o = C.Progress.Observer())
            report = o->NewPreview();
        if (!report) {
            C.Log.Report(
                "Het rapport Prijswijzigingen wordt niet getoond: er is geen beeldscherm.");
            return;
        }
    } else {
        if (pdf.empty()) {
            C.Log.Report("Het rapport Prijswijzigingen is niet opgeslagen: er is geen logboek.");
            return;
        }
        report = std::make_unique<TKolvarReportBase>();
        C.Log.Report("Rapport Prijswijzigingen maken (" + std::to_string(rows.size()) +
                     " artikelen)");
    }
    // The deviating-price report's header and margins; its own name and lines.
    TDeviatingPriceReport::Configure(*report);
    // These three must come after Configure, which fills the same fields with the other report's
    // texts and would overwrite them.
    report->SetOverzichtnaam(kReportName);
    report->SetSelectie({"Artikelen met een gewijzigde inkoop- of verkoopprijs"});
    report->SetSortering({"Grootste stijging van de verkoopprijs eerst"});
    if (!C.DryRun) {
        report->SetPDFPrint(true);
        // Folder and name are set apart: "/a/b/x.pdf" becomes "/a/b" and "x.pdf".
        report->SetPDFFilePath(pdf.parent_path().string());
        report->SetPDFFileName(pdf.filename().string());
    }

    report->StartRapport();
    report->KolomTitel("Nummer", 0);
    report->KolomTitel("Omschrijving", 15);
    report->KolomTitelRechts("Inkoop oud", kInkoopOud);
    report->KolomTitelRechts("Inkoop nieuw", kInkoopNieuw);
    report->KolomTitelRechts("Verkoop oud", kVerkoopOud);
    report->KolomTitelRechts("Verkoop nieuw", kVerkoopNieuw);
    report->KolomTitelRechts("Verschil %", kVerschil);
    for (const TArticleChange& c : rows) {
        report->PrintTekst(std::to_string(c.Nummer), 0);
        report->PrintTekstIngekort(c.Omschrijving, 15, kDescriptionWidth);
        report->PrintTekstRechts(Amount(c.InkoopOud), kInkoopOud);
        report->PrintTekstRechts(Amount(c.InkoopNieuw), kInkoopNieuw);
        report->PrintTekstRechts(Amount(c.VerkoopOud), kVerkoopOud);
        report->PrintTekstRechts(Amount(c.VerkoopNieuw), kVerkoopNieuw);
        // Without a percentage the cell stays blank. Only a rise gets a plus sign here; zero and a
        // fall are printed just as Percent returns them.
        if (const auto p = c.SalePriceChange())
            report->PrintTekstRechts((*p > 0 ? "+" : "") + TChangeList::Percent(*p), kVerschil);
        report->VolgendeRegel();
        // A signal ends the report here, before its file is written.
        C.Progress.KeepAlive();
    }
    report->EindeRapport();
    // The time is counted from the top of the method, so it includes picking the rows as well as
    // drawing them.
    if (!C.DryRun)
        C.Log.Report("Rapport Prijswijzigingen (" + std::to_string(rows.size()) +
                     " artikelen): " + pdf.string() + TRunLog::Since(start));
}
