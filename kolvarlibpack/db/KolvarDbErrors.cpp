#include "KolvarDbErrors.h"

#include "KolvarIBError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

using namespace kolvar::isc;

namespace {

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
    if (Has(*e, Login))
        return TDbCause::WrongPassword;
    if (Has(*e, BadDbFormat))
        return TDbCause::NotADatabase;
    // Two engine instances cannot share a file: another program has it open.
    if (TextHas(*e, "Database already opened with engine instance") ||
        TextHas(*e, "incompatible with current"))
        return TDbCause::InUse;
    if (Has(*e, IoError) || Has(*e, IoOpenErr) || Has(*e, IoAccessErr)) {
        if (HasOs(*e, ENOENT) || HasOs(*e, ENOTDIR))
            return TDbCause::FileNotFound;
        if (HasOs(*e, EACCES) || HasOs(*e, EPERM) || HasOs(*e, EROFS))
            return TDbCause::NoPermission;
    }
    // A file the engine can open only for reading, on a read-only file system say.
    if (Has(*e, NoPriv) && TextHas(*e, "read-write access to database"))
        return TDbCause::NoPermission;
    // While working: the attachment is gone. Before: it never came.
    if (Has(*e, NetReadErr) || Has(*e, NetWriteErr) || Has(*e, ConnLost) ||
        Has(*e, LostDbConnection) || Has(*e, AttShutdown) || Has(*e, Shutdown) ||
        Has(*e, Cancelled))
        return TDbCause::ConnectionLost;
    if (Has(*e, NetConnectErr) || Has(*e, NetLookupErr) || Has(*e, ConnectReject) ||
        Has(*e, Unavailable) || Has(*e, NetworkError))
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

bool IsLockConflictCode(std::int64_t code) {
    return code == LockConflict || code == Deadlock || code == UpdateConflict;
}

TDbRefusal DbRefusal(std::int64_t code) {
    switch (code) {
    case LockConflict:
    case Deadlock:
    case UpdateConflict:
    case ConcurrentTransaction:
        return TDbRefusal::RowInUse;
    case CheckConstraint:
        return TDbRefusal::CheckConstraint;
    case ForeignKey:
    case ForeignKeyTargetDoesntExist:
        return TDbRefusal::MissingReference;
    case NotValid:
    case NotValidForVar:
        return TDbRefusal::RequiredEmpty;
    case UniqueKeyViolation:
    case NoDup:
        return TDbRefusal::DuplicateKey;
    case ArithExcept:
    case StringTruncation:
        return TDbRefusal::TooLarge;
    case Except:
        return TDbRefusal::Trigger;
    default:
        return TDbRefusal::Other;
    }
}
