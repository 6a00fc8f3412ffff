/*
 * Checks parsing, formatting, rounding and division of currency amounts held as a 64-bit count of
 * ten-thousandths, plus the integer and date conversions that share the same format settings.
 * Expected amounts are given as raw counts, so comparisons are exact and need no floating-point
 * tolerance. Most tests pass their settings explicitly; the one that replaces the process-wide
 * default does so under a guard that puts the old value back.
 */
#include "KolvarCurrency.h"
#include "KolvarProcs.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

// The program's conversion settings as the main window builds them.
TFormatSettings ProgramSettings() {
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    // A NUL turns digit grouping off, so "%n" prints 1234567,00 rather than 1.234.567,00.
    fs.ThousandSeparator = '\0';
    fs.CurrencyString = "\xE2\x82\xAC";
    fs.CurrencyDecimals = 2;
    fs.CurrencyFormat = 2;
    // With these two layouts "%m" puts a blank after the symbol for positive amounts, but only the
    // minus sign for negative ones.
    fs.NegCurrFormat = 2;
    fs.DateSeparator = '-';
    // The slashes are placeholders that become DateSeparator on output, so 7 March 2025 prints as
    // 07-03-2025.
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongDateFormat.clear();
    fs.ShortTimeFormat.clear();
    // "tt" and the time part of "c" use this pattern, while "t" uses the empty short format and so
    // prints nothing.
    fs.LongTimeFormat = "hh:nn";
    return fs;
}

// Returns a changed copy, so each case gets its own separator and the process-wide settings stay
// as they are.
TFormatSettings WithDecimal(char sep) {
    TFormatSettings fs = ProgramSettings();
    fs.DecimalSeparator = sep;
    return fs;
}

// Restores the process-wide settings at the end of a test.
class DefaultSettingsGuard {
public:
    // Saved is a full copy, so a later SetDefaultFormatSettings cannot alter what the destructor
    // puts back.
    DefaultSettingsGuard() : Saved(DefaultFormatSettings()) {}
    ~DefaultSettingsGuard() { SetDefaultFormatSettings(Saved); }

private:
    TFormatSettings Saved;
};

// raw counts ten-thousandths: the text 12,345 stands for 123450.
struct ParseCase {
    char decimal;
    std::string text;
    std::optional<std::int64_t> raw; // nullopt: does not convert
};

TEST(TryStrToCurr, ExactConversionWithEitherDecimalSeparator) {
    // Four decimals fit in a raw count and the rest is rounded: 1,23456 is 12345.6 ten-thousandths
    // and becomes 12346, while 0,00004999 is just under half of one and becomes 0. An exponent
    // shifts the value before that rounding, so 2,5E-2 is 0.025 and gives 250. Blanks are accepted
    // around the number but not inside it, and at least one digit is required.
    const std::vector<ParseCase> cases = {
        {',', "12,345", 123450},
        {',', "1234,5", 12345000},
        {',', "1.234,5", std::nullopt}, // thousands separators are stripped by the caller
        {',', RemoveChar("1.234,5", '.'), 12345000},
        {',', "12.5", std::nullopt},
        {'.', "12.345", 123450},
        {'.', "12,345", std::nullopt},
        {'.', "0.1", 1000},
        {',', " 20,33 ", 203300},
        {',', "-2,5", -25000},
        {',', "+3", 30000},
        {',', ",5", 5000},
        {',', "5,", 50000},
        {',', "007", 70000},
        {',', "0,00005", 1}, // fifth decimal rounds half away from zero
        {',', "-0,00005", -1},
        {',', "0,00004999", 0},
        {',', "1,23456", 12346},
        {',', "1e3", 10000000},
        {',', "2,5E-2", 250},
        {',', "", std::nullopt},
        {',', "  ", std::nullopt},
        {',', "-", std::nullopt},
        {',', ",", std::nullopt},
        {',', "1,2,3", std::nullopt},
        {',', "1 2", std::nullopt},
        {',', "abc", std::nullopt},
        {',', "1e", std::nullopt},
        {',', "--1", std::nullopt},
        {',', "\xE2\x82\xAC 1", std::nullopt},
    };
    for (const auto& c : cases) {
        // No case expects -999, so a conversion that reports success without storing a result
        // fails the comparison.
        TCurrency out = TCurrency::FromRaw(-999);
        const bool ok = TryStrToCurr(c.text, out, WithDecimal(c.decimal));
        EXPECT_EQ(ok, c.raw.has_value()) << "'" << c.text << "' with " << c.decimal;
        // Both sides are tested because a wrong success would otherwise read an empty optional.
        if (ok && c.raw) {
            EXPECT_EQ(out.Raw, *c.raw) << "'" << c.text << "' with " << c.decimal;
        }
    }
}

TEST(TryStrToCurr, OverflowIsAnErrorNotWrapAround) {
    // The negative side reaches one ten-thousandth further than the positive side, as in any two's
    // complement integer. The limit applies to the value after rounding and not to the length of
    // the text: leading zeros do not count, zero stays zero under a huge exponent, and a very
    // small number becomes 0 instead of an error.
    const std::vector<ParseCase> cases = {
        {',', "922337203685477,5807", INT64_MAX},
        {',', "922337203685477,5808", std::nullopt},
        {',', "922337203685477,58075", std::nullopt}, // rounds up past the limit
        {',', "-922337203685477,5808", INT64_MIN},
        {',', "-922337203685477,5809", std::nullopt},
        {',', "99999999999999999999", std::nullopt},
        {',', "18446744073709551616", std::nullopt}, // 2^64 wraps to 0 in 64 bits
        {',', "1e30", std::nullopt},
        {',', "1e99999999999", std::nullopt},
        {',', "0e99999", 0},
        {',', "000000000000000000000000001", 10000},
        {',', "1e-99999999", 0},
    };
    for (const auto& c : cases) {
        TCurrency out;
        const bool ok = TryStrToCurr(c.text, out, WithDecimal(c.decimal));
        EXPECT_EQ(ok, c.raw.has_value()) << c.text;
        if (ok && c.raw) {
            EXPECT_EQ(out.Raw, *c.raw) << c.text;
        }
    }
}

TEST(StrToCurr, RaisesConvertErrorWithTheText) {
    try {
        StrToCurr("12,3x", ProgramSettings());
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "\"12,3x\" is an invalid float");
    }
    // A value out of range raises the same exception type as malformed text, so callers need only
    // one handler.
    EXPECT_THROW(StrToCurr("99999999999999999999", ProgramSettings()), EConvertError);
}

TEST(DefaultFormatSettings, ConversionsWithoutSettingsUseTheInstalledDefault) {
    // The guard must come before the next line, or it would save the replacement instead of the
    // earlier settings.
    DefaultSettingsGuard guard;
    SetDefaultFormatSettings(ProgramSettings());
    EXPECT_EQ(DefaultFormatSettings().DecimalSeparator, ',');
    EXPECT_EQ(StrToCurr("2,5").Raw, 25000);
    EXPECT_THROW(StrToCurr("2.5"), EConvertError);
    EXPECT_EQ(CurrToStr(TCurrency::FromRaw(25000)), "2,5");
    EXPECT_EQ(FormatCurr("%0.2f", TCurrency::FromRaw(45000)), "4,50");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", QDateTime(QDate(2025, 2, 1), QTime(9, 0))),
              "01-02-2025");
}

TEST(CurrToStr, ShowsOnlyTheNeededDecimals) {
    const TFormatSettings fs = ProgramSettings();
    // Trailing zeros are dropped, and the separator goes too when no decimals remain: 125000 gives
    // 12,5 and 120000 gives 12. INT64_MIN is included because its magnitude does not fit in a
    // signed 64-bit integer, so simply negating it before printing would overflow.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {125000, "12,5"},
        {120000, "12"},
        {-1, "-0,0001"},
        {0, "0"},
        {10, "0,001"},
        {-25000, "-2,5"},
        {INT64_MAX, "922337203685477,5807"},
        {INT64_MIN, "-922337203685477,5808"},
    };
    for (const auto& [raw, text] : cases)
        EXPECT_EQ(CurrToStr(TCurrency::FromRaw(raw), fs), text);
    EXPECT_EQ(CurrToStr(TCurrency::FromRaw(125000), WithDecimal('.')), "12.5");
}

TEST(FormatCurr, PrintfStyleFormats) {
    const TFormatSettings fs = ProgramSettings();
    TFormatSettings thousands = fs;
    thousands.ThousandSeparator = '.';
    struct Case {
        std::string format;
        std::int64_t raw;
        std::string expected;
        // A null pointer selects the plain settings with a point as decimal separator.
        const TFormatSettings* settings;
    };
    // Rounding starts from the exact raw count, half away from zero: 23450 is 2.345 and prints as
    // 2,35, while 23449 prints as 2,34. The sign is decided after rounding, so -40, which is
    // -0.004, prints without a minus. Grouping counts digits only: -999,0 gets no separator
    // although the sign makes it four characters wide. "0:" names the first and only argument.
    const std::vector<Case> cases = {
        {"%0.2f", 33333, "3,33", &fs},
        {"%0.2f", 45000, "4,50", &fs},
        {"%0.2f", 23450, "2,35", &fs},
        {"%0.2f", -23450, "-2,35", &fs},
        {"%0.2f", 23449, "2,34", &fs},
        {"%.2f", 40, "0,00", &fs},
        {"%.2f", -40, "0,00", &fs}, // no minus sign on a zero
        {"%f", 10000, "1,00", &fs},
        {"%8.2f", 125000, "   12,50", &fs},
        {"%-8.2f|", 125000, "12,50   |", &fs},
        {"%.0f", 25000, "3", &fs},
        {"%.4f", 12346, "1,2346", &fs},
        {"%.6f", 12346, "1,234600", &fs},
        {"%0:0.2f", 10000, "1,00", &fs},
        {"%n", 12345670000, "1234567,00", &fs},
        {"%n", 12345670000, "1.234.567,00", &thousands},
        {"%.1n", -9990000, "-999,0", &thousands},
        {"%n", 123450000, "12.345,00", &thousands},
        {"%n", 1234560000, "123.456,00", &thousands},
        {"%m", 125000, "\xE2\x82\xAC 12,50", &fs},
        {"%m", -125000, "\xE2\x82\xAC-12,50", &fs},
        {"Prijs: %0.2f EUR", 10000, "Prijs: 1,00 EUR", &fs},
        {"100%% %0.2f", 0, "100% 0,00", &fs},
        {"%0.2f", INT64_MAX, "922337203685477,58", &fs},
        {"%0.2f", INT64_MIN, "-922337203685477,58", &fs},
        {"%0.2f", 123450, "12.35", nullptr},
    };
    for (const auto& c : cases) {
        // The conditional yields a temporary in both branches; binding it to a const reference
        // keeps it alive until the end of this iteration.
        const TFormatSettings& s = c.settings ? *c.settings : WithDecimal('.');
        EXPECT_EQ(FormatCurr(c.format, TCurrency::FromRaw(c.raw), s), c.expected) << c.format;
    }
}

TEST(FormatCurr, BadFormatsRaise) {
    const TFormatSettings fs = ProgramSettings();
    // In order: an integer conversion for a currency value, a second specifier with no argument
    // left, a lone percent sign, an index past the only argument, and a precision without a
    // conversion letter.
    for (const std::string f : {"%d", "%0.2f %0.2f", "%", "%1:f", "%.2"})
        EXPECT_THROW(FormatCurr(f, TCurrency::FromRaw(1), fs), EConvertError) << f;
}

TEST(CurrDiv, RoundsTheQuotientToEven) {
    struct Case {
        std::int64_t raw, divisor, expected;
    };
    // Unlike parsing and formatting, division sends exact halves to the even neighbour: 5/2 is 2.5
    // and gives 2, 7/2 is 3.5 and gives 4. Other quotients go to the nearest value, so 11/4 = 2.75
    // gives 3, and the signs of both operands count.
    const std::vector<Case> cases = {
        {200000, 6, 33333}, {200000, 1, 200000}, {5, 2, 2},  {7, 2, 4}, {-5, 2, -2},
        {-7, 2, -4},        {10, -4, -2},        {11, 4, 3}, {9, 4, 2}, {-11, -4, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurrDiv(TCurrency::FromRaw(c.raw), c.divisor).Raw, c.expected)
            << c.raw << "/" << c.divisor;
    // The report's purchase price per sale unit: 20,00 / 6 printed with "%0.2f".
    EXPECT_EQ(FormatCurr("%0.2f", CurrDiv(TCurrency::FromUnits(20), 6), ProgramSettings()), "3,33");
    EXPECT_THROW(CurrDiv(TCurrency::FromRaw(1), 0), EZeroDivide);
    // The quotient would be 2^63, one more than a signed 64-bit integer can hold, so it has to be
    // caught before dividing.
    EXPECT_THROW(CurrDiv(TCurrency::FromRaw(INT64_MIN), -1), EConvertError);
}

TEST(TCurrency, FromUnitsChecksTheRange) {
    EXPECT_EQ(TCurrency::FromUnits(5).Raw, 50000);
    EXPECT_EQ(TCurrency::FromUnits(-5).Raw, -50000);
    // INT64_MAX / 10000 is 922337203685477, the largest whole amount whose raw count still fits;
    // one more unit would overflow in the multiplication by 10000.
    EXPECT_EQ(TCurrency::FromUnits(INT64_MAX / 10000).Raw, INT64_MAX / 10000 * 10000);
    EXPECT_THROW(TCurrency::FromUnits(INT64_MAX / 10000 + 1), EConvertError);
    EXPECT_THROW(TCurrency::FromUnits(INT64_MIN / 10000 - 1), EConvertError);
    EXPECT_LT(TCurrency::FromRaw(-1), TCurrency::FromRaw(0));
}

TEST(IntConversions, DecimalWithSignAndBlanks) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {" 42 ", 42},
        {"-0", 0},
        {"+7", 7},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"+", std::nullopt},
        {"1.0", std::nullopt},
        {"12a", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        // The marker differs from every expected value, so a success that stores nothing is
        // noticed.
        std::int64_t out = -999;
        EXPECT_EQ(TryStrToInt64(text, out), value.has_value()) << text;
        if (value) {
            EXPECT_EQ(out, *value) << text;
        }
        // The same table covers the variant with a default: whatever TryStrToInt64 refuses must
        // yield -5 here.
        EXPECT_EQ(StrToInt64Def(text, -5), value.value_or(-5)) << text;
    }
    EXPECT_EQ(StrToIntDef("2147483647", -1), 2147483647);
    // One past the 32-bit maximum gives the default and is not cut down to a negative number.
    EXPECT_EQ(StrToIntDef("2147483648", -1), -1);
    EXPECT_EQ(StrToIntDef("-2147483648", 0), INT_MIN);
    EXPECT_EQ(StrToIntDef("abc", 0), 0);
    EXPECT_EQ(StrToIntDef("", 3050), 3050);
    EXPECT_EQ(StrToInt(" 78"), 78);
    try {
        StrToInt("7x");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "\"7x\" is an invalid integer");
    }
    // This is 2^32, whose low 32 bits are all zero; plain truncation would return 0 without an
    // error.
    EXPECT_THROW(StrToInt("4294967296"), EConvertError);
}

TEST(FormatDateTime, PatternsWithTheSettingsSeparators) {
    const TFormatSettings fs = ProgramSettings();
    // Each part has a different value, so swapped fields show up, and the small ones reveal
    // missing zero padding: 45 milliseconds must print as 045.
    const QDateTime t(QDate(2025, 3, 7), QTime(14, 5, 9, 45));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"dd/mm/yyyy", "07-03-2025"},
        {"d/m/yy", "7-3-25"},
        {"DD/MM/YYYY", "07-03-2025"},
        {"hh:nn", "14:05"},
        {"dd-mm-yyyy   hh:mm", "07-03-2025   14:05"}, // mm right after an hour: minutes
        {"c", "07-03-2025 14:05"},
        {"ddddd", "07-03-2025"},
        {"tt", "14:05"},
        {"t", ""}, // the short time format is empty in these settings
        {"'Datum:' dd", "Datum: 07"},
        {"\"d/m\" d", "d/m 7"},
        {"hh:nn:ss.zzz", "14:05:09.045"},
        {"mmm", ""}, // month names are not part of the settings
        {"yyyymmdd", "20250307"},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(FormatDateTime(format, t, fs), expected) << format;

    // At exactly midnight "c" leaves out the time and the blank before it.
    EXPECT_EQ(FormatDateTime("c", QDateTime(QDate(2025, 3, 7), QTime(0, 0)), fs), "07-03-2025");
    TFormatSettings dots = fs;
    dots.TimeSeparator = '.';
    dots.DateSeparator = '/';
    // The slash and colon in the pattern are both replaced from the settings, so the colon comes
    // out as a point.
    EXPECT_EQ(FormatDateTime("dd/mm hh:nn", t, dots), "07/03 14.05");
}

} // namespace
