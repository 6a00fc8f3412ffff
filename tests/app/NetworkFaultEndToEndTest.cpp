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
    // A freeze well inside the bound, so that a slow machine cannot turn it into
    // a lost connection. The moments in between (identifiers, the report) are
    // struck in-process, where the run can be held at them.
    constexpr int kBound = 10; // seconds; the program's own is 120
    const auto freeze = std::chrono::milliseconds(2000);
    TFenloTestDbOptions options;
    options.SeedArticles = 30;
    for (const TFault fault : {TFault::Cut, TFault::Silence, TFault::Freeze}) {
        SCOPED_TRACE(std::string(FaultName(fault)) + " in the middle of a batch");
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
        auto trigger =
            std::make_unique<WhenServerShows>(db, "EXECUTE BLOCK", [&](WhenServerShows&) {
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
        ASSERT_TRUE(relay.FaultStruck()) << "exit " << code << ": " << run.Err;
        const double seconds =
            std::chrono::duration<double>(start + std::chrono::duration<double>(run.Seconds()) -
                                          relay.StruckAt())
                .count();
        std::cout << FaultName(fault) << ": exit " << code << ", " << seconds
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

} // namespace
