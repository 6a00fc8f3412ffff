#pragma once
// Fixed-point currency and the number/date conversion settings.
//
// @code
//   TFormatSettings fs = DefaultFormatSettings();   // an import's own copy
//   fs.DecimalSeparator = '.';
//   TCurrency price;
//   if (TryStrToCurr("12.345", price, fs)) ...       // exact: no floating point
//   std::string shown = FormatCurr("%0.2f", price, fs);
// @endcode

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>

class QDateTime;

// A signed 64-bit count of ten-thousandths.
struct TCurrency {
    std::int64_t Raw = 0;

    static constexpr TCurrency FromRaw(std::int64_t raw) { return TCurrency{raw}; }
    // Whole units; throws EConvertError when the value does not fit.
    static TCurrency FromUnits(std::int64_t units);

    friend constexpr auto operator<=>(TCurrency, TCurrency) = default;
};

// A text that is not a number, or a number out of range.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Division by zero in currency arithmetic.
class EZeroDivide : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program's number and date format; see ConversionSettings of the main window.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ','; // '\0' means none
    std::string CurrencyString = "\xE2\x82\xAC";
    int CurrencyDecimals = 2;
    int CurrencyFormat = 2; // 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €"
    int NegCurrFormat = 2;  // 2 "€-1" ... as the platform numbers them
    char DateSeparator = '-';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongDateFormat;
    std::string ShortTimeFormat;
    std::string LongTimeFormat = "hh:nn";
    std::string TimeAMString;
    std::string TimePMString;
    char TimeSeparator = ':';
    char ListSeparator = ',';
    int TwoDigitYearCenturyWindow = 50;
};

// The process-wide default used by conversions without settings of their own.
const TFormatSettings& DefaultFormatSettings();
void SetDefaultFormatSettings(const TFormatSettings& settings);

// Text to currency: optional sign, digits, at most one decimal separator, more than
// four decimals rounded half away from zero; thousands separators are not accepted
// (callers strip them with RemoveChar). Leading/trailing blanks are allowed.
bool TryStrToCurr(const std::string& text, TCurrency& out, const TFormatSettings& fs);
TCurrency StrToCurr(const std::string& text, const TFormatSettings& fs);
TCurrency StrToCurr(const std::string& text);

// Currency to text with the settings' decimal separator, without trailing zeros
// beyond the needed decimals ("12,5", "12", "-0,0001").
std::string CurrToStr(TCurrency value, const TFormatSettings& fs);
std::string CurrToStr(TCurrency value);

// Whole numbers (decimal, optional sign, surrounding blanks allowed).
bool TryStrToInt64(const std::string& text, std::int64_t& out);
std::int64_t StrToInt64Def(const std::string& text, std::int64_t def);
int StrToIntDef(const std::string& text, int def);
int StrToInt(const std::string& text); // throws EConvertError

// printf-style formatting of one currency value: "%0.2f", "%.2f", "%8.2f", "%f"
// (two decimals by default); rounds half away from zero; the settings' decimal
// separator replaces the point.
std::string FormatCurr(const std::string& format, TCurrency value, const TFormatSettings& fs);
std::string FormatCurr(const std::string& format, TCurrency value);

// value / divisor as currency: the quotient in ten-thousandths rounded to the
// nearest, ties to even, as the platform's currency arithmetic does. Throws
// EZeroDivide for a divisor of 0.
TCurrency CurrDiv(TCurrency value, std::int64_t divisor);

// Date and time as text. Pattern letters (any case): d dd (day), m mm (month, or
// minutes right after an hour), yy yyyy, h hh, n nn (minutes), s ss, z zzz,
// ddddd (short date format), t (short time), tt (long time), c (short date and,
// when not midnight, long time); "/" is the date separator and ":" the time
// separator of the settings; text in single or double quotes is copied. Day and
// month names are not part of the settings and come out empty.
//   FormatDateTime("dd/mm/yyyy hh:nn", t)   -> "07-03-2025 14:05" with the program's settings
std::string FormatDateTime(const std::string& format, const QDateTime& value,
                           const TFormatSettings& fs);
std::string FormatDateTime(const std::string& format, const QDateTime& value);
