/*
 * Passes report calls on to the model of the active run, which is either the component's own
 * output run or the one PreviewRun supplies. StartRapport picks the route, the text and drawing
 * calls fill the model, and EindeRapport delivers it as PDF, on the printer or to the preview.
 * FRun tells the routes apart: it is set for output and null for preview. Without a run the
 * drawing calls do nothing.
 */
#include "KolvarReportBase.h"

#include <filesystem>

TKolvarReportBase::~TKolvarReportBase() = default;

// The component's own run goes before the preview's; the result can be null, so callers test it.
TReportRun* TKolvarReportBase::Run() const {
    if (FRun)
        return FRun.get();
    return PreviewRun();
}

void TKolvarReportBase::SetOverzichtnaam(const std::string& v) {
    if (v == FSettings.Overzichtnaam)
        return;
    // Both places are updated, since a run already started has the name in a field of its own.
    FSettings.Overzichtnaam = v;
    if (TReportRun* r = Run())
        r->RapportNaam = v;
}

void TKolvarReportBase::SetPraktijknaam(const std::string& v) {
    if (v == FSettings.Praktijknaam)
        return;
    FSettings.Praktijknaam = v;
    if (TReportRun* r = Run())
        r->PraktijkNaam = v;
}

// Zero and negative values are ignored; a valid one also sets FDetailLevel to the new maximum
// before MaxDetailLevelsChanged is called.
void TKolvarReportBase::SetMaxDetailLevels(int v) {
    if (v <= 0)
        return;
    FSettings.MaxDetailLevels = v;
    FDetailLevel = v;
    MaxDetailLevelsChanged(v);
}

void TKolvarReportBase::AfterNieuwePagina() {
    if (OnAfterNieuwePagina)
        OnAfterNieuwePagina(this);
}

void TKolvarReportBase::StartRapport() {
    if (FSettings.DirectPrint || FSettings.PDFPrint) {
        StartOutput();
    } else {
        // An output run left by a failed report would be found by Run before the preview's, so it
        // has to go first.
        FRun.reset();
        StartPreview();
    }
}

void TKolvarReportBase::StartOutput() {
    // A report that failed to come out is not the start of the next one.
    FRun = std::make_unique<TReportRun>(KolvarPrinterPtr());
    TReportRun& r = *FRun;
    // The run is this component's own and goes before it: no guard needed.
    r.Model.AfterNieuwePagina = [this] { AfterNieuwePagina(); };
    r.Instellingen = FSettings;
    r.RapportNaam = FSettings.Overzichtnaam;
    r.PraktijkNaam = FSettings.Praktijknaam;
    r.InitApparaat(true);
}

void TKolvarReportBase::KolomTitel(const std::string& Titel, double X) {
    if (TReportRun* r = Run())
        r->Model.KolomTitel(Titel, X);
}

void TKolvarReportBase::KolomTitelRechts(const std::string& Titel, double X) {
    if (TReportRun* r = Run())
        r->Model.KolomTitelRechts(Titel, X);
}

void TKolvarReportBase::PrintTekst(const std::string& Tekst, double X) {
    if (TReportRun* r = Run())
        r->Model.PrintTekst(FSettings, Tekst, X);
}

void TKolvarReportBase::PrintTekstRechts(const std::string& Tekst, double X) {
    if (TReportRun* r = Run())
        r->Model.PrintTekstRechts(FSettings, Tekst, X);
}

void TKolvarReportBase::PrintTekstIngekort(const std::string& Tekst, double X, double Breedte) {
    if (TReportRun* r = Run())
        r->Model.PrintTekstIngekort(FSettings, Tekst, X, Breedte);
}

void TKolvarReportBase::VolgendeRegel() {
    if (TReportRun* r = Run())
        r->Model.VolgendeRegel(FSettings);
}

void TKolvarReportBase::ZetFont(const std::string& naam, std::uint8_t grootte, TFontStyles stijl,
                                TColor kleur) {
    if (TReportRun* r = Run())
        r->Model.ZetFont(naam, grootte, stijl, kleur);
}

void TKolvarReportBase::ZetPenBreedte(double breedte) {
    if (TReportRun* r = Run())
        r->Model.ZetPenBreedte(breedte);
}

void TKolvarReportBase::TekenLijn(double x1, double y1, double x2, double y2) {
    if (TReportRun* r = Run())
        r->Model.TekenLijn(x1, y1, x2, y2);
}

void TKolvarReportBase::TekstLinks(const std::string& tekst, double x, double y) {
    if (TReportRun* r = Run())
        r->Model.TekstLinks(tekst, x, y);
}

void TKolvarReportBase::TekstRechts(const std::string& tekst, double x, double y) {
    if (TReportRun* r = Run())
        r->Model.TekstRechts(tekst, x, y);
}

void TKolvarReportBase::NieuwePagina() {
    if (TReportRun* r = Run())
        r->Model.NieuwePagina();
}

void TKolvarReportBase::EindeRapport() {
    TReportRun* run = Run();
    if (!run)
        return;
    TPageModel& m = run->Model;
    // A report without items still gets EersteKop and the kGeenGegevens text, so the output is not
    // empty.
    if (m.Items.Empty()) {
        m.EersteKop(FSettings);
        m.TekstLinks(kGeenGegevens, 0, m.HuidigeY);
    }
    if (!FRun) {
        EndPreview();
        return;
    }

    std::error_code ec;
    // With the error code, a bad path gives false instead of an exception. PDFPrint goes before
    // DirectPrint: with both set and no usable folder, nothing is printed.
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
    // Reached only when no output step threw; after an exception the run stays until the next
    // start. The reference m is invalid from here on.
    FRun.reset();
}
