#pragma once
// The printer service the report engine prints through: installed printers, their
// paper forms, printable area and resolution, and print jobs with a canvas. The
// program uses the one over the platform's printer support; tests use a printer
// that paints into images.
//
// @code
//   IKolvarPrinterService& p = KolvarPrinter();
//   p.SetTitle("Afwijkende artikelen");
//   p.BeginDoc();
//   TekenPaginas(items, p.Canvas(), mapping, 1, pages, [&] { p.NewPage(); });
//   p.EndDoc();
// @endcode

#include "KolvarCanvas.h"
#include "KolvarProcs.h"
#include "KolvarReportSettings.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A failure of the printer service itself (a paper form it does not know, a job
// that cannot start).
class EKolvarPrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the print dialog shows and what the user chose.
struct TPrintDialogSettings {
    int FromPage = 1, ToPage = 1;
    int MinPage = 1, MaxPage = 1;
    int Copies = 1;
    bool Collate = false;
    bool PageRange = false; // the user chose a page range rather than all pages
};

class IKolvarPrinterService : public IKolvarPrinterList {
public:
    // PrinterNames() and PlatformId() come from the printer list.
    virtual int PrinterCount() const { return static_cast<int>(PrinterNames().size()); }
    // The current printer; -1 when there is none. Setting -1 selects the default.
    virtual int PrinterIndex() const = 0;
    virtual void SetPrinterIndex(int index) = 0;
    virtual void Refresh() = 0;

    // Paper forms of the current printer, in the printer's order; raises when the
    // printer gives no information.
    virtual std::vector<std::string> PaperNames() = 0;
    virtual std::string PaperName() = 0;
    // Raises when the printer does not take that paper.
    virtual void SetPaperName(const std::string& name) = 0;
    // Left and top edge of the printable area of the current paper, in printer pixels.
    virtual QPoint PrintableTopLeft() = 0;
    virtual int XDpi() = 0;
    virtual int YDpi() = 0;

    virtual void SetOrientation(TPrinterOrientation o) = 0;
    virtual int Copies() const = 0;
    virtual void SetCopies(int n) = 0;
    virtual void SetTitle(const std::string& title) = 0;

    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    virtual void Abort() = 0;
    // The canvas of the open document; its origin is the printable area's corner.
    virtual IKolvarCanvas& Canvas() = 0;

    // The print dialog over this printer; false when the user cancelled. A
    // confirmed dialog leaves its copy count and collation on the printer.
    virtual bool ExecPrintDialog(TPrintDialogSettings& d) = 0;
};

// The printer service of the program. Until one is installed it is a service
// without printers.
IKolvarPrinterService& KolvarPrinter();
std::shared_ptr<IKolvarPrinterService> KolvarPrinterPtr();
// Installs a service and returns the one it replaces.
std::shared_ptr<IKolvarPrinterService> SetKolvarPrinter(std::shared_ptr<IKolvarPrinterService> p);
// Installs a service that is made when it is first asked for: asking the system
// for its printers takes a moment that a run without a report need not spend.
void SetKolvarPrinterFactory(std::function<std::shared_ptr<IKolvarPrinterService>()> make);

// Selects a paper form on the current printer; "A4" (exactly) takes the printer's
// A4 form or the first form whose name contains A4 in any case.
void KiesPapier(IKolvarPrinterService& printer, const std::string& naam);

inline const std::string kGeenA4 = "De printer ondersteunt het A4 papierformaat niet.";
inline const std::string kGeenPapierInfo =
    "De printer geeft geen informatie over de ondersteunde papierformaten.";
