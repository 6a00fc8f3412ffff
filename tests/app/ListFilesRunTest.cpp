// Runs with lists from a folder: a list there replaces the built-in one for the
// run, and a wrong or incomplete file stops the run before anything changes.

#include "AppTestSupport.h"
#include "DamagedLists.h"
#include "ListedArticles.h"

#include <QCryptographicHash>
#include <QLabel>

#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = KOLVAR_TEST_LISTS;

// For the logs, which are searched as text. A file that cannot be opened gives an empty string, so
// a missing log shows up as a failed search.
std::string Read(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Binary, because the result is hashed and must be the bytes on disk, line ends included.
std::string ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// By default the lists the folder lacks come from NoLists(), so the counts in a test depend on the
// fixture files alone. With othersBuiltIn a null provider is passed, and the program's own lists
// fill the gaps.
std::shared_ptr<TSupplierListFolder> Folder(const char* name, bool othersBuiltIn = false) {
    return std::make_shared<TSupplierListFolder>(
        kFixtures / name,
        othersBuiltIn ? nullptr : std::shared_ptr<const ISupplierListProvider>(NoLists()));
}

// Every article and purchase row, for "nothing changed".
std::vector<std::vector<std::string>> Articles(TestInstallation::Peer& p) {
    // The fixed order makes two snapshots comparable with ==, wherever the database keeps the
    // rows.
    auto rows = p.Rows("SELECT ARTIKEL_ID, BRON, NUMMER, VERVALLEN, ISGEWIJZIGD, INKOOPPRIJS, "
                       "GEMUTEERDOP, MEMO FROM ARTIKEL ORDER BY 1");
    for (auto& r :
         p.Rows("SELECT INKOOP_ID, ARTIKEL_ID, AANTAL, INKOOPPRIJS FROM INKOOP ORDER BY 1"))
        rows.push_back(r);
    // The refresh number is part of the snapshot, so a run that changed no article but did renew
    // this number still counts as a change.
    rows.push_back({p.One("SELECT UNIQUENUMBER FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'")});
    return rows;
}

} // namespace

// One list comes from the folder and three from the program, in a single run. The test checks the
// price of each line in the file, a few articles whole, the row counts of the other lists and the
// origin the log gives for each list.
TEST(ListFilesRun, RaisedNLPharmaPricesFromAFolderTheOtherListsFromTheProgram) {
    TestInstallation inst;
    StateHome state(inst.Root / "state");
    ShownMessages shown;
    const fs::path file = kFixtures / "nlpharma-plus10" / "NLPharma.TXT";
    std::string log;
    {
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(Folder("nlpharma-plus10", true));
        ASSERT_TRUE(RunUntilClosed(w, 300000));
        EXPECT_TRUE(run.Completed());
        // Read inside the block, because the log belongs to the run and the run ends with rw.
        log = Read(run.Log.Path());
        // The caption no longer names the built-in list's month.
        EXPECT_EQ(w.lblNLPharma->text().toStdString(), "Artikelen NL Pharma inlezen (uit bestand)");
        EXPECT_EQ(w.lblAesculaap->text().toStdString(),
                  "Artikelen Aesculaap inlezen (februari 2025)");
    }
    EXPECT_TRUE(shown.Windows.empty());
    EXPECT_TRUE(shown.Errors.empty());
    TestInstallation::Peer p = inst.Connect();

    // The file holds 40 articles of the built-in list with every price raised by
    // 10 %. Prices are read here from the right, where a quoted description cannot
    // reach.
    const auto cents = [](const std::string& line) {
        // Seven steps to the left end at the seventh semicolon from the right; the price is the
        // field just after it. The line must therefore hold at least seven semicolons.
        std::size_t at = line.size();
        for (int fields = 0; fields < 7; ++fields)
            at = line.rfind(';', at - 1);
        long long c = 0;
        // Everything but digits is skipped, so the decimal sign drops out and "27,45" becomes
        // 2745. This gives cents only when the price is written with two decimals.
        for (char ch : line.substr(at + 1, line.find(';', at + 1) - at - 1))
            if (ch >= '0' && ch <= '9')
                c = c * 10 + (ch - '0');
        return c;
    };
    // Keyed by the number as text, so the file must write an article number exactly as the
    // built-in list does.
    std::map<std::string, long long> builtIn;
    for (const std::string& line : BuiltInLines("nlpharma"))
        builtIn[line.substr(0, line.find(';'))] = cents(line);
    std::set<int> numbers;
    int lines = 0;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line); ++lines) {
        const std::string nummer = line.substr(0, line.find(';'));
        ASSERT_TRUE(builtIn.count(nummer)) << line;
        numbers.insert(std::stoi(nummer));
        // Ten percent more, rounded half up to whole cents without floating point: 2745 gives
        // 30195, plus 5 is 30200, divided by 10 is 3020, so "30.20" is expected.
        const long long raised = (builtIn[nummer] * 11 + 5) / 10;
        char want[32];
        std::snprintf(want, sizeof want, "%lld.%02lld", raised / 100, raised % 100);
        EXPECT_EQ(p.One("SELECT CAST(INKOOPPRIJS AS VARCHAR(20)) FROM ARTIKEL WHERE BRON=6 AND "
                        "NUMMER=" +
                        nummer),
                  want)
            << line;
    }
    EXPECT_EQ(lines, 40);
    // A few articles whole, as a new article of the list gets them.
    const auto row = [&](int nummer) {
        const auto rows =
            p.Rows("SELECT INKOOPOMSCHRIJVING, VERKOOPOMSCHRIJVING, CAST(INKOOPPRIJS AS "
                   "VARCHAR(20)), CAST(VERKOOPPRIJS AS VARCHAR(20)), BTW_ID, FACTOR, VERVALLEN "
                   "FROM ARTIKEL WHERE BRON=6 AND NUMMER=" +
                   std::to_string(nummer));
        return rows.size() == 1 ? rows[0] : std::vector<std::string>{};
    };
    EXPECT_EQ(row(9800013),
              (std::vector<std::string>{"Revozyn RTU 400mg/ml 50ml", "Revozyn RTU 400mg/ml 50ml",
                                        "30.20", "30.20", "2", "1", "0"}));
    EXPECT_EQ(row(9800027), (std::vector<std::string>{"Cohesief verband 15cm x 4,5m blauw 36 st",
                                                      "Cohesief verband 15cm x 4,5m blauw 36 st",
                                                      "62.85", "62.85", "3", "1", "0"}));
    // Compared with the distinct numbers and not with the 40 lines, since a number that comes
    // twice still makes one article.
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=6"), std::to_string(numbers.size()));

    // The other three lists are the program's own.
    const Listed& built = FromLists();
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3"),
              std::to_string(built.Lines.at(3).size()));
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=1"),
              std::to_string(built.Lines.at(1).size()));
    // A tier line counts only if its article is also in the price list; tiers of other articles
    // leave no purchase row.
    int tiers = 0;
    for (auto [nummer, n] : built.Tiers)
        tiers += built.Lines.at(1).count(nummer) ? n : 0;
    int prices = 0;
    for (auto [nummer, n] : built.Lines.at(1))
        prices += n;
    // Each price line and each counted tier line makes one purchase row. The other sources add
    // none, or this total would be too high.
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM INKOOP"), std::to_string(prices + tiers));

    // The log names where each list came from.
    EXPECT_NE(log.find("Lijst nlpharma.txt: bestand " + file.string() + " (UTF-8), " +
                       std::to_string(fs::file_size(file)) + " bytes, 40 regels, SHA-256 " +
                       QCryptographicHash::hash(QByteArray::fromStdString(ReadBytes(file)),
                                                QCryptographicHash::Sha256)
                           .toHex()
                           .toStdString()),
              std::string::npos)
        << log;
    // NL Pharma is skipped because its origin was the file; each other list must be logged with
    // the description of the embedded one.
    for (const TListSpec& spec : SupplierListSpecs()) {
        if (spec.Kind == TListKind::NLPharma)
            continue;
        const TListSource s = EmbeddedList(spec);
        EXPECT_NE(log.find("Lijst " + s.Description()), std::string::npos) << spec.FileName;
    }
}

// Text in Windows-1252 and in UTF-8 must end up the same in the database, and a byte-order mark
// must not spoil the first line.
TEST(ListFilesRun, Windows1252AndUtf8WithBomReachTheRulesAsText) {
    const struct {
        const char* folder;
        int bron, nummer;
        // Expected as UTF-8, whatever the file uses: é is C3 A9 and the degree sign C2 B0. The
        // first literal is split after \xB0 because a hex escape takes in all hex digits that
        // follow, and the C of "C 1 st" is one.
        const char* description;
        // All articles of this source after the run, not just the one looked up.
        int articles;
    } cases[] = {
        {"win1252", 3, 10728,
         "Oorpunch \xC3\xA9 10\xC2\xB0"
         "C 1 st",
         5},
        {"win1252", 3, 10758, "Cr\xC3\xA8me n-15 100 tabl", 5},
        // UTF-8 with a byte-order mark and LF ends; the LF file beside it has no
        // line end after its last line.
        {"bom-lf", 6, 9800036, "Arterieklem Pean 18cm 1 st \xC3\xA9\xC2\xB0", 4},
        {"bom-lf", 3, 10737, "Gaascompres 7,5 x 7,5 cm 16-laags steriel 50 st", 3},
    };
    for (const auto& c : cases) {
        // A new installation for each case, since articles left by an earlier one would upset the
        // counts.
        TestInstallation inst;
        StateHome state(inst.Root / "state");
        ShownMessages shown;
        {
            RunAndWindow rw;
            TImportRun& run = rw.Run;
            THoofdscherm& w = rw.Window;
            run.SetSupplierLists(Folder(c.folder));
            ASSERT_TRUE(RunUntilClosed(w)) << c.folder;
            EXPECT_TRUE(run.Completed()) << c.folder;
            EXPECT_EQ(run.Counters().Fouten, 0) << c.folder;
        }
        EXPECT_TRUE(shown.Windows.empty());
        TestInstallation::Peer p = inst.Connect();
        const std::string where = " FROM ARTIKEL WHERE BRON=" + std::to_string(c.bron);
        EXPECT_EQ(
            p.One("SELECT INKOOPOMSCHRIJVING" + where + " AND NUMMER=" + std::to_string(c.nummer)),
            c.description);
        EXPECT_EQ(p.One("SELECT COUNT(*)" + where), std::to_string(c.articles)) << c.folder;
    }
}

// Each folder holds a different kind of wrong file. The run must stop with one error window, say
// so in the log and leave the database alone.
TEST(ListFilesRun, WrongFilesStopBeforeAnythingChanges) {
    TFenloTestDbOptions options;
    options.SeedArticles = 30;
    TestInstallation inst(options);
    StateHome state(inst.Root / "state");
    TestInstallation::Peer p = inst.Connect();
    // A complete run resets these marks and clears empty memos, even for articles no list names.
    // Setting both beforehand makes the snapshot differ if a stopped run got as far as that
    // preparation.
    p.Exec("UPDATE ARTIKEL SET ISGEWIJZIGD=1, MEMO='' WHERE BRON=3");
    // Taken once, before the loop: the cases share the database, and each must leave it in this
    // same state.
    const auto before = Articles(p);
    const struct {
        const char* folder;
        const char* message;
    } cases[] = {
        {"wrong-name", "Het bestand aesc.txt is geen goede Aesculaap-prijslijst: 9 van de 9 "},
        {"header-count", "De kopregel van auvprijs.txt klopt niet met de regels van het bestand: "
                         "de kop noemt 6 regels, het bestand heeft er 5."},
        {"empty", "Het bestand auvstaffel.txt is leeg: er staat geen enkele regel in."},
        {"binary", "Het bestand aesc.txt is geen tekstbestand: er staan NUL-tekens in."},
    };
    for (const auto& c : cases) {
        ShownMessages shown;
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(Folder(c.folder));
        // True here means that the window closed in time, which a stopped run does as well;
        // Completed() tells the two apart.
        ASSERT_TRUE(RunUntilClosed(w)) << c.folder;
        EXPECT_FALSE(run.Completed()) << c.folder;
        ASSERT_EQ(shown.Windows.size(), 1u) << c.folder;
        EXPECT_EQ(shown.Windows[0].Kind, TKolvarMessageKind::Foutmelding);
        // Compared by its beginning, because the first case gives only the start of its message.
        EXPECT_TRUE(shown.Windows[0].Message.starts_with(c.message))
            << c.folder << ": " << shown.Windows[0].Message;
        EXPECT_NE(shown.Windows[0].Details.find((kFixtures / c.folder).string()), std::string::npos)
            << shown.Windows[0].Details;
        const std::string log = Read(run.Log.Path());
        EXPECT_NE(log.find("Gestopt: " + shown.Windows[0].Message), std::string::npos) << log;
        EXPECT_NE(log.find("Er is niets veranderd."), std::string::npos) << log;
        EXPECT_EQ(Articles(p), before) << c.folder;
    }
}

// The same short list is run twice on one installation: first it must be refused for expiring too
// many articles, then pass when that is allowed.
TEST(ListFilesRun, TruncatedAesculaapListStopsUnlessAllowed) {
    TestInstallation inst;
    StateHome state(inst.Root / "state");
    TestInstallation::Peer p = inst.Connect();
    // The practice has the first 200 articles of the full list, none expired.
    const auto full = EmbeddedList(*FindListSpec("aesc")).Lines;
    // Articles are taken from the head of the full list so that the share can be worked out: 59 of
    // these 200 are in the truncated file, 141 are not, and 141 / 200 is 70,5 %, far above the
    // limit of a fifth, or 40 articles.
    for (int i = 0; i < 200; ++i)
        p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, VERVALLEN, INKOOPPRIJS) VALUES (" +
               std::to_string(1000 + i) + ", 3, " +
               std::to_string(ListLineNummer(TListKind::Aesculaap, full[i])) + ", 0, 1.00)");
    const auto before = Articles(p);
    {
        ShownMessages shown;
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(Folder("truncated"));
        ASSERT_TRUE(RunUntilClosed(w));
        EXPECT_FALSE(run.Completed());
        ASSERT_EQ(shown.Windows.size(), 1u);
        EXPECT_EQ(shown.Windows[0].Message,
                  "De lijst aesc.txt zou 141 van de 200 Aesculaap-artikelen die nu niet "
                  "vervallen zijn als vervallen markeren (70,5 %); meer dan een vijfde wijst op "
                  "een onvolledig of verkeerd bestand.");
        EXPECT_NE(shown.Windows[0].Details.find("--sta-veel-vervallen-toe"), std::string::npos);
        EXPECT_EQ(w.txtFouten->text().toStdString(), " ");
    }
    // The second run relies on this: it starts from the same 200 articles that have not expired.
    EXPECT_EQ(Articles(p), before);
    {
        ShownMessages shown;
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(Folder("truncated"));
        run.SetAllowManyExpired(true);
        ASSERT_TRUE(RunUntilClosed(w));
        EXPECT_TRUE(run.Completed());
        EXPECT_TRUE(shown.Windows.empty());
        // Only the 59 articles found in the list count as mutations; the 141 that expire are not
        // in this counter.
        EXPECT_EQ(run.Counters().Mutaties, 59);
        const std::string log = Read(run.Log.Path());
        EXPECT_NE(log.find("aesc.txt: 141 van de 200 artikelen die nu niet vervallen zijn, staan "
                           "niet in de lijst; toegestaan met --sta-veel-vervallen-toe."),
                  std::string::npos)
            << log;
    }
    // Expired articles are marked and stay in the table. 141 and 59 make 200 again, so nothing was
    // deleted or added.
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND VERVALLEN=1"), "141");
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND VERVALLEN=0"), "59");
}

TEST(ListFilesRun, ADamagedLineStopsTheRunBeforeAnythingChanges) {
    TFenloTestDbOptions options;
    options.SeedArticles = 30;
    TestInstallation inst(options);
    StateHome state(inst.Root / "state");
    TestInstallation::Peer p = inst.Connect();
    const auto before = Articles(p);
    for (const TDamagedList& c : DamagedLists()) {
        SCOPED_TRACE(c.What);
        const fs::path folder = inst.Root / "lijsten";
        // Emptied for each case, so that the damaged file of the case before is not read along
        // with this one.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Binary keeps the damage byte for byte, line ends included, and the temporary stream has
        // closed the file before the run opens it.
        std::ofstream(folder / c.Spec->FileName, std::ios::binary) << c.Bytes;
        ShownMessages shown;
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(std::make_shared<TSupplierListFolder>(folder));
        // Allowed here so that the check on the share of expired articles cannot be what stops the
        // run; the damaged line has to be.
        run.SetAllowManyExpired(true);
        ASSERT_TRUE(RunUntilClosed(w));
        EXPECT_FALSE(run.Completed());
        ASSERT_EQ(shown.Windows.size(), 1u);
        EXPECT_EQ(shown.Windows[0].Message, c.Message);
        // The details must show both the text given for the damage and the reason it was refused.
        EXPECT_NE(shown.Windows[0].Details.find(c.Shown), std::string::npos)
            << shown.Windows[0].Details;
        EXPECT_NE(shown.Windows[0].Details.find(c.Reason), std::string::npos)
            << shown.Windows[0].Details;
        const std::string log = Read(run.Log.Path());
        EXPECT_NE(log.find("Gestopt: " + c.Message), std::string::npos) << log;
        EXPECT_EQ(Articles(p), before);
    }
}

// Lines the import counts as errors and goes on from, within the share a file may
// have: the run goes on, and the log names every one of them.
TEST(ListFilesRun, LinesCountedAsErrorsRunAndTheLogNamesEach) {
    TestInstallation inst;
    StateHome state(inst.Root / "state");
    const fs::path folder = inst.Root / "lijsten";
    fs::create_directories(folder);
    auto lines = BuiltInLines("aesc");
    std::vector<int> bad;
    // From index 50 in steps of 100 up to 4450, which makes 45 lines spread over the whole list.
    for (std::size_t i = 50; i < lines.size(); i += 100) {
        lines[i] = "x" + lines[i]; // the article number is no number
        bad.push_back(static_cast<int>(i) + 1);
    }
    ASSERT_EQ(bad.size(), 45u); // 1 % of 4474
    std::ofstream(folder / "aesc.txt", std::ios::binary) << JoinLines(lines);
    ShownMessages shown;
    RunAndWindow rw;
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    // The other lists come from NoLists(), so the counters below are about this file alone.
    run.SetSupplierLists(std::make_shared<TSupplierListFolder>(
        folder, std::shared_ptr<const ISupplierListProvider>(NoLists())));
    ASSERT_TRUE(RunUntilClosed(w, 300000));
    EXPECT_TRUE(run.Completed());
    EXPECT_TRUE(shown.Windows.empty());
    EXPECT_EQ(run.Counters().Fouten, 45);
    // Each good line is either a new article or a mutation: 4474 - 45 = 4429. A line that was
    // skipped without being counted would break the sum.
    EXPECT_EQ(run.Counters().Nieuw + run.Counters().Mutaties, static_cast<int>(lines.size()) - 45);
    const std::string log = Read(run.Log.Path());
    // The log must give the line number, the reason and the line itself, recognised here by the x
    // put in front.
    for (int n : bad)
        EXPECT_NE(
            log.find("FOUT AESC regel " + std::to_string(n) +
                     ": het artikelnummer ontbreekt of is geen getal boven 0\n          regel: x"),
            std::string::npos)
            << n;
}
