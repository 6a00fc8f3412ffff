#include "KolvarPrevForm.h"

#include "kolvar_rap.h"

#include "KolvarCtrls.h"
#include "KolvarErrors.h"
#include "KolvarMessages.h"
#include "KolvarPdfExport.h"
#include "KolvarProcs.h"
#include "pdfselectie.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The page as the painter draws it on screen.
class TPreviewPanel : public QWidget {
public:
    TPreviewPanel(TPrevForm& form, QWidget* parent) : QWidget(parent), FForm(form) {
        setObjectName("Preview");
        setAutoFillBackground(false);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (FForm.isVisible())
            FForm.ZetVergroting();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        TKolvarQPainterCanvas canvas(p);
        const int page = FForm.Model.GetoondePagina;
        FForm.TekenPaginas(canvas, true, page, page);
    }

private:
    TPrevForm& FForm;
};

} // namespace

TPrevForm::TPrevForm(std::shared_ptr<IKolvarPrinterService> printer)
    : QWidget(nullptr), TReportRun(std::move(printer)) {
    setObjectName("PrevForm");
    setWindowTitle("Rapport");
    setMinimumSize(ScaleDPI(750), ScaleDPI(900));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RapportSpeedBar = new QWidget(this);
    RapportSpeedBar->setObjectName("RapportSpeedBar");
    RapportSpeedBar->setFixedHeight(ScaleDPI(50));
    auto* bar = new QHBoxLayout(RapportSpeedBar);
    auto tool = [this, bar](const char* name, const char* hint) {
        auto* b = new QToolButton(RapportSpeedBar);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setToolTip(QString::fromUtf8(hint));
        bar->addWidget(b);
        return b;
    };
    btnVergroting = tool("btnVergroting", "Vergroting is vensterbreedte");
    btnLevelMin = tool("btnLevelMin", "Minder detail");
    btnLevelPlus = tool("btnLevelPlus", "Meer detail");
    btnProperties = tool("btnProperties", "Eigenschappen");
    btnRefresh = tool("btnRefresh", "Gegevens verversen");
    btnLevelMin->setEnabled(false);
    btnLevelPlus->setEnabled(false);
    SBEerstePagina = tool("SBEerstePagina", "Naar de eerste pagina");
    SB1terug = tool("SB1terug", "Eén pagina terug");
    StatusPanel = new QLabel(RapportSpeedBar);
    StatusPanel->setObjectName("StatusPanel");
    StatusPanel->setFrameShape(QFrame::Panel);
    StatusPanel->setFrameShadow(QFrame::Sunken);
    bar->addWidget(StatusPanel);
    SB1verder = tool("SB1verder", "Eén pagina verder");
    SBLaatstePagina = tool("SBLaatstePagina", "Naar de laatste pagina");
    SBEerstePagina->setArrowType(Qt::UpArrow);
    SB1terug->setArrowType(Qt::LeftArrow);
    SB1verder->setArrowType(Qt::RightArrow);
    SBLaatstePagina->setArrowType(Qt::DownArrow);
    connect(SBEerstePagina, &QToolButton::clicked, this, [this] { SBEerstePaginaClick(); });
    connect(SB1terug, &QToolButton::clicked, this, [this] { SB1terugClick(); });
    connect(SB1verder, &QToolButton::clicked, this, [this] { SB1verderClick(); });
    connect(SBLaatstePagina, &QToolButton::clicked, this, [this] { SBLaatstePaginaClick(); });
    bar->addStretch();
    layout->addWidget(RapportSpeedBar);

    Preview = new TPreviewPanel(*this, this);
    layout->addWidget(Preview, 1);

    auto* buttons = new QWidget(this);
    buttons->setObjectName("pnlButtons");
    buttons->setFixedHeight(ScaleDPI(63));
    auto* row = new QHBoxLayout(buttons);
    row->addStretch();
    btnOK = new QPushButton("&OK", buttons);
    btnOK->setObjectName("btnOK");
    btnDrukAf = new QPushButton("&Druk af", buttons);
    btnDrukAf->setObjectName("btnDrukAf");
    btnMaakPDF = new QPushButton("&Maak PDF", buttons);
    btnMaakPDF->setObjectName("btnMaakPDF");
    row->addWidget(btnOK);
    row->addWidget(btnDrukAf);
    row->addWidget(btnMaakPDF);
    layout->addWidget(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QWidget::close);
    connect(btnDrukAf, &QPushButton::clicked, this, [this] { btnDrukAfClick(); });
    connect(btnMaakPDF, &QPushButton::clicked, this, [this] { btnMaakPDFClick(); });
    btnDrukAf->setEnabled(Metrics.HeeftPrinter);

    KolvarKeys = new TKolvarKeys(this);
    KolvarKeys->OKButton = {btnOK, [this] { close(); }};
    KolvarKeys->DrukAfButton = {btnDrukAf, [this] { btnDrukAfClick(); }};
    KolvarKeys->Loaded([this](int& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); },
                       [this](QChar& key) { FormKeyPress(key); });
    KolvarKeys->AssignHints();
}

void TPrevForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_F3) {
        key = 0;
        SB1terugClick();
    } else if (key == Qt::Key_F4) {
        key = 0;
        SB1verderClick();
    }
}

void TPrevForm::FormKeyPress(QChar& key) {
    if (key.unicode() == 27) {
        key = QChar(0);
        close();
    }
}

void TPrevForm::SBEerstePaginaClick() {
    if (Model.GetoondePagina != 1) {
        Model.GetoondePagina = 1;
        Preview->update();
        ToonStatus();
    }
}

void TPrevForm::SB1terugClick() {
    if (Model.GetoondePagina > 1) {
        --Model.GetoondePagina;
        Preview->update();
        ToonStatus();
    }
}

void TPrevForm::SB1verderClick() {
    if (Model.GetoondePagina < Model.AantalPaginas) {
        ++Model.GetoondePagina;
        Preview->update();
        ToonStatus();
    }
}

void TPrevForm::SBLaatstePaginaClick() {
    if (Model.GetoondePagina != Model.AantalPaginas) {
        Model.GetoondePagina = Model.AantalPaginas;
        Preview->update();
        ToonStatus();
    }
}

void TPrevForm::btnMaakPDFClick() {
    int van = 1, tot = Model.AantalPaginas;
    {
        TfrmPDFPaginaSelectie dlg(this);
        dlg.VanPagina = 1;
        dlg.TotPagina = Model.AantalPaginas;
        if (dlg.exec() != QDialog::Accepted)
            return;
        van = dlg.VanPagina;
        tot = std::min(dlg.TotPagina, Model.AantalPaginas);
    }
    QFileDialog save(this, "PDF opslaan als");
    save.setObjectName("PDFSaveDialog");
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.setFileMode(QFileDialog::AnyFile);
    save.setNameFilter("PDF bestanden (*.pdf)");
    save.setDefaultSuffix("pdf");
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.selectFile(QString::fromStdString(RapportNaam) + ".PDF");
    if (save.exec() != QDialog::Accepted || save.selectedFiles().isEmpty())
        return;
    try {
        MaakPDF(save.selectedFiles().first().toStdString(), van, tot);
    } catch (const EKolvarexception& e) {
        KolvarShowFoutmelding(e.what(), e.ExtraText);
    } catch (const std::exception& e) {
        KolvarShowFoutmelding(e.what());
    }
}

TPrevForm::~TPrevForm() {
    // The source first: it may still refer to the pages.
    RapportBron.reset();
    Model.Items.VrijAlles();
    Model.KolomTitels.VrijAlles();
}

TPrevForm::TPdfExport& TPrevForm::PdfExport() {
    static TPdfExport exportPdf = [](TPrevForm& w, const std::string& file, int van, int tot) {
        ::MaakPDF(w.Model.Items, w.Instellingen, TPdfInfo{w.RapportNaam, w.PraktijkNaam}, file, van,
                  tot);
    };
    return exportPdf;
}

void TPrevForm::MaakPDF(const std::string& file, int van, int tot) {
    PdfExport()(*this, file, van, tot);
}

void TPrevForm::ZetVergroting() {
    Metrics.Vergroting = (Preview->width() / static_cast<double>(Preview->logicalDpiX())) /
                         (Instellingen.PaperWidth / 25.4);
}

void TPrevForm::ToonStatus() {
    StatusPanel->setText("pagina " + QString::number(Model.GetoondePagina) + " van " +
                         QString::number(Model.AantalPaginas));
    if (isVisible())
        repaint();
}

void TPrevForm::WisPaginas() {
    Model.WisPaginas();
    Preview->update();
}

void TPrevForm::RepaintPreview() {
    if (Preview->isVisible())
        Preview->repaint();
}

void TPrevForm::btnDrukAfClick() {
    try {
        DrukAf();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

int TPrevForm::PreviewWidth() const {
    return Preview->width();
}
QSize TPrevForm::PreviewSize() const {
    return Preview->size();
}
int TPrevForm::ScreenPpiX() const {
    return Preview->logicalDpiX();
}
int TPrevForm::ScreenPpiY() const {
    return Preview->logicalDpiY();
}
void TPrevForm::SetDrukAfEnabled(bool enabled) {
    btnDrukAf->setEnabled(enabled);
}

void TPrevForm::UpdateNow() {
    if (isVisible())
        repaint();
}

void TPrevForm::showEvent(QShowEvent* e) {
    setGeometry(Instellingen.RapWinLeft, Instellingen.RapWinTop,
                std::max(Instellingen.RapWinWidth, minimumWidth()),
                std::max(Instellingen.RapWinHeight, minimumHeight()));
    QWidget::showEvent(e);
}

void TPrevForm::closeEvent(QCloseEvent* e) {
    emit Sluiten();
    e->accept();
}
