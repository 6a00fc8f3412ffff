// The program killed at any moment of its run leaves the database exactly as it
// was; the next run then completes.

#include "AppTestSupport.h"
#include "ListedArticles.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace {

using Rows = std::vector<std::vector<std::string>>;

int LastUsed(TestInstallation::Peer& p, const char* table) {
    return std::stoi(
        p.One(std::string("SELECT LASTUSEDID FROM REFRESHTABLE WHERE TABLENAME='") + table + "'"));
}

// What the installation's programs wrote on standard error.
std::filesystem::path ChildLog(const TestInstallation& inst) {
    return inst.Root / "child-stderr.log";
}

std::string ChildErrors(const TestInstallation& inst) {
    std::ifstream f(ChildLog(inst));
    return "standard error of the program:\n" + std::string(std::istreambuf_iterator<char>(f), {});
}

// Each program gets a lock folder of its own: a killed embedded engine must not
// leave its shared lock and monitoring state to the next program or to a server
// that uses the default folder.
pid_t Start(const TestInstallation& inst) {
    static int n = 0;
    const std::filesystem::path lock = inst.Root / ("lock-" + std::to_string(++n));
    std::filesystem::create_directories(lock);
    const std::string registry = inst.RegistryFile();
    const std::string errors = ChildLog(inst).string();
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("KOLVAR_REGISTRY", registry.c_str(), 1);
        setenv("FIREBIRD_LOCK", lock.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen(errors.c_str(), "a", stderr))
            _exit(126);
        execl(ARTIKELEN_INLEZEN, ARTIKELEN_INLEZEN, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The exit code, minus the signal that ended it, or kTimedOut after five minutes
// (the program is then killed, so a hang fails the test instead of stalling it).
constexpr int kTimedOut = -1000;
int Wait(pid_t pid, int seconds = 300) {
    int status = 0;
    for (int i = 0; i < seconds * 10; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        usleep(100000);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return kTimedOut;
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
    // A complete run on a copy tells how long the import phase takes here.
    std::filesystem::copy_file(inst.DbFile(), inst.Root / "copy.fdb");
    const auto t0 = std::chrono::steady_clock::now();
    {
        TestInstallation timing({}, false);
        std::filesystem::copy_file(inst.Root / "copy.fdb", timing.DbFile());
        ASSERT_EQ(Wait(Start(timing)), 0) << ChildErrors(timing);
    }
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double imports = std::max(1.0, total - 3.0); // less the two fixed waits

    // Each kill starts from the same file, so its moment falls where the timing
    // run says; the database a killed run leaves behind is what gets compared.
    const std::filesystem::path pristine = inst.Root / "copy.fdb";
    std::set<std::string> hit;
    std::unique_ptr<TestInstallation> killed, lastKilled;
    // Kills a tenth of the import phase apart, from the start of the run until a
    // kill comes after the commit.
    const double step = imports / 10;
    for (int k = 0; k < 20; ++k) {
        killed = std::make_unique<TestInstallation>(TFenloTestDbOptions{}, false);
        std::filesystem::copy_file(pristine, killed->DbFile());
        const double at = 1.0 + k * step;
        const pid_t pid = Start(*killed);
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        ::kill(pid, SIGKILL);
        if (Wait(pid) != -SIGKILL) {
            std::cout << "the run had ended before " << at << " s\n";
            break;
        }
        auto p = killed->Connect();
        if (RefreshNumber(p) != beforeRefresh) {
            // Killed in the wait after the commit: the whole run is there.
            std::cout << "killed at " << at << " s after the commit\n";
            ExpectCompleteRun(p);
            break;
        }
        const std::string stage = stages.Of(LastUsed(p, "ARTIKEL"), LastUsed(p, "INKOOP"));
        if (stage != "preparation")
            hit.insert(stage);
        EXPECT_TRUE(RunContents(p) == before) << "killed at " << at << " s, during " << stage;
        std::cout << "killed at " << at << " s during " << stage << "\n";
        lastKilled = std::move(killed);
    }
    EXPECT_GE(hit.size(), 2u) << "the kills should fall in several stages";

    // The run after a killed one (its dead rows still in the file) completes.
    ASSERT_TRUE(lastKilled);
    ASSERT_EQ(Wait(Start(*lastKilled)), 0) << ChildErrors(*lastKilled);
    auto p = lastKilled->Connect();
    EXPECT_NE(RefreshNumber(p), beforeRefresh);
    ExpectCompleteRun(p);
}

} // namespace
