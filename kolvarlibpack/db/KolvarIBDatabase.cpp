#include "KolvarIBDatabase.h"

#include <algorithm>
#include <thread>

#include "KolvarErrors.h"
#include "KolvarIBError.h"
#include "KolvarIBTransaction.h"
#include "KolvarProcs.h"
#include "KolvarSQLVar.h"
#include "firebird/FbBackend.h"

TKolvarDatabase::TKolvarDatabase() = default;

TKolvarDatabase::~TKolvarDatabase() {
    try {
        SetConnected(false);
    } catch (const std::exception&) {
        // the attachment's own destruction releases what could not be detached
    }
    for (TKolvarDatabaseUser* u : std::vector<TKolvarDatabaseUser*>(FUsers))
        u->DatabaseDestroying();
}

void TKolvarDatabase::DefaultTransaction(TIBTransaction* tr) {
    FDefaultTransaction = tr;
    if (tr && !tr->DefaultDatabase())
        tr->SetDefaultDatabase(this);
}

bool TKolvarDatabase::Connected() const {
    return FHandle != nullptr;
}

void TKolvarDatabase::SetConnected(bool value) {
    if (value == Connected())
        return;
    if (value) {
        if (DatabaseName.empty())
            throw EKolvarIBError("Database name is missing");
        FHandle = kolvar::fb::Attachment::Connect(DatabaseName, Params, AnswerTimeout);
        return;
    }
    for (TKolvarDatabaseUser* u : std::vector<TKolvarDatabaseUser*>(FUsers))
        u->DatabaseDisconnecting();
    FNewIdStatement.reset();
    FNewIdBlock.reset();
    try {
        FHandle->Detach();
    } catch (const EKolvarIBError& e) {
        // A connection already lost is as good as closed; its failure has been
        // reported where the work stopped.
        if (!e.IsConnectionLost())
            throw;
    }
    FHandle.reset();
}

void TKolvarDatabase::CreateDatabase() {
    if (Connected())
        throw EKolvarIBError("Database is already connected");
    if (DatabaseName.empty())
        throw EKolvarIBError("Database name is missing");
    FHandle = kolvar::fb::Attachment::Create(DatabaseName, Params);
}

void TKolvarDatabase::AddUser(TKolvarDatabaseUser* user) {
    FUsers.push_back(user);
}
void TKolvarDatabase::RemoveUser(TKolvarDatabaseUser* user) {
    std::erase(FUsers, user);
}

// One atomic statement raises the counter and returns it, so two programs
// allocating at the same moment can never receive the same identifier.
int TKolvarDatabase::AllocateIds(const std::string& tableName, int count, TIBTransaction* within) {
    // A transaction of its own, so the identifier stays used whatever becomes
    // of the caller's transaction: inside a read-committed one of the caller an
    // autonomous one, which needs no requests to start and commit; a snapshot
    // would see another workstation's draw as a conflict, never as done.
    const bool inside = within && within->InTransaction() && within->DefaultDatabase() == this &&
                        std::any_of(within->Params.begin(), within->Params.end(), [](auto& p) {
                            const std::string s = UpperCaseAscii(p);
                            return s == "READ_COMMITTED" || s == "ISC_TPB_READ_COMMITTED";
                        });
    std::unique_ptr<kolvar::fb::Transaction> own;
    if (!inside)
        own = kolvar::fb::Transaction::Start(*FHandle, {"read_committed", "rec_version", "nowait"});
    kolvar::fb::Transaction& tra = inside ? *within->Handle() : *own;
    std::unique_ptr<kolvar::fb::Statement>& statement = inside ? FNewIdBlock : FNewIdStatement;
    if (!statement || !statement->Valid())
        statement = std::make_unique<kolvar::fb::Statement>(
            *FHandle, tra,
            inside ? "EXECUTE BLOCK (N BIGINT = ?, T VARCHAR(255) = ?) RETURNS (L BIGINT) AS "
                     "BEGIN IN AUTONOMOUS TRANSACTION DO UPDATE REFRESHTABLE SET "
                     "LASTUSEDID=COALESCE(LASTUSEDID,0)+:N WHERE TABLENAME=:T RETURNING "
                     "LASTUSEDID INTO :L; SUSPEND; END"
                   : "UPDATE REFRESHTABLE SET LASTUSEDID=COALESCE(LASTUSEDID,0)+? "
                     "WHERE TABLENAME=? RETURNING LASTUSEDID");
    std::vector<TKolvarValue> row;
    statement->Execute(tra, {std::int64_t{count}, UpperCaseAscii(tableName)}, &row);
    // the new value is never null, so no value back means no row for the table
    if (row.empty() || std::holds_alternative<std::monostate>(row[0]))
        throw EKolvarIbDatabaseError("Tabel: '" + tableName +
                                     "' is niet in de administratie gevonden.");
    TKolvarSQLVar id;
    id.SetValue(row.at(0));
    const int last = id.AsInteger();
    if (own)
        own->Commit();
    return last - count + 1;
}

bool TKolvarDatabase::IsEmbedded() const {
    if (DatabaseName.find("://") != std::string::npos)
        return false;
    const size_t colon = DatabaseName.find(':');
    return colon == std::string::npos || colon == 1;
}

int TKolvarDatabase::GetNewId(const std::string& TableName) {
    KolvarAssert(!TableName.empty(), "TKolvarDatabase", ".GetNewId: TableName mag niet leeg zijn.");
    return DrawIds(TableName, 1, nullptr);
}

int TKolvarDatabase::GetNewIds(const std::string& TableName, int Count) {
    return GetNewIds(TableName, Count, nullptr);
}

int TKolvarDatabase::GetNewIds(const std::string& TableName, int Count, TIBTransaction* within) {
    KolvarAssert(!TableName.empty(), "TKolvarDatabase",
                 ".GetNewIds: TableName mag niet leeg zijn.");
    KolvarAssert(Count > 0, "TKolvarDatabase", ".GetNewIds: Count moet groter dan 0 zijn.");
    return DrawIds(TableName, Count, within);
}

int TKolvarDatabase::DrawIds(const std::string& TableName, int Count, TIBTransaction* within) {
    if (!Connected())
        throw EKolvarexception("De administratie is nog niet geopend.");
    int first = 0;
    RetryOnLockConflict([&] { first = AllocateIds(TableName, Count, within); });
    return first;
}

void TKolvarDatabase::RetryOnLockConflict(const std::function<void()>& attempt) const {
    const auto deadline = std::chrono::steady_clock::now() + GetNewIdRetryBudget;
    for (int round = 0;; ++round) {
        try {
            attempt();
            return;
        } catch (const EKolvarIBError& e) {
            const auto pause = std::chrono::milliseconds(std::min(5 + 5 * round, 50));
            if (!e.IsLockConflict() || std::chrono::steady_clock::now() + pause >= deadline)
                throw;
            std::this_thread::sleep_for(pause);
        }
    }
}
