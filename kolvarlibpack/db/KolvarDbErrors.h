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
    InUse, // a local file held by another program through its own engine
};

// The cause of a database error; Unknown for anything else, also for errors
// that are no database errors.
TDbCause DbErrorCause(const std::exception& e);

// One Dutch sentence with its full stop; empty for Unknown.
std::string DutchCause(TDbCause cause);
