// The trial run: the whole run, then rolled back. Nothing of the articles,
// purchase rows or address book changes, the window says nothing was saved, the
// report is shown instead of printed, and the log counts what a real run does.

#include "AppTestSupport.h"

#include "kolvar_rap.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

namespace {

// Every column of every row, as text, in key order.
std::vector<std::vector<std::string>> Snapshot(TestInstallation::Peer& p,
                                               const std::string& table) {
    std::string cols;
    for (auto& r : p.Rows("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE "
                          "RDB$RELATION_NAME='" +
                          table + "' ORDER BY RDB$FIELD_POSITION"))
        cols += (cols.empty() ? "" : ", ") + ("CAST(" + r[0] + " AS VARCHAR(4000))");
    return p.Rows("SELECT " + cols + " FROM " + table + " ORDER BY 1");
}

// The stage lines and the counter line of a log, without times and durations.
std::vector<std::string> Counts(const std::string& log) {
    std::vector<std::string> out;
    static const std::regex stage(
        R"(^\d\d:\d\d:\d\d  ((Covetrus|Aesculaap|NL Pharma): fouten .*) \(\d+,\d s\)$)");
    static const std::regex counters(R"(^\d\d:\d\d:\d\d  (Fouten \d+, nieuw \d+, mutaties \d+);)");
    std::istringstream in(log);
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, stage) || std::regex_search(line, m, counters))
            out.push_back(m[1]);
    return out;
}

std::string Read(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

TEST(DryRun, ChangesNothingAndCountsWhatTheRealRunDoes) {
    TFenloTestDbOptions options;
    options.SeedArticles = 300;
    options.DeviatingArticles = DeviatingArticlesFromAesculaap(12);
    TestInstallation inst(options);
    StateHome state(inst.Root / "state");
    TestInstallation::Peer p = inst.Connect();
    // Marks and empty texts that the run's preparation would clear.
    p.Exec("UPDATE ARTIKEL SET ISGEWIJZIGD=1, MEMO='' WHERE BRON=6 AND ARTIKEL_ID IN "
           "(SELECT FIRST 5 ARTIKEL_ID FROM ARTIKEL WHERE BRON=6)");
    const char* tables[] = {"ARTIKEL", "INKOOP", "ADRESBOEK", "EIGENSCHAPPEN"};
    std::map<std::string, std::vector<std::vector<std::string>>> before;
    for (const char* t : tables)
        before[t] = Snapshot(p, t);
    ASSERT_GT(before["ARTIKEL"].size(), 300u);

    ShownMessages shown;
    std::string dryLog;
    {
        // As the program makes them: the run is set up before its window.
        TImportRun run;
        run.SetDryRun(true);
        THoofdscherm w(run);
        w.CanShowPreview = true;
        EXPECT_EQ(w.windowTitle().toStdString(),
                  "Inlezen artikelen februari 2025 (proefrun: er wordt niets opgeslagen)");
        ASSERT_TRUE(RunUntilClosed(w, 300000));
        EXPECT_EQ(w.txtStatus->text().toStdString(), "Klaar! Proefrun: er is niets opgeslagen.");
        EXPECT_GT(run.Counters().Nieuw, 0);
        EXPECT_GT(run.Counters().Mutaties, 0);
        // The reports are shown, not printed, and outlive the main window: the
        // articles with a price of their own, and the prices that change.
        const auto previews = VisiblePreviews();
        std::vector<std::string> titles;
        for (TPrevForm* f : previews) {
            titles.push_back(f->windowTitle().toStdString());
            EXPECT_GE(f->Model.AantalPaginas, 1);
        }
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, (std::vector<std::string>{"Afwijkende artikelen", "Prijswijzigingen"}));
        for (TPrevForm* f : previews)
            f->close();
        QCoreApplication::processEvents();
        dryLog = Read(run.Log.Path());
    }
    EXPECT_TRUE(shown.Windows.empty());
    EXPECT_TRUE(shown.Errors.empty());
    for (const char* t : tables)
        EXPECT_EQ(Snapshot(p, t), before[t]) << t << " changed by the trial run";
    EXPECT_NE(dryLog.find("Proefrun: alles teruggedraaid, er is niets opgeslagen."),
              std::string::npos)
        << dryLog;
    EXPECT_NE(dryLog.find("Artikelen met een eigen verkoopprijs in het rapport: 12"),
              std::string::npos)
        << dryLog;

    std::string realLog;
    {
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        ASSERT_TRUE(RunUntilClosed(w, 300000));
        realLog = Read(run.Log.Path());
    }
    EXPECT_NE(Snapshot(p, "ARTIKEL"), before["ARTIKEL"]);
    const auto dry = Counts(dryLog);
    ASSERT_EQ(dry.size(), 4u) << dryLog;
    EXPECT_EQ(dry, Counts(realLog));
}

TEST(DryRun, WaitsForNoRealRunAndShowsNoPreviewWithoutAScreen) {
    TestInstallation inst;
    StateHome state(inst.Root / "state");
    TestInstallation::Peer p = inst.Connect();
    p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERKOOPPRIJS, FACTOR, "
           "AFWIJKENDEVERKOOPPRIJS, VERVALLEN) VALUES (900001, 3, 7001, 1.00, 5.00, 1, 1, 0)");
    const auto lists = std::make_shared<TestLists>(
        std::map<std::string, std::vector<std::string>>{{"aesc", {"7001;Zalf;1;2,50;1;01;Geen"}}});
    {
        // A real run holds the lock: the trial run stops before it starts.
        TestInstallation::Peer running = inst.Connect();
        running.Tr.StartTransaction();
        auto lock = TKolvarIBSQL::CreateAndOpen(&running.Db, &running.Tr, TImportRun::kRunLockSQL);
        ShownMessages shown;
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetDryRun(true);
        run.SetSupplierLists(lists);
        RunUntilClosed(w);
        ASSERT_EQ(shown.Windows.size(), 1u);
        EXPECT_EQ(shown.Windows[0].Message, TImportRun::kAnotherRunText);
    }
    ShownMessages shown;
    RunAndWindow rw;
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    run.SetDryRun(true);
    w.CanShowPreview = false;
    run.SetSupplierLists(lists);
    ASSERT_TRUE(RunUntilClosed(w));
    EXPECT_TRUE(run.Rules().ReportNeeded);
    EXPECT_EQ(w.txtStatus->text().toStdString(), TImportRun::kDryRunDone);
    // The longer closing status still fits in the fixed window.
    EXPECT_LE(w.txtStatus->geometry().right(), w.width());
    if (const char* shot = std::getenv("KOLVAR_TEST_SCREENSHOT"))
        w.grab().save(shot);
    EXPECT_TRUE(VisiblePreviews().empty());
    const std::string log = Read(run.Log.Path());
    EXPECT_NE(log.find("Het rapport wordt niet getoond: er is geen beeldscherm."),
              std::string::npos)
        << log;
    EXPECT_EQ(p.One("SELECT CAST(INKOOPPRIJS AS VARCHAR(20)) FROM ARTIKEL WHERE NUMMER=7001"),
              "1.00");
}

namespace {

// Calls back for every event of the application, before it is delivered.
class TEveryEvent : public QObject {
public:
    explicit TEveryEvent(std::function<void(QObject*, QEvent*)> f) : FOn(std::move(f)) {
        qApp->installEventFilter(this);
    }
    ~TEveryEvent() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        FOn(o, e);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> FOn;
};

} // namespace

namespace {

// Shows the window and runs the event loop as the program's main does; its exit
// code, or none when it had not ended after two minutes (a hang).
std::optional<int> RunAsTheProgram(THoofdscherm& w) {
    bool hung = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        hung = true;
        QCoreApplication::quit();
    });
    guard.start(120000);
    w.show();
    const int rc = QApplication::exec();
    guard.stop();
    return hung ? std::nullopt : std::optional<int>(rc);
}

} // namespace

// With a screen a trial run's previews keep the program once its window has
// closed: it ends when they are closed, or at once on a signal, which closes them.
TEST(DryRun, WithAScreenEndsWhenItsPreviewsCloseOrAtASignal) {
    const auto lists = std::make_shared<TestLists>(
        std::map<std::string, std::vector<std::string>>{{"aesc", {"7001;Zalf;1;2,50;1;01;Geen"}}});
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "a signal" : "the previews are closed");
        TestInstallation inst;
        StateHome state(inst.Root / "state");
        TestInstallation::Peer p = inst.Connect();
        // A price of its own and a price that moves: both reports are shown.
        p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERKOOPPRIJS, FACTOR, "
               "AFWIJKENDEVERKOOPPRIJS, VERVALLEN) VALUES (900001, 3, 7001, 1.00, 5.00, 1, 1, 0)");
        const auto before = RunContents(p);

        ShownMessages shown;
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetDryRun(true);
        w.CanShowPreview = true;
        run.SetSupplierLists(lists);
        bool windowClosed = false, looping = false;
        int previewsWhenTheWindowClosed = -1;
        const auto act = [&] {
            if (!looping)
                return; // the program has ended already
            previewsWhenTheWindowClosed = static_cast<int>(VisiblePreviews().size());
            if (signal)
                w.StopOnSignal(SIGTERM);
            else
                for (TPrevForm* f : VisiblePreviews())
                    f->close();
        };
        TEveryEvent events([&](QObject* o, QEvent* e) {
            if (e->type() != QEvent::Hide || o != &w || windowClosed)
                return;
            windowClosed = true;
            // Once the window is gone and the program would have ended without its
            // previews (a quit asked for on the way is handled by then), as a person
            // or the signal's notifier would act.
            QTimer::singleShot(0, &w, [&] { QTimer::singleShot(0, &w, act); });
        });
        looping = true;
        const std::optional<int> rc = RunAsTheProgram(w);
        looping = false;
        EXPECT_EQ(rc, 0) << "no value: the program did not end";
        EXPECT_EQ(previewsWhenTheWindowClosed, 2);
        const auto left = VisiblePreviews();
        EXPECT_TRUE(left.empty()) << left.size() << " preview(s) still open";
        for (TPrevForm* f : left)
            f->close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(run.Completed());
        EXPECT_TRUE(shown.Windows.empty());
        EXPECT_TRUE(shown.Errors.empty());
        EXPECT_TRUE(RunContents(p) == before) << "the database changed";
        if (signal) {
            EXPECT_EQ(run.StoppedBySignal(), SIGTERM);
            EXPECT_EQ(run.SignalOutcome(), "Gestopt door SIGTERM. De run was al klaar.");
            const std::string log = Read(run.Log.Path());
            EXPECT_NE(log.find("Gestopt door SIGTERM."), std::string::npos) << log;
        } else {
            EXPECT_EQ(run.StoppedBySignal(), 0);
        }
    }
}

// A signal while the trial run still runs and shows its first preview: the run is
// rolled back, the preview goes and the program ends.
TEST(DryRun, WithAScreenASignalDuringTheRunClosesItsPreview) {
    TestInstallation inst;
    StateHome state(inst.Root / "state");
    TestInstallation::Peer p = inst.Connect();
    p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERKOOPPRIJS, FACTOR, "
           "AFWIJKENDEVERKOOPPRIJS, VERVALLEN) VALUES (900001, 3, 7001, 1.00, 5.00, 1, 1, 0)");
    const auto before = RunContents(p);
    ShownMessages shown;
    RunAndWindow rw;
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    run.SetDryRun(true);
    w.CanShowPreview = true;
    run.SetSupplierLists(std::make_shared<TestLists>(
        std::map<std::string, std::vector<std::string>>{{"aesc", {"7001;Zalf;1;2,50;1;01;Geen"}}}));
    bool signalled = false;
    TEveryEvent events([&](QObject* o, QEvent* e) {
        if (signalled || e->type() != QEvent::Show || !qobject_cast<TPrevForm*>(o))
            return;
        signalled = true;
        // As the signal's notifier acts: at the run's next look at its messages.
        QTimer::singleShot(0, &w, [&w] { w.StopOnSignal(SIGTERM); });
    });
    EXPECT_TRUE(RunAsTheProgram(w)) << "the program did not end";
    EXPECT_TRUE(signalled);
    const auto left = VisiblePreviews();
    EXPECT_TRUE(left.empty()) << left.size() << " preview(s) still open";
    for (TPrevForm* f : left)
        f->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(run.Completed());
    EXPECT_EQ(run.StoppedBySignal(), SIGTERM);
    const std::string log = Read(run.Log.Path());
    EXPECT_NE(log.find("Teruggedraaid: gestopt door SIGTERM tijdens "), std::string::npos) << log;
    EXPECT_TRUE(RunContents(p) == before) << "the database changed";
}
