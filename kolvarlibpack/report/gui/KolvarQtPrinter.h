#pragma once
// The printer service over the platform's printer support (CUPS queues on Linux).
// Pages are printed at the printer's own resolution; paper forms are the names
// the queue offers for its page sizes.
//
// @code
//   SetKolvarPrinter(std::make_shared<TKolvarQtPrinter>());   // once, at start-up
// @endcode

#include "KolvarPrinterService.h"

#include <memory>

class QPrinter;
class QPainter;

class TKolvarQtPrinter : public IKolvarPrinterService {
public:
    TKolvarQtPrinter();
    ~TKolvarQtPrinter() override;

    std::vector<std::string> PrinterNames() const override;
    // Queue names compare whole, as on Windows.
    int PlatformId() const override { return KolvarPlatformWin32NT; }
    int PrinterIndex() const override;
    void SetPrinterIndex(int index) override;
    void Refresh() override;
    std::vector<std::string> PaperNames() override;
    std::string PaperName() override;
    // The exact name first, then the same name in another letter case.
    void SetPaperName(const std::string& name) override;
    QPoint PrintableTopLeft() override;
    int XDpi() override;
    int YDpi() override;
    void SetOrientation(TPrinterOrientation o) override;
    int Copies() const override;
    void SetCopies(int n) override;
    void SetTitle(const std::string& title) override;
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;
    IKolvarCanvas& Canvas() override;
    bool ExecPrintDialog(TPrintDialogSettings& d) override;

    QPrinter& Printer() { return *FPrinter; }

private:
    std::vector<std::string> FNames;
    std::unique_ptr<QPrinter> FPrinter;
    std::unique_ptr<QPainter> FPainter;
    std::unique_ptr<TKolvarQPainterCanvas> FCanvas;
};
