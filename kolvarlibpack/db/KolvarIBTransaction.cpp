/*
 * Owns the handle of a database transaction from start to end and keeps a list of the statements
 * working in it. Commit and Rollback first notify those users, so their cursors are closed, and
 * then end the handle through EndHandle. Destruction and a disconnect end a running transaction as
 * DefaultAction says. The object can be started again after it has ended.
 */
#include "KolvarIBTransaction.h"

#include "KolvarIBError.h"
#include "firebird/FbBackend.h"

TIBTransaction::TIBTransaction() = default;

TIBTransaction::~TIBTransaction() {
    if (InTransaction()) {
        try {
            EndByDefault();
        } catch (const std::exception&) {
            // the handle's own destruction rolls back what could not be ended
        }
    }
    // Looping over a copy keeps the iteration valid if a user leaves the list while being told.
    // Users hear this before the handle goes, as they may still have cursors to close.
    for (TKolvarTransactionUser* u : std::vector<TKolvarTransactionUser*>(FUsers))
        u->TransactionDestroying();
    FHandle.reset();
    if (FDatabase)
        FDatabase->RemoveUser(this);
}

void TIBTransaction::EndByDefault() {
    if (DefaultAction == TTransactionAction::TACommit)
        Commit();
    else
        Rollback();
}

void TIBTransaction::SetDefaultDatabase(TKolvarDatabase* db) {
    // Setting the same database again is accepted even while the transaction runs; a real change
    // is not.
    if (db == FDatabase)
        return;
    if (InTransaction())
        throw EKolvarIBError("Transaction is active");
    if (FDatabase)
        FDatabase->RemoveUser(this);
    FDatabase = db;
    if (FDatabase)
        FDatabase->AddUser(this);
}

bool TIBTransaction::InTransaction() const {
    return FHandle && FHandle->Running();
}

void TIBTransaction::SetActive(bool value) {
    if (value && !InTransaction())
        StartTransaction();
    else if (!value && InTransaction())
        Rollback();
}

void TIBTransaction::StartTransaction() {
    if (InTransaction())
        throw EKolvarIBError("Transaction is active");
    if (!FDatabase)
        throw EKolvarIBError("No database assigned to the transaction");
    if (!FDatabase->Connected())
        throw EKolvarIBError("Cannot perform operation -- DB is not open");
    // Params is read at this moment, so later changes take effect at the next start.
    FHandle = kolvar::fb::Transaction::Start(*FDatabase->Handle(), Params);
}

void TIBTransaction::CheckInTransaction() const {
    if (!InTransaction())
        throw EKolvarIBError(KolvarTransactionNotActiveText);
}

void TIBTransaction::NotifyEnding() {
    for (TKolvarTransactionUser* u : std::vector<TKolvarTransactionUser*>(FUsers))
        u->TransactionEnding();
}

void TIBTransaction::Commit() {
    CheckInTransaction();
    // Cursors are closed before the outcome is known, so they stay closed even if the commit
    // fails.
    NotifyEnding();
    EndHandle([this] { FHandle->Commit(); });
}

void TIBTransaction::Rollback() {
    CheckInTransaction();
    NotifyEnding();
    EndHandle([this] { FHandle->Rollback(); });
}

void TIBTransaction::EndHandle(const std::function<void()>& end) {
    try {
        end();
    } catch (const EKolvarIBError& e) {
        // Without its connection the transaction is gone: the server rolls it back
        // when it sees the connection dead. Keeping it would only fail again later.
        if (e.IsConnectionLost())
            FHandle.reset();
        throw;
    }
    FHandle.reset();
}

void TIBTransaction::AddUser(TKolvarTransactionUser* user) {
    FUsers.push_back(user);
}
void TIBTransaction::RemoveUser(TKolvarTransactionUser* user) {
    // Removing a user that is not registered has no effect.
    std::erase(FUsers, user);
}

void TIBTransaction::DatabaseDisconnecting() {
    // Under TACommit, a disconnect therefore commits pending changes.
    if (InTransaction())
        EndByDefault();
}
