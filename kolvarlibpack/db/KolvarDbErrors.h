#pragma once
// What a database error means for the people at the practice: the engine's own
// text is English and technical, so known causes get a Dutch sentence; the
// engine's text stays for the details and the log.
//
// @code
//   catch (const std::exception& e) {
//       const std::string cause = DutchCause(DbErrorCause(e));   // may be empty
//       Show(cause.empty() ? e.what() : cause, e.what());
//   }
// @endcode

#include <cstdint>
#include <exception>
#include <string>

// The Firebird status codes (gds numbers) the program tells apart: the one place
// they are written down.
namespace kolvar::isc {
inline constexpr std::int64_t ArithExcept = 335544321;
inline constexpr std::int64_t BadDbFormat = 335544323;
inline constexpr std::int64_t Deadlock = 335544336;
inline constexpr std::int64_t IoError = 335544344;
inline constexpr std::int64_t LockConflict = 335544345;
inline constexpr std::int64_t NotValid = 335544347;
inline constexpr std::int64_t NoDup = 335544349;
inline constexpr std::int64_t NoPriv = 335544352;
inline constexpr std::int64_t SysRequest = 335544373; // an operating system call failed
inline constexpr std::int64_t Unavailable = 335544375;
inline constexpr std::int64_t ConnectReject = 335544421;
inline constexpr std::int64_t UpdateConflict = 335544451;
inline constexpr std::int64_t ForeignKey = 335544466;
inline constexpr std::int64_t Login = 335544472;
inline constexpr std::int64_t Except = 335544517; // raised by a trigger of the database
inline constexpr std::int64_t Shutdown = 335544528;
inline constexpr std::int64_t CheckConstraint = 335544558;
inline constexpr std::int64_t ConnLost = 335544648;
inline constexpr std::int64_t UniqueKeyViolation = 335544665;
inline constexpr std::int64_t NetLookupErr = 335544704;
inline constexpr std::int64_t NetworkError = 335544721;
inline constexpr std::int64_t NetConnectErr = 335544722;
inline constexpr std::int64_t NetReadErr = 335544726;
inline constexpr std::int64_t NetWriteErr = 335544727;
inline constexpr std::int64_t IoOpenErr = 335544734;
inline constexpr std::int64_t IoAccessErr = 335544739;
inline constexpr std::int64_t LostDbConnection = 335544741;
inline constexpr std::int64_t Cancelled = 335544794;
inline constexpr std::int64_t ForeignKeyTargetDoesntExist = 335544838;
inline constexpr std::int64_t AttShutdown = 335544856;
inline constexpr std::int64_t ConcurrentTransaction = 335544878;
inline constexpr std::int64_t StringTruncation = 335544914;
inline constexpr std::int64_t NotValidForVar = 335545081; // null in a required column
} // namespace kolvar::isc

enum class TDbCause {
    Unknown,
    ConnectionLost,    // the server or the network went away during the work
    ServerUnreachable, // no connection could be made to the server
    FileNotFound,
    NoPermission,
    NotADatabase,
    WrongPassword,
    InUse,         // a local file held by another program through its own engine
    EngineMissing, // a local file, and the embedded engine is not installed
    LockFolder,    // the embedded engine may not use its lock folder
};

// The cause of a database error; Unknown for anything else, also for errors
// that are no database errors.
TDbCause DbErrorCause(const std::exception& e);

// One Dutch sentence with its full stop; empty for Unknown.
std::string DutchCause(TDbCause cause);

// What to do about the cause, in Dutch, for the user and the administrator; for
// the lock folder it names the folder, the user, the group and the commands as
// things stand now. Empty where the cause says enough.
std::string DutchRemedy(TDbCause cause);

// The folder where the embedded engine keeps its lock files: FIREBIRD_LOCK, or
// /tmp/firebird as Debian's Firebird has it.
std::string EngineLockFolder();

// The package that holds the embedded engine.
inline constexpr const char* kEnginePackage = "firebird3.0-server-core";

// A change refused at once because another transaction holds the row.
bool IsLockConflictCode(std::int64_t code);

// Why the database refused a row, from the status code it gave.
enum class TDbRefusal {
    Other,
    RowInUse, // another transaction holds or has changed the row
    CheckConstraint,
    MissingReference,
    RequiredEmpty,
    DuplicateKey,
    TooLarge,
    Trigger,
};
TDbRefusal DbRefusal(std::int64_t code);
