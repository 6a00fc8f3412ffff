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

#include <exception>
#include <string>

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
