/*
 * Composes report lines into a flat list of paint items, each marked with its page; nothing is
 * drawn here. For the rpsSelecSort style, the first printed text triggers the page header,
 * selection block and column titles, and later texts go at the shared HuidigeY. VolgendeRegel
 * moves that position down and, once the page is full, starts a new one with header and titles
 * repeated. Column titles must therefore be registered before the first text to appear on page
 * one.
 */
#include "KolvarPageModel.h"

#include "KolvarCurrency.h"
#include "KolvarPdfExport.h"

#include <QString>

// Drops characters from the end until the rest plus the ellipsis fits. A width too small for even
// the ellipsis gives an empty string.
std::string PassendeTekst(const std::string& tekst, std::uint8_t grootte, TFontStyles stijl,
                          double breedte) {
    // Built on the first call and shared by all later ones, so the fonts are not set up again for
    // each text.
    static const TPdfFontCache cache;
    // Bold italic has to be tested first, or it would be measured as plain bold.
    const int font = (stijl & fsBold) && (stijl & fsItalic) ? 3
                     : (stijl & fsBold)                     ? 1
                     : (stijl & fsItalic)                   ? 2
                                                            : 0;
    const auto mm = [&](const QString& t) {
        // Takes 96ths of an inch to millimetres: 192 becomes 50.8.
        return cache.TextWidth(font, grootte, t.toStdString()) * 25.4 / 96;
    };
    QString t = QString::fromStdString(tekst);
    if (mm(t) <= breedte)
        return tekst;
    const QString ellipsis = QStringLiteral("\u2026");
    while (!t.isEmpty()) {
        // A character outside the basic plane takes two UTF-16 units; both go together, as half a
        // pair has no valid UTF-8 form.
        t.chop(t.size() >= 2 && t.back().isLowSurrogate() ? 2 : 1);
        // Trimming keeps a space from standing before the ellipsis: "Jan Smit" cut to "Jan "
        // becomes "Jan…".
        const QString kort = t.trimmed() + ellipsis;
        if (mm(kort) <= breedte)
            return kort.toStdString();
    }
    return mm(ellipsis) <= breedte ? ellipsis.toStdString() : std::string();
}

TPaintItem& TPageModel::Nieuw(int soort) {
    TPaintItem& it = Items.NieuwItem();
    it.Soort = soort;
    it.Pagina = HuidigePagina;
    return it;
}

void TPageModel::ZetFont(const std::string& naam, std::uint8_t grootte, TFontStyles stijl,
                         TColor kleur) {
    TPaintItem& it = Nieuw(pkFont);
    it.FontNaam = naam;
    it.FontGrootte = grootte;
    it.FontStijl = stijl;
    it.Kleur = kleur;
    // Remembered because Bold and Plain reuse the size, and PrintTekstIngekort measures with size
    // and style.
    HuidigeFontNaam = naam;
    HuidigeFontGrootte = grootte;
    HuidigeFontStijl = stijl;
}

void TPageModel::ZetPenBreedte(double breedte) {
    Nieuw(pkPenBreedte).PenBreedte = breedte;
}

void TPageModel::TekenLijn(double x1, double y1, double x2, double y2) {
    TPaintItem& it = Nieuw(pkLijn);
    it.X1 = x1;
    it.Y1 = y1;
    it.X2 = x2;
    it.Y2 = y2;
}

void TPageModel::TekstLinks(const std::string& tekst, double x, double y) {
    TPaintItem& it = Nieuw(pkTekstLinks);
    it.Tekst = tekst;
    it.X1 = x;
    it.Y1 = y;
}

void TPageModel::TekstRechts(const std::string& tekst, double x, double y) {
    TPaintItem& it = Nieuw(pkTekstRechts);
    it.Tekst = tekst;
    it.X1 = x;
    it.Y1 = y;
}

void TPageModel::NieuwePagina() {
    // Added before the counter rises, so the page end belongs to the page it closes.
    Nieuw(pkPaginaEinde);
    HuidigeY = 0;
    ++HuidigePagina;
    ++PaginaNummer;
    if (HuidigePagina > AantalPaginas)
        AantalPaginas = HuidigePagina;
    // Runs when the counters and HuidigeY are already those of the new page, but before
    // VolgendeRegel adds the header, so items added here precede it.
    if (AfterNieuwePagina)
        AfterNieuwePagina();
}

void TPageModel::KolomTitel(const std::string& titel, double x) {
    // Kept as a template: KolomTitelsOpPagina copies kind, text and X1, but takes page and height
    // from the moment of placing.
    TPaintItem& it = KolomTitels.NieuwItem();
    it.Soort = pkTekstLinks;
    it.Pagina = HuidigePagina;
    it.X1 = x;
    it.Y1 = HuidigeY;
    it.Tekst = titel;
}

void TPageModel::KolomTitelRechts(const std::string& titel, double x) {
    TPaintItem& it = KolomTitels.NieuwItem();
    it.Soort = pkTekstRechts;
    it.Pagina = HuidigePagina;
    it.X1 = x;
    it.Y1 = HuidigeY;
    it.Tekst = titel;
}

void TPageModel::PrintTekst(const TReportSettings& s, const std::string& tekst, double x) {
    if (s.ReportStyle != rpsSelecSort)
        return;
    EersteKop(s);
    TekstLinks(tekst, x, HuidigeY);
}

void TPageModel::PrintTekstRechts(const TReportSettings& s, const std::string& tekst, double x) {
    if (s.ReportStyle != rpsSelecSort)
        return;
    EersteKop(s);
    TekstRechts(tekst, x, HuidigeY);
}

void TPageModel::PrintTekstIngekort(const TReportSettings& s, const std::string& tekst, double x,
                                    double breedte) {
    if (s.ReportStyle != rpsSelecSort)
        return;
    // The header first: it leaves the font the text is measured in.
    EersteKop(s);
    TekstLinks(PassendeTekst(tekst, HuidigeFontGrootte, HuidigeFontStijl, breedte), x, HuidigeY);
}

void TPageModel::VolgendeRegel(const TReportSettings& s) {
    if (s.ReportStyle != rpsSelecSort)
        return;
    HuidigeY += RegelHoogte;
    const double h = s.UsableHeight();
    // With a header there is also a footer, whose rule lies 1.5 rows above h (5.7 mm at row height
    // 3.8), so rows stop 10 mm early. A row exactly on the limit still fits.
    const bool vol = s.HasHeaderText() ? HuidigeY > h - 10 : HuidigeY > h;
    if (vol) {
        // The order matters: NieuwePagina sets HuidigeY to 0, the header moves it below itself,
        // and the titles start from there.
        NieuwePagina();
        PaginaKop(s);
        KolomTitelsOpPagina(s);
    }
}

void TPageModel::EersteKop(const TReportSettings& s) {
    if (s.ReportStyle != rpsSelecSort || KopGedaan)
        return;
    // Selection block after header, as both set HuidigeY outright and the last one counts; the
    // titles then continue below it.
    PaginaKop(s);
    SelectieSortering(s);
    KolomTitelsOpPagina(s);
    KopGedaan = true;
}

namespace {
std::string Joined(const std::string& a, const std::string& b) {
    // The dash appears only between two filled parts: "A" and "" give "A".
    return !a.empty() && !b.empty() ? a + " - " + b : a + b;
}
} // namespace

void TPageModel::PaginaKop(const TReportSettings& s) {
    if (!s.HasHeaderText())
        return;
    const double w = s.UsableWidth();
    const double h = s.UsableHeight();
    const double rh = RegelHoogte;
    Bold();
    TekstLinks(Joined(s.Applicatienaam, s.Overzichtnaam), 0, 3.0);
    // The label ends left of the date by a distance that grows with the font: 28.8 mm from the
    // right edge at size 9.
    TekstRechts("Datum:", w - HuidigeFontGrootte / 10.0 * 32, 3.0);
    Plain();
    TekstRechts(FormatDateTime("dd-mm-yyyy   hh:nn", Clock(), DefaultFormatSettings()), w, 3.0);
    TekstLinks(Joined(s.Licentie, s.Gebruiker), 0, h);
    TekstRechts("Pagina: " + std::to_string(PaginaNummer), w, h);
    ZetPenBreedte(0.3);
    TekenLijn(0, h - 1.5 * rh, w, h - 1.5 * rh);
    HuidigeY = 3 * rh;
}

// Rows are counted from the top of the page, not from HuidigeY, so this suits only the first page.
// With two selection lines, one sort line and row height 3.8, the texts stand at 11.4, 15.2 and
// 19, the lower rule at 21, and HuidigeY becomes 26.6. When both lists are empty HuidigeY stays as
// the header left it.
void TPageModel::SelectieSortering(const TReportSettings& s) {
    const int ns = static_cast<int>(s.Selectie.size());
    const int no = static_cast<int>(s.Sortering.size());
    if (ns == 0 && no == 0)
        return;
    const double rh = RegelHoogte;
    const double w = s.UsableWidth();
    if (ns > 0) {
        Bold();
        TekstLinks("Selectie", 0, 3 * rh);
        TekstLinks(":", 20, 3 * rh);
        Plain();
        for (int i = 0; i < ns; ++i)
            TekstLinks(s.Selectie[static_cast<size_t>(i)], 22, (i + 3) * rh);
    }
    if (no > 0) {
        Bold();
        TekstLinks("Sortering", 0, (ns + 3) * rh);
        TekstLinks(":", 20, (ns + 3) * rh);
        Plain();
        for (int i = 0; i < no; ++i)
            TekstLinks(s.Sortering[static_cast<size_t>(i)], 22, (ns + 3 + i) * rh);
    }
    ZetPenBreedte(0.3);
    TekenLijn(0, 2 * rh, w, 2 * rh);
    const double onder = (ns + no + 2) * rh + 2;
    TekenLijn(0, onder, w, onder);
    HuidigeY = (ns + no + 4) * rh;
}

void TPageModel::KolomTitelsOpPagina(const TReportSettings& s) {
    if (KolomTitels.Empty())
        return;
    Bold();
    for (int i = 0; i < KolomTitels.Count(); ++i) {
        const TPaintItem& t = KolomTitels[i];
        // A pkTitelRegel entry draws nothing; it moves the titles after it one row down.
        if (t.Soort == pkTitelRegel) {
            HuidigeY += RegelHoogte;
            continue;
        }
        TPaintItem& it = Nieuw(t.Soort);
        it.X1 = t.X1;
        it.Y1 = HuidigeY;
        it.Tekst = t.Tekst;
    }
    // From a title row at 11.4 with row height 3.8, the rule comes at 13.3 and the first data row
    // at 17.1.
    HuidigeY += 0.5 * RegelHoogte;
    ZetPenBreedte(0.3);
    TekenLijn(0, HuidigeY, s.UsableWidth(), HuidigeY);
    Plain();
    HuidigeY += RegelHoogte;
}

// Column titles go too, so they must be registered again before the next run. Clock and
// AfterNieuwePagina stay set.
void TPageModel::WisPaginas() {
    Items.VrijAlles();
    KolomTitels.VrijAlles();
    GetoondePagina = 1;
    AantalPaginas = 1;
    HuidigePagina = 1;
    PaginaNummer = 1;
    HuidigeY = 0;
    RegelHoogte = 3.8;
    HuidigeFontGrootte = 9;
    HuidigeFontStijl = 0;
    KopGedaan = false;
}
