#pragma once
// Free-standing text, number and screen procedures shared by the library and the
// applications. Texts are byte strings (UTF-8); positions and lengths count bytes
// and case changes touch ASCII letters only.
//
// @code
//   std::string price = TrimBlanks(GetQuotedField(line, 4, ';', '"'));
//   TCurrency p = Roundcurrency(StrToCurr(RemoveChar(price, '.'), fs), 2);
//   btnOK->resize(ScaleDPI(112), ScaleDPI(38));   // designed at 144 ppi
// @endcode

#include "KolvarCurrency.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Field N (1-based) of S split at every separator; empty fields count, nothing is
// trimmed. Empty when N < 1 or S has fewer than N fields.
// Letter-case changes and comparisons of ASCII letters only; other bytes (UTF-8
// sequences included) stay as they are.
std::string UpperCaseAscii(std::string_view s);
std::string LowerCaseAscii(std::string_view s);
// The first character upper-cased when it is an ASCII letter.
std::string FirstUpperAscii(std::string s);
bool SameTextAscii(std::string_view a, std::string_view b);

std::string GetField(const std::string& s, int n, char separator);

// Field N (1-based) of S where a field may be enclosed in quote characters; a quote
// opens only right after a separator (or at the start) and closes only right before
// one (or at the end). Other quote characters stay in the text.
std::string GetQuotedField(const std::string& s, int n, char separator, char quote);

// Every run of spaces becomes one space; bytes below 33 are trimmed from both ends.
std::string CompressSpaces(const std::string& s);

std::string RemoveChar(const std::string& s, char c);

// Removes spaces and NUL bytes (only those) from both ends.
std::string TrimBlanks(const std::string& s);

// The first N bytes (nothing when N <= 0), or the whole text when it is shorter.
std::string LeftChars(const std::string& s, int n);

// The bytes with codes in [lowest, highest], in order.
std::string KeepCharRange(const std::string& s, int lowest, int highest);

// Rounds to the given number of decimals, halves away from zero. Four or more
// decimals leave the value as it is; fewer than -3 raise EInvalidArgument.
TCurrency Roundcurrency(TCurrency value, int decimals);

// Waits the given number of milliseconds, handling pending events meanwhile when
// an application object exists, so event handlers may run inside it.
void Delay(std::uint32_t milliseconds);

// The platform identifier of the Windows NT family; printer lists that carry whole
// queue names (Windows, CUPS) report it.
constexpr int KolvarPlatformWin32NT = 2;

// The installed printers as the printer lookup needs them. The GUI library has one
// over the platform's printer support; the report engine's printer service is one too.
class IKolvarPrinterList {
public:
    virtual ~IKolvarPrinterList() = default;
    virtual std::vector<std::string> PrinterNames() const = 0;
    virtual int PlatformId() const = 0;
};

// The name shown for the default printer.
inline const std::string KolvarDefaultPrinterName = "[Standaard printer]";

// Index of the printer called name in printers, or -1 (also for an empty name and
// for "[Standaard printer]", which mean the default printer). Names compare without
// regard to ASCII case; on platforms other than the NT family only the part of an
// entry before " on " counts.
int FindPrinterIndex(const std::string& name, const IKolvarPrinterList& printers);

// The primary screen's logical pixels per inch, or 96 without a GUI application.
int ScreenPixelsPerInch();

// A length designed at 144 pixels per inch, scaled to the screen (halves away from zero).
int ScaleDPI(int n);
// The same for a given resolution.
int ScaleDPI(int n, int pixelsPerInch);
