// What a database error means in Dutch, read from real errors of the embedded
// engine and of the loopback server, not from made-up status vectors.

#include "../Required.h"
#include "DbTestSupport.h"
#include "KolvarDbErrors.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

// The error of connecting to name with password; fails the test when it connects.
TDbCause CauseOfConnecting(const std::string& name, const std::string& password = "unused") {
    TKolvarDatabase db;
    TIBTransaction tr;
    db.DefaultTransaction(&tr);
    db.DatabaseName = name;
    db.Params = {"user_name=SYSDBA", "password=" + password, "lc_ctype=UTF-8"};
    try {
        db.SetConnected(true);
    } catch (const std::exception& e) {
        // The cause is returned from inside the handler, so the lines after it run only when the
        // connection was made.
        return DbErrorCause(e);
    }
    db.SetConnected(false);
    // Getting connected is itself the failure here; Unknown is returned so that the caller's
    // comparison fails as well.
    ADD_FAILURE() << "connected to " << name;
    return TDbCause::Unknown;
}

// A loopback port on which nothing listens.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero from a{}, so the system picks a free port, which getsockname then
    // reads back. No listen call is made and the socket is closed, so a connection to the port is
    // refused.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

} // namespace

TEST(DbErrorCause, EmbeddedEngineErrors) {
    const auto dir = MakeTempFolder();
    const std::string db = (dir / "fenlo.fdb").string();
    CreateFenloTestDatabase(db, {});
    // A file that exists but holds plain text takes the engine past the missing-file error to the
    // check of its content.
    std::ofstream((dir / "tekst.fdb").string()) << std::string(8192, 'x');
    EXPECT_EQ(CauseOfConnecting((dir / "weg" / "fenlo.fdb").string()), TDbCause::FileNotFound);
    EXPECT_EQ(CauseOfConnecting((dir / "tekst.fdb").string()), TDbCause::NotADatabase);
    std::filesystem::remove_all(dir);
}

TEST(DbErrorCause, ServerErrors) {
    const char* server = std::getenv("KOLVAR_TEST_FB_SERVER");
    const char* folder = std::getenv("KOLVAR_TEST_FB_DIR");
    if (!server || !folder)
        KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback");
    const std::string db = std::string(folder) + "/nergens/fenlo.fdb";
    // With nobody listening the connection fails before the path on the server plays a part.
    EXPECT_EQ(CauseOfConnecting("localhost/" + std::to_string(FreePort()) + ":" + db),
              TDbCause::ServerUnreachable);
    EXPECT_EQ(CauseOfConnecting("localhost:" + db, "fout-wachtwoord"), TDbCause::WrongPassword);
}

TEST(DbErrorCause, OtherErrorsHaveNoCause) {
    EXPECT_EQ(DbErrorCause(std::runtime_error("iets anders")), TDbCause::Unknown);
    // A key violation is a database error, yet it says nothing about the connection, so it gets no
    // cause.
    EXPECT_EQ(DbErrorCause(EKolvarIBError("violation of PRIMARY or UNIQUE KEY", 335544665)),
              TDbCause::Unknown);
    EXPECT_EQ(DutchCause(TDbCause::Unknown), "");
    for (TDbCause c : {TDbCause::ConnectionLost, TDbCause::ServerUnreachable,
                       TDbCause::FileNotFound, TDbCause::NoPermission, TDbCause::NotADatabase,
                       TDbCause::WrongPassword, TDbCause::InUse}) {
        const std::string text = DutchCause(c);
        // back() on an empty string is undefined, hence ASSERT rather than EXPECT.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '.') << text;
    }
}
