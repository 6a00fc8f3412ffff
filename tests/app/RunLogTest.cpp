// The run's log: every counted error names its list, line and reason; the log
// folder keeps the newest logs; a log that cannot be written does not stop the run.

#include "AppTestSupport.h"

#include "RunLog.h"

#include <QLabel>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace {

// Directory order is unspecified, so the paths are sorted; tests that index the result rely on
// that. The folder is not filtered, so companions and stray files count too.
std::vector<std::filesystem::path> Logs(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> logs;
    // With an error code, a missing or unreadable folder gives an empty list instead of an
    // exception, and the size check of the test reports it.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        logs.push_back(e.path());
    std::sort(logs.begin(), logs.end());
    return logs;
}

// A file that cannot be opened reads as an empty string, so the searches that follow fail and no
// exception is thrown.
std::string Read(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The price is the fifth field, with a decimal point, and the number the eighth. Only these two
// vary, so a failure can be traced to one of them.
std::string CovetrusLine(const std::string& nummer, const std::string& price = "15.82") {
    return "Acederm Care spray 150 ml|ECUPHAR|1|ST|" + price + "|2|1|" + nummer +
           "|||5055037403220|100|VRIJ|||||1||20250201|||||||||";
}
std::string Tier(const std::string& nummer, const std::string& price) {
    return nummer + "|5|" + price + "|1|Reguliere prijsstaffel|20250201|99991231|0";
}
// This list is separated by semicolons and writes its prices with a decimal comma, unlike the
// Covetrus lines.
std::string AesculaapLine(const std::string& nummer, const std::string& description,
                          const std::string& price = "2,50") {
    return nummer + ";" + description + ";1;" + price + ";1;01;Geen";
}
std::string NLPharmaLine(const std::string& nummer, const std::string& vat) {
    return nummer + ";Zalf " + nummer + ";2,50;" + vat + ";;;;V;";
}

// "FOUT LIST regel N: reason" followed by the line, as the log writes it.
std::string Entry(const std::string& list, int line, const std::string& reason,
                  const std::string& text) {
    // The closing newline is part of the entry, so a search for it also proves where the logged
    // text ends. A line that was cut too late or not at all would not match.
    return "FOUT " + list + " regel " + std::to_string(line) + ": " + reason +
           "\n          regel: " + text + "\n";
}

} // namespace

TEST(RunLog, NamesEveryFailedLineWithItsReason) {
    TestInstallation inst;
    // Declared after the installation, so it is destroyed first: the variable is restored before
    // the folder it points into is removed.
    StateHome state(inst.Root / "state");
    TestInstallation::Peer setup = inst.Connect();
    // The database refuses prices from 900 on, for articles and purchase rows.
    setup.Exec("ALTER TABLE ARTIKEL ADD CONSTRAINT ARTIKEL_PRIJS_GRENS CHECK (INKOOPPRIJS < 900)");
    // The limit lets the ordinary prices through and refuses three rows further on: the article at
    // 950.00, the tier at 990.00 and the article at 999,00.
    setup.Exec("ALTER TABLE INKOOP ADD CONSTRAINT INKOOP_PRIJS_GRENS CHECK (INKOOPPRIJS < 900)");
    // BRON 3 is the source under which the aesc list is stored. The row must exist before the
    // other workstation opens it, as an update that finds no row would hold nothing.
    setup.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERVALLEN) "
               "VALUES (900001, 3, 7002, 1.00, 0)");
    // Another workstation has article 7002 open for a change it has not saved.
    TestInstallation::Peer workstation = inst.Connect();
    // The transaction stays open through the whole run. Its uncommitted update is what makes the
    // run's own write to article 7002 fail.
    workstation.Tr.StartTransaction();
    TKolvarIBSQL::ExecSQLCmd(&workstation.Db, &workstation.Tr,
                             "UPDATE ARTIKEL SET INKOOPOMSCHRIJVING='Bezig' WHERE NUMMER=7002");

    // The number "geen" makes this line fail, and its length makes the log cut it. The first 200
    // characters are "geen;" (5), 150 times x and 45 times y, so the cut falls inside the
    // description.
    const std::string longLine =
        AesculaapLine("geen", std::string(150, 'x') + std::string(100, 'y'));
    // Every list starts with a line that is accepted, so the reported numbers show that lines are
    // counted from 1 and that good lines count too.
    const std::map<std::string, std::vector<std::string>> lists = {
        {"auvprijs",
         {CovetrusLine("5001"), CovetrusLine("5002", "12,5x"), CovetrusLine("0"),
          CovetrusLine("5003", "950.00")}},
        {"auvstaffel", {Tier("5001", "3.00"), Tier("6666", "1.00"), Tier("5001", "990.00")}},
        {"aesc",
         {AesculaapLine("7001", "Goed"), longLine, AesculaapLine("7003", ""),
          AesculaapLine("7002", "Bezet"), AesculaapLine("7004", "Te duur", "999,00")}},
        {"nlpharma",
         {NLPharmaLine("8001", "2 - BTW 21%"), NLPharmaLine("8002", ""),
          NLPharmaLine("8003", "hoog")}},
    };
    ShownMessages shown;
    // Filled inside the block and searched after it, when the run and its window are gone.
    std::string log;
    {
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(std::make_shared<TestLists>(lists));
        // The refused rows wait for the end of their batch; the workstation lets go after the run.
        ASSERT_TRUE(RunUntilClosed(w));
        workstation.Tr.Rollback();
        EXPECT_EQ(w.txtStatus->text().toStdString(), "Klaar!");
        EXPECT_TRUE(run.Completed());
        // The log and, beside it, the change list and the undo file.
        const auto logs = Logs(inst.Root / "state" / "kolvar");
        // The three names are expected to differ only after a shared stem, so they sort as .csv,
        // .herstel, .log. This must be an ASSERT, because the lines below index the vector.
        ASSERT_EQ(logs.size(), 3u);
        EXPECT_EQ(logs[0].extension(), ".csv");
        EXPECT_EQ(logs[1].extension(), ".herstel");
        EXPECT_EQ(run.Log.Path(), logs[2]);
        log = Read(logs[2]);
        // Three errors from auvprijs, two from auvstaffel, four from aesc and two from nlpharma
        // make 11.
        EXPECT_EQ(run.Counters().Fouten, 11) << log;
        // One entry per counted error.
        size_t entries = 0;
        // The search is case-sensitive, so "fouten 5" in a stage's summary is not taken for an
        // entry. Comparing with the counter catches both an error logged twice and one counted
        // without an entry.
        for (size_t p = log.find("FOUT "); p != std::string::npos; p = log.find("FOUT ", p + 1))
            ++entries;
        EXPECT_EQ(entries, static_cast<size_t>(run.Counters().Fouten)) << log;
    }
    // Rejected lines belong in the log only; a window for each would hold up the run.
    EXPECT_TRUE(shown.Windows.empty());
    EXPECT_TRUE(shown.Errors.empty());

    const struct {
        std::string list;
        int line;
        std::string reason, text;
    } expected[] = {
        {"AUVPRIJS", 2, "de prijs \"12,5x\" is geen bedrag; het artikel krijgt prijs 0,00",
         CovetrusLine("5002", "12,5x")},
        {"AUVPRIJS", 3, "het artikelnummer ontbreekt of is geen getal boven 0", CovetrusLine("0")},
        {"AUVPRIJS", 4,
         "artikel niet opgeslagen: de database weigert een waarde (controleregel van de tabel)",
         CovetrusLine("5003", "950.00")},
        {"AUVSTAFFEL", 2, "er is geen Covetrus-artikel met nummer 6666", Tier("6666", "1.00")},
        {"AUVSTAFFEL", 3,
         "inkoopregel niet opgeslagen: de database weigert een waarde (controleregel van de "
         "tabel)",
         Tier("5001", "990.00")},
        {"AESC", 2, "het artikelnummer ontbreekt of is geen getal boven 0",
         longLine.substr(0, 200)},
        {"AESC", 3, "de omschrijving ontbreekt", AesculaapLine("7003", "")},
        {"AESC", 4, "artikel niet opgeslagen: een artikel dat op een andere werkplek wordt bewerkt",
         AesculaapLine("7002", "Bezet")},
        {"AESC", 5,
         "artikel niet opgeslagen: de database weigert een waarde (controleregel van de tabel)",
         AesculaapLine("7004", "Te duur", "999,00")},
        {"NLPHARMA", 2, "de btw-tekst ontbreekt", NLPharmaLine("8002", "")},
        {"NLPHARMA", 3, "de btw-tekst begint niet met een cijfer", NLPharmaLine("8003", "hoog")},
    };
    // Each entry is searched for on its own, so the order in the log is not tested. Refused rows
    // are reported at the end of their batch and may come after errors of later lines.
    for (const auto& e : expected)
        EXPECT_NE(log.find(Entry(e.list, e.line, e.reason, e.text)), std::string::npos)
            << "missing: " << Entry(e.list, e.line, e.reason, e.text) << "\nin:\n"
            << log;
    // The stages with their counters, and the outcome.
    for (const char* s : {"Covetrus: fouten 5, nieuw 3, mutaties 0, vervallen 0",
                          "Aesculaap: fouten 4, nieuw 2, mutaties 1, vervallen 0",
                          "NL Pharma: fouten 2, nieuw 3, mutaties 0, vervallen 0",
                          "Versie van de database: 74", "Klaar: de artikelen zijn opgeslagen."})
        EXPECT_NE(log.find(s), std::string::npos) << s << "\nin:\n" << log;
    EXPECT_NE(log.find("pad " + inst.DbFile()), std::string::npos) << log;
}

TEST(RunLog, StoppingCheckIsTheOutcome) {
    TFenloTestDbOptions options;
    // The default test database reports version 74, which a run accepts; 79 is refused as too new.
    options.DBVersie = 79;
    TestInstallation inst(options);
    StateHome state(inst.Root / "state");
    ShownMessages shown;
    {
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(NoLists());
        RunUntilClosed(w);
        EXPECT_FALSE(run.Completed()); // exit code 1
    }
    const auto logs = Logs(inst.Root / "state" / "kolvar");
    // Only the log is there: a run that stops at this check leaves no change list and no undo
    // file.
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = Read(logs[0]);
    EXPECT_NE(log.find("Gestopt: De versie van de Fenlo database is te nieuw voor deze artikelen "
                       "update. (Fenlo DBVersie is: 79) Er is niets veranderd."),
              std::string::npos)
        << log;
}

TEST(RunLog, KeepsTheNewestThirty) {
    TestInstallation inst;
    StateHome state(inst.Root / "state");
    const auto folder = inst.Root / "state" / "kolvar";
    std::filesystem::create_directories(folder);
    // With the log opened below there are 36. Keeping 30 removes days 01 to 06 and leaves 07 to
    // 35, which is 29, plus the new one. The days run past 31 because only the order of the names
    // matters here.
    for (int i = 1; i <= 35; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "artikelen-inlezen-2020-01-%02d_10-00-00.log", i);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the log is opened.
        std::ofstream(folder / name) << "oud\n";
    }
    // Not a log by its name, so the rotation must neither remove it nor count it among the thirty.
    std::ofstream(folder / "notities.txt") << "van de beheerder\n";
    // A run's change list, report and undo file go with its log.
    for (const char* day : {"01", "35"})
        for (const char* companion : {".csv", "-prijswijzigingen.pdf", ".herstel"})
            std::ofstream(folder / (std::string("artikelen-inlezen-2020-01-") + day + "_10-00-00" +
                                    companion))
                << "oud\n";
    TRunLog log;
    ASSERT_TRUE(log.Open());
    log.Write("nieuw");
    EXPECT_FALSE(std::filesystem::exists(folder / "artikelen-inlezen-2020-01-01_10-00-00.csv"));
    EXPECT_FALSE(std::filesystem::exists(
        folder / "artikelen-inlezen-2020-01-01_10-00-00-prijswijzigingen.pdf"));
    EXPECT_FALSE(std::filesystem::exists(folder / "artikelen-inlezen-2020-01-01_10-00-00.herstel"));
    // Day 35 is among the logs that stay. Its companions are taken away here so that the count
    // below sees only logs and the note.
    for (const char* companion : {".csv", "-prijswijzigingen.pdf", ".herstel"})
        std::filesystem::remove(folder /
                                (std::string("artikelen-inlezen-2020-01-35_10-00-00") + companion));
    const auto logs = Logs(folder);
    ASSERT_EQ(logs.size(), 31u); // 30 logs and the other file
    EXPECT_EQ(logs.front().filename(), "artikelen-inlezen-2020-01-07_10-00-00.log");
    // Indexes 0 to 28 hold days 07 to 35. The new log carries a later date, so it comes next, and
    // "notities.txt" sorts after every "artikelen" name.
    EXPECT_EQ(logs[29], log.Path());
    EXPECT_EQ(logs.back().filename(), "notities.txt");
}

// A script may start runs faster than one a second: their logs still sort in the
// order they were made, or the rotation would remove the newest.
TEST(RunLog, LogsOfOneSecondSortAsTheyWereMade) {
    TestInstallation inst;
    StateHome state(inst.Root / "state");
    std::vector<std::filesystem::path> made;
    // Twelve goes past nine: a plain unpadded sequence number would sort 10 before 2. It also
    // stays below thirty, so the rotation removes none of them.
    std::vector<TRunLog> logs(12);
    for (TRunLog& log : logs) {
        ASSERT_TRUE(log.Open());
        made.push_back(log.Path());
    }
    std::vector<std::filesystem::path> sorted = made;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, made);
    // Equal names would pass the sort check above, so the set proves that no two logs share a
    // file.
    EXPECT_EQ(std::set<std::filesystem::path>(made.begin(), made.end()).size(), made.size());
}

TEST(RunLog, TimesAreInTenthsOfASecondRounded) {
    using std::chrono::milliseconds;
    // Halves round up: 49 ms gives 0,0 and 50 ms gives 0,1. At 1950 ms the rounding carries into
    // the whole seconds, and 61234 ms stays in seconds instead of turning into minutes.
    const std::pair<int, const char*> cases[] = {{0, "0,0 s"},     {49, "0,0 s"},   {50, "0,1 s"},
                                                 {97, "0,1 s"},    {1949, "1,9 s"}, {1950, "2,0 s"},
                                                 {61234, "61,2 s"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(TRunLog::Seconds(milliseconds(ms)), text) << ms << " ms";
}

TEST(RunLog, CutCountsCharactersNotBytes) {
    EXPECT_EQ(TRunLog::Cut("abc", 200), "abc");
    // Each character here takes two bytes in UTF-8. Cutting at 2 must keep four bytes; counting
    // bytes would keep one character, and an odd limit would split one.
    EXPECT_EQ(TRunLog::Cut("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(TRunLog::Cut(std::string(201, 'x'), 200), std::string(200, 'x'));
}

TEST(RunLog, UnwritableFolderDoesNotStopTheRun) {
    TestInstallation inst;
    // A file where the folder should be.
    std::ofstream(inst.Root / "state") << "geen map";
    // The log folder would be "kolvar" below this path, which cannot be created because the path
    // is a regular file.
    StateHome state(inst.Root / "state");
    ShownMessages shown;
    ::testing::internal::CaptureStderr();
    // The results are kept for after the block. A failing ASSERT inside it would leave the test
    // with standard error still captured.
    bool closed = false;
    int nieuw = 0;
    {
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(
            std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
                {"aesc", {AesculaapLine("7001", "Goed")}}}));
        closed = RunUntilClosed(w);
        nieuw = run.Counters().Nieuw;
        EXPECT_EQ(w.txtStatus->text().toStdString(), "Klaar!");
    }
    // Taken after the run and window are destroyed, so output from their destruction is counted
    // too.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(closed);
    EXPECT_EQ(nieuw, 1);
    // One line for the whole run, not one for each write that fails.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("logboek"), std::string::npos) << err;
    EXPECT_TRUE(shown.Windows.empty());
    TestInstallation::Peer p = inst.Connect();
    // Read over a separate connection, which sees committed rows only, so the article was really
    // saved without a log.
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND NUMMER=7001"), "1");
}

TEST(RunLog, RowsWithoutAnIdentifierAreNamed) {
    const struct {
        const char* name;
        const char* counter; // the REFRESHTABLE row another workstation holds
        const char* list;
        std::string line;
        // The stage is called directly, so the test itself has to open the log and start the
        // transaction that a full run would otherwise take care of.
        void (*stage)(TImportRun&);
        std::string entry;
    } cases[] = {
        {"new article", "ARTIKEL", "aesc", AesculaapLine("7001", "Nieuw"), &ImportAesculaap,
         Entry("AESC", 1, "artikel niet opgeslagen: er is geen nieuw id beschikbaar",
               AesculaapLine("7001", "Nieuw"))},
        {"purchase row", "INKOOP", "auvprijs", CovetrusLine("5001"), &ImportCovetrusPrices,
         Entry("AUVPRIJS", 1, "inkoopregel niet opgeslagen: er is geen nieuw id beschikbaar",
               CovetrusLine("5001"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh installation for each case, so locks, rows and logs of one cannot affect the
        // other.
        TestInstallation inst;
        StateHome state(inst.Root / "state");
        TestInstallation::Peer setup = inst.Connect();
        // The purchase row case needs this article: with 5001 already present, the identifier it
        // lacks is the one for INKOOP. The Aesculaap case does not use it.
        setup.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, VERVALLEN) "
                   "VALUES (900001, 1, 5001, 0)");
        TestInstallation::Peer workstation = inst.Connect();
        workstation.Tr.StartTransaction();
        // Setting the column to itself changes no value, but it still writes a new record version,
        // which keeps others from updating the row until the rollback.
        TKolvarIBSQL::ExecSQLCmd(&workstation.Db, &workstation.Tr,
                                 std::string("UPDATE REFRESHTABLE SET LASTUSEDID=LASTUSEDID WHERE "
                                             "TABLENAME='") +
                                     c.counter + "'");
        ShownMessages shown;
        TImportRun run;
        // The row stays locked for the whole stage, so retrying cannot succeed; the short budget
        // keeps the test from waiting long.
        run.FENLODatabase.GetNewIdRetryBudget = std::chrono::milliseconds(100);
        run.SetSupplierLists(std::make_shared<TestLists>(
            std::map<std::string, std::vector<std::string>>{{c.list, {c.line}}}));
        ASSERT_TRUE(run.Log.Open());
        run.trFENLO.StartTransaction();
        c.stage(run);
        // The log is a file outside the transaction, so the entry is still there to read after the
        // rollback.
        run.trFENLO.Rollback();
        workstation.Tr.Rollback();
        EXPECT_EQ(run.Counters().Fouten, 1);
        const std::string log = Read(run.Log.Path());
        EXPECT_NE(log.find(c.entry), std::string::npos) << log;
        ASSERT_EQ(shown.Windows.size(), 1u); // the allocation's own message
        EXPECT_EQ(shown.Windows[0].Message,
                  "Het is niet mogelijk om een id voor de administratie te krijgen.");
        // The details must carry the database's own cause, the update conflict with the other
        // workstation, and not just the general message.
        EXPECT_NE(shown.Windows[0].Details.find("conflict"), std::string::npos)
            << shown.Windows[0].Details;
    }
}
