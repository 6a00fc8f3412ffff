/*
 * Ends a program's part in the lock bookkeeping: the destructor calls Reset when Active, and Reset
 * calls ReleaseLocks first, because the delete still needs the Database pointer that Reset then
 * clears.
 */
#include "KolvarLockAndRefresh.h"

#include <string>

#include "KolvarIBSQL.h"

TKolvarAppLockAndRefresh::TKolvarAppLockAndRefresh()
    : TableRefreshList(std::make_unique<TKolvarTableRefreshList>()),
      DatabaseRefreshTableList(std::make_unique<TKolvarDatabaseRefreshTableList>()) {}

TKolvarAppLockAndRefresh::~TKolvarAppLockAndRefresh() {
    if (Active) {
        try {
            Reset();
        } catch (const std::exception&) {
            // the lock rows stay; Fenlo clears stale ones itself
        }
    }
}

void TKolvarAppLockAndRefresh::ReleaseLocks() {
    // Comes before LockedById is set to -1, so after a failed delete the number is kept for
    // another try.
    if (LockedById > 0 && Database && Database->Connected())
        TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
            Database, "DELETE FROM LOCKTABLE WHERE LOCKEDBY_ID=" + std::to_string(LockedById));
    TableRefreshList->Clear();
    LockedById = -1;
    Locked = false;
}

void TKolvarAppLockAndRefresh::Reset() {
    ReleaseLocks();
    RefreshObject.reset();
    LockObject.reset();
    DatabaseRefreshTableList->Clear();
    Database = nullptr;
    Active = false;
}
