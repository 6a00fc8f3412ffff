#pragma once
// The page-range dialog of the PDF export: first and last page, checked before
// the dialog closes with OK.
//
// @code
//   TfrmPDFPaginaSelectie dlg;
//   dlg.VanPagina = 1;
//   dlg.TotPagina = pages;
//   if (dlg.exec() == QDialog::Accepted)
//       write(dlg.VanPagina, std::min(dlg.TotPagina, pages));
// @endcode

#include <QDialog>

class QLineEdit;
class QPushButton;
class TAPHeadLabel;
class TKolvarKeys;

class TfrmPDFPaginaSelectie : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPDFPaginaSelectie(QWidget* parent = nullptr);

    int VanPagina = 1;
    int TotPagina = 1;

    TAPHeadLabel* APHeadLabel1;
    QLineEdit* ePaginaVan;
    QLineEdit* ePaginaTot;
    QPushButton* btnOK;
    QPushButton* btnAnnuleren;
    TKolvarKeys* KolvarKeys;

    // The whole-number value of a field: 0 when empty or not a whole number.
    static int Waarde(const QLineEdit* e);

    // Checks the fields; raises the message of the first fault, with the focus on
    // its field. Closes with OK otherwise.
    void btnOKClick();
    void btnAnnulerenClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Set at the first show: restoring the minimised dialog keeps what was typed.
    bool FGetoond = false;
    // Runs a handler as the application runs event handlers: an error is shown.
    void Handle(void (TfrmPDFPaginaSelectie::*handler)());
};
