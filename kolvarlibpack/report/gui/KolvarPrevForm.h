#pragma once
// The window of a report run that is previewed: the run's page model and device
// metrics with the controls around them. Created by the report component for a
// preview only; frees itself when the user closes it.
//
// @code
//   auto* w = new TPrevForm(KolvarPrinterPtr());
//   w->Instellingen = settings;
//   w->InitApparaat(true);
//   ...compose into w->Model...
//   w->DirectAfdrukken();
//   delete w;
// @endcode

#include "KolvarReportRun.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QScrollArea;
class QFrame;
class QPushButton;
class QToolButton;
class TRapportBron;
class TKolvarKeys;

class TPrevForm : public QWidget, public TReportRun {
    Q_OBJECT
public:
    explicit TPrevForm(std::shared_ptr<IKolvarPrinterService> printer);
    ~TPrevForm() override;

    QWidget* RapportSpeedBar;
    QToolButton* btnVergroting;
    QToolButton* btnLevelMin;
    QToolButton* btnLevelPlus;
    QToolButton* btnProperties;
    QToolButton* btnRefresh;
    QToolButton* SBEerstePagina;
    QToolButton* SB1terug;
    QToolButton* SB1verder;
    QToolButton* SBLaatstePagina;
    QLabel* StatusPanel;
    QLabel *Labelxis, *XLabel, *LabelMM1, *Labelyis, *YLabel, *LabelMM2;
    QScrollArea* ScrollBox;
    QFrame* ShadowPanel;
    QWidget* Preview;
    QPushButton* btnOK;
    QPushButton* btnDrukAf;
    QPushButton* btnMaakPDF;
    TKolvarKeys* KolvarKeys;

    // Owned; freed with the window.
    std::unique_ptr<TRapportBron> RapportBron;

    // 1: 4 pixels per millimetre of paper width; 2: the page's width fits the
    // window; 3: its height fits.
    int VergrotingsModus = 2;
    // Sizes the page for the zoom mode and sets the zoom factor.
    void ZetVergroting();
    void btnVergrotingClick();
    void btnLevelMinClick();
    void btnLevelPlusClick();
    void btnPropertiesClick();
    void btnRefreshClick();
    // Pointer position in millimetres from the content origin (test mode).
    void PreviewMouseMove(QPoint at);
    // "pagina N van M", shown at once.
    void ToonStatus();
    void btnDrukAfClick();
    // The page range, then the file name; then the PDF.
    void btnMaakPDFClick();
    void SBEerstePaginaClick();
    void SB1terugClick();
    void SB1verderClick();
    void SBLaatstePaginaClick();
    // F3 and F4 turn the page; Escape closes the window.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    void FormKeyPress(QChar& key);
    // Clears the page model and the preview.
    void WisPaginas();
    void RepaintPreview() override;

signals:
    // The user closed the window; it is freed right after.
    void Sluiten();

protected:
    int PreviewWidth() const override;
    QSize PreviewSize() const override;
    int ScreenPpiX() const override;
    int ScreenPpiY() const override;
    void SetDrukAfEnabled(bool enabled) override;
    void UpdateNow() override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Set at the first show: restoring a minimised window keeps what the user made of it.
    bool FGetoond = false;
    void Regenereer(bool niveauGewijzigd);
    void PageDown();
    void PageUp();
};
