// The network forms against Firebird servers on loopback (started by the test
// script; skipped when they are not running).
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "DbTestSupport.h"
#include "kolvarfbconnection.h"

namespace {

const char* Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// The server runs as user firebird and must be able to write the file.
void HandToServer(const std::filesystem::path& p) {
    if (const passwd* pw = getpwnam("firebird")) {
        ASSERT_EQ(0, chown(p.c_str(), pw->pw_uid, pw->pw_gid)) << p;
    }
}

} // namespace

class NetworkPath : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!Env("KOLVAR_TEST_FB_SERVER") || !Env("KOLVAR_TEST_FB_DIR"))
            GTEST_SKIP() << "no Firebird server on loopback";
        Password = Env("KOLVAR_TEST_FB_PASSWORD") ? Env("KOLVAR_TEST_FB_PASSWORD") : "";
        Folder = std::filesystem::path(Env("KOLVAR_TEST_FB_DIR")) /
                 ("net-" + std::to_string(getpid()) + "-" + std::to_string(GetParam()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        CreateFenloTestDatabase((Folder / "fenlo.fdb").string(), {});
        HandToServer(Folder);
        HandToServer(Folder / "fenlo.fdb");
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
    Con.Close();
    Con.Open();
    auto sel = TKolvarIBSQL::CreateAndOpen(&Db, true,
                                           "SELECT NAAM FROM ADRESBOEK WHERE NAAM='GRÜSSE €' OR "
                                           "NAAM='grüße €'");
    ASSERT_FALSE(sel->IsEmpty());
    EXPECT_EQ("Grüße €", sel->Fields(0).AsString());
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
    EXPECT_FALSE(Db.Connected());
}

TEST_P(NetworkPath, WrongPathComesWithTheClientsText) {
    Con.DBName = "bestaat-niet.fdb";
    try {
        Con.Open();
        FAIL() << "opened a file that does not exist";
    } catch (const EKolvarIBError& e) {
        EXPECT_NE(0, e.IBErrorCode);
        EXPECT_NE(std::string::npos, std::string(e.what()).find("bestaat-niet.fdb")) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, NetworkPath, ::testing::Values(3050, 3051));

TEST(NetworkPathDown, ServerThatDoesNotAnswer) {
    if (!Env("KOLVAR_TEST_FB_SERVER"))
        GTEST_SKIP() << "no Firebird server on loopback";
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
