// The preview window's keys and paging, the page-range dialog and the PDF export
// from the preview, on real (offscreen) windows.

#include "PdfReadBack.h"
#include "ReportTestSupport.h"

#include "KolvarCurrency.h"
#include "KolvarErrors.h"
#include "KolvarMessages.h"
#include "KolvarProcs.h"
#include "kolvar_rap.h"
#include "pdfselectie.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Drives the real preview window and the page-range dialog with simulated keys and clicks and
// checks what the user would notice: page, status text, messages, files. The Preview fixture puts
// a test printer in place of the installed one, composes a report through r and keeps the preview
// window in w. Closing that window leaves a deferred deletion, which the tests deliver themselves
// with sendPostedEvents. Modal dialogs block their caller, so WithModals answers them from a
// timer. The printer, message handlers, format settings and export function that tests replace are
// global and are put back afterwards.
struct PrinterForTest {
    explicit PrinterForTest(std::shared_ptr<IKolvarPrinterService> p)
        : Old(SetKolvarPrinter(std::move(p))) {}
    ~PrinterForTest() { SetKolvarPrinter(Old); }
    std::shared_ptr<IKolvarPrinterService> Old;
};

// Messages the library would show, kept instead.
struct Messages {
    // Boxes holds plain message boxes; Windows holds messages that have a detail text, joined as
    // "message|detail".
    std::vector<std::string> Boxes, Windows;
    // The handlers capture this, so the object must stay where it is while they are installed. Old
    // is declared after the two lists, so the lists already exist when the handlers go in.
    TKolvarMessageHandlers Old = SetKolvarMessageHandlers(
        {[this](TKolvarMessageKind, const std::string& m, const std::string& d) {
             Windows.push_back(m + "|" + d);
         },
         [this](TKolvarBoxKind, const std::string& m) { Boxes.push_back(m); }});
    ~Messages() { SetKolvarMessageHandlers(Old); }
};

// Answers the modal windows that open, one after another, while `run` runs.
void WithModals(const std::function<void()>& run,
                std::vector<std::function<void(QWidget*)>> answers) {
    // run blocks inside the dialog it opens, but the dialog's own event loop keeps the timer
    // going, and that is how an answer gets in. The answers must cover the dialogs that open: an
    // extra dialog would stay open and keep run from returning, while one that fails to appear
    // shows in the count at the end.
    size_t next = 0;
    QTimer t;
    t.setInterval(20);
    QObject::connect(&t, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        // next moves on before the answer runs, so a timer tick during the answer cannot give the
        // same one twice.
        if (m && next < answers.size() && m->isVisible())
            answers[next++](m);
    });
    t.start();
    run();
    t.stop();
    EXPECT_EQ(next, answers.size()) << "modal windows answered";
}

// Types a name into the save dialog's name field, as the user would.
void TypeFileName(QFileDialog* d, const char* name) {
    // fileNameEdit is the object name inside Qt's own file dialog; a native dialog has no such
    // child.
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

class Preview : public testing::Test {
protected:
    void SetUp() override {
        TTestPrinterInfo info;
        info.DpiX = info.DpiY = 254;
        printer->AddPrinter(info);
        // The print dialog is answered with false, as if cancelled: tests can tell from
        // DialogShown that it was opened without going on to print.
        printer->Dialog = [](TPrintDialogSettings&) { return false; };
        r.SetApplicatienaam("Fenlo");
        r.SetOverzichtnaam("Afwijkende artikelen");
        r.SetReportStyle(rpsSelecSort);
        dir = fs::temp_directory_path() / ("kolvar-preview-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (w)
            w->close();
        // No event loop runs here, so the deferred deletion has to be delivered by hand; the
        // window is then gone before r is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fs::remove_all(dir);
    }
    // A shown preview of n rows (63 on page 1, 66 on the others).
    TPrevForm& Show(int rows) {
        r.StartRapport();
        w = r.PrevForm();
        r.KolomTitel("Nummer", 0);
        r.KolomTitelRechts("Prijs", 190);
        for (int i = 1; i <= rows; ++i) {
            r.PrintTekst(std::to_string(i), 0);
            r.PrintTekstRechts("1,00", 190);
            r.VolgendeRegel();
        }
        r.EindeRapport();
        w->activateWindow();
        w->btnMaakPDF->setFocus();
        QApplication::processEvents();
        return *w;
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.data();
        QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
    }
    std::string Status() const { return w->StatusPanel->text().toStdString(); }

    // The order of these members matters: installed needs printer, and r, declared after both, is
    // built once the test printer is in place and destroyed before the old one returns.
    std::shared_ptr<TKolvarTestPrinter> printer = std::make_shared<TKolvarTestPrinter>();
    PrinterForTest installed{printer};
    TKolvarreport r;
    QPointer<TPrevForm> w;
    fs::path dir;
};

TEST_F(Preview, PagingByButtonsAndKeys) {
    // 140 rows are 63 + 66 + 11, so three pages.
    TPrevForm& f = Show(140);
    ASSERT_EQ(f.Model.AantalPaginas, 3);
    EXPECT_EQ(Status(), "pagina 1 van 3");
    struct Step {
        std::function<void()> act;
        int page;
    };
    // The steps build on each other. Going back from page 1 stays on 1 and F4 on page 3 stays on
    // 3; the last F3 starts from page 3 and gives 2.
    const Step steps[] = {
        {[&] { f.SB1terug->click(); }, 1},
        {[&] { Key(Qt::Key_F3); }, 1},
        {[&] { Key(Qt::Key_F4); }, 2},
        {[&] { f.SB1verder->click(); }, 3},
        {[&] { Key(Qt::Key_F4); }, 3},
        {[&] { f.SBEerstePagina->click(); }, 1},
        {[&] { f.SBLaatstePagina->click(); }, 3},
        {[&] { Key(Qt::Key_F3); }, 2},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(f.Model.GetoondePagina, s.page);
        EXPECT_EQ(Status(), "pagina " + std::to_string(s.page) + " van 3");
    }
}

TEST_F(Preview, OnOnePageNothingMoves) {
    TPrevForm& f = Show(3);
    for (QToolButton* b : {f.SBEerstePagina, f.SB1terug, f.SB1verder, f.SBLaatstePagina})
        b->click();
    Key(Qt::Key_F3);
    Key(Qt::Key_F4);
    EXPECT_EQ(f.Model.GetoondePagina, 1);
    EXPECT_EQ(Status(), "pagina 1 van 1");
}

TEST_F(Preview, PrintKeysAndClosingKeys) {
    Show(3);
    EXPECT_EQ(w->btnOK->toolTip(), "Gegevens bewaren en venster afsluiten (F9)");
    EXPECT_EQ(w->btnDrukAf->toolTip(), "Afdrukken (F8 of Ctrl-P)");
    Key(Qt::Key_F8);
    // DialogShown is reset after each of the two print keys, so that a later check cannot pass on
    // an earlier dialog.
    EXPECT_TRUE(printer->DialogShown);
    printer->DialogShown.reset();
    Key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(printer->DialogShown);
    printer->DialogShown.reset();
    // Keys the preview does not handle reach the control that has the focus.
    struct Spy : QObject {
        std::vector<int> Keys;
        // Installed on the focused button, the filter records the presses that get that far and
        // returns false, so the button still receives them.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress)
                Keys.push_back(static_cast<QKeyEvent*>(e)->key());
            return false;
        }
    } spy;
    w->btnMaakPDF->setFocus();
    w->btnMaakPDF->installEventFilter(&spy);
    const std::vector<int> passing{Qt::Key_F1,  Qt::Key_F5,  Qt::Key_F6, Qt::Key_F7,
                                   Qt::Key_F10, Qt::Key_F11, Qt::Key_F12};
    for (int k : passing)
        Key(k);
    // Comparing whole lists checks order and number too: a key that is swallowed or delivered
    // twice makes them differ.
    EXPECT_EQ(spy.Keys, passing);
    w->btnMaakPDF->removeEventFilter(&spy);
    EXPECT_FALSE(printer->DialogShown);
    EXPECT_TRUE(w && w->isVisible());
    Key(Qt::Key_F9);
    // The QPointer w turns null when the window is really deleted, not when it is merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);

    Show(3);
    Key(Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
}

TEST_F(Preview, PageRangeDialogChecksItsFields) {
    struct Case {
        const char *van, *tot;
        const char* message; // nullptr: accepted
        const char* focus;
    };
    // The first field at fault decides message and focus, so "0" and "0" complain about "van". An
    // equal range such as 2..2 is accepted, and so is 1..7 with TotPagina at 3: the dialog does
    // not hold the range against the page count.
    const Case cases[] = {
        {"", "3", "Veld \"van\" moet ingevuld zijn en mag niet kleiner dan 1 zijn.", "ePaginaVan"},
        {"x", "3", "Veld \"van\" moet ingevuld zijn en mag niet kleiner dan 1 zijn.", "ePaginaVan"},
        {"0", "0", "Veld \"van\" moet ingevuld zijn en mag niet kleiner dan 1 zijn.", "ePaginaVan"},
        {"2", "", "Veld \"tot en met\" moet ingevuld zijn en mag niet kleiner dan 1 zijn.",
         "ePaginaTot"},
        {"3", "2", "Veld \"tot en met\" moet groter zijn dan veld \"van\".", "ePaginaTot"},
        {"2", "2", nullptr, nullptr},
        {"1", "7", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.van) + ".." + c.tot);
        Messages shown;
        TfrmPDFPaginaSelectie d;
        EXPECT_EQ(d.windowTitle(), "PDF pagina selectie");
        // The page numbers are set before show(), so that the fields start out with them.
        d.VanPagina = 1;
        d.TotPagina = 3;
        d.show();
        QApplication::setActiveWindow(&d);
        EXPECT_EQ(d.ePaginaVan->text(), "1");
        EXPECT_EQ(d.ePaginaTot->text(), "3");
        d.ePaginaVan->setText(c.van);
        d.ePaginaTot->setText(c.tot);
        // Focus starts on another control, so finding it in the faulty field shows that the dialog
        // put it there.
        d.btnAnnuleren->setFocus();
        d.btnOK->click();
        if (c.message) {
            EXPECT_EQ(shown.Boxes, std::vector<std::string>{c.message});
            EXPECT_TRUE(d.isVisible());
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.focus);
        } else {
            EXPECT_TRUE(shown.Boxes.empty());
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(d.VanPagina, std::atoi(c.van));
            EXPECT_EQ(d.TotPagina, std::atoi(c.tot));
        }
    }
}

TEST_F(Preview, PageRangeDialogKeys) {
    for (int key : {Qt::Key_F9, Qt::Key_F10, Qt::Key_Escape}) {
        // The page numbers are not set here, so F9 has to be accepted with the dialog's own
        // starting values.
        TfrmPDFPaginaSelectie d;
        d.show();
        QApplication::setActiveWindow(&d);
        d.ePaginaVan->setFocus();
        QTest::keyClick(d.ePaginaVan, static_cast<Qt::Key>(key));
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), key == Qt::Key_F9 ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(Preview, MaakPdfAsksPagesAndFileAndWritesThem) {
    Show(140);
    Messages shown;
    const fs::path file = dir / "selectie.pdf";
    std::string defaultName, title, filter, chosen;
    // The range dialog comes first and the file dialog second; the answers stand in that order.
    WithModals([&] { w->btnMaakPDFClick(); },
               {[](QWidget* m) {
                    auto* d = qobject_cast<TfrmPDFPaginaSelectie*>(m);
                    ASSERT_NE(d, nullptr);
                    EXPECT_EQ(d->ePaginaTot->text(), "3");
                    d->ePaginaVan->setText("2");
                    d->ePaginaTot->setText("9"); // above the page count
                    d->btnOK->click();
                },
                [&](QWidget* m) {
                    auto* d = qobject_cast<QFileDialog*>(m);
                    ASSERT_NE(d, nullptr);
                    title = d->windowTitle().toStdString();
                    filter = d->nameFilters().join(";").toStdString();
                    defaultName =
                        fs::path(d->selectedFiles().value(0).toStdString()).filename().string();
                    // The folder is set before the name is typed, so the bare name resolves to
                    // this test's folder.
                    d->setDirectory(QString::fromStdString(dir.string()));
                    TypeFileName(d, "selectie.pdf");
                    chosen = d->selectedFiles().value(0).toStdString();
                    // accept() is protected in QFileDialog but public in QDialog, hence the cast.
                    static_cast<QDialog*>(d)->accept();
                }});
    EXPECT_EQ(chosen, file.string());
    EXPECT_TRUE(shown.Windows.empty()) << (shown.Windows.empty() ? "" : shown.Windows[0]);
    EXPECT_EQ(title, "PDF opslaan als");
    EXPECT_EQ(filter, "PDF bestanden (*.pdf)");
    EXPECT_EQ(defaultName, "Afwijkende artikelen.PDF");
    // The range 2..9 is cut to the three pages there are. The footer keeps the report's own
    // numbering, so the first page of the file says "2".
    const std::vector<pdfreadback::Page> pages = pdfreadback::WordsOf(file);
    ASSERT_EQ(pages.size(), 2u); // pages 2 and 3
    std::string footer;
    for (size_t i = 0; i + 1 < pages[0].size(); ++i)
        if (pages[0][i].text == "Pagina:")
            footer = pages[0][i + 1].text;
    EXPECT_EQ(footer, "2");
}

TEST_F(Preview, MaakPdfCancelledWritesNothingAndAFailedSaveIsShown) {
    Show(3);
    WithModals([&] { w->btnMaakPDFClick(); },
               {[](QWidget* m) { static_cast<QDialog*>(m)->reject(); }});
    WithModals([&] { w->btnMaakPDFClick(); },
               {[](QWidget* m) { qobject_cast<TfrmPDFPaginaSelectie*>(m)->btnOK->click(); },
                [](QWidget* m) { static_cast<QDialog*>(m)->reject(); }});
    EXPECT_TRUE(fs::is_empty(dir));

    Messages shown;
    // PdfExport() gives access to the export function by reference. It is swapped for one that
    // throws and put back below; otherwise exports in later tests would fail too.
    const TReportRun::TPdfExport old = TReportRun::PdfExport();
    TReportRun::PdfExport() = [](TReportRun&, const std::string&, int, int) {
        throw EKolvarexception("Kan het bestand niet opslaan.",
                               "Mogelijk is het bestand nog geopend in een ander programma.");
    };
    WithModals([&] { w->btnMaakPDFClick(); },
               {[](QWidget* m) { qobject_cast<TfrmPDFPaginaSelectie*>(m)->btnOK->click(); },
                [&](QWidget* m) {
                    auto* d = qobject_cast<QFileDialog*>(m);
                    d->setDirectory(QString::fromStdString(dir.string()));
                    TypeFileName(d, "x.pdf");
                    static_cast<QDialog*>(d)->accept();
                }});
    TReportRun::PdfExport() = old;
    EXPECT_EQ(shown.Windows,
              std::vector<std::string>{
                  "Kan het bestand niet opslaan.|Mogelijk is het bestand nog geopend in een "
                  "ander programma."});
}

} // namespace

namespace {

void Screenshot(QWidget& w, const std::string& name) {
    if (const char* dir = std::getenv("KOLVAR_SCREENSHOT_DIR"))
        w.grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
}

TEST_F(Preview, ZoomCyclesWidthHeightFullSizeAndBack) {
    for (TPrinterOrientation o : {poPortrait, poLandscape}) {
        SCOPED_TRACE(o == poPortrait ? "portrait" : "landscape");
        r.SetOrientation(o);
        r.SetRapWinWidth(900);
        r.SetRapWinHeight(1000);
        TPrevForm& f = Show(140);
        // Height over width of A4, used for both orientations: in landscape the sheet on screen is
        // also expected upright, 594 by 840 pixels at full size against 840 by 1188 in portrait.
        const double a = 297.0 / 210.0;
        struct Want {
            int mode;
            const char* hint;
        };
        for (const Want& want :
             {Want{2, "Vergroting is vensterbreedte"}, Want{3, "Vergroting is vensterhoogte"},
              Want{1, "Vergroting is 100%"}, Want{2, "Vergroting is vensterbreedte"}}) {
            SCOPED_TRACE(want.mode);
            EXPECT_EQ(f.VergrotingsModus, want.mode);
            EXPECT_EQ(f.btnVergroting->toolTip(), want.hint);
            // Read again per mode, because showing or hiding the scroll bars changes the size of
            // the viewport.
            const int cw = f.ScrollBox->viewport()->width();
            const int ch = f.ScrollBox->viewport()->height();
            QRect page;
            if (want.mode == 1) {
                const int p = o == poPortrait ? 840 : 594;
                // Centred, but at least 4 pixels from the left: in portrait a viewport of 880
                // gives 440 - 420 = 20, while one of 600 would give -120 and so 4.
                page = QRect(std::max(4, RoundEven(cw * 0.5 - p * 0.5)), 4, p, RoundEven(p * a));
                EXPECT_EQ(f.ScrollBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
                EXPECT_EQ(f.ScrollBox->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            } else if (want.mode == 2) {
                // The page keeps 4 pixels before it and 8 after it, together the 12. In a viewport
                // 880 wide it is 868 wide and 1227 high, cut down from 1227.6.
                page = QRect(4, 4, cw - 12, static_cast<int>((cw - 12) * a));
                EXPECT_EQ(f.ScrollBox->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            } else {
                // Here the height leads. In a viewport of 880 by 900 the page is 888 high and 627
                // wide, cut down from 627.88; the left edge uses the uncut width, 440 - 313.94,
                // and becomes 126.
                const int w = static_cast<int>((ch - 12) / a);
                page = QRect(std::max(4, RoundEven(cw * 0.5 - (ch - 12) / a * 0.5)), 4, w, ch - 12);
                EXPECT_EQ(f.ScrollBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            }
            EXPECT_EQ(f.Preview->geometry(), page);
            EXPECT_EQ(f.ShadowPanel->geometry(), page.translated(4, 4));
            // Vergroting is relative to 210 mm at the screen's resolution. At 96 dpi that is 793.7
            // pixels, so a page 840 wide means a factor of about 1.058.
            EXPECT_NEAR(f.Metrics.Vergroting * 210 / 25.4 * f.Preview->logicalDpiX(), page.width(),
                        1e-6);
            if (o == poPortrait || want.mode == 1)
                Screenshot(f, "preview-mode" + std::to_string(want.mode) +
                                  (o == poPortrait ? "" : "-landscape"));
            f.btnVergroting->click();
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Preview, PageDownAndUpScrollAndTurnPages) {
    // Low enough that a page does not fit, so there is something to scroll.
    r.SetRapWinHeight(600);
    TPrevForm& f = Show(140);
    QScrollBar* sb = f.ScrollBox->verticalScrollBar();
    Key(Qt::Key_PageUp); // top of page 1: nothing
    EXPECT_EQ(f.Model.GetoondePagina, 1);
    EXPECT_EQ(sb->value(), 0);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(f.Model.GetoondePagina, 1);
    EXPECT_EQ(sb->value(), std::min(sb->maximum(), 10 * sb->singleStep()));
    // The limit of 200 keeps a preview that stops turning pages from hanging the test.
    for (int i = 0; i < 200 && f.Model.GetoondePagina < 3; ++i)
        Key(Qt::Key_PageDown);
    EXPECT_EQ(f.Model.GetoondePagina, 3);
    // A page reached by scrolling down starts at its top; one reached by scrolling up, as at the
    // end of this test, starts further down.
    EXPECT_EQ(sb->value(), 0);
    for (int i = 0; i < 200; ++i)
        Key(Qt::Key_PageDown);
    EXPECT_EQ(f.Model.GetoondePagina, 3); // the bottom of the last page: nothing
    EXPECT_EQ(sb->value(), sb->maximum());
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(f.Model.GetoondePagina, 3);
    for (int i = 0; i < 200 && f.Model.GetoondePagina > 2; ++i)
        Key(Qt::Key_PageUp);
    EXPECT_EQ(f.Model.GetoondePagina, 2);
    EXPECT_GT(sb->value(), 0); // at the bottom of page 2
}

TEST_F(Preview, TestModeShowsThePointerInMillimetres) {
    const TFormatSettings old = DefaultFormatSettings();
    TFormatSettings comma = old;
    comma.DecimalSeparator = ',';
    SetDefaultFormatSettings(comma); // as the program installs it
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        r.SetTestMode(on);
        TPrevForm& f = Show(3);
        EXPECT_EQ(f.XLabel->isVisible(), on);
        EXPECT_EQ(f.Labelyis->isVisible(), on);
        EXPECT_EQ(f.Preview->cursor().shape(), on ? Qt::CrossCursor : Qt::ArrowCursor);
        // Half the width and a quarter of the height are about 105 and 74 mm on the sheet. The
        // labels count from the margins, so 10 mm goes off both.
        const QPoint mid(f.Preview->width() / 2, f.Preview->height() / 4);
        QMouseEvent move(QEvent::MouseMove, QPointF(mid), f.Preview->mapToGlobal(QPointF(mid)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f.Preview, &move);
        // QString::number writes a decimal point whatever the locale; it is replaced by the
        // separator the labels are expected to use.
        const auto mm = [](double v) {
            return QString::number(v, 'f', 1).replace(
                '.', QChar(DefaultFormatSettings().DecimalSeparator));
        };
        if (on) {
            EXPECT_EQ(f.XLabel->text(), mm(mid.x() / double(f.Preview->width()) * 210 - 10));
            EXPECT_EQ(f.YLabel->text(), mm(mid.y() / double(f.Preview->height()) * 297 - 10));
            const QString x = f.XLabel->text();
            f.PreviewMouseMove(QPoint(0, 10)); // on the edge: outside
            EXPECT_EQ(f.XLabel->text(), x);
        } else {
            EXPECT_TRUE(f.XLabel->text().isEmpty());
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SetDefaultFormatSettings(old);
}

// Rows by detail level: level n gives 50 × n rows.
class LevelSource : public TRapportBron {
public:
    using TRapportBron::TRapportBron;
    std::vector<bool> Calls;
    // Composes the report anew but does not end it; after the first run the test calls
    // EindeRapport itself.
    void Genereer(bool niveau) override {
        Calls.push_back(niveau);
        Report->StartRapport();
        Report->KolomTitel("Nummer", 0);
        for (int i = 0; i < 50 * Report->DetailLevel(); ++i) {
            Report->PrintTekst(std::to_string(i), 0);
            Report->VolgendeRegel();
        }
    }
    // Returning true stands for properties that were confirmed, after which the preview composes
    // the report again, as the recorded calls show.
    bool Eigenschappen() override { return true; }
};

TEST_F(Preview, RegenerationThroughTheReportSource) {
    auto source = std::make_unique<LevelSource>(&r);
    LevelSource* src = source.get();
    src->HeeftEigenschappen = true;
    r.SetRapportBron(std::move(source));
    // With two levels the report starts at the highest, level 2: 100 rows, the minus button
    // enabled and the plus button not.
    r.SetMaxDetailLevels(2);
    src->Genereer(false);
    r.EindeRapport();
    w = r.PrevForm();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Model.AantalPaginas, 2); // 100 rows
    EXPECT_TRUE(w->btnLevelMin->isEnabled());
    EXPECT_FALSE(w->btnLevelPlus->isEnabled());
    EXPECT_TRUE(w->btnRefresh->isEnabled());
    EXPECT_TRUE(w->btnProperties->isEnabled());

    // Zoom is moved on from mode 2 first, so that the 2 checked below shows that regenerating
    // resets it.
    w->btnVergroting->click();
    w->btnLevelMin->click();
    EXPECT_EQ(r.DetailLevel(), 1);
    EXPECT_FALSE(w->btnLevelMin->isEnabled());
    EXPECT_TRUE(w->btnLevelPlus->isEnabled());
    EXPECT_EQ(w->Model.AantalPaginas, 1); // 50 rows, composed anew
    EXPECT_EQ(w->VergrotingsModus, 2);
    EXPECT_EQ(w->StatusPanel->text(), "pagina 1 van 1");
    w->btnLevelPlus->click();
    EXPECT_EQ(w->Model.AantalPaginas, 2);
    w->btnRefresh->click();
    w->btnProperties->click();
    EXPECT_EQ(w->Model.AantalPaginas, 2);
    // In order: the first run, minus, plus, refresh and properties. A change of level passes true,
    // the other calls false.
    EXPECT_EQ(src->Calls, (std::vector<bool>{false, true, true, false, false}));
    EXPECT_EQ(r.PrevForm(), w.data()); // kept for the next regeneration
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
}

TEST_F(Preview, PageRangeDialogScreenshot) {
    TfrmPDFPaginaSelectie d;
    d.VanPagina = 1;
    d.TotPagina = 3;
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.size(), QSize(ScaleDPI(498), ScaleDPI(232)));
    EXPECT_EQ(d.btnOK->toolTip(), "Gegevens bewaren en venster afsluiten (F9)");
    EXPECT_EQ(d.btnAnnuleren->toolTip(), "Wijzigingen ongedaan maken (F10)");
    Screenshot(d, "pdf-pagina-selectie");
}

} // namespace

// Restoring a minimised window brings a new show event from the window system:
// the stored position and fields belong to the first show only. (The offscreen
// platform has no minimised state of its own; the event is what the window gets.)
void MinimiseAndRestore(QWidget& w) {
    QShowEvent restored;
    QApplication::sendEvent(&w, &restored);
    // Gives whatever the show handler may put off time to run, so a late change of position or
    // fields would still be caught.
    QTest::qWait(100);
}

TEST_F(Preview, RestoredAfterMinimisingThePreviewAndDialogKeepWhatTheUserMade) {
    r.SetRapWinLeft(20);
    r.SetRapWinTop(30);
    r.SetRapWinWidth(900);
    r.SetRapWinHeight(1000);
    TPrevForm& f = Show(3);
    EXPECT_EQ(f.geometry().topLeft(), QPoint(20, 30));
    f.setGeometry(120, 80, f.width() + 50, f.height() + 60);
    QTest::qWait(100);
    const QRect moved = f.geometry();
    // If the move had not taken effect, the comparison after the restore would prove nothing.
    ASSERT_NE(moved.topLeft(), QPoint(20, 30));
    MinimiseAndRestore(f);
    EXPECT_EQ(f.geometry(), moved);

    TfrmPDFPaginaSelectie d;
    d.VanPagina = 1;
    d.TotPagina = 3;
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.ePaginaVan->text(), "1");
    // Both values differ from VanPagina and TotPagina, and one is empty: filling the fields a
    // second time would bring back 1 and 3.
    d.ePaginaVan->setText("2");
    d.ePaginaTot->setText("");
    d.move(5, 6);
    MinimiseAndRestore(d);
    EXPECT_EQ(d.ePaginaVan->text(), "2");
    EXPECT_EQ(d.ePaginaTot->text(), "");
    EXPECT_EQ(d.pos(), QPoint(5, 6));
}
