// What the run did to the articles, for the practice: the change list beside the
// run's log, and the report of the prices that moved, "Prijswijzigingen".

#include "Hoofdscherm.h"

#include "ChangeList.h"
#include "KolvarCurrency.h"

#include <chrono>

namespace {

// Saves what the run changed as a CSV file and as a report of the moved prices. SetRecordChanges
// connects Changes to the article store, which has to happen before the articles are written;
// SaveChangeList and ReportPriceChanges both return at once when no list is connected. Both file
// names derive from the log's path, so without an open log a real run saves neither. A dry run
// shows the report instead of saving it as a PDF, and needs a screen for that.
const char* const kReportName = "Prijswijzigingen";
const char* const kPdfSuffix = TRunLog::kCompanions[1];

// Right edges of the price columns; each leaves room for its title.
constexpr double kInkoopOud = 101, kInkoopNieuw = 124, kVerkoopOud = 146, kVerkoopNieuw = 171,
                 kVerschil = 190;
// The description stops short of the first title of a price.
constexpr double kDescriptionWidth = 67;

// Cut off to one decimal, not rounded: 12345 ms gives 12 whole seconds and 345 / 100 = 3, so "
// (12,3 s)".
std::string Since(std::chrono::steady_clock::time_point start) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    return " (" + std::to_string(ms / 1000) + "," + std::to_string(ms % 1000 / 100) + " s)";
}

// A price that is not there leaves its cell empty, so that it can't be taken for 0.00.
std::string Amount(const std::optional<TCurrency>& v) {
    return v ? FormatCurr("%0.2f", *v) : std::string();
}

} // namespace

void THoofdscherm::SetRecordChanges(bool on) {
    ArticleStore().SetChangeList(on ? &Changes : nullptr);
}

std::filesystem::path THoofdscherm::ChangeListPath() const {
    if (!Log.IsOpen())
        return {};
    // Only the extension differs from the log's name: run.log gives run.csv in the same folder.
    return std::filesystem::path(Log.Path()).replace_extension(".csv");
}

std::filesystem::path THoofdscherm::PriceChangePdfPath() const {
    if (!Log.IsOpen())
        return {};
    const std::filesystem::path& log = Log.Path();
    return log.parent_path() / (log.stem().string() + kPdfSuffix);
}

void THoofdscherm::SaveChangeList() {
    if (!FArticleStore->ChangeList())
        return;
    const auto start = std::chrono::steady_clock::now();
    // Set before the path is tested, so that the summary is there even when no file can be
    // written.
    FChangeSummary = Changes.SummaryLine();
    const std::filesystem::path file = ChangeListPath();
    if (file.empty())
        return; // standard error has said why there is no log

    // Like the log, the list never stops a run.
    try {
        Changes.WriteCsv(file);
        Log.Report("Wijzigingenlijst (" + std::to_string(Changes.Size()) +
                   " artikelen): " + file.string() + Since(start));
    } catch (const std::exception& e) {
        Log.Report(std::string("Geen wijzigingenlijst: ") + e.what());
    }
}

void THoofdscherm::ReportPriceChanges() {
    if (!FArticleStore->ChangeList())
        return;
    const auto start = std::chrono::steady_clock::now();
    const TChangeView rows = Changes.PriceChanges();
    if (rows.empty()) {
        Log.Report("Geen prijswijzigingen: er is geen rapport Prijswijzigingen.");
        return;
    }
    const std::filesystem::path pdf = PriceChangePdfPath();
    // The two modes have different needs: a dry run a screen, a real run a path. An empty path
    // therefore passes here for a dry run and is refused below for a real one.
    if (FDryRun && !CanShowPreview) {
        Log.Report("Het rapport Prijswijzigingen wordt niet getoond: er is geen beeldscherm.");
        return;
    }
    if (!FDryRun && pdf.empty()) {
        Log.Report("Het rapport Prijswijzigingen is niet opgeslagen: er is geen logboek.");
        return;
    }
    if (!FDryRun)
        Log.Report("Rapport Prijswijzigingen maken (" + std::to_string(rows.size()) +
                   " artikelen)");
    // The deviating-price report's header and margins; its own name and lines.
    TKolvarreport report;
    report.SetPrinterPaperName(Kolvarreport.PrinterPaperName());
    report.SetApplicatienaam(Kolvarreport.Applicatienaam());
    report.SetLicentie(Kolvarreport.Licentie());
    report.SetGebruiker(Kolvarreport.Gebruiker());
    report.SetPraktijknaam(Kolvarreport.Praktijknaam());
    report.SetOverzichtnaam(kReportName);
    report.SetSelectie({"Artikelen met een gewijzigde inkoop- of verkoopprijs"});
    report.SetSortering({"Grootste stijging van de verkoopprijs eerst"});
    report.SetReportStyle(rpsSelecSort);
    // Only a real run turns PDF output on. The path goes in as two parts, since the report takes
    // folder and file name apart.
    if (!FDryRun) {
        report.SetPDFPrint(true);
        report.SetPDFFilePath(pdf.parent_path().string());
        report.SetPDFFileName(pdf.filename().string());
    }

    report.StartRapport();
    report.KolomTitel("Nummer", 0);
    report.KolomTitel("Omschrijving", 15);
    report.KolomTitelRechts("Inkoop oud", kInkoopOud);
    report.KolomTitelRechts("Inkoop nieuw", kInkoopNieuw);
    report.KolomTitelRechts("Verkoop oud", kVerkoopOud);
    report.KolomTitelRechts("Verkoop nieuw", kVerkoopNieuw);
    report.KolomTitelRechts("Verschil %", kVerschil);
    for (const TArticleChange& c : rows) {
        report.PrintTekst(std::to_string(c.Nummer), 0);
        // Starts at 15 and may run to 15 + 67 = 82, which leaves 19 for the title "Inkoop oud"
        // that ends at 101.
        report.PrintTekstIngekort(c.Omschrijving, 15, kDescriptionWidth);
        report.PrintTekstRechts(Amount(c.InkoopOud), kInkoopOud);
        report.PrintTekstRechts(Amount(c.InkoopNieuw), kInkoopNieuw);
        report.PrintTekstRechts(Amount(c.VerkoopOud), kVerkoopOud);
        report.PrintTekstRechts(Amount(c.VerkoopNieuw), kVerkoopNieuw);
        // Without a percentage the column stays empty. The plus is put before a rise only; 0 gets
        // none.
        if (const auto p = c.SalePriceChange())
            report.PrintTekstRechts((*p > 0 ? "+" : "") + TChangeList::Percent(*p), kVerschil);
        report.VolgendeRegel();
        // A signal ends the report here, before its file is written.
        KeepWindowAlive();
    }
    report.EindeRapport();
    // Comes after EindeRapport, so that the time includes finishing the report. A dry run has no
    // file to name and logs no such line.
    if (!FDryRun)
        Log.Report("Rapport Prijswijzigingen (" + std::to_string(rows.size()) +
                   " artikelen): " + pdf.string() + Since(start));
}
