#include "kolvar_rap.h"

#include <QLabel>
#include <QToolButton>

#include <filesystem>

TKolvarreport::TKolvarreport(QObject* owner) : QObject(owner) {}

TKolvarreport::~TKolvarreport() {
    // A window the component still holds (kept for regeneration) goes with it; a
    // preview the user has goes on its own.
    delete FPrevForm.data();
}

TReportRun* TKolvarreport::Run() const {
    if (FRun)
        return FRun.get();
    return FPrevForm.data();
}

void TKolvarreport::SetOverzichtnaam(const std::string& v) {
    if (v == FSettings.Overzichtnaam)
        return;
    FSettings.Overzichtnaam = v;
    if (TReportRun* r = Run())
        r->RapportNaam = v;
}

void TKolvarreport::SetPraktijknaam(const std::string& v) {
    if (v == FSettings.Praktijknaam)
        return;
    FSettings.Praktijknaam = v;
    if (TReportRun* r = Run())
        r->PraktijkNaam = v;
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
    if (FSettings.DirectPrint || FSettings.PDFPrint)
        StartOutput();
    else
        StartPreview();
}

void TKolvarreport::StartOutput() {
    // A report that failed to come out is not the start of the next one.
    FRun = std::make_unique<TReportRun>(KolvarPrinterPtr());
    TReportRun& r = *FRun;
    QPointer<TKolvarreport> self(this);
    r.Model.AfterNieuwePagina = [self] {
        if (self && self->OnAfterNieuwePagina)
            self->OnAfterNieuwePagina(self);
    };
    r.Instellingen = FSettings;
    r.RapportNaam = FSettings.Overzichtnaam;
    r.PraktijkNaam = FSettings.Praktijknaam;
    r.InitApparaat(true);
}

void TKolvarreport::StartPreview() {
    FRun.reset();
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
    }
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
    w.showNormal();
    w.show();
    w.repaint();
}

void TKolvarreport::KolomTitel(const std::string& Titel, double X) {
    if (TReportRun* r = Run())
        r->Model.KolomTitel(Titel, X);
}

void TKolvarreport::KolomTitelRechts(const std::string& Titel, double X) {
    if (TReportRun* r = Run())
        r->Model.KolomTitelRechts(Titel, X);
}

void TKolvarreport::PrintTekst(const std::string& Tekst, double X) {
    if (TReportRun* r = Run())
        r->Model.PrintTekst(FSettings, Tekst, X);
}

void TKolvarreport::PrintTekstRechts(const std::string& Tekst, double X) {
    if (TReportRun* r = Run())
        r->Model.PrintTekstRechts(FSettings, Tekst, X);
}

void TKolvarreport::PrintTekstIngekort(const std::string& Tekst, double X, double Breedte) {
    if (TReportRun* r = Run())
        r->Model.PrintTekstIngekort(FSettings, Tekst, X, Breedte);
}

void TKolvarreport::VolgendeRegel() {
    if (TReportRun* r = Run())
        r->Model.VolgendeRegel(FSettings);
}

void TKolvarreport::ZetFont(const std::string& naam, std::uint8_t grootte, TFontStyles stijl,
                            TColor kleur) {
    if (TReportRun* r = Run())
        r->Model.ZetFont(naam, grootte, stijl, kleur);
}

void TKolvarreport::ZetPenBreedte(double breedte) {
    if (TReportRun* r = Run())
        r->Model.ZetPenBreedte(breedte);
}

void TKolvarreport::TekenLijn(double x1, double y1, double x2, double y2) {
    if (TReportRun* r = Run())
        r->Model.TekenLijn(x1, y1, x2, y2);
}

void TKolvarreport::TekstLinks(const std::string& tekst, double x, double y) {
    if (TReportRun* r = Run())
        r->Model.TekstLinks(tekst, x, y);
}

void TKolvarreport::TekstRechts(const std::string& tekst, double x, double y) {
    if (TReportRun* r = Run())
        r->Model.TekstRechts(tekst, x, y);
}

void TKolvarreport::NieuwePagina() {
    if (TReportRun* r = Run())
        r->Model.NieuwePagina();
}

void TKolvarreport::EindeRapport() {
    TReportRun* run = Run();
    if (!run)
        return;
    TPageModel& m = run->Model;
    if (m.Items.Empty()) {
        m.EersteKop(FSettings);
        m.TekstLinks(kGeenGegevens, 0, m.HuidigeY);
    }

    if (FRun) {
        std::error_code ec;
        const bool pdf = FSettings.PDFPrint && !FSettings.PDFFilePath.empty() &&
                         !FSettings.PDFFileName.empty() &&
                         std::filesystem::is_directory(FSettings.PDFFilePath, ec);
        // PDF output that has nowhere to go has nothing to show either.
        if (pdf)
            FRun->MaakPDF(
                (std::filesystem::path(FSettings.PDFFilePath) / FSettings.PDFFileName).string(), 1,
                m.AantalPaginas);
        else if (FSettings.DirectPrint && !FSettings.PDFPrint) {
            FRun->DirectAfdrukken();
            FRun->Printer().SetCopies(1);
        }
        FRun.reset();
        return;
    }

    // Preview.
    TPrevForm* w = FPrevForm;
    if (w->isHidden()) {
        // Its start failed before it was shown: nothing to show.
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
