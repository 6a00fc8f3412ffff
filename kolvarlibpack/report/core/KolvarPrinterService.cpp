/*
 * Holds the one printer service the program prints through and selects paper on a printer. Access
 * goes through Current, which first runs a waiting factory, so a service is made at the first
 * request and stays until it is replaced; TNoPrinters stands in when there is none. KiesPapier
 * works on whichever service it is given and turns failures on the A4 route into report messages.
 */
#include "KolvarPrinterService.h"

#include "KolvarErrors.h"

namespace {

// No printers installed: nothing to select, nothing to print on.
class TNoPrinters : public IKolvarPrinterService {
public:
    std::vector<std::string> PrinterNames() const override { return {}; }
    int PlatformId() const override { return KolvarPlatformWin32NT; }
    int PrinterIndex() const override { return -1; }
    void SetPrinterIndex(int) override {}
    void Refresh() override {}
    std::vector<std::string> PaperNames() override { throw EKolvarPrinterError(kNone); }
    std::string PaperName() override { return {}; }
    void SetPaperName(const std::string&) override { throw EKolvarPrinterError(kNone); }
    QPoint PrintableTopLeft() override { return {}; }
    int XDpi() override { return 600; }
    int YDpi() override { return 600; }
    void SetOrientation(TPrinterOrientation) override {}
    int Copies() const override { return 1; }
    void SetCopies(int) override {}
    void SetTitle(const std::string&) override {}
    void BeginDoc() override { throw EKolvarPrinterError(kNone); }
    void NewPage() override {}
    void EndDoc() override {}
    void Abort() override {}
    IKolvarCanvas& Canvas() override { throw EKolvarPrinterError(kNone); }
    bool ExecPrintDialog(TPrintDialogSettings&) override { return false; }

private:
    static constexpr const char* kNone = "Er is geen printer ge\xC3\xAFnstalleerd.";
};

struct TInstalled {
    std::shared_ptr<IKolvarPrinterService> Service = std::make_shared<TNoPrinters>();
    std::function<std::shared_ptr<IKolvarPrinterService>()> Make;
};

TInstalled& Installed() {
    static TInstalled installed;
    return installed;
}

std::shared_ptr<IKolvarPrinterService>& Current() {
    TInstalled& i = Installed();
    if (i.Make) {
        // The factory is taken out before it is called, so a request for the printer from inside
        // it gets the present service instead of recursing, and a factory that throws is not tried
        // again.
        const auto make = std::move(i.Make);
        i.Make = nullptr;
        std::shared_ptr<IKolvarPrinterService> p = make();
        i.Service = p ? std::move(p) : std::make_shared<TNoPrinters>();
    }
    return i.Service;
}

} // namespace

IKolvarPrinterService& KolvarPrinter() {
    return *Current();
}
std::shared_ptr<IKolvarPrinterService> KolvarPrinterPtr() {
    return Current();
}

void SetKolvarPrinterFactory(std::function<std::shared_ptr<IKolvarPrinterService>()> make) {
    Installed().Make = std::move(make);
}

std::shared_ptr<IKolvarPrinterService> SetKolvarPrinter(std::shared_ptr<IKolvarPrinterService> p) {
    // This call runs a waiting factory first; otherwise that factory would replace p at the next
    // request.
    std::shared_ptr<IKolvarPrinterService> old = Current();
    Current() = p ? std::move(p) : std::make_shared<TNoPrinters>();
    return old;
}

void KiesPapier(IKolvarPrinterService& printer, const std::string& naam) {
    if (naam.empty())
        return;
    // Any other name goes to the printer unchanged and the printer's own exception reaches the
    // caller.
    if (naam != "A4") {
        printer.SetPaperName(naam);
        return;
    }
    std::string gekozen;
    try {
        const std::vector<std::string> namen = printer.PaperNames();
        for (const std::string& n : namen)
            if (n == "A4") {
                gekozen = n;
                break;
            }
        // An exact A4 wins over an earlier partial match: from Letter, A4 Small, A4 the last is
        // taken, and from Letter, a4 rand the second.
        if (gekozen.empty())
            for (const std::string& n : namen)
                if (UpperCaseAscii(n).find("A4") != std::string::npos) {
                    gekozen = n;
                    break;
                }
    } catch (const std::exception&) {
        throw EKolvarexception(kGeenPapierInfo);
    }
    if (gekozen.empty())
        throw EKolvarexception(kGeenA4);
    try {
        printer.SetPaperName(gekozen);
    } catch (const std::exception&) {
        throw EKolvarexception(kGeenPapierInfo);
    }
}
