/*
 * Turns key presses aimed at one window into clicks on linked buttons or page changes, through an
 * event filter on the whole application. The filter picks one delivery of each key press and
 * passes it to KeyDown, then to KeyPress if it is still unhandled; both run the window's own
 * handler before trying a button. A key set to 0 means handled throughout, and makes the filter
 * swallow the event. Nothing reacts to real keys until Loaded has installed the filter.
 */
#include "KolvarCtrls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <typeinfo>

namespace {

constexpr Qt::KeyboardModifiers kShiftAltCtrl =
    Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;

} // namespace

TKolvarKeys::TKolvarKeys(QObject* owner) : QObject(owner) {
    auto* w = qobject_cast<QWidget*>(owner);
    // A null owner fails the cast too, so it raises like a non-window.
    if (!w || !w->isWindow())
        throw std::bad_cast();
    FForm = w;
}

TKolvarKeys::~TKolvarKeys() {
    if (FHooked)
        qApp->removeEventFilter(this);
}

void TKolvarKeys::Loaded(TKeyDown formKeyDown, TKeyPress formKeyPress) {
    FOldKeyDown = std::move(formKeyDown);
    FOldKeyPress = std::move(formKeyPress);
    // A second call replaces the two handlers but installs no second filter.
    if (!FHooked) {
        qApp->installEventFilter(this);
        FHooked = true;
    }
}

void TKolvarKeys::AssignHints() {
    const std::pair<TLink*, const char*> hints[] = {
        {&OKButton, "Gegevens bewaren en venster afsluiten (F9)"},
        {&AnnulerenButton, "Wijzigingen ongedaan maken (F10)"},
        {&ToonButton, "Gegevens tonen (F5)"},
        {&NieuwButton, "Nieuwe gegevens toevoegen (F6 of Insert)"},
        {&VerwijderButton, "Gegevens verwijderen (F7 of Ctrl-Delete)"},
        {&DrukAfButton, "Afdrukken (F8 of Ctrl-P)"},
        {&HelpButton, "Uitleg over dit venster (F1)"},
        {&FacturerenButton, "Factureren (Ctrl-F12)"},
    };
    for (const auto& [link, hint] : hints) {
        if (!link->Button)
            continue;
        if (link->Button->toolTip().isEmpty())
            link->Button->setToolTip(QString::fromUtf8(hint));
        // Tool tips always show here: nothing to switch on.
    }
}

// A missing button, or one disabled itself, leaves the key to travel on. A button that is hidden,
// or disabled only through a parent, swallows the key without a click.
void TKolvarKeys::Press(const TLink& link, int& key) {
    QAbstractButton* b = link.Button;
    if (!b || b->testAttribute(Qt::WA_ForceDisabled))
        return;
    key = 0;
    // Can take the focus: it and all its parents visible and enabled.
    if (!link.Click || !b->isVisible() || !b->isEnabled())
        return;
    // Focus moves before the click, so the control being left gets its focus-out before the
    // handler runs.
    b->setFocus(Qt::ShortcutFocusReason);
    link.Click();
}

void TKolvarKeys::SelectPage(bool forward) {
    QTabWidget* pc = PageControl;
    const int n = pc->count();
    if (n == 0)
        return;
    int i = pc->currentIndex();
    for (int step = 0; step < n; ++step) {
        // Adding n - 1 is one step back without going negative: of 3 pages, page 0 goes to (0 + 2)
        // % 3 = 2. Hidden pages are passed over.
        i = (i + (forward ? 1 : n - 1)) % n;
        if (pc->isTabVisible(i)) {
            pc->setCurrentIndex(i);
            return;
        }
    }
}

void TKolvarKeys::KeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (FOldKeyDown)
        FOldKeyDown(key, shift);
    // The mask drops the keypad flag, so Ctrl with Delete on the number pad still counts as Ctrl
    // alone. A key already cleared to 0 matches none of the tests below.
    const Qt::KeyboardModifiers mods = shift & kShiftAltCtrl;
    const bool none = mods == Qt::NoModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    if (key == Qt::Key_F11 && none && PageControl) {
        key = 0;
        SelectPage(false);
    }
    if (key == Qt::Key_F12 && none && PageControl) {
        key = 0;
        SelectPage(true);
    }
    if (key == Qt::Key_F1 && none)
        Press(HelpButton, key);
    if (key == Qt::Key_F5 && none)
        Press(ToonButton, key);
    if ((key == Qt::Key_F6 || key == Qt::Key_Insert) && none)
        Press(NieuwButton, key);
    if ((key == Qt::Key_F7 && none) || (key == Qt::Key_Delete && ctrl))
        Press(VerwijderButton, key);
    if (key == Qt::Key_F8 && none)
        Press(DrukAfButton, key);
    if (key == Qt::Key_F9 && none)
        Press(OKButton, key);
    if (key == Qt::Key_F10 && none)
        Press(AnnulerenButton, key);
    if (key == Qt::Key_F12 && ctrl)
        Press(FacturerenButton, key);
}

void TKolvarKeys::KeyPress(QChar& key) {
    if (FOldKeyPress)
        FOldKeyPress(key);
    if (key.unicode() == 16 && DrukAfButton.Button) {
        // Press works on an int, so a copy carries the code; the character is cleared only if
        // Press took it.
        int k = 16;
        Press(DrukAfButton, k);
        if (k == 0)
            key = QChar(0);
    }
}

bool TKolvarKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // The window sees a key once, before the control that has the focus.
    QWidget* first = QApplication::focusWidget();
    // An ignored key is offered to the parents in turn and passes this filter each time. Accepting
    // one target, the focused control or else the window, keeps a shortcut from firing twice.
    if (!w || w->window() != FForm || w != (first && first->window() == FForm ? first : FForm))
        return false;
    auto* e = static_cast<QKeyEvent*>(event);
    int key = e->key();
    KeyDown(key, e->modifiers());
    if (key == 0)
        return true;
    QChar ch = e->text().isEmpty() ? QChar(0) : e->text()[0];
    // Ctrl with a letter types a control character (Ctrl+P is 16).
    if ((ch.isNull() || ch.isLetter()) && (e->modifiers() & kShiftAltCtrl) == Qt::ControlModifier &&
        e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        ch = QChar(e->key() - Qt::Key_A + 1);
    if (ch.isNull())
        return false;
    const QChar before = ch;
    KeyPress(ch);
    return ch != before && ch.isNull();
}
