/*
 * Does fixed-point money arithmetic on a 64-bit Raw value counted in ten-thousandths, along with
 * text conversion for money, integers and dates. Parsing trims the text, gathers digits and builds
 * an unsigned magnitude checked against a limit that depends on the sign; the sign is put back
 * last. Formatting goes the other way, from magnitude to digits to separators and sign or currency
 * layout. Overloads without a settings argument read one process-wide TFormatSettings, which
 * SetDefaultFormatSettings replaces. The Try functions report bad text by returning false and
 * leave the output untouched, while StrToCurr, StrToInt and FormatCurr throw EConvertError.
 */
#include "KolvarCurrency.h"

#include <QDateTime>

#include <limits>
#include <string_view>

namespace {

using u128 = unsigned __int128;

// The negative range reaches one further than the positive one, so parsers pick the limit after
// reading the sign. That is how the text of INT64_MIN can be accepted while the same digits
// without a minus are rejected.
constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
constexpr std::uint64_t kMaxNegative = kMaxPositive + 1; // magnitude of INT64_MIN

// The single shared settings object, built on first call, so static initialisers elsewhere can use
// it without depending on initialisation order.
TFormatSettings& Defaults() {
    static TFormatSettings fs;
    return fs;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Counts the space and all control characters as blank. The unsigned cast keeps bytes from 0x80
// up, such as UTF-8 sequences, from comparing as negative and being trimmed.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// A view into s: reading a number copies nothing.
std::string_view TrimControl(std::string_view s) {
    std::string_view::size_type b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Builds the magnitude from decimal digits; false when it exceeds limit.
bool DigitsToMagnitude(std::string_view digits, std::uint64_t limit, std::uint64_t& out) {
    // Expects digit characters alone. Since v is at most limit before each step, v * 10 + 9 always
    // fits in 128 bits, however long the input is. An empty view yields 0 and true, so callers
    // must reject missing digits themselves.
    u128 v = 0;
    for (char c : digits) {
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > limit)
            return false;
    }
    out = static_cast<std::uint64_t>(v);
    return true;
}

// Adding 1 before negating avoids overflow, because -INT64_MIN does not fit in int64_t. For
// INT64_MIN the cast gives 2^63 - 1 and the final unsigned + 1 gives 2^63.
std::uint64_t Magnitude(std::int64_t raw) {
    return raw < 0 ? static_cast<std::uint64_t>(-(raw + 1)) + 1 : static_cast<std::uint64_t>(raw);
}

// A separator of '\0' turns grouping off; FormatCurr relies on this for 'f'. Otherwise a separator
// goes in wherever the number of digits left is a multiple of 3: 1234567 gets one before 2 (6
// left) and before 5 (3 left).
std::string WithThousands(const std::string& digits, char sep) {
    if (sep == '\0' || digits.size() <= 3)
        return digits;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

// Unsigned amount with exactly `decimals` decimals, rounded half away from zero.
// `isZero` tells whether the printed amount is zero (no minus sign then).
std::string FixedMagnitude(std::uint64_t mag, int decimals, char decimalSep, char thousandSep,
                           bool& isZero) {
    u128 scaled = mag; // ten-thousandths
    int extraZeros = 0;
    if (decimals < 4) {
        u128 q = 1;
        // Dividing by q drops the decimals that are not wanted, and adding q / 2 first rounds
        // them. For mag 12345 and 2 decimals, q is 100 and (12345 + 50) / 100 = 123, which prints
        // as 1.23.
        for (int i = decimals; i < 4; ++i)
            q *= 10;
        scaled = (scaled + q / 2) / q;
    } else {
        // The value holds four decimals, so further ones can only be zeros, appended as text at
        // the end. This also keeps unit at 10000 or below.
        extraZeros = decimals - 4;
        decimals = 4;
    }
    u128 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    isZero = scaled == 0;
    std::uint64_t whole = static_cast<std::uint64_t>(scaled / unit);
    std::uint64_t frac = static_cast<std::uint64_t>(scaled % unit);
    std::string out = WithThousands(std::to_string(whole), thousandSep);
    // With no decimals there must be no separator, and the padding count below would wrap around,
    // as frac still prints as one character. Otherwise frac is below unit, so it never has more
    // than decimals digits; 5 with two decimals becomes 05.
    if (decimals > 0) { // extra zeros come only after four decimals
        std::string f = std::to_string(frac);
        f.insert(0, static_cast<std::size_t>(decimals) - f.size(), '0');
        out += decimalSep;
        out += f;
        out.append(static_cast<std::size_t>(extraZeros), '0');
    }
    return out;
}

// Puts sign, symbol and an already formatted unsigned amount together by numeric layout code.
// Format 2 and unlisted codes share the default branch in both switches. With symbol $ and amount
// 1.50, negative layout 0 gives ($1.50) and layout 8 gives -1.50 $.
std::string CurrencyText(const std::string& amount, bool negative, const TFormatSettings& fs) {
    const std::string& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 0:
            return c + amount;
        case 1:
            return amount + c;
        case 3:
            return amount + " " + c;
        default:
            return c + " " + amount;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0:
        return "(" + c + amount + ")";
    case 1:
        return "-" + c + amount;
    case 3:
        return c + amount + "-";
    case 4:
        return "(" + amount + c + ")";
    case 5:
        return "-" + amount + c;
    case 6:
        return amount + "-" + c;
    case 7:
        return amount + c + "-";
    case 8:
        return "-" + amount + " " + c;
    case 9:
        return "-" + c + " " + amount;
    case 10:
        return amount + " " + c + "-";
    case 11:
        return c + " " + amount + "-";
    case 12:
        return c + " -" + amount;
    case 13:
        return amount + "- " + c;
    case 14:
        return "(" + c + " " + amount + ")";
    case 15:
        return "(" + amount + " " + c + ")";
    default:
        return c + "-" + amount;
    }
}

} // namespace

TCurrency TCurrency::FromUnits(std::int64_t units) {
    std::int64_t raw;
    // Raw is ten-thousandths, so whole units are multiplied by 10000. The overflow is caught here
    // rather than wrapping into a wrong amount.
    if (__builtin_mul_overflow(units, std::int64_t{10000}, &raw))
        throw EConvertError("Currency value out of range: " + std::to_string(units));
    return FromRaw(raw);
}

// Returns a reference to the shared object, not a snapshot, so a caller that keeps it sees later
// changes made through SetDefaultFormatSettings.
const TFormatSettings& DefaultFormatSettings() {
    return Defaults();
}

void SetDefaultFormatSettings(const TFormatSettings& settings) {
    Defaults() = settings;
}

// Accepts blanks around an optional sign, digits with an optional fraction, and an optional
// exponent. Thousand separators and currency symbols make it fail. The result is rounded to four
// decimals, half away from zero.
bool TryStrToCurr(const std::string& text, TCurrency& out, const TFormatSettings& fs) {
    const std::string_view s = TrimControl(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::string digits; // integer and fraction digits together
    int fracCount = 0;
    bool anyDigit = false;
    while (i < s.size() && IsDigit(s[i])) {
        digits += s[i++];
        anyDigit = true;
    }
    if (i < s.size() && s[i] == fs.DecimalSeparator) {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            digits += s[i++];
            ++fracCount;
            anyDigit = true;
        }
    }
    // Either side of the separator may be empty, as in "5." or ".5", but a lone sign or separator
    // is not a number.
    if (!anyDigit)
        return false;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            expNegative = s[i++] == '-';
        if (i >= s.size() || !IsDigit(s[i]))
            return false;
        while (i < s.size() && IsDigit(s[i])) {
            // Stops growing the exponent once it has six digits, so long input cannot overflow it.
            // The remaining digits are still consumed, so that the end-of-text check below works.
            if (exponent < 100000)
                exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != s.size())
        return false;

    // Zero is settled before the size checks, so "0e99999" gives 0 instead of failing. Removing
    // leading zeros makes the digit count below a true measure of size.
    const auto firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        out = TCurrency::FromRaw(0);
        return true;
    }
    digits.erase(0, firstNonZero);
    const std::uint64_t limit = negative ? kMaxNegative : kMaxPositive;
    // Example: "1.23456" gives digits 123456 and fracCount 5, so shift is -1 and one digit is cut
    // off. "1e3" gives digit 1 and shift 7, so seven zeros are added and Raw is 10000000.
    const long shift = exponent - fracCount + 4; // decimal shift to ten-thousandths
    std::uint64_t mag = 0;
    if (shift >= 0) {
        // More than 20 significant digits exceed either limit in any case. Testing first avoids
        // building a huge string of zeros for a large exponent.
        if (static_cast<long>(digits.size()) + shift > 20)
            return false;
        if (!DigitsToMagnitude(digits + std::string(static_cast<std::size_t>(shift), '0'), limit,
                               mag))
            return false;
    } else {
        // Number of leading digits that survive; the next one decides rounding. For 123456 with
        // shift -1, keep is 5, the digit 6 rounds 12345 up, and Raw becomes 12346. With keep 0, as
        // in "0.00005", the 5 alone rounds up to 1. Below 0 the value is less than a tenth of the
        // smallest step, so it becomes 0.
        const long keep = static_cast<long>(digits.size()) + shift;
        if (keep < 0) {
            mag = 0;
        } else {
            // Also bounds the loop below: 20 digits fit easily in 128 bits, so v needs no check
            // until rounding is done.
            if (keep > 20)
                return false;
            const std::string whole = digits.substr(0, static_cast<std::size_t>(keep));
            u128 v = 0;
            for (char c : whole)
                v = v * 10 + static_cast<unsigned>(c - '0');
            if (digits[static_cast<std::size_t>(keep)] >= '5')
                ++v; // half away from zero
            // Checked after rounding, since the added 1 can itself push the value past the limit.
            if (v > limit)
                return false;
            mag = static_cast<std::uint64_t>(v);
        }
    }
    // A magnitude of 2^63 has no positive int64_t form to negate, so it maps straight to
    // INT64_MIN.
    if (negative)
        out = TCurrency::FromRaw(mag == kMaxNegative ? INT64_MIN : -static_cast<std::int64_t>(mag));
    else
        out = TCurrency::FromRaw(static_cast<std::int64_t>(mag));
    return true;
}

TCurrency StrToCurr(const std::string& text, const TFormatSettings& fs) {
    TCurrency c;
    if (!TryStrToCurr(text, c, fs))
        throw EConvertError(Quoted(text) + " is an invalid float");
    return c;
}

TCurrency StrToCurr(const std::string& text) {
    return StrToCurr(text, DefaultFormatSettings());
}

std::string CurrToStr(TCurrency value, const TFormatSettings& fs) {
    const std::uint64_t mag = Magnitude(value.Raw);
    // The sign is taken from Raw because the whole part may be 0: Raw -5000 must print as -0.5.
    std::string out = value.Raw < 0 ? "-" : "";
    out += std::to_string(mag / 10000);
    std::uint64_t frac = mag % 10000;
    if (frac != 0) {
        // Pads to four places before stripping trailing zeros, so the digits keep their place
        // value: a frac of 50 becomes 0050 and then 005. The strip loop stops because frac is not
        // zero. Whole amounts print without a separator.
        std::string f = std::to_string(frac);
        f.insert(0, 4 - f.size(), '0');
        while (f.back() == '0')
            f.pop_back();
        out += fs.DecimalSeparator;
        out += f;
    }
    return out;
}

std::string CurrToStr(TCurrency value) {
    return CurrToStr(value, DefaultFormatSettings());
}

bool TryStrToInt64(const std::string& text, std::int64_t& out) {
    const std::string_view s = TrimControl(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // Rejects empty text and a lone sign, which DigitsToMagnitude would otherwise turn into 0.
    if (i == s.size())
        return false;
    for (std::size_t j = i; j < s.size(); ++j)
        if (!IsDigit(s[j]))
            return false;
    std::uint64_t mag;
    if (!DigitsToMagnitude(s.substr(i), negative ? kMaxNegative : kMaxPositive, mag))
        return false;
    out = negative ? (mag == kMaxNegative ? INT64_MIN : -static_cast<std::int64_t>(mag))
                   : static_cast<std::int64_t>(mag);
    return true;
}

std::int64_t StrToInt64Def(const std::string& text, std::int64_t def) {
    std::int64_t v;
    return TryStrToInt64(text, v) ? v : def;
}

// Text that is a valid 64-bit number but does not fit in an int also yields def, just like
// malformed text.
int StrToIntDef(const std::string& text, int def) {
    std::int64_t v;
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return def;
    return static_cast<int>(v);
}

int StrToInt(const std::string& text) {
    std::int64_t v;
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        throw EConvertError(Quoted(text) + " is an invalid integer");
    return static_cast<int>(v);
}

// Copies literal text and expands at most one specifier, laid out as % [0:] [-] [width]
// [.precision] type, where type is f, n or m in either case. "%%" prints a percent sign. A second
// specifier throws, as there is just one value to print; a format without any returns its literal
// text.
std::string FormatCurr(const std::string& format, TCurrency value, const TFormatSettings& fs) {
    auto bad = [&format]() { return EConvertError("Invalid format " + Quoted(format)); };
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (++i >= format.size())
            throw bad();
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        // Moves the shared index i past the digits and reports whether there were any. It resets n
        // to 0 even when there are none, so "%.f" means no decimals, while "%f" keeps -1 and gets
        // the default of two. Growth stops at four digits, which avoids overflow.
        auto readNumber = [&](int& n) {
            bool any = false;
            n = 0;
            while (i < format.size() && IsDigit(format[i])) {
                if (n < 1000)
                    n = n * 10 + (format[i] - '0');
                ++i;
                any = true;
            }
            return any;
        };
        int width = 0, precision = -1;
        bool left = false;
        const std::size_t numberStart = i;
        // A leading number is an argument index if a colon follows, and a width otherwise. In
        // "%10.2n" no colon follows 10, so i goes back and the number is read again as the width.
        if (readNumber(width) && i < format.size() && format[i] == ':') {
            if (width != 0) // only one argument
                throw bad();
            ++i;
            width = 0;
        } else {
            i = numberStart;
        }
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        readNumber(width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            readNumber(precision);
        }
        if (i >= format.size() || used)
            throw bad();
        // Setting bit 0x20 turns an ASCII capital into its small letter, so F, N and M work too.
        const char type = static_cast<char>(format[i] | 0x20);
        if (type != 'f' && type != 'n' && type != 'm')
            throw bad();
        used = true;
        const bool negative = value.Raw < 0;
        bool isZero = false;
        std::string field;
        if (type == 'm') {
            const int decimals = precision >= 0 ? precision : fs.CurrencyDecimals;
            const std::string amount = FixedMagnitude(
                Magnitude(value.Raw), decimals, fs.DecimalSeparator, fs.ThousandSeparator, isZero);
            // The sign is dropped when the rounded amount is zero: Raw -40 with two decimals
            // prints 0.00, not -0.00.
            field = CurrencyText(amount, negative && !isZero, fs);
        } else {
            const int decimals = precision >= 0 ? precision : 2;
            field = FixedMagnitude(Magnitude(value.Raw), decimals, fs.DecimalSeparator,
                                   type == 'n' ? fs.ThousandSeparator : '\0', isZero);
            if (negative && !isZero)
                field.insert(0, 1, '-');
        }
        // Width is a minimum counted in bytes; longer fields are not cut. Raw -12345678 under
        // "%10.2n", with comma and point as separators, gives -1,234.57, which is nine characters,
        // so one space goes in front.
        if (static_cast<int>(field.size()) < width) {
            const std::string pad(static_cast<std::size_t>(width) - field.size(), ' ');
            field = left ? field + pad : pad + field;
        }
        out += field;
    }
    return out;
}

std::string FormatCurr(const std::string& format, TCurrency value) {
    return FormatCurr(format, value, DefaultFormatSettings());
}

// Divides with ties going to the even result, unlike parsing and formatting, which round half away
// from zero. Raw 5 / 2 gives 2, Raw 7 / 2 gives 4 and Raw -7 / 2 gives -4.
TCurrency CurrDiv(TCurrency value, std::int64_t divisor) {
    if (divisor == 0)
        throw EZeroDivide("Division by zero");
    // This quotient would be 2^63, which does not fit in int64_t, and the division itself would be
    // undefined behaviour.
    if (value.Raw == INT64_MIN && divisor == -1)
        throw EConvertError("Currency value out of range");
    std::int64_t q = value.Raw / divisor;
    const std::int64_t r = value.Raw % divisor;
    if (r != 0) {
        // Doubling cannot overflow: the remainder is smaller in magnitude than the divisor, so it
        // is at most 2^63 - 1.
        const std::uint64_t twiceRest = Magnitude(r) * 2;
        const std::uint64_t absDivisor = Magnitude(divisor);
        const bool away = twiceRest > absDivisor || (twiceRest == absDivisor && (q % 2 != 0));
        if (away)
            q += ((value.Raw < 0) != (divisor < 0)) ? -1 : 1;
    }
    return TCurrency::FromRaw(q);
}

namespace {

std::string Padded(int v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

// Scans format from left to right and appends to out. A run of the same letter, in either case,
// forms one token whose length selects the form. Some tokens expand another pattern from fs by
// calling this function again.
void AppendDateTime(std::string& out, const std::string& format, const QDateTime& value,
                    const TFormatSettings& fs, int depth) {
    // The patterns in fs may refer to themselves, for example a ShortDateFormat containing 'c'.
    // The depth limit ends such recursion; text past it is left out.
    if (depth > 3)
        return;
    const QDate d = value.date();
    const QTime t = value.time();
    // Tells whether an 'm' run means minutes or months. It is set by 'h' and cleared by the other
    // letter tokens, but separators, quoted text and literals leave it alone, so "hh:mm" prints
    // minutes and "dd/mm" the month.
    bool afterHour = false;
    std::size_t i = 0;
    auto count = [&](char lower) {
        std::size_t n = 0;
        while (i + n < format.size() && (format[i + n] | 0x20) == lower)
            ++n;
        return n;
    };
    while (i < format.size()) {
        const char c = format[i];
        const char lc = static_cast<char>(c | 0x20);
        // Quoted text is copied without its quotes and may contain the other quote character. With
        // no closing quote, the rest of the format is literal.
        if (c == '\'' || c == '"') {
            const auto end = format.find(c, i + 1);
            const auto stop = end == std::string::npos ? format.size() : end;
            out.append(format, i + 1, stop - i - 1);
            i = stop == format.size() ? stop : stop + 1;
            continue;
        }
        if (c == '/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == ':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (lc == 'd') {
            const std::size_t n = count('d');
            if (n <= 2)
                out += Padded(d.day(), static_cast<int>(n));
            else if (n == 5)
                AppendDateTime(out, fs.ShortDateFormat, value, fs, depth + 1);
            else if (n >= 6)
                AppendDateTime(out, fs.LongDateFormat, value, fs, depth + 1);
            i += n;
            afterHour = false;
            continue;
        }
        if (lc == 'm') {
            const std::size_t n = count('m');
            if (afterHour && n <= 2)
                out += Padded(t.minute(), static_cast<int>(n));
            else if (n <= 2)
                out += Padded(d.month(), static_cast<int>(n));
            i += n;
            afterHour = false;
            continue;
        }
        if (lc == 'y') {
            const std::size_t n = count('y');
            // One or two letters give the year's last two digits, more give at least four: 2024
            // prints as 24 or 2024.
            out += n <= 2 ? Padded(d.year() % 100, 2) : Padded(d.year(), 4);
            i += n;
            afterHour = false;
            continue;
        }
        if (lc == 'h') {
            const std::size_t n = count('h');
            out += Padded(t.hour(), n >= 2 ? 2 : 1);
            i += n;
            afterHour = true;
            continue;
        }
        if (lc == 'n' || lc == 's') {
            const std::size_t n = count(lc);
            out += Padded(lc == 'n' ? t.minute() : t.second(), n >= 2 ? 2 : 1);
            i += n;
            afterHour = false;
            continue;
        }
        if (lc == 'z') {
            const std::size_t n = count('z');
            // Milliseconds are printed as a plain count, padded from three letters on: 7 ms is 7
            // for "z" and 007 for "zzz".
            out += Padded(t.msec(), n >= 3 ? 3 : 1);
            i += n;
            afterHour = false;
            continue;
        }
        if (lc == 't') {
            const std::size_t n = count('t');
            AppendDateTime(out, n >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, value, fs,
                           depth + 1);
            i += n;
            afterHour = false;
            continue;
        }
        if (lc == 'c') {
            AppendDateTime(out, fs.ShortDateFormat, value, fs, depth + 1);
            // At exactly midnight the time is left out, so a value without a time of day prints as
            // a date alone.
            if (t != QTime(0, 0)) {
                out += ' ';
                AppendDateTime(out, fs.LongTimeFormat, value, fs, depth + 1);
            }
            ++i;
            afterHour = false;
            continue;
        }
        // Anything that is not a token, such as a space, dot or other letter, is copied as it
        // stands.
        out += c;
        ++i;
    }
}

} // namespace

std::string FormatDateTime(const std::string& format, const QDateTime& value,
                           const TFormatSettings& fs) {
    std::string out;
    AppendDateTime(out, format, value, fs, 0);
    return out;
}

std::string FormatDateTime(const std::string& format, const QDateTime& value) {
    return FormatDateTime(format, value, DefaultFormatSettings());
}
