#pragma once
// The library's function-key shortcuts for a window: F9 presses the OK button,
// F10 cancel, F8 or Ctrl+P print, and so on; F11 and F12 page through a page
// control. The window's own key handlers run first and may clear the key.
//
// @code
//   KolvarKeys = new TKolvarKeys(this);               // this: the window
//   KolvarKeys->OKButton = {btnOK, [this] { btnOKClick(); }};
//   KolvarKeys->DrukAfButton = {btnDrukAf, [this] { btnDrukAfClick(); }};
//   KolvarKeys->Loaded([this](int& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); },
//                      [this](QChar& key) { FormKeyPress(key); });
//   KolvarKeys->AssignHints();
// @endcode

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QTabWidget>

#include <functional>

class TKolvarKeys : public QObject {
    Q_OBJECT
public:
    // A key handler of the window: a key cleared to 0 is handled.
    using TKeyDown = std::function<void(int& key, Qt::KeyboardModifiers shift)>;
    using TKeyPress = std::function<void(QChar& key)>;

    // A linked button and its click handler (none: the key is swallowed).
    struct TLink {
        QPointer<QAbstractButton> Button;
        std::function<void()> Click;
    };

    // The owner is the window served; anything else raises.
    explicit TKolvarKeys(QObject* owner);
    ~TKolvarKeys() override;

    QPointer<QTabWidget> PageControl;
    TLink OKButton, AnnulerenButton, ToonButton, NieuwButton, VerwijderButton, DrukAfButton,
        HelpButton, FacturerenButton;

    // Takes over the window's key events, calling its own handlers first.
    void Loaded(TKeyDown formKeyDown = {}, TKeyPress formKeyPress = {});
    // Standard hints for linked buttons without one.
    void AssignHints();

    // The two handlers as the window's key events reach them.
    void KeyDown(int& key, Qt::KeyboardModifiers shift);
    void KeyPress(QChar& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Press(const TLink& link, int& key);
    void SelectPage(bool forward);

    QWidget* FForm;
    TKeyDown FOldKeyDown;
    TKeyPress FOldKeyPress;
    bool FHooked = false;
};
