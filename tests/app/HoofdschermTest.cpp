// The main window and the run around the imports, in-process against embedded
// Fenlo databases.

#include "AppTestSupport.h"

#include "KolvarMessageWindows.h"
#include "KolvarProcs.h"
#include "frmfoutmelding.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <fstream>

namespace {

// The escapes \xC3\xAF are the UTF-8 bytes of the letter ï, as toStdString returns it. The n that
// follows is not a hex digit, so it ends the escape; a letter from a to f in that place would be
// read as part of it.
const std::string kNotInstalled = "Fenlo is niet ge\xC3\xAFnstalleerd op dit systeem.";
const std::string kCannotOpen = "Ik kan de Fenlo database niet openen.";
const std::string kTooOld = "De versie van de Fenlo database is te oud. Mogelijk zijn er nieuwe "
                            "updates van het programma nog niet ge\xC3\xAFnstalleerd.";
const std::string kTooNew =
    "De versie van de Fenlo database is te nieuw voor deze artikelen update.";

std::string Text(QLabel* l) {
    return l->text().toStdString();
}

// What a run may change, for before/after comparisons.
std::vector<std::vector<std::string>> Snapshot(TestInstallation::Peer& p) {
    // The rows of three queries, of different widths, go into one list. Each query sorts on its
    // first column, so two snapshots of unchanged tables compare equal. A change in a column that
    // is not selected here goes unnoticed.
    auto rows = p.Rows("SELECT ARTIKEL_ID, ISGEWIJZIGD, VERVALLEN, MEMO FROM ARTIKEL ORDER BY 1");
    // Identifiers drawn during a run stay used whatever its outcome; LASTUSEDID is
    // therefore left out.
    for (auto& r : p.Rows("SELECT TABLENAME, UNIQUENUMBER FROM REFRESHTABLE ORDER BY 1"))
        rows.push_back(r);
    for (auto& r : p.Rows("SELECT ADRESBOEK_ID, NAAM FROM ADRESBOEK ORDER BY 1"))
        rows.push_back(r);
    return rows;
}

TEST(Hoofdscherm, BeforeTheRunShowsItsStagesInOrderWithBlankCounters) {
    TestInstallation inst;
    ShownMessages shown;
    RunAndWindow rw;
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    // What the window shows, top to bottom as a user reads it.
    std::vector<QLabel*> labels;
    // The window has not been shown yet, so isVisible would be false for every label; isHidden
    // only tells which ones were hidden on purpose. Blank labels, such as the counters holding a
    // single space, are left out.
    for (QLabel* l : w.findChildren<QLabel*>())
        if (!l->isHidden() && !l->text().trimmed().isEmpty())
            labels.push_back(l);
    // Positions are taken relative to the window, because a label's own coordinates count from its
    // parent and could not be compared across parents.
    const auto at = [&w](QLabel* l) { return l->mapTo(&w, QPoint(0, 0)); };
    // Sorts by height first and then from left to right: a label at y 40, x 200 comes before one
    // at y 60, x 10.
    std::sort(labels.begin(), labels.end(), [&](QLabel* a, QLabel* b) {
        return std::make_pair(at(a).y(), at(a).x()) < std::make_pair(at(b).y(), at(b).x());
    });
    std::vector<std::string> stages;
    for (QLabel* l : labels) {
        const std::string text = Text(l);
        if (text == "Voorbereiden" || text.rfind("Artikelen ", 0) == 0 ||
            text == "Verwijderen vervallen artikelen")
            stages.push_back(text);
        // Whole, and inside the window.
        const QRect r(at(l), l->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), w.size()).contains(r)) << text;
        // The text is measured in the label's own font; a wider text would be cut off on screen
        // even though the label itself lies within the window.
        EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width()) << text;
    }
    // The run's stages in its order, each list with the month of its prices.
    EXPECT_EQ(stages, (std::vector<std::string>{"Voorbereiden",
                                                "Artikelen Covetrus inlezen (februari 2025)",
                                                "Artikelen Aesculaap inlezen (februari 2025)",
                                                "Artikelen NL Pharma inlezen (september 2024)",
                                                "Verwijderen vervallen artikelen"}));
    EXPECT_EQ(w.windowTitle().toStdString(), "Inlezen artikelen februari 2025");
    // The status and the counters stay blank until the run begins, which waits
    // for the window to be shown.
    for (QLabel* l : {w.txtStatus, w.txtFouten, w.txtNieuw, w.txtMutatie})
        EXPECT_EQ(Text(l), " ");
    // Making the run and its window already opens the database, but neither the run nor a
    // transaction has begun.
    EXPECT_TRUE(run.FENLODatabase.Connected());
    EXPECT_EQ(run.FENLODatabase.DatabaseName, inst.DbFile());
    EXPECT_FALSE(run.Active());
    EXPECT_FALSE(run.trFENLO.InTransaction());
    EXPECT_TRUE(shown.Errors.empty());
}

TEST(Hoofdscherm, AnUndoShowsNoStageOfTheImport) {
    TestInstallation inst;
    ShownMessages shown;
    TImportRun run;
    // The undo is set before the window is made, as the window is checked right after its
    // construction without being run. The test writes no such file.
    run.SetUndo(inst.Root / "artikelen-inlezen-2026-01-05_09-00-00.herstel");
    THoofdscherm w(run);
    EXPECT_TRUE(w.lblVerwijderenVervallen->isHidden());
    // The counterpart: an ordinary import does show the label, so the check above cannot pass
    // merely because the label is hidden in both modes.
    TImportRun import;
    THoofdscherm v(import);
    EXPECT_FALSE(v.lblVerwijderenVervallen->isHidden());
}

TEST(Hoofdscherm, StoppingProblemsShowTheirMessageAndClose) {
    struct Case {
        const char* name;
        std::function<void(TestInstallation&)> setup;
        std::string message;
        std::string details; // what the details name; empty: none
    };
    // The cases follow the way to the database: registry, program folder, fenlo.ini, database
    // file. Each breaks one step and leaves the earlier ones intact. Details that end in a path
    // are given up to that path, since it differs per installation.
    std::vector<Case> cases = {
        {"no registry value", [](TestInstallation& i) { i.WriteRegistry(""); }, kNotInstalled,
         "De waarde ApplicatieDirectory ontbreekt of is leeg in het registerbestand "},
        {"no registry file", [](TestInstallation& i) { std::filesystem::remove(i.RegistryFile()); },
         kNotInstalled, "Het registerbestand "},
        {"folder missing", [](TestInstallation& i) { i.WriteRegistry((i.Root / "weg").string()); },
         "Het pad: ", ""},
        {"no settings file",
         [](TestInstallation& i) { std::filesystem::remove(i.AppDir / "fenlo.ini"); }, kCannotOpen,
         "fenlo.ini ontbreekt of kan niet worden gelezen."},
        {"no host name",
         [](TestInstallation& i) {
             // DbPath still points to the real data folder, so only the absent HostName can stop
             // the run.
             i.WriteIni("[Settings]\nDbPath=" + i.DataDir.string() + "\nServerType=stUnix\n");
         },
         kCannotOpen, "HostName ontbreekt of is leeg in [Settings] van "},
        {"connection fails",
         [](TestInstallation& i) {
             // HostName is filled in, so the check of the previous case passes and the run gets as
             // far as looking for the database, in a folder that holds none.
             i.WriteIni("[Settings]\nHostName=x\nDbPath=" + (i.Root / "leeg").string() +
                        "\nServerType=stUnix\n");
         },
         kCannotOpen, "Het databasebestand is niet gevonden.\nDatabase: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation inst;
        c.setup(inst);
        // Read after the setup, which touches only the registry file and fenlo.ini, so these are
        // the rows as the stopped run finds them.
        auto before = inst.Connect().Rows("SELECT * FROM REFRESHTABLE ORDER BY 1");
        ShownMessages shown;
        {
            RunAndWindow rw;
            THoofdscherm& w = rw.Window;
            // A failing connection is told once, by the stop, in Dutch.
            EXPECT_TRUE(shown.Errors.empty());
            EXPECT_TRUE(RunUntilClosed(w));
        }
        // ASSERT leaves the test when there is no message, because the lines below index the first
        // one.
        ASSERT_EQ(shown.Windows.size(), 1u);
        EXPECT_EQ(shown.Windows[0].Kind, TKolvarMessageKind::Foutmelding);
        // This message contains the path of the installation at hand, so the whole text is put
        // together here and the one in the table is not used.
        if (std::string(c.name) == "folder missing") {
            EXPECT_EQ(shown.Windows[0].Message,
                      "Het pad: " + (inst.Root / "weg").string() + " bestaat niet.");
        } else {
            EXPECT_EQ(shown.Windows[0].Message, c.message);
        }
        // No details needs a comparison of its own: searching for an empty string succeeds in any
        // text, so the find below would accept whatever was shown.
        if (c.details.empty())
            EXPECT_EQ(shown.Windows[0].Details, "");
        else
            EXPECT_NE(shown.Windows[0].Details.find(c.details), std::string::npos)
                << shown.Windows[0].Details;
        EXPECT_EQ(inst.Connect().Rows("SELECT * FROM REFRESHTABLE ORDER BY 1"), before);
    }
}

TEST(Hoofdscherm, VersionCheck) {
    // Versions 74 to 78 are accepted, and both edges are tried from both sides: 73 and 79 stop the
    // run, 74 and 78 go through. Without a version row the run reports version 0 and stops as too
    // old.
    struct Case {
        int version;
        bool withRow;
        std::string message; // empty: the run goes through
        std::string details;
    } cases[] = {
        {73, true, kTooOld, "Fenlo DBVersie is: 73"},
        {0, false, kTooOld, "Fenlo DBVersie is: 0"},
        {79, true, kTooNew, "Fenlo DBVersie is: 79"},
        {74, true, "", ""},
        {78, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TFenloTestDbOptions o;
        o.DBVersie = c.version;
        o.WithVersionRow = c.withRow;
        o.SeedArticles = 6;
        TestInstallation inst(o);
        {
            auto p = inst.Connect();
            // Gives the preparation something to clear. An accepted run must then differ from the
            // snapshot, while a refused one must leave these marks and empty texts as they are.
            p.Exec("UPDATE ARTIKEL SET MEMO='', ISGEWIJZIGD=1");
        }
        // The lambda is called on the spot, so its peer is gone again before the run is made.
        auto before = [&] {
            auto p = inst.Connect();
            return Snapshot(p);
        }();
        ShownMessages shown;
        {
            RunAndWindow rw;
            TImportRun& run = rw.Run;
            THoofdscherm& w = rw.Window;
            run.SetSupplierLists(NoLists());
            EXPECT_TRUE(RunUntilClosed(w));
            // The status is read inside this block because the label goes with the window; the
            // database is checked after both are gone.
            if (c.message.empty()) {
                EXPECT_EQ(Text(w.txtStatus), "Klaar!");
            }
        }
        auto p = inst.Connect();
        if (c.message.empty()) {
            EXPECT_TRUE(shown.Windows.empty());
            // In Firebird an empty text is not NULL, so this count would still include a MEMO that
            // was left as ''.
            EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE MEMO IS NOT NULL"), "0");
            EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE ISGEWIJZIGD=1"), "0");
            EXPECT_NE(Snapshot(p), before);
        } else {
            ASSERT_EQ(shown.Windows.size(), 1u);
            EXPECT_EQ(shown.Windows[0].Message, c.message);
            EXPECT_EQ(shown.Windows[0].Details, c.details);
            EXPECT_EQ(Snapshot(p), before);
        }
        EXPECT_TRUE(shown.Errors.empty());
    }
}

TEST(Hoofdscherm, RunRenewsTheArticleRefreshNumberOnly) {
    TestInstallation inst;
    {
        auto p = inst.Connect();
        // Every row gets the same recognisable value, which shows afterwards which rows the run
        // has renewed.
        p.Exec("UPDATE REFRESHTABLE SET UNIQUENUMBER=-5");
    }
    ShownMessages shown;
    {
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(NoLists());
        EXPECT_TRUE(RunUntilClosed(w));
    }
    auto p = inst.Connect();
    std::string artikel = p.One("SELECT UNIQUENUMBER FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'");
    EXPECT_NE(artikel, "-5");
    EXPECT_GE(std::stoll(artikel), 0);
    // With four rows, three must still hold -5. Had the run renewed another table as well, two
    // would be left against three rows that are not ARTIKEL.
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM REFRESHTABLE WHERE UNIQUENUMBER=-5"),
              p.One("SELECT COUNT(*) FROM REFRESHTABLE WHERE TABLENAME<>'ARTIKEL'"));
}

TEST(Hoofdscherm, MissingRefreshRowIsNoError) {
    TestInstallation inst;
    // The run's update of the refresh number now finds no row; it must still finish and close its
    // window without a message.
    inst.Connect().Exec("DELETE FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'");
    ShownMessages shown;
    RunAndWindow rw;
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    run.SetSupplierLists(NoLists());
    EXPECT_TRUE(RunUntilClosed(w));
    EXPECT_TRUE(shown.Errors.empty());
    EXPECT_TRUE(shown.Windows.empty());
}

TEST(Hoofdscherm, FailedRunIsRolledBackAndShownWindowStaysOpen) {
    TFenloTestDbOptions o;
    o.SeedArticles = 6;
    TestInstallation inst(o);
    {
        auto p = inst.Connect();
        p.Exec("UPDATE ARTIKEL SET ISGEWIJZIGD=1, MEMO=''");
        p.Exec("CREATE EXCEPTION E_NIET 'geweigerd'");
        // Refuses the renewal of the refresh number, so the run fails after its preparation has
        // already changed articles. IS DISTINCT FROM also gives a plain yes or no when one side is
        // NULL. The exception is created first because the trigger names it.
        p.Exec("CREATE TRIGGER REFRESH_NIET FOR REFRESHTABLE BEFORE UPDATE AS "
               "BEGIN IF (NEW.UNIQUENUMBER IS DISTINCT FROM OLD.UNIQUENUMBER) THEN "
               "EXCEPTION E_NIET; END");
    }
    auto before = [&] {
        auto p = inst.Connect();
        return Snapshot(p);
    }();
    ShownMessages shown;
    {
        RunAndWindow rw(true); // as with a display
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(NoLists());
        EXPECT_FALSE(RunUntilClosed(w)); // the window stays open
        ASSERT_EQ(shown.Errors.size(), 1u);
        // Only the exception's own text is looked for, since the database adds text of its own
        // around it.
        EXPECT_NE(shown.Errors[0].find("geweigerd"), std::string::npos);
        // The rollback is done while the window is still open, so a window left standing keeps no
        // transaction on the database.
        EXPECT_FALSE(run.trFENLO.InTransaction());
        w.close();
        EXPECT_FALSE(w.isVisible());
    }
    auto p = inst.Connect();
    EXPECT_EQ(Snapshot(p), before); // the preparation statements were undone
}

TEST(Hoofdscherm, FailingVersionSelectIsShownAndWindowStaysOpen) {
    TestInstallation inst;
    // Without the table the version select itself fails, which arrives as an error. A missing row,
    // as in VersionCheck, counts as version 0 and gives a message window instead.
    inst.Connect().Exec("DROP TABLE EIGENSCHAPPEN");
    ShownMessages shown;
    RunAndWindow rw(true); // as with a display
    THoofdscherm& w = rw.Window;
    EXPECT_FALSE(RunUntilClosed(w));
    EXPECT_EQ(shown.Errors.size(), 1u);
    EXPECT_TRUE(shown.Windows.empty());
}

TEST(Hoofdscherm, ClosingDuringTheRunEndsItWithoutCommitting) {
    TFenloTestDbOptions o;
    o.SeedArticles = 6;
    TestInstallation inst(o);
    inst.Connect().Exec("UPDATE ARTIKEL SET ISGEWIJZIGD=1");
    auto before = [&] {
        auto p = inst.Connect();
        return Snapshot(p);
    }();
    StateHome state(inst.Root / "state");
    ShownMessages shown;
    std::string log;
    {
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        // Once the preparation has cleared the marks and the Covetrus stage has
        // written its rows: halfway through the Aesculaap list.
        w.OnStatus = [&w](const std::string& status) {
            // The window is closed from within the run's own status report. Should this exact text
            // never come, the run would finish and the check on Completed below would fail.
            if (status == "Aesculaap (2000)")
                w.close();
        };
        // No lists are set here, so the run reads its built-in ones and gets a limit of its own.
        EXPECT_TRUE(RunUntilClosed(w, 300000));
        EXPECT_FALSE(run.Completed());
        EXPECT_FALSE(run.FENLODatabase.Connected());
        // The log is read while the run still exists, because its path comes from the run.
        std::ifstream f(run.Log.Path());
        log.assign(std::istreambuf_iterator<char>(f), {});
    }
    // Shows that the Covetrus stage was really done before the window closed. Without this the
    // unchanged snapshot could also mean that nothing had been written yet.
    EXPECT_NE(log.find("Covetrus: fouten 0, nieuw "), std::string::npos) << log;
    auto p = inst.Connect();
    EXPECT_EQ(Snapshot(p), before);
    EXPECT_NE(log.find("Teruggedraaid: het venster werd gesloten tijdens Aesculaap. Er is niets "
                       "opgeslagen."),
              std::string::npos)
        << log;
    EXPECT_TRUE(shown.Errors.empty());
    EXPECT_TRUE(shown.Windows.empty());
}

} // namespace

namespace {

// A picture of the window as a run shows it, taken as the NL Pharma list is done:
// the stage still in bold, the status and the run's own counters.
TEST(Hoofdscherm, Screenshot) {
    TestInstallation inst;
    StateHome state(inst.Root / "state");
    ShownMessages shown;
    std::vector<std::string> lines;
    // Forty lines with the numbers 9800001 to 9800040, each used once, so the run should count 40
    // new articles, no errors and no mutations.
    for (int i = 1; i <= 40; ++i)
        lines.push_back(std::to_string(9800000 + i) + ";Artikel " + std::to_string(i) +
                        ";1,00;2 - BTW 21% exc;;;;V;");
    RunAndWindow rw;
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    run.SetSupplierLists(std::make_shared<TestLists>(
        std::map<std::string, std::vector<std::string>>{{"nlpharma", lines}}));
    // Filled in the callback and checked after the run, when the window itself has moved on to
    // later stages.
    QPixmap shot;
    std::vector<std::string> onScreen;
    w.OnStatus = [&](const std::string& status) {
        if (status != "NL Pharma ingelezen")
            return;
        // What the window shows at this moment, drawn as it is.
        w.ShowCounters(run.Counters());
        // The order is status, new, errors, mutations, and the expected list below must keep to
        // it.
        onScreen = {w.txtStatus->text().toStdString(), w.txtNieuw->text().toStdString(),
                    w.txtFouten->text().toStdString(), w.txtMutatie->text().toStdString()};
        EXPECT_TRUE(w.lblNLPharma->font().bold());
        EXPECT_FALSE(w.lblAUV->font().bold());
        shot = w.grab();
    };
    EXPECT_TRUE(RunUntilClosed(w));
    EXPECT_TRUE(run.Completed());
    EXPECT_EQ(onScreen, (std::vector<std::string>{"NL Pharma ingelezen", "40", "0", "0"}));
    // The picture stays null when the awaited status never came.
    ASSERT_FALSE(shot.isNull());
    // Every stage caption fits the fixed window, also in bold.
    for (QLabel* l : {w.lblVoorbereiden, w.lblAUV, w.lblAesculaap, w.lblNLPharma}) {
        // A copy of the font is made bold, so the label keeps its own. All captions are measured
        // from the left edge of lblAUV, which holds as long as they are aligned.
        QFont f = l->font();
        f.setBold(true);
        EXPECT_LT(w.lblAUV->x() + QFontMetrics(f).horizontalAdvance(l->text()), w.width())
            << l->text().toStdString();
    }
    // Beside the test program, in the build tree, to look at.
    EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + "/hoofdscherm.png"));
}

} // namespace

namespace {

// The stopping messages in the library's real message window, read back from it
// and closed with Enter as a user would.
TEST(Hoofdscherm, StoppingMessageInTheRealMessageWindow) {
    TFenloTestDbOptions o;
    o.DBVersie = 73;
    TestInstallation inst(o);
    // The handlers are shared by the whole test program. The current ones are kept and put back
    // after the run, so the checks come after that: an ASSERT in between would leave the real
    // windows installed for later tests.
    TKolvarMessageHandlers old = SetKolvarMessageHandlers({});
    InstallKolvarMessageWindows(true); // as with a display
    std::string caption, melding, details;
    bool errorPicture = false;
    QTimer poll;
    // The message window is modal and holds up RunUntilClosed until it is closed, so the test can
    // only reach it from a timer that fires in the meantime.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TKolvarFoutMeldingForm*>(QApplication::activeModalWidget());
        // No modal window yet, or one of another type: the next tick, 50 ms later, looks again.
        if (!form)
            return;
        caption = form->windowTitle().toStdString();
        melding = form->lblMelding->text().toStdString();
        details = form->lblDetails->text().toStdString();
        errorPicture = form->imgError->isVisible() && !form->imgWarning->isVisible();
        // The texts are copied before this key closes the form. sendEvent delivers at once, so the
        // event may live on the stack.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(form, &enter);
    });
    poll.start(50);
    {
        RunAndWindow rw;
        THoofdscherm& w = rw.Window;
        EXPECT_TRUE(RunUntilClosed(w));
    }
    SetKolvarMessageHandlers(old);
    // The caption is the main window's title followed by the kind of message.
    EXPECT_EQ(caption, "Inlezen artikelen februari 2025 - Foutmelding");
    EXPECT_EQ(melding, kTooOld);
    EXPECT_EQ(details, "Fenlo DBVersie is: 73");
    EXPECT_TRUE(errorPicture);
}

} // namespace
