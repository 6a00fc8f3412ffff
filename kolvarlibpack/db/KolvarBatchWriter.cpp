#include "KolvarBatchWriter.h"

#include "KolvarDbErrors.h"
#include "KolvarErrors.h"
#include "KolvarIBError.h"

#include <algorithm>
#include <array>
#include <bit>
#include <tuple>

namespace {

const char* const kClass = "TKolvarBatchWriter";

// Names go into the statement text: only plain identifiers are taken.
bool PlainIdentifier(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9'))
        return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
            return false;
    return true;
}

// A block's rows run inline, with one handler for all: a refused row is undone
// by its own statement, the block stops there and answers with its place and
// the server's error code (-1 and 0 when every row was stored).
const char* const kBlockStart = ")\nRETURNS (R INTEGER, E INTEGER)\nAS\nBEGIN\n  E = 0;\n  BEGIN\n";
const char* const kBlockEnd =
    "    R = -1;\n    WHEN ANY DO\n"
    "      E = IIF(GDSCODE <> 0, GDSCODE, IIF(SQLCODE <> 0, SQLCODE, -1));\n"
    "  END\n  SUSPEND;\nEND";

// A writer keeps at most this many blocks of inserts, and of updates, of a set
// of columns.
constexpr int kForms = 8;

// Each insert and update in a block is a context of the table, and a statement
// has at most 256 of them.
constexpr int kMaxBlockRows = 80;

// Blocks a writer ends where the kind of row changes before it makes the block
// of both kinds.
constexpr int kKindBreaks = 64;

// The last statement of a flush is padded with empty rows up to the full size:
// each compiled statement holds megabytes in the server, so one size serves all.
int StatementSize(int rows, int max) {
    return rows <= 4 ? 4 : max;
}

} // namespace

TKolvarBatchWriter::TKolvarBatchWriter(TKolvarDatabase* aDatabase, TIBTransaction* aTransaction,
                                       std::string aTableName, std::string aKeyField,
                                       std::vector<std::string> aColumns, int aRowsPerStatement)
    : FDatabase(aDatabase), FTransaction(aTransaction), FTable(std::move(aTableName)),
      FKey(std::move(aKeyField)), FColumns(std::move(aColumns)),
      FRowsPerStatement(aRowsPerStatement) {
    KolvarAssert(FDatabase != nullptr, kClass, ".Create: aDatabase mag niet nil zijn.");
    KolvarAssert(FTransaction != nullptr, kClass, ".Create: aTransaction mag niet nil zijn.");
    KolvarAssert(PlainIdentifier(FTable) && PlainIdentifier(FKey), kClass,
                 ".Create: ongeldige tabel- of sleutelnaam.");
    KolvarAssert(!FColumns.empty() && FColumns.size() <= 63, kClass, ".Create: 1 tot 63 kolommen.");
    KolvarAssert(FRowsPerStatement >= 1, kClass, ".Create: aRowsPerStatement moet positief zijn.");
    for (const std::string& c : FColumns)
        KolvarAssert(PlainIdentifier(c), kClass, ".Create: ongeldige kolomnaam " + c + ".");
    FKeyIndex = ColumnIndex(FKey);
    KolvarAssert(FKeyIndex >= 0, kClass, ".Create: de sleutel hoort bij de kolommen.");
}

TKolvarBatchWriter::~TKolvarBatchWriter() = default;

int TKolvarBatchWriter::ColumnIndex(const std::string& name) const {
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i] == name)
            return static_cast<int>(i);
    return -1;
}

TKolvarBatchWriter::TQueued& TKolvarBatchWriter::Queued(int kind, std::uint64_t mask) {
    if (FPending == FQueue.size())
        FQueue.emplace_back();
    TQueued& q = FQueue[FPending++];
    q.Kind = kind;
    // Only what changes travels: an update leaves the other columns out.
    const std::uint64_t columns = (std::uint64_t{1} << FColumns.size()) - 1;
    q.Mask = kind == 2 ? mask & columns & ~(std::uint64_t{1} << FKeyIndex) : 0;
    return q;
}

void TKolvarBatchWriter::AddInsert(std::vector<TKolvarValue> values) {
    KolvarAssert(values.size() == FColumns.size(), kClass, ".AddInsert: aantal waarden.");
    Queued(1, 0).Values = std::move(values);
}

void TKolvarBatchWriter::AddUpdate(std::vector<TKolvarValue> values, std::uint64_t changedMask) {
    KolvarAssert(values.size() == FColumns.size(), kClass, ".AddUpdate: aantal waarden.");
    Queued(2, changedMask).Values = std::move(values);
}

std::vector<TKolvarValue>& TKolvarBatchWriter::QueueInsert() {
    std::vector<TKolvarValue>& v = Queued(1, 0).Values;
    v.resize(FColumns.size());
    return v;
}

std::vector<TKolvarValue>& TKolvarBatchWriter::QueueUpdate(std::uint64_t changedMask) {
    std::vector<TKolvarValue>& v = Queued(2, changedMask).Values;
    v.resize(FColumns.size());
    return v;
}

std::string TKolvarBatchWriter::BatchSQL(int rows, std::uint64_t shape,
                                         std::uint64_t shared) const {
    const size_t n = FColumns.size();
    const size_t key = static_cast<size_t>(FKeyIndex);
    const bool all = shape == kAllColumns, inserts = !UpdatesOnly(shape);
    const bool updates = all || !inserts;
    const auto in = [&](size_t c) { return all || (shape & (std::uint64_t{1} << c)); };
    // The columns an update sets; the key is what it finds the row by. Inserts
    // alone leave out the columns none of them has a value for.
    const auto set = [&](size_t c) { return c != key && in(c); };
    const auto sent = [&](size_t c) { return inserts ? in(c) : c == key || set(c); };
    const auto once = [&](size_t c) { return c != key && (shared & (std::uint64_t{1} << c)); };
    const auto type = [&](size_t c) { return " TYPE OF COLUMN " + FTable + "." + FColumns[c]; };
    std::string s = "EXECUTE BLOCK (\n";
    bool first = true;
    for (size_t c = 0; c < n; ++c)
        if (sent(c) && once(c)) {
            const std::string v = "S" + std::to_string(c);
            s += (first ? "" : ",") + v + type(c) + "=:" + v;
            first = false;
        }
    for (int r = 0; r < rows; ++r) {
        const std::string R = std::to_string(r);
        std::vector<std::string> p;
        if (inserts)
            p.push_back("K" + R + " SMALLINT=:K" + R);
        if (updates)
            p.push_back("M" + R + " BIGINT=:M" + R);
        for (size_t c = 0; c < n; ++c)
            if (sent(c) && !once(c)) {
                const std::string v = "V" + R + "_" + std::to_string(c);
                p.push_back(v + type(c) + "=:" + v);
            }
        for (size_t i = 0; i < p.size(); ++i)
            s += (first && i == 0 ? "" : i == 0 ? ",\n" : ",") + p[i];
        first = first && p.empty();
    }
    s += kBlockStart;
    std::string columns;
    for (size_t c = 0; c < n; ++c)
        columns += (c ? ", " : "") + FColumns[c];
    for (int r = 0; r < rows; ++r) {
        const std::string R = std::to_string(r);
        const auto v = [&](size_t c) {
            return once(c) ? ":S" + std::to_string(c) : ":V" + R + "_" + std::to_string(c);
        };
        s += "    R = " + R + ";\n";
        if (inserts) {
            s += "    IF (:K" + R + " = 1) THEN\n      INSERT INTO " + FTable + " (" + columns +
                 ")\n      VALUES (";
            for (size_t c = 0; c < n; ++c)
                s += (c ? ", " : "") + (sent(c) ? v(c) : std::string("NULL"));
            s += ");\n";
        }
        if (!updates)
            continue;
        s += inserts ? "    ELSE IF (:K" + R + " = 2) THEN\n"
                     : "    IF (:M" + R + " IS NOT NULL) THEN\n";
        std::string assign;
        for (size_t c = 0; c < n; ++c)
            if (set(c))
                assign += (assign.empty() ? "" : ",\n        ") + FColumns[c] +
                          " = IIF(BIN_AND(:M" + R + ", " + std::to_string(std::uint64_t{1} << c) +
                          ") = 0, " + FColumns[c] + ", " + v(c) + ")";
        // Nothing to change: the row is still written, as in the other forms.
        s += "      UPDATE " + FTable + " SET " + (assign.empty() ? FKey + " = " + FKey : assign) +
             "\n      WHERE " + FKey + " = " + v(key) + ";\n";
    }
    return s + kBlockEnd;
}

TKolvarBatchWriter::TStatement TKolvarBatchWriter::Prepared(std::string sql, int rows) {
    TStatement st{rows, kAllColumns, 0, std::make_unique<TKolvarIBSQL>(), {}};
    st.SQL->SetDatabase(FDatabase);
    st.SQL->SetTransaction(FTransaction);
    st.SQL->SQL = std::move(sql);
    st.SQL->Prepare();
    // Asking for a parameter compares the whole statement text; taken once here.
    for (int i = 0; i < st.SQL->ParamCount(); ++i)
        st.Params.push_back(&st.SQL->Params(i));
    return st;
}

std::pair<int, int> TKolvarBatchWriter::Kept(int rows, std::uint64_t shape, std::uint64_t shared,
                                             std::uint64_t same) const {
    int wider = -1, forms = 0;
    const std::uint64_t columns = shape & ~kInsertsOnly;
    const auto width = [](const TStatement& st) {
        return std::popcount(st.Shape & ~kInsertsOnly & ~st.Shared);
    };
    for (size_t i = 0; i < FStatements.size(); ++i) {
        const TStatement& st = FStatements[i];
        if (st.Rows != rows || !st.SQL->Prepared())
            continue;
        if (st.Shape == shape && st.Shared == shared)
            return {static_cast<int>(i), forms};
        if (st.Shape == kAllColumns || UpdatesOnly(st.Shape) != UpdatesOnly(shape))
            continue;
        ++forms;
        if (((st.Shape & ~kInsertsOnly) & columns) == columns && (st.Shared & ~same) == 0 &&
            (wider < 0 || width(st) < width(FStatements[static_cast<size_t>(wider)])))
            wider = static_cast<int>(i);
    }
    return {wider, forms};
}

std::uint64_t TKolvarBatchWriter::Same(size_t from, size_t count, int kind) const {
    const size_t n = FColumns.size();
    std::array<const TKolvarValue*, 64> first{};
    std::uint64_t differ = 0;
    for (size_t r = from; r < from + count; ++r) {
        const TQueued& q = FQueue[r];
        if (q.Kind != kind)
            continue;
        for (size_t c = 0; c < n; ++c) {
            const std::uint64_t bit = std::uint64_t{1} << c;
            if ((kind == 2 && !(q.Mask & bit)) || (differ & bit))
                continue;
            if (!first[c])
                first[c] = &q.Values[c];
            else if (!(q.Values[c] == *first[c]))
                differ |= bit;
        }
    }
    return ((std::uint64_t{1} << n) - 1) & ~differ;
}

std::uint64_t TKolvarBatchWriter::SharedColumns(size_t from, size_t count, int kind,
                                                std::uint64_t shape, std::uint64_t& same) const {
    same = Same(from, count, kind);
    return shape & ~kInsertsOnly & same & ~FVaried[kind - 1] & ~(std::uint64_t{1} << FKeyIndex);
}

TKolvarBatchWriter::TStatement& TKolvarBatchWriter::StatementFor(int rows, std::uint64_t shape,
                                                                 std::uint64_t shared,
                                                                 std::uint64_t same) {
    std::erase_if(FStatements, [](const TStatement& st) { return !st.SQL->Prepared(); });
    // Updates take the narrowest block kept that has their columns; a new one
    // is made while there are few, the block of all columns after that.
    const auto [kept, forms] = Kept(rows, shape, shared, same);
    if (kept >= 0 && FStatements[static_cast<size_t>(kept)].Shape == shape &&
        FStatements[static_cast<size_t>(kept)].Shared == shared)
        return FStatements[static_cast<size_t>(kept)];
    if (shape != kAllColumns && forms >= kForms)
        return kept >= 0 ? FStatements[static_cast<size_t>(kept)]
                         : StatementFor(rows, kAllColumns, 0, 0);
    TStatement st = Prepared(BatchSQL(rows, shape, shared), rows);
    st.Shape = shape;
    st.Shared = shared;
    FStatements.push_back(std::move(st));
    return FStatements.back();
}

TKolvarBatchWriter::TStatement& TKolvarBatchWriter::RowStatementFor(const TQueued& row) {
    if (row.Kind == 1) {
        if (!FInsert || !FInsert->SQL->Prepared()) {
            std::string cols, params;
            for (size_t c = 0; c < FColumns.size(); ++c) {
                cols += (c ? ", " : "") + FColumns[c];
                params += (c ? ", :V" : ":V") + std::to_string(c);
            }
            FInsert = std::make_unique<TStatement>(
                Prepared("INSERT INTO " + FTable + " (" + cols + ") VALUES (" + params + ")", 1));
        }
        return *FInsert;
    }
    auto it = FUpdates.find(row.Mask);
    if (it == FUpdates.end() || !it->second.SQL->Prepared()) {
        std::string set;
        for (size_t c = 0; c < FColumns.size(); ++c)
            if (row.Mask & (std::uint64_t{1} << c))
                set += (set.empty() ? "" : ", ") + FColumns[c] + " = :V" + std::to_string(c);
        // Nothing to change: the row is still written, as the block form does.
        if (set.empty())
            set = FKey + " = " + FKey;
        TStatement st =
            Prepared("UPDATE " + FTable + " SET " + set + " WHERE " + FKey + " = :K", 1);
        it = FUpdates.insert_or_assign(row.Mask, std::move(st)).first;
    }
    return it->second;
}

void TKolvarBatchWriter::SendRows(size_t from, size_t count,
                                  std::vector<TKolvarRefusedRow>& refused) {
    for (size_t r = from; r < from + count; ++r) {
        TQueued& q = FQueue[r];
        TStatement& st = RowStatementFor(q);
        FRefs.clear();
        if (q.Kind == 1) {
            for (const TKolvarValue& v : q.Values)
                FRefs.push_back(&v);
        } else {
            // The parameters in the order of the text: the changed columns, the key.
            for (size_t c = 0; c < FColumns.size(); ++c)
                if (q.Mask & (std::uint64_t{1} << c))
                    FRefs.push_back(&q.Values[c]);
            FRefs.push_back(&q.Values[FKeyIndex]);
        }
        try {
            st.SQL->ExecQuery(FRefs);
        } catch (const EKolvarIBError& e) {
            if (!Refusal(e))
                throw;
            refused.push_back({static_cast<int>(r),
                               e.IBErrorCode != 0 ? e.IBErrorCode : std::int64_t{e.SQLCode}});
        }
        ++FSent;
    }
}

int TKolvarBatchWriter::BlockRows() const {
    return std::min(FRowsPerStatement, kMaxBlockRows);
}

bool TKolvarBatchWriter::Refusal(const EKolvarIBError& e) {
    // Only what the server refused of the row; anything else (a lost connection,
    // no transaction) ends the flush.
    return (e.IBErrorCode != 0 || e.SQLCode != 0) && DbErrorCause(e) != TDbCause::ConnectionLost;
}

std::pair<size_t, int> TKolvarBatchWriter::NextBlock(size_t from) {
    const size_t block = static_cast<size_t>(BlockRows());
    const size_t count = std::min(FPending - from, block);
    // Updates alone of few columns: a block carries more of them, as long as it
    // carries no more values than a block of all columns does. Over a network
    // the rows of a second run are mostly such updates, and each block is a
    // round trip.
    const size_t most = kMaxBlockRows, values = block * (FColumns.size() + 2);
    std::uint64_t sets = 0;
    size_t run = 0;
    for (; run < most && from + run < FPending; ++run) {
        const TQueued& q = FQueue[from + run];
        const std::uint64_t wider = sets | q.Mask;
        if (q.Kind != 2 || (2 + static_cast<size_t>(std::popcount(wider))) * most > values)
            break;
        sets = wider;
    }
    if (run > block) {
        // Only where a block kept has these columns or another may still be
        // made: the block of all columns is not made at this size.
        const int size = StatementSize(static_cast<int>(run), static_cast<int>(most));
        std::uint64_t same = 0;
        const std::uint64_t shared = SharedColumns(from, run, 2, sets, same);
        if (const auto [kept, forms] = Kept(size, sets, shared, same); kept >= 0 || forms < kForms)
            return {run, size};
    }
    // A few rows of the other kind among many (the known articles in a first
    // import) end a block: the block of both kinds has every column of every row
    // and takes long to prepare. Past some dozens of such ends it pays for itself.
    const int size = StatementSize(static_cast<int>(count), static_cast<int>(block));
    size_t alike = 1;
    while (alike < count && FQueue[from + alike].Kind == FQueue[from].Kind)
        ++alike;
    if (alike < count && FKindBreaks < kKindBreaks && Kept(size, kAllColumns, 0, 0).first < 0) {
        ++FKindBreaks;
        return {alike, StatementSize(static_cast<int>(alike), static_cast<int>(block))};
    }
    return {count, size};
}

void TKolvarBatchWriter::Send(size_t from, size_t count, int size,
                              std::vector<TKolvarRefusedRow>& refused) {
    const size_t n = FColumns.size();
    const size_t key = static_cast<size_t>(FKeyIndex);
    // Inserts alone leave the update out and send only the columns some of them
    // has a value for; updates alone send only the columns they change.
    std::uint64_t sets = 0, values = std::uint64_t{1} << key;
    bool inserts = false, updates = false;
    for (size_t r = 0; r < count; ++r) {
        const TQueued& q = FQueue[from + r];
        (q.Kind == 1 ? inserts : updates) = true;
        if (q.Kind == 2)
            sets |= q.Mask;
        else
            for (size_t c = 0; c < n; ++c)
                if (!std::holds_alternative<std::monostate>(q.Values[c]))
                    values |= std::uint64_t{1} << c;
    }
    const std::uint64_t shape = !inserts ? sets : updates ? kAllColumns : kInsertsOnly | values;
    std::uint64_t same = 0, shared = 0;
    if (inserts != updates)
        shared = SharedColumns(from, count, inserts ? 1 : 2, shape, same);
    TStatement& st = StatementFor(size, shape, shared, same);
    const bool rowsOnly = UpdatesOnly(st.Shape);
    const size_t once = static_cast<size_t>(std::popcount(st.Shared));
    const size_t sent = static_cast<size_t>(std::popcount(st.Shape & ~kInsertsOnly)) - once;
    const size_t perRow = rowsOnly ? 2 + sent : st.Shape == kAllColumns ? n + 2 : 1 + sent;
    static const TKolvarValue kNull{};
    static const TKolvarValue kKinds[] = {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}};
    FRefs.assign(once + static_cast<size_t>(size) * perRow, &kNull);
    FMasks.resize(count);
    // A shared column's value is that of the first row that sends it; the rows
    // that leave it out do not read it.
    const TKolvarValue** head = FRefs.data();
    for (size_t c = 0; c < n; ++c)
        if (st.Shared & (std::uint64_t{1} << c)) {
            for (size_t r = 0; r < count; ++r) {
                const TQueued& q = FQueue[from + r];
                if (q.Kind == 1 || (q.Mask & (std::uint64_t{1} << c))) {
                    *head = &q.Values[c];
                    break;
                }
            }
            ++head;
        }
    for (size_t r = 0; r < count; ++r) {
        const TQueued& q = FQueue[from + r];
        const TKolvarValue** p = FRefs.data() + once + r * perRow;
        FMasks[r] = static_cast<std::int64_t>(q.Mask);
        const auto has = [&](size_t c) {
            return q.Kind == 1 || c == key || (q.Mask & (std::uint64_t{1} << c));
        };
        if (rowsOnly) {
            *p++ = &FMasks[r];
            *p++ = &q.Values[key];
            for (size_t c = 0; c < n; ++c)
                if (c != key && (st.Shape & ~st.Shared & (std::uint64_t{1} << c))) {
                    if (has(c))
                        *p = &q.Values[c];
                    ++p;
                }
        } else if (st.Shape == kAllColumns) {
            *p++ = &kKinds[q.Kind];
            *p++ = &FMasks[r];
            for (size_t c = 0; c < n; ++c, ++p)
                if (has(c))
                    *p = &q.Values[c];
        } else {
            *p++ = &kKinds[q.Kind];
            for (size_t c = 0; c < n; ++c)
                if (st.Shape & ~st.Shared & (std::uint64_t{1} << c))
                    *p++ = &q.Values[c];
        }
    }
    // The block's one row comes back with the request itself.
    st.SQL->ExecQuery(FRefs);
    ++FSent;
    const std::int64_t at = st.SQL->Eof() ? -2 : st.SQL->Fields(0).AsInt64();
    const std::int64_t code = st.SQL->Eof() ? 0 : st.SQL->Fields(1).AsInt64();
    if (at == -1 && code == 0)
        return;
    if (at < 0 || static_cast<size_t>(at) >= count || code == 0)
        throw EKolvarIbDatabaseError(
            "Onverwacht antwoord van de database bij het wegschrijven in " + FTable + ".");
    // The rows before the refused one are stored, the refused one is undone, and
    // the rows after it go on.
    const size_t bad = static_cast<size_t>(at);
    refused.push_back({static_cast<int>(from + bad), code});
    if (bad + 1 < count)
        Send(from + bad + 1, count - bad - 1, size, refused);
}

std::vector<int> TKolvarBatchWriter::Flush() {
    std::vector<int> places;
    for (const TKolvarRefusedRow& r : FlushWithReasons())
        places.push_back(r.Place);
    return places;
}

std::vector<TKolvarRefusedRow> TKolvarBatchWriter::FlushWithReasons() {
    std::vector<TKolvarRefusedRow> refused;
    struct Clear {
        size_t& pending;
        ~Clear() { pending = 0; }
    } clear{FPending};
    const bool rows = Form == TForm::Row || (Form == TForm::Auto && FDatabase->IsEmbedded());
    const size_t each = static_cast<size_t>(FRowsPerStatement);
    if (!rows)
        for (int kind : {1, 2})
            FVaried[kind - 1] |= ~Same(0, FPending, kind);
    for (size_t from = 0, since = 0; from < FPending;) {
        size_t count = std::min(FPending - from, each);
        if (rows) {
            SendRows(from, count, refused);
        } else {
            int size = 0;
            std::tie(count, size) = NextBlock(from);
            Send(from, count, size, refused);
        }
        from += count;
        since += count;
        if (since >= each || from == FPending) {
            since = 0;
            if (AfterStatement)
                AfterStatement();
        }
    }
    if (AfterRow) {
        // Refused places come in the order of the queue.
        auto next = refused.begin();
        for (size_t r = 0; r < FPending; ++r) {
            if (next != refused.end() && static_cast<size_t>(next->Place) == r) {
                ++next;
                continue;
            }
            const TQueued& q = FQueue[r];
            AfterRow(q.Kind == 1, q.Kind == 1 ? kAllColumns : q.Mask, q.Values);
        }
    }
    return refused;
}
