#pragma once
// The transaction component.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KolvarIBDatabase.h"

namespace kolvar::fb {
class Transaction;
} // namespace kolvar::fb

enum class TTransactionAction { TARollback, TACommit };

// Statements and queries register with their transaction; see TKolvarDatabaseUser.
class TKolvarTransactionUser {
public:
    virtual void TransactionEnding() = 0;
    virtual void TransactionDestroying() = 0;

protected:
    ~TKolvarTransactionUser() = default;
};

// The transaction component. Params lines: "read_committed", "rec_version",
// "no_rec_version", "concurrency", "consistency", "nowait", "wait", "read", "write"
// (with or without the "isc_tpb_" prefix).
class TIBTransaction final : private TKolvarDatabaseUser {
public:
    TIBTransaction();
    ~TIBTransaction();
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    std::vector<std::string> Params;
    TTransactionAction DefaultAction = TTransactionAction::TACommit;

    TKolvarDatabase* DefaultDatabase() const { return FDatabase; }
    void SetDefaultDatabase(TKolvarDatabase* db);

    bool InTransaction() const;
    // false ends a running transaction with a rollback.
    void SetActive(bool value);
    void StartTransaction();
    void Commit();
    void Rollback();
    // Raises the transaction-not-active error when it is not running.
    void CheckInTransaction() const;

    // For the layer itself.
    kolvar::fb::Transaction* Handle() const { return FHandle.get(); }
    void AddUser(TKolvarTransactionUser* user);
    void RemoveUser(TKolvarTransactionUser* user);

private:
    void DatabaseDisconnecting() override;
    void DatabaseDestroying() override { FDatabase = nullptr; }
    // Ends the transaction as DefaultAction says.
    void EndByDefault();
    void NotifyEnding();
    void EndHandle(const std::function<void()>& end);
    TKolvarDatabase* FDatabase = nullptr;
    std::unique_ptr<kolvar::fb::Transaction> FHandle;
    std::vector<TKolvarTransactionUser*> FUsers;
};
