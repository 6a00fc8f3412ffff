#pragma once
// Two runs on one local database file would meet only in the embedded engine,
// which refuses the second with an error that cannot tell this program from
// any other. A lock file per database, taken before connecting, tells them
// apart: the second run learns that a run is busy and says so.
//
// @code
//   TLocalRunLock lock;
//   if (!lock.TryTake("/srv/fenlo/data/fenlo.fdb")) ... // another run holds it
// @endcode

#include <string>

class TLocalRunLock {
public:
    TLocalRunLock() = default;
    TLocalRunLock(const TLocalRunLock&) = delete;
    TLocalRunLock& operator=(const TLocalRunLock&) = delete;
    ~TLocalRunLock();

    // False only when another process holds the lock of this database. A lock
    // file that cannot be made does not stop the run: the engine still keeps two
    // programs apart.
    bool TryTake(const std::string& databaseFile);
    void Release();

    // The lock file of a database: one per file, in the shared temporary folder.
    static std::string LockFile(const std::string& databaseFile);

private:
    int FFd = -1;
};
