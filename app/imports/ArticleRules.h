#pragma once
// The rules every import follows when it writes ARTIKEL rows: lookup, new and
// changed articles, prices, expiry marks, counters, and what a line that fails
// leaves in the log.
//
// @code
//   TArticleRules rules(db, tr, store, progress, log);
//   rules.BeginLine("aesc", 12, line);
//   const bool isNew = !rules.LookupArticle(3, nummer);
//   if (isNew) { rules.NewArticle(3, nummer); ++progress.Counters.Nieuw; } else
//   rules.EditArticle(); rules.ApplyPriceRules(isNew, price, [] { return 2; });
//   rules.StoreArticle();
// @endcode

#include "ArticleStore.h"
#include "KolvarCurrency.h"
#include "RunLog.h"
#include "RunProgress.h"
#include "kolvardatabase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TArticleRules {
public:
    TArticleRules(TKolvarDatabase& db, TIBTransaction& tr, TArticleStore& store,
                  TRunProgress& progress, TRunLog& log);

    // Set when a changed article has a sale price of the practice's own: the
    // report of those follows the commit.
    bool ReportNeeded = false;

    // Each change, UPDATE ARTIKEL SET Set WHERE Where, in one pass over the table,
    // leaving out rows that another transaction holds.
    struct TArticleChangeRule {
        std::string Set, Where;
    };
    // Returns the keys of the articles it changed.
    std::vector<std::int64_t>
    UpdateArticlesSkippingLocked(const std::vector<TArticleChangeRule>& changes);

    // Reads the source before its stage writes, so that its end can mark expired
    // what the stage did not write.
    void MarkExpired(int bron);
    // Sends the stage's last rows, then marks what the stage did not write.
    void MarkExpiredNotWritten(int bron);
    // Reads the source's articles for the lookups of a stage.
    void PrepareArticleLookup(int bron);
    // Makes the article current; true when it exists.
    bool LookupArticle(int bron, int nummer);
    // Starts a new article with its defaults as the store's current article; its
    // identifier comes with the batch.
    void NewArticle(int Bron, int Nummer);
    // Puts the found article in edit mode as a changed article.
    void EditArticle();
    // Deviation mark, purchase price and, for articles that follow the supplier's
    // price, FACTOR, sale price, VAT and tier scheme. btwId is asked only then.
    void ApplyPriceRules(bool isNew, TCurrency price, const std::function<int()>& btwId);
    // Queues the row; a row the database refuses counts one error when its batch goes.
    void StoreArticle();

    // The list line being read, for the log of errors and refused rows.
    void BeginLine(const char* list, int number, const std::string& text);
    // One error of the current line, with its reason for the log.
    void CountError(const std::string& reason);
    // A current line the import cannot go on from: in the log with its line, then
    // the run ends. Lists from files never get here; the checks refuse such lines.
    [[noreturn]] void StopAtLine(const std::string& reason);

private:
    TKolvarDatabase& FDb;
    TIBTransaction& FTr;
    TArticleStore& FStore;
    TRunProgress& FProgress;
    TRunLog& FLog;
};
