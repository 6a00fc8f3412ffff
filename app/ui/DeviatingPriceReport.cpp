// The report of the articles with a sale price of the practice's own that this
// run's lists named, printed after the run's commit.

#include "Hoofdscherm.h"

#include "KolvarCurrency.h"

#include "KolvarPrinterService.h"

#include <QCoreApplication>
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
    TKolvarreport& Report;
    TReportSettings Saved = Report.Settings();
    TPdfInstead(TKolvarreport& r, const QString& file) : Report(r) {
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

void THoofdscherm::PrintDeviatingPrices() {
    SetStatus("Afdrukken artikelen met afwijkende prijs");
    Log.Report("Afdrukken artikelen met afwijkende prijs");
    repaint();
    QCoreApplication::processEvents();

    std::optional<TPdfInstead> pdf;
    QString pdfFile;
    // Only a report on its way to paper needs a printer; a trial run shows it.
    if (Kolvarreport.DirectPrint() && KolvarPrinter().PrinterCount() == 0) {
        pdfFile = NewReportFile(Kolvarreport.Overzichtnaam());
        pdf.emplace(Kolvarreport, pdfFile);
    }

    Kolvarreport.StartRapport();
    Kolvarreport.KolomTitel("Nummer", 0);
    Kolvarreport.KolomTitel("Verkoop omschrijving", 15);
    Kolvarreport.KolomTitel("Verkoop eenheid", 92);
    Kolvarreport.KolomTitelRechts("Inkoopprijs", 163);
    Kolvarreport.KolomTitelRechts("Afwijkendeprijs", 190);

    if (!trFENLO.InTransaction())
        trFENLO.StartTransaction();
    qryArtikel.Close();
    qryArtikel.GenerateSQLFromModel("ARTIKEL", "WHERE ISGEWIJZIGD=1 ORDER BY VERKOOPOMSCHRIJVING",
                                    &FENLODatamodel, false);
    qryArtikel.Open();
    int rows = 0;
    while (!qryArtikel.Eof()) {
        ++rows;
        Kolvarreport.PrintTekst(qryArtikel.FieldByName("NUMMER").AsString(), 0);
        Kolvarreport.PrintTekstIngekort(qryArtikel.FieldByName("VERKOOPOMSCHRIJVING").AsString(),
                                        15, kDescriptionWidth);
        Kolvarreport.PrintTekst(qryArtikel.FieldByName("VERKOOPEENHEID").AsString(), 92);
        Kolvarreport.PrintTekstRechts(
            FormatCurr("%0.2f", PurchasePricePerSaleUnit(qryArtikel.FieldByName("INKOOPPRIJS"),
                                                         qryArtikel.FieldByName("FACTOR"))),
            163);
        Kolvarreport.PrintTekstRechts(
            FormatCurr("%0.2f", qryArtikel.FieldByName("VERKOOPPRIJS").AsCurrency()), 190);
        Kolvarreport.VolgendeRegel();
        qryArtikel.Next();
        // A signal stops the report here, before a page goes to the printer.
        KeepWindowAlive();
    }
    qryArtikel.Close();
    EndReportTransaction();

    Kolvarreport.EindeRapport();
    // Where the report went, for whoever reads the terminal or the log later.
    // (A report saved instead of printed has PDFPrint set as well.)
    std::string where;
    if (Kolvarreport.PDFPrint()) {
        where =
            "opgeslagen als PDF: " + Kolvarreport.PDFFilePath() + "/" + Kolvarreport.PDFFileName();
    } else if (Kolvarreport.DirectPrint()) {
        const auto names = KolvarPrinter().PrinterNames();
        const int index = KolvarPrinter().PrinterIndex();
        where = "afgedrukt op printer " +
                (index >= 0 && index < static_cast<int>(names.size()) ? names[index] : "?") + ".";
    } else {
        where = "getoond in het voorbeeldvenster.";
    }
    Log.Report("Rapport \"" + Kolvarreport.Overzichtnaam() + "\" (" + std::to_string(rows) +
               (rows == 1 ? " artikel" : " artikelen") + ") " + where);
    if (pdf) {
        SetStatus("Geen printer gevonden, rapport opgeslagen als " + pdfFile.toStdString());
        repaint();
        WaitProcessingMessages(2000);
    }
}
