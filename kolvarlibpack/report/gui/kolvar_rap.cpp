#include "kolvar_rap.h"

#include <QLabel>
#include <QToolButton>

TKolvarreport::TKolvarreport(QObject* owner) : QObject(owner) {}

TKolvarreport::~TKolvarreport() {
    // A window the component still holds (kept for regeneration) goes with it; a
    // preview the user has goes on its own.
    delete FPrevForm.data();
}

void TKolvarreport::MaxDetailLevelsChanged(int v) {
    if (FPrevForm)
        FPrevForm->btnLevelMin->setEnabled(v > 1);
}

void TKolvarreport::AfterNieuwePagina() {
    if (OnAfterNieuwePagina)
        OnAfterNieuwePagina(this);
    TKolvarReportBase::AfterNieuwePagina();
}

void TKolvarreport::StartPreview() {
    if (!FPrevForm) {
        auto* w = new TPrevForm(KolvarPrinterPtr());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->RapportBron = std::move(FRapportBron);
        FPrevForm = w;
        // A closed window is freed: the report forgets it at once and composes
        // nothing more until the next StartRapport.
        connect(w, &TPrevForm::Sluiten, this, [this, w] {
            if (FPrevForm == w)
                FPrevForm = nullptr;
        });
        QPointer<TKolvarreport> self(this);
        w->Model.AfterNieuwePagina = [self, w] {
            w->ToonStatus();
            if (w->Model.HuidigePagina == 2)
                w->RepaintPreview();
            // The window may outlive the component.
            if (self)
                self->AfterNieuwePagina();
        };
    }
    const TReportSettings& s = Settings();
    TPrevForm& w = *FPrevForm;
    w.Instellingen = s;
    w.RapportNaam = s.Overzichtnaam;
    w.PraktijkNaam = s.Praktijknaam;
    w.setWindowTitle(QString::fromStdString(s.Overzichtnaam));
    w.Preview->setCursor(s.TestMode ? Qt::CrossCursor : Qt::ArrowCursor);
    for (QWidget* l : {w.Labelxis, w.XLabel, w.LabelMM1, w.Labelyis, w.YLabel, w.LabelMM2})
        l->setVisible(s.TestMode);

    const int max = s.MaxDetailLevels;
    w.btnLevelMin->setEnabled(max > 1 && DetailLevel() > 1);
    w.btnLevelPlus->setEnabled(max > 1 && DetailLevel() < max);
    w.btnProperties->setEnabled(w.RapportBron && w.RapportBron->HeeftEigenschappen);
    w.btnRefresh->setEnabled(w.RapportBron != nullptr);

    w.InitApparaat(true);
    w.ToonStatus();
    w.showNormal();
    w.show();
    w.repaint();
}

void TKolvarreport::EndPreview() {
    TPrevForm* w = FPrevForm;
    if (w->isHidden()) {
        // Its start failed before it was shown: nothing to show.
        if (!w->RapportBron) {
            FPrevForm = nullptr;
            delete w;
        }
        return;
    }
    if (w->Model.AantalPaginas == 1)
        w->RepaintPreview();
    if (!w->RapportBron)
        FPrevForm = nullptr;
}
