// The built program, without a display, over a network that fails in the middle
// of its run: cut or gone silent, it ends within its bound with a non-zero exit
// and the database as it was; frozen for a while, it completes.

#include "../Required.h"
#include "ListedArticles.h"
#include "NetworkFaults.h"
#include "ProgramRun.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(NetworkFaultProgram, EndsWithinItsBoundWithNothingChangedOrCompletesAfterAFreeze) {
    if (!ServerDatabase::Available())
        KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback");
    constexpr int kBound = 5; // seconds; the program's own is 120
    const auto freeze = std::chrono::milliseconds(3000);
    TFenloTestDbOptions options;
    options.SeedArticles = 30;
    for (const TFault fault : {TFault::Cut, TFault::Silence, TFault::Freeze}) {
        int missed = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool identifiers = attempt == 1;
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
                before = RunContents(*p);
            }
            std::unique_ptr<WhenServerShows> trigger =
                identifiers
                    ? WhileIdentifiersAreDrawn(db, relay, fault, freeze)
                    : std::make_unique<WhenServerShows>(db, "EXECUTE BLOCK", [&](WhenServerShows&) {
                          relay.FaultAfterChunks(100, fault, freeze);
                      });
            const auto start = std::chrono::steady_clock::now();
            TProgramRun run(ARTIKELEN_INLEZEN, {},
                            {{"KOLVAR_REGISTRY", inst.RegistryFile()},
                             {"KOLVAR_SERVER_TIMEOUT", std::to_string(kBound)},
                             {"QT_QPA_PLATFORM", "offscreen"},
                             {"XDG_STATE_HOME", (inst.Root / "state").string()}});
            const int code = run.Wait(300);
            trigger.reset();
            // On a busy machine the watcher can see the allocation only after the
            // run has stopped waiting for the counters; that moment is tried again.
            if (identifiers && fault != TFault::Freeze && ++missed < 4 &&
                run.Err.find("Het is niet mogelijk om een id voor de administratie te krijgen.") !=
                    std::string::npos) {
                std::cout << FaultName(fault) << " " << moment << ": missed, again\n";
                --attempt;
                continue;
            }
            ASSERT_TRUE(relay.FaultStruck()) << "exit " << code << ": " << run.Err;
            const double seconds =
                std::chrono::duration<double>(start + std::chrono::duration<double>(run.Seconds()) -
                                              relay.StruckAt())
                    .count();
            std::cout << FaultName(fault) << " " << moment << ": exit " << code << ", " << seconds
                      << " s after the fault\n";
            auto p = db.Connect();
            if (fault == TFault::Freeze) {
                EXPECT_EQ(code, 0) << run.Err;
                const Listed& l = FromLists();
                EXPECT_EQ(std::stoul(p->One("SELECT COUNT(*) FROM ARTIKEL WHERE VERVALLEN=0 AND "
                                            "BRON IN (1,3,6)")),
                          l.Lines.at(1).size() + l.Lines.at(3).size() + l.Lines.at(6).size());
            } else {
                EXPECT_EQ(code, 1) << run.Err;
                EXPECT_LT(seconds, fault == TFault::Cut ? 15.0 : kBound + 15.0);
                EXPECT_NE(run.Err.find("de verbinding met de database is verbroken."),
                          std::string::npos)
                    << run.Err;
                EXPECT_TRUE(RunContents(*p) == before) << "the database changed";
            }
        }
    }
}

} // namespace
