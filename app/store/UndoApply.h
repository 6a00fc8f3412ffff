#pragma once
// Puts back what one run changed, in the caller's transaction, and only where a
// row still holds exactly what the run wrote: a row that anyone changed since
// is refused and left as it is. A new article that something now refers to is
// marked expired instead of deleted; a new address-book entry that something
// refers to stays.
//
// @code
//   TUndoApply undo(db, tr, file);
//   undo.OnRow = [&](const TUndoRowResult& r) { ... };
//   undo.ReadCurrent();                     // the rows as they are now
//   for (const TUndoStep& s : TUndoApply::kSteps) undo.PutBack(s);
//   ...journal.Close(), then the commit
// @endcode

#include "KolvarSQLVar.h"
#include "UndoFile.h"
#include "kolvardatabase.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class TUndoJournal;

enum class TUndoResult : std::uint8_t {
    // The values from before the run are back (an updated or deleted row).
    PutBack,
    // A row the run added is gone again.
    Removed,
    // Already as before the run: a row the run added that someone removed since.
    AlreadyGone,
    // Changed since the run, held by another workstation, or not possible: left.
    Refused,
    // A new article that something refers to: marked expired.
    ExpiredInstead,
};

struct TUndoRowResult {
    const TUndoTable& Table;
    const TUndoRow& Row;
    TUndoResult Result;
    // Why it was refused or kept, in Dutch.
    std::string Reason;
    // The row's values before and after the run, as the file holds them.
    std::string_view Before, After;
};

// One kind of row of one table; the steps run in an order that foreign keys allow.
struct TUndoStep {
    const char* Table;
    char Op;
};

class TUndoApply {
public:
    // Address-book entries and articles come back before the rows that refer to
    // them, and rows that refer to new ones go before them.
    static constexpr TUndoStep kSteps[] = {
        {"ADRESBOEK", 'D'}, {"ADRESBOEK", 'U'}, {"INKOOP", 'I'},
        {"INKOOP", 'U'},    {"ARTIKEL", 'D'},   {"ARTIKEL", 'U'},
        {"INKOOP", 'D'},    {"ARTIKEL", 'I'},   {"ADRESBOEK", 'I'},
    };

    TUndoApply(TKolvarDatabase& db, TIBTransaction& tr, const TUndoFile& file);
    ~TUndoApply();

    // Called after each row: the run's cancellation point.
    std::function<void()> AfterRow;
    std::function<void(const TUndoRowResult&)> OnRow;

    // Reads every row the file names as it is now. Raises EUndoRefused when a
    // table's columns are no longer those of the file.
    void ReadCurrent();
    // Where each row the undo writes goes, before and after, so that the undo
    // can be undone in turn; none to write no undo file.
    TUndoJournal* Journal = nullptr;
    void PutBack(const TUndoStep& step);
    // Rows of the file, for the progress.
    std::size_t Rows() const;

private:
    struct TNow {
        std::int64_t Version = 0;
        // Holds exactly what the run wrote.
        bool AsTheRunLeftIt = false;
    };
    struct TTableState;

    void Result(const TUndoTable& t, const TUndoRow& r, const TUndoRowText& x, TUndoResult result,
                std::string reason = {});
    // The values of a row's side as the statement takes them.
    static std::vector<TKolvarValue> Values(std::string_view text, std::size_t columns);
    TKolvarIBSQL& Statement(const std::string& sql);
    // How the write of one row went: Refusal says why it was not written (empty
    // when it was), Referred that another row refers to it.
    struct TWritten {
        std::string Refusal;
        bool Referred = false;
    };
    // An insert refused for its key finds the row back; an update or delete that
    // matches nothing finds it changed during the undo. What the server says of
    // anything but this row ends the undo.
    static TWritten Write(TKolvarIBSQL& st, TKolvarValueRefs values, bool insert);
    void Restore(TTableState& s, const TUndoRow& r, const TUndoRowText& x, const TNow& now);
    void Remove(TTableState& s, const TUndoRow& r, const TUndoRowText& x, const TNow& now);
    void Reinsert(TTableState& s, const TUndoRow& r, const TUndoRowText& x);
    // A row's values as the undo writes them: who changed it when set to the
    // undo, and, for an article marked expired, VERVALLEN set.
    std::string Stamped(const TTableState& s, std::string_view text, bool expired = false) const;

    TKolvarDatabase& FDb;
    TIBTransaction& FTr;
    const TUndoFile& FFile;
    std::vector<std::unique_ptr<TTableState>> FTables;
    std::map<std::string, std::unique_ptr<TKolvarIBSQL>> FStatements;
    const TKolvarValue FNow;
};
