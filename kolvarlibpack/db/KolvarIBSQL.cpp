/*
 * Runs a statement without buffering and exposes one row at a time through the fields. ExecQuery
 * prepares, closes the previous cursor and either opens a new one, which Next then reads through
 * FetchRow, or goes through Execute, which puts a single output row in the fields. FEof ties these
 * together: Next stops on it and Close sets it. The static helpers set up an object on the
 * caller's running transaction or on one it owns; an owned transaction still running at
 * destruction is committed.
 */
#include "KolvarIBSQL.h"

#include "KolvarErrors.h"
#include "KolvarIBError.h"
#include "firebird/FbBackend.h"

TKolvarIBSQL::TKolvarIBSQL() = default;

TKolvarIBSQL::~TKolvarIBSQL() {
    // The cursor is closed before the commit, and an error from the commit must not leave a
    // destructor.
    Close();
    if (FOwnTransaction && FOwnTransaction->InTransaction()) {
        try {
            FOwnTransaction->Commit();
        } catch (const std::exception&) {
            // the transaction's destruction rolls back what could not be committed
        }
    }
    // Leaving first means the owned transaction's destructor does not call back into this object,
    // and the base destructor finds no pointer to it.
    ReleaseTransaction();
    FOwnTransaction.reset();
    Unprepare();
}

void TKolvarIBSQL::FetchRow() {
    // Values trade places with the fields, so the text blocks of the row before
    // last are filled again instead of new ones made for every row.
    std::vector<TKolvarValue>& row = FFetched;
    if (FStatement && FStatement->Fetch(row)) {
        for (size_t i = 0; i < FFields.size() && i < row.size(); ++i)
            FFields[i].SwapValue(row[i]);
        FEof = false;
    } else {
        // Past the end the fields are emptied, so values of the last row are not mistaken for a
        // current one.
        for (auto& f : FFields)
            f.Clear();
        FEof = true;
    }
}

void TKolvarIBSQL::ExecQuery() {
    Prepare();
    // Prepare returns early when the text is unchanged, so a cursor left from the previous run has
    // to be closed here.
    Close();
    const TKolvarValueRefs values = ParamValues();
    if (FStatement->HasCursor()) {
        FStatement->Open(*FTransaction->Handle(), values);
        FRowsAffected = 0;
        // By default the first row is already in the fields, which suits a loop that tests Eof and
        // calls Next at its end. Without it, FEof false just means that nothing was read yet, and
        // the first Next fetches the first row.
        if (GoToFirstRecordOnExecute)
            FetchRow();
        else
            FEof = false;
        return;
    }
    Execute(values);
}

void TKolvarIBSQL::ExecQuery(TKolvarValueRefs values) {
    Prepare();
    Close();
    Execute(values);
}

void TKolvarIBSQL::Execute(TKolvarValueRefs values) {
    std::vector<TKolvarValue> row;
    FStatement->Execute(*FTransaction->Handle(), values, FFields.empty() ? nullptr : &row);
    // Marks the count as not asked for yet; RowsAffected fetches it on demand and keeps it.
    FRowsAffected = -1;
    for (size_t i = 0; i < FFields.size() && i < row.size(); ++i)
        FFields[i].SetValue(std::move(row[i]));
    // With output columns the one row stands in the fields and Eof is false until Next finds no
    // open cursor. Without them there is no row to stand on.
    FEof = FFields.empty();
}

int TKolvarIBSQL::RowsAffected() {
    if (FRowsAffected < 0)
        FRowsAffected = FStatement ? FStatement->RowsAffected() : 0;
    return FRowsAffected;
}

bool TKolvarIBSQL::Next() {
    if (FEof)
        return false;
    // Reached after Execute, or when the cursor was closed behind this object's back. The fields
    // keep their values in this case.
    if (!FStatement || !FStatement->CursorOpen()) {
        FEof = true;
        return false;
    }
    FetchRow();
    return !FEof;
}

// Also called when the transaction ends. Field values stay readable; only the position is lost.
void TKolvarIBSQL::Close() {
    if (FStatement)
        FStatement->CloseCursor();
    FEof = true;
}

void TKolvarIBSQL::CreateOwnTransaction(bool aReadOnly) {
    auto tr = std::make_unique<TIBTransaction>();
    tr->Params.clear();
    // Reads see committed record versions instead of waiting for a writer, and a lock conflict is
    // reported at once instead of being waited for.
    tr->Params = {"read_committed", "rec_version", "nowait"};
    if (aReadOnly)
        tr->Params.push_back("read");
    tr->DefaultAction = TTransactionAction::TACommit;
    // The transaction cannot start without a database. Starting it is left to the caller, who must
    // do so before preparing.
    tr->SetDefaultDatabase(FDatabase);
    // Switching over before the move lets this object leave an earlier owned transaction before
    // the assignment destroys that one.
    SetTransaction(tr.get());
    FOwnTransaction = std::move(tr);
}

namespace {

// A statement on a running transaction; the texts name the caller in the assertions.
std::unique_ptr<TKolvarIBSQL> CreateOn(TKolvarDatabase* aIBDatabase, TIBTransaction* aIBTransaction,
                                       const std::string& aSQL, const char* noDatabase,
                                       const char* noTransaction) {
    KolvarAssert(aIBDatabase != nullptr, "TKolvarIBSQL", noDatabase);
    KolvarAssert(aIBTransaction != nullptr, "TKolvarIBSQL", noTransaction);
    // Fails before an object is made, so the caller gets the error without anything to tidy up.
    aIBTransaction->CheckInTransaction();
    auto s = std::make_unique<TKolvarIBSQL>();
    s->SetDatabase(aIBDatabase);
    s->SetTransaction(aIBTransaction);
    s->SQL = aSQL;
    return s;
}

} // namespace

std::unique_ptr<TKolvarIBSQL> TKolvarIBSQL::CreateAndOpen(TKolvarDatabase* aIBDatabase,
                                                          TIBTransaction* aIBTransaction,
                                                          const std::string& aSQL) {
    auto s = CreateOn(aIBDatabase, aIBTransaction, aSQL,
                      ".CreateAndOpen: aIBDatabase mag niet nil zijn.",
                      ".CreateAndOpen: aIBTransaction mag niet nil zijn.");
    s->ExecQuery();
    return s;
}

std::unique_ptr<TKolvarIBSQL> TKolvarIBSQL::CreateAndOpen(TKolvarDatabase* aIBDatabase,
                                                          bool aReadOnly, const std::string& aSQL) {
    KolvarAssert(aIBDatabase != nullptr, "TKolvarIBSQL",
                 ".CreateAndOpen: aIBDatabase mag niet nil zijn.");
    auto s = std::make_unique<TKolvarIBSQL>();
    s->SetDatabase(aIBDatabase);
    s->CreateOwnTransaction(aReadOnly);
    s->SQL = aSQL;
    // Has to precede ExecQuery, because preparing demands a running transaction. It then lives as
    // long as the returned object, unless ended earlier through OwnTransaction.
    s->OwnTransaction()->StartTransaction();
    s->ExecQuery();
    return s;
}

std::unique_ptr<TKolvarIBSQL> TKolvarIBSQL::CreateAndPrepare(TKolvarDatabase* aIBDatabase,
                                                             TIBTransaction* aIBTransaction,
                                                             const std::string& aSQL) {
    auto s = CreateOn(aIBDatabase, aIBTransaction, aSQL,
                      ".CreateAndPrepare: aIBDatabase mag niet nil zijn.",
                      ".CreateAndPrepare: aIBTransaction mag niet nil zijn.");
    s->Prepare();
    return s;
}

void TKolvarIBSQL::ExecSQLCmd(TKolvarDatabase* aIBDatabase, TIBTransaction* aIBTransaction,
                              const std::string& aSQL) {
    KolvarAssert(aIBTransaction != nullptr, "TKolvarIBSQL",
                 ".ExecSQLCmd: aIBTransaction mag niet nil zijn.");
    aIBTransaction->CheckInTransaction();
    TKolvarIBSQL s;
    s.SetDatabase(aIBDatabase);
    s.SetTransaction(aIBTransaction);
    s.SQL = aSQL;
    // No row is wanted, so a select is opened without fetching. The cursor closes when the local
    // object goes, and committing remains the caller's task.
    s.GoToFirstRecordOnExecute = false;
    s.ExecQuery();
}

void TKolvarIBSQL::ExecSQLCmdInOwnTransaction(TKolvarDatabase* aIBDatabase,
                                              const std::string& aSQL) {
    TKolvarIBSQL s;
    s.SetDatabase(aIBDatabase);
    s.CreateOwnTransaction(false);
    s.SQL = aSQL;
    s.GoToFirstRecordOnExecute = false;
    s.OwnTransaction()->StartTransaction();
    s.ExecQuery();
    // Committed explicitly so that a failure reaches the caller; the destructor would swallow it.
    s.OwnTransaction()->Commit();
}
