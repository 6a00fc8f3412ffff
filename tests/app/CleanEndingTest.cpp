// Every way a run ends, also where nobody can press OK: without a display every
// stop ends the process at once with its Dutch words on standard error and in
// the log; a signal ends the run with a rollback; a second program on the same
// local database is told so and ends. A folder of lists that cannot serve is a
// usage error; a wrong list stops the run.

#include "../Required.h"
#include "AppTestSupport.h"
#include "HeadlessProgram.h"
#include "ProgramRun.h"

#include <csignal>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// The two escapes are the UTF-8 bytes of "ï". A hex escape runs on through every hex digit after
// it; the "n" ends it here, but a letter from a to f in that place would be swallowed.
const std::string kNotInstalled = "Fenlo is niet ge\xC3\xAFnstalleerd op dit systeem.";
const std::string kCannotOpen = "Ik kan de Fenlo database niet openen.";

using headless::Contents;
using headless::Has;
using headless::Headless;
using headless::NewestLog;
using headless::OnDisplay;
using headless::TVirtualDisplay;

// Reads through a connection that is already open, for the test that holds the database itself;
// the version taking an installation serves the others.
Rows Contents(TestInstallation::Peer& p) {
    return RunContents(p);
}

} // namespace

// Each case spoils one thing in a fresh installation, starts the real program without a display
// and expects the same ending: exit code 1, the words on standard error and in the log, and a
// database that is as it was.
TEST(CleanEnding, StopsWithoutADisplayEndAtOnceWithTheirWords) {
    struct Case {
        const char* name;
        TFenloTestDbOptions options;
        // May be empty: the two version cases are made by the database options alone.
        std::function<void(TestInstallation&)> setup;
        std::string said; // on standard error and in the log
        // The detail looked for in the log in addition to the message, such as which file or value
        // was wrong.
        std::string logged;
        bool readOnlyForRoot = false; // mounted read-only when run as root
    };
    TFenloTestDbOptions v73, v79;
    // One version on either side of what the program accepts: 73 is refused as too old and 79 as
    // too new.
    v73.DBVersie = 73;
    v79.DBVersie = 79;
    const std::vector<Case> cases = {
        {"registry file missing",
         {},
         [](TestInstallation& i) { fs::remove(i.RegistryFile()); },
         kNotInstalled,
         "registry.reg (ontbreekt)"},
        {"registry value empty",
         {},
         [](TestInstallation& i) { i.WriteRegistry(""); },
         kNotInstalled,
         "de waarde ApplicatieDirectory ontbreekt of is leeg"},
        {"installation folder missing",
         {},
         [](TestInstallation& i) { i.WriteRegistry((i.Root / "weg").string()); },
         "Het pad: ",
         "(de map bestaat niet)"},
        {"fenlo.ini missing",
         {},
         [](TestInstallation& i) { fs::remove(i.AppDir / "fenlo.ini"); },
         kCannotOpen,
         "fenlo.ini (ontbreekt)"},
        {"empty HostName",
         {},
         [](TestInstallation& i) {
             i.WriteIni("[Settings]\r\nHostName=\r\nDbPath=" + i.DataDir.string() + "\r\n");
         },
         kCannotOpen,
         "HostName ontbreekt of is leeg in [Settings] van "},
        {"wrong DbPath",
         {},
         [](TestInstallation& i) {
             // The ini file itself is in order here; just the path in it leads nowhere, so the
             // failure has to come from connecting and not from reading the settings.
             i.WriteIni("[Settings]\r\nHostName=localhost\r\nDbPath=" +
                        (i.Root / "elders").string() + "\r\nServerType=stUnix\r\n");
         },
         "Het databasebestand is niet gevonden.",
         "Verbinden mislukt: Het databasebestand is niet "
         "gevonden."},
        {"not a database",
         {},
         [](TestInstallation& i) {
             // The file exists and can be read, but its 8192 bytes are all "x", which sets this
             // case apart from the missing file above.
             fs::remove(i.DbFile());
             std::ofstream(i.DbFile()) << std::string(8192, 'x');
         },
         "Het bestand is geen Fenlo database.",
         "Verbinden mislukt: Het bestand is geen"},
        // Root opens a file without write permission all the same: for root the
        // file's folder is mounted read-only instead.
        {"read-only database file",
         {},
         [](TestInstallation& i) {
             // A folder bound onto itself becomes a mount of its own, which can then be made
             // read-only without touching the rest of the file system. The ASSERT leaves just this
             // lambda, not the test, so the program is still started after a failed mount.
             if (geteuid() != 0)
                 fs::permissions(i.DbFile(), fs::perms::owner_read);
             else
                 ASSERT_EQ(std::system(("mount --bind '" + i.DataDir.string() + "' '" +
                                        i.DataDir.string() + "' && mount -o remount,bind,ro '" +
                                        i.DataDir.string() + "'")
                                           .c_str()),
                           0);
         },
         "Het programma heeft geen toegang tot het databasebestand.",
         "Verbinden mislukt: ",
         true},
        {"version 73", v73, nullptr, "De versie van de Fenlo database is te oud.",
         "Fenlo DBVersie is: 73"},
        {"version 79", v79, nullptr,
         "De versie van de Fenlo database is te nieuw voor deze artikelen update.",
         "Fenlo DBVersie is: 79"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation inst(c.options);
        // In this case the setup throws the real database away, so there is nothing to compare at
        // the end. The name is turned into a string because comparing two char pointers would
        // compare addresses.
        const bool hasDb = std::string(c.name) != "not a database";
        // Taken before the setup, which may remove the settings or the rights needed to read the
        // database.
        const Rows before = Contents(inst);
        if (c.setup)
            c.setup(inst);
        TProgramRun run(ARTIKELEN_INLEZEN, {}, Headless(inst));
        // Nobody presses OK: a hang is a failure, not a wait.
        EXPECT_EQ(run.Wait(60), 1) << run.Err;
        EXPECT_LT(run.Seconds(), 20.0);
        EXPECT_TRUE(Has(run.Err, c.said)) << run.Err;
        // Only what a user should read: no Qt noise.
        EXPECT_FALSE(Has(run.Err, "propagateSizeHints")) << run.Err;
        // The log must carry the user's words, the detail, and the statement that nothing was
        // changed.
        const std::string log = NewestLog(inst);
        EXPECT_TRUE(Has(log, c.said)) << log;
        EXPECT_TRUE(Has(log, c.logged)) << log;
        EXPECT_TRUE(Has(log, "Er is niets veranderd.")) << log;
        // The mount has to go first: while it is there, the folder stays read-only for the steps
        // below and for clearing up the installation.
        if (c.readOnlyForRoot && geteuid() == 0) {
            EXPECT_EQ(std::system(("umount '" + inst.DataDir.string() + "'").c_str()), 0);
        }
        if (hasDb) {
            // Gives back the rights that the read-only case took away, so that the contents can be
            // read again. For the other cases it makes no difference to the comparison.
            fs::permissions(inst.DbFile(), fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(Contents(inst), before);
        }
    }
}

// Each signal is sent after a known line of output, so it arrives in a chosen stage. Before the
// commit the database must be as it was; after it the new contents stay and the program has to say
// so.
TEST(CleanEnding, SignalsEndTheRunWithARollback) {
    struct Case {
        // A stage may hold two texts with "|" between them, for moments where the run can already
        // be one step further when the signal is handled.
        int signum;
        const char* whenSeen; // the line of standard output after which it comes
        const char* stage;    // as the log names it
        bool committed;
    } cases[] = {
        // The preparation may be over before the signal is taken.
        {SIGTERM, "Voorbereiden inlezen", "tijdens Voorbereiden|tijdens Covetrus", false},
        {SIGINT, "Covetrus: fouten", "tijdens Aesculaap", false},
        {SIGHUP, "Aesculaap: fouten", "tijdens NL Pharma", false},
        {SIGTERM, "Afdrukken artikelen met afwijkende prijs",
         "tijdens het afdrukken van het rapport (de gegevens zijn al opgeslagen)|tijdens het "
         "rapport Prijswijzigingen (de gegevens zijn al opgeslagen)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signum)) + " after " + c.whenSeen);
        TFenloTestDbOptions o;
        // Gives the database articles with a deviating price, which the last case needs for the
        // report it interrupts.
        o.DeviatingArticles = DeviatingArticlesFromAesculaap(40);
        TestInstallation inst(o);
        const Rows before = Contents(inst);
        TProgramRun run(ARTIKELEN_INLEZEN, {}, Headless(inst));
        // Stops the test if the line does not come: a signal at an unknown moment would say
        // nothing about the stage.
        ASSERT_TRUE(run.WaitForLine(c.whenSeen, 300)) << run.Out << run.Err;
        run.Signal(c.signum);
        // The shell's convention for a program ended by a signal: 128 + 15 = 143 for SIGTERM, 130
        // for SIGINT and 129 for SIGHUP.
        EXPECT_EQ(run.Wait(60), 128 + c.signum) << run.Out << run.Err;
        const std::string log = NewestLog(inst);
        // sigabbrev_np leaves out the prefix and gives "TERM", so "SIG" is put in front.
        const std::string name = std::string("SIG") + sigabbrev_np(c.signum);
        std::string stage = c.stage;
        // Picks the alternative that the log really names and uses it for standard error too, so
        // both must tell of the same stage. If the log has neither, the second is taken and the
        // next check fails with the log printed.
        if (const std::size_t bar = stage.find('|'); bar != std::string::npos)
            stage = Has(log, "Gestopt door " + name + " " + stage.substr(0, bar) + ".")
                        ? stage.substr(0, bar)
                        : stage.substr(bar + 1);
        EXPECT_TRUE(Has(log, "Gestopt door " + name + " " + stage + ".")) << log;
        EXPECT_FALSE(Has(log, "Klaar")) << log;
        // One line on standard error says how the run ended.
        EXPECT_TRUE(Has(run.Err, "artikelen-inlezen: " +
                                     std::string(c.committed ? "Onderbroken: gestopt door "
                                                             : "Teruggedraaid: gestopt door ") +
                                     name + " " + stage))
            << run.Err;
        // One line feed means one line: no Qt warning or second message may slip in.
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        // With the commit done, a signal during the reports must not undo it: the contents differ
        // from before and the log still records the commit. In the other cases a difference would
        // mean that the rollback missed something.
        if (c.committed) {
            EXPECT_NE(Contents(inst), before);
            EXPECT_TRUE(Has(log, "Vastgelegd (commit).")) << log;
        } else {
            EXPECT_EQ(Contents(inst), before);
            EXPECT_TRUE(Has(log, "Er is niets opgeslagen.")) << log;
        }
    }
}

// The report of price changes after a commit: a signal ends it, and the run never
// reads as done.
TEST(CleanEnding, SignalDuringThePriceChangeReportStopsIt) {
    TFenloTestDbOptions o;
    o.DeviatingArticles = DeviatingArticlesFromAesculaap(40);
    TestInstallation inst(o);
    {
        // Without a display nothing waits after "Klaar!": the program ends at once.
        TProgramRun first(ARTIKELEN_INLEZEN, {}, Headless(inst));
        // This run has to finish, as it fills the database with the prices that are moved next.
        ASSERT_EQ(first.Wait(300), 0) << first.Out << first.Err;
        EXPECT_TRUE(Has(first.Out, "Klaar: de artikelen zijn opgeslagen.")) << first.Out;
        EXPECT_EQ(first.Err, "");
    }
    // Every price moved since: the next run puts them back, a report of many pages.
    inst.Connect().Exec(
        "UPDATE ARTIKEL SET INKOOPPRIJS=INKOOPPRIJS+1, VERKOOPPRIJS=VERKOOPPRIJS+1");
    // Clears away the first run's report, so that a PDF found at the end can only come from the
    // run that was interrupted.
    for (const auto& e : fs::directory_iterator(inst.Root / "state" / "kolvar"))
        if (e.path().string().ends_with("-prijswijzigingen.pdf"))
            fs::remove(e.path());
    TProgramRun run(ARTIKELEN_INLEZEN, {}, Headless(inst));
    // The line announces the report, so by then the import itself is past its commit and the
    // signal falls into the making of the PDF.
    ASSERT_TRUE(run.WaitForLine("Rapport Prijswijzigingen maken", 300)) << run.Out << run.Err;
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(60), 128 + SIGTERM) << run.Out << run.Err;
    const std::string log = NewestLog(inst);
    EXPECT_TRUE(Has(log, "Gestopt door SIGTERM tijdens het rapport Prijswijzigingen")) << log;
    EXPECT_TRUE(Has(log, "Vastgelegd (commit).")) << log;
    EXPECT_FALSE(Has(log, "Klaar")) << log;
    EXPECT_EQ(inst.Connect().One("SELECT COUNT(*) FROM ARTIKEL WHERE VERKOOPPRIJS=INKOOPPRIJS+1 "
                                 "AND AFWIJKENDEVERKOOPPRIJS<>1"),
              "0");
    // No report, or a whole one that the log names.
    for (const auto& e : fs::directory_iterator(inst.Root / "state" / "kolvar"))
        if (e.path().string().ends_with("-prijswijzigingen.pdf")) {
            // Both outcomes are allowed, since the report may be finished just before the signal
            // is handled. What is not allowed is a file the log says nothing about.
            EXPECT_TRUE(Has(log, "Rapport Prijswijzigingen (")) << log;
            EXPECT_TRUE(Has(log, e.path().string())) << log;
        }
    // "Onderbroken" and not "Teruggedraaid", because the articles were already stored.
    EXPECT_TRUE(Has(run.Err, "artikelen-inlezen: Onderbroken: gestopt door SIGTERM tijdens het "
                             "rapport Prijswijzigingen"))
        << run.Err;
}

TEST(CleanEnding, SecondProgramOnALocalDatabaseIsToldAndEnds) {
    TestInstallation inst;
    TProgramRun first(ARTIKELEN_INLEZEN, {}, Headless(inst));
    // The second program is started only after the first has begun its preparation and so has the
    // database in use. Started together, either of them could win.
    ASSERT_TRUE(first.WaitForLine("Voorbereiden inlezen", 300)) << first.Err;
    TProgramRun second(ARTIKELEN_INLEZEN, {}, Headless(inst));
    EXPECT_EQ(second.Wait(60), 1) << second.Err;
    EXPECT_TRUE(Has(second.Err, TImportRun::kAnotherRunText)) << second.Err;
    // The refused second program must not disturb the first, which still has to finish and store
    // its articles.
    EXPECT_EQ(first.Wait(300), 0) << first.Err;
    EXPECT_TRUE(Has(first.Out, "Klaar: de artikelen zijn opgeslagen.")) << first.Out;
}

TEST(CleanEnding, DatabaseHeldByAnotherProgramIsToldAndEnds) {
    TestInstallation inst;
    // Read before the test takes the database for itself.
    const Rows before = Contents(inst);
    // This process holds the file through its own engine, as Fenlo would.
    TestInstallation::Peer holder = inst.Connect();
    TProgramRun run(ARTIKELEN_INLEZEN, {}, Headless(inst));
    EXPECT_EQ(run.Wait(60), 1) << run.Err;
    EXPECT_TRUE(Has(run.Err, "De Fenlo database is in gebruik door een ander programma."))
        << run.Err;
    // Goes through the connection that is still open, since the file is held by it.
    EXPECT_EQ(Contents(holder), before);
}

TEST(CleanEnding, WithADisplayAStopWaitsForOkAndASignalClosesIt) {
    if (!fs::exists("/usr/bin/Xvfb"))
        KOLVAR_SKIP_UNLESS_REQUIRED("xvfb", "no Xvfb");
    TVirtualDisplay display;
    ASSERT_FALSE(display.Name.empty());
    TFenloTestDbOptions v79;
    v79.DBVersie = 79;
    TestInstallation inst(v79);
    TProgramRun run(ARTIKELEN_INLEZEN, {}, OnDisplay(inst, display));
    // The message window is up (every message shown is in the log) and waits.
    for (int i = 0; i < 600 && !Has(NewestLog(inst), "Foutmelding: De versie"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(Has(NewestLog(inst), "Foutmelding: De versie")) << NewestLog(inst) << run.Err;
    // Without a display the program would end at once. Still running two seconds after the message
    // shows that it is waiting for OK.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(run.Running()) << run.Err;
    run.Signal(SIGINT);
    // 128 + 2 for SIGINT: the signal has to get through although a message window is open, and it
    // decides the exit code instead of the version error.
    EXPECT_EQ(run.Wait(30), 130) << run.Err;
    EXPECT_TRUE(Has(NewestLog(inst), "Gestopt door SIGINT tijdens de controles."))
        << NewestLog(inst);
}

// With a display the window shows "Klaar!" a moment before it closes; a signal
// then finds the run done.
TEST(CleanEnding, WithADisplayASignalAfterKlaarFindsTheRunDone) {
    if (!fs::exists("/usr/bin/Xvfb"))
        KOLVAR_SKIP_UNLESS_REQUIRED("xvfb", "no Xvfb");
    TVirtualDisplay display;
    ASSERT_FALSE(display.Name.empty());
    TestInstallation inst;
    TProgramRun run(ARTIKELEN_INLEZEN, {}, OnDisplay(inst, display));
    for (int i = 0; i < 15000 && !Has(NewestLog(inst), "Klaar: de artikelen zijn opgeslagen.") &&
                    run.Running();
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(run.Running()) << NewestLog(inst) << run.Err;
    run.Signal(SIGTERM);
    ASSERT_EQ(run.Wait(60), 128 + SIGTERM) << run.Err;
    // Compared in full: the run was complete, so the line names no stage and speaks of neither a
    // rollback nor an interruption.
    EXPECT_EQ(run.Err, "artikelen-inlezen: Gestopt door SIGTERM. De run was al klaar.\n");
    // The full stop and line end directly after the name show that no "tijdens" follows.
    EXPECT_TRUE(Has(NewestLog(inst), "Gestopt door SIGTERM.\n")) << NewestLog(inst);
}

TEST(CleanEnding, DisplayThatCannotBeReachedRunsWithoutWindows) {
    TFenloTestDbOptions v79;
    // The unsupported version gives a stop with a known text, which makes it possible to compare
    // all of standard error.
    v79.DBVersie = 79;
    TestInstallation inst(v79);
    auto env = Headless(inst);
    env["QT_QPA_PLATFORM"] = "";
    // Gives a display number from 900 to 989, depending on the process.
    env["DISPLAY"] = ":" + std::to_string(900 + getpid() % 90); // nothing listens there
    TProgramRun run(ARTIKELEN_INLEZEN, {}, env);
    EXPECT_EQ(run.Wait(60), 1) << run.Err;
    // An exact comparison, so a complaint from Qt about the display would fail the test; that the
    // run went on without windows belongs in the log.
    EXPECT_EQ(run.Err, "artikelen-inlezen: De versie van de Fenlo database is te nieuw voor deze "
                       "artikelen update.\n  Fenlo DBVersie is: 79\n");
    EXPECT_TRUE(Has(NewestLog(inst), "Zonder beeldscherm")) << NewestLog(inst);
}

TEST(CleanEnding, ListFolderThatCannotServeOrAWrongListStops) {
    const fs::path lists = KOLVAR_TEST_LISTS;
    TestInstallation inst;
    // The practice has the first 200 articles of the full Aesculaap list.
    const auto full = EmbeddedList(*FindListSpec("aesc")).Lines;
    {
        // Just the source, the number and "not expired" are filled in, which is enough to count
        // how many articles a list would expire. The block closes the connection before a program
        // is started, as an open one would make the database count as in use.
        auto p = inst.Connect();
        for (int i = 0; i < 200; ++i)
            p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, VERVALLEN) VALUES (" +
                   std::to_string(1000 + i) + ", 3, " +
                   std::to_string(ListLineNummer(TListKind::Aesculaap, full[i])) + ", 0)");
    }
    const Rows before = Contents(inst);

    // A folder that cannot serve, or that holds a list twice or not as a file: a
    // usage error before anything is opened.
    const fs::path odd = inst.Root / "odd";
    // The two names differ in case alone, so this needs a file system that tells them apart.
    fs::create_directories(odd / "twice");
    fs::copy_file(lists / "bom-lf" / "nlpharma.txt", odd / "twice" / "nlpharma.txt");
    fs::copy_file(lists / "bom-lf" / "aesc.txt", odd / "twice" / "aesc.txt");
    fs::copy_file(lists / "bom-lf" / "aesc.txt", odd / "twice" / "AESC.TXT");
    // A folder with the name of a list, to be refused even though the name is right.
    fs::create_directories(odd / "folder" / "aesc.txt");
    fs::copy_file(lists / "bom-lf" / "nlpharma.txt", odd / "folder" / "nlpharma.txt");
    const struct {
        fs::path folder;
        std::string said;
    } unusable[] = {
        {lists / "nowhere", "de map " + (lists / "nowhere").string() + " bestaat niet"},
        {lists / "none", "de map " + (lists / "none").string() + " bevat geen van de lijsten"},
        {odd / "twice", "de map " + (odd / "twice").string() +
                            " bevat 2 bestanden voor aesc.txt (AESC.TXT, aesc.txt)"},
        {odd / "folder",
         (odd / "folder" / "aesc.txt").string() + " is geen gewoon bestand maar een map"},
    };
    for (const auto& [folder, said] : unusable) {
        TProgramRun run(ARTIKELEN_INLEZEN, {"--lijsten", folder.string()}, Headless(inst));
        // Exit code 2 marks wrong usage, apart from the 1 of a run that was stopped.
        EXPECT_EQ(run.Wait(60), 2) << run.Err;
        EXPECT_TRUE(run.Err.starts_with("artikelen-inlezen: " + said)) << run.Err;
        EXPECT_TRUE(Has(run.Err, "Gebruik: artikelen-inlezen [--dry-run] [--lijsten MAP]"))
            << run.Err;
        // No log at all may exist yet, which proves that the program ended before the run began.
        // This works because no program has run to that point on this installation; the cases
        // below do leave logs.
        EXPECT_EQ(NewestLog(inst), "<geen logboek>");
    }

    // The shortened list names 59 of the 200 articles, so 141 would expire. That stops the run
    // unless the option allows it. The damaged list is refused even with the option, which covers
    // expiry and not unreadable lines.
    const struct {
        const char* folder;
        std::vector<std::string> options;
        int exit;
        std::string said;
    } cases[] = {
        {"wrong-name", {}, 1, "Het bestand aesc.txt is geen goede Aesculaap-prijslijst"},
        {"truncated",
         {},
         1,
         "De lijst aesc.txt zou 141 van de 200 Aesculaap-artikelen die nu niet vervallen zijn "
         "als vervallen markeren"},
        {"truncated", {"--sta-veel-vervallen-toe", "--dry-run"}, 0, ""},
        {"damaged",
         {"--sta-veel-vervallen-toe"},
         1,
         "Het bestand aesc.txt kan niet worden gebruikt: regel 3 is beschadigd."},
    };
    // One price that is no amount, whatever the share of such lines.
    fs::create_directories(odd / "damaged");
    {
        std::ifstream in(lists / "bom-lf" / "aesc.txt", std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        // Twice past a line feed gives the start of the third line, the one the message is
        // expected to name.
        const std::size_t third = text.find('\n', text.find('\n') + 1) + 1;
        const std::size_t price = [&] {
            std::size_t at = third;
            // Three semicolons further starts the fourth field, the price. It is replaced up to
            // the next semicolon, so the line keeps its number of fields and only the amount is
            // wrong.
            for (int i = 0; i < 3; ++i)
                at = text.find(';', at) + 1;
            return at;
        }();
        text.replace(price, text.find(';', price) - price, "abc");
        std::ofstream(odd / "damaged" / "aesc.txt", std::ios::binary) << text;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Looks among the prepared lists first and then in the folder made by this test, where
        // "damaged" was written.
        const fs::path folder = fs::exists(lists / c.folder) ? lists / c.folder : odd / c.folder;
        std::vector<std::string> args = {"--lijsten", folder.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        TProgramRun run(ARTIKELEN_INLEZEN, args, Headless(inst));
        EXPECT_EQ(run.Wait(300), c.exit) << run.Err;
        const std::string log = NewestLog(inst);
        EXPECT_TRUE(Has(log, "Lijst aesc.txt: bestand " + folder.string())) << log;
        // The case that ends with 0 has no message to look for.
        if (c.exit == 1) {
            EXPECT_TRUE(Has(run.Err, c.said)) << run.Err;
            EXPECT_TRUE(Has(log, "Gestopt: " + c.said)) << log;
        }
        // Holds for all four: three are stopped and the allowed one is a trial, so the cases can
        // share one installation.
        EXPECT_EQ(Contents(inst), before);
    }

    // Comes last because it is the one run here that stores something; any case after it would no
    // longer match the contents read before.
    TProgramRun run(ARTIKELEN_INLEZEN,
                    {"--lijsten", (lists / "truncated").string(), "--sta-veel-vervallen-toe"},
                    Headless(inst));
    EXPECT_EQ(run.Wait(300), 0) << run.Err;
    EXPECT_EQ(inst.Connect().One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND VERVALLEN=1"),
              "141");
}
