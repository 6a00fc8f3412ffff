#pragma once
// The errors of the database layer: the Firebird client's own errors and the
// library's bookkeeping errors.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "KolvarErrors.h"

// An error of the Firebird client or of this layer. The message is the client's
// own text; IBErrorCode is the first error code of the status (0 for errors of
// the layer itself), ErrorCodes all of them.
class EKolvarIBError : public std::runtime_error {
public:
    EKolvarIBError(const std::string& message, std::int64_t ibErrorCode = 0, int sqlCode = 0,
                   std::vector<std::int64_t> errorCodes = {});
    std::int64_t IBErrorCode;
    int SQLCode;
    std::vector<std::int64_t> ErrorCodes;
    // The operating system's error numbers the status carried (errno values).
    std::vector<int> OsErrors;
    // A local database that no engine took, as the embedded one is not installed.
    bool EmbeddedEngineMissing = false;
    // A change refused at once because another transaction holds the row.
    bool IsLockConflict() const;
    // The connection to the server is gone: closed, broken, or given up after
    // the server stopped answering. Nothing more can be done on it.
    bool IsConnectionLost() const;
};

// Text of the layer's error raised when a statement needs a running transaction.
inline constexpr const char* KolvarTransactionNotActiveText = "Transaction is not active";

// The library's own error for database bookkeeping problems.
class EKolvarIbDatabaseError : public EKolvarexception {
public:
    using EKolvarexception::EKolvarexception;
};
