#pragma once
// What a run did to the articles, one entry per article it added, changed in
// content, marked expired or could not write, for the practice's spreadsheet
// (a CSV file beside the run's log) and the price-change report.
//
// A first run lists every article of every source, so the list keeps small
// fixed-size records and one store of text, and sorts once when it is read.
//
// @code
//   TChangeList changes;
//   store.SetChangeList(&changes);          // the store records as it writes
//   ...run...
//   changes.WriteCsv(log.Path().replace_extension(".csv"));
//   log.Report(changes.SummaryLine());
//   for (const TArticleChange& c : changes.PriceChanges()) ...
// @endcode

#include "KolvarCurrency.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Ongewijzigd only comes with AgainstBeforeRun: an article listed more than once
// that its last line left as the run found it. It is not listed.
// Hersteld, Verwijderd and VervallenInPlaatsVanVerwijderd are an undo's: an
// article put back, a new one removed, a new one that something refers to
// marked expired instead. Geweigerd is also an undo's row that changed since.
enum class TChangeKind : std::uint8_t {
    Nieuw,
    Gewijzigd,
    Vervallen,
    Geweigerd,
    Ongewijzigd,
    Hersteld,
    Verwijderd,
    VervallenInPlaatsVanVerwijderd,
};

// Columns of a table, as places in its list of column names (at most 64).
struct TColumnSet {
    static constexpr std::size_t kMaxColumns = 64;

    // The table's column names; must outlive the set while it is read.
    const std::vector<std::string>* Names = nullptr;
    std::uint64_t Mask = 0;

    // Column COLUMN of the table whose names are NAMES; every column of one set
    // comes from the same table.
    void Add(const std::vector<std::string>& names, std::size_t column);
    bool empty() const { return Mask == 0; }
    std::size_t size() const;
    // The names in table order.
    std::vector<std::string> ToVector() const;
};

struct TArticleChange {
    int Bron = 0;
    int Nummer = 0;
    TChangeKind Kind = TChangeKind::Gewijzigd;
    std::string Omschrijving;
    // Empty for a new article (old) or a column without a value.
    std::optional<TCurrency> InkoopOud, InkoopNieuw, VerkoopOud, VerkoopNieuw;
    // The practice's own sale price was kept.
    bool EigenVerkoopprijs = false;
    // The other changed columns.
    TColumnSet AndereKolommen;
    // Held against the article as the run found it, not against what an earlier
    // line of the same article wrote: it replaces what those lines recorded.
    bool AgainstBeforeRun = false;

    bool PriceChanged() const;
    // (new - old) / old in %, when both sale prices are known and the old is not 0.
    std::optional<double> SalePriceChange() const;
};

class TChangeList;

// Entries of a list in an order of its own, each read from the list when it is
// visited. Valid until the list is cleared or destroyed.
class TChangeView {
public:
    class TIterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TArticleChange;
        using difference_type = std::ptrdiff_t;
        using reference = TArticleChange;
        using pointer = void;

        TIterator() = default;
        TArticleChange operator*() const;
        TIterator& operator++() {
            ++FAt;
            return *this;
        }
        TIterator operator++(int) {
            TIterator was = *this;
            ++FAt;
            return was;
        }
        bool operator==(const TIterator& other) const { return FAt == other.FAt; }

    private:
        friend class TChangeView;
        TIterator(const TChangeList* list, const std::uint32_t* at) : FList(list), FAt(at) {}
        const TChangeList* FList = nullptr;
        const std::uint32_t* FAt = nullptr;
    };

    std::size_t size() const { return FOrder.size(); }
    bool empty() const { return FOrder.empty(); }
    TArticleChange operator[](std::size_t i) const;
    TIterator begin() const { return {FList, FOrder.data()}; }
    TIterator end() const { return {FList, FOrder.data() + FOrder.size()}; }

private:
    friend class TChangeList;
    TChangeView(const TChangeList* list, std::vector<std::uint32_t> order)
        : FList(list), FOrder(std::move(order)) {}
    const TChangeList* FList;
    std::vector<std::uint32_t> FOrder; // records of the list
};

class TChangeList {
public:
    static constexpr const char* kHeader =
        "Bron;Nummer;Omschrijving;Soort;Inkoopprijs oud;Inkoopprijs nieuw;Verkoopprijs oud;"
        "Verkoopprijs nieuw;Verschil verkoopprijs %;Eigen verkoopprijs;Andere kolommen";

    TChangeList();
    ~TChangeList();
    TChangeList(const TChangeList&) = delete;
    TChangeList& operator=(const TChangeList&) = delete;

    // An article written, refused or marked expired. A later record of the same
    // article (a list that names it twice) keeps the values from before the run.
    void Add(const TArticleChange& change);
    void Clear();
    bool Empty() const { return Size() == 0; }
    // Articles listed: records of the same article count once.
    std::size_t Size() const;

    // By source, then number.
    TChangeView Sorted() const;
    // The changed articles whose purchase or sale price moved, largest sale-price
    // increase first, then largest purchase-price increase.
    TChangeView PriceChanges() const;
    // The median of the sale-price changes in %, none when no sale price moved.
    std::optional<double> MedianSalePriceChange() const;
    // The closing summary's line about prices.
    std::string SummaryLine() const;

    // One line of the file, without its line end.
    static std::string CsvLine(const TArticleChange& c);
    static const char* KindName(TChangeKind kind);
    // "12,50" or "-3,00": two decimals, decimal comma.
    static std::string Percent(double value);
    // Writes the whole file (UTF-8 with BOM, CRLF); raises with the reason when
    // the file cannot be written.
    void WriteCsv(const std::filesystem::path& file) const;

private:
    friend class TChangeView;
    struct TRecord;
    struct TPrices;
    class TTextStore;

    TPrices PricesOf(const TRecord& r) const;

    // Folds the records that came since the last time into the first record of
    // their article, and orders the articles.
    void Settle() const;
    void Fold(TRecord& had, const TRecord& later) const;
    // NAME after the record's other columns, unless it is one of them.
    void AppendColumn(TRecord& r, const std::string& name) const;
    // The place of a table of these names; none when there is no room for another.
    std::optional<std::uint16_t> Intern(const std::vector<std::string>& names) const;
    TArticleChange Entry(std::uint32_t record) const;

    // As added; records never move. Settling folds records and adds tables.
    mutable std::deque<TRecord> FRecords;
    std::unique_ptr<TTextStore> FText;
    // The tables of column names the records refer to; 0 is the empty one.
    mutable std::deque<std::vector<std::string>> FTables;
    mutable std::map<std::vector<std::string>, std::uint16_t> FTableIndex;
    const std::vector<std::string>* FLastNames = nullptr;
    std::uint16_t FLastTable = 0;
    // The first record of each article by source and number, once settled.
    mutable std::vector<std::uint32_t> FOrder;
    mutable std::size_t FSettledRecords = 0;
};
