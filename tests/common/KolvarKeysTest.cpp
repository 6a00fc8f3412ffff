// Function-key shortcuts on a real (offscreen) window: keys sent to the focused
// control reach the window's shortcuts first.

#include "KolvarCtrls.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

namespace {

// A window with a text field (it has the focus), its buttons and a page control.
struct Form {
    // W comes first because the initializers below pass its address as parent. It owns the widgets
    // created with new, so the raw pointers here are never deleted by hand.
    QWidget W;
    QLineEdit* Edit = new QLineEdit(&W);
    QTabWidget* Pages = new QTabWidget(&W);
    std::map<std::string, QPushButton*> Buttons;
    std::map<std::string, int> Clicks;
    std::vector<int> KeysSeenByForm;
    std::vector<int> KeysSeenByEdit;
    // The key is passed by reference so that a handler can set it to 0 and stop further
    // processing.
    std::function<void(int&, Qt::KeyboardModifiers)> FormKeyDown;
    TKolvarKeys* Keys = new TKolvarKeys(&W);

    // Keys that reach the text field (not handled by the window).
    struct EditSpy : QObject {
        // Refers to KeysSeenByEdit, which must therefore be declared before Spy.
        std::vector<int>& Seen;
        explicit EditSpy(std::vector<int>& s) : Seen(s) {}
        bool eventFilter(QObject*, QEvent* e) override {
            const int key = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e)->key() : 0;
            // QTest sends separate presses for the modifier keys of a combination; leaving them
            // out makes Ctrl+P count as one key.
            if (key && key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt)
                Seen.push_back(key);
            // Returning false lets the field handle the event as usual; the spy only records.
            return false;
        }
    } Spy{KeysSeenByEdit};

    Form() {
        auto* l = new QVBoxLayout(&W);
        l->addWidget(Edit);
        l->addWidget(Pages);
        for (const char* name :
             {"OK", "Annuleren", "Toon", "Nieuw", "Verwijder", "DrukAf", "Help", "Factureren"}) {
            auto* b = new QPushButton(name, &W);
            l->addWidget(b);
            Buttons[name] = b;
        }
        for (const char* tab : {"Een", "Twee", "Drie", "Vier"})
            Pages->addTab(new QWidget, tab);
        // Buttons must be filled before this is called, since looking up an unknown name would
        // insert a null button. The click handler keeps the bare name pointer, which is fine for
        // the string literals passed below. Clicks gets an entry only when a button is pressed, so
        // an empty map means that nothing ran.
        auto link = [this](const char* name) {
            return TKolvarKeys::TLink{Buttons[name], [this, name] { ++Clicks[name]; }};
        };
        Keys->OKButton = link("OK");
        Keys->AnnulerenButton = link("Annuleren");
        Keys->ToonButton = link("Toon");
        Keys->NieuwButton = link("Nieuw");
        Keys->VerwijderButton = link("Verwijder");
        Keys->DrukAfButton = link("DrukAf");
        Keys->HelpButton = link("Help");
        Keys->FacturerenButton = link("Factureren");
        Keys->PageControl = Pages;
        Keys->Loaded(
            [this](int& key, Qt::KeyboardModifiers shift) {
                // Recording happens before FormKeyDown runs, so a key that the handler clears is
                // still listed.
                if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt)
                    KeysSeenByForm.push_back(key);
                if (FormKeyDown)
                    FormKeyDown(key, shift);
            },
            {});
        Edit->installEventFilter(&Spy);
        // Focus takes effect only in a shown, active window, and the pending events must be
        // handled before the first key is sent.
        W.show();
        W.activateWindow();
        Edit->setFocus();
        QApplication::processEvents();
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // A shortcut moves the focus to its button, so the field needs it back before the next
        // key.
        Edit->setFocus();
        QTest::keyClick(Edit, static_cast<Qt::Key>(key), mods);
    }
};

TEST(TKolvarKeys, EveryShortcutPressesItsButton) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* button; // nullptr: nothing pressed, the field gets the key
    };
    // Modifiers must match exactly: F9 with Shift, Alt or Ctrl does nothing, and neither does
    // Ctrl+Shift+Delete. Plain Delete has to stay available for editing text, which is why only
    // Ctrl+Delete presses a button.
    const Case cases[] = {
        {Qt::Key_F9, Qt::NoModifier, "OK"},
        {Qt::Key_F10, Qt::NoModifier, "Annuleren"},
        {Qt::Key_F5, Qt::NoModifier, "Toon"},
        {Qt::Key_F6, Qt::NoModifier, "Nieuw"},
        {Qt::Key_Insert, Qt::NoModifier, "Nieuw"},
        {Qt::Key_F7, Qt::NoModifier, "Verwijder"},
        {Qt::Key_Delete, Qt::ControlModifier, "Verwijder"},
        {Qt::Key_Delete, Qt::NoModifier, nullptr},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier, nullptr},
        {Qt::Key_F8, Qt::NoModifier, "DrukAf"},
        {Qt::Key_P, Qt::ControlModifier, "DrukAf"},
        {Qt::Key_F1, Qt::NoModifier, "Help"},
        {Qt::Key_F12, Qt::ControlModifier, "Factureren"},
        {Qt::Key_F9, Qt::ShiftModifier, nullptr},
        {Qt::Key_F9, Qt::AltModifier, nullptr},
        {Qt::Key_F9, Qt::ControlModifier, nullptr},
        {Qt::Key_F2, Qt::NoModifier, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.mods).toString().toStdString());
        // A new window for each case keeps clicks, recorded keys and focus from carrying over.
        Form f;
        f.Key(c.key, c.mods);
        std::map<std::string, int> want;
        if (c.button)
            want[c.button] = 1;
        EXPECT_EQ(f.Clicks, want);
        // A key either presses a button or reaches the field, never both and never neither.
        EXPECT_EQ(f.KeysSeenByEdit.empty(), c.button != nullptr);
        if (c.button) {
            EXPECT_TRUE(f.Buttons[c.button]->hasFocus());
        }
    }
}

TEST(TKolvarKeys, DisabledHiddenAndUnhandledButtons) {
    {
        Form f; // own setting off: the key goes on to the field
        f.Buttons["DrukAf"]->setEnabled(false);
        f.Key(Qt::Key_F8);
        EXPECT_TRUE(f.Clicks.empty());
        EXPECT_EQ(f.KeysSeenByEdit, std::vector<int>{Qt::Key_F8});
    }
    {
        Form f; // enabled but cannot take the focus: swallowed, nothing runs
        // A hidden button is still enabled in its own right, which separates this case from the
        // disabled one above.
        f.Buttons["DrukAf"]->hide();
        f.Key(Qt::Key_F8);
        EXPECT_TRUE(f.Clicks.empty());
        EXPECT_TRUE(f.KeysSeenByEdit.empty());
    }
    {
        Form f; // enabled without a click handler: swallowed
        // The link is changed after Loaded and must still take effect, so links have to be looked
        // up when a key arrives.
        f.Keys->DrukAfButton.Click = nullptr;
        f.Key(Qt::Key_F8);
        EXPECT_TRUE(f.Clicks.empty());
        EXPECT_TRUE(f.KeysSeenByEdit.empty());
    }
    {
        Form f; // not linked: the field gets it
        f.Keys->DrukAfButton = {};
        f.Key(Qt::Key_F8);
        // F8 and Ctrl+P share one link, so clearing it releases both keys to the field.
        f.Key(Qt::Key_P, Qt::ControlModifier);
        EXPECT_EQ(f.KeysSeenByEdit, (std::vector<int>{Qt::Key_F8, Qt::Key_P}));
    }
}

TEST(TKolvarKeys, TheWindowsOwnHandlerComesFirstAndMayClearTheKey) {
    Form f;
    // Clearing F9 must keep it from both the OK button and the field; F10 is left alone and still
    // presses its button.
    f.FormKeyDown = [](int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_F9)
            key = 0;
    };
    f.Key(Qt::Key_F9);
    f.Key(Qt::Key_F10);
    EXPECT_EQ(f.KeysSeenByForm, (std::vector<int>{Qt::Key_F9, Qt::Key_F10}));
    EXPECT_EQ(f.Clicks, (std::map<std::string, int>{{"Annuleren", 1}}));
    EXPECT_TRUE(f.KeysSeenByEdit.empty());
}

TEST(TKolvarKeys, F11AndF12PageThroughVisibleTabs) {
    Form f;
    // With tab 1 hidden, F12 goes 0, 2, 3 and wraps to 0, and F11 goes back 3, 2, 0. Both
    // directions skip the hidden page.
    f.Pages->setTabVisible(1, false);
    f.Key(Qt::Key_F12);
    EXPECT_EQ(f.Pages->currentIndex(), 2);
    f.Key(Qt::Key_F12);
    EXPECT_EQ(f.Pages->currentIndex(), 3);
    f.Key(Qt::Key_F12);
    EXPECT_EQ(f.Pages->currentIndex(), 0);
    f.Key(Qt::Key_F11);
    EXPECT_EQ(f.Pages->currentIndex(), 3);
    f.Key(Qt::Key_F11);
    f.Key(Qt::Key_F11);
    EXPECT_EQ(f.Pages->currentIndex(), 0);
    EXPECT_TRUE(f.KeysSeenByEdit.empty());
    EXPECT_TRUE(f.Clicks.empty()); // F12 pages; Ctrl+F12 invoices
}

TEST(TKolvarKeys, HintsAndOwner) {
    Form f;
    f.Buttons["OK"]->setToolTip("Opslaan");
    // Only empty tooltips are filled in; a text set beforehand, like the one on OK, is kept
    // without a key name added.
    f.Keys->AssignHints();
    EXPECT_EQ(f.Buttons["OK"]->toolTip(), "Opslaan");
    EXPECT_EQ(f.Buttons["Annuleren"]->toolTip(), "Wijzigingen ongedaan maken (F10)");
    EXPECT_EQ(f.Buttons["DrukAf"]->toolTip(), "Afdrukken (F8 of Ctrl-P)");
    EXPECT_EQ(f.Buttons["Verwijder"]->toolTip(), "Gegevens verwijderen (F7 of Ctrl-Delete)");
    EXPECT_EQ(f.Buttons["Factureren"]->toolTip(), "Factureren (Ctrl-F12)");

    QObject notAWindow;
    // The owner must be a top-level widget: a plain QObject is refused, and so is a widget inside
    // another window.
    EXPECT_THROW(TKolvarKeys{&notAWindow}, std::bad_cast);
    // Declared after f, so it is destroyed first and leaves W's child list before W deletes its
    // remaining children.
    QWidget child(&f.W);
    EXPECT_THROW(TKolvarKeys{&child}, std::bad_cast);
}

} // namespace
