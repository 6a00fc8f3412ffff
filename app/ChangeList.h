#pragma once
// What a run did to the articles, one entry per article it added, changed in
// content, marked expired or could not write, for the practice's spreadsheet
// (a CSV file beside the run's log) and the price-change report.
//
// @code
//   TChangeList changes;
//   store.SetChangeList(&changes);          // the store records as it writes
//   ...run...
//   changes.WriteCsv(log.Path().replace_extension(".csv"));
//   log.Report(changes.SummaryLine());
//   for (const TArticleChange* c : changes.PriceChanges()) ...
// @endcode

#include "KolvarCurrency.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class TChangeKind { Nieuw, Gewijzigd, Vervallen, Geweigerd };

struct TArticleChange {
    int Bron = 0;
    int Nummer = 0;
    TChangeKind Kind = TChangeKind::Gewijzigd;
    std::string Omschrijving;
    // Empty for a new article (old) or a column without a value.
    std::optional<TCurrency> InkoopOud, InkoopNieuw, VerkoopOud, VerkoopNieuw;
    // The practice's own sale price was kept.
    bool EigenVerkoopprijs = false;
    // The other changed columns, by name, in table order.
    std::vector<std::string> AndereKolommen;

    bool PriceChanged() const;
    // (new - old) / old in %, when both sale prices are known and the old is not 0.
    std::optional<double> SalePriceChange() const;
};

class TChangeList {
public:
    static constexpr const char* kHeader =
        "Bron;Nummer;Omschrijving;Soort;Inkoopprijs oud;Inkoopprijs nieuw;Verkoopprijs oud;"
        "Verkoopprijs nieuw;Verschil verkoopprijs %;Eigen verkoopprijs;Andere kolommen";

    // An article written, refused or marked expired. A later record of the same
    // article (a list that names it twice) keeps the values from before the run.
    void Add(TArticleChange change);
    void Clear() { FChanges.clear(); }
    bool Empty() const { return FChanges.empty(); }
    std::size_t Size() const { return FChanges.size(); }

    // By source, then number.
    std::vector<const TArticleChange*> Sorted() const;
    // The changed articles whose purchase or sale price moved, largest sale-price
    // increase first, then largest purchase-price increase.
    std::vector<const TArticleChange*> PriceChanges() const;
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
    std::map<std::pair<int, int>, TArticleChange> FChanges;
};
