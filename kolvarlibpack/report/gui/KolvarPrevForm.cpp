/*
 * Shows a composed report in a window of its own, where the reader can page, zoom, change the
 * detail level, print and save a PDF. The form is both a widget and the report run, so the
 * buttons, the keys and the preview panel work on one Model, with GetoondePagina as the page on
 * show. Page moves change that number, request a repaint of the panel and rewrite the status text.
 * ZetVergroting lays out the sheet for the current VergrotingsModus and derives Metrics.Vergroting
 * from the result. Level, properties and refresh actions go through Regenereer, which clears the
 * pages and has RapportBron compose them again.
 */
#include "KolvarPrevForm.h"

#include "kolvar_rap.h"

#include "KolvarCtrls.h"
#include "KolvarCurrency.h"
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
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The page as the painter draws it on screen.
class TPreviewPanel : public QWidget {
public:
    TPreviewPanel(TPrevForm& form, QWidget* parent) : QWidget(parent), FForm(form) {
        setObjectName("Preview");
        setAutoFillBackground(false);
        // Without tracking Qt reports moves only while a mouse button is down, and the coordinates
        // in test mode would not follow the pointer.
        setMouseTracking(true);
    }

protected:
    void mouseMoveEvent(QMouseEvent* e) override { FForm.PreviewMouseMove(e->pos()); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        TKolvarQPainterCanvas canvas(p);
        const int page = FForm.Model.GetoondePagina;
        // The same number as first and last page limits the drawing to the one page on show.
        FForm.TekenPaginas(canvas, true, page, page);
    }

private:
    TPrevForm& FForm;
};

} // namespace

// The run is constructed before this body, so Metrics can be read below. Virtual calls made while
// the base is being constructed do not reach the overrides here, which need the widgets that this
// body creates.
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
    // Each call appends to the bar at once, so the order of the calls is the order from left to
    // right. That is why StatusPanel is added between the calls for SB1terug and SB1verder.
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
    btnVergroting->setText("Vergroting");
    btnLevelMin->setText(QString::fromUtf8("−"));
    btnLevelPlus->setText("+");
    btnProperties->setText("Eigenschappen");
    btnRefresh->setText("Verversen");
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
    // The coordinate labels start hidden. PreviewMouseMove only fills in their text and does not
    // show them.
    auto label = [this, bar](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), RapportSpeedBar);
        l->setObjectName(name);
        l->hide();
        bar->addWidget(l);
        return l;
    };
    Labelxis = label("Labelxis", "x =");
    XLabel = label("XLabel", "");
    XLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    XLabel->setMinimumWidth(ScaleDPI(60));
    LabelMM1 = label("LabelMM1", "mm");
    Labelyis = label("Labelyis", "y =");
    YLabel = label("YLabel", "");
    YLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    YLabel->setMinimumWidth(ScaleDPI(60));
    LabelMM2 = label("LabelMM2", "mm");
    connect(btnVergroting, &QToolButton::clicked, this, [this] { btnVergrotingClick(); });
    connect(btnLevelMin, &QToolButton::clicked, this, [this] { btnLevelMinClick(); });
    connect(btnLevelPlus, &QToolButton::clicked, this, [this] { btnLevelPlusClick(); });
    connect(btnProperties, &QToolButton::clicked, this, [this] { btnPropertiesClick(); });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { btnRefreshClick(); });
    connect(SBEerstePagina, &QToolButton::clicked, this, [this] { SBEerstePaginaClick(); });
    connect(SB1terug, &QToolButton::clicked, this, [this] { SB1terugClick(); });
    connect(SB1verder, &QToolButton::clicked, this, [this] { SB1verderClick(); });
    connect(SBLaatstePagina, &QToolButton::clicked, this, [this] { SBLaatstePaginaClick(); });
    bar->addStretch();
    layout->addWidget(RapportSpeedBar);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName("ScrollBox");
    // ZetVergroting sizes the inner widget itself. With a resizable widget the scroll area would
    // impose its own size and undo the zoom.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    inner->setObjectName("ScrollBoxInhoud");
    // Created before Preview on purpose: siblings created later are stacked on top, so the sheet
    // covers the black panel except for the strip that sticks out as its shadow.
    ShadowPanel = new QFrame(inner);
    ShadowPanel->setObjectName("ShadowPanel");
    ShadowPanel->setAutoFillBackground(true);
    QPalette black = ShadowPanel->palette();
    black.setColor(QPalette::Window, Qt::black);
    ShadowPanel->setPalette(black);
    Preview = new TPreviewPanel(*this, inner);
    ScrollBox->setWidget(inner);
    layout->addWidget(ScrollBox, 1);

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
    // Sets only the starting state; later changes come in through SetDrukAfEnabled.
    btnDrukAf->setEnabled(Metrics.HeeftPrinter);

    KolvarKeys = new TKolvarKeys(this);
    KolvarKeys->OKButton = {btnOK, [this] { close(); }};
    KolvarKeys->DrukAfButton = {btnDrukAf, [this] { btnDrukAfClick(); }};
    KolvarKeys->Loaded([this](int& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); },
                       [this](QChar& key) { FormKeyPress(key); });
    KolvarKeys->AssignHints();
}

// The key comes by reference, and a handled key is set to 0 before the action runs. F3 and F4 work
// with any modifier, while Page Up and Page Down are left alone when Shift, Alt or Ctrl is held.
void TPrevForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    const bool none = (shift & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) == 0;
    if (key == Qt::Key_F3) {
        key = 0;
        SB1terugClick();
    } else if (key == Qt::Key_F4) {
        key = 0;
        SB1verderClick();
    } else if (key == Qt::Key_PageDown && none) {
        key = 0;
        PageDown();
    } else if (key == Qt::Key_PageUp && none) {
        key = 0;
        PageUp();
    }
}

// The scroll range as the page's whole height: position plus visible part.
void TPrevForm::PageDown() {
    QScrollBar* sb = ScrollBox->verticalScrollBar();
    const int p = sb->value();
    const int v = height() - RapportSpeedBar->height();
    const int range = ScrollBox->widget()->height();
    if (p + v >= range) {
        if (Model.GetoondePagina < Model.AantalPaginas) {
            SB1verderClick();
            // SB1verderClick leaves the scroll position alone, so the new page has to be put at
            // its top here.
            sb->setValue(0);
        }
    } else {
        sb->setValue(p + 10 * sb->singleStep());
    }
    UpdateNow();
}

// Turns back a page only from the very top, and then lands at the bottom of the previous one: with
// content 1200 high and 800 visible the bar goes to 400. A step past the top is clamped to 0 by
// the scroll bar, so the next press turns the page. On page 1 at the top nothing moves.
void TPrevForm::PageUp() {
    QScrollBar* sb = ScrollBox->verticalScrollBar();
    const int p = sb->value();
    if (p == 0) {
        if (Model.GetoondePagina > 1) {
            SB1terugClick();
            const int v = height() - RapportSpeedBar->height();
            sb->setValue(ScrollBox->widget()->height() - v);
        }
    } else {
        sb->setValue(p - 10 * sb->singleStep());
    }
    UpdateNow();
}

// Cycles 1, 2, 3 and back to 1: 100%, window width, window height.
void TPrevForm::btnVergrotingClick() {
    VergrotingsModus = VergrotingsModus >= 3 ? 1 : VergrotingsModus + 1;
    ZetVergroting();
}

// Converts the pointer position to millimetres from the left and top margins, in test mode only.
// On a sheet 210 mm wide shown 840 pixels wide with a 10 mm margin, x = 420 gives 95.0 and x = 20
// gives -5.0, a point inside the margin. The bounds test also rules out a panel of zero size
// before the division.
void TPrevForm::PreviewMouseMove(QPoint at) {
    if (!Instellingen.TestMode)
        return;
    const double w = Preview->width(), h = Preview->height();
    if (!(at.x() > 0 && at.x() < w && at.y() > 0 && at.y() < h))
        return;
    // One decimal with the program's decimal separator.
    const auto mm = [](double v) {
        return QString::number(v, 'f', 1).replace('.',
                                                  QChar(DefaultFormatSettings().DecimalSeparator));
    };
    XLabel->setText(mm(at.x() / w * Instellingen.PaperWidth - Instellingen.MargeLeft));
    YLabel->setText(mm(at.y() / h * Instellingen.PaperHeight - Instellingen.MargeTop));
}

// Composes the report again in place; without a source or its report nothing is touched.
// WisPaginas puts the zoom back to window width but does not lay it out, so ZetVergroting must
// follow it. EindeRapport comes last, once Genereer has supplied the content. The flag tells the
// source whether the detail level changed.
void TPrevForm::Regenereer(bool niveauGewijzigd) {
    if (!RapportBron || !RapportBron->Report)
        return;
    WisPaginas();
    ZetVergroting();
    RapportBron->Genereer(niveauGewijzigd);
    RapportBron->Report->EindeRapport();
}

// The buttons' enabled state keeps the level in range, so both are updated at every step. With a
// maximum of 3, going from 3 to 2 enables plus again, and going from 2 to 1 disables minus.
void TPrevForm::btnLevelMinClick() {
    if (!RapportBron || !RapportBron->Report)
        return;
    TKolvarreport& r = *RapportBron->Report;
    r.SetDetailLevel(r.DetailLevel() - 1);
    if (r.DetailLevel() < r.MaxDetailLevels())
        btnLevelPlus->setEnabled(true);
    if (r.DetailLevel() == 1)
        btnLevelMin->setEnabled(false);
    Regenereer(true);
}

// Mirror of btnLevelMinClick. The test for equality with the maximum is enough because the level
// moves by one at a time.
void TPrevForm::btnLevelPlusClick() {
    if (!RapportBron || !RapportBron->Report)
        return;
    TKolvarreport& r = *RapportBron->Report;
    r.SetDetailLevel(r.DetailLevel() + 1);
    if (r.DetailLevel() > 1)
        btnLevelMin->setEnabled(true);
    if (r.DetailLevel() == r.MaxDetailLevels())
        btnLevelPlus->setEnabled(false);
    Regenereer(true);
}

void TPrevForm::btnPropertiesClick() {
    // A false result from Eigenschappen leaves the present pages as they are.
    if (RapportBron && RapportBron->Eigenschappen())
        Regenereer(false);
}

void TPrevForm::btnRefreshClick() {
    Regenereer(false);
}

void TPrevForm::FormKeyPress(QChar& key) {
    // Character 27 is Escape; it is cleared before closing so that it counts as handled.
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
    // The bound is tested here and not left to the button, because F3 and PageUp call this method
    // too.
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
        // The inner block destroys the page dialog before the file dialog opens.
        TfrmPDFPaginaSelectie dlg(this);
        dlg.VanPagina = 1;
        dlg.TotPagina = Model.AantalPaginas;
        if (dlg.exec() != QDialog::Accepted)
            return;
        van = dlg.VanPagina;
        // A last page beyond the end is cut back: 12 asked of an 8-page report becomes 8.
        tot = std::min(dlg.TotPagina, Model.AantalPaginas);
    }
    QFileDialog save(this, "PDF opslaan als");
    save.setObjectName("PDFSaveDialog");
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.setFileMode(QFileDialog::AnyFile);
    save.setNameFilter("PDF bestanden (*.pdf)");
    // Added when the user types a name without an extension.
    save.setDefaultSuffix("pdf");
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.selectFile(QString::fromStdString(RapportNaam) + ".PDF");
    if (save.exec() != QDialog::Accepted || save.selectedFiles().isEmpty())
        return;
    // Errors are shown here because an exception must not travel through Qt's event loop.
    // EKolvarexception is caught first so that its ExtraText is shown as well.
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
    // Model belongs to the TReportRun base and is destroyed only after this body, so its lists can
    // still be emptied here.
    Model.Items.VrijAlles();
    Model.KolomTitels.VrijAlles();
}

void TPrevForm::ZetVergroting() {
    // Height over width, about 1.414 for A4. The cast matters: in whole numbers 297 / 210 would be
    // 1.
    const double a = static_cast<double>(Instellingen.PaperHeight) / Instellingen.PaperWidth;
    QScrollBar* vbar = ScrollBox->verticalScrollBar();
    QScrollBar* hbar = ScrollBox->horizontalScrollBar();
    vbar->setValue(0);
    hbar->setValue(0);
    QWidget* inner = ScrollBox->widget();
    const auto on = Qt::ScrollBarAlwaysOn, off = Qt::ScrollBarAlwaysOff;
    // Must run before the viewport is measured, since showing or hiding a bar changes its size.
    // The policies are fixed on or off, never as needed, so that a bar cannot appear because of
    // the layout and change the measurement it was based on.
    auto bars = [&](Qt::ScrollBarPolicy h, Qt::ScrollBarPolicy v) {
        ScrollBox->setHorizontalScrollBarPolicy(h);
        ScrollBox->setVerticalScrollBarPolicy(v);
        UpdateNow();
    };
    // The shadow has the sheet's size but lies 4 pixels further right and down. The 12 pixels that
    // the callers add to the content are 4 before the sheet, 4 of shadow and 4 after it.
    auto place = [&](int l, int w, int h, int innerW, int innerH) {
        inner->resize(innerW, innerH);
        Preview->setGeometry(l, 4, w, h);
        ShadowPanel->setGeometry(l + 4, 8, w, h);
    };
    // Four pixels per millimetre: portrait A4 becomes 840 by 1188. In a viewport 1000 wide the
    // left edge is 500 - 420 = 80; in a narrow one it stays at 4 and the content grows to 852, so
    // it can be scrolled.
    if (VergrotingsModus == 1) {
        btnVergroting->setToolTip("Vergroting is 100%");
        const int p = Instellingen.Orientation == poPortrait
                          ? 4 * Instellingen.PaperWidth
                          : RoundEven(4 * Instellingen.PaperWidth / a);
        bars(on, on);
        const int cw = ScrollBox->viewport()->width();
        const int l = std::max(4, RoundEven(cw * 0.5 - p * 0.5));
        place(l, p, RoundEven(p * a), std::max(cw, p + 12), RoundEven(p * a) + 12);
    } else if (VergrotingsModus == 2) {
        btnVergroting->setToolTip("Vergroting is vensterbreedte");
        bars(off, on);
        const int cw = ScrollBox->viewport()->width();
        // The width leads here: a viewport of 812 gives an A4 sheet 800 wide and 1131 high.
        const int p = cw - 12;
        place(4, p, static_cast<int>(p * a), cw, RoundEven(p * a) + 12);
    } else {
        btnVergroting->setToolTip("Vergroting is vensterhoogte");
        bars(on, off);
        const int cw = ScrollBox->viewport()->width(), ch = ScrollBox->viewport()->height();
        // The height leads here: a viewport 912 high and 1000 wide gives an A4 sheet 900 high and
        // 636 wide, centred from 182.
        const int q = ch - 12;
        const int l = std::max(4, RoundEven(cw * 0.5 - (q / a) * 0.5));
        place(l, static_cast<int>(q / a), q, std::max(cw, RoundEven(q / a) + 12), ch);
    }
    // Inches on screen divided by inches of paper, so it must come after the panel has its new
    // width. A4 shown 840 wide at 96 dpi gives 8.75 / 8.27, about 1.06.
    Metrics.Vergroting = (Preview->width() / static_cast<double>(Preview->logicalDpiX())) /
                         (Instellingen.PaperWidth / 25.4);
    Preview->update();
}

void TPrevForm::ToonStatus() {
    StatusPanel->setText("pagina " + QString::number(Model.GetoondePagina) + " van " +
                         QString::number(Model.AantalPaginas));
    // repaint draws before it returns, so the page count is visible even while the caller keeps
    // the event loop waiting.
    if (isVisible())
        repaint();
}

// Resets the mode without applying it: the panel keeps its old size until ZetVergroting is called.
void TPrevForm::WisPaginas() {
    Model.WisPaginas();
    VergrotingsModus = 2;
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

// This and the next three overrides replace the fixed sizes and the 96 dpi of a run without a
// window by those of the real panel, so the answers change with every ZetVergroting.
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
    // The stored position is applied at the first showing only; later ones keep where the user
    // left the window. Instellingen must therefore be filled before that. Sizes below the minimum
    // are raised to it, which happens to the default 640 by 480.
    if (!FGetoond) {
        FGetoond = true;
        setGeometry(Instellingen.RapWinLeft, Instellingen.RapWinTop,
                    std::max(Instellingen.RapWinWidth, minimumWidth()),
                    std::max(Instellingen.RapWinHeight, minimumHeight()));
    }
    QWidget::showEvent(e);
}

void TPrevForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A hidden window is not laid out. Because ZetVergroting resets both scroll bars, resizing a
    // visible window also returns to the top left of the page.
    if (isVisible())
        ZetVergroting();
}

void TPrevForm::closeEvent(QCloseEvent* e) {
    // Sent at every close, before the event is accepted. A receiver must not delete the form
    // directly, since this handler and Qt's event delivery are still running on it; deleteLater is
    // the way.
    emit Sluiten();
    e->accept();
}
