/*
 * Prepares a printer for a report, paints the composed page model into print jobs or hands it to
 * the PDF writer, and puts the printer selection back. The constructor notes the current printer
 * and paper, InitApparaat turns device and settings into Metrics, and TekenPaginas paints with a
 * mapping made from Instellingen and Metrics. Instellingen must therefore be filled before
 * InitApparaat. Both ways of printing end in PrintJob.
 */
#include "KolvarReportRun.h"

#include "KolvarErrors.h"
#include "KolvarPdfExport.h"

TReportRun::TReportRun(std::shared_ptr<IKolvarPrinterService> printer)
    : FPrinter(std::move(printer)) {
    Metrics.HeeftPrinter = FPrinter->PrinterCount() > 0;
    if (Metrics.HeeftPrinter) {
        Metrics.BewaardePrinter = FPrinter->PrinterIndex();
        try {
            Metrics.BewaardPapier = FPrinter->PaperName();
        } catch (const std::exception&) {
            // A printer without paper information has nothing to restore.
            Metrics.BewaardPapier.clear();
        }
    }
}

void TReportRun::SelectReportPrinter() {
    FPrinter->SetPrinterIndex(FindPrinterIndex(Instellingen.PrinterName, *FPrinter));
}

// The index goes back first, so that the paper name is applied to the noted printer and not to the
// report's. An empty name means that no paper could be read at the start.
void TReportRun::RestorePrinter() {
    FPrinter->SetPrinterIndex(Metrics.BewaardePrinter);
    if (!Metrics.BewaardPapier.empty())
        FPrinter->SetPaperName(Metrics.BewaardPapier);
}

// With metVernieuwen the report printer is selected only while it is measured. Without it the
// printer current at that moment is measured, which DrukAf needs after its dialog.
void TReportRun::InitApparaat(bool metVernieuwen) {
    // Without a printer these values still give usable metrics: 600 / 25.4 is about 23.6 pixels
    // per mm, with no unprintable edge.
    double dx = 600, dy = 600, l = 0, t = 0;
    if (Metrics.HeeftPrinter) {
        if (metVernieuwen) {
            FPrinter->Refresh();
            if (!Instellingen.PrinterName.empty())
                SelectReportPrinter();
        }
        KiesPapier(Instellingen.PrinterPaperName);
        FPrinter->SetOrientation(Instellingen.Orientation);
        const QPoint edge = FPrinter->PrintableTopLeft();
        l = edge.x();
        t = edge.y();
        dx = FPrinter->XDpi();
        dy = FPrinter->YDpi();
        if (metVernieuwen && !Instellingen.PrinterName.empty())
            RestorePrinter();
    } else {
        SetDrukAfEnabled(false);
    }
    const double sx = ScreenPpiX(), sy = ScreenPpiY();
    // Preview width in inches over paper width in inches: 640 / 96 = 6.67 against 210 / 25.4 =
    // 8.27 gives about 0.81.
    Metrics.Vergroting = (PreviewWidth() / sx) / (Instellingen.PaperWidth / 25.4);
    // Device coordinates start at the printable corner, so the edge is taken off the margin: 10 mm
    // with an edge of 100 pixels at 600 dpi leaves 5.77 mm.
    Metrics.PrinterOffsetX = Instellingen.MargeLeft - l / dx * 25.4;
    Metrics.PrinterOffsetY = Instellingen.MargeTop - t / dy * 25.4;
    Metrics.PrinterPxPerMmX = dx / 25.4;
    Metrics.PrinterPxPerMmY = dy / 25.4;
    Metrics.SchermPxPerMmX = sx / 25.4;
    Metrics.SchermPxPerMmY = sy / 25.4;
}

void TReportRun::TekenPaginas(IKolvarCanvas& canvas, bool naarScherm, int van, int tot) {
    const TPaintMapping m = naarScherm ? TPaintMapping::Screen(Instellingen, Metrics)
                                       : TPaintMapping::Printer(Instellingen, Metrics);
    ::TekenPaginas(
        Model.Items, canvas, m, van, tot, [this] { FPrinter->NewPage(); },
        QRect(QPoint(0, 0), PreviewSize()));
}

void TReportRun::PrintJob(int van, int tot) {
    FPrinter->BeginDoc();
    try {
        TekenPaginas(FPrinter->Canvas(), false, van, tot);
    } catch (...) {
        // A failure while painting cancels the job and still reaches the caller.
        FPrinter->Abort();
        throw;
    }
    FPrinter->EndDoc();
}

void TReportRun::DirectAfdrukken() {
    if (!Metrics.HeeftPrinter)
        return;
    if (!Instellingen.PrinterName.empty())
        SelectReportPrinter();
    KiesPapier(Instellingen.PrinterPaperName);
    FPrinter->SetTitle(RapportNaam);
    FPrinter->SetOrientation(Instellingen.Orientation);
    PrintJob(1, Model.AantalPaginas);
    if (!Instellingen.PrinterName.empty())
        RestorePrinter();
}

void TReportRun::DrukAf() {
    if (!Metrics.HeeftPrinter)
        return;
    if (!Instellingen.PrinterName.empty())
        SelectReportPrinter();
    KiesPapier(Instellingen.PrinterPaperName);
    FPrinter->SetOrientation(Instellingen.Orientation);
    FPrinter->SetCopies(1);
    TPrintDialogSettings d;
    d.FromPage = 1;
    d.ToPage = Model.AantalPaginas;
    d.MinPage = 1;
    d.MaxPage = Model.AantalPaginas;
    d.Copies = 1;
    if (FPrinter->ExecPrintDialog(d)) {
        UpdateNow();
        // The dialog may have changed the printer, so its resolution and edges are measured again
        // without reselecting the report's printer.
        InitApparaat(false);
        const int van = d.PageRange ? d.FromPage : d.MinPage;
        const int tot = d.PageRange ? d.ToPage : d.MaxPage;
        if (d.Collate && d.Copies > 1) {
            for (int i = 0; i < d.Copies; ++i) {
                // Each collated set is a job of its own, so the device count must be 1: three
                // copies of pages 1 to 2 print as 1, 2, 1, 2, 1, 2.
                FPrinter->SetCopies(1);
                FPrinter->SetTitle(RapportNaam);
                PrintJob(van, tot);
            }
        } else {
            FPrinter->SetTitle(RapportNaam);
            PrintJob(van, tot);
        }
    }
    if (!Instellingen.PrinterName.empty())
        RestorePrinter();
    RepaintPreview();
}

// Returns a reference to one shared writer, so assigning to it changes the PDF output of all runs.
TReportRun::TPdfExport& TReportRun::PdfExport() {
    static TPdfExport exportPdf = [](TReportRun& r, const std::string& file, int van, int tot) {
        ::MaakPDF(r.Model.Items, r.Instellingen, TPdfInfo{r.RapportNaam, r.PraktijkNaam}, file, van,
                  tot);
    };
    return exportPdf;
}

void TReportRun::MaakPDF(const std::string& file, int van, int tot) {
    PdfExport()(*this, file, van, tot);
}
