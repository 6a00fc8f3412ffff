// The built program, without a display, over a network that fails in the middle
// of its run: cut or gone silent, it ends within its bound with a non-zero exit
// and the database as it was; frozen for a while, it completes.

#include "ListedArticles.h"
#include "NetworkFaults.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

using Rows = std::vector<std::vector<std::string>>;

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

struct Ended {
    int Code = -1000; // exit code, minus the signal, or -1000 when it had to be killed
    std::chrono::steady_clock::time_point At;
    std::string Stderr;
};

Ended RunProgram(const TestInstallation& inst, int boundSeconds, int limitSeconds) {
    const std::filesystem::path err = inst.Root / "stderr.txt";
    const std::string registry = inst.RegistryFile();
    const std::string state = (inst.Root / "state").string();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("KOLVAR_REGISTRY", registry.c_str(), 1);
        setenv("KOLVAR_SERVER_TIMEOUT", std::to_string(boundSeconds).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(126);
        execl(ARTIKELEN_INLEZEN, ARTIKELEN_INLEZEN, static_cast<char*>(nullptr));
        _exit(127);
    }
    Ended e;
    int status = 0;
    for (int i = 0; i < limitSeconds * 50; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            e.At = std::chrono::steady_clock::now();
            e.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            break;
        }
        usleep(20000);
    }
    if (e.Code == -1000) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        e.At = std::chrono::steady_clock::now();
    }
    std::ifstream in(err);
    std::stringstream s;
    s << in.rdbuf();
    e.Stderr = s.str();
    return e;
}

TEST(NetworkFaultProgram, EndsWithinItsBoundWithNothingChangedOrCompletesAfterAFreeze) {
    if (!ServerDatabase::Available())
        GTEST_SKIP() << "no Firebird server on loopback";
    constexpr int kBound = 5; // seconds; the program's own is 120
    const auto freeze = std::chrono::milliseconds(3000);
    TFenloTestDbOptions options;
    options.SeedArticles = 30;
    for (const TFault fault : {TFault::Cut, TFault::Silence, TFault::Freeze}) {
        for (const bool identifiers : {false, true}) {
            const char* moment =
                identifiers ? "while identifiers are drawn" : "in the middle of a batch";
            SCOPED_TRACE(std::string(FaultName(fault)) + " " + moment);
            ServerDatabase db("netfault-e2e", options);
            TestInstallation inst({}, false);
            // An office network: every chunk held 0.25 ms each way.
            TDelayRelay relay(3050, std::chrono::microseconds(250));
            db.UseFrom(inst, relay.Port());
            Rows before;
            {
                auto p = db.Connect();
                before = Contents(*p);
            }
            std::unique_ptr<WhenServerShows> trigger =
                identifiers
                    ? WhileIdentifiersAreDrawn(db, relay, fault, freeze)
                    : std::make_unique<WhenServerShows>(db, "EXECUTE BLOCK", [&](WhenServerShows&) {
                          relay.FaultAfterChunks(100, fault, freeze);
                      });
            const Ended e = RunProgram(inst, kBound, 300);
            trigger.reset();
            ASSERT_TRUE(relay.FaultStruck()) << "exit " << e.Code << ": " << e.Stderr;
            const double seconds = std::chrono::duration<double>(e.At - relay.StruckAt()).count();
            std::cout << FaultName(fault) << " " << moment << ": exit " << e.Code << ", " << seconds
                      << " s after the fault\n";
            auto p = db.Connect();
            if (fault == TFault::Freeze) {
                EXPECT_EQ(e.Code, 0) << e.Stderr;
                const Listed& l = FromLists();
                EXPECT_EQ(std::stoul(p->One("SELECT COUNT(*) FROM ARTIKEL WHERE VERVALLEN=0 AND "
                                            "BRON IN (1,3,6)")),
                          l.Lines.at(1).size() + l.Lines.at(3).size() + l.Lines.at(6).size());
            } else {
                EXPECT_EQ(e.Code, 1) << e.Stderr;
                EXPECT_LT(seconds, fault == TFault::Cut ? 15.0 : kBound + 15.0);
                EXPECT_FALSE(e.Stderr.empty());
                EXPECT_TRUE(Contents(*p) == before) << "the database changed";
            }
        }
    }
}

} // namespace
