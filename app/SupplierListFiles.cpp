/*
 * Reads supplier price lists from a folder or built-in resources, judges whether a folder file is
 * usable and counts how many articles an import would let expire. Bytes are decoded into lines,
 * and ReadListLine turns a line into a TLineReading on which both the format check and the expiry
 * count rest. The table kSpecs ties the parts together: sources point into it and follow its
 * order. Reading a file raises EListRefused, while the later checks hand back a TListProblem.
 */
#include "SupplierListFiles.h"

#include "KolvarCurrency.h"
#include "KolvarErrors.h"
#include "KolvarProcs.h"
#include "SupplierLists.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QResource>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// DecodeListText removes this mark by a fixed count of three bytes, so the two have to change
// together.
constexpr const char* kBom = "\xEF\xBB\xBF";
// How much of a line a message quotes.
constexpr std::size_t kQuoteChars = 120;
constexpr int kShownLines = 3;

// The order is fixed: LooksLike and CheckHeader pick entries by index, and
// TSupplierListFolder::Read matches another provider's sources by position. Sources keep pointers
// to these entries. File names must be in lower case, because FindListFile lowers the name on disk
// before comparing.
const std::vector<TListSpec> kSpecs = {
    {TListKind::CovetrusPrices, "auvprijs", "auvprijs.txt", "Covetrus-prijslijst", "Covetrus", 1},
    {TListKind::CovetrusTiers, "auvstaffel", "auvstaffel.txt", "Covetrus-staffellijst", "Covetrus",
     0},
    {TListKind::Aesculaap, "aesc", "aesc.txt", "Aesculaap-prijslijst", "Aesculaap", 3},
    {TListKind::NLPharma, "nlpharma", "nlpharma.txt", "NL Pharma-prijslijst", "NL Pharma", 6},
};

// Windows-1252 bytes 0x80 to 0x9F; the five it leaves open keep their C1 code
// point, as Windows converts them.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one to three bytes, enough for code points up to 0xFFFF: 0x20AC, the euro sign, becomes
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Outside 0x80 to 0x9F a Windows-1252 byte equals its code point, so just that range needs the
// table; byte 0x80 takes entry 0, 0x20AC.
std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0)
            AppendUtf8(out, kCp1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

bool ValidUtf8(std::string_view bytes) {
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The call returns a proxy that decodes when converted to QString, so this otherwise unused
    // text is what gives hasError something to report.
    const QString text =
        decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// At LF, a CR before it dropped; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t start = 0;
    // Empty text gives no lines, and a break as the last byte leaves start at the size, which ends
    // the loop. "a\r\n\r\nb" gives "a", "" and "b".
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.emplace_back(text.substr(start, stop - start));
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

bool Blank(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
    });
}

std::string Sha256Hex(std::string_view bytes) {
    return QCryptographicHash::hash(
               QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
               QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A line as a message quotes it: cut, control characters shown as blanks.
std::string Quote(const std::string& line) {
    std::string s;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls
        // before character 121 and does not split one.
        if ((b & 0xC0) != 0x80 && ++chars > kQuoteChars) {
            s += "...";
            break;
        }
        s += b < 32 || b == 127 ? ' ' : line[i];
    }
    return s;
}

// Works in whole tenths, rounded half up: 1 of 3 gives (1000 + 1) / 3 = 333, shown as "33,3 %". A
// whole of 0 gives "0,0 %" instead of a division by zero.
std::string Percent(long long part, long long whole) {
    const long long tenths = whole > 0 ? (part * 1000 + whole / 2) / whole : 0;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " %";
}

// Ten-thousandths as an amount with two decimals and a decimal comma.
std::string Amount(std::int64_t raw) {
    const bool negative = raw < 0;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, which has no
    // positive counterpart.
    const unsigned long long a = negative ? 0ull - static_cast<unsigned long long>(raw)
                                          : static_cast<unsigned long long>(raw);
    // Rounds half a cent away from zero: 12345, or 1.2345, becomes 123 cents and prints as "1,23".
    const unsigned long long cents = (a + 50) / 100;
    std::string c = std::to_string(cents % 100);
    return (negative ? "-" : "") + std::to_string(cents / 100) + "," + (c.size() < 2 ? "0" : "") +
           c;
}

TFormatSettings Decimal(char separator) {
    TFormatSettings fs;
    fs.DecimalSeparator = separator;
    fs.ThousandSeparator = '\0';
    return fs;
}

std::string Quoted(const std::string& line, int n) {
    return GetQuotedField(line, n, ';', '"');
}
std::string Bar(const std::string& line, int n) {
    return GetField(line, n, '|');
}

// The number of fields GetQuotedField sees in a line.
int QuotedFieldCount(const std::string& s) {
    // Starts at one because separators are counted, so an empty line has one field. In "a;b";c the
    // first semicolon is inside quotes and the result is 2.
    int fields = 1;
    bool inQuote = false;
    char prev = ';';
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        const char next = i + 1 < s.size() ? s[i + 1] : ';';
        if (ch == ';' && !inQuote)
            ++fields;
        // A quote opens a field just after a separator and closes it just before one; elsewhere it
        // is plain text. The start and end of the line act as separators.
        if (!inQuote && ch == '"' && prev == ';')
            inQuote = true;
        else if (inQuote && ch == '"' && next == ';')
            inQuote = false;
        prev = ch;
    }
    return fields;
}

int BarFieldCount(const std::string& s) {
    return 1 + static_cast<int>(std::count(s.begin(), s.end(), '|'));
}

// Parses in 64 bits first, so that 2147483648 is refused by the range test. v has no initial value
// and may be read after a successful parse only.
bool IsInt32(const std::string& text) {
    std::int64_t v;
    return TryStrToInt64(text, v) && v >= INT32_MIN && v <= INT32_MAX;
}

// Gives "STAFFEL" for each kind other than CovetrusPrices, so callers must check IsCovetrus first.
const char* HeaderKind(TListKind kind) {
    return kind == TListKind::CovetrusPrices ? "PRIJS" : "STAFFEL";
}

bool IsCovetrus(TListKind kind) {
    return kind == TListKind::CovetrusPrices || kind == TListKind::CovetrusTiers;
}

const char* kNoNumber = "het artikelnummer ontbreekt of is geen getal boven 0";
const char* kNoDescription = "de omschrijving ontbreekt";

// Keeps the first reason, so the order of the checks decides what the user reads. Readable has to
// be true beforehand, or the reason is dropped.
void Fail(TLineReading& r, const std::string& reason) {
    if (r.Readable) {
        r.Readable = false;
        r.Reason = reason;
    }
}

// Reads an Aesculaap or NL Pharma line. Readable tells whether the format holds; NamesArticle also
// asks that the line would be applied, so an inactive article is readable but not named.
TLineReading ReadSimpleLine(TListKind kind, const std::string& line) {
    const bool aesc = kind == TListKind::Aesculaap;
    TLineReading r;
    r.Readable = true;
    r.Nummer = ListLineNummer(kind, line);
    const bool hasDescription = !CompressSpaces(TrimBlanks(Quoted(line, 2))).empty();
    const int fields = QuotedFieldCount(line);
    const int expected = aesc ? 7 : 9;
    if (r.Nummer <= 0)
        Fail(r, kNoNumber);
    if (!hasDescription)
        Fail(r, kNoDescription);
    if (fields != expected)
        Fail(r, std::to_string(expected) + " velden verwacht, " + std::to_string(fields) +
                    " gevonden");
    bool applied = r.Nummer > 0 && hasDescription;
    if (aesc) {
        const std::string active = TrimBlanks(Quoted(line, 3));
        if (!IsInt32(active))
            Fail(r, "het actief-veld \"" + Quote(active) + "\" is geen getal");
        applied = applied && StrToIntDef(active, 0) == 1;
    } else {
        const std::string vat = Quoted(line, 4);
        if (vat.empty() || vat[0] < '0' || vat[0] > '9')
            Fail(r, vat.empty() ? "de btw-tekst ontbreekt"
                                : "de btw-tekst begint niet met een cijfer");
    }
    const std::string price = TrimBlanks(Quoted(line, aesc ? 4 : 3));
    TCurrency c;
    // Points are taken as grouping and removed first: "1.234,56" is converted as "1234,56", while
    // the message quotes the field as written.
    if (!TryStrToCurr(RemoveChar(price, '.'), c, Decimal(','))) {
        Fail(r, "de prijs \"" + Quote(price) + "\" is geen bedrag");
        // Such a line would end the import, and with it the run.
        applied = false;
    }
    // Readable brings in the checks that did not clear applied, such as the field count and the
    // VAT text.
    r.NamesArticle = applied && r.Readable;
    return r;
}

// Unlike in ReadSimpleLine, NamesArticle does not depend on Readable: an active line with a number
// and a description names its article even when another field is bad.
TLineReading ReadCovetrusPriceLine(const std::string& line) {
    TLineReading r;
    r.Readable = true;
    r.Nummer = ListLineNummer(TListKind::CovetrusPrices, line);
    const bool hasDescription = !CompressSpaces(Bar(line, 1)).empty();
    if (r.Nummer <= 0)
        Fail(r, kNoNumber);
    if (!hasDescription)
        Fail(r, kNoDescription);
    const int fields = BarFieldCount(line);
    if (fields < 18)
        Fail(r, "29 velden verwacht, " + std::to_string(fields) + " gevonden");
    const std::string price = TrimBlanks(Bar(line, 5));
    TCurrency c;
    if (!price.empty() && price != "0" && !TryStrToCurr(price, c, Decimal('.')))
        Fail(r, "de prijs \"" + Quote(price) + "\" is geen bedrag");
    const bool active = Bar(line, 18) == "1";
    // The VAT class is checked on active lines only, and active means exactly "1", without blanks.
    if (active && !IsInt32(Bar(line, 6)))
        Fail(r, "de btw-klasse \"" + Quote(Bar(line, 6)) + "\" is geen getal");
    // A line with a price that is not an amount is still written, at price 0.
    r.NamesArticle = r.Nummer > 0 && hasDescription && active;
    return r;
}

TLineReading ReadCovetrusTierLine(const std::string& line) {
    TLineReading r;
    r.Readable = true;
    r.Nummer = ListLineNummer(TListKind::CovetrusTiers, line);
    if (r.Nummer <= 0)
        Fail(r, kNoNumber);
    const int fields = BarFieldCount(line);
    if (fields < 8)
        Fail(r, "8 velden verwacht, " + std::to_string(fields) + " gevonden");
    if (!IsInt32(Bar(line, 2)))
        Fail(r, "de hoeveelheid \"" + Quote(Bar(line, 2)) + "\" is geen getal");
    TCurrency c;
    if (!TryStrToCurr(Bar(line, 3), c, Decimal('.')))
        Fail(r, "de prijs \"" + Quote(Bar(line, 3)) + "\" is geen bedrag");
    return r;
}

std::string FileLine(const TListSource& s) {
    return "Bestand: " + s.Path.string();
}

std::string ShownLine(int number, const std::string& line, const std::string& reason = {}) {
    return "Regel " + std::to_string(number) + ": " + Quote(line) +
           (reason.empty() ? "" : " (" + reason + ")");
}

// The kind of list the lines read as best, for the wrong-file message.
const TListSpec* LooksLike(const std::vector<std::string>& lines) {
    if (lines.empty())
        return nullptr;
    // The header word settles it for the Covetrus lists; the other two are recognised by reading a
    // sample of at most 200 lines, Aesculaap first.
    const std::string first = Bar(lines[0], 1);
    if (first == "PRIJS")
        return &kSpecs[0];
    if (first == "STAFFEL")
        return &kSpecs[1];
    const int sample = static_cast<int>(std::min<std::size_t>(lines.size(), 200));
    for (const TListSpec* spec : {&kSpecs[2], &kSpecs[3]}) {
        int unreadable = 0;
        for (int i = 0; i < sample; ++i)
            if (!ReadListLine(spec->Kind, lines[i], i + 1).Readable)
                ++unreadable;
        if (unreadable <= sample * kMaxUnreadableShare)
            return spec;
    }
    return nullptr;
}

// Compares a Covetrus header with the lines after it: kind in field 1, total in field 6, line
// count in field 8. Needs at least one line, which CheckListFormat makes sure of. An empty result
// means the header agrees.
std::optional<TListProblem> CheckHeader(const TListSource& s) {
    const TListSpec& spec = *s.Spec;
    const std::string& header = s.Lines[0];
    const std::string kind = Bar(header, 1);
    if (kind != HeaderKind(spec.Kind)) {
        const TListSpec* other = kind == "PRIJS"     ? &kSpecs[0]
                                 : kind == "STAFFEL" ? &kSpecs[1]
                                                     : nullptr;
        return TListProblem{std::string("De eerste regel van ") + spec.FileName +
                                std::string(" is geen kopregel van een ") + spec.Title +
                                " (soort " + HeaderKind(spec.Kind) + ")" +
                                (other ? std::string("; het bestand lijkt een ") + other->Title +
                                             " (" + other->FileName + ")."
                                       : std::string(".")),
                            FileLine(s) + "\n" + ShownLine(1, header)};
    }
    const long long records = static_cast<long long>(s.Lines.size()) - 1;
    std::int64_t headerCount = -1;
    const bool countReads = TryStrToInt64(Bar(header, 8), headerCount);
    // The total is the sum of the lines' price field, two decimals.
    const int priceField = spec.Kind == TListKind::CovetrusPrices ? 5 : 3;
    std::int64_t sum = 0;
    bool sumFits = true;
    // Starts after the header and stops at the first overflow; sumFits then keeps the wrapped sum
    // out of the comparison and the message.
    for (std::size_t i = 1; i < s.Lines.size() && sumFits; ++i) {
        TCurrency c;
        if (TryStrToCurr(TrimBlanks(Bar(s.Lines[i], priceField)), c, Decimal('.')))
            sumFits = !__builtin_add_overflow(sum, c.Raw, &sum);
    }
    TCurrency headerTotal;
    const bool totalReads = TryStrToCurr(TrimBlanks(Bar(header, 6)), headerTotal, Decimal('.'));
    // The sum is rounded once, at the end, before the exact comparison: 1.2345 + 2.3456 = 3.5801
    // has to meet a header total of 3.58.
    const bool totalMatches =
        totalReads && sumFits && Roundcurrency(TCurrency::FromRaw(sum), 2) == headerTotal;
    if (countReads && headerCount == records && totalMatches)
        return std::nullopt;

    std::string what;
    if (!countReads)
        what = "het aantal regels in de kop (\"" + Quote(Bar(header, 8)) + "\") is geen getal";
    else if (headerCount != records)
        what = "de kop noemt " + std::to_string(headerCount) + " regels, het bestand heeft er " +
               std::to_string(records);
    if (!totalMatches) {
        if (!what.empty())
            what += "; ";
        what += !totalReads
                    ? "het totaal in de kop (\"" + Quote(Bar(header, 6)) + "\") is geen bedrag"
                    : "de kop noemt een totaal van " + Amount(headerTotal.Raw) +
                          ", de regels tellen op tot " +
                          (sumFits ? Amount(Roundcurrency(TCurrency::FromRaw(sum), 2).Raw)
                                   : std::string("meer dan het grootste bedrag"));
    }
    std::string details = FileLine(s) + "\n" + ShownLine(1, header);
    if (records > 0)
        details +=
            "\nLaatste regel: " + ShownLine(static_cast<int>(s.Lines.size()), s.Lines.back());
    return TListProblem{"De kopregel van " + std::string(spec.FileName) +
                            " klopt niet met de regels van het bestand: " + what +
                            ". Is het bestand volledig?",
                        details};
}

// Reads exactly the size the caller measured: if the file has shrunk since, the read fails and the
// file is refused; bytes added since are left out.
std::string ReadAll(const fs::path& path, const std::string& displayName, std::uint64_t size) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(size, '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
        throw EListRefused({"Het bestand " + displayName + " kan niet worden gelezen.",
                            "Bestand: " + path.string() + "\n" + std::strerror(errno)});
    return bytes;
}

} // namespace

const std::vector<TListSpec>& SupplierListSpecs() {
    return kSpecs;
}

// Ignores ASCII case. The pointer goes into kSpecs and stays valid; null means an unknown name.
const TListSpec* FindListSpec(std::string_view name) {
    const std::string lower = LowerCaseAscii(name);
    for (const TListSpec& s : kSpecs)
        if (lower == s.Name)
            return &s;
    return nullptr;
}

// For a file, size and hash describe the bytes as stored, with any byte order mark, while the line
// count leaves out trailing blank lines. Spec must be set.
std::string TListSource::Description() const {
    return std::string(Spec->FileName) + ": " +
           (FromFile ? "bestand " + Path.string() + " (" + Encoding + ")" : "ingebouwd") + ", " +
           std::to_string(Size) + " bytes, " + std::to_string(Lines.size()) + " regels, SHA-256 " +
           Sha256;
}

// Tries UTF-8 before Windows-1252, because the fallback accepts any bytes and would hide valid
// UTF-8 if it came first. Plain ASCII is reported as UTF-8. encoding may be null.
std::vector<std::string> DecodeListText(std::string_view bytes, const std::string& displayName,
                                        std::string* encoding) {
    // NUL is valid in UTF-8 and would pass the decoder, so it is looked for first. This also
    // catches UTF-16 text, where Latin letters carry a NUL byte. The reported position counts from
    // 1 and includes a byte order mark.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        throw EListRefused(
            {"Het bestand " + displayName + " is geen tekstbestand: er staan NUL-tekens in.",
             "Het eerste NUL-teken staat op byte " + std::to_string(nul + 1) + " van " +
                 std::to_string(bytes.size()) + "."});
    const bool bom = bytes.starts_with(kBom);
    if (bom)
        bytes.remove_prefix(3);
    std::vector<std::string> lines;
    if (ValidUtf8(bytes)) {
        if (encoding)
            *encoding = bom ? "UTF-8 met BOM" : "UTF-8";
        lines = SplitLines(bytes);
    } else {
        if (encoding)
            *encoding = "Windows-1252";
        lines = SplitLines(Cp1252ToUtf8(bytes));
    }
    // Trailing blank lines would count as unreadable and upset the line count in CheckHeader.
    // Blank lines in between stay, which keeps line numbers right.
    while (!lines.empty() && Blank(lines.back()))
        lines.pop_back();
    return lines;
}

// Stores the address of spec, so spec has to outlive the source. Whether the content makes sense
// is left to CheckListFormat.
TListSource ReadListFile(const TListSpec& spec, const fs::path& path) {
    std::error_code ec;
    const std::uint64_t size = fs::file_size(path, ec);
    if (ec)
        throw EListRefused(
            {"Het bestand " + std::string(spec.FileName) + " kan niet worden gelezen.",
             "Bestand: " + path.string() + "\n" + ec.message()});
    // Tested before ReadAll allocates the whole size. The message names 50 MB as fixed text, so it
    // must follow kMaxListFileBytes.
    if (size > kMaxListFileBytes)
        throw EListRefused({"Het bestand " + std::string(spec.FileName) +
                                " is te groot: " + std::to_string(size) +
                                " bytes, er mag hoogstens 50 MB in een lijst staan.",
                            "Bestand: " + path.string()});
    const std::string bytes = ReadAll(path, spec.FileName, size);
    TListSource s;
    s.Spec = &spec;
    s.FromFile = true;
    s.Path = path;
    s.Size = bytes.size();
    s.Sha256 = Sha256Hex(bytes);
    try {
        s.Lines = DecodeListText(bytes, spec.FileName, &s.Encoding);
    } catch (EListRefused& e) {
        // DecodeListText does not know the path, so it is put in front here. Catching by reference
        // and rethrowing with a bare throw carries the change along.
        e.Problem.Details = "Bestand: " + path.string() + "\n" + e.Problem.Details;
        throw;
    }
    return s;
}

// The resource is found by the spec's name in capitals, such as :/rcdata/AUVPRIJS. FromFile is not
// set here, and CheckListFormat judges just the sources that have it set.
TListSource EmbeddedList(const TListSpec& spec) {
    InitSupplierListResources();
    // Unpacked once, straight from the resource (a file on it would unpack into a
    // buffer of its own and copy that).
    const QResource resource(QStringLiteral(":/rcdata/") +
                             QString::fromLatin1(spec.Name).toUpper());
    const QByteArray all = resource.isValid() ? resource.uncompressedData() : QByteArray();
    if (all.isNull())
        throw EKolvarexception(std::string("Resource ") + spec.Name + " not found");
    const std::string_view bytes(all.constData(), static_cast<std::size_t>(all.size()));
    TListSource s;
    s.Spec = &spec;
    s.Size = bytes.size();
    const char* sha = BuiltInListSha256(spec.Name);
    s.Sha256 = sha ? sha : Sha256Hex(bytes);
    s.Encoding = "UTF-8";
    s.Lines = SplitLines(bytes);
    return s;
}

// A field that is no number gives -1 for the Covetrus kinds and 0 for the others; both fail the
// readers' test for a number above 0.
int ListLineNummer(TListKind kind, const std::string& line) {
    switch (kind) {
    case TListKind::CovetrusPrices:
        return StrToIntDef(Bar(line, 8), -1);
    case TListKind::CovetrusTiers:
        return StrToIntDef(Bar(line, 1), -1);
    case TListKind::Aesculaap:
    case TListKind::NLPharma:
        break;
    }
    return StrToIntDef(TrimBlanks(Quoted(line, 1)), 0);
}

TLineReading ReadListLine(TListKind kind, const std::string& line, int lineNumber) {
    if (IsCovetrus(kind) && lineNumber == 1 && Bar(line, 1) == HeaderKind(kind)) {
        TLineReading header;
        header.Readable = true;
        // For a price header this reads field 8, where CheckHeader finds the line count, so Nummer
        // is no article number here, and NamesArticle is not set.
        header.Nummer = ListLineNummer(kind, line);
        return header;
    }
    switch (kind) {
    case TListKind::CovetrusPrices:
        return ReadCovetrusPriceLine(line);
    case TListKind::CovetrusTiers:
        return ReadCovetrusTierLine(line);
    case TListKind::Aesculaap:
    case TListKind::NLPharma:
        break;
    }
    return ReadSimpleLine(kind, line);
}

// Goes from coarse to fine: empty file, header, then the lines. The test for an empty file must
// come before CheckHeader, which reads the first line. An empty result means the list passes, as
// built-in lists do unchecked.
std::optional<TListProblem> CheckListFormat(const TListSource& s) {
    if (!s.FromFile)
        return std::nullopt;
    const TListSpec& spec = *s.Spec;
    if (s.Lines.empty())
        return TListProblem{"Het bestand " + std::string(spec.FileName) +
                                " is leeg: er staat geen enkele regel in.",
                            FileLine(s)};
    if (IsCovetrus(spec.Kind))
        if (auto p = CheckHeader(s))
            return p;

    int unreadable = 0;
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < s.Lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const TLineReading r = ReadListLine(spec.Kind, s.Lines[i], number);
        if (r.Readable)
            continue;
        ++unreadable;
        if (static_cast<int>(shown.size()) < kShownLines)
            shown.push_back(ShownLine(number, s.Lines[i], r.Reason));
    }
    const long long total = static_cast<long long>(s.Lines.size());
    // A share exactly at the limit passes. The message below gives 2 % as fixed text, so it must
    // follow kMaxUnreadableShare.
    if (unreadable <= total * kMaxUnreadableShare)
        return std::nullopt;
    std::string message = "Het bestand " + std::string(spec.FileName) + " is geen goede " +
                          spec.Title + ": " + std::to_string(unreadable) + " van de " +
                          std::to_string(total) + " regels (" + Percent(unreadable, total) +
                          ") zijn niet te lezen; hoogstens 2 % mag dat zijn.";
    if (const TListSpec* other = LooksLike(s.Lines); other && other != &spec)
        message +=
            std::string(" Het bestand lijkt een ") + other->Title + " (" + other->FileName + ").";
    std::string details = FileLine(s);
    for (const std::string& l : shown)
        details += "\n" + l;
    return TListProblem{message, details};
}

// Counts the current articles that the list does not name. With numbers 5, none, 7 and 7 and a
// list naming 5, NotExpired is 4, WouldExpire 3 and FirstMissing holds 7 once. An article without
// a number cannot be matched, so it counts as expiring.
TExpiryCount CountWouldExpire(const TListSource& s,
                              const std::vector<std::optional<int>>& notExpiredNumbers) {
    std::set<int> named;
    for (std::size_t i = 0; i < s.Lines.size(); ++i) {
        const TLineReading r = ReadListLine(s.Spec->Kind, s.Lines[i], static_cast<int>(i) + 1);
        if (r.NamesArticle)
            named.insert(r.Nummer);
    }
    TExpiryCount c;
    c.NotExpired = static_cast<int>(notExpiredNumbers.size());
    std::set<int> missing;
    for (const std::optional<int>& n : notExpiredNumbers) {
        if (n && named.count(*n))
            continue;
        ++c.WouldExpire;
        if (n)
            missing.insert(*n);
    }
    for (auto it = missing.begin(); it != missing.end() && c.FirstMissing.size() < kShownLines;
         ++it)
        c.FirstMissing.push_back(*it);
    return c;
}

// Multiplies in 64 bits instead of dividing. Exactly a fifth is allowed: 20 of 100 gives 100 >
// 100, false, and 21 gives 105 > 100, true. Without articles it is false.
bool TooManyWouldExpire(const TExpiryCount& c) {
    return static_cast<long long>(c.WouldExpire) * 5 > c.NotExpired;
}

TListProblem TooManyExpiredProblem(const TListSource& s, const TExpiryCount& c) {
    std::string missing;
    for (int n : c.FirstMissing)
        missing +=
            (missing.empty() ? "\nNiet in de lijst: artikelnummer " : ", ") + std::to_string(n);
    if (!missing.empty() && c.WouldExpire > static_cast<int>(c.FirstMissing.size()))
        missing += ", ...";
    return {"De lijst " + std::string(s.Spec->FileName) + " zou " + std::to_string(c.WouldExpire) +
                " van de " + std::to_string(c.NotExpired) + " " + s.Spec->Supplier +
                "-artikelen die nu niet vervallen zijn als vervallen markeren (" +
                Percent(c.WouldExpire, c.NotExpired) +
                "); meer dan een vijfde wijst op een onvolledig of verkeerd bestand.",
            FileLine(s) + missing +
                "\nKlopt het toch, start dan opnieuw met --sta-veel-vervallen-toe."};
}

// Rebuilds the bytes with CR LF after each line, so size and hash describe that text and not a
// stored file. The sources follow the order of kSpecs, as TSupplierListFolder::Read expects.
std::vector<TListSource> ISupplierListProvider::Sources() const {
    std::vector<TListSource> sources;
    for (const TListSpec& spec : kSpecs) {
        TListSource s;
        s.Spec = &spec;
        s.Encoding = "UTF-8";
        s.Lines = Lines(spec.Name);
        std::string bytes;
        for (const std::string& l : s.Lines)
            bytes += l + "\r\n";
        s.Size = bytes.size();
        s.Sha256 = Sha256Hex(bytes);
        sources.push_back(std::move(s));
    }
    return sources;
}

std::vector<TListSource> TEmbeddedSupplierLists::Sources() const {
    std::vector<TListSource> sources;
    for (const TListSpec& spec : kSpecs)
        sources.push_back(EmbeddedList(spec));
    return sources;
}

std::vector<std::string> TEmbeddedSupplierLists::Lines(const std::string& name) const {
    const TListSpec* spec = FindListSpec(name);
    if (!spec)
        throw EKolvarexception("Resource " + name + " not found");
    return EmbeddedList(*spec).Lines;
}

std::optional<fs::path> FindListFile(const fs::path& folder, const TListSpec& spec) {
    std::error_code ec;
    std::optional<fs::path> found;
    // The error code keeps the iteration from throwing: a folder that cannot be opened gives no
    // file, and an error halfway ends the search with what was found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (LowerCaseAscii(it->path().filename().string()) != spec.FileName)
            continue;
        // A separate code, so that an entry whose status cannot be read is skipped without ending
        // the loop through ec.
        std::error_code fec;
        if (!it->is_regular_file(fec))
            continue;
        // Two files that differ only in letter case: the first in name order.
        if (!found || it->path() < *found)
            found = it->path();
    }
    return found;
}

// One list is enough, as the other provider fills in the rest. The file names in the last message
// are fixed text and must follow kSpecs.
std::optional<std::string> TSupplierListFolder::FolderProblem(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return "de map " + folder.string() + " bestaat niet";
    if (!fs::is_directory(folder, ec))
        return folder.string() + " is geen map";
    for (const TListSpec& spec : kSpecs)
        if (FindListFile(folder, spec))
            return std::nullopt;
    return "de map " + folder.string() +
           " bevat geen van de lijsten auvprijs.txt, auvstaffel.txt, aesc.txt en nlpharma.txt";
}

// Does not touch the folder; the files are read on the first call of Read. A null provider is
// replaced by the built-in lists.
TSupplierListFolder::TSupplierListFolder(fs::path folder,
                                         std::shared_ptr<const ISupplierListProvider> others)
    : FFolder(std::move(folder)), FOthers(std::move(others)) {
    if (!FOthers)
        FOthers = std::make_shared<TEmbeddedSupplierLists>();
}

// Reads the folder once and keeps the result, so files changed later are not noticed. If a file is
// refused, FSources stays empty and the next call tries again.
const std::vector<TListSource>& TSupplierListFolder::Read() const {
    if (!FSources) {
        std::vector<TListSource> sources;
        std::vector<TListSource> others;
        for (const TListSpec& spec : kSpecs) {
            if (const auto file = FindListFile(FFolder, spec)) {
                sources.push_back(ReadListFile(spec, *file));
                continue;
            }
            if (others.empty())
                others = FOthers->Sources();
            // Each round adds one source, so sources.size() is the index of the current entry:
            // after auvprijs it is 1, the place of auvstaffel. The other provider must use the
            // same order.
            sources.push_back(std::move(others[sources.size()]));
        }
        FSources = std::move(sources);
    }
    return *FSources;
}

std::vector<TListSource> TSupplierListFolder::Sources() const {
    return Read();
}

std::vector<std::string> TSupplierListFolder::Lines(const std::string& name) const {
    const TListSpec* spec = FindListSpec(name);
    if (!spec)
        throw EKolvarexception("Resource " + name + " not found");
    for (const TListSource& s : Read())
        if (s.Spec == spec)
            return s.Lines;
    throw EKolvarexception("Resource " + name + " not found");
}

// Takes the period from field 3 of the price list's header. The line counts include the header
// lines of the Covetrus lists.
std::string BuiltInListsText() {
    std::string text;
    std::string period;
    std::string counts;
    for (const TListSpec& spec : kSpecs) {
        const TListSource s = EmbeddedList(spec);
        if (spec.Kind == TListKind::CovetrusPrices && !s.Lines.empty())
            period = Bar(s.Lines[0], 3);
        std::string name = spec.FileName;
        name.resize(std::max<std::size_t>(name.size(), 16), ' ');
        counts += "  " + name + std::to_string(s.Lines.size()) + " regels\n";
    }
    // "202401" becomes "2024-01"; text of another length is shown as it is.
    if (period.size() == 6)
        period = period.substr(0, 4) + "-" + period.substr(4);
    return "Ingebouwde lijsten, periode " + (period.empty() ? std::string("onbekend") : period) +
           ":\n" + counts;
}
