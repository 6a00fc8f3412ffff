#pragma once
// Turns the installation's location settings into the database component's
// connection string and parameters, and opens or closes the connection.
//
// @code
//   TKolvarFBConnection con;
//   con.KolvarDatabase = &db;            // db has a DefaultTransaction
//   con.HostType = htNetwork;
//   con.ServerType = stUnix;
//   con.HostName = "fenloserver";
//   con.Location = "/home/data/fenlo";
//   con.DBName = "fenlo.fdb";
//   con.Open();                          // "fenloserver:/home/data/fenlo/fenlo.fdb"
//   ...
//   con.Close();                         // commits, disconnects
// @endcode

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KolvarLockAndRefresh.h"

class TKolvarDatabase;
class TKolvarDatamodel;

enum THostType { htLocal = 0, htNetwork = 1 };
enum TServerType { stWindows = 0, stUnix = 1 };

class TKolvarFBConnection {
public:
    TKolvarFBConnection();
    ~TKolvarFBConnection();
    TKolvarFBConnection(const TKolvarFBConnection&) = delete;
    TKolvarFBConnection& operator=(const TKolvarFBConnection&) = delete;

    TKolvarDatabase* KolvarDatabase = nullptr;   // not owned
    TKolvarDatamodel* KolvarDataModel = nullptr; // not owned, not used here
    THostType HostType = htNetwork;
    TServerType ServerType = stWindows;
    std::string HostName;
    std::string Location;
    std::string DBName;
    std::int32_t HostPort = 3050;
    // The write mode is kept in the database header, so asking for one changes it
    // for every program that uses the database, for good. Unset, the connection
    // leaves the database's own mode alone; set it only for a database you own.
    std::optional<bool> ForceWrites;

    // The account: ISC_USER and ISC_PASSWORD from the environment when set,
    // otherwise Fenlo's standard account. Never written anywhere.
    std::string UserName;
    std::string Password;

    // The longest a network connection waits for the server's answer, to connect
    // and to each request, before the connection is given up: 120 s, or the
    // whole seconds in KOLVAR_SERVER_TIMEOUT. A local database has no limit.
    static constexpr std::chrono::seconds kDefaultAnswerTimeout{120};
    std::chrono::milliseconds AnswerTimeout;

    // Over a network the connection measures the link once it is made: on a
    // slow one (below kCompressBelowMbits) it connects again with compression on
    // the wire, which costs both sides CPU and saves most of the bytes.
    // KOLVAR_WIRE_COMPRESSION=1 asks for it always, =0 never.
    static constexpr double kCompressBelowMbits = 200;
    // What the last Open measured (0: not measured) and chose.
    double MeasuredMbits = 0;
    bool Compressed = false;

    TKolvarAppLockAndRefresh& LockAndRefresh() { return *FLockAndRefresh; }

    // The connection string that Open gives the database component.
    std::string ComposeDatabaseName() const;
    void Open();
    void Close();

private:
    void CheckDatabase(const char* operation) const;
    // Megabits a second the server sends at, as a few reads of it show; 0 when
    // that cannot be told.
    double MeasureLink();
    std::unique_ptr<TKolvarAppLockAndRefresh> FLockAndRefresh;
};
