/*
 * Holds an flock on a file named after the database path, until Release or the destructor closes
 * the descriptor. TryTake first gives up a lock it already had.
 */
#include "LocalRunLock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TLocalRunLock::~TLocalRunLock() {
    Release();
}

// The path is made canonical before hashing, so that a symbolic link or a relative spelling leads
// to the same lock file.
std::string TLocalRunLock::LockFile(const std::string& databaseFile) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(databaseFile, ec);
    if (ec)
        p = databaseFile;
    // FNV-1a: a short, stable name for the path.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : p.string()) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "artikelen-inlezen-%016llx.lock",
                  static_cast<unsigned long long>(h));
    return (std::filesystem::temp_directory_path(ec) / name).string();
}

bool TLocalRunLock::TryTake(const std::string& databaseFile) {
    Release();
    const std::string path = LockFile(databaseFile);
    // Read access is enough for flock, so users of one workstation share the file.
    FFd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (FFd < 0)
        return true;
    if (::flock(FFd, LOCK_EX | LOCK_NB) == 0)
        return true;
    // errno is read before Release, because close may change it. Only EWOULDBLOCK means another
    // holder; other failures let the run continue.
    const bool held = errno == EWOULDBLOCK;
    Release();
    return !held;
}

void TLocalRunLock::Release() {
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}
