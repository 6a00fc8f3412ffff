#pragma once
// The articles of one supplier source as the imports see them: read once into
// memory when a stage starts, looked up there line by line, and changed in
// batches. New articles and purchase rows get their identifiers a batch at a
// time, in the order of the lines, and a line that looks up an article still
// waiting in a batch sends the batch first, so it sees what the database made
// of it. A row the database refuses counts one error through OnRefused and
// leaves the article as it was; the rest of the batch goes on.
//
// @code
//   TArticleStore store(&db, &tr, &model);
//   store.OnRefused = [&] { ++errors; };
//   store.Open(3);
//   if (store.Lookup(1234)) store.Edit(); else store.Append();
//   store.FieldByName("INKOOPPRIJS").SetAsCurrency(price);
//   store.Post();
//   store.AddPurchaseRow(1, price);   // for the article just posted
//   store.Close();                    // sends what is waiting
// @endcode

#include "KolvarBatchWriter.h"
#include "KolvarCurrency.h"
#include "PackedRow.h"
#include "kolvardatabase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TKolvarDatamodel;
class TArticleStore;
class TChangeList;
struct TArticleChange;

// Where a queued row comes from: the list, its line number and the line.
struct TRowOrigin {
    std::string List;
    int Line = 0;
    std::string Text;
};

// A row that was not written, with the reason in plain words.
struct TRowRefusal {
    TRowOrigin Origin;
    bool PurchaseRow = false;
    std::string Reason;
};

// A column of the article being edited. Reading a column the store did not read
// from the database (and that was not set since) is a programming error.
class TArticleField {
public:
    bool IsNull() const;
    int AsInteger() const;
    std::string AsString() const;
    TCurrency AsCurrency() const;
    void Clear();
    void SetAsInteger(int v);
    void SetAsDouble(double v);
    void SetAsString(const std::string& v);
    void SetAsCurrency(TCurrency v);
    void SetAsDateTime(TKolvarDateTime v);

private:
    friend class TArticleStore;
    const TKolvarSQLVar& Known() const;
    TKolvarSQLVar& Assign();
    TArticleStore* FStore = nullptr;
    int FIndex = 0;
};

class TArticleStore {
public:
    // The columns the article rules read; the others are only written.
    static const std::vector<std::string>& ReadColumns();
    // Read as well while changes are recorded: the other columns the rules set,
    // so that each written value can be held against the one before the run.
    static const std::vector<std::string>& ChangeColumns();
    // Columns the rules set that say nothing about the article's content.
    static bool IsBookkeepingColumn(const std::string& name);
    // Article changes waiting before a lookup sends them anyway.
    static constexpr int kFlushRows = 1024;

    TArticleStore(TKolvarDatabase* aDatabase, TIBTransaction* aTransaction,
                  const TKolvarDatamodel* aDataModel);
    ~TArticleStore();
    TArticleStore(const TArticleStore&) = delete;
    TArticleStore& operator=(const TArticleStore&) = delete;

    // One row refused by the database, or left unwritten for want of an
    // identifier: the caller counts one error.
    std::function<void()> OnRefused;
    // A new article that got no identifier: it was counted new and is not written.
    std::function<void()> OnNewArticleDropped;
    // Between the statements of a batch, so the window stays alive.
    std::function<void()> AfterStatement;
    // Every row not written (refused, or without an identifier), with where it
    // came from and why; called after OnRefused or OnNewArticleDropped.
    std::function<void(const TRowRefusal&)> OnRowRefused;
    // Where the rows posted from now on come from.
    TRowOrigin Origin;
    // Told of every row of ARTIKEL and INKOOP the database took, as it was given;
    // with the columns of each table as the values come. Empty functions tell nobody.
    void SetRowsWritten(TKolvarBatchWriter::TRowWritten articles,
                        TKolvarBatchWriter::TRowWritten purchases);
    const std::vector<std::string>& ArticleColumns() const { return FArticles->Columns(); }
    const std::vector<std::string>& PurchaseColumns() const { return FPurchases->Columns(); }
    // Records every article written, refused or marked expired from the next
    // Open on; null records nothing and reads only what the rules need.
    void SetChangeList(TChangeList* changes);
    TChangeList* ChangeList() const { return FChanges; }
    // The plain words for a server error code of a refused row.
    static std::string RefusalReason(std::int64_t code);

    // Sends what is waiting and reads the articles of the source (BRON).
    void Open(int bron);
    // Numbers the list names on more than one line. For these the change list
    // holds what the last line wrote against the article before the run, not
    // against what an earlier line of it wrote. After Open.
    void KeepBeforeRun(const std::vector<int>& nummers);
    // Sends what is waiting and forgets the source.
    void Close();
    bool Active() const { return FBron >= 0; }
    int Bron() const { return FBron; }
    // Sends what is waiting, then marks expired every article the source had when
    // it was opened that is not expired and that no line wrote since. A row another
    // workstation holds is left as it is. The number of articles marked. Once per
    // Open; the source stays open for lookups, as a new read would show it.
    int ExpireNotWritten();
    // Forgets the source and what is waiting, sending nothing: the run is over.
    void Discard() { Reset(); }

    // Makes the article the current one (not yet editable); false when the
    // source has no such article.
    bool Lookup(int nummer);
    // A new article as the current one, every column null. Its identifier is
    // drawn when the batch goes; a cancelled new article uses one up all the
    // same, as drawing it first would.
    void Append();
    void Edit();
    TArticleField& FieldByName(std::string_view name);
    // Queues the current article's row.
    void Post();
    void Cancel();

    // A purchase row for the article just posted; written only when that
    // article's row is.
    void AddPurchaseRow(int aantal, TCurrency price);
    // A purchase row for an article that is in the database already.
    void AddPurchaseRowFor(int artikelId, int aantal, TCurrency price);

    // Sends every waiting change.
    void Flush();
    int Pending() const { return static_cast<int>(FArticleOps.size()); }
    long long StatementsSent() const;

private:
    friend class TArticleField;
    enum class TState { None, Browse, Edit, Insert };
    // Where a queued row comes from, its line kept in FOriginText: the rows of
    // one line share it, and it becomes a TRowOrigin only for a refused row.
    struct TOriginRef {
        int List; // index into FOriginLists
        int Line;
        std::uint32_t Offset, Size;
    };
    struct TArticleOp {
        bool IsNew;
        int Reservation; // place in the batch's identifier block, new articles
        int Nummer;
        std::int64_t Id;   // ARTIKEL_ID, once the batch is sent
        TPackedRow Values; // writer columns
        std::uint64_t Mask;
        TPackedRow Before; // stored columns before the change
        TOriginRef Origin;
    };
    struct TPurchaseOp {
        int ArticleOp; // index into FArticleOps, or -1 when ArtikelId is known
        int ArtikelId;
        int Aantal;
        TCurrency Price;
        TOriginRef Origin;
    };
    TOriginRef KeepOrigin();
    void Refused(const TOriginRef& origin, bool purchase, const std::string& reason);

    void Reset();
    void LoadCurrent(const TPackedRow* stored);
    // The stored columns out of the writer columns, as value(column) gives them.
    template <class Value> TPackedRow PackStored(Value&& value) const {
        return TPackedRow::Pack(FReadColumns.size(), [&](std::size_t r) -> const TKolvarValue& {
            return value(FReadWriterColumn[r]);
        });
    }
    void FlushArticles(std::vector<bool>& written);
    void FlushPurchaseRows(const std::vector<bool>& articleWritten);
    void RecordChanges(const std::vector<bool>& written);
    // What an article looks like in the change list: before from the stored
    // columns (none for a new one), after from the writer columns.
    TArticleChange Change(int nummer, const std::vector<TKolvarValue>* before,
                          const std::vector<TKolvarValue>& after, std::uint64_t mask) const;

    TKolvarDatabase* FDatabase;
    TIBTransaction* FTransaction;
    std::unique_ptr<TKolvarBatchWriter> FArticles;
    std::unique_ptr<TKolvarBatchWriter> FPurchases;
    std::vector<std::string> FReadColumns; // ReadColumns, and ChangeColumns when recording
    std::vector<int> FReadIndex;           // writer column -> place among FReadColumns, or -1
    std::vector<int> FReadWriterColumn;    // the reverse
    int FIdColumn = -1, FNummerColumn = -1;
    TChangeList* FChanges = nullptr;
    // Writer columns of what the change list shows.
    int FInkoopColumn = -1, FVerkoopColumn = -1, FVerkoopOmschrColumn = -1,
        FInkoopOmschrColumn = -1, FAfwijkendColumn = -1;
    std::vector<bool> FCompared; // writer columns held against their old value

    int FBron = -1;
    // Articles read that were not expired, and those of them written since.
    struct TExpiryCandidate {
        int Id;
        std::optional<int> Nummer;
    };
    std::vector<TExpiryCandidate> FExpiryCandidates;
    bool FExpiryKnown = false;
    std::unordered_set<int> FWrittenIds;
    std::unordered_map<int, TPackedRow> FStored; // by NUMMER, stored columns
    std::unordered_set<int> FWaiting;            // NUMMERs in the batch
    // Of numbers listed more than once: the stored columns before the first line
    // wrote the article (none for an article that line added), and the columns
    // every line of it set.
    struct TBeforeRun {
        std::optional<TPackedRow> Row;
        std::uint64_t Mask = 0;
    };
    std::unordered_set<int> FRepeated;
    std::unordered_map<int, TBeforeRun> FBeforeRun;
    // Unpacked rows, kept so that their text blocks are used again.
    std::vector<TKolvarValue> FRow, FBefore, FAfter;

    TState FState = TState::None;
    std::vector<TKolvarSQLVar> FCurrent;
    std::vector<bool> FAssigned;
    std::vector<TArticleField> FFields;
    // A few dozen lookups a line, by the names as the rules spell them.
    struct TNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, int, TNameHash, std::equal_to<>> FFieldIndex;
    int FCurrentReservation = -1;

    std::vector<TArticleOp> FArticleOps;
    std::vector<TPurchaseOp> FPurchaseOps;
    int FReservations = 0;
    // The lists and lines the waiting rows come from.
    std::vector<std::string> FOriginLists;
    std::string FOriginText;
    std::optional<TOriginRef> FLastOrigin;
};
