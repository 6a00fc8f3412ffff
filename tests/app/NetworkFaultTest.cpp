// The run over a network that fails in the middle of it: cut, frozen for a while
// or gone silent, while a batch is written, while identifiers are drawn and
// while the report reads its rows. A cut or silence ends the run with its
// rollback within the answer timeout; a freeze shorter than it is waited out.

#include "../Required.h"
#include "NetworkFaults.h"

#include "KolvarPrinterService.h"
#include "KolvarTestPrinter.h"

#include <fstream>
#include <sstream>

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string CovetrusLine(int nummer) {
    return "Acederm Care spray 150 ml|ECUPHAR|1|ST|15.82|2|1|" + std::to_string(nummer) +
           "|||5055037403220|100|VRIJ|||||1||20250201|||||||||";
}
std::string AesculaapLine(int nummer) {
    return std::to_string(nummer) + ";Artikel " + std::to_string(nummer) +
           "   10 st;1;2,50;1;01;Geen";
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string NewestLog(const std::filesystem::path& state) {
    std::filesystem::path newest;
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(state, ec))
        if (e.path().extension() == ".log" && (newest.empty() || e.path() > newest))
            newest = e.path();
    return newest.empty() ? "" : ReadFile(newest);
}

struct PrinterForTest {
    PrinterForTest() {
        auto p = std::make_shared<TKolvarTestPrinter>();
        TTestPrinterInfo info;
        info.Papers = {"A4"};
        info.Paper = "A4";
        p->AddPrinter(info);
        Old = SetKolvarPrinter(p);
    }
    ~PrinterForTest() { SetKolvarPrinter(Old); }
    std::shared_ptr<IKolvarPrinterService> Old;
};

enum class TMoment { Batch, Identifiers, Report };

TEST(NetworkFault, RunEndsWithItsRollbackWithinTheBoundOrWaitsOutAFreeze) {
    if (!ServerDatabase::Available())
        KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback");
    // A freeze well inside the bound, so that a slow machine cannot turn it into
    // a lost connection.
    constexpr int kBound = 8; // seconds; the program's own is 120
    const auto freeze = std::chrono::milliseconds(1000);
    setenv("KOLVAR_SERVER_TIMEOUT", std::to_string(kBound).c_str(), 1);
    PrinterForTest printer;

    std::vector<std::string> cov, aesc;
    for (int i = 1; i <= 100; ++i)
        cov.push_back(CovetrusLine(1000000 + i));
    for (int i = 1; i <= 400; ++i)
        aesc.push_back(AesculaapLine(30000 + i));
    auto lists = std::make_shared<TestLists>(
        std::map<std::string, std::vector<std::string>>{{"auvprijs", cov}, {"aesc", aesc}});
    // Articles with a price of their own, so the run ends with its report.
    TFenloTestDbOptions options;
    options.SeedArticles = 30;
    for (int i = 1; i <= 60; ++i) {
        TFenloDeviatingArticle a;
        a.Nummer = 30000 + 5 * i;
        a.Omschrijving = "Eigen prijs " + std::to_string(i);
        a.Eenheid = "st";
        a.InkoopRaw = 10000;
        a.VerkoopRaw = 50000;
        options.DeviatingArticles.push_back(a);
    }

    for (const TFault fault : {TFault::Cut, TFault::Silence, TFault::Freeze}) {
        for (const TMoment moment : {TMoment::Batch, TMoment::Identifiers, TMoment::Report}) {
            const char* momentName = moment == TMoment::Batch ? "in the middle of a batch"
                                     : moment == TMoment::Identifiers
                                         ? "while identifiers are drawn"
                                         : "while the report reads";
            SCOPED_TRACE(std::string(FaultName(fault)) + " " + momentName);
            ServerDatabase db("netfault", options);
            TestInstallation inst({}, false);
            StateHome state(inst.Root / "state");
            TDelayRelay relay(3050, std::chrono::microseconds(0));
            db.UseFrom(inst, relay.Port());
            Rows before;
            std::string refreshBefore;
            {
                auto p = db.Connect();
                before = RunContents(*p);
                refreshBefore =
                    p->One("SELECT UNIQUENUMBER FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'");
            }

            ShownMessages shown;
            std::chrono::steady_clock::time_point ended;
            bool closed = false;
            {
                RunAndWindow rw(true); // as with a display
                TImportRun& run = rw.Run;
                THoofdscherm& w = rw.Window;
                ASSERT_TRUE(run.FENLODatabase.Connected());
                run.SetSupplierLists(lists);
                std::unique_ptr<WhenServerShows> ids;
                if (moment == TMoment::Identifiers) {
                    // The run waits for the counters until the watcher has struck,
                    // however slow the machine.
                    run.FENLODatabase.GetNewIdRetryBudget = std::chrono::minutes(2);
                    ids = WhileIdentifiersAreDrawn(db, relay, fault, freeze);
                }
                w.OnStatus = [&](const std::string& status) {
                    if (moment == TMoment::Batch && status == "Aesculaap (200)")
                        relay.FaultAfterChunks(1, fault, freeze);
                    // Past the transaction's start and the query's preparation.
                    if (moment == TMoment::Report &&
                        status == "Afdrukken artikelen met afwijkende prijs")
                        relay.FaultAfterChunks(3, fault, freeze);
                };
                closed = RunUntilClosed(w);
                ended = std::chrono::steady_clock::now();
                ASSERT_TRUE(relay.FaultStruck());
                const double seconds =
                    std::chrono::duration<double>(ended - relay.StruckAt()).count();
                std::cout << FaultName(fault) << " " << momentName << ": run over " << seconds
                          << " s after the fault\n";
                for (const auto& e : shown.Errors)
                    ADD_FAILURE() << "error shown: " << e;
                if (fault == TFault::Freeze) {
                    EXPECT_TRUE(closed);
                    EXPECT_TRUE(run.Completed());
                    for (const auto& m : shown.Windows)
                        ADD_FAILURE() << "message window: " << m.Message << " / " << m.Details;
                    EXPECT_TRUE(run.Rules().ReportNeeded);
                } else {
                    EXPECT_FALSE(run.Completed());
                    // After the message the program ends, with a display too.
                    EXPECT_TRUE(closed);
                    EXPECT_LT(seconds, kBound + 10.0);
                    // One window, the run's own, with the cause in Dutch and the
                    // engine's words in the details; no allocation window before it.
                    ASSERT_EQ(shown.Windows.size(), 1u) << shown.Windows[0].Message;
                    EXPECT_NE(shown.Windows[0].Message.find(
                                  "de verbinding met de database is verbroken."),
                              std::string::npos)
                        << shown.Windows[0].Message;
                    // Which side meets the loss first depends on the moment.
                    const std::string& details = shown.Windows[0].Details;
                    EXPECT_TRUE(details.find("Error reading data from the connection") !=
                                    std::string::npos ||
                                details.find("Error writing data to the connection") !=
                                    std::string::npos)
                        << details;
                    w.close();
                    EXPECT_FALSE(w.isVisible());
                    // Closing reports nothing more about the connection that is gone.
                    EXPECT_EQ(shown.Windows.size(), 1u);
                    EXPECT_TRUE(shown.Errors.empty());
                }
            }
            const std::string log = NewestLog(inst.Root / "state");
            if (fault != TFault::Freeze) {
                EXPECT_NE(log.find(moment == TMoment::Report ? "Afgebroken tijdens het afdrukken"
                                                             : "Alles is teruggedraaid"),
                          std::string::npos)
                    << log;
            }
            auto p = db.Connect();
            const bool wholeRun = fault == TFault::Freeze || moment == TMoment::Report;
            if (wholeRun) {
                EXPECT_NE(p->One("SELECT UNIQUENUMBER FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'"),
                          refreshBefore);
                EXPECT_EQ(p->One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND VERVALLEN=0"),
                          "400");
                EXPECT_EQ(p->One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=1 AND VERVALLEN=0"),
                          "100");
            } else {
                EXPECT_TRUE(RunContents(*p) == before) << "the database changed";
            }
        }
    }
    unsetenv("KOLVAR_SERVER_TIMEOUT");
}

} // namespace
