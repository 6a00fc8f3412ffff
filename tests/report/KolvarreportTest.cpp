// The report component with its window on a test printer: properties, the ways a
// report ends, and the window's lifetime.

#include "PdfReadBack.h"
#include "ReportTestSupport.h"

#include "KolvarErrors.h"
#include "kolvar_rap.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>

namespace {

// Installs a printer service for the lifetime of the object and puts the previous one back on
// destruction. The setter returns the old service, so nested objects unwind correctly as long as
// they are destroyed in reverse order.
struct PrinterForTest {
    explicit PrinterForTest(std::shared_ptr<IKolvarPrinterService> p)
        : Old(SetKolvarPrinter(std::move(p))) {}
    ~PrinterForTest() { SetKolvarPrinter(Old); }
    std::shared_ptr<IKolvarPrinterService> Old;
};

// Qt holds back deferred deletes until an event loop handles them, and these tests run no loop.
// Sending those events by hand is what makes a QPointer to a closed window become null.
void FreeClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every preview window there is, shown or not.
std::vector<TPrevForm*> TopLevelPreviews() {
    // Hidden windows count too, so an empty result is stronger than a null from VisiblePreview: it
    // shows that no preview object is left at all.
    std::vector<TPrevForm*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TPrevForm*>(w))
            found.push_back(f);
    return found;
}

// Returns the first visible preview that Qt lists, or null. Tests that could have more than one
// window open can't rely on which one they get.
TPrevForm* VisiblePreview() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TPrevForm*>(w); f && f->isVisible())
            return f;
    return nullptr;
}

// Each test gets its own report, set up for direct printing in the selection-and-sort style, and
// its own test printer. Tests that want a window or a PDF change those settings before
// StartRapport.
class Kolvarreport : public testing::Test {
protected:
    void SetUp() override {
        TTestPrinterInfo info;
        // 254 dots per inch is 10 pixels per millimetre, so positions in the print jobs read as
        // tenths of a millimetre: the 10 mm margin becomes pixel 100.
        info.DpiX = info.DpiY = 254;
        printer->AddPrinter(info);
        r.SetApplicatienaam("Fenlo");
        r.SetOverzichtnaam("Afwijkende artikelen");
        r.SetSelectie({"Gemuteerde artikelen met een afwijkende prijs"});
        r.SetSortering({"Verkoop omschrijving"});
        r.SetDirectPrint(true);
        r.SetReportStyle(rpsSelecSort);
    }
    // A preview without a report source outlives EindeRapport, so a test can end with its window
    // still open. It is closed here, while the report and the test printer still exist, because
    // the members are destroyed only after TearDown.
    void TearDown() override {
        if (TPrevForm* w = VisiblePreview())
            w->close();
        FreeClosedWindows();
    }
    void Columns() {
        r.KolomTitel("Nummer", 0);
        r.KolomTitelRechts("Afwijkendeprijs", 190);
    }
    // Each row is a number on the left, a price on the right and a line advance. With the titles
    // of Columns and the one-line selection and sort, page 1 holds 63 rows, so 70 rows fill two
    // pages.
    void Rows(int n) {
        for (int i = 1; i <= n; ++i) {
            r.PrintTekst(std::to_string(i), 0);
            r.PrintTekstRechts("1,00", 190);
            r.VolgendeRegel();
        }
    }
    // Collects the texts of one page in drawing order. The page index counts from 0, unlike the
    // page numbers printed on the paper, and at() throws when the job has no such page.
    std::vector<std::string> Texts(const TTestPrintJob& job, size_t page = 0) {
        std::vector<std::string> t;
        for (const TCanvasOp& op : job.Ops.at(page))
            if (op.Op == "text")
                t.push_back(op.Text);
        return t;
    }

    std::shared_ptr<TKolvarTestPrinter> printer = std::make_shared<TKolvarTestPrinter>();
    // The member order matters. Destruction runs backwards: the report goes first, then the
    // previous printer service returns, and only then does the fixture drop its own reference to
    // the test printer.
    PrinterForTest installed{printer};
    TKolvarreport r;
};

TEST(KolvarreportProperties, OrderDefaultsAndStoredValues) {
    // The published order is fixed here because StoredProperties writes its values in the same
    // order, whatever order the setters were called in.
    const std::vector<std::string> order = {
        "PrinterName",        "PrinterPaperName", "Licentie",           "Gebruiker",
        "Applicatienaam",     "Overzichtnaam",    "Praktijknaam",       "Selectie",
        "Sortering",          "TestMode",         "DirectPrint",        "PDFPrint",
        "PDFFilePath",        "PDFFileName",      "ReportStyle",        "OffsetVert",
        "OffsetHorz",         "Orientation",      "RapWinTop",          "RapWinLeft",
        "RapWinWidth",        "RapWinHeight",     "MargeLeft",          "MargeRight",
        "MargeTop",           "MargeBottom",      "PaperWidth",         "PaperHeight",
        "SoortEtiketPrinter", "MaxDetailLevels",  "OnAfterNieuwePagina"};
    EXPECT_EQ(PersistedPropertyNames(), order);

    TKolvarreport r;
    // A fresh component stores nothing: values equal to their defaults are left out.
    EXPECT_TRUE(r.StoredProperties().empty());
    EXPECT_EQ(r.PrinterPaperName(), "A4");
    EXPECT_EQ(r.ReportStyle(), rpsNormaal);
    EXPECT_EQ(r.Orientation(), poPortrait);
    EXPECT_EQ(r.SoortEtiketPrinter(), epNone);
    EXPECT_EQ(r.RapWinWidth(), 640);
    EXPECT_EQ(r.RapWinHeight(), 480);
    EXPECT_EQ(r.MargeLeft() + r.MargeRight() + r.MargeTop() + r.MargeBottom(), 40);
    EXPECT_EQ(r.PaperWidth(), 210);
    EXPECT_EQ(r.PaperHeight(), 297);
    EXPECT_EQ(r.MaxDetailLevels(), 1);
    EXPECT_EQ(r.DetailLevel(), 1);
    EXPECT_FALSE(r.DirectPrint() || r.PDFPrint() || r.TestMode());

    // Differs from the default "A4" only in case, which is enough for it to be stored. The
    // comparison is case-sensitive.
    r.SetPrinterPaperName("a4");
    r.SetOrientation(poReverseLandscape);
    r.SetSoortEtiketPrinter(epBrother);
    // The apostrophe checks the quoting: it is doubled inside the quoted string, so it's becomes
    // 'it''s'.
    r.SetSelectie({"it's", "b"});
    r.SetMargeTop(12);
    // Selectie comes second although it was set fourth, and MargeTop precedes SoortEtiketPrinter
    // although it was set last. The list follows the published order.
    EXPECT_EQ(r.StoredProperties(),
              (std::vector<TStoredProperty>{{"PrinterPaperName", "'a4'"},
                                            {"Selectie", "('it''s', 'b')"},
                                            {"Orientation", "poReverseLandscape"},
                                            {"MargeTop", "12"},
                                            {"SoortEtiketPrinter", "epBrother"}}));

    // The lists are the component's own.
    std::vector<std::string> lines = {"een"};
    r.SetSortering(lines);
    lines[0] = "twee";
    EXPECT_EQ(r.Sortering(), std::vector<std::string>{"een"});

    // Detail levels above 0 only; the current level follows.
    r.SetMaxDetailLevels(0);
    // Zero and negative values are ignored rather than clamped or raised, so the earlier maximum
    // of 1 stands. Setting 3 afterwards moves both the maximum and the current level to 3.
    r.SetMaxDetailLevels(-2);
    EXPECT_EQ(r.MaxDetailLevels(), 1);
    r.SetMaxDetailLevels(3);
    EXPECT_EQ(r.MaxDetailLevels(), 3);
    EXPECT_EQ(r.DetailLevel(), 3);
}

// With direct print the pages live in Run() between StartRapport and EindeRapport, and there is no
// window. A successful EindeRapport prints them as one job and drops the run.
TEST_F(Kolvarreport, DirectPrintPrintsWithoutAWindowAndResetsTheCopies) {
    r.StartRapport();
    EXPECT_EQ(r.PrevForm(), nullptr);
    ASSERT_NE(r.Run(), nullptr);
    Columns();
    Rows(70);
    EXPECT_EQ(r.Run()->Model.AantalPaginas, 2);
    r.EindeRapport();
    EXPECT_EQ(r.Run(), nullptr);
    EXPECT_TRUE(TopLevelPreviews().empty());
    ASSERT_EQ(printer->Jobs.size(), 1u);
    EXPECT_EQ(printer->Jobs[0].Pages.size(), 2u);
    EXPECT_EQ(printer->Jobs[0].Title, "Afwijkende artikelen");
    // The last thing the printer is told is to go back to one copy, so a copy count doesn't carry
    // over to a later job.
    EXPECT_EQ(printer->Log.back(), "copies 1");

    // The next report starts from an empty page model.
    r.StartRapport();
    Columns();
    Rows(1);
    r.EindeRapport();
    ASSERT_EQ(printer->Jobs.size(), 2u);
    EXPECT_EQ(printer->Jobs[1].Pages.size(), 1u);
}

// In the normal style the column and row calls compose nothing, so even five rows count as no
// data. The job still gets a page, holding just the message.
TEST_F(Kolvarreport, NormalStyleEndsWithOnlyTheNoDataLineOnTheContentTop) {
    r.SetReportStyle(rpsNormaal);
    r.StartRapport();
    Columns();
    Rows(5);
    r.EindeRapport();
    ASSERT_EQ(printer->Jobs.size(), 1u);
    const std::vector<TCanvasOp>& ops = printer->Jobs[0].Ops[0];
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].Text, "Geen gegevens gevonden met deze selectie");
    const int th = ops[0].Box.height();
    // Baseline on the content top: 10 mm at 10 pixels a millimetre.
    EXPECT_EQ(ops[0].Box.top() + th - RoundEven(0.2 * th), 100);
    EXPECT_EQ(ops[0].Box.left(), 100);
}

// No row is printed, so the end of the report has to bring out the header, the block and the
// titles before it adds the message.
TEST_F(Kolvarreport, ColumnsWithoutRowsGiveOnePageWithHeaderBlockTitlesAndTheNoDataLine) {
    r.StartRapport();
    Columns();
    r.EindeRapport();
    ASSERT_EQ(printer->Jobs.size(), 1u);
    ASSERT_EQ(printer->Jobs[0].Pages.size(), 1u);
    const std::vector<std::string> t = Texts(printer->Jobs[0]);
    for (const char* want : {"Fenlo - Afwijkende artikelen", "Datum:", "Pagina: 1", "Selectie",
                             "Sortering", "Nummer", "Afwijkendeprijs"})
        EXPECT_NE(std::find(t.begin(), t.end(), want), t.end()) << want;
    EXPECT_EQ(t.back(), "Geen gegevens gevonden met deze selectie");
    // On the line under the titles: 28.5 mm, i.e. 385 pixels from the sheet's top.
    const TCanvasOp& last = printer->Jobs[0].Ops[0].back();
    // The titles stand at 22.8 mm, their rule 1.9 lower and the first line another 3.8 below that:
    // 28.5 mm. With the 10 mm margin this is 38.5 mm, or 385 pixels.
    EXPECT_EQ(last.Box.top() + last.Box.height() - RoundEven(0.2 * last.Box.height()), 385);
}

TEST_F(Kolvarreport, WithoutPrintersNothingIsPrintedAndNothingRaised) {
    auto none = std::make_shared<TKolvarTestPrinter>();
    // Hides the fixture's member of the same name and replaces its printer for this test only. At
    // the end of the scope the fixture's own printer is active again.
    PrinterForTest installed(none);
    r.StartRapport();
    Rows(3);
    EXPECT_NO_THROW(r.EindeRapport());
    EXPECT_TRUE(none->Jobs.empty());
    EXPECT_EQ(r.Run(), nullptr);
    // A preview has nothing to print with either.
    r.SetDirectPrint(false);
    r.StartRapport();
    QPointer<TPrevForm> w = r.PrevForm();
    ASSERT_TRUE(w);
    // The window still opens, but its print button is disabled because the service has no printer
    // to offer.
    EXPECT_FALSE(w->btnDrukAf->isEnabled());
    Rows(3);
    r.EindeRapport();
}

TEST(KolvarPrinterService, AFactoryMakesTheServiceWhenItIsFirstAskedFor) {
    // The service is shared by the whole process, so the current one is kept here and put back as
    // the last step.
    const std::shared_ptr<IKolvarPrinterService> old = KolvarPrinterPtr();
    int made = 0;
    auto printer = std::make_shared<TKolvarTestPrinter>();
    SetKolvarPrinterFactory([&] {
        ++made;
        return printer;
    });
    EXPECT_EQ(made, 0);
    // Two requests in a row give the same object and one factory call: the result is kept after
    // the first request.
    EXPECT_EQ(&KolvarPrinter(), printer.get());
    EXPECT_EQ(KolvarPrinterPtr(), printer);
    EXPECT_EQ(made, 1);
    // A factory that makes nothing leaves a service without printers.
    SetKolvarPrinterFactory([] { return nullptr; });
    EXPECT_EQ(KolvarPrinter().PrinterCount(), 0);
    SetKolvarPrinter(old);
}

// The report asks for A4 by default and this printer knows only Letter. The check happens in
// StartRapport, so the caller hears of it before any row is composed, and no window or job
// remains.
TEST_F(Kolvarreport, PaperErrorAtTheStartRaisesWithoutAWindow) {
    printer->Printers[0].Papers = {"Letter"};
    try {
        r.StartRapport();
        // Reached only when StartRapport didn't throw. FAIL records the failure and returns from
        // the test.
        FAIL();
    } catch (const EKolvarexception& e) {
        EXPECT_STREQ(e.what(), "De printer ondersteunt het A4 papierformaat niet.");
    }
    EXPECT_EQ(r.PrevForm(), nullptr);
    EXPECT_TRUE(TopLevelPreviews().empty());
    EXPECT_TRUE(printer->Jobs.empty());
}

TEST_F(Kolvarreport, FailedPrintKeepsItsPagesAndTheNextReportStartsAfresh) {
    r.StartRapport();
    Columns();
    Rows(70);
    // Throws at the first drawing operation, so the error strikes after the job has begun. The
    // exception passes through EindeRapport to the caller, and the job is marked as aborted.
    printer->OnDraw = [](const TCanvasOp&) { throw std::runtime_error("printer offline"); };
    EXPECT_THROW(r.EindeRapport(), std::runtime_error);
    // Unlike after a successful print, the run survives with both its pages. The next StartRapport
    // discards them.
    ASSERT_NE(r.Run(), nullptr);
    EXPECT_EQ(r.Run()->Model.AantalPaginas, 2);
    EXPECT_TRUE(printer->Jobs.back().Aborted);
    EXPECT_TRUE(TopLevelPreviews().empty());

    printer->OnDraw = nullptr;
    r.StartRapport();
    EXPECT_EQ(r.Run()->Model.Items.Count(), 0);
    Columns();
    Rows(1);
    r.EindeRapport();
    EXPECT_EQ(printer->Jobs.back().Pages.size(), 1u);
    EXPECT_TRUE(printer->Jobs.back().Ended);
    const std::vector<std::string> t = Texts(printer->Jobs.back());
    // Column titles left over from the failed report would be printed again next to the new ones,
    // so a single "Nummer" shows that they were cleared as well.
    EXPECT_EQ(std::count(t.begin(), t.end(), "Nummer"), 1);
}

// Replaces the PDF writer by a recorder, so only the decision to write and the arguments are
// tested. An export needs an existing folder and a file name; if either is absent the report ends
// quietly, without falling back to the printer.
TEST_F(Kolvarreport, PdfOutputGoesToItsFileAndIsNeverPrinted) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kolvar-pdf-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::tuple<std::string, int, int>> written;
    TReportRun::TPdfExport old = TReportRun::PdfExport();
    TReportRun::PdfExport() = [&](TReportRun&, const std::string& f, int van, int tot) {
        written.emplace_back(f, van, tot);
    };
    struct Case {
        std::string path, name;
        bool written;
    };
    for (const Case& c : {Case{dir.string(), "lijst.pdf", true},
                          Case{(dir / "bestaat-niet").string(), "lijst.pdf", false},
                          Case{dir.string(), "", false}, Case{"", "lijst.pdf", false}}) {
        SCOPED_TRACE(c.path + " " + c.name);
        written.clear();
        r.SetPDFPrint(true);
        r.SetPDFFilePath(c.path);
        r.SetPDFFileName(c.name);
        r.StartRapport();
        EXPECT_EQ(r.PrevForm(), nullptr);
        Columns();
        Rows(70);
        r.EindeRapport();
        EXPECT_EQ(written.size(), c.written ? 1u : 0u);
        if (c.written) {
            EXPECT_EQ(std::get<0>(written[0]), (dir / "lijst.pdf").string());
            // The arguments are the first and last page. The 70 rows make two pages, so the range
            // is 1 to 2.
            EXPECT_EQ(std::get<1>(written[0]), 1);
            EXPECT_EQ(std::get<2>(written[0]), 2);
        }
        // Nothing is left behind; no window was made.
        EXPECT_EQ(r.Run(), nullptr);
        EXPECT_TRUE(TopLevelPreviews().empty());
        EXPECT_TRUE(printer->Jobs.empty());
    }
    // The hook belongs to the class, not to one run, and the recorder refers to a local vector.
    // The old hook has to be back before that vector goes out of scope.
    TReportRun::PdfExport() = old;
    std::filesystem::remove_all(dir);
}

TEST_F(Kolvarreport, PdfOutputWritesEveryPageAndAFailedSaveRaisesWithoutAWindow) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kolvar-pdfprint-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "bezet.pdf"); // a folder: no file can go there
    r.SetPDFPrint(true);
    r.SetPraktijknaam("Dierenkliniek De Hoeve");
    r.SetPDFFilePath(dir.string());
    r.SetPDFFileName("lijst.pdf");
    r.StartRapport();
    Columns();
    Rows(70);
    r.EindeRapport();
    EXPECT_EQ(r.Run(), nullptr);
    // The exporter isn't replaced in this test, so the file itself is read back. The report name
    // has become the document's title and the practice name its author.
    const auto info = pdfreadback::InfoOf(dir / "lijst.pdf");
    EXPECT_EQ(info.at("Pages"), "2");
    EXPECT_EQ(info.at("Title"), "Afwijkende artikelen");
    EXPECT_EQ(info.at("Author"), "Dierenkliniek De Hoeve");
    EXPECT_TRUE(printer->Jobs.empty());

    r.SetPDFFileName("bezet.pdf");
    r.StartRapport();
    Columns();
    Rows(3);
    try {
        r.EindeRapport();
        ADD_FAILURE() << "no error";
    } catch (const EKolvarexception& e) {
        EXPECT_STREQ(e.what(), "Kan het bestand niet opslaan.");
        // The main message and the hint about a possible cause travel separately in the exception,
        // so both are checked.
        EXPECT_EQ(e.ExtraText, "Mogelijk is het bestand nog geopend in een ander programma.");
    }
    EXPECT_NE(r.Run(), nullptr); // its pages stay until the next start
    EXPECT_TRUE(TopLevelPreviews().empty());
    std::filesystem::remove_all(dir);
}

TEST_F(Kolvarreport, PreviewStaysWithTheUserAndClosingItFreesIt) {
    r.SetDirectPrint(false);
    r.StartRapport();
    // QPointer turns null when the window is deleted. That lets the test tell a window that the
    // report has merely let go from one that is really gone.
    QPointer<TPrevForm> w = r.PrevForm();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    Columns();
    Rows(3);
    r.EindeRapport();
    EXPECT_EQ(r.PrevForm(), nullptr); // forgotten, not freed
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    // One page holds the three rows, and the status panel shows the finished count after
    // EindeRapport.
    EXPECT_EQ(w->StatusPanel->text(), "pagina 1 van 1");
    EXPECT_TRUE(printer->Jobs.empty());
    w->btnOK->click();
    FreeClosedWindows();
    EXPECT_FALSE(w);
}

// The user can close the window between two rows. The report then has to drop its pointer to it
// and accept the remaining calls without effect, since the calling program keeps adding rows.
TEST_F(Kolvarreport, ClosingThePreviewWhileRowsAreAddedStopsTheComposition) {
    r.SetDirectPrint(false);
    r.StartRapport();
    QPointer<TPrevForm> w = r.PrevForm();
    Columns();
    Rows(10);
    w->close();
    FreeClosedWindows();
    EXPECT_FALSE(w);
    EXPECT_EQ(r.PrevForm(), nullptr);
    Rows(100); // into nothing
    EXPECT_NO_THROW(r.EindeRapport());
    EXPECT_EQ(VisiblePreview(), nullptr);
    // A new report starts afresh.
    r.SetDirectPrint(true);
    r.StartRapport();
    EXPECT_NE(r.Run(), nullptr);
    Rows(1);
    r.EindeRapport();
    // The single job belongs to the second report. The closed one left none behind.
    EXPECT_EQ(printer->Jobs.size(), 1u);
}

TEST_F(Kolvarreport, NewPagesCallTheEventWithTheReport) {
    std::vector<TKolvarreport*> senders;
    r.OnAfterNieuwePagina = [&](TKolvarreport* s) { senders.push_back(s); };
    r.StartRapport();
    Columns();
    Rows(200);
    // 200 rows fill 63, 66 and 66 lines on the first three pages and leave 5 for a fourth. The
    // event fires for pages 2 to 4, so three times; the first page raises none.
    EXPECT_EQ(senders, std::vector<TKolvarreport*>(3, &r));
    r.EindeRapport();
}

// Setters called during a run pass their values on to it, so the job title is the name as it
// stands when printing starts. The window caption is fixed when the window is made, while its
// RapportNaam does follow.
TEST_F(Kolvarreport, NameChangedAfterTheStartNamesTheJobButNotTheWindow) {
    r.StartRapport();
    r.SetOverzichtnaam("Prijslijst");
    r.SetPraktijknaam("Dierenkliniek");
    EXPECT_EQ(r.Run()->PraktijkNaam, "Dierenkliniek");
    Rows(1);
    r.EindeRapport();
    EXPECT_EQ(printer->Jobs.at(0).Title, "Prijslijst");

    r.SetDirectPrint(false);
    r.StartRapport();
    r.SetOverzichtnaam("Voorraadlijst");
    EXPECT_EQ(r.PrevForm()->windowTitle(), "Prijslijst");
    EXPECT_EQ(r.PrevForm()->RapportNaam, "Voorraadlijst");
    Rows(1);
    r.EindeRapport();
}

// A minimal source that reports its own destruction through a flag. The flag is not owned, so it
// has to outlive the source. Genereer does nothing, because the test adds its rows itself.
class Bron : public TRapportBron {
public:
    Bron(TKolvarreport* r, bool* freed) : TRapportBron(r), Freed(freed) {
        HeeftEigenschappen = true;
    }
    ~Bron() override { *Freed = true; }
    void Genereer(bool) override {}
    bool* Freed;
};

TEST_F(Kolvarreport, AReportSourceGoesWithTheWindowWhichTheReportKeeps) {
    bool freed = false;
    r.SetDirectPrint(false);
    r.SetMaxDetailLevels(2);
    // Ownership moves from the test to the report and, once StartRapport has made the window, the
    // source is found there. It has to be set before the start.
    r.SetRapportBron(std::make_unique<Bron>(&r, &freed));
    r.StartRapport();
    TPrevForm* w = r.PrevForm();
    ASSERT_TRUE(w->RapportBron);
    EXPECT_TRUE(w->btnRefresh->isEnabled());
    EXPECT_TRUE(w->btnProperties->isEnabled());
    EXPECT_TRUE(w->btnLevelMin->isEnabled()); // level 2 of 2
    EXPECT_FALSE(w->btnLevelPlus->isEnabled());
    // The open window follows the change at once: with a maximum of 1 there is no lower level to
    // go to.
    r.SetMaxDetailLevels(1);
    EXPECT_FALSE(w->btnLevelMin->isEnabled());
    Rows(2);
    r.EindeRapport();
    // Compare a preview without a source, which the report forgets here. With a source it keeps
    // the pointer until the window closes, and closing also destroys the source.
    EXPECT_EQ(r.PrevForm(), w);
    EXPECT_FALSE(freed);
    w->close();
    FreeClosedWindows();
    EXPECT_TRUE(freed);
    EXPECT_EQ(r.PrevForm(), nullptr);
}

// Composes the same page for an ordinary printer and for a label printer, then looks for its
// horizontal rules in a picture of the panel. Both kinds have to show them at the same millimetre
// positions.
TEST_F(Kolvarreport, PreviewPaintsThePageOnScreenAndLabelPrintersDoNotMoveIt) {
    for (TSoortEtiketPrinter kind : {epNone, epSLP120}) {
        SCOPED_TRACE(ValueName(kind));
        r.SetDirectPrint(false);
        r.SetSoortEtiketPrinter(kind);
        r.StartRapport();
        QPointer<TPrevForm> w = r.PrevForm();
        Columns();
        Rows(3);
        r.EindeRapport();
        ASSERT_TRUE(w);
        const QImage shot = w->Preview->grab().toImage();
        // Pictures are saved only when this environment variable is set. The checks don't depend
        // on it.
        if (const char* dir = std::getenv("KOLVAR_SCREENSHOT_DIR"))
            shot.save(QString::fromUtf8(dir) + "/preview-" + ValueName(kind) + ".png");
        const TPaintMapping m = TPaintMapping::Screen(w->Instellingen, w->Metrics);
        // The rules of the block and under the titles, at the width-fitting zoom
        // (the page's lower part lies below the panel until it can scroll).
        EXPECT_NEAR(w->Metrics.Vergroting * 210 / 25.4 * w->Preview->logicalDpiX(),
                    w->Preview->width(), 1e-6);
        for (double y : {7.6, 17.2, 24.7}) {
            const QPoint a = m.Device(50, y);
            // Keeps the pixel reads below inside the picture, and stops the test if a rule would
            // fall under the panel's lower edge.
            ASSERT_LT(a.y() + 3, shot.height());
            int dark = 0;
            // A thin rule can land a pixel higher or lower through rounding, so three rows are
            // searched. The light pixel three rows higher shows that it is a line and not a dark
            // area.
            for (int dy = -1; dy <= 1; ++dy)
                dark += qGray(shot.pixel(a.x(), a.y() + dy)) < 128;
            EXPECT_GE(dark, 1) << y;
            EXPECT_GT(qGray(shot.pixel(a.x(), a.y() - 3)), 200) << y;
        }
        w->close();
        FreeClosedWindows();
    }
}

} // namespace
