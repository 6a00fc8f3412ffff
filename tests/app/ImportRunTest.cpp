// The run without any window: a recording observer sees all of it, a stop asked
// for at a cancellation point leaves nothing behind, and the terminal observer
// puts a stopping check on standard error without waiting for anyone.

#include "RunTestSupport.h"
#include "TerminalObserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// A file that cannot be opened reads as an empty string, so a lost log shows up as a failed text
// check and not as an exception.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ImportRun, ACompleteRunIsSeenThroughItsObserver) {
    TFenloTestDbOptions o;
    o.SeedArticles = 9;
    o.DeviatingArticles = DeviatingArticlesFromAesculaap(3);
    TestInstallation inst(o);
    StateHome state(inst.Root / "state");
    auto printer = A4Printer();
    PrinterForTest installed(printer);
    ShownMessages shown;
    const std::string articlesBefore = inst.Connect().One("SELECT COUNT(*) FROM ARTIKEL");

    RecordingObserver seen;
    // Each cancellation point, with the events seen by then.
    std::vector<std::pair<std::size_t, std::chrono::steady_clock::time_point>> polls;
    seen.OnPoll = [&] { polls.emplace_back(seen.Events.size(), std::chrono::steady_clock::now()); };
    {
        TImportRun run;
        run.Execute(seen);
        ASSERT_TRUE(run.Completed()) << ReadFile(run.Log.Path());
        run.Disconnect();

        EXPECT_EQ(seen.Texts("stage"),
                  (Texts{"Voorbereiden +", "Voorbereiden -", "Covetrus +", "Covetrus -",
                         "Aesculaap +", "Aesculaap -", "NL Pharma +", "NL Pharma -"}));
        EXPECT_EQ(seen.Texts("status"),
                  (Texts{"Voorbereiden inlezen", "Voorbereiden Covetrus inlezen",
                         "vervallen status zetten", "Voorbereiden Aesculaap inlezen",
                         "vervallen status zetten", "Voorbereiden NL Pharma inlezen",
                         "vervallen status zetten", "Afdrukken artikelen met afwijkende prijs",
                         "Klaar!"}));
        // The moment before the checks and the one after "Klaar!": an observer
        // with someone to see the window takes them.
        EXPECT_EQ(seen.Texts("pause").size(), 2u);
        EXPECT_TRUE(seen.Texts("message").empty());
        EXPECT_TRUE(seen.Texts("caption").empty()); // the built-in lists
        // Cancellation points in every import stage, some hundred a second: the count
        // follows how long the stages took, not a figure of one machine.
        std::vector<std::size_t> begins, ends;
        for (std::size_t i = 0; i < seen.Events.size(); ++i)
            if (seen.Events[i].What == "stage")
                (seen.Events[i].Text.back() == '+' ? begins : ends).push_back(i + 1);
        ASSERT_EQ(begins.size(), 4u);
        ASSERT_EQ(ends.size(), 4u);
        for (std::size_t s = 1; s < begins.size(); ++s) {
            int within = 0;
            for (const auto& [events, at] : polls)
                within += events >= begins[s] && events < ends[s];
            EXPECT_GT(within, 0) << seen.Events[begins[s] - 1].Text;
        }
        std::vector<std::chrono::steady_clock::time_point> imports;
        for (const auto& [events, at] : polls)
            if (events >= begins[1] && events < ends[3])
                imports.push_back(at);
        ASSERT_GE(imports.size(), 2u);
        const auto took = imports.back() - imports.front();
        EXPECT_GE(static_cast<long long>(imports.size()),
                  std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 40)
            << "polls over " << std::chrono::duration<double>(took).count() << " s";

        // Progress every tenth line of each list, counters that only grow, and
        // each stage's closing status with the counters as they then are.
        const TEmbeddedSupplierLists lists;
        int progress = 0;
        TRunCounters last;
        for (const auto& e : seen.Events) {
            if (e.What != "progress")
                continue;
            ++progress;
            EXPECT_GE(e.Counters.Fouten, last.Fouten) << e.Text;
            EXPECT_GE(e.Counters.Nieuw, last.Nieuw) << e.Text;
            EXPECT_GE(e.Counters.Mutaties, last.Mutaties) << e.Text;
            last = e.Counters;
        }
        const int lines =
            static_cast<int>(lists.Lines("auvprijs").size() + lists.Lines("auvstaffel").size() +
                             lists.Lines("aesc").size() + lists.Lines("nlpharma").size());
        EXPECT_NEAR(progress, lines / 10 + 5, 5);
        const Texts closing = [&] {
            Texts t;
            for (const std::string& p : seen.Texts("progress"))
                if (!Has(p, "("))
                    t.push_back(p);
            return t;
        }();
        EXPECT_EQ(closing,
                  (Texts{"Covetrus ingelezen ", "Aesculaap ingelezen", "NL Pharma ingelezen"}));
        EXPECT_EQ(last.Fouten, run.Counters().Fouten);
        EXPECT_EQ(last.Nieuw, run.Counters().Nieuw);
        EXPECT_EQ(last.Mutaties, run.Counters().Mutaties);

        // The rows: every new article is in the table, the practice's own prices
        // went to the printer.
        auto p = inst.Connect();
        EXPECT_EQ(std::stoi(p.One("SELECT COUNT(*) FROM ARTIKEL")),
                  std::stoi(articlesBefore) + run.Counters().Nieuw);
        EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE ISGEWIJZIGD=1"), "3");
        ASSERT_EQ(printer->Jobs.size(), 1u);
        EXPECT_EQ(printer->Jobs[0].Title, "Afwijkende artikelen");

        // The log: each stage with its counters and the outcome.
        const std::string log = ReadFile(run.Log.Path());
        for (const char* stage : {"Covetrus: fouten 0, nieuw ", "Aesculaap: fouten 0, nieuw ",
                                  "NL Pharma: fouten 0, nieuw "})
            EXPECT_TRUE(Has(log, stage)) << log;
        EXPECT_TRUE(Has(log, "Fouten 0, nieuw " + std::to_string(run.Counters().Nieuw) +
                                 ", mutaties " + std::to_string(run.Counters().Mutaties) +
                                 "; duur "))
            << log;
        EXPECT_TRUE(Has(log, "Klaar: de artikelen zijn opgeslagen.")) << log;
    }
    EXPECT_TRUE(shown.Windows.empty());
    EXPECT_TRUE(shown.Errors.empty());
}

// The stop comes in the middle of a later stage, when an earlier supplier has already been
// imported in full. The rollback therefore has to undo more than the stage that was interrupted.
TEST(ImportRun, AStopAskedForAtACancellationPointRollsTheRunBack) {
    TFenloTestDbOptions o;
    o.SeedArticles = 9;
    TestInstallation inst(o);
    StateHome state(inst.Root / "state");
    PrinterForTest installed(A4Printer());
    // Taken through a connection of its own before the run exists, and compared with the same
    // reading at the end.
    const Rows before = [&] {
        auto p = inst.Connect();
        return RunContents(p);
    }();
    TImportRun run;
    RecordingObserver seen;
    // Waiting for a periodic Aesculaap text makes sure that lines of this stage have been handled
    // before the stop is asked for. The callback holds references to the run and the observer, so
    // both must outlive Execute.
    seen.OnPoll = [&] {
        const Texts progress = seen.Texts("progress");
        if (!progress.empty() && progress.back().starts_with("Aesculaap ("))
            run.RequestStop();
    };
    run.Execute(seen);
    // A run that was stopped counts as ended but not as completed; the two must not be treated as
    // the same thing.
    EXPECT_TRUE(run.Ended());
    EXPECT_FALSE(run.Completed());
    EXPECT_TRUE(seen.Texts("message").empty());
    // Its stage was shown as running, and no longer is.
    EXPECT_EQ(seen.Texts("stage").back(), "Aesculaap -");
    EXPECT_NE(seen.Texts("status").back(), "Klaar!");
    const std::string log = ReadFile(run.Log.Path());
    EXPECT_TRUE(Has(log, "Teruggedraaid: het venster werd gesloten tijdens Aesculaap. Er is niets "
                         "opgeslagen."))
        << log;
    // The run lets go of its connection first, so the new one reads what is really stored in the
    // database.
    run.Disconnect();
    auto p = inst.Connect();
    EXPECT_EQ(RunContents(p), before);
}

// Database version 70 makes a check stop the run. The same message has to reach standard error and
// the log, and Execute has to return by itself.
TEST(ImportRun, WithoutADisplayAStopIsOnStandardErrorAndNothingWaits) {
    TFenloTestDbOptions o;
    o.DBVersie = 70;
    TestInstallation inst(o);
    StateHome state(inst.Root / "state");
    TTerminalObserver terminal;
    // Capturing starts before the run is made and ends right after Execute, so the output of both
    // is included.
    testing::internal::CaptureStderr();
    TImportRun run;
    run.Execute(terminal);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(run.Ended());
    EXPECT_FALSE(run.Completed());
    EXPECT_TRUE(Has(err, "De versie van de Fenlo database is te oud.")) << err;
    // The newlines on both sides require the detail to be on a line of its own, indented by two
    // spaces.
    EXPECT_TRUE(Has(err, "\n  Fenlo DBVersie is: 70\n")) << err;
    const std::string log = ReadFile(run.Log.Path());
    EXPECT_TRUE(Has(log, "Foutmelding: De versie van de Fenlo database is te oud.")) << log;
    EXPECT_TRUE(Has(log, "Gestopt: De versie van de Fenlo database is te oud.")) << log;
}

} // namespace
