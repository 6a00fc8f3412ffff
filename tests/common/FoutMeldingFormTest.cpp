/*
 * Drives the blocking message windows from inside their own modal loop and checks what they show.
 * A test that opens a window arms WhenModal() first and only then makes the show call: that call
 * returns once the window closes, and meanwhile a timer hands the window to the test's action,
 * which inspects it and must close it. The application title, message handlers and message log are
 * shared between tests, so a test that changes them puts the old values back. The final test takes
 * the route without windows and reads standard error and the log instead.
 */
#include "APHeadLabel.h"
#include "KolvarMessageWindows.h"
#include "KolvarMessages.h"
#include "KolvarProcs.h"
#include "frmfoutmelding.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const std::string kTitle = "Inlezen artikelen februari 2025";

// Sets the application title for one test.
class TitleGuard {
public:
    // The old title is read in the initializer list, before the body replaces it. The destructor
    // puts it back even when a failed ASSERT leaves the test early.
    explicit TitleGuard(const std::string& title) : Saved(KolvarApplicationTitle()) {
        SetKolvarApplicationTitle(title);
    }
    ~TitleGuard() { SetKolvarApplicationTitle(Saved); }

private:
    std::string Saved;
};

// Runs `action` on the modal window once it is shown. The action must close it;
// if it does not, the window is closed after a while and the test fails.
void WhenModal(std::function<void(QWidget*)> action) {
    // The timer lives on the heap because this function returns before the window exists. It fires
    // inside the modal loop of the later show call and deletes itself after one window, so each
    // show call needs its own WhenModal().
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopped before the action runs: if the action lets further events be processed,
            // another tick would run it a second time.
            poll->stop();
            poll->deleteLater();
            // QPointer becomes null if the action destroys the window, so the delayed check below
            // cannot touch a dead object.
            QPointer<QWidget> guard(modal);
            action(modal);
            // A failed ASSERT in the action returns only from the action and leaves the window
            // open. This closes it after 3 seconds so the blocked show call can return.
            QTimer::singleShot(3000, [guard] {
                if (guard && guard->isVisible()) {
                    ADD_FAILURE() << "the modal window stayed open";
                    guard->close();
                }
            });
            return;
        }
        if (++*tries > 500) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal window appeared";
        }
    });
    poll->start(10);
}

template <class T> T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Counts key presses that reach a widget.
class KeyCounter : public QObject {
public:
    int Presses = 0;
    // Returning false lets the event go on to the widget, so counting does not change the
    // behaviour under test.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress)
            ++Presses;
        return false;
    }
};

void SaveScreenshot(QWidget* w, const char* name) {
    const QString dir = QStringLiteral(KOLVAR_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(dir + "/" + name)) << name;
}

TEST(TKolvarFoutMeldingForm, DesignStateBeforeShowing) {
    TKolvarFoutMeldingForm form;
    EXPECT_EQ(form.objectName(), QStringLiteral("KolvarFoutMeldingForm"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Foutmelding"));
    EXPECT_EQ(form.Soort, 1);
    // isHidden() instead of isVisible(): children of a window that has not been shown are not
    // visible either way, whereas isHidden() reports an explicit hide.
    EXPECT_FALSE(form.imgWarning->isHidden());
    EXPECT_TRUE(form.imgError->isHidden());
    EXPECT_EQ(form.size(), QSize(ScaleDPI(638), ScaleDPI(530)));
    EXPECT_EQ(form.btnOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(form.btnOK->size(), QSize(ScaleDPI(112), ScaleDPI(38)));
    EXPECT_EQ(form.APHeadLabel1->Caption(), QStringLiteral("Details"));
    EXPECT_TRUE(form.APHeadLabel1->font().bold());
}

TEST(TKolvarFoutMeldingForm, ErrorWithoutDetailsIsShortWithErrorPicture) {
    TitleGuard title(kTitle);
    bool seen = false;
    WhenModal([&seen](QWidget* w) {
        seen = true;
        auto* form = qobject_cast<TKolvarFoutMeldingForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(w->windowTitle().toStdString(), kTitle + " - Foutmelding");
        EXPECT_TRUE(form->imgError->isVisible());
        EXPECT_FALSE(form->imgWarning->isVisible());
        EXPECT_EQ(w->height(), ScaleDPI(314));
        // Sizes are designed at 144 pixels per inch: 314 * 96 / 144 = 209.3, rounded to 209. The
        // literal therefore holds at 96 pixels per inch only.
        EXPECT_EQ(w->height(), 209);
        EXPECT_EQ(form->lblMelding->height(), ScaleDPI(250));
        EXPECT_FALSE(form->APHeadLabel1->isVisible());
        EXPECT_FALSE(form->lblDetails->isVisible());
        EXPECT_EQ(
            form->lblMelding->text().toStdString(),
            "Fenlo installatie niet gevonden op deze werkplek \xE2\x80\x94 \xC3\xA9\xC3\xA9n");
        // The button keeps its place at the bottom of the short window, the white
        // panel ends above it.
        EXPECT_EQ(form->btnOK->geometry().bottom() + 1, w->height() - ScaleDPI(12));
        EXPECT_EQ(form->btnOK->x(), ScaleDPI(12));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. At 96 pixels per
        // inch the button ends at 209 - 8 = 201, is 25 high and starts at 176, so the panel ends
        // at 168.
        EXPECT_EQ(form->Panel1->geometry().bottom() + 1, form->btnOK->y() - ScaleDPI(12));
        // Centred on the screen.
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        EXPECT_LE((w->frameGeometry().center() - centre).manhattanLength(), 2);
        SaveScreenshot(w, "foutmelding_kort.png");
        QTest::keyClick(form->btnOK, Qt::Key_Return);
    });
    TKolvarFoutMeldingForm::ShowFoutmelding(
        "Fenlo installatie niet gevonden op deze werkplek \xE2\x80\x94 \xC3\xA9\xC3\xA9n");
    // Set inside the action, so it is true only if a window came up and the show call waited for
    // it.
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(TKolvarFoutMeldingForm, ErrorWithDetailsShowsTheDetailsBar) {
    TitleGuard title(kTitle);
    WhenModal([](QWidget* w) {
        auto* form = qobject_cast<TKolvarFoutMeldingForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(w->height(), ScaleDPI(530));
        EXPECT_TRUE(form->APHeadLabel1->isVisible());
        EXPECT_TRUE(form->lblDetails->isVisible());
        EXPECT_EQ(form->lblDetails->text(), QStringLiteral("Fenlo DBVersie is: 70"));
        EXPECT_EQ(form->lblDetails->x(), form->lblMelding->x());
        EXPECT_EQ(form->lblDetails->width(), form->lblMelding->width());
        EXPECT_EQ(form->lblMelding->height(), ScaleDPI(180));
        // The bar spans the panel with 12 (designed) free on either side.
        EXPECT_EQ(form->APHeadLabel1->geometry(),
                  QRect(ScaleDPI(12), ScaleDPI(180), form->Panel1->width() - 2 * ScaleDPI(12),
                        ScaleDPI(22)));
        SaveScreenshot(w, "foutmelding_details.png");
        QTest::keyClick(form->btnOK, Qt::Key_Escape);
    });
    TKolvarFoutMeldingForm::ShowFoutmelding("De versie van de Fenlo database past niet.",
                                            "Fenlo DBVersie is: 70");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(TKolvarFoutMeldingForm, MessageKindShowsWarningPictureAndCaption) {
    struct Case {
        std::string title;
        bool error;
        std::string caption;
    };
    // An empty title gives only the word itself, without the separating dash.
    const std::vector<Case> cases = {
        {kTitle, false, kTitle + " - Melding"},
        {"", false, "Melding"},
        {"", true, "Foutmelding"},
    };
    for (const auto& c : cases) {
        TitleGuard title(c.title);
        WhenModal([&c](QWidget* w) {
            auto* form = qobject_cast<TKolvarFoutMeldingForm*>(w);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(w->windowTitle().toStdString(), c.caption);
            EXPECT_EQ(form->imgWarning->isVisible(), !c.error);
            EXPECT_EQ(form->imgError->isVisible(), c.error);
            // 2 goes with the error picture, 1 with the warning picture.
            EXPECT_EQ(form->Soort, c.error ? 2 : 1);
            form->btnOK->click();
        });
        if (c.error)
            TKolvarFoutMeldingForm::ShowFoutmelding("x");
        else
            TKolvarFoutMeldingForm::ShowMelding("x");
    }
}

TEST(TKolvarFoutMeldingForm, MessageStarts21PixelsRightOfThePictureAt96Dpi) {
    // The literal positions below were worked out for 96 and would not match at another density,
    // so the test stops here.
    ASSERT_EQ(ScreenPixelsPerInch(), 96);
    for (bool error : {false, true}) {
        WhenModal([](QWidget* w) {
            auto* form = qobject_cast<TKolvarFoutMeldingForm*>(w);
            ASSERT_NE(form, nullptr);
            // Read in both rounds, also when the error picture is the one showing: a hidden widget
            // keeps its geometry, and the message must start at 21 + 40 + 21 = 82 either way.
            const QRect pic = form->imgWarning->geometry();
            EXPECT_EQ(form->lblMelding->x() - (pic.x() + pic.width()), 21);
            EXPECT_EQ(form->lblMelding->x() + form->lblMelding->width(),
                      form->Panel1->width() - 21);
            EXPECT_EQ(pic, QRect(21, 37, 40, 36)); // 32, 56, 60 x 54 at 144 ppi
            EXPECT_EQ(form->imgError->geometry(), QRect(21, 37, 38, 38));
            // The pictures are painted, not empty.
            const QImage img = (form->Soort == 2 ? form->imgError : form->imgWarning)
                                   ->grab()
                                   .toImage()
                                   .convertToFormat(QImage::Format_RGB32);
            // Samples the middle column two thirds down, (20, 24) in the 40 x 36 warning picture.
            // An unpainted picture would leave the white panel there.
            const QRgb centre = img.pixel(img.width() / 2, img.height() * 2 / 3);
            EXPECT_NE(centre, qRgb(255, 255, 255));
            if (form->Soort == 1)
                SaveScreenshot(w, "melding.png");
            form->close();
        });
        if (error)
            TKolvarFoutMeldingForm::ShowFoutmelding("x", "y");
        else
            TKolvarFoutMeldingForm::ShowMelding("x");
    }
}

TEST(TKolvarFoutMeldingForm, EnterAndEscapeCloseAndAreConsumed) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        KeyCounter reachedButton, reachedLabel;
        WhenModal([&, key](QWidget* w) {
            auto* form = qobject_cast<TKolvarFoutMeldingForm*>(w);
            ASSERT_NE(form, nullptr);
            form->btnOK->installEventFilter(&reachedButton);
            form->lblMelding->installEventFilter(&reachedLabel);
            // Another key first: it does not close the window.
            QTest::keyClick(form->btnOK, Qt::Key_A);
            EXPECT_TRUE(w->isVisible());
            // Escape goes to the label, to check that closing does not depend on the button
            // receiving the key.
            QTest::keyClick(
                key == Qt::Key_Escape ? static_cast<QWidget*>(form->lblMelding) : form->btnOK, key);
        });
        TKolvarFoutMeldingForm::ShowFoutmelding("x");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << key;
        // A filter on a widget sees an event before the widget does, so a count of 1 means the
        // closing key was taken before it got as far as the button.
        EXPECT_EQ(reachedButton.Presses, 1) << key; // only the A
        EXPECT_EQ(reachedLabel.Presses, 0) << key;
    }
}

TEST(TKolvarFoutMeldingForm, LongMessageWrapsAndKeepsItsBeginning) {
    std::string longText;
    // woord0 to woord119 with their spaces come to 10 * 7 + 90 * 8 + 20 * 9 = 970 characters,
    // enough to overflow the label.
    for (int i = 0; i < 120; ++i)
        longText += "woord" + std::to_string(i) + " ";
    WhenModal([](QWidget* w) {
        auto* form = qobject_cast<TKolvarFoutMeldingForm*>(w);
        ASSERT_NE(form, nullptr);
        QLabel* l = form->lblMelding;
        EXPECT_TRUE(l->wordWrap());
        EXPECT_GT(l->heightForWidth(l->width()), l->height()); // more than fits
        // Text that overflows is cut off at the bottom when top aligned; centred, it would lose
        // its first lines as well.
        EXPECT_TRUE(l->alignment() & Qt::AlignTop);
        form->close();
    });
    TKolvarFoutMeldingForm::ShowFoutmelding(longText);

    WhenModal([](QWidget* w) {
        auto* form = qobject_cast<TKolvarFoutMeldingForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->lblMelding->alignment() & Qt::AlignVCenter);
        // Shown as plain text: markup in a message stays visible as typed.
        EXPECT_EQ(form->lblMelding->textFormat(), Qt::PlainText);
        form->close();
    });
    TKolvarFoutMeldingForm::ShowFoutmelding("Kort <b>bericht</b>");
}

TEST(TKolvarFoutMeldingForm, HeaderBarGradientInTheWindow) {
    WhenModal([](QWidget* w) {
        auto* form = qobject_cast<TKolvarFoutMeldingForm*>(w);
        ASSERT_NE(form, nullptr);
        TAPHeadLabel* bar = form->APHeadLabel1;
        ASSERT_EQ(bar->height(), 15); // 22 at 144 ppi
        const QImage img = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int x = img.width() - 3; // right of the caption
        const QRgb bound = qRgb(188, 188, 169);
        EXPECT_EQ(img.pixel(x, 0), bound);
        EXPECT_EQ(img.pixel(x, 14), bound);
        EXPECT_EQ(img.pixel(0, 7), bound);
        EXPECT_EQ(img.pixel(img.width() - 1, 7), bound);
        // 128 steps over 15 rows: row 1 is step 17, row 13 step 119.
        EXPECT_EQ(img.pixel(x, 1), qRgb(217, 217, 206));
        // The expected step is the last one that starts in the row: 119 * 15 / 128 = 13.9 is row
        // 13, while step 120 gives 14.06. Step 119 has red 220 - 20 * 119 / 128 = 201.4 and blue
        // 209 - 24 * 119 / 128 = 186.7.
        EXPECT_EQ(img.pixel(x, 13), qRgb(201, 201, 187));
        // Rows 0 and 14 hold the bound lines, so the first pair compared is rows 2 and 1. Equal
        // neighbours are allowed because of rounding.
        for (int y = 2; y < 14; ++y) // darker towards the bottom
            EXPECT_LE(qRed(img.pixel(x, y)), qRed(img.pixel(x, y - 1))) << y;
        // The caption is drawn on it.
        bool ink = false;
        // Red below 150 can come only from the caption: the gradient stays at 200 or more and the
        // bound line is 188.
        for (int px = 0; px < img.width() / 3 && !ink; ++px)
            for (int y = 1; y < 14; ++y)
                ink = ink || qRed(img.pixel(px, y)) < 150;
        EXPECT_TRUE(ink);
        form->close();
    });
    TKolvarFoutMeldingForm::ShowFoutmelding("x", "details");
}

TEST(InstallKolvarMessageWindows, RoutesTheLibraryMessagesToRealWindows) {
    TitleGuard title(kTitle);
    // Clears the handlers and keeps the previous ones, so the calls below go through what is
    // installed next.
    TKolvarMessageHandlers saved = SetKolvarMessageHandlers({});
    InstallKolvarMessageWindows(true);

    WhenModal([](QWidget* w) {
        auto* form = qobject_cast<TKolvarFoutMeldingForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Soort, 2);
        EXPECT_EQ(form->Melding,
                  "Het is niet mogelijk om een id voor de administratie te krijgen.");
        EXPECT_EQ(form->Details, "lock conflict");
        form->close();
    });
    KolvarShowFoutmelding("Het is niet mogelijk om een id voor de administratie te krijgen.",
                          "lock conflict");

    WhenModal([](QWidget* w) {
        auto* form = qobject_cast<TKolvarFoutMeldingForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Soort, 1);
        form->close();
    });
    KolvarShowMelding("Let op");

    WhenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), kTitle);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->text(), QStringLiteral("Printer <niet> gevonden"));
        box->button(QMessageBox::Ok)->click();
    });
    KolvarMessageBox(TKolvarBoxKind::Error, "Printer <niet> gevonden");

    WhenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        box->button(QMessageBox::Ok)->click();
    });
    KolvarMessageBox(TKolvarBoxKind::Information, "Klaar");

    // Reached even if an ASSERT in an action fails. An ASSERT directly in the test body would
    // return before it and leave the window handlers installed.
    SetKolvarMessageHandlers(saved);
}

// Without a screen nobody can press OK: each message goes to standard error,
// details indented, and to the log, and the call returns at once.
TEST(InstallKolvarMessageWindows, WithoutAScreenNothingWaits) {
    TKolvarMessageHandlers saved = SetKolvarMessageHandlers({});
    std::vector<std::string> logged;
    // The lambda holds a reference to logged, so the old log must be put back before this test
    // returns.
    TKolvarMessageLog oldLog =
        SetKolvarMessageLog([&](const std::string& text) { logged.push_back(text); });
    InstallKolvarMessageWindows(false);
    QCoreApplication::setApplicationName("artikelen-inlezen");
    bool opened = false;
    // Timers fire only while an event loop runs. If a message call opens a window and waits, this
    // notes it and closes the window, so the test fails instead of hanging.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = true;
            w->close();
        }
    });
    watch.start(10);
    ::testing::internal::CaptureStderr();
    KolvarShowFoutmelding("Ik kan de Fenlo database niet openen.",
                          "Het databasebestand is niet gevonden.\r\nI/O error\n");
    KolvarShowMelding("Let op");
    KolvarMessageBox(TKolvarBoxKind::Error, "Printer niet gevonden");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    // The \r\n in the details counts as one line break and the final \n adds no empty line, so two
    // indented lines come out.
    EXPECT_EQ(err, "artikelen-inlezen: Ik kan de Fenlo database niet openen.\n"
                   "  Het databasebestand is niet gevonden.\n"
                   "  I/O error\n"
                   "artikelen-inlezen: Let op\n"
                   "artikelen-inlezen: Printer niet gevonden\n");
    // One entry per call, with the details in the same entry and no newline at the end. The prefix
    // tells the kinds apart: Foutmelding, Melding, and Fout for an error box.
    EXPECT_EQ(logged,
              (std::vector<std::string>{"Foutmelding: Ik kan de Fenlo database niet openen.\n"
                                        "  Het databasebestand is niet gevonden.\n  I/O error",
                                        "Melding: Let op", "Fout: Printer niet gevonden"}));
    SetKolvarMessageLog(oldLog);
    SetKolvarMessageHandlers(saved);
}

} // namespace
