#include "KolvarProcs.h"
#include "KolvarErrors.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// n counts from 1. An index outside the text gives an empty string, which a caller cannot tell
// from a field that is empty.
struct FieldCase {
    std::string text;
    int n;
    std::string expected;
};

TEST(GetField, SplitsAtEverySeparatorAndCountsEmptyFields) {
    // A separator always starts another field, even at the end: "a|" has two fields, the second
    // one empty.
    const std::vector<FieldCase> cases = {
        {"a|b||d", 1, "a"}, {"a|b||d", 2, "b"}, {"a|b||d", 3, ""},  {"a|b||d", 4, "d"},
        {"a|b||d", 5, ""},  {"a|b||d", 0, ""},  {"a|b||d", -1, ""}, {"a|", 2, ""},
        {"a|", 3, ""},      {"", 1, ""},        {"", 2, ""},        {" x |y", 1, " x "},
        {"|", 1, ""},       {"|", 2, ""},       {"abc", 1, "abc"},  {"abc", 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetField(c.text, c.n, '|'), c.expected) << c.text << " field " << c.n;
}

TEST(GetQuotedField, QuotesOnlyAtFieldBoundaries) {
    // A quote opens only as the first character of a field and closes only right before a
    // separator or the end of the text. In a;'b'c';d the second quote is followed by c and is
    // kept, and the third is followed by the separator and closes, which leaves b'c.
    const std::vector<FieldCase> cases = {
        {"1;'x;y';z", 1, "1"},
        {"1;'x;y';z", 2, "x;y"},
        {"1;'x;y';z", 3, "z"},
        {"1;'x;y';z", 4, ""},
        {"1;'x;y';z", 0, ""},
        {"x'y", 1, "x'y"},       // not at a boundary: kept
        {"'a''b'", 1, "a''b"},   // a doubled quote stays doubled
        {"a;'b'c';d", 2, "b'c"}, // closes only before a separator
        {"a;'';c", 2, ""},       // empty quoted field
        {"a;'';c", 3, "c"},
        {"'open;b", 1, "open;b"}, // never closed: the separator belongs to it
        {"'open;b", 2, ""},
        {"a;;c", 2, ""},
        {"a;;c", 3, "c"},
        {"", 1, ""},
        {"'q'", 1, "q"},
        {" 'x';y", 1, " 'x'"}, // a blank before the quote: not a quote
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetQuotedField(c.text, c.n, ';', '\''), c.expected) << c.text << " field " << c.n;
}

TEST(GetQuotedField, WorksWithOtherCharacters) {
    EXPECT_EQ(GetQuotedField("\"Dechra, NL\",12,\"3,5\"", 1, ',', '"'), "Dechra, NL");
    EXPECT_EQ(GetQuotedField("\"Dechra, NL\",12,\"3,5\"", 2, ',', '"'), "12");
    EXPECT_EQ(GetQuotedField("\"Dechra, NL\",12,\"3,5\"", 3, ',', '"'), "3,5");
}

struct TextCase {
    std::string in;
    std::string out;
};

TEST(CompressSpaces, CollapsesRunsAndTrimsControlBytes) {
    // Only spaces are collapsed, so a tab in the middle splits them into two runs that each shrink
    // to one. At the ends, control bytes are trimmed along with the spaces.
    const std::vector<TextCase> cases = {
        {"  a   b\t", "a b"}, {"", ""},
        {"     ", ""},        {"a  \t  b", "a \t b"},
        {"\x01 x \x1f", "x"}, {"\xC3\xA9  \xC3\xA9", "\xC3\xA9 \xC3\xA9"},
        {"a b", "a b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompressSpaces(c.in), c.out) << c.in;
}

TEST(TrimBlanks, RemovesOnlySpacesAndNul) {
    // The s suffix keeps the embedded NULs; a plain literal converted to a string would stop at
    // the first one. A tab is not removed and also shields the blanks behind it.
    const std::vector<TextCase> cases = {
        {"\0 a b \0"s, "a b"}, {"\ta\t", "\ta\t"}, {" \t a ", "\t a"},
        {"   ", ""},           {"", ""},           {"\0\0"s, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimBlanks(c.in), c.out);
}

TEST(RemoveChar, RemovesEveryOccurrence) {
    EXPECT_EQ(RemoveChar("1.234.567,5", '.'), "1234567,5");
    EXPECT_EQ(RemoveChar("", '.'), "");
    EXPECT_EQ(RemoveChar("....", '.'), "");
    EXPECT_EQ(RemoveChar("a\0b"s, '\0'), "ab");
}

TEST(LeftChars, CountsBytes) {
    // A count below zero acts as zero, and one beyond the length returns the whole text.
    const std::vector<std::pair<int, std::string>> cases = {
        {-1, ""}, {0, ""}, {2, "ab"}, {3, "abc"}, {10, "abc"}};
    for (const auto& [n, out] : cases)
        EXPECT_EQ(LeftChars("abc", n), out) << n;
    EXPECT_EQ(LeftChars("\xC3\xA9t", 1), "\xC3"); // bytes, not characters
    EXPECT_EQ(LeftChars("", 5), "");
}

TEST(KeepCharRange, KeepsBytesInclusiveRange) {
    EXPECT_EQ(KeepCharRange("a1-b29", '0', '9'), "129");
    EXPECT_EQ(KeepCharRange("az", 'a', 'a'), "a");
    EXPECT_EQ(KeepCharRange("a\xC3\xA9 b~", 32, 126), "a b~");
    // Bytes must be compared as unsigned: as a signed char 0xC3 is -61 and would fall outside 128
    // to 255.
    EXPECT_EQ(KeepCharRange("\xC3\xA9", 128, 255), "\xC3\xA9");
    EXPECT_EQ(KeepCharRange("", 0, 255), "");
    // A range whose lower bound exceeds its upper bound keeps nothing and raises no error.
    EXPECT_EQ(KeepCharRange("abc", 'z', 'a'), "");
}

TEST(Roundcurrency, RoundsHalvesAwayFromZero) {
    struct Case {
        std::int64_t raw;
        int decimals;
        std::int64_t expected;
    };
    // Rounding goes to multiples of 10^(4 - decimals) raw units. With 2 decimals that is 100, so
    // 23450 becomes 23500; with -2 it is 1000000, so 12500000 becomes 13000000. From 4 decimals on
    // there is nothing to round and the value comes back unchanged.
    const std::vector<Case> cases = {
        {23450, 2, 23500},   // 2.345 -> 2.35
        {-23450, 2, -23500}, // -2.345 -> -2.35
        {23449, 2, 23400},   // 2.3449 -> 2.34
        {25000, 0, 30000},   // 2.5 -> 3
        {-25000, 0, -30000},
        {24999, 0, 20000},
        {12500000, -2, 13000000}, // 1250 -> 1300
        {12345, 3, 12350},
        {12344, 3, 12340},
        {12345, 1, 12000},
        {5000000, -3, 10000000}, // 500 -> 1000
        {4999999, -3, 0},
        {12345, 4, 12345},
        {12345, 7, 12345},
        {0, -4, 0}, // zero never raises
        {0, 2, 0},
        {INT64_MAX, 4, INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Roundcurrency(TCurrency::FromRaw(c.raw), c.decimals).Raw, c.expected)
            << c.raw << " to " << c.decimals;
}

TEST(Roundcurrency, RejectsTooFewDecimals) {
    try {
        // -3 is the lowest count accepted for a nonzero amount, so -4 is the first to be refused.
        Roundcurrency(TCurrency::FromRaw(10000), -4);
        FAIL() << "no error";
    } catch (const EInvalidArgument& e) {
        EXPECT_STREQ(e.what(), "Roundcurrency(,-4): invalid arg");
    }
    EXPECT_THROW(Roundcurrency(TCurrency::FromRaw(-1), -100), EInvalidArgument);
}

TEST(Roundcurrency, OverflowAtTheLimitsIsAnError) {
    // The last raw digit is 7, so rounding to tens goes up past INT64_MAX.
    EXPECT_THROW(Roundcurrency(TCurrency::FromRaw(INT64_MAX), 3), std::overflow_error);
    // The last four raw digits are 5808, more than half a unit, so rounding moves away from zero
    // and past INT64_MIN.
    EXPECT_THROW(Roundcurrency(TCurrency::FromRaw(INT64_MIN), 0), std::overflow_error);
    // Rounding down near the limit is fine.
    EXPECT_EQ(Roundcurrency(TCurrency::FromRaw(INT64_MAX), 2).Raw, INT64_MAX - 7);
}

TEST(ScaleDPI, ScalesFrom144WithHalvesAwayFromZero) {
    struct Case {
        int n, ppi, expected;
    };
    // The result is n * ppi / 144. For 3 at 72 that is exactly 1.5 and gives 2, and -3 gives -2.
    // The last case multiplies to 2880000000, which needs a 64-bit intermediate although the
    // result fits in an int.
    const std::vector<Case> cases = {
        {32, 96, 21},   {314, 96, 209}, {530, 96, 353},
        {1, 96, 1},     {-1, 96, -1},   {-32, 96, -21},
        {3, 72, 2},     {-3, 72, -2},   {144, 144, 144},
        {100, 120, 83}, {0, 96, 0},     {30000000, 96, 20000000}, // product beyond 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleDPI(c.n, c.ppi), c.expected) << c.n << " at " << c.ppi;
}

TEST(ScaleDPI, WithoutGuiApplicationAssumes96) {
    EXPECT_EQ(ScreenPixelsPerInch(), 96);
    EXPECT_EQ(ScaleDPI(32), 21);
}

class PrinterListFixture : public IKolvarPrinterList {
public:
    PrinterListFixture(std::vector<std::string> names, int platform)
        : Names(std::move(names)), Platform(platform) {}
    std::vector<std::string> PrinterNames() const override {
        ++Listed;
        return Names;
    }
    int PlatformId() const override { return Platform; }
    std::vector<std::string> Names;
    int Platform;
    // Mutable because PrinterNames is const but still has to count its calls.
    mutable int Listed = 0;
};

TEST(FindPrinterIndex, DefaultPrinterNamesDoNotLookAtPrinters) {
    // The list contains both special names, so a real search would find them at 0 and 1. The
    // result -1 and the zero count together show that the search was skipped.
    PrinterListFixture printers({"[Standaard printer]", ""}, KolvarPlatformWin32NT);
    EXPECT_EQ(FindPrinterIndex("[Standaard printer]", printers), -1);
    EXPECT_EQ(FindPrinterIndex("", printers), -1);
    EXPECT_EQ(printers.Listed, 0);
}

TEST(FindPrinterIndex, WholeNamesIgnoringAsciiCase) {
    PrinterListFixture printers({"PDF", "Kantoor HP", "kantoor", "Balie \xC3\x89"},
                                KolvarPlatformWin32NT);
    // A partial name does not match: "Kantoor" skips "Kantoor HP" and finds entry 2. Case folding
    // covers ASCII letters only, so the differing second bytes of the accented letters, 0x89 and
    // 0xA9, keep those names apart.
    const std::vector<std::pair<std::string, int>> cases = {
        {"pdf", 0},       {"KANTOOR HP", 1},     {"Kantoor", 2},         {"Kantoor H", -1},
        {"Onbekend", -1}, {"balie \xC3\x89", 3}, {"Balie \xC3\xA9", -1}, // é is not ASCII
    };
    for (const auto& [name, index] : cases)
        EXPECT_EQ(FindPrinterIndex(name, printers), index) << name;
}

TEST(FindPrinterIndex, OtherPlatformsCompareThePartBeforeOn) {
    // Any platform number other than the NT one selects this rule, here 1. Each entry is cut at "
    // on " before comparing, so "hp" finds entry 0 ahead of entry 3, while the full "HP on LPT1:"
    // finds nothing. An entry without " on ", like "Epson", cannot match.
    PrinterListFixture printers({"HP on LPT1:", "Epson", "Brother on \\\\srv", "hp on COM1"}, 1);
    const std::vector<std::pair<std::string, int>> cases = {
        {"hp", 0}, {"Epson", -1}, {"BROTHER", 2}, {"HP on LPT1:", -1}, {"", -1}};
    for (const auto& [name, index] : cases)
        EXPECT_EQ(FindPrinterIndex(name, printers), index) << name;
}

TEST(FindPrinterIndex, NoPrintersGivesMinusOne) {
    PrinterListFixture printers({}, KolvarPlatformWin32NT);
    EXPECT_EQ(FindPrinterIndex("PDF", printers), -1);
}

} // namespace
