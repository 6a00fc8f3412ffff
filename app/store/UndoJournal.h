#pragma once
// What a run changed in ARTIKEL, INKOOP and ADRESBOEK, completely enough to put
// it back: for every row the run inserted, updated or deleted, its key and the
// value of every column before and after. Beside the run's log as its undo file
// ("herstelbestand"): written and made durable before the commit, marked as
// committed only after it, with the database it belongs to and a checksum, so
// that a damaged, edited, incomplete or foreign file can be refused.
//
// @code
//   TUndoJournal journal;
//   journal.TakeBefore(db, tr);          // before the run's first change
//   writer.AfterRow = journal.Writes("ARTIKEL", writer.Columns());
//   ...the run...                        // journal.Reread(...) what else it changed
//   journal.WriteChanges(db, tr, path, "run stem");   // before the commit; durable
//   tr.Commit();
//   journal.MarkCommitted(path);
// @endcode

#include "KolvarBatchWriter.h"
#include "kolvardatabase.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TUndoJournal {
public:
    TUndoJournal();
    ~TUndoJournal();
    TUndoJournal(const TUndoJournal&) = delete;
    TUndoJournal& operator=(const TUndoJournal&) = delete;
    class TJournalFile;

    static constexpr const char* kFormat = "artikelen-inlezen herstelbestand 1";

    // Reads the rows the run may change as they are now: the articles of the
    // suppliers' sources and those the preparation clears, their purchase rows,
    // the address book. Beside the run, on a connection of its own, in a snapshot
    // taken before this returns, so the run goes on meanwhile; where no second
    // connection can be made, here, in the run's transaction.
    void TakeBefore(TKolvarDatabase& db, TIBTransaction& tr);
    // What a writer of the run writes into table from now on, as the database
    // takes it: the values after of those rows then follow from it, without
    // reading them back. A table whose rows the database may change beyond what
    // is written (triggers, defaults, computed columns) is read back instead.
    TKolvarBatchWriter::TRowWritten Writes(const std::string& table,
                                           const std::vector<std::string>& columns);
    // Rows of table the run changed by other means: read back at the end.
    void Reread(const std::string& table, const std::vector<std::int64_t>& keys);
    // For tests: the values after that follow from the writes are held against
    // the rows read back, and a difference ends the process, as does a written
    // row that cannot be followed.
    static inline bool CheckAfterValues = false;
    // An undo knows every row it writes, before and after, and writes them as it
    // goes: Open, then Add for each row, then Close before the commit (durable;
    // raises when that fails), then MarkCommitted.
    struct TTableSpec {
        std::string Name, Key;
        std::vector<std::string> Columns;
    };
    void Open(const std::filesystem::path& file, const std::string& database,
              const std::string& run, const std::vector<TTableSpec>& tables);
    // op: I inserted (no before), U updated, D deleted (no after).
    void Add(std::string_view table, char op, std::int64_t id, std::string_view before,
             std::string_view after);
    bool IsOpen() const { return FOut != nullptr; }
    // Returns the number of rows.
    std::size_t Close();
    // The database as the file names it: its file on the server and when it was made.
    static std::string DatabaseName(TKolvarDatabase& db, TIBTransaction& tr);
    // Compares with what this transaction has written or deleted since and writes
    // every changed row to file, with the database's name and a checksum, flushed
    // to disk; raises when that fails. Returns the number of rows. The file
    // cannot be applied until MarkCommitted.
    std::size_t WriteChanges(TKolvarDatabase& db, TIBTransaction& tr,
                             const std::filesystem::path& file, const std::string& run);
    // Appends the mark that the run's commit succeeded, and flushes it.
    static void MarkCommitted(const std::filesystem::path& file);
    // Appends a line after the checksum and flushes it to disk; raises, saying
    // what the file could not be marked as, when that fails.
    static void AppendMark(const std::filesystem::path& file, const std::string& line,
                           const char* as);

    // A value as the file holds it, and back.
    static std::string Encode(const TKolvarValue& v);
    static void EncodeTo(std::string& out, const TKolvarValue& v);
    static TKolvarValue Decode(std::string_view text);
    // The tab-separated fields of a line or of a row's values, as views of it; an
    // empty text is one empty field.
    static std::vector<std::string_view> Fields(std::string_view text);
    static void FieldsInto(std::string_view text, std::vector<std::string_view>& fields);

private:
    struct TTable {
        std::string Name, Key, Where;
        std::vector<std::string> Columns;
        // Each row's values as the file holds them, tab-separated: a run's second
        // pass holds tens of thousands of rows, and this is their smallest form.
        std::unordered_map<std::int64_t, std::string_view> Before;
        std::vector<std::int64_t> Keys; // of Before, in key order
    };
    // Copies text into FTexts, whose blocks never move.
    std::string_view Keep(const std::string& text);
    void ReadBefore(TKolvarDatabase& db, TIBTransaction& tr);
    // Each row of the table with one of keys, what columns: by a lookup each, by
    // lists of keys over a network, or, for many keys, all rows.
    static void ByKey(TKolvarDatabase& db, TIBTransaction& tr, const TTable& t,
                      const std::string& what, const std::vector<std::int64_t>& keys,
                      const std::function<void(TKolvarIBSQL&, int key)>& row);
    // Those of keys that the table still has.
    static std::unordered_set<std::int64_t> Present(TKolvarDatabase& db, TIBTransaction& tr,
                                                    const TTable& t,
                                                    const std::vector<std::int64_t>& keys);
    // Waits for the read beside the run, and raises what ended it.
    void AwaitBefore();
    std::vector<TTable> FTables;
    std::deque<std::string> FTexts;
    // A table's rows as the run's writers wrote them.
    struct TColumnType {
        int Type = 0, Scale = 0;
        bool Derived = false; // a default or computed value
    };
    struct TWritten {
        bool Inserted = false;
        // An insert's whole row; what was written after, as "column:value" lines.
        std::string_view Row, Changes;
    };
    struct TAfter {
        std::string Name;
        bool Usable = false, Followed = false;
        std::vector<std::string> Columns;
        std::vector<TColumnType> Types;
        std::unordered_map<std::int64_t, TWritten> Rows;
        std::vector<std::int64_t> Reread;
        std::deque<std::string> Texts;
        // Each written column's place in Columns; each column's place among the
        // written ones; the key's among them.
        std::vector<int> At, From;
        int Key = -1;
    };
    std::vector<TAfter> FAfter;
    void ReadColumnTypes(TKolvarDatabase& db, TIBTransaction& tr);
    using TTake = std::function<void(std::int64_t, std::string_view)>;
    // Whether the rows after of a table follow from its writes.
    bool Followed(std::size_t table) const;
    // Those rows, by key: what was read back, or what was written.
    struct TFollowedRow {
        std::int64_t Id;
        const TWritten* Written; // none: read back
        std::string_view Reread;
    };
    std::vector<TFollowedRow> FollowedRows(TKolvarDatabase& db, TIBTransaction& tr,
                                           std::size_t table);
    // A row's values after, in the file's form, made in m.
    struct TMerge;
    static std::string_view AfterOf(const TTable& t, const TFollowedRow& row, TMerge& m);
    // Writes the rows that changed to the file, and into seen when given; returns
    // the keys of the rows before that were not written.
    std::vector<std::int64_t> WriteFollowed(std::size_t table,
                                            const std::vector<TFollowedRow>& rows,
                                            std::map<std::int64_t, std::string>* seen);
    // What the transaction wrote into the table, read back, by key.
    static void ReadBack(TKolvarDatabase& db, TIBTransaction& tr, const TTable& t,
                         const TTake& take);
    static void CheckAgainstReadBack(TKolvarDatabase& db, TIBTransaction& tr, const TTable& t,
                                     const std::map<std::int64_t, std::string>& followed);
    // The read beside the run: its connection and thread, gone before FTables.
    struct TBeside;
    std::unique_ptr<TBeside> FBeside;
    // A row written into FAfter[table], on the follower's thread.
    void Follow(std::size_t table, bool inserted, std::uint64_t mask,
                const std::vector<TKolvarValue>& values);
    // A written row of the table that cannot be followed: its rows after are
    // read back instead (in tests, the process ends).
    void Unfollowable(std::size_t table, bool inserted);
    std::unique_ptr<TJournalFile> FOut;
    std::size_t FRows = 0;
    std::string FLine;
    std::string FWrite; // the follower's
    std::string FDatabase;
    // Follows the writes beside the run; gone before FAfter.
    class TFollower;
    std::unique_ptr<TFollower> FFollower;
    // What the file was made of, freed beside the run.
    std::vector<std::jthread> FDisposals;
};
