#pragma once
// One report run without its window: the page model, the device metrics, the
// copies of the report settings, printing (directly or after the print dialog)
// and the PDF file. The preview window is this plus its controls.
//
// @code
//   TReportRun run(KolvarPrinter());       // notes the printer and paper now current
//   run.Instellingen = report.Settings();
//   run.InitApparaat(true);                 // may raise the paper messages
//   ...compose into run.Model...
//   run.DirectAfdrukken();
// @endcode

#include "KolvarPageModel.h"
#include "KolvarPagePainter.h"
#include "KolvarPrinterService.h"

#include <functional>
#include <memory>
#include <string>

class TReportRun {
public:
    explicit TReportRun(std::shared_ptr<IKolvarPrinterService> printer);
    virtual ~TReportRun() = default;
    TReportRun(const TReportRun&) = delete;
    TReportRun& operator=(const TReportRun&) = delete;

    TPageModel Model;
    TDeviceMetrics Metrics;
    // The settings as StartRapport copied them (the window's own copies).
    TReportSettings Instellingen;
    std::string RapportNaam;
    std::string PraktijkNaam;

    IKolvarPrinterService& Printer() { return *FPrinter; }

    // Selects printer and paper and fills the device metrics.
    void InitApparaat(bool metVernieuwen);
    void KiesPapier(const std::string& naam) { ::KiesPapier(*FPrinter, naam); }
    void TekenPaginas(IKolvarCanvas& canvas, bool naarScherm, int van, int tot);
    // All pages to the printer without a dialog; nothing without a printer.
    void DirectAfdrukken();
    // The print button: the print dialog, then the chosen pages and copies.
    void DrukAf();
    // Writes pages van..tot to a PDF file.
    void MaakPDF(const std::string& file, int van, int tot);

    // How a PDF file is written; tests may put another writer in its place.
    using TPdfExport = std::function<void(TReportRun&, const std::string&, int, int)>;
    static TPdfExport& PdfExport();

protected:
    // What the window adds: its preview panel, its buttons, repainting.
    virtual int PreviewWidth() const { return 640; }
    virtual QSize PreviewSize() const { return {PreviewWidth(), 905}; }
    virtual int ScreenPpiX() const { return 96; }
    virtual int ScreenPpiY() const { return 96; }
    virtual void SetDrukAfEnabled(bool) {}
    virtual void UpdateNow() {}
    virtual void RepaintPreview() {}

private:
    void SelectReportPrinter();
    void RestorePrinter();
    void PrintJob(int van, int tot);

    std::shared_ptr<IKolvarPrinterService> FPrinter;
};
