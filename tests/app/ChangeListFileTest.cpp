// The change list file a run leaves, or does not: only a run that ends with
// "Klaar!" writes it (and the price-change PDF), a list that cannot be written
// costs the run nothing, and its lines go by source, then number, whatever order
// the lists and the run gave them.

#include "AppTestSupport.h"

#include "ChangeList.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Lists = std::map<std::string, std::vector<std::string>>;

// A file that cannot be opened reads as an empty string, so a test that expects some text to be
// absent must also look for text that has to be there.
std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Aesc(7001, "1,00") gives "7001;Artikel 7001;1;1,00;1;01;Geen". The price is passed as text with
// a decimal comma, so that a test can also vary it.
std::string Aesc(int nummer, const std::string& price) {
    return std::to_string(nummer) + ";Artikel " + std::to_string(nummer) + ";1;" + price +
           ";1;01;Geen";
}

// The price is the same for every number, since only source and number matter to the sorting test
// that uses these lines.
std::string NLPharma(int nummer) {
    return std::to_string(nummer) + ";Artikel " + std::to_string(nummer) +
           ";4,50;2 - BTW 21% exc;Leverancier;;;V;";
}

// The number goes in twice, in the description and as the eighth field. Prices have a decimal
// point here, not the comma of the other two lists.
std::string Covetrus(int nummer) {
    return "ARTIKEL " + std::to_string(nummer) + "|MAKER|1|ST|6.03|2|1|" + std::to_string(nummer) +
           "|||4015630016440|420||||||1||20250201|||||||||";
}

// Stands once before the article lines of an "auvprijs" list.
const std::string kCovetrusHeader =
    "PRIJS|8719113000006|202502|20250128|1|15.82|000000000|000000001|MASTER|Covetrus|EUR";

// Every file in a folder, by name.
std::vector<std::string> Files(const fs::path& folder) {
    std::vector<std::string> names;
    // With the error code a folder that does not exist gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

// Source, number and kind of each line of a change list, header left out.
std::vector<std::string> Keys(const std::string& csv) {
    std::vector<std::string> keys;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, ';');)
            f.push_back(x);
        // A line "3;7001;x;nieuw" becomes "3 7001 nieuw". One with fewer than four fields is kept
        // whole, so that it shows up in the failed comparison.
        keys.push_back(f.size() > 3 ? f[0] + " " + f[1] + " " + f[3] : line);
    }
    return keys;
}

} // namespace

TEST(ChangeListFile, NoneAndNoPriceReportAfterAFailedRun) {
    TestInstallation inst;
    PrinterForTest printer(A4Printer());
    auto p = inst.Connect();
    {
        // The first run stores the three articles the cases below change. It has a state folder of
        // its own, so its files stay out of the listings made later.
        StateHome state(inst.Root / "first");
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(std::make_shared<TestLists>(
            Lists{{"aesc", {Aesc(7001, "1,00"), Aesc(7002, "1,00"), Aesc(7003, "1,00")}}}));
        ASSERT_TRUE(RunUntilClosed(w));
        ASSERT_TRUE(run.Completed());
    }
    // Taken after the first run has completed: each failed run must bring the database back to
    // exactly this.
    const auto before = RunContents(p);
    // Every price moves, so a list and a report would have lines.
    const struct {
        const char* name;
        std::vector<std::string> aesc;
        bool holdRefreshNumber;
        std::string stage;
    } cases[] = {
        {"a list line the import cannot go on from",
         {Aesc(7001, "2,00"), Aesc(7002, "2,00"), "7003;Artikel 7003;1;abc;1;01;Geen"},
         false,
         "Afgebroken tijdens Aesculaap"},
        {"the database refuses the last step before the commit",
         {Aesc(7001, "2,00"), Aesc(7002, "2,00"), Aesc(7003, "2,00")},
         true,
         "Afgebroken tijdens het verversnummer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = inst.Root / "state" / c.name;
        StateHome state(folder);
        // Another workstation holds the row of the article table's refresh number.
        TestInstallation::Peer other = inst.Connect();
        // Setting the number to itself changes nothing, but the open transaction keeps the row
        // locked, so the run's own update of it fails after all lines were handled.
        if (c.holdRefreshNumber) {
            other.Tr.StartTransaction();
            TKolvarIBSQL::ExecSQLCmd(
                &other.Db, &other.Tr,
                "UPDATE REFRESHTABLE SET UNIQUENUMBER=UNIQUENUMBER WHERE TABLENAME='ARTIKEL'");
        }
        ShownMessages shown;
        std::string log;
        {
            RunAndWindow rw;
            TImportRun& run = rw.Run;
            THoofdscherm& w = rw.Window;
            run.SetSupplierLists(std::make_shared<TestLists>(Lists{{"aesc", c.aesc}}));
            ASSERT_TRUE(RunUntilClosed(w));
            EXPECT_FALSE(run.Completed());
            // Price changes were counted before the failure, so the missing list is not merely one
            // without lines.
            EXPECT_GT(run.Counters().Mutaties, 0);
            ASSERT_FALSE(run.ChangeListPath().empty());
            EXPECT_FALSE(fs::exists(run.ChangeListPath()));
            EXPECT_FALSE(fs::exists(run.PriceChangePdfPath()));
            log = Read(run.Log.Path());
            // Listing the whole folder also catches a list or report left under another name; only
            // the log may be there.
            EXPECT_EQ(Files(folder / "kolvar"),
                      std::vector<std::string>{run.Log.Path().filename().string()});
        }
        // Finding the stage proves that the log was read, without which the two searches for
        // absent text would pass on an empty string.
        EXPECT_NE(log.find(c.stage), std::string::npos) << log;
        EXPECT_EQ(log.find("Wijzigingenlijst"), std::string::npos) << log;
        EXPECT_EQ(log.find("Rapport Prijswijzigingen"), std::string::npos) << log;
        // The failure is told once, either in a window or as an error, not both.
        EXPECT_EQ(shown.Windows.size() + shown.Errors.size(), 1u);
        // The lock is held until the run is over; released earlier, the refresh number could have
        // been stored after all.
        if (other.Tr.InTransaction())
            other.Tr.Rollback();
        EXPECT_TRUE(RunContents(p) == before) << "the database changed";
    }
}

// A saved run, or a trial run, whose list cannot be written (a folder has its
// name) still ends with "Klaar!"; the log says why there is no list.
TEST(ChangeListFile, OneThatCannotBeWrittenDoesNotFailTheRun) {
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "trial run" : "saved run");
        TestInstallation inst;
        StateHome state(inst.Root / "state");
        PrinterForTest printer(A4Printer());
        ShownMessages shown;
        std::string log;
        fs::path csv;
        {
            RunAndWindow rw;
            TImportRun& run = rw.Run;
            THoofdscherm& w = rw.Window;
            run.SetDryRun(dryRun);
            w.CanShowPreview = false;
            run.SetSupplierLists(
                std::make_shared<TestLists>(Lists{{"aesc", {Aesc(7001, "2,50")}}}));
            // The path is known before the run starts, which leaves time to put a folder in its
            // place. It has to happen before RunUntilClosed, as that performs the whole run.
            csv = run.ChangeListPath();
            ASSERT_FALSE(csv.empty());
            fs::create_directories(csv);
            ASSERT_TRUE(RunUntilClosed(w));
            EXPECT_TRUE(run.Completed());
            // A trial run counts its new article too, although the row is gone after the rollback.
            EXPECT_EQ(run.Counters().Nieuw, 1);
            log = Read(run.Log.Path());
        }
        EXPECT_TRUE(shown.Windows.empty());
        EXPECT_TRUE(shown.Errors.empty());
        // The run must leave what stood in its way untouched rather than replace it.
        EXPECT_TRUE(fs::is_directory(csv));
        // The text searched for ends at the opening bracket, because the reason behind it comes
        // from the system and can differ.
        EXPECT_NE(log.find("Geen wijzigingenlijst: De wijzigingenlijst " + csv.string() +
                           " kan niet worden geschreven ("),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(dryRun ? "Proefrun: alles teruggedraaid"
                                  : "Klaar: de artikelen zijn "
                                    "opgeslagen."),
                  std::string::npos)
            << log;
        EXPECT_EQ(inst.Connect().One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND NUMMER=7001"),
                  dryRun ? "0" : "1");
    }
}

TEST(ChangeListFile, SortedBySourceThenNumber) {
    TestInstallation inst;
    StateHome state(inst.Root / "state");
    PrinterForTest printer(A4Printer());
    {
        // Articles no list names any more: marked expired after each source's lines.
        auto p = inst.Connect();
        // Each number lies between two numbers of its own source's list: 9500 between 9100 and
        // 9700, 7002 between 7001 and 7003, 5020 between 5010 and 5030. An expired line merely
        // added at the end would therefore be out of order.
        for (const auto& [id, bron, nummer] :
             {std::tuple{900001, 1, 9500}, {900002, 3, 7002}, {900003, 6, 5020}})
            p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, VERVALLEN) VALUES (" +
                   std::to_string(id) + ", " + std::to_string(bron) + ", " +
                   std::to_string(nummer) + ", 0)");
    }
    RunAndWindow rw;
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    // The numbers are listed out of order as well: source 1 comes as 9900, 9100, 9700, then 9500
    // as expired, and has to be written as 9100, 9500, 9700, 9900.
    run.SetSupplierLists(std::make_shared<TestLists>(
        Lists{{"auvprijs", {kCovetrusHeader, Covetrus(9900), Covetrus(9100), Covetrus(9700)}},
              {"aesc", {Aesc(7003, "3,00"), Aesc(7001, "1,00")}},
              {"nlpharma", {NLPharma(5030), NLPharma(5010)}}}));
    ASSERT_TRUE(RunUntilClosed(w));
    ASSERT_TRUE(run.Completed());
    EXPECT_EQ(Keys(Read(run.ChangeListPath())),
              (std::vector<std::string>{"1 9100 nieuw", "1 9500 vervallen", "1 9700 nieuw",
                                        "1 9900 nieuw", "3 7001 nieuw", "3 7002 vervallen",
                                        "3 7003 nieuw", "6 5010 nieuw", "6 5020 vervallen",
                                        "6 5030 nieuw"}));

    // Sources that come mixed, as they never do in a run, are put in order too.
    TChangeList list;
    for (const auto& [bron, nummer] :
         {std::pair{6, 3}, {1, 9}, {3, 5}, {1, 2}, {6, 1}, {3, 7}, {1, 4}}) {
        // Only the fields that Keys shows are set; the others keep their defaults.
        TArticleChange c;
        c.Bron = bron;
        c.Nummer = nummer;
        c.Kind = TChangeKind::Nieuw;
        list.Add(c);
    }
    const fs::path file = inst.Root / "mixed.csv";
    // The changes were added as 6 3, 1 9, 3 5 and so on, so the order in the file can only come
    // from the list itself, not from its caller.
    list.WriteCsv(file);
    EXPECT_EQ(Keys(Read(file)),
              (std::vector<std::string>{"1 2 nieuw", "1 4 nieuw", "1 9 nieuw", "3 5 nieuw",
                                        "3 7 nieuw", "6 1 nieuw", "6 3 nieuw"}));
}
