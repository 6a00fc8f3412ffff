#include "Hoofdscherm.h"

#include "KolvarMessageWindows.h"
#include "KolvarMessages.h"
#include "KolvarProcs.h"
#include "kolvar_rap.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QTimer>

bool THoofdscherm::HeadlessPlatform() {
    return KolvarHeadless();
}

THoofdscherm::THoofdscherm(TImportRun& run, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      CanShowPreview(!HeadlessPlatform()), FRun(run) {
    setObjectName("Hoofdscherm");
    // The layout was made for the Windows window font; Arial's metrics (Liberation
    // Sans here) keep the longest stage caption inside the fixed width.
    setFont(QFont(QStringLiteral("Arial"), 9));

    // Laid out at 144 pixels per inch.
    auto label = [this](const char* name, int left, int top, const char* caption, bool bold) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setObjectName(name);
        l->move(ScaleDPI(left), ScaleDPI(top));
        l->setMinimumHeight(ScaleDPI(25));
        SetBold(l, bold);
        return l;
    };
    Label1 = label("Label1", 18, 18, "Bezig met:", true);
    lblVoorbereiden = label("lblVoorbereiden", 120, 54, "Voorbereiden", false);
    lblAUV = label("lblAUV", 120, 84, "Artikelen Covetrus inlezen (februari 2025)", false);
    lblAesculaap =
        label("lblAesculaap", 120, 114, "Artikelen Aesculaap inlezen (februari 2025)", false);
    lblNLPharma =
        label("lblNLPharma", 120, 144, "Artikelen NL Pharma inlezen (september 2024)", false);
    lblVerwijderenVervallen =
        label("lblVerwijderenVervallen", 120, 174, "Verwijderen vervallen artikelen", false);
    // An undo has four stages of its own, and this is none of them.
    lblVerwijderenVervallen->setHidden(run.Undoing());
    Label2 = label("Label2", 18, 226, "Status:", true);
    txtStatus = label("txtStatus", 120, 226, " ", false);
    Label3 = label("Label3", 18, 256, "Fouten:", true);
    txtFouten = label("txtFouten", 120, 256, " ", false);
    Label4 = label("Label4", 18, 286, "Nieuw:", true);
    txtNieuw = label("txtNieuw", 120, 286, " ", false);
    Label5 = label("Label5", 18, 316, "Mutaties:", true);
    txtMutatie = label("txtMutatie", 120, 316, " ", false);

    setFixedSize(ScaleDPI(552), ScaleDPI(374));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = screen->availableGeometry();
        move(r.center() - rect().center());
    }
    setWindowTitle(QString::fromUtf8(TImportRun::kTitle) +
                   (run.DryRun() ? QString::fromUtf8(TImportRun::kDryRunCaption) : QString()));
}

void THoofdscherm::SetBold(QLabel* l, bool bold) {
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
    l->adjustSize();
}

void THoofdscherm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!FStarted && !e->spontaneous()) {
        FStarted = true;
        QCoreApplication::postEvent(this, new QEvent(WM_STARTIMPORT));
    }
}

bool THoofdscherm::event(QEvent* e) {
    if (e->type() == WM_STARTIMPORT) {
        StartImport();
        return true;
    }
    return QWidget::event(e);
}

void THoofdscherm::StartImport() {
    if (FRun.Active() || FRun.Ended())
        return;
    FRun.Execute(*this);
    // An unexpected error keeps the window for the user to read. A known cause
    // has been told in its message window, and without a screen nobody would
    // ever close the window: then the program ends.
    if (!FRun.FailedUnexpectedly() || !FRun.WindowsWait() || FRun.StopRequested())
        close();
    // After a signal nothing may keep the program: not a preview the run had open,
    // whether it was closed or went with its report.
    if (FRun.StoppedBySignal()) {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    }
}

void THoofdscherm::closeEvent(QCloseEvent* e) {
    if (FRun.Active()) {
        // Ended at the run's next cancellation point, then closed.
        FRun.RequestStop();
        e->ignore();
        return;
    }
    FRun.Disconnect();
    e->accept();
}

void THoofdscherm::StopOnSignal(int signum) {
    if (FRun.StoppedBySignal())
        return;
    FRun.StopOnSignal(signum);
    CloseWaitingWindows();
    // A window may still open on the way out (a failure found while stopping).
    auto* closer = new QTimer(this);
    connect(closer, &QTimer::timeout, this, [this] { CloseWaitingWindows(); });
    closer->start(100);
    // A trial run's previews are no part of the run and would keep the program
    // open once the run has ended: they go now. This window refuses while the run
    // is active and closes when the run has ended.
    QApplication::closeAllWindows();
    if (!FRun.Active())
        QCoreApplication::quit();
}

void THoofdscherm::CloseWaitingWindows() {
    while (QWidget* m = QApplication::activeModalWidget()) {
        if (auto* d = qobject_cast<QDialog*>(m))
            d->reject();
        else
            m->close();
        if (m == QApplication::activeModalWidget())
            break; // it would not close; the next tick tries again
    }
}

QLabel* THoofdscherm::StageLabel(TRunStage stage) const {
    switch (stage) {
    case TRunStage::Voorbereiden:
        return lblVoorbereiden;
    case TRunStage::Covetrus:
        return lblAUV;
    case TRunStage::Aesculaap:
        return lblAesculaap;
    case TRunStage::NLPharma:
        return lblNLPharma;
    }
    return lblVoorbereiden;
}

void THoofdscherm::Stage(TRunStage stage, bool active) {
    SetBold(StageLabel(stage), active);
    repaint();
}

void THoofdscherm::StageCaption(TRunStage stage, const std::string& caption) {
    QLabel* l = StageLabel(stage);
    l->setText(QString::fromStdString(caption));
    l->adjustSize();
}

void THoofdscherm::SetStatus(const std::string& text) {
    const QRect before = txtStatus->geometry();
    txtStatus->setText(QString::fromStdString(text));
    txtStatus->adjustSize();
    FChangedLabels += before.united(txtStatus->geometry());
    if (OnStatus)
        OnStatus(text);
}

void THoofdscherm::Status(const std::string& text) {
    SetStatus(text);
    repaint();
}

void THoofdscherm::Progress(const std::string& text, const TRunCounters& counters, bool show) {
    if (!show) {
        if (OnStatus)
            OnStatus(text);
        return;
    }
    SetStatus(text);
    ShowCounters(counters);
}

void THoofdscherm::ShowCounters(const TRunCounters& c) {
    const std::pair<QLabel*, int> counters[] = {
        {txtFouten, c.Fouten}, {txtNieuw, c.Nieuw}, {txtMutatie, c.Mutaties}};
    for (const auto& [l, n] : counters) {
        const QString text = QString::number(n);
        if (text == l->text())
            continue;
        const QRect before = l->geometry();
        l->setText(text);
        l->adjustSize();
        FChangedLabels += before.united(l->geometry());
    }
    // Drawn at once, but only where a label changed: redrawing the whole window
    // every tenth line was a large share of a run's time.
    repaint(FChangedLabels);
    FChangedLabels = QRegion();
}

void THoofdscherm::Message(TRunMessage kind, const std::string& message,
                           const std::string& details) {
    if (kind == TRunMessage::Fout)
        KolvarMessageBox(TKolvarBoxKind::Error, message);
    else
        KolvarShowFoutmelding(message, details);
}

void THoofdscherm::Poll() {
    QCoreApplication::processEvents();
}

void THoofdscherm::Pause(std::chrono::milliseconds duration) {
    repaint();
    Delay(static_cast<std::uint32_t>(duration.count()));
}

std::unique_ptr<TKolvarReportBase> THoofdscherm::NewPreview() {
    if (!CanShowPreview)
        return nullptr;
    return std::make_unique<TKolvarreport>();
}
