// The program killed at any moment of its run leaves the database exactly as it
// was; the next run then completes.

#include "AppTestSupport.h"
#include "ListedArticles.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Everything a run writes, except the identifier counters: identifiers drawn by a
// run stay used, whatever becomes of it.
Rows Contents(TestInstallation::Peer& p) {
    Rows all;
    for (const char* sql :
         {"SELECT * FROM ARTIKEL ORDER BY ARTIKEL_ID", "SELECT * FROM INKOOP ORDER BY INKOOP_ID",
          "SELECT * FROM ADRESBOEK ORDER BY ADRESBOEK_ID",
          "SELECT TABLENAME, UNIQUENUMBER FROM REFRESHTABLE ORDER BY 1"})
        for (auto& r : p.Rows(sql))
            all.push_back(r);
    return all;
}

int LastUsed(TestInstallation::Peer& p, const char* table) {
    return std::stoi(
        p.One(std::string("SELECT LASTUSEDID FROM REFRESHTABLE WHERE TABLENAME='") + table + "'"));
}

pid_t Start(const std::string& registry) {
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("KOLVAR_REGISTRY", registry.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/tmp/killtest-child.log", "a", stderr))
            _exit(126);
        execl(ARTIKELEN_INLEZEN, ARTIKELEN_INLEZEN, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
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

TEST(KilledRun, LeavesTheDatabaseAsItWasAndTheNextRunCompletes) {
    TFenloTestDbOptions o;
    o.SeedArticles = 30;
    TestInstallation inst(o);
    Rows before;
    Stages stages{};
    {
        auto p = inst.Connect();
        p.Exec("UPDATE ARTIKEL SET ISGEWIJZIGD=1, MEMO=''");
        before = Contents(p);
        stages = Expect(p);
    }
    // A complete run on a copy tells how long the import phase takes here.
    std::filesystem::copy_file(inst.DbFile(), inst.Root / "copy.fdb");
    const auto t0 = std::chrono::steady_clock::now();
    {
        TestInstallation timing({}, false);
        std::filesystem::copy_file(inst.Root / "copy.fdb", timing.DbFile());
        ASSERT_EQ(Wait(Start(timing.RegistryFile())), 0);
    }
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double imports = std::max(1.0, total - 3.0); // less the two fixed waits

    // Each kill starts from the same file, so its moment falls where the timing
    // run says; the database a killed run leaves behind is what gets compared.
    const std::filesystem::path pristine = inst.Root / "copy.fdb";
    std::set<std::string> hit;
    std::unique_ptr<TestInstallation> killed, lastKilled;
    for (double f : {0.0, 0.15, 0.4, 0.6, 0.66, 0.8, 0.9}) {
        killed = std::make_unique<TestInstallation>(TFenloTestDbOptions{}, false);
        std::filesystem::copy_file(pristine, killed->DbFile());
        const double at = 1.0 + f * imports;
        const pid_t pid = Start(killed->RegistryFile());
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        ::kill(pid, SIGKILL);
        if (Wait(pid) != -SIGKILL) {
            std::cout << "the run had ended before " << at << " s\n";
            continue;
        }
        auto p = killed->Connect();
        const std::string stage = stages.Of(LastUsed(p, "ARTIKEL"), LastUsed(p, "INKOOP"));
        if (stage != "preparation")
            hit.insert(stage);
        EXPECT_TRUE(Contents(p) == before) << "killed at " << at << " s, during " << stage;
        std::cout << "killed at " << at << " s during " << stage << "\n";
        lastKilled = std::move(killed);
    }
    EXPECT_GE(hit.size(), 2u) << "the kills should fall in several stages";

    // The run after a killed one (its dead rows still in the file) completes.
    ASSERT_TRUE(lastKilled);
    ASSERT_EQ(Wait(Start(lastKilled->RegistryFile())), 0);
    auto p = lastKilled->Connect();
    EXPECT_FALSE(Contents(p) == before);
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE ISGEWIJZIGD=1"), "0");
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE MEMO IS NOT NULL"), "0");
    const Listed& l = FromLists();
    size_t listed = l.Lines.at(1).size() + l.Lines.at(3).size() + l.Lines.at(6).size();
    EXPECT_EQ(
        std::stoul(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE VERVALLEN=0 AND BRON IN (1,3,6)")),
        listed);
}

} // namespace
