#pragma once
// A program's side of the shared lock and refresh bookkeeping: its lock owner
// number, the database its lock rows live in, and the tables it refreshes.
//
// @code
//   TKolvarAppLockAndRefresh lr;      // owned by the connection component
//   lr.Database = &db;
//   lr.LockedById = 17;
//   lr.Reset();                       // removes this program's LOCKTABLE rows
// @endcode

#include <cstdint>
#include <memory>
#include <vector>

class TKolvarDatabase;

// Entries of the refresh lists; the lists own them.
class TKolvarRefreshEntry {
public:
    virtual ~TKolvarRefreshEntry() = default;
};

class TKolvarRefreshList {
public:
    void Add(std::unique_ptr<TKolvarRefreshEntry> entry) { FItems.push_back(std::move(entry)); }
    // Destroys the entries, last first.
    void Clear() {
        while (!FItems.empty())
            FItems.pop_back();
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    TKolvarRefreshEntry* Items(int index) const { return FItems.at(index).get(); }
    ~TKolvarRefreshList() { Clear(); }

private:
    std::vector<std::unique_ptr<TKolvarRefreshEntry>> FItems;
};

class TKolvarTableRefreshList : public TKolvarRefreshList {
public:
    const void* Reference = nullptr;
};

class TKolvarDatabaseRefreshTableList : public TKolvarRefreshList {};

class TKolvarAppLockAndRefresh {
public:
    TKolvarAppLockAndRefresh();
    ~TKolvarAppLockAndRefresh();
    TKolvarAppLockAndRefresh(const TKolvarAppLockAndRefresh&) = delete;
    TKolvarAppLockAndRefresh& operator=(const TKolvarAppLockAndRefresh&) = delete;

    bool Locked = false;
    bool Active = false;          // destruction resets first
    std::int32_t LockedById = -1; // 0 or less: this program holds no lock rows
    std::unique_ptr<TKolvarTableRefreshList> TableRefreshList;
    std::unique_ptr<TKolvarDatabaseRefreshTableList> DatabaseRefreshTableList;
    TKolvarDatabase* Database = nullptr; // not owned
    std::unique_ptr<TKolvarRefreshEntry> RefreshObject;
    std::unique_ptr<TKolvarRefreshEntry> LockObject;
    std::int32_t Counter = 0;

    // Releases the locks, drops the owned objects and the database, deactivates.
    void Reset();
    // Deletes this program's lock rows in a transaction of their own.
    void ReleaseLocks();
};
