// The change list as the practice reads it: the CSV file, the summary line and
// the amounts and percentages in Dutch notation whatever the process locale.
#include "ChangeList.h"

#include "ChangeListInternal.h"
#include "KolvarErrors.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

using changelist::kNone;
using changelist::Raw;
using changelist::SaleChange;

namespace {

// What one line of the file shows, whether it comes from a record or a change.
struct TLine {
    int Bron, Nummer;
    // Refers to text held elsewhere, which must last until the line is appended.
    std::string_view Omschrijving;
    TChangeKind Kind;
    std::int64_t InkoopOud, InkoopNieuw, VerkoopOud, VerkoopNieuw;
    bool Eigen;
    // Read only for bits set in Kolommen, so it may be null when there are none.
    const std::vector<std::string>* Names;
    std::uint64_t Kolommen;
};

void AppendInt(std::string& out, long long v) {
    // A 64-bit number takes at most 20 characters with its sign, so the conversion always fits.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Two decimals with a decimal comma and no thousands separator, whatever the
// locale of the process.
void AppendAmount(std::string& out, std::int64_t raw) {
    // No price leaves the field empty, which keeps it apart from 0,00.
    if (raw == kNone)
        return;
    const bool negative = raw < 0;
    // kNone has already returned, and it is the one value whose negation would overflow.
    if (negative)
        raw = -raw;
    // Raw counts ten-thousandths: 125000 becomes 1250 cents and then 12,50. With the sign taken
    // off first, halves round away from zero on both sides.
    const std::int64_t cents = (raw + 50) / 100; // the column holds two decimals already
    // An amount that rounds to nothing gets no sign: -49 shows as 0,00.
    if (negative && cents != 0)
        out += '-';
    AppendInt(out, cents / 100);
    const std::int64_t c = cents % 100;
    // Both digits are written separately, so 5 cents gives ,05.
    const char tail[3] = {',', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10)};
    out.append(tail, 3);
}

void AppendPercent(std::string& out, double value) {
    char buf[64];
    // Rounded to whole hundredths first, so that -0,001 does not show as "-0,00".
    double r = std::round(value * 100.0) / 100.0;
    // Negative zero compares equal to 0, and the assignment drops its sign.
    if (r == 0)
        r = 0;
    const auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 2);
    std::replace(buf, res.ptr, '.', ',');
    out.append(buf, res.ptr);
}

// Quoted when the field holds the separator, a quote, a line break or blanks at
// an end that a spreadsheet would drop.
void AppendField(std::string& out, std::string_view s) {
    const bool quote = s.find_first_of(";\"\r\n") != std::string_view::npos ||
                       (!s.empty() && (s.front() == ' ' || s.back() == ' '));
    if (!quote) {
        out += s;
        return;
    }
    out += '"';
    // Copies up to and including each quote, then adds a second one: a"b comes out as "a""b".
    for (std::size_t from = 0;;) {
        const std::size_t q = s.find('"', from);
        if (q == std::string_view::npos) {
            out.append(s.substr(from));
            break;
        }
        out.append(s.substr(from, q + 1 - from));
        out += '"';
        from = q + 1;
    }
    out += '"';
}

// SCRATCH keeps its room from line to line.
void AppendLine(std::string& out, std::string& scratch, const TLine& l) {
    // The fields follow the order of kHeader, eleven with ten separators; an empty value still
    // writes its separator, or later columns would shift.
    AppendInt(out, l.Bron);
    out += ';';
    AppendInt(out, l.Nummer);
    out += ';';
    AppendField(out, l.Omschrijving);
    out += ';';
    out += TChangeList::KindName(l.Kind);
    for (const std::int64_t raw : {l.InkoopOud, l.InkoopNieuw, l.VerkoopOud, l.VerkoopNieuw}) {
        out += ';';
        AppendAmount(out, raw);
    }
    out += ';';
    // Stays empty when either sale price is missing or the old one is 0.
    if (const auto pct = SaleChange(l.VerkoopOud, l.VerkoopNieuw))
        AppendPercent(out, *pct);
    out += ';';
    if (l.Eigen)
        out += "ja";
    out += ';';
    scratch.clear();
    for (std::uint64_t m = l.Kolommen; m; m &= m - 1) {
        if (!scratch.empty())
            scratch += ' ';
        scratch += (*l.Names)[static_cast<std::size_t>(std::countr_zero(m))];
    }
    // The names are joined by blanks into one field, which is quoted as a whole if a name calls
    // for it.
    AppendField(out, scratch);
}

} // namespace

std::string TChangeList::SummaryLine() const {
    // FOrder is read directly below, so records added since the last reading must be folded in
    // first.
    Settle();
    const std::size_t n =
        static_cast<std::size_t>(std::count_if(FOrder.begin(), FOrder.end(), [this](auto i) {
            return FRecords[i].Kind == TChangeKind::Gewijzigd && PricesOf(FRecords[i]).Changed();
        }));
    if (n == 0)
        return "Prijzen gewijzigd: geen.";
    const std::string line =
        "Prijzen gewijzigd: " + std::to_string(n) + (n == 1 ? " artikel" : " artikelen") + ", ";
    // Percent writes only a minus sign, so a rise gets its plus here: 2.5 reads as +2,50 %.
    if (const auto m = MedianSalePriceChange())
        return line + "mediane wijziging verkoopprijs " + (*m > 0 ? "+" : "") + Percent(*m) + " %.";
    return line + "geen verkoopprijs gewijzigd.";
}

const char* TChangeList::KindName(TChangeKind kind) {
    switch (kind) {
    case TChangeKind::Nieuw:
        return "nieuw";
    case TChangeKind::Gewijzigd:
        return "gewijzigd";
    case TChangeKind::Vervallen:
        return "vervallen";
    case TChangeKind::Geweigerd:
        return "geweigerd";
    case TChangeKind::Ongewijzigd:
        return "ongewijzigd";
    case TChangeKind::Hersteld:
        return "hersteld";
    case TChangeKind::Verwijderd:
        return "verwijderd";
    case TChangeKind::VervallenInPlaatsVanVerwijderd:
        return "vervallen in plaats van verwijderd";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

std::string TChangeList::Percent(double value) {
    std::string s;
    AppendPercent(s, value);
    return s;
}

std::string TChangeList::CsvLine(const TArticleChange& c) {
    std::string out, scratch;
    // Goes through the same AppendLine as WriteCsv, so the two cannot drift apart in layout;
    // missing prices are passed as kNone.
    AppendLine(out, scratch,
               {c.Bron, c.Nummer, c.Omschrijving, c.Kind, Raw(c.InkoopOud), Raw(c.InkoopNieuw),
                Raw(c.VerkoopOud), Raw(c.VerkoopNieuw), c.EigenVerkoopprijs, c.AndereKolommen.Names,
                c.AndereKolommen.Mask});
    return out;
}

void TChangeList::WriteCsv(const std::filesystem::path& file) const {
    Settle();
    const auto failed = [&] {
        return EKolvarexception("De wijzigingenlijst " + file.string() +
                                " kan niet worden geschreven (" + std::strerror(errno) + ").");
    };
    // Binary mode keeps each CRLF as written; text mode on Windows would add a second carriage
    // return. An existing file is replaced.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        throw failed();
    constexpr std::size_t kChunk = std::size_t{1} << 16;
    std::string buf, scratch;
    // The extra room lets a line of ordinary length cross the limit without the buffer growing.
    buf.reserve(kChunk + 4096);
    buf += "\xEF\xBB\xBF";
    buf += kHeader;
    buf += "\r\n";
    for (const std::uint32_t i : FOrder) {
        const TRecord& r = FRecords[i];
        const TPrices p = PricesOf(r);
        // A record without columns refers to table 0, so the pointer to its names is valid here
        // too.
        AppendLine(buf, scratch,
                   {r.Bron, r.Nummer, FText->At(r.Omschrijving), r.Kind, p.InkoopOud, p.InkoopNieuw,
                    p.VerkoopOud, p.VerkoopNieuw, r.Eigen, &FTables[r.Table], r.Kolommen});
        buf += "\r\n";
        if (buf.size() >= kChunk) {
            out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
            buf.clear();
        }
    }
    // Writes what the last full chunk left over; for an empty list that is the mark and the header
    // alone.
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    out.flush();
    // A failed write leaves the stream in its failed state, so this one test also covers the
    // chunks in the loop. The flush before it brings out errors still waiting in the stream's
    // buffer.
    if (!out)
        throw failed();
}
