// The network forms against Firebird servers on loopback (started by the test
// script; skipped when they are not running).
#include "../Required.h"
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>

#include "DbTestSupport.h"
#include "DelayRelay.h"
#include "kolvarfbconnection.h"

namespace {

// Runs the connection component against Firebird servers on loopback, directly and through a relay
// that can slow, cut, silence or freeze the traffic. NetworkPath reads server, folder and password
// from the environment, where an empty variable counts as not set, and gives each of its tests a
// database file handed over to the server's user. NetworkFault sends Con through the relay while
// Counters goes straight to the server, so the committed state can be compared whatever became of
// the relayed connection. The faults are set off between or during requests, and the time until
// the error is measured.
const char* Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// The server runs as user firebird and must be able to write the file.
void HandToServer(const std::filesystem::path& p) {
    // Without such a user on the machine the owner stays as it is. A failed ASSERT_EQ leaves only
    // this function, and the caller goes on with the failure recorded.
    if (const passwd* pw = getpwnam("firebird")) {
        ASSERT_EQ(0, chown(p.c_str(), pw->pw_uid, pw->pw_gid)) << p;
    }
}

} // namespace

class NetworkPath : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!Env("KOLVAR_TEST_FB_SERVER") || !Env("KOLVAR_TEST_FB_DIR"))
            KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback");
        Password = Env("KOLVAR_TEST_FB_PASSWORD") ? Env("KOLVAR_TEST_FB_PASSWORD") : "";
        // Process, port and test name keep runs apart, so two of them do not meet in one file. A
        // parameterised test's name contains a slash, which makes this more than one level deep,
        // hence create_directories.
        Folder = std::filesystem::path(Env("KOLVAR_TEST_FB_DIR")) /
                 ("net-" + std::to_string(getpid()) + "-" + std::to_string(GetParam()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        CreateFenloTestDatabase((Folder / "fenlo.fdb").string(), {});
        // Handed over after the file is complete, because until then this process is the one that
        // writes it.
        HandToServer(Folder);
        HandToServer(Folder / "fenlo.fdb");
        // With nowait a row held by another transaction gives an error at once instead of a wait.
        Tr.Params = {"read_committed", "rec_version", "nowait"};
        Db.DefaultTransaction(&Tr);
        Con.KolvarDatabase = &Db;
        Con.HostType = htNetwork;
        Con.ServerType = stUnix;
        Con.HostName = "localhost";
        Con.HostPort = GetParam();
        Con.Location = Folder.string();
        Con.DBName = "fenlo.fdb";
        Con.UserName = "SYSDBA";
        Con.Password = Password;
    }
    void TearDown() override {
        if (Db.Connected())
            Con.Close();
        // With an error code remove_all reports a failure there instead of throwing, so cleaning
        // up does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    std::string Password;
    std::filesystem::path Folder;
    TKolvarDatabase Db;
    TIBTransaction Tr;
    TKolvarFBConnection Con;
};

TEST_P(NetworkPath, OpensReadsWritesAndAllocates) {
    Con.Open();
    // Port 3050 is left out of the composed name, so one run expects localhost: and the other
    // localhost/3051:.
    const std::string port = GetParam() == 3050 ? "" : "/" + std::to_string(GetParam());
    EXPECT_EQ("localhost" + port + ":" + Folder.string() + "/fenlo.fdb", Db.DatabaseName);
    {
        auto v =
            TKolvarIBSQL::CreateAndOpen(&Db, true, "SELECT FIRST 1 DBVERSIE FROM EIGENSCHAPPEN");
        EXPECT_EQ(74, v->Fields(0).AsInteger());
    }
    EXPECT_EQ(1, Db.GetNewId("artikel"));
    EXPECT_EQ(2, Db.GetNewId("ARTIKEL"));
    Tr.StartTransaction();
    auto ins = TKolvarIBSQL::CreateAndPrepare(
        &Db, &Tr, "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (:ID, :NAAM)");
    ins->ParamByName("ID").SetAsInteger(1);
    ins->ParamByName("NAAM").SetAsString("Grüße €");
    ins->ExecQuery();
    // Tr still has the insert open; Close commits it, which is why the row can be found over the
    // new connection.
    Con.Close();
    Con.Open();
    // Neither search text equals the stored one byte for byte: the match rests on the
    // case-insensitive collation of NAAM. Reading the name back also shows that the umlaut, the
    // sharp s and the euro sign survive the way to the server and back.
    auto sel = TKolvarIBSQL::CreateAndOpen(&Db, true,
                                           "SELECT NAAM FROM ADRESBOEK WHERE NAAM='GRÜSSE €' OR "
                                           "NAAM='grüße €'");
    ASSERT_FALSE(sel->IsEmpty());
    EXPECT_EQ("Grüße €", sel->Fields(0).AsString());
}

// A connection can ask for its own traffic compressed; others are left as they are.
TEST_P(NetworkPath, AConnectionAsksForCompressionOfItsOwn) {
    // Not left to the measuring of the link, which a busy machine may find slow.
    setenv("KOLVAR_WIRE_COMPRESSION", "0", 1);
    Con.Open();
    // Removed straight after Open, so that the setting does not reach later connections and tests.
    unsetenv("KOLVAR_WIRE_COMPRESSION");
    TKolvarDatabase compressed;
    // Name and parameters are taken over from what Con composed, so the added entry is the one
    // difference in parameters between the two connections.
    compressed.DatabaseName = Db.DatabaseName;
    compressed.Params = Db.Params;
    compressed.Params.push_back("wire_compression=true");
    compressed.LoginPrompt = false;
    compressed.SetConnected(true);
    const std::string sql =
        "SELECT IIF(RDB$GET_CONTEXT('SYSTEM', 'WIRE_COMPRESSED') = 'TRUE', 1, 0) FROM "
        "RDB$DATABASE";
    // The server answers for the connection that asks, so the same query gives 1 on one and 0 on
    // the other.
    EXPECT_EQ(TKolvarIBSQL::CreateAndOpen(&compressed, true, sql)->Fields(0).AsInteger(), 1);
    EXPECT_EQ(TKolvarIBSQL::CreateAndOpen(&Db, true, sql)->Fields(0).AsInteger(), 0);
    compressed.SetConnected(false);
}

// The link is measured once connected: a slow one gets compression on the wire,
// unless KOLVAR_WIRE_COMPRESSION says otherwise.
TEST_P(NetworkPath, ASlowLinkIsMeasuredAndCompressedUnlessToldOtherwise) {
    struct Case {
        const char* Name;
        double BitsPerSecond; // through a relay at this rate; 0: straight to the server
        const char* Asked;    // KOLVAR_WIRE_COMPRESSION, null: unset
        // Measured says whether a measurement is expected: an explicit 0 or 1 settles the matter
        // beforehand, and MeasuredMbits then stays at 0.
        bool Compressed, Measured;
    };
    const Case cases[] = {
        {"20 Mbit/s", 20e6, nullptr, true, true},
        {"20 Mbit/s, asked never", 20e6, "0", false, false},
        {"loopback, asked always", 0, "1", true, false},
    };
    const std::string sql =
        "SELECT IIF(RDB$GET_CONTEXT('SYSTEM', 'WIRE_COMPRESSED') = 'TRUE', 1, 0) FROM "
        "RDB$DATABASE";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Lives until the end of the pass, so the relay is still there when Con closes.
        std::unique_ptr<TDelayRelay> relay;
        if (c.BitsPerSecond > 0) {
            relay = std::make_unique<TDelayRelay>(GetParam(), std::chrono::microseconds(0),
                                                  c.BitsPerSecond);
            Con.HostName = "127.0.0.1";
            Con.HostPort = relay->Port();
        } else {
            Con.HostName = "localhost";
            Con.HostPort = GetParam();
        }
        if (c.Asked)
            setenv("KOLVAR_WIRE_COMPRESSION", c.Asked, 1);
        else
            unsetenv("KOLVAR_WIRE_COMPRESSION");
        Con.Open();
        unsetenv("KOLVAR_WIRE_COMPRESSION");
        EXPECT_EQ(Con.Compressed, c.Compressed);
        if (c.Measured) {
            // The relay is set to 20 Mbit/s; the range from 10 to 30 leaves room for the
            // inaccuracy of a timed measurement.
            EXPECT_GT(Con.MeasuredMbits, 10);
            EXPECT_LT(Con.MeasuredMbits, 30);
        } else {
            EXPECT_EQ(Con.MeasuredMbits, 0);
        }
        // Con.Compressed is the component's own account; the server is asked as well, to confirm
        // what is really on the wire.
        EXPECT_EQ(TKolvarIBSQL::CreateAndOpen(&Db, true, sql)->Fields(0).AsInteger(),
                  c.Compressed ? 1 : 0);
        Con.Close();
    }
    // Straight to the server on loopback the link is fast: measured, and left as it is.
    Con.Open();
    // Con still has the settings of the last case, straight to the server, but with the variable
    // unset the link is now measured.
    EXPECT_GT(Con.MeasuredMbits, 0);
    // Compared with the threshold rather than with a fixed false, since a busy machine may measure
    // even loopback below it.
    EXPECT_EQ(Con.Compressed, Con.MeasuredMbits < TKolvarFBConnection::kCompressBelowMbits);
}

TEST_P(NetworkPath, RejectedLoginComesWithTheClientsText) {
    Con.Password = Password + "-wrong";
    try {
        Con.Open();
        FAIL() << "logged in with a wrong password";
    } catch (const EKolvarIBError& e) {
        EXPECT_NE(0, e.IBErrorCode);
        EXPECT_NE(std::string::npos, std::string(e.what()).find("password")) << e.what();
    }
    // The database is left closed, so TearDown skips Close.
    EXPECT_FALSE(Db.Connected());
}

TEST_P(NetworkPath, WrongPathComesWithTheClientsText) {
    Con.DBName = "bestaat-niet.fdb";
    try {
        Con.Open();
        FAIL() << "opened a file that does not exist";
    } catch (const EKolvarIBError& e) {
        EXPECT_NE(0, e.IBErrorCode);
        // The file name in the text tells the user which path the server could not open.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("bestaat-niet.fdb")) << e.what();
    }
}

// The ports cover both forms of the name: 3050 is left out and 3051 is written.
INSTANTIATE_TEST_SUITE_P(Ports, NetworkPath, ::testing::Values(3050, 3051));

// Stands apart from the fixture because no database file is needed: the connect fails before a
// file is looked for.
TEST(NetworkPathDown, ServerThatDoesNotAnswer) {
    if (!Env("KOLVAR_TEST_FB_SERVER"))
        KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback");
    TKolvarDatabase db;
    TIBTransaction tr;
    db.DefaultTransaction(&tr);
    TKolvarFBConnection con;
    con.KolvarDatabase = &db;
    con.ServerType = stUnix;
    con.HostName = "127.0.0.1";
    con.HostPort = 3059; // nothing listens here
    con.Location = "/tmp";
    con.DBName = "fenlo.fdb";
    try {
        con.Open();
        FAIL();
    } catch (const EKolvarIBError& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("network")) << e.what();
    }
}

// --- a network that fails in the middle of the work ------------------------

class NetworkFault : public NetworkPath {
protected:
    void SetUp() override {
        NetworkPath::SetUp();
        // A skip leaves only the base class's SetUp, so it has to be checked here before a relay
        // is made for a server that is not there.
        if (IsSkipped())
            return;
        Relay = std::make_unique<TDelayRelay>(GetParam(), std::chrono::microseconds(0));
        Con.HostName = "127.0.0.1";
        Con.HostPort = Relay->Port();
        // Replaces the default of two minutes. The limits of 2.0 + 3.0 seconds below are this
        // bound plus room for a slow machine.
        Con.AnswerTimeout = std::chrono::seconds(2);
    }
    void TearDown() override {
        // Over a dead connection either step may raise, so each has its own try, and a failed
        // rollback does not prevent the disconnect. With Db closed here, the base class has no
        // connection left to close.
        if (Db.Connected()) {
            // Nothing more reaches the server; these only end what is left here.
            try {
                if (Tr.InTransaction())
                    Tr.Rollback();
            } catch (const std::exception&) {
            }
            try {
                Db.SetConnected(false);
            } catch (const std::exception&) {
            }
        }
        Relay.reset();
        NetworkPath::TearDown();
    }
    // The committed counters of REFRESHTABLE, read directly on the server.
    std::map<std::string, int> Counters() {
        TKolvarDatabase db;
        TIBTransaction tr;
        db.DefaultTransaction(&tr);
        // Composed without Con and past the relay, so it works while the relay is cut or silent.
        // The port is written out even when it is 3050.
        db.DatabaseName =
            "localhost/" + std::to_string(GetParam()) + ":" + Folder.string() + "/fenlo.fdb";
        db.Params = {"user_name=SYSDBA", "password=" + Password, "lc_ctype=UTF-8"};
        db.SetConnected(true);
        std::map<std::string, int> rows;
        {
            auto q = TKolvarIBSQL::CreateAndOpen(&db, true,
                                                 "SELECT TABLENAME, LASTUSEDID FROM REFRESHTABLE");
            for (; !q->Eof(); q->Next())
                rows[q->Fields(0).AsString()] = q->Fields(1).AsInteger();
        }
        db.SetConnected(false);
        return rows;
    }
    static double Since(std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    }
    std::unique_ptr<TDelayRelay> Relay;
};

TEST_P(NetworkFault, RequestsEndWithALostConnectionWhenTheNetworkIsCutOrFallsSilent) {
    struct Case {
        const char* name;
        std::function<void(TDelayRelay&)> fault;
    } cases[] = {
        {"cut", [](TDelayRelay& r) { r.Cut(); }},
        {"silence", [](TDelayRelay& r) { r.Silence(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Counters();
        // The fault of the previous case has spoiled the old relay, so each case gets a new one.
        // Its port is a new one too and has to be passed on before Open.
        Relay = std::make_unique<TDelayRelay>(GetParam(), std::chrono::microseconds(0));
        Con.HostPort = Relay->Port();
        Con.Open();
        Tr.StartTransaction();
        // Left uncommitted: should the server keep any of it, the counters compared at the end
        // would be 100 too high.
        TKolvarIBSQL::ExecSQLCmd(&Db, &Tr, "UPDATE REFRESHTABLE SET LASTUSEDID=LASTUSEDID+100");
        c.fault(*Relay);
        const auto t0 = std::chrono::steady_clock::now();
        try {
            TKolvarIBSQL::ExecSQLCmd(&Db, &Tr, "UPDATE REFRESHTABLE SET LASTUSEDID=LASTUSEDID+1");
            FAIL() << "the request went through";
        } catch (const EKolvarIBError& e) {
            EXPECT_TRUE(e.IsConnectionLost()) << e.what();
            std::cout << c.name << ": " << e.what() << " after " << Since(t0) << " s\n";
        }
        // The answer timeout bounds the silence; a cut is seen at once.
        EXPECT_LT(Since(t0), 2.0 + 3.0);
        // Ending what is left waits for nothing.
        const auto t1 = std::chrono::steady_clock::now();
        try {
            Tr.Rollback();
        } catch (const std::exception&) {
        }
        try {
            Con.Close();
        } catch (const std::exception&) {
        }
        EXPECT_LT(Since(t1), 5.0);
        // The transaction has to count as ended on this side even when the rollback or the close
        // raised.
        EXPECT_FALSE(Tr.InTransaction());
        if (std::string(c.name) == "silence") {
            // The server has heard nothing: its side of the attachment still holds
            // the rows it changed, until it notices the connection gone.
            TKolvarDatabase other;
            TIBTransaction otherTr;
            otherTr.Params = {"read_committed", "rec_version", "nowait"};
            other.DefaultTransaction(&otherTr);
            other.DatabaseName =
                "localhost/" + std::to_string(GetParam()) + ":" + Folder.string() + "/fenlo.fdb";
            other.Params = {"user_name=SYSDBA", "password=" + Password, "lc_ctype=UTF-8"};
            other.SetConnected(true);
            otherTr.StartTransaction();
            try {
                // Setting the column to itself changes no value but still needs each row for
                // writing, so with nowait the held rows show up as a lock conflict.
                TKolvarIBSQL::ExecSQLCmd(&other, &otherTr,
                                         "UPDATE REFRESHTABLE SET LASTUSEDID=LASTUSEDID");
                ADD_FAILURE() << "the server let go of the rows before it saw the connection go";
            } catch (const EKolvarIBError& e) {
                EXPECT_TRUE(e.IsLockConflict()) << e.what();
            }
            otherTr.Rollback();
            other.SetConnected(false);
        }
        Relay.reset(); // the server sees the attachment go and rolls its work back
        // Neither the +100 nor the +1 may have been committed.
        EXPECT_EQ(Counters(), before);
        // Close may have raised above, and the next case needs a closed database to open.
        if (Db.Connected())
            Db.SetConnected(false);
    }
}

TEST_P(NetworkFault, AFreezeShorterThanTheAnswerTimeoutIsWaitedOut) {
    // Set before Open, because Open is what hands the bound to the database.
    Con.AnswerTimeout = std::chrono::seconds(4);
    auto expected = Counters();
    // The update below adds one to each row of the table, so each counter is expected one higher
    // than now.
    for (auto& [table, last] : expected)
        ++last;
    Con.Open();
    Tr.StartTransaction();
    Relay->Freeze(std::chrono::milliseconds(1500));
    const auto t0 = std::chrono::steady_clock::now();
    TKolvarIBSQL::ExecSQLCmd(&Db, &Tr, "UPDATE REFRESHTABLE SET LASTUSEDID=LASTUSEDID+1");
    // The freeze of 1.5 s starts just before the clock does, so the wait may measure a little
    // less; a full second still shows that the update waited it out. The 4 s bound leaves it room
    // to finish.
    EXPECT_GE(Since(t0), 1.0);
    Tr.Commit();
    Con.Close();
    EXPECT_EQ(Counters(), expected);
}

TEST_P(NetworkFault, ConnectingToAServerThatNeverAnswersEndsWithinTheTimeout) {
    // Silent before the first byte, so the bound has to cover connecting as well and not just the
    // requests after it.
    Relay->Silence();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(Con.Open(), EKolvarIBError);
    EXPECT_LT(Since(t0), 2.0 + 3.0);
    EXPECT_FALSE(Db.Connected());
}

// An allocation cannot show its window and go on without an identifier when the
// connection is gone: the caller's work must end, with the reason.
TEST_P(NetworkFault, IdentifierAllocationOnALostConnectionRaisesInsteadOfShowing) {
    for (const auto fault : {TDelayRelay::TFault::Cut, TDelayRelay::TFault::Silence}) {
        SCOPED_TRACE(fault == TDelayRelay::TFault::Cut ? "cut" : "silence");
        Relay = std::make_unique<TDelayRelay>(GetParam(), std::chrono::microseconds(0));
        Con.HostPort = Relay->Port();
        Con.Open();
        const int adresboek = Db.GetNewId("ADRESBOEK");
        EXPECT_GT(adresboek, 0);
        // Read after the first draw, so that its ADRESBOEK number is already included in what is
        // compared at the end.
        const auto before = Counters();
        MessageCapture shown;
        Relay->FaultAfterChunks(1, fault); // the allocation's first request
        const auto t0 = std::chrono::steady_clock::now();
        try {
            const int id = Db.GetNewIds("ARTIKEL", 20);
            FAIL() << "allocated without a connection: " << id << " "
                   << (shown.Calls.empty() ? "" : shown.Calls[0].Details);
        } catch (const EKolvarIBError& e) {
            EXPECT_TRUE(e.IsConnectionLost()) << e.what();
        }
        // Confirms that the error comes from the fault set above and not from something that
        // failed earlier.
        EXPECT_TRUE(Relay->FaultStruck());
        EXPECT_LT(Since(t0), 2.0 + 3.0);
        EXPECT_TRUE(shown.Calls.empty());
        try {
            Con.Close();
        } catch (const std::exception&) {
        }
        // With the relay gone the server sees the attachment end and rolls back what was pending,
        // so none of the 20 numbers may be missing from the counter.
        Relay.reset();
        EXPECT_EQ(Counters(), before);
        if (Db.Connected())
            Db.SetConnected(false);
    }
}

// Con connects to the relay's own port here; 3050 is the server behind it, which Counters reaches
// directly.
INSTANTIATE_TEST_SUITE_P(Ports, NetworkFault, ::testing::Values(3050));
