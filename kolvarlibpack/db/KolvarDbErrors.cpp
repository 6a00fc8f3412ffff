#include "KolvarDbErrors.h"

#include "kolvardatabase.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

// Firebird status codes (gds numbers).
constexpr std::int64_t kBadDbFormat = 335544323;
constexpr std::int64_t kIoError = 335544344;
constexpr std::int64_t kNoPriv = 335544352;
constexpr std::int64_t kUnavailable = 335544375;
constexpr std::int64_t kConnectReject = 335544421;
constexpr std::int64_t kLogin = 335544472;
constexpr std::int64_t kShutdown = 335544528;
constexpr std::int64_t kConnLost = 335544648;
constexpr std::int64_t kNetLookupErr = 335544704;
constexpr std::int64_t kNetworkError = 335544721;
constexpr std::int64_t kNetConnectErr = 335544722;
constexpr std::int64_t kNetReadErr = 335544726;
constexpr std::int64_t kNetWriteErr = 335544727;
constexpr std::int64_t kIoOpenErr = 335544734;
constexpr std::int64_t kIoAccessErr = 335544739;
constexpr std::int64_t kLostDbConnection = 335544741;
constexpr std::int64_t kCancelled = 335544794;
constexpr std::int64_t kAttShutdown = 335544856;

bool Has(const EKolvarIBError& e, std::int64_t code) {
    return std::find(e.ErrorCodes.begin(), e.ErrorCodes.end(), code) != e.ErrorCodes.end();
}

bool HasOs(const EKolvarIBError& e, int err) {
    return std::find(e.OsErrors.begin(), e.OsErrors.end(), err) != e.OsErrors.end();
}

bool TextHas(const EKolvarIBError& e, const char* part) {
    return std::string(e.what()).find(part) != std::string::npos;
}

} // namespace

TDbCause DbErrorCause(const std::exception& ex) {
    const auto* e = dynamic_cast<const EKolvarIBError*>(&ex);
    if (!e)
        return TDbCause::Unknown;
    if (Has(*e, kLogin))
        return TDbCause::WrongPassword;
    if (Has(*e, kBadDbFormat))
        return TDbCause::NotADatabase;
    // Two engine instances cannot share a file: another program has it open.
    if (TextHas(*e, "Database already opened with engine instance") ||
        TextHas(*e, "incompatible with current"))
        return TDbCause::InUse;
    if (Has(*e, kIoError) || Has(*e, kIoOpenErr) || Has(*e, kIoAccessErr)) {
        if (HasOs(*e, ENOENT) || HasOs(*e, ENOTDIR))
            return TDbCause::FileNotFound;
        if (HasOs(*e, EACCES) || HasOs(*e, EPERM) || HasOs(*e, EROFS))
            return TDbCause::NoPermission;
    }
    // A file the engine can open only for reading, on a read-only file system say.
    if (Has(*e, kNoPriv) && TextHas(*e, "read-write access to database"))
        return TDbCause::NoPermission;
    // While working: the attachment is gone. Before: it never came.
    if (Has(*e, kNetReadErr) || Has(*e, kNetWriteErr) || Has(*e, kConnLost) ||
        Has(*e, kLostDbConnection) || Has(*e, kAttShutdown) || Has(*e, kShutdown) ||
        Has(*e, kCancelled))
        return TDbCause::ConnectionLost;
    if (Has(*e, kNetConnectErr) || Has(*e, kNetLookupErr) || Has(*e, kConnectReject) ||
        Has(*e, kUnavailable) || Has(*e, kNetworkError))
        return TDbCause::ServerUnreachable;
    return TDbCause::Unknown;
}

std::string DutchCause(TDbCause cause) {
    switch (cause) {
    case TDbCause::ConnectionLost:
        return "De verbinding met de database is verbroken.";
    case TDbCause::ServerUnreachable:
        return "De databaseserver is niet bereikbaar.";
    case TDbCause::FileNotFound:
        return "Het databasebestand is niet gevonden.";
    case TDbCause::NoPermission:
        return "Het programma heeft geen toegang tot het databasebestand.";
    case TDbCause::NotADatabase:
        return "Het bestand is geen Fenlo database.";
    case TDbCause::WrongPassword:
        return "De database weigert de gebruikersnaam of het wachtwoord.";
    case TDbCause::InUse:
        return "De Fenlo database is in gebruik door een ander programma.";
    case TDbCause::Unknown:
        break;
    }
    return {};
}
