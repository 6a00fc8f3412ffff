// The run beside other Fenlo workstations and when its server goes away: the
// article table is never left half-updated.

#include "../Required.h"
#include "AppTestSupport.h"

#include <QLabel>

#include <atomic>
#include <csignal>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

// The price is the fifth field, written with a point, and the number the eighth. Numbers must
// differ within a list for each line to be an article of its own.
std::string CovetrusLine(int nummer, const std::string& price = "15.82") {
    return "Acederm Care spray 150 ml|ECUPHAR|1|ST|" + price + "|2|1|" + std::to_string(nummer) +
           "|||5055037403220|100|VRIJ|||||1||20250201|||||||||";
}
// The price is the fourth field and has a decimal comma. The three spaces before "10 st" are
// stored as one: number 7001 ends up as "Artikel 7001 10 st" in INKOOPOMSCHRIJVING.
std::string AesculaapLine(int nummer, const std::string& price = "2,50") {
    return std::to_string(nummer) + ";Artikel " + std::to_string(nummer) + "   10 st;1;" + price +
           ";1;01;Geen";
}
// Like the Aesculaap line it starts with the number and has a decimal comma, but here the price is
// the third field.
std::string NLPharmaLine(int nummer, const std::string& price = "2,50") {
    return std::to_string(nummer) + ";Artikel " + std::to_string(nummer) + ";" + price +
           ";2 - BTW 21% exc;;;;V;";
}

// The fixed order by ARTIKEL_ID makes two results comparable with ==, so an unchanged table gives
// equal snapshots. Every value comes back as text.
std::vector<std::vector<std::string>> Articles(TestInstallation::Peer& p) {
    return p.Rows("SELECT ARTIKEL_ID, BRON, NUMMER, CAST(INKOOPPRIJS AS VARCHAR(20)), VERVALLEN, "
                  "ISGEWIJZIGD FROM ARTIKEL ORDER BY 1");
}

TEST(Reliability, AnotherRunOnTheSameDatabaseStopsTheSecondBeforeItChangesAnything) {
    TestInstallation inst;
    TestInstallation::Peer other = inst.Connect();
    other.Tr.StartTransaction();
    // Takes the lock with the very statement a run uses, in a transaction that stays open, so this
    // connection looks like a run in progress.
    auto lock = TKolvarIBSQL::CreateAndOpen(&other.Db, &other.Tr, TImportRun::kRunLockSQL);
    // REFRESHTABLE holds the last identifier used for each table. If it is unchanged afterwards,
    // the refused run did not even draw an identifier.
    auto before = inst.Connect().Rows("SELECT * FROM REFRESHTABLE ORDER BY 1");
    {
        ShownMessages shown;
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(std::make_shared<TestLists>(
            std::map<std::string, std::vector<std::string>>{{"aesc", {AesculaapLine(10001)}}}));
        EXPECT_TRUE(RunUntilClosed(w));
        ASSERT_EQ(shown.Windows.size(), 1u);
        EXPECT_EQ(shown.Windows[0].Message, TImportRun::kAnotherRunText);
        EXPECT_TRUE(shown.Errors.empty());
    }
    EXPECT_EQ(inst.Connect().Rows("SELECT * FROM REFRESHTABLE ORDER BY 1"), before);
    EXPECT_EQ(inst.Connect().One("SELECT COUNT(*) FROM ARTIKEL"), "0");

    // Once the other run has ended, the next one goes through and releases the lock.
    lock.reset();
    // The statement belongs to this transaction, so it is released above before the transaction
    // ends.
    other.Tr.Rollback();
    {
        ShownMessages shown;
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(std::make_shared<TestLists>(
            std::map<std::string, std::vector<std::string>>{{"aesc", {AesculaapLine(10001)}}}));
        EXPECT_TRUE(RunUntilClosed(w));
        EXPECT_TRUE(shown.Windows.empty());
    }
    EXPECT_EQ(inst.Connect().One("SELECT COUNT(*) FROM ARTIKEL"), "1");
    other.Tr.StartTransaction();
    // The lock can be taken again, which shows that the finished run did not keep it.
    EXPECT_NO_THROW(TKolvarIBSQL::CreateAndOpen(&other.Db, &other.Tr, TImportRun::kRunLockSQL));
    other.Tr.Rollback();
}

// Articles 7001 to 7003 exist and the list brings 7001 to 7004, so one line meets the locked row,
// two update a free row and one adds an article. The refused line must cost one error and must not
// stop the lines after it.
TEST(Reliability, ArticleEditedOnAnotherWorkstationCountsOneErrorAndStaysAsItIs) {
    // The lambdas are needed because a default argument is not part of a function's type:
    // CovetrusLine itself takes two arguments and would not fit std::function<std::string(int)>.
    struct Case {
        const char* name;
        int bron;
        const char* list;
        std::function<std::string(int)> line;
        void (*stage)(TImportRun&);
    } cases[] = {
        {"Covetrus", 1, "auvprijs", [](int n) { return CovetrusLine(n); }, &ImportCovetrus},
        {"Aesculaap", 3, "aesc", [](int n) { return AesculaapLine(n); }, &ImportAesculaap},
        {"NL Pharma", 6, "nlpharma", [](int n) { return NLPharmaLine(n); }, &ImportNLPharma},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation inst;
        TestInstallation::Peer setup = inst.Connect();
        for (int i = 1; i <= 3; ++i)
            setup.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERVALLEN, "
                       "INKOOPOMSCHRIJVING) VALUES (" +
                       std::to_string(900000 + i) + ", " + std::to_string(c.bron) + ", " +
                       std::to_string(7000 + i) + ", 1.00, 0, 'Oud')");
        // Another workstation has article 7002 open for a change it has not saved.
        TestInstallation::Peer workstation = inst.Connect();
        // The update is never committed. As long as this transaction is open, the database refuses
        // a change of row 7002 by anyone else.
        workstation.Tr.StartTransaction();
        TKolvarIBSQL::ExecSQLCmd(&workstation.Db, &workstation.Tr,
                                 "UPDATE ARTIKEL SET INKOOPOMSCHRIJVING='Bezig' WHERE NUMMER=7002");

        ShownMessages shown;
        TImportRun run;
        run.SetSupplierLists(
            std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
                {c.list, {c.line(7001), c.line(7002), c.line(7003), c.line(7004)}}}));
        // The stage is called on its own here, outside a whole run, so the test has to start and
        // commit the transaction around it.
        run.trFENLO.StartTransaction();
        c.stage(run);
        run.trFENLO.Commit();
        // Only now, after the commit, is the row let go; an earlier rollback would give the stage
        // a chance to update 7002 after all.
        workstation.Tr.Rollback();

        EXPECT_EQ(run.Counters().Fouten, 1);
        EXPECT_EQ(run.Counters().Nieuw, 1);
        // The refused article is counted here too: 7001, 7002 and 7003 make 3, while 7004 is
        // counted as new.
        EXPECT_EQ(run.Counters().Mutaties, 3);
        auto rows = setup.Rows("SELECT NUMMER, INKOOPOMSCHRIJVING, CAST(INKOOPPRIJS AS "
                               "VARCHAR(20)), VERVALLEN FROM ARTIKEL ORDER BY NUMMER");
        ASSERT_EQ(rows.size(), 4u);
        // Sorted by number, index 1 is 7002. It shows neither the new price nor "Bezig", since the
        // workstation rolled its change back.
        EXPECT_EQ(rows[1], (std::vector<std::string>{"7002", "Oud", "1.00", "0"}));
        // The seeded price of 1.00 differs from the prices in the lines, 15.82 and 2.50, so a row
        // that was skipped would be noticed.
        for (int i : {0, 2, 3}) {
            EXPECT_NE(rows[i][1], "Oud");
            EXPECT_NE(rows[i][2], "1.00");
            EXPECT_EQ(rows[i][3], "0");
        }
        EXPECT_TRUE(shown.Windows.empty());
    }
}

TEST(Reliability, WholeRunGoesThroughBesideAnArticleBeingEdited) {
    TestInstallation inst;
    TestInstallation::Peer setup = inst.Connect();
    // ISGEWIJZIGD 1 and an empty MEMO are there to be changed by the run: 7001 and 7003 end with 0
    // and null. If 7002 still has 1 and an empty text, no step of the whole run has touched it,
    // not just the update from the list.
    for (int i = 1; i <= 3; ++i)
        setup.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERVALLEN, "
                   "ISGEWIJZIGD, MEMO, INKOOPOMSCHRIJVING) VALUES (" +
                   std::to_string(900000 + i) + ", 3, " + std::to_string(7000 + i) +
                   ", 1.00, 0, 1, '', 'Oud')");
    TestInstallation::Peer workstation = inst.Connect();
    workstation.Tr.StartTransaction();
    TKolvarIBSQL::ExecSQLCmd(&workstation.Db, &workstation.Tr,
                             "UPDATE ARTIKEL SET INKOOPOMSCHRIJVING='Bezig' WHERE NUMMER=7002");
    ShownMessages shown;
    {
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(
            std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
                {"aesc", {AesculaapLine(7001), AesculaapLine(7002), AesculaapLine(7003)}}}));
        EXPECT_TRUE(RunUntilClosed(w));
        EXPECT_EQ(run.Counters().Fouten, 1);
        EXPECT_EQ(run.Counters().Mutaties, 3);
    }
    workstation.Tr.Rollback();
    EXPECT_TRUE(shown.Errors.empty());
    EXPECT_TRUE(shown.Windows.empty());
    auto rows = setup.Rows("SELECT NUMMER, ISGEWIJZIGD, MEMO, INKOOPOMSCHRIJVING FROM ARTIKEL "
                           "ORDER BY NUMMER");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"7001", "0", "<null>", "Artikel 7001 10 st"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"7002", "1", "", "Oud"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"7003", "0", "<null>", "Artikel 7003 10 st"}));
}

// A second thread draws identifiers for the same two tables as fast as it can while a run adds 300
// articles. Afterwards both sides' identifiers are compared. The thread alone writes theirs and
// theirError, and the test reads them only after join, so they need no lock; stop is shared while
// both run and is therefore atomic.
TEST(Reliability, IdentifiersDrawnAtTheSameTimeByAnotherWorkstationNeverCollide) {
    TestInstallation inst;
    std::vector<std::string> cov, aesc;
    for (int i = 1; i <= 150; ++i) {
        cov.push_back(CovetrusLine(1000000 + i));
        aesc.push_back(AesculaapLine(20000 + i));
    }
    std::atomic<bool> stop{false};
    std::vector<int> theirs;
    std::string theirError; // an allocation of theirs that failed
    std::thread workstation([&] {
        TestInstallation::Peer p = inst.Connect();
        // Both sides compete for the same counters. An allocation that still fails within this
        // budget throws, which ends the loop and is reported through theirError.
        p.Db.GetNewIdRetryBudget = std::chrono::milliseconds(5000);
        try {
            while (!stop) {
                // The stop flag is looked at only between rounds, so without an error the list has
                // an even length and ends with an INKOOP identifier. The checks below depend on
                // this order.
                for (const char* table : {"ARTIKEL", "INKOOP"}) {
                    const int id = p.Db.GetNewId(table);
                    theirs.push_back(id);
                }
            }
        } catch (const std::exception& e) {
            theirError = e.what();
        }
    });
    ShownMessages shown;
    {
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(std::make_shared<TestLists>(
            std::map<std::string, std::vector<std::string>>{{"auvprijs", cov}, {"aesc", aesc}}));
        // The result is kept and checked later, because the thread must be stopped and joined
        // first: leaving the test through a failed ASSERT with a joinable thread would terminate
        // the whole program.
        const bool closed = RunUntilClosed(w);
        stop = true;
        workstation.join();
        EXPECT_EQ(theirError, "");
        // A failed run leaves nothing to compare; say what it showed.
        for (const auto& m : shown.Windows)
            ADD_FAILURE() << "message window: " << m.Message << " / " << m.Details;
        for (const auto& e : shown.Errors)
            ADD_FAILURE() << "error shown: " << e;
        ASSERT_TRUE(closed && shown.Windows.empty() && shown.Errors.empty());
        EXPECT_EQ(run.Counters().Fouten, 0);
        EXPECT_EQ(run.Counters().Nieuw, 300);
    }
    TestInstallation::Peer p = inst.Connect();
    std::set<int> ours;
    for (auto& r : p.Rows("SELECT ARTIKEL_ID FROM ARTIKEL"))
        ours.insert(std::stoi(r[0]));
    std::set<int> ourInkoop;
    for (auto& r : p.Rows("SELECT INKOOP_ID FROM INKOOP"))
        ourInkoop.insert(std::stoi(r[0]));
    ASSERT_EQ(ours.size(), 300u);
    // The two lists of 150 lines give 300 articles but 150 INKOOP rows together.
    ASSERT_EQ(ourInkoop.size(), 150u);
    EXPECT_GT(theirs.size(), 10u);
    // Their identifiers alternate ARTIKEL, INKOOP.
    for (size_t i = 0; i < theirs.size(); ++i) {
        ASSERT_GT(theirs[i], 0);
        // An identifier need only be unique within its table: theirs[0] is compared with the
        // articles, theirs[1] with the INKOOP rows, and so on.
        const std::set<int>& mine = i % 2 == 0 ? ours : ourInkoop;
        EXPECT_EQ(mine.count(theirs[i]), 0u) << "identifier handed out twice: " << theirs[i];
    }
    // The last ARTIKEL identifier of the workstation is the last but one in the list: with 20
    // entries it is at index 18, and index 19 is for INKOOP. The higher of that one and the run's
    // own highest must be what the counter holds, whichever side drew last.
    const int maxArtikel =
        std::max(*ours.rbegin(), theirs.size() > 1 ? theirs[theirs.size() - 2] : 0);
    EXPECT_EQ(std::stoi(p.One("SELECT LASTUSEDID FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'")),
              maxArtikel);
}

// --- the server goes away in the middle of a stage -------------------------

const char* Env(const char* name) {
    // A variable that is set but empty counts as not set.
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// The server opens the database under its own account, so files made by the test have to change
// owner. Without a firebird account nothing happens. It does not descend into a folder, so the
// folder and the file are each handed over.
void HandToServer(const std::filesystem::path& p) {
    if (const passwd* pw = getpwnam("firebird")) {
        ASSERT_EQ(0, chown(p.c_str(), pw->pw_uid, pw->pw_gid)) << p;
    }
}

bool Listening(int port) {
    // /dev/tcp is a feature of bash, not of every sh, hence the explicit bash. The redirection
    // succeeds only if the connection is accepted.
    std::string cmd =
        "bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// The server is killed halfway through a list of 400 lines, when the stage has work that is not
// committed. The table must then equal the snapshot taken before, and a second run with the same
// list must complete against the restarted server.
TEST(Reliability, ServerLostDuringAStageCommitsNothingAndTheNextRunCompletes) {
    if (!Env("KOLVAR_TEST_FB_SERVER") || !Env("KOLVAR_TEST_FB_DIR"))
        KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback");
    // The second server's guardian restarts it after it is killed.
    const std::filesystem::path pidFile =
        std::filesystem::path(Env("KOLVAR_TEST_FB_DIR")).parent_path() / "run" / "fb3051.pid";
    if (!std::filesystem::exists(pidFile))
        KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no guarded server on 3051");
    const std::string password =
        Env("KOLVAR_TEST_FB_PASSWORD") ? Env("KOLVAR_TEST_FB_PASSWORD") : "";

    TestInstallation inst({}, false);
    const std::filesystem::path folder =
        std::filesystem::path(Env("KOLVAR_TEST_FB_DIR")) / ("lost-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TFenloTestDbOptions o;
    o.SeedArticles = 30;
    CreateFenloTestDatabase((folder / "fenlo.fdb").string(), o);
    HandToServer(folder);
    HandToServer(folder / "fenlo.fdb");
    inst.WriteIni("[Settings]\r\nHostName=localhost\r\nHostType=htNetwork\r\nServerPort=3051\r\n"
                  "ServerType=stUnix\r\nDbPath=" +
                  folder.string() + "\r\n");
    // The Firebird client takes the password from this variable, as the ini file written above
    // holds none. It applies to the whole process and is therefore unset at the end.
    setenv("ISC_PASSWORD", password.c_str(), 1);
    const std::string dbName = "localhost/3051:" + (folder / "fenlo.fdb").string();
    // Connects anew for each snapshot; a connection kept from before the kill would be dead by the
    // second one.
    auto snapshot = [&] {
        TestInstallation::Peer p(dbName, password);
        return Articles(p);
    };
    const auto before = snapshot();

    std::vector<std::string> aesc;
    for (int i = 1; i <= 400; ++i)
        aesc.push_back(AesculaapLine(30000 + i));
    auto lists = std::make_shared<TestLists>(
        std::map<std::string, std::vector<std::string>>{{"aesc", aesc}});
    {
        ShownMessages shown;
        RunAndWindow rw(true); // as with a display
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        ASSERT_TRUE(run.FENLODatabase.Connected());
        run.SetSupplierLists(lists);
        w.OnStatus = [&](const std::string& status) {
            // Half of the 400 lines are done by then, so there is something to roll back.
            if (status == "Aesculaap (200)") {
                pid_t pid = 0;
                std::ifstream(pidFile) >> pid;
                // Without this check an unreadable file would leave pid at 0, and kill with 0
                // signals the test's own process group.
                ASSERT_GT(pid, 0);
                ::kill(pid, SIGKILL);
            }
        };
        // The cause is shown in Dutch, with the engine's own words in the
        // details, and after it the program ends.
        EXPECT_TRUE(RunUntilClosed(w));
        ASSERT_FALSE(shown.Windows.empty());
        EXPECT_EQ(shown.Windows.back().Message,
                  "Afgebroken tijdens Aesculaap: de verbinding met de database is verbroken. "
                  "Alles is teruggedraaid.");
        EXPECT_FALSE(shown.Windows.back().Details.empty());
        EXPECT_TRUE(shown.Errors.empty());
        EXPECT_FALSE(w.lblAesculaap->font().bold());
    }
    // Gives the guardian at least ten seconds, 100 pauses of 0.1 second, to bring the server back.
    for (int i = 0; i < 100 && !Listening(3051); ++i)
        usleep(100000);
    ASSERT_TRUE(Listening(3051));
    EXPECT_EQ(snapshot(), before);
    {
        ShownMessages shown;
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(lists);
        EXPECT_TRUE(RunUntilClosed(w));
        EXPECT_TRUE(shown.Errors.empty());
        // All 400 lines are new again, so nothing of the first 200 had stayed behind.
        EXPECT_EQ(run.Counters().Nieuw, 400);
    }
    TestInstallation::Peer p(dbName, password);
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND VERVALLEN=0"), "400");
    unsetenv("ISC_PASSWORD");
    std::error_code ec;
    // With an error code the removal does not throw, so leftovers do not fail the test.
    std::filesystem::remove_all(folder, ec);
}

// --- the database's write mode -------------------------------------------

// Sets the write mode the way an administrator would: alone on the database.
void SetForcedWrites(const std::string& dbFile, bool on) {
    TestInstallation::Peer p(dbFile);
    // The write mode is passed as a parameter of the connection, so it takes effect only when
    // connecting again: disconnect, add the parameter, reconnect. The database keeps the mode
    // after this connection is closed.
    p.Db.SetConnected(false);
    p.Db.Params.push_back(on ? "isc_dpb_force_write=1" : "isc_dpb_force_write=0");
    p.Db.SetConnected(true);
}

std::string ForcedWrites(TestInstallation::Peer& p) {
    return p.One("SELECT MON$FORCED_WRITES FROM MON$DATABASE");
}

TEST(Reliability, RunLeavesTheWriteModeOfTheDatabaseAsItFoundIt) {
    // Both modes are tried, as a run that always left the same mode behind would pass with one of
    // them.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "forced writes on" : "forced writes off");
        TestInstallation inst;
        SetForcedWrites(inst.DbFile(), on);
        {
            TestInstallation::Peer p = inst.Connect();
            // Makes sure that the mode was really set; otherwise the comparison after the run
            // would say little.
            ASSERT_EQ(ForcedWrites(p), on ? "1" : "0");
        }
        ShownMessages shown;
        {
            RunAndWindow rw;
            TImportRun& run = rw.Run;
            THoofdscherm& w = rw.Window;
            run.SetSupplierLists(
                std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
                    {"auvprijs", {CovetrusLine(1000001)}}, {"aesc", {AesculaapLine(20001)}}}));
            EXPECT_TRUE(RunUntilClosed(w));
            EXPECT_EQ(run.Counters().Nieuw, 2);
        }
        EXPECT_TRUE(shown.Errors.empty());
        TestInstallation::Peer p = inst.Connect();
        EXPECT_EQ(ForcedWrites(p), on ? "1" : "0");
    }
}

// A run of 600 new articles shares the server with a workstation that commits small inserts all
// the time. Neither side may get an error, the write mode must stay on, and every row the
// workstation counted must be in the table.
TEST(Reliability, RunOverTheServerBesideAWritingWorkstationKeepsForcedWritesOn) {
    if (!Env("KOLVAR_TEST_FB_SERVER") || !Env("KOLVAR_TEST_FB_DIR"))
        KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback");
    const std::string password =
        Env("KOLVAR_TEST_FB_PASSWORD") ? Env("KOLVAR_TEST_FB_PASSWORD") : "";
    TestInstallation inst({}, false);
    const std::filesystem::path folder =
        std::filesystem::path(Env("KOLVAR_TEST_FB_DIR")) / ("fw-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TFenloTestDbOptions o;
    o.SeedArticles = 30;
    CreateFenloTestDatabase((folder / "fenlo.fdb").string(), o);
    // Set through the plain file path, before the file is handed to the server's account.
    SetForcedWrites((folder / "fenlo.fdb").string(), true);
    HandToServer(folder);
    HandToServer(folder / "fenlo.fdb");
    inst.WriteIni("[Settings]\r\nHostName=localhost\r\nHostType=htNetwork\r\n"
                  "ServerType=stUnix\r\nDbPath=" +
                  folder.string() + "\r\n");
    setenv("ISC_PASSWORD", password.c_str(), 1);
    const std::string dbName = "localhost:" + (folder / "fenlo.fdb").string();

    std::vector<std::string> cov, aesc;
    for (int i = 1; i <= 300; ++i) {
        cov.push_back(CovetrusLine(1000000 + i));
        aesc.push_back(AesculaapLine(20000 + i));
    }
    // The other workstation adds address-book entries, each committed, until the run is over.
    std::atomic<bool> stop{false};
    // Goes up only after an insert has gone through, so at the end it must equal the number of
    // rows found. theirErrors has no protection of its own and is read only after join.
    std::atomic<int> written{0};
    std::vector<std::string> theirErrors;
    std::thread workstation([&] {
        try {
            TestInstallation::Peer p(dbName, password);
            while (!stop) {
                const int id = p.Db.GetNewId("ADRESBOEK");
                p.Exec("INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM, TELEFOONTYPE1_ID, "
                       "TELEFOONTYPE2_ID, TELEFOONTYPE3_ID) VALUES (" +
                       std::to_string(id) + ", 'Klant " + std::to_string(id) + "', 4, 6, 11)");
                ++written;
            }
        } catch (const std::exception& e) {
            theirErrors.push_back(e.what());
        }
    });
    ShownMessages shown;
    {
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(std::make_shared<TestLists>(
            std::map<std::string, std::vector<std::string>>{{"auvprijs", cov}, {"aesc", aesc}}));
        EXPECT_TRUE(RunUntilClosed(w));
        EXPECT_EQ(run.Counters().Fouten, 0);
        EXPECT_EQ(run.Counters().Nieuw, 600);
    }
    stop = true;
    // The checks up to here are EXPECTs, which do not leave the test, so the thread is joined even
    // when one of them fails.
    workstation.join();
    EXPECT_TRUE(shown.Errors.empty()) << (shown.Errors.empty() ? "" : shown.Errors[0]);
    EXPECT_TRUE(shown.Windows.empty());
    EXPECT_TRUE(theirErrors.empty()) << (theirErrors.empty() ? "" : theirErrors[0]);
    EXPECT_GT(written.load(), 0);
    {
        TestInstallation::Peer p(dbName, password);
        EXPECT_EQ(ForcedWrites(p), "1");
        EXPECT_EQ(p.One("SELECT COUNT(*) FROM ADRESBOEK WHERE NAAM STARTING WITH 'Klant '"),
                  std::to_string(written.load()));
    }
    unsetenv("ISC_PASSWORD");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace
