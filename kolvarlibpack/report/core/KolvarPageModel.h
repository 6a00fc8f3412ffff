#pragma once
// The pages of a report run as drawable items, and their composition: page header
// and footer, the selection and sort block of the first page, column titles on
// every page and page breaks. Lengths are millimetres from the content origin.
//
// @code
//   TPageModel m;
//   TReportSettings s;  s.ReportStyle = rpsSelecSort;  s.Overzichtnaam = "Lijst";
//   m.KolomTitel("Nummer", 0);
//   for (const Row& r : rows) {
//       m.PrintTekst(s, r.Nummer, 0);
//       m.VolgendeRegel(s);
//   }
// @endcode

#include "KolvarPaintItem.h"
#include "KolvarReportSettings.h"

#include <QDateTime>

#include <functional>
#include <string>

class TPageModel {
public:
    TPaintItemList Items;       // all items of all pages, in composition order
    TPaintItemList KolomTitels; // template of the column titles
    int GetoondePagina = 1;
    int AantalPaginas = 1;
    int HuidigePagina = 1;
    int PaginaNummer = 1;
    double HuidigeY = 0;
    double RegelHoogte = 3.8;
    std::string HuidigeFontNaam;
    std::uint8_t HuidigeFontGrootte = 9;
    TFontStyles HuidigeFontStijl = 0;
    bool KopGedaan = false;

    // Called after a new page has begun (page status, preview repaint, the
    // report's OnAfterNieuwePagina).
    std::function<void()> AfterNieuwePagina;
    // The time printed in page headers; replaceable so tests get fixed dates.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    // Item operations: each appends one item on the current page.
    void ZetFont(const std::string& naam, std::uint8_t grootte, TFontStyles stijl, TColor kleur);
    void ZetPenBreedte(double breedte);
    void TekenLijn(double x1, double y1, double x2, double y2);
    void TekstLinks(const std::string& tekst, double x, double y);
    void TekstRechts(const std::string& tekst, double x, double y);
    void NieuwePagina();

    // The line operations of a report.
    void KolomTitel(const std::string& titel, double x);
    void KolomTitelRechts(const std::string& titel, double x);
    void PrintTekst(const TReportSettings& s, const std::string& tekst, double x);
    void PrintTekstRechts(const TReportSettings& s, const std::string& tekst, double x);
    // As PrintTekst, shortened to end in "…" when it is wider than breedte mm in
    // the current font, so that it never runs into the next column.
    void PrintTekstIngekort(const TReportSettings& s, const std::string& tekst, double x,
                            double breedte);
    void VolgendeRegel(const TReportSettings& s);

    // Composition steps.
    void EersteKop(const TReportSettings& s);
    void PaginaKop(const TReportSettings& s);
    void SelectieSortering(const TReportSettings& s);
    void KolomTitelsOpPagina(const TReportSettings& s);

    // Frees the items of both lists and restores the start values (the font name
    // of the last font item stays).
    void WisPaginas();

    // "Arial" in the current size, black.
    void Bold() { ZetFont("Arial", HuidigeFontGrootte, fsBold, clBlack); }
    void Plain() { ZetFont("Arial", HuidigeFontGrootte, 0, clBlack); }

private:
    TPaintItem& Nieuw(int soort);
};

// The text shortened to at most breedte mm in Arial of that size and style, ending
// in "…" when anything was left out; measured with the font files the PDF embeds.
std::string PassendeTekst(const std::string& tekst, std::uint8_t grootte, TFontStyles stijl,
                          double breedte);

// The text every empty report shows.
inline const std::string kGeenGegevens = "Geen gegevens gevonden met deze selectie";
