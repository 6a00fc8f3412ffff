// Whether a run may use a list: each line judged as its import would read it,
// since a line the import would misread must stop the run before it writes.
#include "SupplierListFiles.h"

#include "KolvarCurrency.h"
#include "KolvarProcs.h"
#include "SupplierListFilesInternal.h"

#include <algorithm>

using listfiles::Bar;
using listfiles::Blank;
using listfiles::kSpecs;

namespace {

// How much of a line a message quotes.
constexpr std::size_t kQuoteChars = 120;
constexpr int kShownLines = 3;

// A line as a message quotes it: cut, control characters shown as blanks.
std::string Quote(const std::string& line) {
    std::string s;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if ((b & 0xC0) != 0x80 && ++chars > kQuoteChars) {
            s += "...";
            break;
        }
        s += b < 32 || b == 127 ? ' ' : line[i];
    }
    return s;
}

// part/whole in % with a decimal comma, at least `decimals` decimals; more where
// fewer would round it onto `floor` % (so a share over a bound never reads as it).
std::string Percent(long long part, long long whole, int decimals = 1, int floor = -1) {
    if (whole <= 0)
        return "0," + std::string(static_cast<std::size_t>(decimals), '0') + " %";
    for (;; ++decimals) {
        long long scale = 100;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        const long long bound = floor * (scale / 100);
        const long long v = (static_cast<__int128>(part) * scale + whole / 2) / whole;
        if (v == bound && part * 100 != floor * whole && decimals < 9)
            continue;
        long long unit = scale / 100;
        std::string frac = std::to_string(v % unit);
        frac.insert(0, static_cast<std::size_t>(decimals) - frac.size(), '0');
        return std::to_string(v / unit) + "," + frac + " %";
    }
}

// Ten-thousandths as an amount with two decimals and a decimal comma.
std::string Amount(std::int64_t raw) {
    const bool negative = raw < 0;
    const unsigned long long a = negative ? 0ull - static_cast<unsigned long long>(raw)
                                          : static_cast<unsigned long long>(raw);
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

bool IsCovetrus(TListKind kind) {
    return kind == TListKind::CovetrusPrices || kind == TListKind::CovetrusTiers;
}

const char* HeaderKind(TListKind kind) {
    return kind == TListKind::CovetrusPrices ? "PRIJS" : "STAFFEL";
}

// Counts towards the share of unreadable lines; the first reason is kept. A
// reason is composed only when it is kept: a list of another kind fails on
// every line, many times over.
template <class Reason> void Fail(TLineReading& r, Reason&& reason) {
    if (r.Readable) {
        r.Readable = false;
        r.Reason = reason();
    }
}

// The file cannot be used at all; this reason comes before any other.
template <class Reason> void Damage(TLineReading& r, Reason&& reason) {
    if (!r.Damaged) {
        r.Damaged = true;
        r.Readable = false;
        r.Reason = reason();
    }
}

// A blank line is no article and no damage: its import counts it as an error.
void CheckFields(TLineReading& r, TListKind kind, int fields, const std::string& line) {
    const int needed = FieldsNeeded(kind);
    if (fields < needed && !Blank(line))
        Damage(r, [&] {
            return "de regel heeft " + std::to_string(fields) +
                   (fields == 1 ? " veld" : " velden") + ", er zijn er minstens " +
                   std::to_string(needed) + " nodig";
        });
}

TLineReading JudgeAesculaap(const std::string& line) {
    const TAesculaapLine l = ReadAesculaapLine(line);
    TLineReading r;
    r.Readable = true;
    r.Nummer = l.Nummer;
    CheckFields(r, TListKind::Aesculaap, l.Fields, line);
    if (l.Applies() && !l.Price)
        Damage(r, [&] { return l.PriceProblem(); });
    if (!l.KeyValid())
        Fail(r, [&] { return l.KeyProblem(); });
    if (l.Fields != 7)
        Fail(r, [&] { return "7 velden verwacht, " + std::to_string(l.Fields) + " gevonden"; });
    std::int64_t active;
    if (!TryStrToInt64(l.ActiveText, active))
        Fail(r, [&] { return "het actief-veld \"" + Quote(l.ActiveText) + "\" is geen getal"; });
    if (!l.Price)
        Fail(r, [&] { return l.PriceProblem(); });
    r.NamesArticle = l.Applies() && l.Price && !r.Damaged;
    return r;
}

TLineReading JudgeNLPharma(const std::string& line) {
    const TNLPharmaLine l = ReadNLPharmaLine(line);
    TLineReading r;
    r.Readable = true;
    r.Nummer = l.Nummer;
    CheckFields(r, TListKind::NLPharma, l.Fields, line);
    if (l.Applies() && !l.Price)
        Damage(r, [&] { return l.PriceProblem(); });
    if (!l.KeyValid())
        Fail(r, [&] { return l.KeyProblem(); });
    if (l.Fields != 9)
        Fail(r, [&] { return "9 velden verwacht, " + std::to_string(l.Fields) + " gevonden"; });
    if (!l.BtwId)
        Fail(r, [&] { return l.VatProblem; });
    // A VAT text that cannot be read leaves the article unwritten where it is read.
    r.NamesArticle = l.Applies() && l.Price && l.BtwId && !r.Damaged;
    return r;
}

TLineReading JudgeCovetrusPrice(const std::string& line) {
    const TCovetrusPriceLine l = ReadCovetrusPriceLine(line);
    TLineReading r;
    r.Readable = true;
    r.Nummer = l.Nummer;
    CheckFields(r, TListKind::CovetrusPrices, l.Fields, line);
    // Read for every new article, and so able to end the import.
    if (l.Applies() && !l.VatClass)
        Damage(r, [&] { return l.VatProblem(); });
    if (!l.KeyValid())
        Fail(r, [&] { return l.KeyProblem(); });
    // The import would count it and write the article at price 0: from a file
    // that is a wrong price, not a price to sell at.
    if (l.Applies() && !l.PriceReads)
        Damage(r, [&] { return "de prijs \"" + Quote(l.PriceText) + "\" is geen bedrag"; });
    if (!l.PriceReads)
        Fail(r, [&] { return l.PriceProblem(); });
    r.NamesArticle = l.Applies() && !r.Damaged;
    return r;
}

TLineReading JudgeCovetrusTier(const std::string& line) {
    const TCovetrusTierLine l = ReadCovetrusTierLine(line);
    TLineReading r;
    r.Readable = true;
    r.Nummer = l.Nummer;
    CheckFields(r, TListKind::CovetrusTiers, l.Fields, line);
    // ValueProblem is empty exactly when both values read, and composes a text to say so.
    const bool valuesRead = l.Aantal && l.Price;
    if (l.Applies() && !valuesRead)
        Damage(r, [&] { return l.ValueProblem(); });
    if (l.Nummer <= 0)
        Fail(r, [] { return std::string("het artikelnummer ontbreekt of is geen getal boven 0"); });
    if (!valuesRead)
        Fail(r, [&] { return l.ValueProblem(); });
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
    const std::string first = Bar(lines[0], 1);
    if (first == "PRIJS")
        return &kSpecs[0];
    if (first == "STAFFEL")
        return &kSpecs[1];
    const int sample = static_cast<int>(std::min<std::size_t>(lines.size(), 200));
    for (const TListSpec* spec : {&kSpecs[2], &kSpecs[3]}) {
        int unreadable = 0;
        // A list of another kind fails on its first lines: no need to read on.
        for (int i = 0; i < sample && unreadable <= sample * kMaxUnreadableShare; ++i)
            if (!ReadListLine(spec->Kind, lines[i], i + 1).Readable)
                ++unreadable;
        if (unreadable <= sample * kMaxUnreadableShare)
            return spec;
    }
    return nullptr;
}

// The first line is the header of this list's kind.
std::optional<TListProblem> CheckHeaderKind(const TListSource& s) {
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
    return std::nullopt;
}

// The header's count of lines and its total agree with the lines.
std::optional<TListProblem> CheckHeaderTotals(const TListSource& s) {
    const TListSpec& spec = *s.Spec;
    const std::string& header = s.Lines[0];
    const long long records = static_cast<long long>(s.Lines.size()) - 1;
    std::int64_t headerCount = -1;
    const bool countReads = TryStrToInt64(Bar(header, 8), headerCount);
    // The total is the sum of the lines' price field, two decimals.
    const int priceField = spec.Kind == TListKind::CovetrusPrices ? 5 : 3;
    std::int64_t sum = 0;
    bool sumFits = true;
    for (std::size_t i = 1; i < s.Lines.size() && sumFits; ++i) {
        TCurrency c;
        if (TryStrToCurr(TrimBlanks(Bar(s.Lines[i], priceField)), c, Decimal('.')))
            sumFits = !__builtin_add_overflow(sum, c.Raw, &sum);
    }
    TCurrency headerTotal;
    const bool totalReads = TryStrToCurr(TrimBlanks(Bar(header, 6)), headerTotal, Decimal('.'));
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

} // namespace

int ListLineNummer(TListKind kind, const std::string& line) {
    return LineNummer(kind, line);
}

TLineReading ReadListLine(TListKind kind, const std::string& line, int lineNumber) {
    if (IsCovetrus(kind) && lineNumber == 1 && Bar(line, 1) == HeaderKind(kind)) {
        TLineReading header;
        header.Readable = true;
        header.Nummer = ListLineNummer(kind, line);
        return header;
    }
    switch (kind) {
    case TListKind::CovetrusPrices:
        return JudgeCovetrusPrice(line);
    case TListKind::CovetrusTiers:
        return JudgeCovetrusTier(line);
    case TListKind::Aesculaap:
        return JudgeAesculaap(line);
    case TListKind::NLPharma:
        break;
    }
    return JudgeNLPharma(line);
}

std::optional<TListProblem> CheckListFormat(const TListSource& s) {
    if (!s.FromFile)
        return std::nullopt;
    const TListSpec& spec = *s.Spec;
    const std::string name = spec.FileName;
    if (s.Lines.empty())
        return TListProblem{"Het bestand " + name + " is leeg: er staat geen enkele regel in.",
                            FileLine(s)};
    if (!s.LastLineEnded)
        return TListProblem{
            "Het bestand " + name +
                " lijkt afgebroken: de laatste regel heeft geen regeleinde. Zo ziet een "
                "download eruit die te vroeg stopte.",
            FileLine(s) +
                "\nLaatste regel: " + ShownLine(static_cast<int>(s.Lines.size()), s.Lines.back()) +
                "\nIs het bestand toch volledig, sluit dan de laatste regel af met een "
                "regeleinde: open het bestand in een teksteditor, zet de cursor aan het eind "
                "van de laatste regel, druk op Enter en sla het bestand op."};
    if (IsCovetrus(spec.Kind))
        if (auto p = CheckHeaderKind(s))
            return p;

    int unreadable = 0, damaged = 0;
    std::vector<std::string> shown, shownDamaged;
    int firstDamaged = 0;
    for (std::size_t i = 0; i < s.Lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const TLineReading r = ReadListLine(spec.Kind, s.Lines[i], number);
        if (r.Readable)
            continue;
        ++unreadable;
        if (static_cast<int>(shown.size()) < kShownLines)
            shown.push_back(ShownLine(number, s.Lines[i], r.Reason));
        if (!r.Damaged)
            continue;
        if (++damaged == 1)
            firstDamaged = number;
        if (static_cast<int>(shownDamaged.size()) < kShownLines)
            shownDamaged.push_back(ShownLine(number, s.Lines[i], r.Reason));
    }
    const long long total = static_cast<long long>(s.Lines.size());
    // Many bad lines say more about the file than about its lines, unless they
    // are damaged lines of a file of this list.
    const TListSpec* other =
        unreadable > total * kMaxUnreadableShare ? LooksLike(s.Lines) : nullptr;
    if (unreadable > total * kMaxUnreadableShare && (damaged == 0 || (other && other != &spec))) {
        std::string message = "Het bestand " + name + " is geen goede " + spec.Title + ": " +
                              std::to_string(unreadable) + " van de " + std::to_string(total) +
                              " regels (" + Percent(unreadable, total) +
                              ") zijn niet te lezen; hoogstens 2 % mag dat zijn.";
        if (other && other != &spec)
            message += std::string(" Het bestand lijkt een ") + other->Title + " (" +
                       other->FileName + ").";
        std::string details = FileLine(s);
        for (const std::string& l : shown)
            details += "\n" + l;
        return TListProblem{message, details};
    }
    // One such line is enough: the import would stop on it, or read its fields wrongly.
    if (damaged > 0) {
        std::string details = FileLine(s);
        for (const std::string& l : shownDamaged)
            details += "\n" + l;
        if (damaged > static_cast<int>(shownDamaged.size()))
            details += "\n...";
        details += "\nVraag de leverancier om een goed bestand, of herstel de regel en start "
                   "opnieuw.";
        const std::string first = "regel " + std::to_string(firstDamaged);
        return TListProblem{"Het bestand " + name + " kan niet worden gebruikt: " +
                                (damaged == 1
                                     ? first + " is beschadigd."
                                     : std::to_string(damaged) +
                                           " regels zijn beschadigd, de eerste is " + first + "."),
                            details};
    }
    if (IsCovetrus(spec.Kind))
        if (auto p = CheckHeaderTotals(s))
            return p;
    return std::nullopt;
}

TExpiryCount CountWouldExpire(const TListSource& s,
                              const std::vector<std::optional<int>>& notExpiredNumbers) {
    // Sorted vectors: one allocation each, where a set allocates per number.
    std::vector<int> named;
    for (std::size_t i = 0; i < s.Lines.size(); ++i) {
        const TLineReading r = ReadListLine(s.Spec->Kind, s.Lines[i], static_cast<int>(i) + 1);
        if (r.NamesArticle)
            named.push_back(r.Nummer);
    }
    std::sort(named.begin(), named.end());
    TExpiryCount c;
    c.NotExpired = static_cast<int>(notExpiredNumbers.size());
    std::vector<int> missing;
    for (const std::optional<int>& n : notExpiredNumbers) {
        if (n && std::binary_search(named.begin(), named.end(), *n))
            continue;
        ++c.WouldExpire;
        if (n)
            missing.push_back(*n);
    }
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    missing.resize(std::min<std::size_t>(missing.size(), kShownLines));
    c.FirstMissing = std::move(missing);
    return c;
}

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
                Percent(c.WouldExpire, c.NotExpired, 1, 20) +
                "); meer dan een vijfde wijst op een onvolledig of verkeerd bestand.",
            FileLine(s) + missing +
                "\nKlopt het toch, start dan opnieuw met --sta-veel-vervallen-toe."};
}
