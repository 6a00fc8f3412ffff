#pragma once
// The installed printers as the platform's printer support lists them.
//
// @code
//   int index = FindPrinterIndex(settings.Printer);   // -1: the default printer
// @endcode

#include "KolvarProcs.h"

class TKolvarQtPrinterList : public IKolvarPrinterList {
public:
    std::vector<std::string> PrinterNames() const override;
    // Qt gives whole queue names (Windows and CUPS alike), so names compare whole.
    int PlatformId() const override { return KolvarPlatformWin32NT; }
};

// FindPrinterIndex over the installed printers.
int FindPrinterIndex(const std::string& name);
