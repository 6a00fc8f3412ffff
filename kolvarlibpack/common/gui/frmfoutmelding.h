#pragma once
// The library's message window: a warning or error picture, the message, optional
// details under a "Details" bar and an OK button. Only the two class routines
// create it; each call shows a new modal window and destroys it before returning.
//
// @code
//   TKolvarFoutMeldingForm::ShowFoutmelding("Fenlo database niet gevonden.");
//   TKolvarFoutMeldingForm::ShowFoutmelding("Verkeerde versie", "Fenlo DBVersie is: 70");
// @endcode

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class TAPHeadLabel;

class TKolvarFoutMeldingForm : public QDialog {
    Q_OBJECT
public:
    explicit TKolvarFoutMeldingForm(QWidget* parent = nullptr);
    ~TKolvarFoutMeldingForm() override;

    static void ShowMelding(const std::string& melding, const std::string& details = {});
    static void ShowFoutmelding(const std::string& melding, const std::string& details = {});

    std::string Details; // empty: no details block
    std::string Melding;
    int Soort = 1; // 1 message, 2 error

    QWidget* Panel1 = nullptr;
    QLabel* imgWarning = nullptr;
    QLabel* imgError = nullptr;
    QLabel* lblMelding = nullptr;
    TAPHeadLabel* APHeadLabel1 = nullptr;
    QLabel* lblDetails = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void Show(int soort, const std::string& melding, const std::string& details);
    void FormCreate();
    void FormShow();
    void btnOKClick();
    void PlaceAnchored();
};
