// Lists long enough that their rows go to the database in several batches: what
// a refused row, a number listed twice or a close in the middle of a batch does.

#include "../Required.h"
#include "AppTestSupport.h"
#include "DelayRelay.h"

#include <QLabel>

#include <iostream>
#include <map>
#include <set>

namespace {

std::string AesculaapLine(int nummer, const std::string& price) {
    return std::to_string(nummer) + ";Artikel " + std::to_string(nummer) + ";1;" + price +
           ";1;01;Geen";
}

class BatchTest : public ::testing::Test {
protected:
    void Aesculaap(const std::vector<std::string>& lines) {
        W.reset(); // one window at a time holds the installation's run lock
        W = std::make_unique<RunAndWindow>();
        W->Run.SetSupplierLists(std::make_shared<TestLists>(
            std::map<std::string, std::vector<std::string>>{{"aesc", lines}}));
        W->Run.trFENLO.StartTransaction();
        ImportAesculaap(W->Run);
        W->Run.trFENLO.Commit();
    }
    int LastUsedId(const char* table) {
        return std::stoi(P.One(
            std::string("SELECT LASTUSEDID FROM REFRESHTABLE WHERE TABLENAME='") + table + "'"));
    }

    TestInstallation Inst;
    ShownMessages Shown;
    TestInstallation::Peer P = Inst.Connect();
    std::unique_ptr<RunAndWindow> W;
};

TEST_F(BatchTest, RefusedRowsAmongManyCountOneErrorEachAndLeaveTheRestStored) {
    P.Exec("ALTER TABLE ARTIKEL ADD CONSTRAINT ARTIKEL_PRIJS_GRENS CHECK (INKOOPPRIJS < 900)");
    // Existing articles: one of them gets a refused price, so it must keep its old one.
    P.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERVALLEN) "
           "VALUES (900001, 3, 40500, 1.00, 0)");
    const int firstId = LastUsedId("ARTIKEL") + 1;
    // 3000 lines: several batches, and refused rows in the middle of them, at the
    // edges of a statement and in the last one.
    const std::set<int> refused = {5, 31, 32, 33, 500, 1023, 1024, 1025, 2999};
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back(AesculaapLine(40000 + i, refused.count(i) ? "999,00" : "2,50"));
    // A refused new article listed again later with a good price is added then.
    lines.push_back(AesculaapLine(40005, "3,75"));
    Aesculaap(lines);

    EXPECT_EQ(W->Run.Counters().Fouten, static_cast<int>(refused.size()));
    EXPECT_EQ(W->Run.Counters().Nieuw, 3000); // 2999 new lines and 40005 once more
    EXPECT_EQ(W->Run.Counters().Mutaties, 1);
    EXPECT_TRUE(Shown.Windows.empty());
    for (int i : refused) {
        const std::string n = std::to_string(40000 + i);
        if (i == 5)
            continue;
        EXPECT_EQ(P.One("SELECT COUNT(*) FROM ARTIKEL WHERE NUMMER=" + n), i == 500 ? "1" : "0")
            << n;
    }
    EXPECT_EQ(P.One("SELECT CAST(INKOOPPRIJS AS VARCHAR(20)) FROM ARTIKEL WHERE NUMMER=40500"),
              "1.00");
    EXPECT_EQ(P.One("SELECT VERVALLEN FROM ARTIKEL WHERE NUMMER=40500"), "1");
    EXPECT_EQ(P.One("SELECT CAST(INKOOPPRIJS AS VARCHAR(20)) FROM ARTIKEL WHERE NUMMER=40005"),
              "3.75");
    EXPECT_EQ(P.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND VERVALLEN=0 AND "
                    "INKOOPPRIJS=2.50"),
              std::to_string(3000 - refused.size()));

    // Identifiers as drawing them line by line gives them: the k-th new line has
    // the k-th identifier, refused rows use theirs up.
    int k = 0;
    for (int i = 0; i < 3000; ++i) {
        if (i == 500)
            continue; // an existing article
        if (!refused.count(i) && i % 250 == 0) {
            EXPECT_EQ(
                P.One("SELECT ARTIKEL_ID FROM ARTIKEL WHERE NUMMER=" + std::to_string(40000 + i)),
                std::to_string(firstId + k))
                << "line " << i;
        }
        ++k;
    }
    EXPECT_EQ(P.One("SELECT ARTIKEL_ID FROM ARTIKEL WHERE NUMMER=40005"),
              std::to_string(firstId + k));
    EXPECT_EQ(LastUsedId("ARTIKEL"), firstId + k);
}

TEST_F(BatchTest, NumberListedTwiceIsFoundAsTheFirstLineLeftIt) {
    // The second line of each number comes while the first is still waiting in its batch.
    Aesculaap({AesculaapLine(41001, "1,00"), AesculaapLine(41002, "2,00"),
               AesculaapLine(41001, "1,50"), AesculaapLine(41003, "3,00"),
               AesculaapLine(41001, "1,75")});
    EXPECT_EQ(W->Run.Counters().Fouten, 0);
    EXPECT_EQ(W->Run.Counters().Nieuw, 3);
    EXPECT_EQ(W->Run.Counters().Mutaties, 2);
    EXPECT_EQ(P.Rows("SELECT NUMMER, CAST(INKOOPPRIJS AS VARCHAR(20)), CAST(VERKOOPPRIJS AS "
                     "VARCHAR(20)) FROM ARTIKEL ORDER BY NUMMER"),
              (std::vector<std::vector<std::string>>{{"41001", "1.75", "1.75"},
                                                     {"41002", "2.00", "2.00"},
                                                     {"41003", "3.00", "3.00"}}));
}

TEST_F(BatchTest, CloseWhileABatchIsSentEndsTheRunAndChangesNothing) {
    P.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERVALLEN, ISGEWIJZIGD) "
           "VALUES (900001, 3, 42000, 1.00, 0, 1)");
    const auto before = P.Rows("SELECT * FROM ARTIKEL ORDER BY ARTIKEL_ID");
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back(AesculaapLine(42000 + i, "2,50"));
    RunAndWindow rw;
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    run.SetSupplierLists(std::make_shared<TestLists>(
        std::map<std::string, std::vector<std::string>>{{"aesc", lines}}));
    // The close arrives between two statements of the first batch.
    int statements = 0;
    auto keepAlive = run.ArticleStore().AfterStatement;
    run.ArticleStore().AfterStatement = [&] {
        if (++statements == 3)
            w.close();
        keepAlive();
    };
    EXPECT_TRUE(RunUntilClosed(w));
    EXPECT_EQ(statements, 3) << "the run went on after the close";
    EXPECT_TRUE(Shown.Errors.empty());
    EXPECT_TRUE(Shown.Windows.empty());
    EXPECT_FALSE(run.FENLODatabase.Connected());
    EXPECT_EQ(P.Rows("SELECT * FROM ARTIKEL ORDER BY ARTIKEL_ID"), before);
    EXPECT_EQ(P.One("SELECT COUNT(*) FROM ADRESBOEK WHERE NAAM='Aesculaap'"), "0");
}

TEST_F(BatchTest, UnlistedArticlesEndExpiredWhateverTheRunDidToThemBefore) {
    // Unlisted: untouched, reset by the preparation (ISGEWIJZIGD, empty memo), and
    // refused by the database; listed: one that was expired before.
    P.Exec("ALTER TABLE ARTIKEL ADD CONSTRAINT ARTIKEL_PRIJS_GRENS CHECK (INKOOPPRIJS < 900)");
    const char* seed[] = {"900001, 43001, 0, 0, NULL", "900002, 43002, 0, 1, NULL",
                          "900003, 43003, 0, 0, ''", "900004, 43004, 0, 0, NULL",
                          "900005, 43005, 1, 0, NULL"};
    for (const char* v : seed)
        P.Exec(std::string("INSERT INTO ARTIKEL (ARTIKEL_ID, NUMMER, VERVALLEN, ISGEWIJZIGD, MEMO, "
                           "BRON, INKOOPPRIJS) VALUES (") +
               v + ", 3, 1.00)");
    RunAndWindow rw;
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    run.SetSupplierLists(
        std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
            {"aesc", [] {
                 std::vector<std::string> lines = {AesculaapLine(43004, "999,00"),
                                                   AesculaapLine(43005, "2,00"),
                                                   AesculaapLine(43006, "2,00")};
                 for (int i = 0; i < 20; ++i)
                     lines.push_back(AesculaapLine(43100 + i, "2,00"));
                 return lines;
             }()}}));
    // Another workstation adds an article of the same source while the list is read:
    // it was not there to be marked when the stage began, so it stays as it is.
    bool added = false;
    w.OnStatus = [&](const std::string& status) {
        if (!added && status == "Aesculaap (10)") {
            added = true;
            TestInstallation::Peer other = Inst.Connect();
            const int id = other.Db.GetNewId("ARTIKEL");
            other.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, VERVALLEN) VALUES (" +
                       std::to_string(id) + ", 3, 43999, 0)");
        }
    };
    EXPECT_TRUE(RunUntilClosed(w));
    EXPECT_EQ(run.Counters().Fouten, 1);
    EXPECT_TRUE(Shown.Errors.empty());
    EXPECT_TRUE(added);
    EXPECT_EQ(P.Rows("SELECT NUMMER, VERVALLEN, ISGEWIJZIGD FROM ARTIKEL WHERE NUMMER < 43100 OR "
                     "NUMMER > 43900 ORDER BY NUMMER"),
              (std::vector<std::vector<std::string>>{{"43001", "1", "0"},
                                                     {"43002", "1", "0"},
                                                     {"43003", "1", "0"},
                                                     {"43004", "1", "0"},
                                                     {"43005", "0", "0"},
                                                     {"43006", "0", "0"},
                                                     {"43999", "0", "<null>"}}));
    EXPECT_EQ(P.One("SELECT MEMO FROM ARTIKEL WHERE NUMMER=43003"), "<null>");
}

// The stage after the expiry looks up the same source without reading it again:
// what it finds is what a new read would show, the marks of the expiry included.
TEST_F(BatchTest, AfterTheExpiryTheSourceLooksAsTheDatabaseHasIt) {
    for (const char* v : {"900001, 43001", "900002, 43002"})
        P.Exec(std::string("INSERT INTO ARTIKEL (ARTIKEL_ID, NUMMER, VERVALLEN, BRON) VALUES (") +
               v + ", 0, 3)");
    TImportRun run;
    run.trFENLO.StartTransaction();
    TArticleStore& s = run.ArticleStore();
    s.Open(3);
    ASSERT_TRUE(s.Lookup(43001));
    run.Rules().EditArticle();
    s.FieldByName("INKOOPOMSCHRIJVING").SetAsString("Gewijzigd");
    run.Rules().StoreArticle();
    run.Rules().NewArticle(3, 43003);
    s.FieldByName("INKOOPOMSCHRIJVING").SetAsString("Nieuw");
    run.Rules().StoreArticle();
    EXPECT_EQ(s.ExpireNotWritten(), 1);

    EXPECT_EQ(s.Bron(), 3);
    const std::map<int, std::pair<std::string, int>> expected = {
        {43001, {"Gewijzigd", 0}}, {43002, {"", 1}}, {43003, {"Nieuw", 0}}};
    for (const auto& [nummer, e] : expected) {
        SCOPED_TRACE(nummer);
        s.Open(3); // the same source: nothing is read again
        ASSERT_TRUE(s.Lookup(nummer));
        EXPECT_EQ(s.FieldByName("INKOOPOMSCHRIJVING").AsString(), e.first);
        EXPECT_EQ(s.FieldByName("VERVALLEN").AsInteger(), e.second);
        const auto row = TKolvarIBSQL::CreateAndOpen(
            &run.FENLODatabase, &run.trFENLO,
            "SELECT ARTIKEL_ID, VERVALLEN FROM ARTIKEL WHERE NUMMER=" + std::to_string(nummer));
        EXPECT_EQ(s.FieldByName("ARTIKEL_ID").AsInteger(), row->Fields(0).AsInteger());
        EXPECT_EQ(row->Fields(1).AsInteger(), e.second);
    }
    // What could be marked again is known only from a new read.
    EXPECT_ANY_THROW(s.ExpireNotWritten());
    s.Close();
    s.Open(3);
    EXPECT_EQ(s.ExpireNotWritten(), 2);
    run.trFENLO.Rollback();
}

} // namespace

TEST(BatchOverTheNetwork, RefusedRowsAtTheEdgesOfStatementsAndAboutOneRequestPerSixtyLines) {
    if (!ServerDatabase::Available())
        KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback");
    ServerDatabase db("batch-net");
    TestInstallation inst({}, false);
    // Through the relay, which counts the requests the run waits for.
    TDelayRelay relay(3050, std::chrono::microseconds(0));
    db.UseFrom(inst, relay.Port());
    ShownMessages shown;
    const auto peer = db.Connect();
    peer->Exec("ALTER TABLE ARTIKEL ADD CONSTRAINT ARTIKEL_PRIJS_GRENS CHECK (INKOOPPRIJS < 900)");
    // Rows go 80 to a statement and 800 to a part of a batch: refused ones first
    // and last in a statement, in the middle of batches and at their edges.
    const std::set<int> refused = {0, 79, 80, 799, 800, 801, 1000, 1023, 1024, 2999};
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back(AesculaapLine(40000 + i, refused.count(i) ? "999,00" : "2,50"));
    TImportRun run;
    run.SetSupplierLists(std::make_shared<TestLists>(
        std::map<std::string, std::vector<std::string>>{{"aesc", lines}}));
    std::vector<int> reported;
    run.ArticleStore().OnRowRefused = [&](const TRowRefusal& r) {
        EXPECT_EQ(r.Origin.List, "AESC");
        EXPECT_EQ(r.Origin.Text, lines[static_cast<size_t>(r.Origin.Line - 1)]);
        reported.push_back(r.Origin.Line - 1);
    };
    run.trFENLO.StartTransaction();
    relay.ResetCounters();
    ImportAesculaap(run);
    const long long requests = relay.RoundTrips();
    const long long sent = relay.BytesToServer();
    run.trFENLO.Commit();

    EXPECT_EQ(run.Counters().Fouten, static_cast<int>(refused.size()));
    EXPECT_EQ(reported, std::vector<int>(refused.begin(), refused.end()));
    EXPECT_EQ(peer->One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND INKOOPPRIJS=2.50"),
              std::to_string(3000 - refused.size()));
    EXPECT_EQ(peer->One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND INKOOPPRIJS>=900"), "0");
    // The rows go many to a request; a refused row costs its statement a retry
    // or two.
    std::cout << requests << " requests for " << lines.size() << " lines\n";
    EXPECT_LE(requests, static_cast<long long>(lines.size() / 60 + 3 * refused.size()));
    // What is alike in every new article (the source, the flags, the time of
    // the change) goes once a request, not with each row: about 160 bytes a
    // line then, against about 420 with every value in every row.
    std::cout << sent / static_cast<long long>(lines.size()) << " bytes to the server a line\n";
    EXPECT_LE(sent, static_cast<long long>(lines.size()) * 250);
    EXPECT_TRUE(shown.Windows.empty());
}

// A second import changes the price of every article: updates of a few columns,
// which go many more to a request than new articles do, with refused rows at
// the edges of those larger statements still reported by their lines.
TEST(BatchOverTheNetwork, ChangedArticlesGoAboutFiftyLinesToARequest) {
    if (!ServerDatabase::Available())
        KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback");
    ServerDatabase db("batch-net-upd");
    TestInstallation inst({}, false);
    TDelayRelay relay(3050, std::chrono::microseconds(0));
    db.UseFrom(inst, relay.Port());
    const auto peer = db.Connect();
    const auto import = [&](const std::vector<std::string>& lines, std::vector<int>* reported) {
        TImportRun run;
        run.SetSupplierLists(std::make_shared<TestLists>(
            std::map<std::string, std::vector<std::string>>{{"aesc", lines}}));
        if (reported)
            run.ArticleStore().OnRowRefused = [reported](const TRowRefusal& r) {
                reported->push_back(r.Origin.Line - 1);
            };
        run.trFENLO.StartTransaction();
        relay.ResetCounters();
        ImportAesculaap(run);
        const long long requests = relay.RoundTrips();
        run.trFENLO.Commit();
        return std::pair{requests, run.Counters()};
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back(AesculaapLine(40000 + i, "2,50"));
    import(lines, nullptr);
    peer->Exec("ALTER TABLE ARTIKEL ADD CONSTRAINT ARTIKEL_PRIJS_GRENS CHECK (INKOOPPRIJS < 900)");

    const std::set<int> refused = {0, 79, 80, 81, 159, 160, 1000, 2999};
    for (int i = 0; i < 3000; ++i)
        lines[static_cast<size_t>(i)] =
            AesculaapLine(40000 + i, refused.count(i) ? "999,00" : "2,60");
    std::vector<int> reported;
    const auto [requests, counters] = import(lines, &reported);
    EXPECT_EQ(counters.Fouten, static_cast<int>(refused.size()));
    EXPECT_EQ(counters.Mutaties, 3000); // the refused ones among them
    EXPECT_EQ(reported, std::vector<int>(refused.begin(), refused.end()));
    EXPECT_EQ(peer->One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND INKOOPPRIJS=2.60"),
              std::to_string(3000 - refused.size()));
    EXPECT_EQ(peer->One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND INKOOPPRIJS=2.50"),
              std::to_string(refused.size()));
    std::cout << requests << " requests for " << lines.size() << " changed lines\n";
    EXPECT_LE(requests, static_cast<long long>(lines.size() / 50 + 2 * refused.size()));
}
