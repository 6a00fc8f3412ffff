/*
 * Asks for a first and last page in two number fields and gives the range back in VanPagina and
 * TotPagina. The caller sets both before the first show, when showEvent copies them into the
 * fields. btnOKClick reads the fields through Waarde and writes the members only after its checks
 * pass, so cancelling leaves the caller's values. Button clicks reach their handlers through
 * Handle, which turns a failed check into a message while the dialog stays open.
 */
#include "pdfselectie.h"

#include "APHeadLabel.h"
#include "KolvarCtrls.h"
#include "KolvarErrors.h"
#include "KolvarMessages.h"
#include "KolvarProcs.h"

#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TfrmPDFPaginaSelectie::TfrmPDFPaginaSelectie(QWidget* parent) : QDialog(parent) {
    setObjectName("frmPDFPaginaSelectie");
    setWindowTitle("PDF pagina selectie");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ScaleDPI(498), ScaleDPI(232));

    APHeadLabel1 = new TAPHeadLabel(this);
    APHeadLabel1->setObjectName("APHeadLabel1");
    APHeadLabel1->SetCaption("Pagina selectie");
    APHeadLabel1->setGeometry(ScaleDPI(12), ScaleDPI(12), ScaleDPI(474), ScaleDPI(33));
    APHeadLabel1->Loaded();

    // top arrives already scaled, unlike the other coordinates, so it must not go through ScaleDPI
    // again.
    auto field = [this](const char* name, const char* label, int top) {
        auto* l = new QLabel(QString::fromUtf8(label), this);
        l->setGeometry(ScaleDPI(24), top, ScaleDPI(150), ScaleDPI(33));
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The validator keeps letters out, but an empty field or 0 can stay, so btnOKClick checks
        // the values itself.
        e->setValidator(new QIntValidator(0, 999999, e));
        e->setGeometry(ScaleDPI(180), top, ScaleDPI(120), ScaleDPI(33));
        l->setBuddy(e);
        return e;
    };
    ePaginaVan = field("ePaginaVan", "Van", ScaleDPI(63));
    ePaginaTot = field("ePaginaTot", "Tot en met", ScaleDPI(111));

    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(ScaleDPI(250), ScaleDPI(172), ScaleDPI(112), ScaleDPI(38));
    btnOK->setDefault(true);
    btnAnnuleren = new QPushButton("&Annuleren", this);
    btnAnnuleren->setObjectName("btnAnnuleren");
    btnAnnuleren->setGeometry(ScaleDPI(374), ScaleDPI(172), ScaleDPI(112), ScaleDPI(38));
    connect(btnOK, &QPushButton::clicked, this,
            [this] { Handle(&TfrmPDFPaginaSelectie::btnOKClick); });
    connect(btnAnnuleren, &QPushButton::clicked, this,
            [this] { Handle(&TfrmPDFPaginaSelectie::btnAnnulerenClick); });

    KolvarKeys = new TKolvarKeys(this);
    KolvarKeys->OKButton = {btnOK, [this] { Handle(&TfrmPDFPaginaSelectie::btnOKClick); }};
    KolvarKeys->AnnulerenButton = {btnAnnuleren,
                                   [this] { Handle(&TfrmPDFPaginaSelectie::btnAnnulerenClick); }};
    KolvarKeys->Loaded({}, [this](QChar& key) {
        // 27 is Escape. Zeroing the reference keeps the caller from seeing it as one afterwards.
        if (key.unicode() == 27) {
            key = QChar(0);
            btnAnnulerenClick();
        }
    });
    KolvarKeys->AssignHints();
    ePaginaVan->setFocus();
}

int TfrmPDFPaginaSelectie::Waarde(const QLineEdit* e) {
    // An empty field, text such as 12a or an overflowing number leaves ok false; the 0 returned
    // then falls below the minimum of 1 in btnOKClick.
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

void TfrmPDFPaginaSelectie::showEvent(QShowEvent* e) {
    if (!FGetoond) {
        FGetoond = true;
        ePaginaVan->setText(QString::number(VanPagina));
        ePaginaTot->setText(QString::number(TotPagina));
        if (const QScreen* s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(e);
}

void TfrmPDFPaginaSelectie::btnOKClick() {
    const int van = Waarde(ePaginaVan);
    const int tot = Waarde(ePaginaTot);
    if (van < 1) {
        ePaginaVan->setFocus();
        throw EKolvarexception("Veld \"van\" moet ingevuld zijn en mag niet kleiner dan 1 zijn.");
    }
    if (tot < 1) {
        ePaginaTot->setFocus();
        throw EKolvarexception(
            "Veld \"tot en met\" moet ingevuld zijn en mag niet kleiner dan 1 zijn.");
    }
    // Equal pages pass: 3 to 3 is a single page, 5 to 3 is refused. The last page has no upper
    // check here, so the caller has to cap it.
    if (tot < van) {
        ePaginaTot->setFocus();
        throw EKolvarexception("Veld \"tot en met\" moet groter zijn dan veld \"van\".");
    }
    VanPagina = van;
    TotPagina = tot;
    accept();
}

void TfrmPDFPaginaSelectie::btnAnnulerenClick() {
    reject();
}

// An exception must not travel out of a slot into Qt's event loop, so whatever derives from
// std::exception stops here.
void TfrmPDFPaginaSelectie::Handle(void (TfrmPDFPaginaSelectie::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception& e) {
        KolvarMessageBox(TKolvarBoxKind::Error, e.what());
    }
}
