#pragma once
// Writes many rows of one table in few round trips. Inserts and updates are
// queued in order and sent as EXECUTE BLOCK statements that carry up to
// RowsPerStatement rows each, prepared once and kept; a block of inserts alone
// carries only the columns some of them has a value for, a block of updates
// alone only the columns they change, and then more rows (up to 80) where that
// keeps it within the values of a block of all columns. In a block of one kind,
// a column whose value is the same in every row travels once (the source, the
// flags, the time of the change); only columns that differ between the rows of
// a flush travel with each row. A few rows of one kind among many of the other
// end the block, in a block of their own kind; a block of both kinds and all
// columns is made only once such rows are many. A block has one
// handler for all its rows: a row the database refuses (a constraint, a
// trigger, a row another transaction holds) is undone, and the block stops
// there and answers with the row and the server's error code; the rows after
// it go on in a block of their own. The refused row is reported back by its
// place in the queue.
//
// An embedded database has no round trip to save: there each row is one plain
// prepared INSERT, or an UPDATE of just its changed columns, and the statement's
// own savepoint undoes a refused row. What is refused and reported is the same.
//
// @code
//   TKolvarBatchWriter w(&db, &tr, "INKOOP", "INKOOP_ID",
//                        {"INKOOP_ID", "ARTIKEL_ID", "AANTAL", "INKOOPPRIJS"});
//   w.AddInsert({std::int64_t{7}, std::int64_t{12}, std::int64_t{1}, price});
//   w.AddUpdate({std::int64_t{8}, {}, std::int64_t{5}, {}}, 0b0100); // AANTAL only
//   for (int refused : w.Flush()) ...     // places in the queue, in order
//   // or, with the server's error code of each refused row:
//   for (const TKolvarRefusedRow& r : w.FlushWithReasons()) ...
// @endcode

#include "KolvarIBSQL.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A row the database refused: its place in the queue and the server's error code
// (GDSCODE; SQLCODE when the server gave none, -1 when it gave neither).
class EKolvarIBError;

struct TKolvarRefusedRow {
    int Place;
    std::int64_t Code;
};

class TKolvarBatchWriter {
public:
    // How the rows travel. Auto: one by one on an embedded database, in blocks
    // over a network.
    enum class TForm { Auto, Block, Row };

    // Columns as the table names them; the key among them. An update sets only
    // the columns its mask names (bit i for Columns[i]), so at most 63 columns.
    TKolvarBatchWriter(TKolvarDatabase* aDatabase, TIBTransaction* aTransaction,
                       std::string aTableName, std::string aKeyField,
                       std::vector<std::string> aColumns, int aRowsPerStatement = 64);
    ~TKolvarBatchWriter();
    TKolvarBatchWriter(const TKolvarBatchWriter&) = delete;
    TKolvarBatchWriter& operator=(const TKolvarBatchWriter&) = delete;

    const std::vector<std::string>& Columns() const { return FColumns; }
    int ColumnIndex(const std::string& name) const; // -1 when not among them

    // An insert of all columns; a null value is written as NULL.
    void AddInsert(std::vector<TKolvarValue> values);
    // An update of the row with values[key]: the columns of changedMask.
    void AddUpdate(std::vector<TKolvarValue> values, std::uint64_t changedMask);
    // As AddInsert and AddUpdate, filled in place: a row of the column count whose
    // buffers an earlier flush used, so that their text keeps its memory.
    std::vector<TKolvarValue>& QueueInsert();
    std::vector<TKolvarValue>& QueueUpdate(std::uint64_t changedMask);
    int Pending() const { return static_cast<int>(FPending); }

    // Sends the queue and empties it; returns the refused places, in order. A
    // failure of the statement itself (a lost connection) raises and leaves the
    // queue for nobody: the transaction is lost anyway.
    std::vector<int> Flush();
    // As Flush, with the server's error code of each refused row.
    std::vector<TKolvarRefusedRow> FlushWithReasons();
    // Called after each block that brings a flush RowsPerStatement rows further,
    // and after the last, however the rows went, so the caller can keep a window
    // alive.
    std::function<void()> AfterStatement;
    // Called at the end of a flush for each row the database took, in the order
    // they were queued: an insert (mask kAllColumns) or an update (its mask),
    // with the values as they were given.
    using TRowWritten = std::function<void(bool inserted, std::uint64_t mask,
                                           const std::vector<TKolvarValue>& values)>;
    TRowWritten AfterRow;
    // Statements executed so far; the rows after a refused one take another.
    long long StatementsSent() const { return FSent; }
    TForm Form = TForm::Auto;

    // What a block carries: inserts and updates of all columns; inserts alone
    // (kInsertsOnly and the columns sent, the others NULL); or (without
    // kInsertsOnly) updates alone that change no other columns than these.
    static constexpr std::uint64_t kAllColumns = ~std::uint64_t{0};
    static constexpr std::uint64_t kInsertsOnly = std::uint64_t{1} << 63;
    static constexpr bool UpdatesOnly(std::uint64_t shape) { return !(shape & kInsertsOnly); }
    // The statement text for n rows; exposed for tests.
    // shared: the columns whose one value serves every row (blocks of one kind).
    std::string BatchSQL(int rows, std::uint64_t shape = kAllColumns,
                         std::uint64_t shared = 0) const;

private:
    struct TQueued {
        int Kind; // 1 insert, 2 update
        std::uint64_t Mask;
        std::vector<TKolvarValue> Values;
    };
    struct TStatement {
        int Rows;
        std::uint64_t Shape;
        std::uint64_t Shared;
        std::unique_ptr<TKolvarIBSQL> SQL;
        std::vector<TKolvarSQLVar*> Params;
    };
    // The rows of the next block from a place in the queue, and the statement size.
    std::pair<size_t, int> NextBlock(size_t from);
    void Send(size_t from, size_t count, int size, std::vector<TKolvarRefusedRow>& refused);
    static bool Refusal(const EKolvarIBError& e);
    int BlockRows() const;
    void SendRows(size_t from, size_t count, std::vector<TKolvarRefusedRow>& refused);
    // A block for rows of shape whose shared columns are among same, the columns
    // alike in every row.
    TStatement& StatementFor(int rows, std::uint64_t shape, std::uint64_t shared,
                             std::uint64_t same);
    // The place of the block kept for rows, shape and shared columns: that very
    // one, or else the one of its kind with the fewest values a row that has its
    // columns and shares only columns of same (-1: none); and how many blocks of
    // its kind there are.
    std::pair<int, int> Kept(int rows, std::uint64_t shape, std::uint64_t shared,
                             std::uint64_t same) const;
    // The columns whose value is the same in every row of kind (1 insert, 2
    // update) among count rows from a place; an update counts only the columns
    // it sets.
    std::uint64_t Same(size_t from, size_t count, int kind) const;
    // The columns a block of count rows from a place may send once: those alike
    // in its rows that have not differed within a flush before.
    std::uint64_t SharedColumns(size_t from, size_t count, int kind, std::uint64_t shape,
                                std::uint64_t& same) const;
    TStatement& RowStatementFor(const TQueued& row);
    TStatement Prepared(std::string sql, int rows);

    TKolvarDatabase* FDatabase;
    TIBTransaction* FTransaction;
    std::string FTable, FKey;
    std::vector<std::string> FColumns;
    int FKeyIndex = -1;
    int FRowsPerStatement;
    TQueued& Queued(int kind, std::uint64_t mask);
    // The first FPending entries wait; the rest keep their buffers for later rows.
    std::vector<TQueued> FQueue;
    size_t FPending = 0;
    std::vector<const TKolvarValue*> FRefs; // a statement's values in its order
    std::vector<TKolvarValue> FMasks;       // a block's update masks
    // Columns whose values differed between rows of inserts ([0]) and of updates
    // ([1]) within a flush: they travel with each row, so that the blocks kept
    // serve the next flushes too.
    std::uint64_t FVaried[2] = {0, 0};
    int FKindBreaks = 0; // blocks ended where the kind of row changed
    // Prepared once per size and shape.
    std::vector<TStatement> FStatements;
    // One by one: the insert, and an update per set of changed columns.
    std::unique_ptr<TStatement> FInsert;
    std::map<std::uint64_t, TStatement> FUpdates;
    long long FSent = 0;
};
