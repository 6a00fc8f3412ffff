#include "kolvar_rap.h"

#include <QLabel>
#include <QToolButton>

#include <filesystem>

TKolvarreport::TKolvarreport(QObject* owner) : QObject(owner) {}

TKolvarreport::~TKolvarreport() {
    // A window the component still holds (kept for regeneration, or left by a
    // failed ending) goes with it; a preview the user has goes on its own.
    delete FPrevForm.data();
}

void TKolvarreport::SetOverzichtnaam(const std::string& v) {
    if (v == FSettings.Overzichtnaam)
        return;
    FSettings.Overzichtnaam = v;
    if (FPrevForm)
        FPrevForm->RapportNaam = v;
}

void TKolvarreport::SetPraktijknaam(const std::string& v) {
    if (v == FSettings.Praktijknaam)
        return;
    FSettings.Praktijknaam = v;
    if (FPrevForm)
        FPrevForm->PraktijkNaam = v;
}

void TKolvarreport::SetMaxDetailLevels(int v) {
    if (v <= 0)
        return;
    FSettings.MaxDetailLevels = v;
    FDetailLevel = v;
    if (FPrevForm)
        FPrevForm->btnLevelMin->setEnabled(v > 1);
}

void TKolvarreport::StartRapport() {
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
            if (self && self->OnAfterNieuwePagina)
                self->OnAfterNieuwePagina(self);
        };
    } else if (FEindeMislukt) {
        // A report whose printing failed is not the start of the next one.
        FPrevForm->WisPaginas();
    }
    FEindeMislukt = false;
    TPrevForm& w = *FPrevForm;
    w.Instellingen = FSettings;
    w.RapportNaam = FSettings.Overzichtnaam;
    w.PraktijkNaam = FSettings.Praktijknaam;
    w.setWindowTitle(QString::fromStdString(FSettings.Overzichtnaam));
    w.Preview->setCursor(FSettings.TestMode ? Qt::CrossCursor : Qt::ArrowCursor);
    for (QWidget* l : {w.Labelxis, w.XLabel, w.LabelMM1, w.Labelyis, w.YLabel, w.LabelMM2})
        l->setVisible(FSettings.TestMode);

    const int max = FSettings.MaxDetailLevels;
    w.btnLevelMin->setEnabled(max > 1 && FDetailLevel > 1);
    w.btnLevelPlus->setEnabled(max > 1 && FDetailLevel < max);
    w.btnProperties->setEnabled(w.RapportBron && w.RapportBron->HeeftEigenschappen);
    w.btnRefresh->setEnabled(w.RapportBron != nullptr);

    w.InitApparaat(true);
    w.ToonStatus();
    if (FSettings.DirectPrint || FSettings.PDFPrint) {
        w.hide();
    } else {
        w.showNormal();
        w.show();
        w.repaint();
    }
}

void TKolvarreport::KolomTitel(const std::string& Titel, double X) {
    if (FPrevForm)
        FPrevForm->Model.KolomTitel(Titel, X);
}

void TKolvarreport::KolomTitelRechts(const std::string& Titel, double X) {
    if (FPrevForm)
        FPrevForm->Model.KolomTitelRechts(Titel, X);
}

void TKolvarreport::PrintTekst(const std::string& Tekst, double X) {
    if (FPrevForm)
        FPrevForm->Model.PrintTekst(FSettings, Tekst, X);
}

void TKolvarreport::PrintTekstRechts(const std::string& Tekst, double X) {
    if (FPrevForm)
        FPrevForm->Model.PrintTekstRechts(FSettings, Tekst, X);
}

void TKolvarreport::PrintTekstIngekort(const std::string& Tekst, double X, double Breedte) {
    if (FPrevForm)
        FPrevForm->Model.PrintTekstIngekort(FSettings, Tekst, X, Breedte);
}

void TKolvarreport::VolgendeRegel() {
    if (FPrevForm)
        FPrevForm->Model.VolgendeRegel(FSettings);
}

void TKolvarreport::ZetFont(const std::string& naam, std::uint8_t grootte, TFontStyles stijl,
                            TColor kleur) {
    if (FPrevForm)
        FPrevForm->Model.ZetFont(naam, grootte, stijl, kleur);
}

void TKolvarreport::ZetPenBreedte(double breedte) {
    if (FPrevForm)
        FPrevForm->Model.ZetPenBreedte(breedte);
}

void TKolvarreport::TekenLijn(double x1, double y1, double x2, double y2) {
    if (FPrevForm)
        FPrevForm->Model.TekenLijn(x1, y1, x2, y2);
}

void TKolvarreport::TekstLinks(const std::string& tekst, double x, double y) {
    if (FPrevForm)
        FPrevForm->Model.TekstLinks(tekst, x, y);
}

void TKolvarreport::TekstRechts(const std::string& tekst, double x, double y) {
    if (FPrevForm)
        FPrevForm->Model.TekstRechts(tekst, x, y);
}

void TKolvarreport::NieuwePagina() {
    if (FPrevForm)
        FPrevForm->Model.NieuwePagina();
}

void TKolvarreport::EindeRapport() {
    if (!FPrevForm)
        return;
    TPrevForm* w = FPrevForm;
    TPageModel& m = w->Model;
    if (m.Items.Empty()) {
        m.EersteKop(FSettings);
        m.TekstLinks(kGeenGegevens, 0, m.HuidigeY);
    }

    std::error_code ec;
    const bool pdf = FSettings.PDFPrint && !FSettings.PDFFilePath.empty() &&
                     !FSettings.PDFFileName.empty() &&
                     std::filesystem::is_directory(FSettings.PDFFilePath, ec);
    if (pdf || (FSettings.DirectPrint && !FSettings.PDFPrint)) {
        FEindeMislukt = true; // until the pages are out
        if (pdf)
            w->MaakPDF(
                (std::filesystem::path(FSettings.PDFFilePath) / FSettings.PDFFileName).string(), 1,
                m.AantalPaginas);
        else
            w->DirectAfdrukken();
        FEindeMislukt = false;
        if (!pdf)
            w->Printer().SetCopies(1);
        FPrevForm = nullptr;
        delete w;
        return;
    }

    // Preview.
    if (w->isHidden()) {
        // PDF output was asked for but has nowhere to go: nothing to show either.
        if (!w->RapportBron) {
            FPrevForm = nullptr;
            delete w;
        }
        return;
    }
    if (m.AantalPaginas == 1)
        w->RepaintPreview();
    if (!w->RapportBron)
        FPrevForm = nullptr;
}
