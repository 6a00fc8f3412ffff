/*
 * Collects what a run did to each article, merges repeated records and turns the result into a CSV
 * file and a price summary. Add keys the entries by source and number in an ordered map, and that
 * order carries through to Sorted, WriteCsv and the ties in PriceChanges. The lists hand out
 * pointers into the map: they stay valid while more articles are added, but not after Clear or the
 * end of the list, and a later Add can change the entry they point to.
 */
#include "ChangeList.h"

#include "KolvarErrors.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

// Two decimals with a decimal comma and no thousands separator, whatever the
// locale of the process.
std::string Amount(const std::optional<TCurrency>& v) {
    // A missing price becomes an empty cell, which keeps it apart from a real 0,00.
    if (!v)
        return {};
    std::int64_t raw = v->Raw;
    const bool negative = raw < 0;
    // The sign is taken off first because adding 50 and truncating rounds correctly only for
    // values of 0 and up.
    if (negative)
        raw = -raw;
    // Raw counts ten-thousandths, so 100 make a cent: 125049 gives 1250 (12,50) and 125050 gives
    // 1251 (12,51).
    const std::int64_t cents = (raw + 50) / 100; // the column holds two decimals already
    std::string s = std::to_string(cents / 100) + ",";
    const std::int64_t c = cents % 100;
    s += static_cast<char>('0' + c / 10);
    s += static_cast<char>('0' + c % 10);
    // A small negative that rounds to nothing loses its sign: Raw -30 gives "0,00", Raw -50 gives
    // "-0,01".
    return negative && cents != 0 ? "-" + s : s;
}

// Quoted when the field holds the separator, a quote, a line break or blanks at
// an end that a spreadsheet would drop.
std::string Field(const std::string& s) {
    const bool quote = s.find_first_of(";\"\r\n") != std::string::npos ||
                       (!s.empty() && (s.front() == ' ' || s.back() == ' '));
    if (!quote)
        return s;
    std::string out = "\"";
    for (char c : s) {
        // A quote inside a quoted field is doubled, so a"b is written as "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Sort key of the report: a sale price that rises from nothing rises most.
double RiseKey(const TArticleChange& c) {
    if (const auto p = c.SalePriceChange())
        return *p;
    // A missing old price counts like 0. Two such articles compare as equal, since infinity equals
    // infinity, and the purchase price then decides.
    if (c.VerkoopNieuw && c.VerkoopNieuw->Raw > 0 && (!c.VerkoopOud || c.VerkoopOud->Raw == 0))
        return std::numeric_limits<double>::infinity();
    return 0;
}

} // namespace

// Compares optionals, so a price that appears or disappears counts as a change, while two missing
// prices are equal.
bool TArticleChange::PriceChanged() const {
    return InkoopOud != InkoopNieuw || VerkoopOud != VerkoopNieuw;
}

std::optional<double> TArticleChange::SalePriceChange() const {
    if (!VerkoopOud || !VerkoopNieuw || VerkoopOud->Raw == 0)
        return std::nullopt;
    // From 10,00 to 12,50 this gives 25000 * 100 / 100000 = 25.
    return static_cast<double>(VerkoopNieuw->Raw - VerkoopOud->Raw) * 100.0 /
           static_cast<double>(VerkoopOud->Raw);
}

// Merges by the kind already held. The first record's old prices survive each merge, so the entry
// compares the end of the run with its start.
void TChangeList::Add(TArticleChange change) {
    const auto key = std::make_pair(change.Bron, change.Nummer);
    auto it = FChanges.find(key);
    if (it == FChanges.end()) {
        FChanges.emplace(key, std::move(change));
        return;
    }
    TArticleChange& had = it->second;
    if (had.Kind == TChangeKind::Geweigerd && change.Kind == TChangeKind::Vervallen) {
        // Its line did not get through, so the article ends expired as well.
        had.AndereKolommen.push_back("VERVALLEN");
        return;
    }
    // A second refusal takes this path too and replaces the first, apart from the old prices.
    if (had.Kind == TChangeKind::Geweigerd) {
        // A later line of the same article got through after all.
        change.InkoopOud = had.InkoopOud;
        change.VerkoopOud = had.VerkoopOud;
        had = std::move(change);
        return;
    }
    if (change.Kind != TChangeKind::Gewijzigd)
        return; // what was written first stands
    // Kind and the old prices are left alone: 10,00 to 11,00 followed by 11,00 to 12,00 ends as
    // 10,00 to 12,00, and a new article stays new.
    had.Omschrijving = change.Omschrijving;
    had.InkoopNieuw = change.InkoopNieuw;
    had.VerkoopNieuw = change.VerkoopNieuw;
    had.EigenVerkoopprijs = change.EigenVerkoopprijs;
    for (std::string& k : change.AndereKolommen)
        if (std::find(had.AndereKolommen.begin(), had.AndereKolommen.end(), k) ==
            had.AndereKolommen.end())
            had.AndereKolommen.push_back(std::move(k));
}

std::vector<const TArticleChange*> TChangeList::Sorted() const {
    std::vector<const TArticleChange*> out;
    out.reserve(FChanges.size());
    for (const auto& [key, c] : FChanges)
        out.push_back(&c);
    return out;
}

std::vector<const TArticleChange*> TChangeList::PriceChanges() const {
    std::vector<const TArticleChange*> out;
    for (const auto& [key, c] : FChanges)
        if (c.Kind == TChangeKind::Gewijzigd && c.PriceChanged())
            out.push_back(&c);
    // Among equal sale-price rises (a price of the practice's own does not move)
    // the larger purchase-price rise first; then by source and number.
    const auto purchaseRise = [](const TArticleChange& c) {
        // Without a usable old price there is no ratio; 0 ranks the article as unmoved and avoids
        // dividing by zero.
        if (!c.InkoopOud || !c.InkoopNieuw || c.InkoopOud->Raw == 0)
            return 0.0;
        return static_cast<double>(c.InkoopNieuw->Raw - c.InkoopOud->Raw) /
               static_cast<double>(c.InkoopOud->Raw);
    };
    // The input is in map order and the sort is stable, which is what puts full ties in order of
    // source and number.
    std::stable_sort(out.begin(), out.end(), [&](const TArticleChange* a, const TArticleChange* b) {
        const double ra = RiseKey(*a), rb = RiseKey(*b);
        if (ra != rb)
            return ra > rb;
        return purchaseRise(*a) > purchaseRise(*b);
    });
    return out;
}

std::optional<double> TChangeList::MedianSalePriceChange() const {
    std::vector<double> v;
    // Unmoved sale prices are left out so that they don't pull the median towards 0; a price that
    // rises from 0 or from nothing has no percentage and is left out too.
    for (const auto& [key, c] : FChanges)
        if (c.Kind == TChangeKind::Gewijzigd && c.VerkoopOud != c.VerkoopNieuw)
            if (const auto p = c.SalePriceChange())
                v.push_back(*p);
    if (v.empty())
        return std::nullopt;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // With 2, 5 and 10 the median is 5; with 2, 4, 6 and 10 it is (4 + 6) / 2 = 5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string TChangeList::SummaryLine() const {
    const std::size_t n = PriceChanges().size();
    if (n == 0)
        return "Prijzen gewijzigd: geen.";
    const std::string line =
        "Prijzen gewijzigd: " + std::to_string(n) + (n == 1 ? " artikel" : " artikelen") + ", ";
    // Percent writes a minus itself, so only the plus is added here: 2.5 shows as "+2,50 %."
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
    }
    return "";
}

std::string TChangeList::Percent(double value) {
    char buf[64];
    // Rounded to whole hundredths first, so that -0,001 does not show as "-0,00".
    double r = std::round(value * 100.0) / 100.0;
    // Negative zero compares equal to 0, and this assignment replaces it with a zero without a
    // sign.
    if (r == 0)
        r = 0;
    // to_chars ignores the locale and writes no terminating zero, so the text ends at res.ptr and
    // the point can simply be replaced.
    const auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 2);
    std::string s(buf, res.ptr);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string TChangeList::CsvLine(const TArticleChange& c) {
    std::string kolommen;
    for (const std::string& k : c.AndereKolommen)
        kolommen += (kolommen.empty() ? "" : " ") + k;
    const auto pct = c.SalePriceChange();
    // The fields must keep the order and number of the columns in kHeader.
    return std::to_string(c.Bron) + ";" + std::to_string(c.Nummer) + ";" + Field(c.Omschrijving) +
           ";" + KindName(c.Kind) + ";" + Amount(c.InkoopOud) + ";" + Amount(c.InkoopNieuw) + ";" +
           Amount(c.VerkoopOud) + ";" + Amount(c.VerkoopNieuw) + ";" +
           (pct ? Percent(*pct) : std::string()) + ";" + (c.EigenVerkoopprijs ? "ja" : "") + ";" +
           Field(kolommen);
}

void TChangeList::WriteCsv(const std::filesystem::path& file) const {
    // Binary mode keeps the written "\r\n" as it is on every platform.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        throw EKolvarexception("De wijzigingenlijst " + file.string() +
                               " kan niet worden geschreven (" + std::strerror(errno) + ").");
    out << "\xEF\xBB\xBF" << kHeader << "\r\n";
    for (const auto& [key, c] : FChanges)
        out << CsvLine(c) << "\r\n";
    // Flushing before the check brings out write errors that would otherwise stay hidden in the
    // buffer, such as a full disk.
    out.flush();
    if (!out)
        throw EKolvarexception("De wijzigingenlijst " + file.string() +
                               " kan niet worden geschreven (" + std::strerror(errno) + ").");
}
