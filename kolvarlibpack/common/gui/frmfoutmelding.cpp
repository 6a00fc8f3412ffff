/*
 * Builds a modal message dialog in code, with design lengths passed through ScaleDPI. Show creates
 * the dialog, fills in the texts and the kind, and runs it; the first show event then makes
 * FormShow read those fields and settle the picture, title, size and position. They must therefore
 * be set before the dialog appears, as later changes are not picked up. PlaceAnchored keeps the
 * button at the bottom through each resize, and an event filter on the application closes the
 * dialog by key.
 */
#include "frmfoutmelding.h"

#include "APHeadLabel.h"
#include "KolvarMessages.h"
#include "KolvarProcs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <memory>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares an external function and
// does not work inside a namespace.
static void InitKolvarCommonGuiResources() {
    // The pictures live in a static library: pull its resource object in.
    static const bool done = [] {
        Q_INIT_RESOURCE(kolvarcommongui);
        return true;
    }();
    (void)done;
}

namespace {
// Lengths as designed at 144 pixels per inch.
constexpr int kClientWidth = 638;
constexpr int kClientHeight = 530;
// The height when there are no details.
constexpr int kShortHeight = 314;
constexpr int kEdge = 12;
constexpr int kButtonWidth = 112;
constexpr int kButtonHeight = 38;

// Both pictures get the same position, as only one is shown at a time. Sizes are in design units,
// and the image is stretched to exactly that size.
QLabel* Picture(QWidget* parent, const char* name, const QString& resource, int w, int h) {
    auto* img = new QLabel(parent);
    img->setObjectName(QString::fromLatin1(name));
    img->setGeometry(ScaleDPI(32), ScaleDPI(56), ScaleDPI(w), ScaleDPI(h));
    const QPixmap pm(resource);
    img->setPixmap(pm.scaled(img->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return img;
}
} // namespace

TKolvarFoutMeldingForm::TKolvarFoutMeldingForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    InitKolvarCommonGuiResources();
    setObjectName(QStringLiteral("KolvarFoutMeldingForm"));
    setWindowTitle(QStringLiteral("Foutmelding"));
    setFixedSize(ScaleDPI(kClientWidth), ScaleDPI(kClientHeight));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(pal);

    imgWarning =
        Picture(Panel1, "imgWarning", QStringLiteral(":/kolvar/pictures/warning.png"), 60, 54);
    imgError = Picture(Panel1, "imgError", QStringLiteral(":/kolvar/pictures/error.png"), 57, 57);
    imgError->hide();

    lblMelding = new QLabel(QStringLiteral("Melding"), Panel1);
    lblMelding->setObjectName(QStringLiteral("lblMelding"));
    lblMelding->setGeometry(ScaleDPI(121), 0, ScaleDPI(485), ScaleDPI(180));
    lblMelding->setWordWrap(true);
    lblMelding->setTextFormat(Qt::PlainText); // messages may carry '<' and '&'
    lblMelding->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    APHeadLabel1 = new TAPHeadLabel(Panel1);
    APHeadLabel1->setObjectName(QStringLiteral("APHeadLabel1"));
    APHeadLabel1->SetCaption(QStringLiteral("Details"));
    APHeadLabel1->Loaded();

    lblDetails = new QLabel(QStringLiteral("Details"), Panel1);
    lblDetails->setObjectName(QStringLiteral("lblDetails"));
    lblDetails->setGeometry(ScaleDPI(121), ScaleDPI(216), ScaleDPI(485), ScaleDPI(240));
    lblDetails->setWordWrap(true);
    lblDetails->setTextFormat(Qt::PlainText);
    lblDetails->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->resize(ScaleDPI(kButtonWidth), ScaleDPI(kButtonHeight));
    btnOK->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &TKolvarFoutMeldingForm::btnOKClick);
    btnOK->setFocus();

    // Needs the panel, the bar and the button to exist, and the button to have its size already.
    PlaceAnchored();
    // Key preview: Enter and Escape close the window wherever the focus is.
    qApp->installEventFilter(this);
    FormCreate();
}

TKolvarFoutMeldingForm::~TKolvarFoutMeldingForm() {
    // The application object may be gone before the dialog is.
    if (qApp)
        qApp->removeEventFilter(this);
}

void TKolvarFoutMeldingForm::FormCreate() {
    Soort = 1;
}

// Works upward from the bottom edge. In design units a height of 530 puts the button at 530 - 12 -
// 38 = 480 and makes the panel 468 high; the short form of 314 gives 264 and 252.
void TKolvarFoutMeldingForm::PlaceAnchored() {
    const int edge = ScaleDPI(kEdge);
    const int buttonTop = height() - edge - btnOK->height();
    btnOK->move(edge, buttonTop);
    Panel1->setGeometry(0, 0, width(), buttonTop - edge);
    APHeadLabel1->setGeometry(edge, ScaleDPI(180), Panel1->width() - 2 * edge, ScaleDPI(22));
}

void TKolvarFoutMeldingForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceAnchored();
}

void TKolvarFoutMeldingForm::FormShow() {
    const int s32 = ScaleDPI(32);
    // In design units the text starts at 32 + 60 + 32 = 124 and is 638 - 32 - 124 = 482 wide. The
    // warning picture is the wider one, so measuring from it gives both kinds the same text
    // column.
    lblMelding->move(imgWarning->x() + imgWarning->width() + s32, lblMelding->y());
    lblMelding->resize(Panel1->width() - s32 - lblMelding->x(), lblMelding->height());
    lblDetails->setGeometry(lblMelding->x(), lblDetails->y(), lblMelding->width(),
                            lblDetails->height());

    imgWarning->setVisible(Soort == 1);
    imgError->setVisible(Soort == 2);

    const QString title = QString::fromStdString(KolvarApplicationTitle());
    const QString kind = Soort == 2 ? QStringLiteral("Foutmelding") : QStringLiteral("Melding");
    setWindowTitle(title.isEmpty() ? kind : title + QStringLiteral(" - ") + kind);

    lblMelding->setText(QString::fromStdString(Melding));

    if (Details.empty()) {
        lblDetails->hide();
        APHeadLabel1->hide();
        // The resize event that follows runs PlaceAnchored, which moves the button up and shortens
        // the panel to 252 units; the message label then takes 250 of them.
        setFixedSize(width(), ScaleDPI(kShortHeight));
        lblMelding->resize(lblMelding->width(), ScaleDPI(250));
    } else {
        lblDetails->setText(QString::fromStdString(Details));
    }

    // Centred while it fits; a message taller than its area keeps its beginning
    // in view and loses its end.
    const bool fits = lblMelding->heightForWidth(lblMelding->width()) <= lblMelding->height();
    lblMelding->setAlignment(Qt::AlignLeft | (fits ? Qt::AlignVCenter : Qt::AlignTop));

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame includes the title bar, so the whole window is centred, and only once its
        // height is final.
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void TKolvarFoutMeldingForm::showEvent(QShowEvent* event) {
    // A spontaneous event comes from the window system, for instance on restoring a minimised
    // window; the layout is not redone then.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

bool TKolvarFoutMeldingForm::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the keys of the whole application, so those for other windows must pass
    // through untouched.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && isVisible() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // Closing this way rejects the dialog while the button accepts it; Show ignores the
            // result, so both end alike.
            close();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TKolvarFoutMeldingForm::btnOKClick() {
    accept();
}

void TKolvarFoutMeldingForm::Show(int soort, const std::string& melding,
                                  const std::string& details) {
    // The fields are set after construction because the constructor ends by resetting Soort to 1.
    // The call to exec returns only once the dialog is closed, and the pointer then destroys it.
    auto form = std::make_unique<TKolvarFoutMeldingForm>();
    form->Details = details;
    form->Melding = melding;
    form->Soort = soort;
    form->exec();
}

void TKolvarFoutMeldingForm::ShowMelding(const std::string& melding, const std::string& details) {
    Show(1, melding, details);
}

void TKolvarFoutMeldingForm::ShowFoutmelding(const std::string& melding,
                                             const std::string& details) {
    Show(2, melding, details);
}
