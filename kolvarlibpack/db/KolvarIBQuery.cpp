/*
 * Buffers a whole result set in memory and lets the caller walk and change it. Open fetches the
 * rows into FRows and closes nothing itself; from then on FRecNo picks the current row and LoadRow
 * copies it into FFields. Edits happen in those fields, with the old values held in FOldRow, until
 * Post or Delete runs a statement of UpdateObject and then brings FRows into line. FState decides
 * which calls are allowed, and Open must come before moving or editing.
 */
#include "KolvarIBQuery.h"

#include "KolvarIBError.h"
#include "KolvarProcs.h"
#include "KolvarSQLGen.h"
#include "firebird/FbBackend.h"

namespace {

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            s += '\n';
        s += lines[i];
    }
    return s;
}

} // namespace

struct TKolvarIBQuery::TUpdateStatement {
    // Names gives the parameter name for each "?" of the statement, in order, so values can be
    // looked up again at every execution.
    std::unique_ptr<kolvar::fb::Statement> Statement;
    std::vector<std::string> Names;
};

TKolvarIBQuery::TKolvarIBQuery() = default;

TKolvarIBQuery::~TKolvarIBQuery() {
    // Done here because the base destructor can no longer reach this class's Close and Unprepare;
    // it just unregisters from the database and transaction.
    Close();
    Unprepare();
}

const std::string& TKolvarIBQuery::StatementSQL() const {
    // Rebuilt on each call, so a change to the SQL lines shows up when Prepared compares texts. A
    // reference handed out earlier sees the new text too.
    FJoinedSQL = Join(SQL);
    return FJoinedSQL;
}

void TKolvarIBQuery::Unprepare() {
    TKolvarIBStatement::Unprepare();
    // The update statements were made on the same connection as the select, so they go with it.
    FUpdateStatements.clear();
}

void TKolvarIBQuery::Open() {
    if (Active())
        return;
    Prepare();
    if (!FStatement->HasCursor())
        throw EKolvarIBError("The statement of a query must return rows");
    FStatement->Open(*FTransaction->Handle(), ParamValues());
    FRows.clear();
    std::vector<TKolvarValue> row;
    try {
        // A failure halfway leaves no partial result: the cursor is closed, the rows are dropped
        // and the state is still dsInactive.
        while (FStatement->Fetch(row))
            FRows.push_back(row);
    } catch (...) {
        FStatement->CloseCursor();
        FRows.clear();
        throw;
    }
    // Must be set before First, which refuses an inactive dataset.
    FState = TDataSetState::dsBrowse;
    First();
}

// The prepared statement and the list of fields stay, so opening again with the same text needs no
// new prepare. Works on a query that was not opened as well.
void TKolvarIBQuery::Close() {
    if (FStatement)
        FStatement->CloseCursor();
    FRows.clear();
    FOldRow.clear();
    for (auto& f : FFields)
        f.Clear();
    FRecNo = 0;
    FBof = FEof = true;
    FState = TDataSetState::dsInactive;
}

void TKolvarIBQuery::CheckActive() const {
    if (!Active())
        throw EKolvarIBError("Cannot perform this operation on a closed dataset");
}

void TKolvarIBQuery::LoadRow() {
    // FRecNo is 1-based, so record 1 is FRows[0]; 0 falls through to clearing the fields. Each row
    // must hold at least as many values as there are fields.
    if (FRecNo >= 1 && FRecNo <= static_cast<int>(FRows.size())) {
        const auto& row = FRows[FRecNo - 1];
        for (size_t i = 0; i < FFields.size(); ++i)
            FFields[i].SetValue(row[i]);
    } else {
        for (auto& f : FFields)
            f.Clear();
    }
}

std::vector<TKolvarValue> TKolvarIBQuery::CurrentValues() const {
    std::vector<TKolvarValue> values;
    values.reserve(FFields.size());
    for (const auto& f : FFields)
        values.push_back(f.Value());
    return values;
}

void TKolvarIBQuery::First() {
    CheckActive();
    // Unposted changes are dropped here, whereas Next posts them.
    if (FState != TDataSetState::dsBrowse)
        Cancel();
    FRecNo = FRows.empty() ? 0 : 1;
    FBof = true;
    FEof = FRows.empty();
    LoadRow();
}

void TKolvarIBQuery::Next() {
    CheckActive();
    if (FState != TDataSetState::dsBrowse)
        Post();
    if (FRecNo < static_cast<int>(FRows.size())) {
        ++FRecNo;
        FBof = false;
        FEof = false;
        LoadRow();
    } else {
        // The position stays on the last row. With two rows, the second Next after First leaves
        // FRecNo at 2, sets FEof and keeps the fields filled.
        FEof = true;
    }
}

bool TKolvarIBQuery::IsEmpty() const {
    return Bof() && Eof();
}

void TKolvarIBQuery::Append() {
    CheckActive();
    if (!UpdateObject)
        throw EKolvarIBError("Cannot modify a read-only dataset");
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Post();
    // An insert has no old row, so OLD_ parameters in its statement get empty values. FRecNo is
    // left alone, which lets Cancel return to the row that was current.
    FOldRow.assign(FFields.size(), std::monostate{});
    for (auto& f : FFields)
        f.Clear();
    FState = TDataSetState::dsInsert;
}

void TKolvarIBQuery::Edit() {
    CheckActive();
    if (!UpdateObject)
        throw EKolvarIBError("Cannot modify a read-only dataset");
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    // There is no row to edit in an empty result, so the edit becomes an insert.
    if (FRows.empty()) {
        Append();
        return;
    }
    FOldRow = FRows[FRecNo - 1];
    FState = TDataSetState::dsEdit;
}

void TKolvarIBQuery::ExecUpdate(const std::vector<std::string>& sql,
                                const std::vector<TKolvarValue>& oldRow) {
    const std::string joined = Join(sql);
    if (joined.find_first_not_of(" \t\r\n") == std::string::npos)
        throw EKolvarIBError("Cannot modify a read-only dataset");
    FTransaction->CheckInTransaction();
    // Statements are cached by their text, so posting many rows prepares once. An entry that is no
    // longer valid is built anew.
    auto& slot = FUpdateStatements[joined];
    if (!slot || !slot->Statement->Valid()) {
        auto u = std::make_unique<TUpdateStatement>();
        const std::string text = PositionalSQL(joined, u->Names);
        u->Statement = std::make_unique<kolvar::fb::Statement>(*FDatabase->Handle(),
                                                               *FTransaction->Handle(), text);
        slot = std::move(u);
    }
    std::vector<TKolvarValue> values;
    values.reserve(slot->Names.size());
    for (const std::string& name : slot->Names) {
        // With fields ID and NAME, :OLD_ID takes ID from oldRow and :NAME takes the field's
        // present value. The upper-case prefix is enough because PositionalSQL upper-cases the
        // names. A name without a matching field gets a default value.
        const bool old = name.rfind("OLD_", 0) == 0;
        const std::string fieldName = old ? name.substr(4) : name;
        TKolvarValue v;
        for (size_t i = 0; i < FFields.size(); ++i) {
            if (SameTextAscii(FFields[i].Name(), fieldName)) {
                v = old ? (i < oldRow.size() ? oldRow[i] : TKolvarValue{}) : FFields[i].Value();
                break;
            }
        }
        values.push_back(std::move(v));
    }
    slot->Statement->Execute(*FTransaction->Handle(), values);
}

void TKolvarIBQuery::Post() {
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EKolvarIBError("Dataset not in edit or insert mode");
    if (!UpdateObject)
        throw EKolvarIBError("Cannot modify a read-only dataset");
    // The database goes first. If the statement throws, FRows, FOldRow and the state are
    // unchanged, so the caller can correct the fields and post again, or cancel.
    if (FState == TDataSetState::dsInsert) {
        ExecUpdate(UpdateObject->InsertSQL, FOldRow);
        FRows.push_back(CurrentValues());
        FRecNo = static_cast<int>(FRows.size());
    } else {
        ExecUpdate(UpdateObject->ModifySQL, FOldRow);
        FRows[FRecNo - 1] = CurrentValues();
    }
    FBof = FRows.size() == 1;
    FEof = false;
    FOldRow.clear();
    FState = TDataSetState::dsBrowse;
}

void TKolvarIBQuery::Cancel() {
    // Does nothing outside an edit or insert, so First and Delete may call it in either case.
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    FOldRow.clear();
    FState = TDataSetState::dsBrowse;
    LoadRow();
}

void TKolvarIBQuery::Delete() {
    CheckActive();
    // The new row exists in the fields alone, so dropping it needs no statement.
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (FRows.empty())
        throw EKolvarIBError("Cannot perform this operation on an empty dataset");
    if (!UpdateObject)
        throw EKolvarIBError("Cannot modify a read-only dataset");
    // Puts the stored values back into the fields, so that plain and OLD_ parameters of the delete
    // both describe the row as last stored.
    Cancel();
    ExecUpdate(UpdateObject->DeleteSQL, FRows[FRecNo - 1]);
    FRows.erase(FRows.begin() + (FRecNo - 1));
    // The following row moves into the freed place. Deleting record 3 of 3 steps back to 2,
    // deleting 2 of 3 stays at 2, and deleting the last one left gives 0, which clears the fields.
    if (FRecNo > static_cast<int>(FRows.size()))
        FRecNo = static_cast<int>(FRows.size());
    FEof = FRows.empty();
    FBof = FRecNo <= 1;
    LoadRow();
}

// Gives nullptr for an unknown name, where FieldByName throws. The pointer goes into FFields,
// which a new prepare rebuilds, so don't keep it across one.
TKolvarSQLVar* TKolvarIBQuery::FindField(const std::string& name) {
    for (auto& f : FFields)
        if (SameTextAscii(f.Name(), name))
            return &f;
    return nullptr;
}

void TKolvarIBQuery::GenerateSQLFromModel(const std::string& aTableName, const std::string& aWhere,
                                          const TKolvarDatamodel* aDataModel, bool aWithBlobs) {
    KolvarGenerateSelectSQL(SQL, "TKolvarIBQuery", aTableName, aWhere, aDataModel, aWithBlobs);
}
