#include "KolvarBatchWriter.h"

#include "KolvarDbErrors.h"
#include "KolvarErrors.h"
#include "KolvarIBError.h"

#include <algorithm>
#include <charconv>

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
    q.Mask = kind == 2 ? mask & ~(std::uint64_t{1} << FKeyIndex) : 0;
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

std::string TKolvarBatchWriter::BatchSQL(int rows) const {
    const size_t n = FColumns.size();
    auto type = [&](size_t c) { return " TYPE OF COLUMN " + FTable + "." + FColumns[c]; };
    std::string s = "EXECUTE BLOCK (\n";
    for (int r = 0; r < rows; ++r) {
        const std::string R = std::to_string(r);
        s += (r ? ",\n" : "") + ("K" + R + " SMALLINT=:K" + R + ",M" + R + " BIGINT=:M" + R);
        for (size_t c = 0; c < n; ++c) {
            const std::string v = "V" + R + "_" + std::to_string(c);
            s += "," + v + type(c) + "=:" + v;
        }
    }
    // The server's error code of each row that was sent, 0 when it was stored,
    // each followed by a comma.
    s += ")\nRETURNS (R VARCHAR(" + std::to_string(rows * 12) + "))\nAS\n";
    s += "DECLARE PROCEDURE W (K SMALLINT, M BIGINT";
    for (size_t c = 0; c < n; ++c)
        s += ", C" + std::to_string(c) + type(c);
    s += ")\nRETURNS (E INTEGER)\nAS\nBEGIN\n  E = 0;\n  IF (K = 1) THEN\n    INSERT INTO " +
         FTable + " (";
    for (size_t c = 0; c < n; ++c)
        s += (c ? ", " : "") + FColumns[c];
    s += ")\n    VALUES (";
    for (size_t c = 0; c < n; ++c)
        s += (c ? ", :C" : ":C") + std::to_string(c);
    s += ");\n  ELSE\n    UPDATE " + FTable + " SET ";
    bool first = true;
    for (size_t c = 0; c < n; ++c) {
        if (static_cast<int>(c) == FKeyIndex)
            continue;
        const std::string bit = std::to_string(std::uint64_t{1} << c);
        s += (first ? "" : ",\n      ") + FColumns[c] + " = IIF(BIN_AND(:M, " + bit + ") = 0, " +
             FColumns[c] + ", :C" + std::to_string(c) + ")";
        first = false;
    }
    s += "\n    WHERE " + FKey + " = :C" + std::to_string(FKeyIndex) + ";\n";
    s += "  WHEN ANY DO\n    E = IIF(GDSCODE <> 0, GDSCODE, IIF(SQLCODE <> 0, SQLCODE, -1));\n"
         "END\nDECLARE E INTEGER;\nBEGIN\n  R = '';\n";
    for (int r = 0; r < rows; ++r) {
        const std::string R = std::to_string(r);
        s += "  IF (:K" + R + " > 0) THEN\n  BEGIN\n    EXECUTE PROCEDURE W(:K" + R + ", :M" + R;
        for (size_t c = 0; c < n; ++c)
            s += ", :V" + R + "_" + std::to_string(c);
        s += ") RETURNING_VALUES :E;\n    R = R || E || ',';\n  END\n";
    }
    s += "  SUSPEND;\nEND";
    return s;
}

TKolvarBatchWriter::TStatement TKolvarBatchWriter::Prepared(std::string sql, int rows) {
    TStatement st{rows, std::make_unique<TKolvarIBSQL>(), {}};
    st.SQL->SetDatabase(FDatabase);
    st.SQL->SetTransaction(FTransaction);
    st.SQL->SQL = std::move(sql);
    st.SQL->Prepare();
    // Asking for a parameter compares the whole statement text; taken once here.
    for (int i = 0; i < st.SQL->ParamCount(); ++i)
        st.Params.push_back(&st.SQL->Params(i));
    return st;
}

TKolvarBatchWriter::TStatement& TKolvarBatchWriter::StatementFor(int rows) {
    for (TStatement& st : FStatements)
        if (st.Rows == rows && st.SQL->Prepared())
            return st;
    std::erase_if(FStatements, [rows](const TStatement& st) { return st.Rows == rows; });
    FStatements.push_back(Prepared(BatchSQL(rows), rows));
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
            // Only what the server refused of this row; anything else (a lost
            // connection, no transaction) ends the flush as it would a block.
            if (e.IBErrorCode == 0 && e.SQLCode == 0)
                throw;
            if (DbErrorCause(e) == TDbCause::ConnectionLost)
                throw;
            refused.push_back({static_cast<int>(r),
                               e.IBErrorCode != 0 ? e.IBErrorCode : std::int64_t{e.SQLCode}});
        }
        ++FSent;
    }
}

void TKolvarBatchWriter::Send(size_t from, size_t count, std::vector<TKolvarRefusedRow>& refused) {
    const int size = StatementSize(static_cast<int>(count), FRowsPerStatement);
    TStatement& st = StatementFor(size);
    const size_t n = FColumns.size();
    for (int r = 0; r < size; ++r) {
        TKolvarSQLVar* const* p = st.Params.data() + static_cast<size_t>(r) * (n + 2);
        if (static_cast<size_t>(r) < count) {
            TQueued& q = FQueue[from + r];
            p[0]->SetAsInteger(q.Kind);
            p[1]->SetAsInt64(static_cast<std::int64_t>(q.Mask));
            for (size_t c = 0; c < n; ++c) {
                if (q.Kind == 2 && static_cast<int>(c) != FKeyIndex &&
                    !(q.Mask & (std::uint64_t{1} << c)))
                    p[2 + c]->Clear();
                else
                    p[2 + c]->SetValue(std::move(q.Values[c]));
            }
        } else {
            for (size_t c = 0; c < n + 2; ++c)
                p[c]->Clear();
        }
    }
    st.SQL->ExecQuery();
    const std::string result = st.SQL->Eof() ? std::string() : st.SQL->Fields(0).AsString();
    st.SQL->Close();
    ++FSent;
    const auto unexpected = [this] {
        return EKolvarIbDatabaseError(
            "Onverwacht antwoord van de database bij het wegschrijven in " + FTable + ".");
    };
    size_t pos = 0;
    for (size_t r = 0; r < count; ++r) {
        const size_t comma = result.find(',', pos);
        if (comma == std::string::npos || comma == pos)
            throw unexpected();
        std::int64_t code = 0;
        const auto [end, ec] = std::from_chars(result.data() + pos, result.data() + comma, code);
        if (ec != std::errc() || end != result.data() + comma)
            throw unexpected();
        if (code != 0)
            refused.push_back({static_cast<int>(from + r), code});
        pos = comma + 1;
    }
    if (pos != result.size())
        throw unexpected();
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
    for (size_t from = 0; from < FPending; from += FRowsPerStatement) {
        const size_t count = std::min(FPending - from, static_cast<size_t>(FRowsPerStatement));
        if (rows)
            SendRows(from, count, refused);
        else
            Send(from, count, refused);
        if (AfterStatement)
            AfterStatement();
    }
    return refused;
}
