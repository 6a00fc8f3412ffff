/*
 * Turns one line of a supplier list into a record of typed values, with Dutch texts for the values
 * that do not convert. A reader splits the line into views kept in one vector per thread, copies
 * the fields out by their position from 1, then trims, cuts and converts them. A value that does
 * not convert becomes 0, -1, an empty optional or a flag, which the Problem methods later put into
 * words. The semicolon formats know quotes and a decimal comma; the bar formats have no quotes and
 * a decimal point. LineNummer gets the number without building a record, so it has to follow the
 * readers.
 */
#include "ListLines.h"

#include "KolvarProcs.h"

#include <algorithm>
#include <cstdint>

namespace {

// How much of a value a reason quotes.
constexpr std::size_t kQuoteBytes = 40;

// The dots depend on comparing lengths: a value of 60 bytes comes back from LeftUtf8 with at most
// 40 and gets them. Control characters are replaced one for one, which keeps that comparison right
// and the reason on one line.
std::string Quote(std::string_view value) {
    std::string s(LeftUtf8(std::string(value), static_cast<int>(kQuoteBytes)));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    return "\"" + s + (value.size() > s.size() ? "...\"" : "\"");
}

// No thousands separator is set, so the readers of comma amounts take the dots out before they
// convert.
TFormatSettings Decimal(char separator) {
    TFormatSettings fs;
    fs.DecimalSeparator = separator;
    fs.ThousandSeparator = '\0';
    return fs;
}

const TFormatSettings& Comma() {
    // Built at the first call and kept, so reading a long list does not make new settings for each
    // line.
    static const TFormatSettings fs = Decimal(',');
    return fs;
}

const TFormatSettings& Point() {
    static const TFormatSettings fs = Decimal('.');
    return fs;
}

// Goes through 64 bits so that a number too large for an int is refused and not narrowed:
// 2147483648 gives nothing.
std::optional<int> ToInt32(const std::string& text) {
    std::int64_t v;
    if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(v);
}

// Both reasons can apply at once and are then joined by "; ". An empty result means the key is
// valid.
std::string KeyProblemOf(bool numberValid, bool hasDescription) {
    std::string r;
    if (!numberValid)
        r = "het artikelnummer ontbreekt of is geen getal boven 0";
    if (!hasDescription)
        r += std::string(r.empty() ? "" : "; ") + "de omschrijving ontbreekt";
    return r;
}

// Field n (from 1) of a split line; a field beyond the last separator is empty.
std::string At(const std::vector<std::string_view>& fields, int n) {
    // The result is a copy, so a record may keep it after the line is gone or the next split has
    // replaced the views.
    return n >= 1 && static_cast<std::size_t>(n) <= fields.size()
               ? std::string(fields[static_cast<std::size_t>(n) - 1])
               : std::string();
}

// The lines of one list are read one after another: the fields' places are kept.
std::vector<std::string_view>& Scratch() {
    // Reusing the vector saves an allocation per line, and having one per thread keeps readers on
    // different threads apart. The views point into the line split last, so a reader must copy
    // what it keeps.
    thread_local std::vector<std::string_view> fields;
    return fields;
}

} // namespace

// Opening and closing quotes can stand only at the edges of a field, so one view from start to end
// is enough and nothing is copied. For example, 1;"a;b";2 gives 1, a;b and 2, while in "a"b" the
// middle quote has a letter after it and stays: a"b.
void SplitQuotedFields(std::string_view s, std::vector<std::string_view>& fields) {
    // As GetQuotedField: a quote right after a separator opens, a quote right
    // before one (or the end) closes; both belong to no field.
    constexpr char sep = ';', quote = '"';
    fields.clear();
    std::size_t start = 0, end = 0; // content of the current field
    bool started = false, inQuote = false;
    // Lets a quote at the very start of the line open a field.
    char prev = sep;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch != sep && ch != quote) {
            // Other bytes are content whatever the state: the stretch up to the
            // next separator or quote at once.
            const std::size_t stop = std::min(s.find(sep, i), s.find(quote, i));
            // The byte at i is neither separator nor quote, so stop lies beyond i and last is at
            // least i. When neither follows, npos is brought back to the end of the text.
            const std::size_t last = std::min(stop, s.size()) - 1;
            if (!started) {
                start = i;
                started = true;
            }
            end = last + 1;
            prev = s[last];
            // The loop's own increment then lands on the separator or quote itself.
            i = last;
            continue;
        }
        const char next = i + 1 < s.size() ? s[i + 1] : sep;
        bool structural = false;
        if (ch == sep && !inQuote) {
            fields.push_back(started ? s.substr(start, end - start) : std::string_view());
            started = false;
            structural = true;
        }
        if (!inQuote && ch == quote && prev == sep) {
            inQuote = true;
            structural = true;
        } else if (inQuote && ch == quote && next == sep) {
            inQuote = false;
            structural = true;
        }
        // What remains is a separator inside quotes or a quote that neither opens nor closes: both
        // are content.
        if (!structural) {
            if (!started) {
                start = i;
                started = true;
            }
            end = i + 1;
        }
        prev = ch;
    }
    // The last field has no separator to push it. So "1;2;" gives three fields, an empty line
    // gives one, and a quote never closed takes the rest of the line as its field.
    fields.push_back(started ? s.substr(start, end - start) : std::string_view());
}

// Quotes mean nothing here. There is one field more than there are bars: a||b gives a, an empty
// field and b, and an empty line gives one empty field.
void SplitBarFields(std::string_view s, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = s.find('|', start);
        if (bar == std::string_view::npos) {
            fields.push_back(s.substr(start));
            return;
        }
        fields.push_back(s.substr(start, bar - start));
        start = bar + 1;
    }
}

int FieldsNeeded(TListKind kind) {
    switch (kind) {
    case TListKind::CovetrusPrices:
        return 18; // the last one read marks the line to apply
    case TListKind::CovetrusTiers:
        return 8;
    case TListKind::Aesculaap:
        return 7;
    case TListKind::NLPharma:
        break;
    }
    // NL Pharma: the eight fields of a line end in a separator, after which the splitter adds an
    // empty ninth.
    return 9;
}

std::string TAesculaapLine::KeyProblem() const {
    // Must test the same two conditions as KeyValid, so that the text is empty exactly when the
    // key is valid.
    return KeyProblemOf(Nummer > 0, !Description.empty());
}

std::string TAesculaapLine::PriceProblem() const {
    if (Price)
        return {};
    // PriceText still has its thousands dots, so the message quotes the price as the list gives
    // it.
    return PriceText.empty() ? std::string("de prijs ontbreekt")
                             : "de prijs " + Quote(PriceText) + " is geen bedrag";
}

TAesculaapLine ReadAesculaapLine(const std::string& line) {
    std::vector<std::string_view>& f = Scratch();
    SplitQuotedFields(line, f);
    TAesculaapLine l;
    l.Fields = static_cast<int>(f.size());
    l.Nummer = StrToIntDef(TrimBlanks(At(f, 1)), 0);
    l.Description = CompressSpaces(TrimBlanks(At(f, 2)));
    l.ActiveText = TrimBlanks(At(f, 3));
    l.Active = StrToIntDef(l.ActiveText, 0);
    // A "." is a thousands separator in these lists.
    l.PriceText = TrimBlanks(At(f, 4));
    TCurrency price;
    // With the dots gone the comma is the only separator left: "1.234,50" becomes "1234,50" and
    // reads as 1234.50. On failure Price stays empty for PriceProblem to explain.
    if (TryStrToCurr(RemoveChar(l.PriceText, '.'), price, Comma()))
        l.Price = price;
    l.VatClass = StrToIntDef(At(f, 5), 0);
    return l;
}

std::string TNLPharmaLine::KeyProblem() const {
    return KeyProblemOf(Nummer > 0, !Description.empty());
}

std::string TNLPharmaLine::PriceProblem() const {
    if (Price)
        return {};
    return PriceText.empty() ? std::string("de prijs ontbreekt")
                             : "de prijs " + Quote(PriceText) + " is geen bedrag";
}

TNLPharmaLine ReadNLPharmaLine(const std::string& line) {
    std::vector<std::string_view>& f = Scratch();
    SplitQuotedFields(line, f);
    TNLPharmaLine l;
    l.Fields = static_cast<int>(f.size());
    l.Nummer = StrToIntDef(TrimBlanks(At(f, 1)), 0);
    l.Description = CompressSpaces(TrimBlanks(At(f, 2)));
    l.PriceText = TrimBlanks(At(f, 3));
    TCurrency price;
    if (TryStrToCurr(RemoveChar(l.PriceText, '.'), price, Comma()))
        l.Price = price;
    // A view will do, as only the first byte counts and no other split comes in between. The test
    // for empty must come first, because vat[0] needs a byte to read. Afterwards either BtwId or
    // VatProblem is set, not both.
    const std::string_view vat = f.size() >= 4 ? f[3] : std::string_view();
    if (vat.empty())
        l.VatProblem = "de btw-tekst ontbreekt";
    else if (vat[0] < '0' || vat[0] > '9')
        l.VatProblem = "de btw-tekst begint niet met een cijfer";
    else
        l.BtwId = vat[0] == '1' ? 2 : 3;
    return l;
}

std::string TCovetrusPriceLine::KeyProblem() const {
    return KeyProblemOf(Nummer > 0, !Description.empty());
}

std::string TCovetrusPriceLine::PriceProblem() const {
    // Unlike in the semicolon lists, a price that does not read leaves a usable line with price 0,
    // and the text says so.
    return PriceReads
               ? std::string()
               : "de prijs " + Quote(PriceText) + " is geen bedrag; het artikel krijgt prijs 0,00";
}

std::string TCovetrusPriceLine::VatProblem() const {
    return VatClass ? std::string() : "de btw-klasse " + Quote(VatText) + " is geen getal";
}

TCovetrusPriceLine ReadCovetrusPriceLine(const std::string& line) {
    std::vector<std::string_view>& f = Scratch();
    SplitBarFields(line, f);
    TCovetrusPriceLine l;
    l.Fields = static_cast<int>(f.size());
    l.Nummer = StrToIntDef(At(f, 8), -1);
    // Compressing comes before cutting, so the 80 bytes are not spent on blanks that would be
    // dropped anyway.
    l.Description = LeftUtf8(CompressSpaces(At(f, 1)), 80);
    l.PriceText = TrimBlanks(At(f, 5));
    // An empty field and "0" count as a price of zero without a conversion, so PriceReads stays
    // true for them.
    if (!l.PriceText.empty() && l.PriceText != "0" &&
        !TryStrToCurr(l.PriceText, l.Price, Point())) {
        // Back to zero, whatever the failed conversion left there.
        l.Price = TCurrency{};
        l.PriceReads = false;
    }
    l.Active = At(f, 18) == "1";
    l.VatText = At(f, 6);
    l.VatClass = ToInt32(l.VatText);
    // Lower-casing has to come before the capital or it would undo it: "FLACON" becomes "flacon",
    // then "Flacon".
    l.Unit = FirstUpperAscii(LeftUtf8(CompressSpaces(LowerCaseAscii(At(f, 4))), 20));
    l.Leverancier = LeftUtf8(At(f, 2), 40);
    l.RegNummer = LeftUtf8(At(f, 9), 20);
    // Filtering first makes the limit of 25 count only characters that are kept.
    l.Barcode = LeftChars(KeepCharRange(At(f, 11), 33, 127), 25);
    return l;
}

std::string TCovetrusTierLine::ValueProblem() const {
    // Only the first problem is named: with both values wrong, the quantity is reported.
    if (!Aantal)
        return "de hoeveelheid " + Quote(AantalText) + " is geen getal";
    if (!Price)
        return "de prijs " + Quote(PriceText) + " is geen bedrag";
    return {};
}

TCovetrusTierLine ReadCovetrusTierLine(const std::string& line) {
    std::vector<std::string_view>& f = Scratch();
    SplitBarFields(line, f);
    TCovetrusTierLine l;
    l.Fields = static_cast<int>(f.size());
    l.Nummer = StrToIntDef(At(f, 1), -1);
    l.Used = At(f, 4) == "1" && At(f, 8) == "0";
    l.AantalText = At(f, 2);
    l.Aantal = ToInt32(l.AantalText);
    l.PriceText = At(f, 3);
    // The column holds two decimals; a finer price is rounded, not cut.
    TCurrency price;
    // 2.126 becomes 2.13. When the text does not convert, Price stays empty and ValueProblem
    // quotes PriceText.
    if (TryStrToCurr(l.PriceText, price, Point()))
        l.Price = Roundcurrency(price, 2);
    return l;
}

// Uses the same field, trimming and default as the reader of each kind. A change to how a reader
// gets its number must be made here too, or RepeatedNumbers would compare other numbers than the
// import uses.
int LineNummer(TListKind kind, const std::string& line) {
    switch (kind) {
    case TListKind::CovetrusPrices:
        return StrToIntDef(GetField(line, 8, '|'), -1);
    case TListKind::CovetrusTiers:
        return StrToIntDef(GetField(line, 1, '|'), -1);
    case TListKind::Aesculaap:
    case TListKind::NLPharma:
        break;
    }
    // Without a quote the first field ends at the first separator.
    const std::size_t end = line.find_first_of(";\"");
    // With no separator and no quote, end is npos and substr takes the whole line. A quote before
    // the first separator needs the full quote rules, so that case goes to GetQuotedField.
    if (end == std::string::npos || line[end] == ';')
        return StrToIntDef(TrimBlanks(line.substr(0, end)), 0);
    return StrToIntDef(TrimBlanks(GetQuotedField(line, 1, ';', '"')), 0);
}

std::vector<int> RepeatedNumbers(TListKind kind, const std::vector<std::string>& lines) {
    std::vector<int> numbers;
    numbers.reserve(lines.size());
    // Numbers of 0 and below are left out, or lines without a valid number would count as repeats
    // of each other.
    for (const std::string& l : lines)
        if (const int n = LineNummer(kind, l); n > 0)
            numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    std::vector<int> repeated;
    // Sorting has put equal numbers side by side. The look at repeated.back() names each once: 5,
    // 5, 5, 7 gives just 5.
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] == numbers[i - 1] && (repeated.empty() || repeated.back() != numbers[i]))
            repeated.push_back(numbers[i]);
    return repeated;
}

std::string LeftUtf8(const std::string& s, int n) {
    if (n <= 0)
        return {};
    if (s.size() <= static_cast<size_t>(n))
        return s;
    // Example with n = 4 and "café", whose last letter takes two bytes: s[4] is a continuation
    // byte, so cut goes to 3, where the letter begins, and "caf" is left.
    size_t cut = static_cast<size_t>(n);
    // s[cut] is the first byte left out; a continuation byte there means the
    // character began before the limit. Stray bytes of broken text stop the walk.
    for (int back = 0; back < 3 && cut > 0; ++back) {
        if ((static_cast<unsigned char>(s[cut]) & 0xC0) != 0x80)
            break;
        --cut;
    }
    // A UTF-8 character has at most three continuation bytes, so three steps back must reach its
    // first byte if the text is valid.
    if ((static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        cut = static_cast<size_t>(n); // not UTF-8 after all: cut where asked
    return s.substr(0, cut);
}
