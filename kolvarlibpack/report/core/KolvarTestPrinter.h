#pragma once
// A printer service without paper: printers with set paper forms, resolution and
// unprintable edges; every printed page is painted into an image of the whole
// sheet, and everything asked of the printer is recorded.
//
// @code
//   auto printer = std::make_shared<TKolvarTestPrinter>();
//   printer->AddPrinter({.Name = "Etiket", .Papers = {"Letter", "a4 (210x297)"}});
//   auto old = SetKolvarPrinter(printer);
//   ...print a report...
//   QImage first = printer->Jobs.at(0).Pages.at(0);
//   EXPECT_EQ(printer->Jobs.at(0).Title, "Afwijkende artikelen");
// @endcode

#include "KolvarPrinterService.h"

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TTestPrinterInfo {
    std::string Name = "Testprinter";
    std::vector<std::string> Papers = {"Letter", "A4", "A5"};
    std::string Paper = "A4";
    int DpiX = 300, DpiY = 300;
    int LeftPx = 0, TopPx = 0; // unprintable edges
    bool NoPaperInfo = false;  // reading paper forms and selecting one fail
};

// One drawing operation as the painter asked it, in device pixels.
struct TCanvasOp {
    std::string Op; // "text", "line", "rect", "fill", "polygon", "polyline", "ellipse", "picture",
                    // "textout"
    QRect Box;
    std::string Text;
    std::vector<QPoint> Points;
    int PenWidth = 0;
    unsigned Flags = 0;
    std::string FontName;
    int FontHeight = 0; // pixels
    TFontStyles FontStyle = 0;
};

struct TTestPrintJob {
    std::string Printer, Paper, Title;
    int Copies = 1;
    TPrinterOrientation Orientation = poPortrait;
    std::vector<QImage> Pages;
    std::vector<std::vector<TCanvasOp>> Ops; // per page
    bool Ended = false, Aborted = false;
};

class TKolvarTestPrinter : public IKolvarPrinterService {
public:
    TKolvarTestPrinter();
    ~TKolvarTestPrinter() override;

    // The first printer added becomes current (and the default).
    void AddPrinter(const TTestPrinterInfo& info);
    std::vector<TTestPrinterInfo> Printers;

    // Everything asked, in order: "printer NAME", "paper NAME", "orientation N",
    // "copies N", "title T", "begin", "newpage", "end", "abort", "refresh", "dialog".
    std::vector<std::string> Log;
    std::vector<TTestPrintJob> Jobs;
    // The print dialog: gets what would be shown, may change it; false = cancelled.
    std::function<bool(TPrintDialogSettings&)> Dialog;
    std::optional<TPrintDialogSettings> DialogShown;
    // Off: a job keeps only its last sheet (long reports without the memory of
    // every page), and records no drawing operations.
    bool KeepPages = true;
    // Called at every drawing operation; a test can raise from it.
    std::function<void(const TCanvasOp&)> OnDraw;

    std::vector<std::string> PrinterNames() const override;
    int PlatformId() const override { return KolvarPlatformWin32NT; }
    int PrinterIndex() const override { return FIndex; }
    void SetPrinterIndex(int index) override;
    void Refresh() override { Log.push_back("refresh"); }
    std::vector<std::string> PaperNames() override;
    std::string PaperName() override;
    void SetPaperName(const std::string& name) override;
    QPoint PrintableTopLeft() override;
    int XDpi() override { return Current().DpiX; }
    int YDpi() override { return Current().DpiY; }
    void SetOrientation(TPrinterOrientation o) override;
    int Copies() const override { return FCopies; }
    void SetCopies(int n) override;
    void SetTitle(const std::string& title) override;
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;
    IKolvarCanvas& Canvas() override;
    bool ExecPrintDialog(TPrintDialogSettings& d) override;

    // Paper size in millimetres of the names the test printer knows (A4 when unknown).
    static QSizeF PaperSizeMm(const std::string& name);

private:
    class TRecordingCanvas;
    TTestPrinterInfo& Current();
    void StartPage();
    void FinishPage();

    int FIndex = -1;
    int FCopies = 1;
    std::string FTitle;
    TPrinterOrientation FOrientation = poPortrait;
    bool FPrinting = false;
    // One painter and one canvas for the whole document, as a printer has; the
    // painter moves from sheet to sheet.
    QPainter FPainter;
    std::unique_ptr<TRecordingCanvas> FCanvas;
};
