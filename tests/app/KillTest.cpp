// The program killed at any moment of its run leaves the database exactly as it
// was; the next run then completes.

#include "AppTestSupport.h"
#include "ListedArticles.h"
#include "ProgramRun.h"

#include <csignal>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

int LastUsed(TestInstallation::Peer& p, const char* table) {
    return std::stoi(
        p.One(std::string("SELECT LASTUSEDID FROM REFRESHTABLE WHERE TABLENAME='") + table + "'"));
}

// Each program gets a lock folder of its own: a killed embedded engine must not
// leave its shared lock and monitoring state to the next program or to a server
// that uses the default folder.
std::unique_ptr<TProgramRun> Start(const TestInstallation& inst,
                                   const std::vector<std::string>& args = {}) {
    static int n = 0;
    const std::filesystem::path lock = inst.Root / ("lock-" + std::to_string(++n));
    std::filesystem::create_directories(lock);
    return std::make_unique<TProgramRun>(
        ARTIKELEN_INLEZEN, args,
        std::map<std::string, std::string>{{"KOLVAR_REGISTRY", inst.RegistryFile()},
                                           {"FIREBIRD_LOCK", lock.string()},
                                           {"QT_QPA_PLATFORM", "offscreen"},
                                           {"DISPLAY", ""},
                                           {"XDG_STATE_HOME", (inst.Root / "state").string()}});
}

// Where a run stood, from the identifiers it drew before it was killed.
struct Stages {
    int ArtikelBase, InkoopBase;
    int CovetrusNew, AesculaapNew, CovetrusRows;
    std::string Of(int artikel, int inkoop) const {
        if (inkoop == InkoopBase && artikel == ArtikelBase)
            return "preparation";
        if (artikel <= ArtikelBase + CovetrusNew && inkoop <= InkoopBase + CovetrusRows)
            return "Covetrus prices";
        if (artikel == ArtikelBase + CovetrusNew)
            return "Covetrus tiers";
        if (artikel <= ArtikelBase + CovetrusNew + AesculaapNew)
            return "Aesculaap";
        return "NL Pharma";
    }
};

Stages Expect(TestInstallation::Peer& p) {
    const Listed& l = FromLists();
    auto fresh = [&](int bron) {
        std::set<int> seeded;
        for (auto& r : p.Rows("SELECT NUMMER FROM ARTIKEL WHERE BRON=" + std::to_string(bron)))
            seeded.insert(std::stoi(r[0]));
        int n = 0;
        for (auto& [nummer, lines] : l.Lines.at(bron))
            n += seeded.count(nummer) ? 0 : 1;
        return n;
    };
    int covetrusRows = 0;
    for (auto& [nummer, lines] : l.Lines.at(1))
        covetrusRows += lines;
    return {LastUsed(p, "ARTIKEL"), LastUsed(p, "INKOOP"), fresh(1), fresh(3), covetrusRows};
}

std::string RefreshNumber(TestInstallation::Peer& p) {
    return p.One("SELECT UNIQUENUMBER FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'");
}

// What a complete run leaves: marks reset, empty memos gone, every listed article
// present and not expired.
void ExpectCompleteRun(TestInstallation::Peer& p) {
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE ISGEWIJZIGD=1"), "0");
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE MEMO IS NOT NULL"), "0");
    const Listed& l = FromLists();
    size_t listed = l.Lines.at(1).size() + l.Lines.at(3).size() + l.Lines.at(6).size();
    EXPECT_EQ(
        std::stoul(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE VERVALLEN=0 AND BRON IN (1,3,6)")),
        listed);
}

TEST(KilledRun, LeavesTheDatabaseAsItWasAndTheNextRunCompletes) {
    TFenloTestDbOptions o;
    o.SeedArticles = 30;
    TestInstallation inst(o);
    Rows before;
    std::string beforeRefresh;
    Stages stages{};
    {
        auto p = inst.Connect();
        p.Exec("UPDATE ARTIKEL SET ISGEWIJZIGD=1, MEMO=''");
        before = RunContents(p);
        beforeRefresh = RefreshNumber(p);
        stages = Expect(p);
    }
    // Each kill starts from the same file and comes right after a line the run
    // prints as it goes: the next stage has begun. The last comes after the commit.
    std::filesystem::copy_file(inst.DbFile(), inst.Root / "copy.fdb");
    const std::filesystem::path pristine = inst.Root / "copy.fdb";
    // The new articles the stages before the kill have drawn identifiers for, at
    // least: the kill came no sooner than meant.
    const int covetrus = stages.ArtikelBase + stages.CovetrusNew;
    const int aesculaap = covetrus + stages.AesculaapNew;
    const struct {
        const char* after; // the line of standard output
        int drawn;         // ARTIKEL identifiers drawn by then, at least
        bool committed;
    } kills[] = {
        {"Voorbereiden inlezen", stages.ArtikelBase, false},
        {"Covetrus: fouten", covetrus, false},
        {"Aesculaap: fouten", aesculaap, false},
        {"Wijzigingenlijst (", aesculaap, true},
    };
    std::unique_ptr<TestInstallation> lastKilled;
    for (const auto& k : kills) {
        SCOPED_TRACE(k.after);
        auto killed = std::make_unique<TestInstallation>(TFenloTestDbOptions{}, false);
        std::filesystem::copy_file(pristine, killed->DbFile());
        auto run = Start(*killed);
        ASSERT_TRUE(run->WaitForLine(k.after, 300)) << run->Out << run->Err;
        run->Signal(SIGKILL);
        ASSERT_EQ(run->Wait(60), -SIGKILL) << run->Out << run->Err;
        auto p = killed->Connect();
        if (k.committed) {
            EXPECT_NE(RefreshNumber(p), beforeRefresh);
            ExpectCompleteRun(p);
            continue;
        }
        EXPECT_EQ(RefreshNumber(p), beforeRefresh);
        EXPECT_GE(LastUsed(p, "ARTIKEL"), k.drawn);
        EXPECT_TRUE(RunContents(p) == before)
            << "during " << stages.Of(LastUsed(p, "ARTIKEL"), LastUsed(p, "INKOOP"));
        lastKilled = std::move(killed);
    }

    // The run after a killed one (its dead rows still in the file) completes.
    ASSERT_TRUE(lastKilled);
    auto next = Start(*lastKilled);
    ASSERT_EQ(next->Wait(300), 0) << next->Err;
    auto p = lastKilled->Connect();
    EXPECT_NE(RefreshNumber(p), beforeRefresh);
    ExpectCompleteRun(p);
}

// An undo killed at any moment leaves the database as the run left it and the
// run's undo file unmarked, so that the next undo completes; killed after its
// commit, the undo is whole.
TEST(KilledUndo, LeavesTheDatabaseAsBeforeTheUndo) {
    TestInstallation inst;
    auto run = Start(inst);
    ASSERT_EQ(run->Wait(300), 0) << run->Err;
    std::filesystem::path log;
    for (const auto& e : std::filesystem::directory_iterator(inst.Root / "state" / "kolvar"))
        if (e.path().extension() == ".log")
            log = e.path();
    const std::filesystem::path undoFile = std::filesystem::path(log).replace_extension(".herstel");
    Rows afterRun;
    {
        auto p = inst.Connect();
        afterRun = RunContents(p);
    }
    std::filesystem::copy_file(inst.DbFile(), inst.Root / "run.fdb");
    std::filesystem::copy_file(undoFile, inst.Root / "run.herstel");
    const struct {
        const char* after; // the line of standard output
        bool committed;
    } kills[] = {
        {"Herstel van de run ", false},
        {"Terugzetten: fouten ", false},
        {"Nieuwe artikelen verwijderen: fouten ", false},
        {"Wijzigingenlijst (", true},
    };
    for (const auto& k : kills) {
        SCOPED_TRACE(k.after);
        std::filesystem::copy_file(inst.Root / "run.fdb", inst.DbFile(),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(inst.Root / "run.herstel", undoFile,
                                   std::filesystem::copy_options::overwrite_existing);
        auto undo = Start(inst, {"--herstel", log.string()});
        ASSERT_TRUE(undo->WaitForLine(k.after, 300)) << undo->Out << undo->Err;
        undo->Signal(SIGKILL);
        ASSERT_EQ(undo->Wait(60), -SIGKILL) << undo->Out << undo->Err;
        auto p = inst.Connect();
        const std::string marks = ReadFile(undoFile);
        if (k.committed) {
            EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON IN (1, 3, 6)"), "0");
            EXPECT_NE(marks.find("\nhersteld\t"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(RunContents(p) == afterRun);
        EXPECT_EQ(marks.find("\nhersteld\t"), std::string::npos);
    }
    // After a kill before the commit, the undo can still be done.
    std::filesystem::copy_file(inst.Root / "run.fdb", inst.DbFile(),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(inst.Root / "run.herstel", undoFile,
                               std::filesystem::copy_options::overwrite_existing);
    auto last = Start(inst, {"--herstel", log.string()});
    ASSERT_TRUE(last->WaitForLine("Terugzetten: fouten ", 300));
    last->Signal(SIGKILL);
    last->Wait(60);
    auto again = Start(inst, {"--herstel", log.string()});
    EXPECT_EQ(again->Wait(300), 0) << again->Err;
    auto p = inst.Connect();
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON IN (1, 3, 6)"), "0");
}

} // namespace
