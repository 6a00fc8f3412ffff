/*
 * Judges an error by what it carries: one conflict code anywhere in ErrorCodes makes a lock
 * conflict, while a lost connection counts only if DbErrorCause finds no earlier cause.
 */
#include "KolvarIBError.h"

#include <algorithm>

#include "KolvarDbErrors.h"

EKolvarIBError::EKolvarIBError(const std::string& message, std::int64_t ibErrorCode, int sqlCode,
                               std::vector<std::int64_t> errorCodes)
    : std::runtime_error(message), IBErrorCode(ibErrorCode), SQLCode(sqlCode),
      ErrorCodes(std::move(errorCodes)) {}

bool EKolvarIBError::IsLockConflict() const {
    return std::any_of(ErrorCodes.begin(), ErrorCodes.end(), IsLockConflictCode);
}

bool EKolvarIBError::IsConnectionLost() const {
    return DbErrorCause(*this) == TDbCause::ConnectionLost;
}
