/*
 * Keeps what happened to articles as small fixed-size records and brings them down to one per
 * article when the list is read. Add only appends; the readers call Settle first, which sorts
 * record numbers by source and number, folds repeats into the earliest record and leaves the
 * surviving numbers in FOrder. A view carries its own copy of such numbers and builds each
 * TArticleChange through Entry when it is visited. Changed columns are bits against interned
 * tables of names, so folding two records may add a table. Settling therefore changes mutable
 * members from within const methods.
 */
#include "ChangeList.h"

#include "ChangeListInternal.h"
#include "KolvarErrors.h"

#include <algorithm>
#include <bit>
#include <limits>

using changelist::kNone;
using changelist::Raw;
using changelist::SaleChange;

namespace {

const char* const kClass = "TChangeList";

// The reverse of Raw: kNone, the lowest 64-bit value, stands for no price and comes back empty,
// while 0 stays a real price.
std::optional<TCurrency> Currency(std::int64_t raw) {
    if (raw == kNone)
        return std::nullopt;
    return TCurrency::FromRaw(raw);
}

// Sort key of the report: a sale price that rises from nothing rises most.
double RiseKey(std::int64_t oud, std::int64_t nieuw) {
    // 1000 to 1250 gives 25, and 1000 to 900 gives -10.
    if (const auto p = SaleChange(oud, nieuw))
        return *p;
    // SaleChange has no percentage here, as from 0 or no price to 500; infinity puts these before
    // every finite rise. A price that disappears falls through to 0, between the rises and the
    // drops.
    if (nieuw != kNone && nieuw > 0 && (oud == kNone || oud == 0))
        return std::numeric_limits<double>::infinity();
    return 0;
}

// A fraction, not a percentage: 200 to 250 gives 0.25. It only breaks ties in PriceChanges, and a
// price from nothing counts as 0 here, unlike in RiseKey.
double PurchaseRise(std::int64_t oud, std::int64_t nieuw) {
    if (oud == kNone || nieuw == kNone || oud == 0)
        return 0.0;
    return static_cast<double>(nieuw - oud) / static_cast<double>(oud);
}

} // namespace

// ------------------------------------------------------------------ TColumnSet

void TColumnSet::Add(const std::vector<std::string>& names, std::size_t column) {
    // Tables are told apart by address, so an equal list of names stored elsewhere is refused too.
    if (Names && Names != &names)
        throw EKolvarAssertion("TColumnSet", ".Add: de kolommen komen uit een andere tabel.");
    // Checked before the shift, which is undefined for 64 or more; the second bound keeps ToVector
    // inside the names.
    if (column >= kMaxColumns || column >= names.size())
        throw EKolvarAssertion("TColumnSet",
                               ".Add: kolom " + std::to_string(column) + " valt buiten de tabel.");
    Names = &names;
    Mask |= std::uint64_t{1} << column;
}

std::size_t TColumnSet::size() const {
    return static_cast<std::size_t>(std::popcount(Mask));
}

std::vector<std::string> TColumnSet::ToVector() const {
    std::vector<std::string> out;
    // m & (m - 1) clears the lowest set bit, so mask 0b1010 yields place 1 and then place 3. An
    // empty mask never reads Names, which may then be null.
    for (std::uint64_t m = Mask; m; m &= m - 1)
        out.push_back((*Names)[static_cast<std::size_t>(std::countr_zero(m))]);
    return out;
}

// -------------------------------------------------------------- TArticleChange

bool TArticleChange::PriceChanged() const {
    // Two empty prices count as equal; an empty one against a value counts as a change.
    return InkoopOud != InkoopNieuw || VerkoopOud != VerkoopNieuw;
}

std::optional<double> TArticleChange::SalePriceChange() const {
    return SaleChange(Raw(VerkoopOud), Raw(VerkoopNieuw));
}

// ----------------------------------------------------------------- TChangeView

TArticleChange TChangeView::TIterator::operator*() const {
    return FList->Entry(*FAt);
}

TArticleChange TChangeView::operator[](std::size_t i) const {
    return FList->Entry(FOrder.at(i));
}

// ----------------------------------------------------------------- TChangeList

TChangeList::TPrices TChangeList::PricesOf(const TRecord& r) const {
    return {r.InkoopOud, r.InkoopNieuw, r.VerkoopOud, r.VerkoopNieuw};
}

// Table 0 is the empty list of names, used by records without changed columns; Clear keeps it for
// the same reason.
TChangeList::TChangeList() : FText(std::make_unique<TTextStore>()), FTables(1) {
    FTableIndex.emplace(FTables[0], 0);
}

TChangeList::~TChangeList() = default;

void TChangeList::Clear() {
    FRecords.clear();
    FText = std::make_unique<TTextStore>();
    FTables.resize(1);
    FTableIndex.clear();
    FTableIndex.emplace(FTables[0], 0);
    // The remembered place belongs to a table that is gone, so the next Add has to intern its
    // names again.
    FLastNames = nullptr;
    FLastTable = 0;
    FOrder.clear();
    // Left at its old value, Settle could take a refilled list of the same length for settled.
    FSettledRecords = 0;
}

// Finds a table by its contents, not its address. New tables go at the end of a deque, which
// leaves references to the others valid; Entry and AppendColumn rely on that.
std::optional<std::uint16_t> TChangeList::Intern(const std::vector<std::string>& names) const {
    const auto it = FTableIndex.find(names);
    if (it != FTableIndex.end())
        return it->second;
    if (FTables.size() > std::numeric_limits<std::uint16_t>::max())
        return std::nullopt;
    const auto place = static_cast<std::uint16_t>(FTables.size());
    FTables.push_back(names);
    FTableIndex.emplace(names, place);
    return place;
}

void TChangeList::Add(const TArticleChange& change) {
    static_assert(sizeof(TRecord) == 56);
    // Record numbers are held in 32 bits in FOrder and in the views.
    if (FRecords.size() >= std::numeric_limits<std::uint32_t>::max())
        throw EKolvarexception("De wijzigingenlijst is te groot.");
    TRecord r;
    r.InkoopOud = Raw(change.InkoopOud);
    r.InkoopNieuw = Raw(change.InkoopNieuw);
    r.VerkoopOud = Raw(change.VerkoopOud);
    r.VerkoopNieuw = Raw(change.VerkoopNieuw);
    r.Kolommen = change.AndereKolommen.Mask;
    r.Bron = change.Bron;
    r.Nummer = change.Nummer;
    r.Omschrijving = FText->Add(change.Omschrijving);
    r.Kind = change.Kind;
    r.Table = 0;
    r.Eigen = change.EigenVerkoopprijs;
    r.AgainstRun = change.AgainstBeforeRun;
    if (r.Kolommen) {
        // The store names the same table of its own for every article.
        const std::vector<std::string>* names = change.AndereKolommen.Names;
        if (!names)
            throw EKolvarAssertion(kClass, ".Add: gewijzigde kolommen zonder hun tabel.");
        // Successive articles with the same names pointer skip the map lookup. This needs the
        // names behind that pointer to stay unchanged between calls.
        if (names != FLastNames) {
            const auto place = Intern(*names);
            if (!place)
                throw EKolvarAssertion(kClass, ".Add: te veel verschillende tabellen.");
            FLastTable = *place;
            FLastNames = names;
        }
        r.Table = FLastTable;
    }
    // Comes last, so an exception above leaves no half-filled record in the list.
    FRecords.push_back(r);
}

void TChangeList::AppendColumn(TRecord& r, const std::string& name) const {
    const std::vector<std::string>& names = FTables[r.Table];
    const auto it = std::find(names.begin(), names.end(), name);
    const std::size_t at = static_cast<std::size_t>(it - names.begin());
    if (it != names.end() && (r.Kolommen >> at & 1))
        return;
    const bool inTable = it != names.end() && at < TColumnSet::kMaxColumns;
    // In the record's table after its last column: its bit says it.
    if (inTable &&
        (r.Kolommen == 0 || at > static_cast<std::size_t>(63 - std::countl_zero(r.Kolommen)))) {
        // With mask 0b00101 the last column is at place 2, so a name at place 4 gives 0b10101. A
        // name at place 1 would read back ahead of place 2, and takes the path below.
        r.Kolommen |= std::uint64_t{1} << at;
        return;
    }
    // Otherwise a table of the record's columns, in their order, then NAME.
    std::vector<std::string> own;
    for (std::uint64_t m = r.Kolommen; m; m &= m - 1)
        own.push_back(names[static_cast<std::size_t>(std::countr_zero(m))]);
    own.push_back(name);
    const auto place =
        own.size() <= TColumnSet::kMaxColumns ? Intern(own) : std::optional<std::uint16_t>();
    if (place) {
        r.Table = *place;
        // The new table holds just this record's columns, so the lowest own.size() bits are set:
        // three names give 0b111. A full 64 is apart because a shift by 64 is undefined.
        r.Kolommen = own.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << own.size()) - 1;
    } else if (inTable) {
        r.Kolommen |= std::uint64_t{1} << at; // then in table order
    } else {
        throw EKolvarAssertion(kClass, ".Add: te veel verschillende tabellen.");
    }
}

// HAD is the article's earliest record with all before LATER already folded in. The order of the
// tests matters, since several can hold for one pair.
void TChangeList::Fold(TRecord& had, const TRecord& later) const {
    if (later.Kind == TChangeKind::Ongewijzigd && had.Kind == TChangeKind::Geweigerd)
        return; // a line was refused, and the article is as it was
    if (had.Kind == TChangeKind::Ongewijzigd || later.AgainstRun) {
        // The later record says all the lines did against the article before the run.
        had = later;
        return;
    }
    // Tested before the general refused case, which would replace the kind and lose the refusal.
    if (had.Kind == TChangeKind::Geweigerd && later.Kind == TChangeKind::Vervallen) {
        // Its line did not get through, so the article ends expired as well.
        AppendColumn(had, "VERVALLEN");
        return;
    }
    if (had.Kind == TChangeKind::Geweigerd) {
        // A later line of the same article got through after all.
        const std::int64_t inkoopOud = had.InkoopOud, verkoopOud = had.VerkoopOud;
        had = later;
        had.InkoopOud = inkoopOud;
        had.VerkoopOud = verkoopOud;
        return;
    }
    // A new article that a later line marks expired, for instance, stays listed as new.
    if (later.Kind != TChangeKind::Gewijzigd)
        return; // what was written first stands
    // The kind and old prices of HAD stay: 100 to 120 followed by 120 to 150 becomes 100 to 150.
    had.Omschrijving = later.Omschrijving;
    had.InkoopNieuw = later.InkoopNieuw;
    had.VerkoopNieuw = later.VerkoopNieuw;
    had.Eigen = later.Eigen;
    for (std::uint64_t m = later.Kolommen; m; m &= m - 1)
        AppendColumn(had, FTables[later.Table][static_cast<std::size_t>(std::countr_zero(m))]);
}

void TChangeList::Settle() const {
    if (FSettledRecords == FRecords.size())
        return;
    for (std::size_t i = FSettledRecords; i < FRecords.size(); ++i)
        FOrder.push_back(static_cast<std::uint32_t>(i));
    // Records of one article in the order they came.
    std::sort(FOrder.begin(), FOrder.end(), [this](std::uint32_t a, std::uint32_t b) {
        const TRecord &x = FRecords[a], &y = FRecords[b];
        if (x.Bron != y.Bron)
            return x.Bron < y.Bron;
        if (x.Nummer != y.Nummer)
            return x.Nummer < y.Nummer;
        return a < b;
    });
    // Compacts FOrder in place; kept never passes i, so no unread number is overwritten. If 2 and
    // 5 are one article, order 2, 5, 3 becomes 2, 3.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < FOrder.size(); ++i) {
        TRecord& r = FRecords[FOrder[i]];
        if (kept > 0) {
            TRecord& had = FRecords[FOrder[kept - 1]];
            if (had.Bron == r.Bron && had.Nummer == r.Nummer) {
                Fold(had, r);
                continue;
            }
        }
        FOrder[kept++] = FOrder[i];
    }
    FOrder.resize(kept);
    // Articles that ended as they were.
    std::erase_if(FOrder,
                  [this](std::uint32_t r) { return FRecords[r].Kind == TChangeKind::Ongewijzigd; });
    FSettledRecords = FRecords.size();
}

std::size_t TChangeList::Size() const {
    Settle();
    return FOrder.size();
}

TArticleChange TChangeList::Entry(std::uint32_t record) const {
    const TRecord& r = FRecords[record];
    TArticleChange c;
    c.Bron = r.Bron;
    c.Nummer = r.Nummer;
    c.Kind = r.Kind;
    c.Omschrijving = FText->At(r.Omschrijving);
    const TPrices p = PricesOf(r);
    c.InkoopOud = Currency(p.InkoopOud);
    c.InkoopNieuw = Currency(p.InkoopNieuw);
    c.VerkoopOud = Currency(p.VerkoopOud);
    c.VerkoopNieuw = Currency(p.VerkoopNieuw);
    c.EigenVerkoopprijs = r.Eigen;
    if (r.Kolommen) {
        // Points into the list's own tables, so the columns can be read only until the list is
        // cleared or destroyed.
        c.AndereKolommen.Names = &FTables[r.Table];
        c.AndereKolommen.Mask = r.Kolommen;
    }
    return c;
}

TChangeView TChangeList::Sorted() const {
    Settle();
    // The view gets a copy of the order, so a later Settle does not rearrange it.
    return TChangeView(this, FOrder);
}

TChangeView TChangeList::PriceChanges() const {
    Settle();
    struct TKey {
        double Rise, Purchase;
        std::uint32_t Record;
    };
    // Filled in FOrder's order, which the stable sort keeps for entries that tie on both keys.
    std::vector<TKey> keys;
    for (const std::uint32_t i : FOrder) {
        const TRecord& r = FRecords[i];
        if (r.Kind != TChangeKind::Gewijzigd)
            continue;
        const TPrices p = PricesOf(r);
        if (p.Changed())
            keys.push_back({RiseKey(p.VerkoopOud, p.VerkoopNieuw),
                            PurchaseRise(p.InkoopOud, p.InkoopNieuw), i});
    }
    // Among equal sale-price rises (a price of the practice's own does not move)
    // the larger purchase-price rise first; then by source and number.
    std::stable_sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
        // Two infinities compare equal, so prices that rise from nothing are ordered among
        // themselves by purchase price.
        if (a.Rise != b.Rise)
            return a.Rise > b.Rise;
        return a.Purchase > b.Purchase;
    });
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const TKey& k : keys)
        order.push_back(k.Record);
    return TChangeView(this, std::move(order));
}

std::optional<double> TChangeList::MedianSalePriceChange() const {
    Settle();
    std::vector<double> v;
    for (const std::uint32_t i : FOrder) {
        const TRecord& r = FRecords[i];
        if (r.Kind != TChangeKind::Gewijzigd)
            continue;
        const TPrices p = PricesOf(r);
        // A price from nothing or to nothing has no percentage and stays out of the median.
        if (p.VerkoopOud != p.VerkoopNieuw)
            if (const auto pct = SaleChange(p.VerkoopOud, p.VerkoopNieuw))
                v.push_back(*pct);
    }
    if (v.empty())
        return std::nullopt;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // An odd count takes the middle value; 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
