// Connection string, parameters and the open/close steps of the connection component.
#include <cstdlib>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DbTestSupport.h"
#include "kolvarfbconnection.h"

namespace {

// Checks how a TKolvarFBConnection turns its settings into a database name, a parameter list and
// an answer timeout, and how Open and Close act on the database and default transaction it points
// to. A table of cases drives the name composition, while EnvVar fixes the environment before a
// component is built, since a new component takes its account and timeout from there. The plain
// tests need no database file. The fixture closes the connection its base class made and lets the
// component open the same local file, so that commits, rollbacks and lock bookkeeping can be
// followed through real connections.
struct NameCase {
    THostType Host;
    TServerType Server;
    std::string HostName, Location, DBName;
    int Port;
    std::string Expected;
};

// A network name is the host, then "/port" unless the port is 3050, then a colon and the path; 0
// and -7 are written out like other numbers, giving srv/0: and srv/-7:. A local name drops host
// and port altogether. The server type picks the separator between location and file name, which
// is put in even when one side is empty: stWindows with no location gives \f.fdb, and stUnix with
// no file name gives srv:/d/.
const NameCase kNames[] = {
    {htNetwork, stWindows, "srv", "D:\\fenlo", "fenlo.fdb", 3050, "srv:D:\\fenlo\\fenlo.fdb"},
    {htNetwork, stUnix, "srv", "/home/data/fenlo", "fenlo.fdb", 3050,
     "srv:/home/data/fenlo/fenlo.fdb"},
    {htNetwork, stUnix, "srv", "/data", "f.fdb", 3051, "srv/3051:/data/f.fdb"},
    {htNetwork, stWindows, "srv", "C:\\d", "f.fdb", 0, "srv/0:C:\\d\\f.fdb"},
    {htNetwork, stUnix, "srv", "/d", "f.fdb", -7, "srv/-7:/d/f.fdb"},
    {htLocal, stWindows, "srv", "C:\\data", "fenlo.fdb", 3051, "C:\\data\\fenlo.fdb"},
    {htLocal, stUnix, "ignored", "/home/data/fenlo", "fenlo.fdb", 0, "/home/data/fenlo/fenlo.fdb"},
    // purely textual: doubled, leading and missing parts stay as they are
    {htLocal, stUnix, "", "/data/", "f.fdb", 3050, "/data//f.fdb"},
    {htLocal, stWindows, "", "", "f.fdb", 3050, "\\f.fdb"},
    {htNetwork, stUnix, "srv", "", "f.fdb", 3050, "srv:/f.fdb"},
    {htNetwork, stUnix, "", "/d", "f.fdb", 3050, ":/d/f.fdb"},
    {htNetwork, stUnix, "", "/d", "f.fdb", 3051, "/3051:/d/f.fdb"},
    {htNetwork, stUnix, "srv", "/d", "", 3050, "srv:/d/"},
};

// The text must match in full, not just in part. An exception of another type is not caught here
// and fails the test from outside. ADD_FAILURE records a missing assertion without leaving, so
// later checks in the same test still run.
void ExpectAssertion(const std::function<void()>& call, const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "no assertion, expected: " << text;
    } catch (const EKolvarAssertion& e) {
        EXPECT_EQ(text, e.what());
    }
}

// Sets or removes an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : FName(name) {
        // The old value is copied because the pointer from getenv may no longer be valid after the
        // setenv or unsetenv below. FHad tells a variable that was not set from one that was set
        // to an empty text, so the destructor can restore either state.
        if (const char* old = std::getenv(name))
            FOld = old, FHad = true;
        // Null removes the variable, while an empty text is set as such; the timeout cases use
        // both.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (FHad)
            setenv(FName, FOld.c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    // Just the pointer is kept, so the name has to outlive the object; the callers here pass
    // literals.
    const char* FName;
    std::string FOld;
    bool FHad = false;
};

} // namespace

TEST(FBConnection, DefaultsOfANewComponent) {
    // Declared before the component, so the variables are gone when its constructor runs and are
    // restored after it is destroyed.
    EnvVar u("ISC_USER", nullptr), p("ISC_PASSWORD", nullptr);
    TKolvarFBConnection c;
    EXPECT_EQ(nullptr, c.KolvarDatabase);
    EXPECT_EQ(nullptr, c.KolvarDataModel);
    EXPECT_EQ(htNetwork, c.HostType);
    EXPECT_EQ(stWindows, c.ServerType);
    EXPECT_EQ(3050, c.HostPort);
    EXPECT_FALSE(c.ForceWrites.has_value()) << "the database keeps its own write mode";
    EXPECT_TRUE(c.HostName.empty() && c.Location.empty() && c.DBName.empty());
    EXPECT_EQ("SYSDBA", c.UserName);
    EXPECT_EQ("plumfrond", c.Password);
    EXPECT_EQ(-1, c.LockAndRefresh().LockedById);
}

TEST(FBConnection, AccountFromTheEnvironment) {
    EnvVar u("ISC_USER", "FENLO"), p("ISC_PASSWORD", "geheim");
    TKolvarFBConnection c;
    EXPECT_EQ("FENLO", c.UserName);
    EXPECT_EQ("geheim", c.Password);
}

TEST(FBConnection, DatabaseNameForms) {
    for (const NameCase& n : kNames) {
        // A fresh component for each row keeps one case from inheriting settings of the row
        // before. Composing the name works without a database assigned.
        TKolvarFBConnection c;
        c.HostType = n.Host;
        c.ServerType = n.Server;
        c.HostName = n.HostName;
        c.Location = n.Location;
        c.DBName = n.DBName;
        c.HostPort = n.Port;
        EXPECT_EQ(n.Expected, c.ComposeDatabaseName());
    }
}

// The two checks run in a fixed order: the database first, then its default transaction. Assigning
// a database without a transaction therefore moves both calls on to the second message.
TEST(FBConnection, Preconditions) {
    TKolvarFBConnection c;
    ExpectAssertion([&] { c.Open(); }, "TKolvarFBConnection.Open: FKolvarDatabase is nil");
    ExpectAssertion([&] { c.Close(); }, "TKolvarFBConnection.Close: FKolvarDatabase is nil");
    TKolvarDatabase db;
    c.KolvarDatabase = &db;
    ExpectAssertion([&] { c.Open(); },
                    "TKolvarFBConnection.Open: FKolvarDatabase.DefaultTransaction is nil");
    ExpectAssertion([&] { c.Close(); },
                    "TKolvarFBConnection.Close: FKolvarDatabase.DefaultTransaction is nil");
    EXPECT_TRUE(db.Params.empty()) << "nothing is touched before the checks";
}

// Open fills in name, parameters and login prompt before it connects, so a failed connect leaves
// them readable and they can be checked without a real database.
TEST(FBConnection, FailedOpenLeavesNameAndTheAccountParams) {
    EnvVar u("ISC_USER", nullptr), p("ISC_PASSWORD", nullptr);
    TKolvarDatabase db;
    TIBTransaction tr;
    db.DefaultTransaction(&tr);
    // Six entries, more than Open writes itself, so the comparison further down shows that the old
    // list is replaced as a whole, including the earlier user_name.
    db.Params = {"user_name=x", "a=b", "c=d", "e=f", "g=h", "i=j"};
    TKolvarFBConnection c;
    c.KolvarDatabase = &db;
    c.HostType = htLocal;
    c.ServerType = stUnix;
    c.Location = "/nonexistent/folder";
    c.DBName = "fenlo.fdb";
    try {
        c.Open();
        FAIL() << "opened a database that does not exist";
    } catch (const EKolvarIBError& e) {
        EXPECT_NE(0, e.IBErrorCode);
        EXPECT_NE(std::string::npos, std::string(e.what()).find("/nonexistent/folder/fenlo.fdb"))
            << e.what();
    }
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(db.LoginPrompt);
    EXPECT_EQ("/nonexistent/folder/fenlo.fdb", db.DatabaseName);
    // A local file goes to the embedded engine only, so that its absence is told
    // as such and not as a server on localhost that does not answer.
    EXPECT_EQ(std::vector<std::string>({"user_name=SYSDBA", "password=plumfrond", "lc_ctype=UTF-8",
                                        "config=Providers=Engine12"}),
              db.Params)
        << "no write mode unless one is asked for";
    // ForceWrites has three states: unset adds no entry, false adds 0 and true adds 1, as the last
    // entry. The final count of 5, four fixed entries plus this one, shows that a repeated Open
    // builds the list anew instead of adding to it.
    c.ForceWrites = false;
    EXPECT_THROW(c.Open(), EKolvarIBError);
    EXPECT_EQ("isc_dpb_force_write=0", db.Params.back());
    c.ForceWrites = true;
    EXPECT_THROW(c.Open(), EKolvarIBError);
    EXPECT_EQ("isc_dpb_force_write=1", db.Params.back());
    EXPECT_EQ(5u, db.Params.size());
}

// Db is disconnected again after the base class has set it up, so that Con.Open does the
// connecting, with the name and parameters it composes itself.
class FBConnectionEmbedded : public FenloDbTest {
protected:
    void SetUp() override {
        FenloDbTest::SetUp();
        Db.SetConnected(false);
        Con.KolvarDatabase = &Db;
        Con.HostType = htLocal;
        Con.ServerType = stUnix;
        Con.Location = Dir.string();
        Con.DBName = "fenlo.fdb";
    }
    int Count(const std::string& where) {
        return ReadOne("SELECT COUNT(*) FROM ADRESBOEK " + where).AsInteger();
    }
    TKolvarFBConnection Con;
};

TEST_F(FBConnectionEmbedded, OpenAndCloseCommitTheDefaultTransaction) {
    Con.Open();
    EXPECT_TRUE(Db.Connected());
    Tr.StartTransaction();
    TKolvarIBSQL::ExecSQLCmd(&Db, &Tr,
                             "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (1, 'X')");
    // The insert is still uncommitted here. Close has to commit before it disconnects; the count
    // of 1 after reopening shows that the row reached the file.
    Con.Close();
    EXPECT_FALSE(Tr.InTransaction());
    EXPECT_FALSE(Db.Connected());
    Con.Open();
    EXPECT_EQ(1, Count(""));
}

TEST_F(FBConnectionEmbedded, OpenRollsBackAnActiveDefaultTransaction) {
    Con.Open();
    Tr.StartTransaction();
    TKolvarIBSQL::ExecSQLCmd(&Db, &Tr,
                             "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (1, 'X')");
    // Open on a connected database with work pending rolls that work back and ends up connected
    // again, hence a count of 0 where a commit would give 1.
    Con.Open();
    EXPECT_FALSE(Tr.InTransaction());
    EXPECT_TRUE(Db.Connected());
    EXPECT_EQ(0, Count(""));
}

TEST_F(FBConnectionEmbedded, CloseOfAClosedDatabaseOnlyResetsLockBookkeeping) {
    // SetUp left the database closed, so the fields are filled by hand. Close has to clear them
    // although there is no connection to end, and must not open one to do so.
    Con.LockAndRefresh().Database = &Db;
    Con.LockAndRefresh().LockedById = 12;
    Con.LockAndRefresh().Active = true;
    Con.Close();
    EXPECT_EQ(-1, Con.LockAndRefresh().LockedById);
    EXPECT_EQ(nullptr, Con.LockAndRefresh().Database);
    EXPECT_FALSE(Con.LockAndRefresh().Active);
    EXPECT_FALSE(Db.Connected());
}

TEST_F(FBConnectionEmbedded, CloseKeepsLockRowsBecauseTheConnectionIsGoneFirst) {
    Con.Open();
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "INSERT INTO LOCKTABLE (LOCKTABLE_ID, LOCKEDBY_ID) VALUES (1, 12)");
    // Owner number 12 matches the row just inserted, so a reset over a live connection would
    // delete it. Close disconnects first and the reset then has nothing to send through, so the
    // row is still counted after reopening.
    Con.LockAndRefresh().Database = &Db;
    Con.LockAndRefresh().LockedById = 12;
    Con.Close();
    Con.Open();
    EXPECT_EQ(1, ReadOne("SELECT COUNT(*) FROM LOCKTABLE").AsInteger());
}

// How long a server may stay silent: two minutes, or the whole seconds that
// KOLVAR_SERVER_TIMEOUT gives; anything else there leaves the two minutes.
TEST(FBConnection, AnswerTimeoutFromTheEnvironment) {
    using std::chrono::minutes;
    using std::chrono::seconds;
    EXPECT_EQ(TKolvarFBConnection::kDefaultAnswerTimeout, minutes(2));
    // The whole text has to be a positive whole number: 30s and 1.5 start with digits but are
    // refused entirely, as are 0 and -5. An accepted value may lie on either side of the default,
    // such as 45 seconds or 7200 seconds, which is two hours.
    const struct {
        const char* value; // nullptr: not set
        std::chrono::milliseconds expected;
    } cases[] = {
        {nullptr, minutes(2)}, {"", minutes(2)},    {"abc", minutes(2)},
        {"0", minutes(2)},     {"-5", minutes(2)},  {"30s", minutes(2)},
        {"1.5", minutes(2)},   {"45", seconds(45)}, {"7200", seconds(7200)},
    };
    for (const auto& c : cases) {
        EnvVar t("KOLVAR_SERVER_TIMEOUT", c.value);
        TKolvarFBConnection con;
        EXPECT_EQ(con.AnswerTimeout, c.expected) << (c.value ? c.value : "(not set)");
    }
}

// Open hands the bound to the database for a server, never for a local file.
TEST_F(FBConnectionEmbedded, OpenBoundsTheAnswersOfAServerOnly) {
    // A port that is bound but not listening refuses at once.
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The zeroed address asks for port 0, which lets the system choose a free one; getsockname
    // then tells which. It comes back in network byte order, hence the ntohs below. The socket
    // stays open through the loop so that the port remains taken.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const struct {
        THostType host;
        const char* value;
        std::chrono::milliseconds expected;
    } cases[] = {
        {htLocal, "7", std::chrono::milliseconds::zero()},
        {htLocal, nullptr, std::chrono::milliseconds::zero()},
        {htNetwork, "7", std::chrono::seconds(7)},
        {htNetwork, nullptr, TKolvarFBConnection::kDefaultAnswerTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host == htLocal ? "local" : "server") + ", " +
                     (c.value ? c.value : "(not set)"));
        EnvVar t("KOLVAR_SERVER_TIMEOUT", c.value);
        TKolvarFBConnection con;
        con.KolvarDatabase = &Db;
        con.HostType = c.host;
        con.ServerType = stUnix;
        con.HostName = "127.0.0.1";
        con.HostPort = ntohs(addr.sin_port);
        con.Location = Dir.string();
        con.DBName = "fenlo.fdb";
        // One hour is a value no case expects, so the check at the end proves that Open wrote the
        // bound itself, including the zero for a local file.
        Db.AnswerTimeout = std::chrono::hours(1);
        if (c.host == htLocal) {
            con.Open();
            EXPECT_TRUE(Db.Connected());
            con.Close();
        } else {
            // The connect is refused, yet the bound was handed over before connecting and can
            // still be compared afterwards.
            EXPECT_THROW(con.Open(), EKolvarIBError);
        }
        EXPECT_EQ(Db.AnswerTimeout, c.expected);
    }
    close(sock);
}
