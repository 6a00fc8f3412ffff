#include "DeviatingPriceReport.h"

#include "KolvarCurrency.h"
#include "KolvarPrinterService.h"
#include "KolvarReportBase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace {

// The description stops short of the unit column.
constexpr double kDescriptionWidth = 92 - 15 - 1;

// Without a printer the report would be lost: it goes to a new file in the
// user's documents folder instead, named after the report and the moment.
QString NewReportFile(const std::string& reportName) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QDir().mkpath(folder);
    const QString base = QString::fromStdString(reportName) + " " +
                         QDateTime::currentDateTime().toString("yyyy-MM-dd HH.mm");
    QString file = QDir(folder).filePath(base + ".pdf");
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = QDir(folder).filePath(base + " (" + QString::number(n) + ").pdf");
    return file;
}

// Puts the report's output settings back as they were, also after an error.
struct TPdfInstead {
    TKolvarReportBase& Report;
    TReportSettings Saved = Report.Settings();
    TPdfInstead(TKolvarReportBase& r, const QString& file) : Report(r) {
        const QFileInfo fi(file);
        Report.SetPDFPrint(true);
        Report.SetPDFFilePath(fi.absolutePath().toStdString());
        Report.SetPDFFileName(fi.fileName().toStdString());
    }
    ~TPdfInstead() {
        Report.SetPDFPrint(Saved.PDFPrint);
        Report.SetPDFFilePath(Saved.PDFFilePath);
        Report.SetPDFFileName(Saved.PDFFileName);
    }
};

// Purchase price of one sale unit. A FACTOR of 0 or less (or none) counts as 1,
// as the imports count it: the column then shows the purchase price itself.
TCurrency PurchasePricePerSaleUnit(const TKolvarSQLVar& inkoopprijs, const TKolvarSQLVar& factor) {
    const TCurrency price = inkoopprijs.AsCurrency();
    const std::int64_t f = factor.IsNull() ? 1 : factor.AsInt64();
    return f <= 0 ? price : CurrDiv(price, f);
}

} // namespace

void TDeviatingPriceReport::Configure(TKolvarReportBase& report) {
    report.SetPrinterPaperName("A4");
    report.SetApplicatienaam("Fenlo");
    report.SetOverzichtnaam("Afwijkende artikelen");
    report.SetSelectie({"Gemuteerde artikelen met een afwijkende prijs"});
    report.SetSortering({"Verkoop omschrijving"});
    report.SetReportStyle(rpsSelecSort);
}

void TDeviatingPriceReport::PrintDeviatingPrices(TKolvarReportBase& report) {
    C.Progress.SetStatus("Afdrukken artikelen met afwijkende prijs");
    C.Log.Report("Afdrukken artikelen met afwijkende prijs");
    C.Progress.HandleInput();

    std::optional<TPdfInstead> pdf;
    QString pdfFile;
    // Only a report on its way to paper needs a printer; a trial run shows it.
    if (report.DirectPrint() && KolvarPrinter().PrinterCount() == 0) {
        pdfFile = NewReportFile(report.Overzichtnaam());
        pdf.emplace(report, pdfFile);
    }

    report.StartRapport();
    report.KolomTitel("Nummer", 0);
    report.KolomTitel("Verkoop omschrijving", 15);
    report.KolomTitel("Verkoop eenheid", 92);
    report.KolomTitelRechts("Inkoopprijs", 163);
    report.KolomTitelRechts("Afwijkendeprijs", 190);

    if (!C.Tr.InTransaction())
        C.Tr.StartTransaction();
    TKolvarIBQuery q;
    q.SetDatabase(&C.Db);
    q.SetTransaction(&C.Tr);
    q.GenerateSQLFromModel("ARTIKEL", "WHERE ISGEWIJZIGD=1 ORDER BY VERKOOPOMSCHRIJVING", &C.Model,
                           false);
    q.Open();
    int rows = 0;
    while (!q.Eof()) {
        ++rows;
        report.PrintTekst(q.FieldByName("NUMMER").AsString(), 0);
        report.PrintTekstIngekort(q.FieldByName("VERKOOPOMSCHRIJVING").AsString(), 15,
                                  kDescriptionWidth);
        report.PrintTekst(q.FieldByName("VERKOOPEENHEID").AsString(), 92);
        report.PrintTekstRechts(
            FormatCurr("%0.2f", PurchasePricePerSaleUnit(q.FieldByName("INKOOPPRIJS"),
                                                         q.FieldByName("FACTOR"))),
            163);
        report.PrintTekstRechts(FormatCurr("%0.2f", q.FieldByName("VERKOOPPRIJS").AsCurrency()),
                                190);
        report.VolgendeRegel();
        q.Next();
        // A signal stops the report here, before a page goes to the printer.
        C.Progress.KeepAlive();
    }
    q.Close();
    // Commits the report's reading, or leaves it to the rollback of a trial run.
    if (!C.DryRun)
        C.Tr.Commit();

    report.EindeRapport();
    // Where the report went, for whoever reads the terminal or the log later.
    // (A report saved instead of printed has PDFPrint set as well.)
    std::string where;
    if (report.PDFPrint()) {
        where = "opgeslagen als PDF: " + report.PDFFilePath() + "/" + report.PDFFileName();
    } else if (report.DirectPrint()) {
        const auto names = KolvarPrinter().PrinterNames();
        const int index = KolvarPrinter().PrinterIndex();
        where = "afgedrukt op printer " +
                (index >= 0 && index < static_cast<int>(names.size()) ? names[index] : "?") + ".";
    } else {
        where = "getoond in het voorbeeldvenster.";
    }
    C.Log.Report("Rapport \"" + report.Overzichtnaam() + "\" (" + std::to_string(rows) +
                 (rows == 1 ? " artikel" : " artikelen") + ") " + where);
    if (pdf) {
        C.Progress.SetStatus("Geen printer gevonden, rapport opgeslagen als " +
                             pdfFile.toStdString());
        C.Progress.Pause(std::chrono::milliseconds(2000));
    }
}
