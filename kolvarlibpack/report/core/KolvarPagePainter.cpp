/*
 * Replays the stored items page by page on a canvas, converting millimetres to pixels through the
 * mapping. Pictures of a page go first so that lines and text lie on top; the other items keep
 * their order, because font, pen and colour items change the canvas for whatever follows. Screen
 * and printer share this path and differ in mapping, white background, zoomed font height and the
 * page-break callback.
 */
#include "KolvarPagePainter.h"

#include <cfenv>
#include <cmath>

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The caller's rounding mode is put
// back afterwards.
int RoundEven(double v) {
    // nearbyint rounds in the current mode, which is to-nearest-even unless changed.
    const int old = std::fegetround();
    if (old != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    if (old != FE_TONEAREST)
        std::fesetround(old);
    return static_cast<int>(r);
}

// The margins shift the content within the sheet before scaling. With margin 10, x 15, 96 pixels
// per inch and zoom 2, Device gives 25 * 3.78 * 2, so 189.
TPaintMapping TPaintMapping::Screen(const TReportSettings& s, const TDeviceMetrics& m) {
    TPaintMapping p;
    p.NaarScherm = true;
    p.OffX = s.MargeLeft;
    p.OffY = s.MargeTop;
    p.Sx = m.SchermPxPerMmX;
    p.Sy = m.SchermPxPerMmY;
    p.Z = m.Vergroting;
    return p;
}

TPaintMapping TPaintMapping::Printer(const TReportSettings& s, const TDeviceMetrics& m) {
    // In millimetres, as Device adds offsets before scaling to pixels.
    const double e = s.SoortEtiketPrinter == epSLP120   ? 8
                     : s.SoortEtiketPrinter == epSLP220 ? 4
                                                        : 0;
    TPaintMapping p;
    p.NaarScherm = false;
    p.OffX = s.OffsetHorz + m.PrinterOffsetX;
    p.OffY = s.OffsetVert + e + m.PrinterOffsetY;
    p.Sx = m.PrinterPxPerMmX;
    p.Sy = m.PrinterPxPerMmY;
    p.Z = 1;
    return p;
}

namespace {

// Fits the picture in its box from the top-left corner, keeping its proportions. In a box of 200
// by 100, a 400 by 100 picture takes the full width and becomes 200 by 50, while a 100 by 100
// picture takes the full height and becomes 100 by 100.
void Picture(const TPaintItem& it, IKolvarCanvas& c, const TPaintMapping& m) {
    if (!it.Afbeelding || it.Afbeelding->isNull())
        return;
    const QPoint a = m.Device(it.X1, it.Y1);
    // BoxLTRB leaves out the right and bottom edge, so one pixel is added to include the far
    // corner.
    const QPoint b = m.Device(it.X2, it.Y2) + QPoint(1, 1);
    const double x1 = a.x(), y1 = a.y();
    double x2 = b.x(), y2 = b.y();
    const double bw = x2 - x1, bh = y2 - y1;
    const double w = it.Afbeelding->width(), h = it.Afbeelding->height();
    // Besides skipping empty boxes, this keeps the sizes positive, which the comparison by
    // cross-multiplication needs.
    if (bw <= 0 || bh <= 0)
        return;
    // bh / bw <= h / w, without dividing
    if (bh * w <= h * bw)
        x2 = RoundEven(x1 + bh * w / h);
    else
        y2 = RoundEven(y1 + bw * h / w);
    c.StretchDraw(BoxLTRB(a.x(), a.y(), static_cast<int>(x2), static_cast<int>(y2)),
                  *it.Afbeelding);
}

void Text(const TPaintItem& it, IKolvarCanvas& c, const TPaintMapping& m) {
    c.SetBrushStyle(bsClear);
    const int th = c.TextHeight("Wg");
    // A fifth of the text height goes below Y1, which puts Y1 near the baseline: height 20 gives a
    // box from 16 above to 4 below.
    const int d = RoundEven(0.2 * th);
    const QPoint p = m.Device(it.X1, it.Y1);
    const int tw = c.TextWidth(it.Tekst);
    // X1 is the left edge, the right edge or the centre of the text, depending on the kind. The
    // box is exactly as wide as the measured text, so left alignment serves all three.
    int left = p.x();
    if (it.Soort == pkTekstRechts)
        left = p.x() - tw;
    else if (it.Soort == pkTekstMidden)
        left = p.x() + tw / 2 - tw;
    c.TextRect(BoxLTRB(left, p.y() - th + d, left + tw, p.y() + d), it.Tekst,
               tfSingleLine | tfVCenter | tfLeft, false);
    c.SetBrushStyle(bsSolid);
}

void TextInBox(const TPaintItem& it, IKolvarCanvas& c, const TPaintMapping& m) {
    const QPoint a = m.Device(it.X1, it.Y1);
    const QPoint b = m.Device(it.X2, it.Y2);
    const QRect box = BoxLTRB(a.x(), a.y(), b.x(), b.y());
    // Put back at the end, since the brush colour also decides whether later triangles are filled.
    const TColor saved = c.BrushColor();
    // White stands for no fill: the text is then drawn transparently and what lies beneath stays
    // visible.
    const bool filled = it.Kleur != clWhite;
    if (filled) {
        c.SetBrushColor(it.Kleur);
        c.FillRect(box);
    }
    unsigned flags = tfSingleLine | tfNoPrefix;
    switch (it.VertUitlijning) {
    case 0:
        flags |= tfTop;
        break;
    case 3:
        flags |= tfBottom;
        break;
    default: // 1, and 2, which the PDF export also centres
        flags |= tfVCenter;
    }
    flags |= it.HorzUitlijning == 1 ? tfCenter : it.HorzUitlijning == 2 ? tfRight : tfLeft;
    c.TextRect(box, it.Tekst, flags, filled);
    c.SetBrushColor(saved);
}

} // namespace

void TekenPaginas(const TPaintItemList& items, IKolvarCanvas& c, const TPaintMapping& m, int van,
                  int tot, const std::function<void()>& nieuwePrinterPagina,
                  const QRect& schermVlak) {
    for (int p = van; p <= tot; ++p) {
        // Brush, text colour and font style start afresh on each page; pen settings, font name and
        // font size carry over from the page painted before.
        c.SetBrushStyle(bsSolid);
        c.SetBrushColor(clWhite);
        c.SetFontColor(clBlack);
        c.SetFontStyle(0);
        if (m.NaarScherm)
            c.FillRect(schermVlak);

        const std::vector<int>& page = items.ItemsOfPage(p);
        for (int i : page)
            if (items[i].Soort == pkAfbeelding)
                Picture(items[i], c, m);

        for (int i : page) {
            const TPaintItem& it = items[i];
            switch (it.Soort) {
            case pkFont:
                c.SetFontName(it.FontNaam);
                c.SetFontSize(it.FontGrootte - 1);
                c.SetFontSize(it.FontGrootte);
                // The zoom is applied to the height that follows from the point size just set, so
                // it does not build up over successive font items. Height 13 at zoom 1.5 is 19.5,
                // rounded to 20.
                if (m.NaarScherm)
                    c.SetFontHeight(RoundEven(c.FontHeight() * m.Z));
                c.SetFontStyle(it.FontStijl);
                c.SetFontColor(it.Kleur);
                break;
            case pkPenBreedte:
                // The horizontal scale serves lines in both directions: 0.3 mm is 7 pixels at 600
                // per inch and 1 at 96. A result of 0 still draws in Qt, as a one-pixel line.
                c.SetPenWidth(RoundEven(it.PenBreedte * m.Sx * m.Z));
                break;
            case pkTekstLinks:
            case pkTekstRechts:
            case pkTekstMidden:
                Text(it, c, m);
                break;
            case pkMoveTo:
                c.MoveTo(m.Device(it.X1, it.Y1));
                break;
            case pkLineTo:
                c.LineTo(m.Device(it.X1, it.Y1));
                break;
            case pkPaginaEinde:
                // The last page gets no break, so no blank sheet follows; the first sheet must
                // already have been started by the caller.
                if (!m.NaarScherm && p < tot && nieuwePrinterPagina)
                    nieuwePrinterPagina();
                break;
            case pkPenKleur:
                c.SetPenColor(it.Kleur);
                break;
            case pkPenStijl:
                c.SetPenStyle(it.PenStijl);
                break;
            case pkLijn:
                c.MoveTo(m.Device(it.X1, it.Y1));
                c.LineTo(m.Device(it.X2, it.Y2));
                break;
            case pkRechthoek: {
                const QPoint a = m.Device(it.X1, it.Y1);
                // One pixel more, so that the outline runs through the far corner itself despite
                // the exclusive edges.
                const QPoint b = m.Device(it.X2, it.Y2) + QPoint(1, 1);
                c.Rectangle(BoxLTRB(a.x(), a.y(), b.x(), b.y()));
                break;
            }
            case pkVulKleur:
                c.SetBrushColor(it.Kleur);
                break;
            case pkFontKleur:
                c.SetFontColor(it.Kleur);
                break;
            case pkDriehoek: {
                const std::vector<QPoint> pts = {m.Device(it.X1, it.Y1), m.Device(it.X2, it.Y2),
                                                 m.Device(it.X3, it.Y3)};
                // A white brush means outline only. The first point is repeated because a polyline
                // does not close itself.
                if (c.BrushColor() != clWhite)
                    c.Polygon(pts);
                else
                    c.Polyline({pts[0], pts[1], pts[2], pts[0]});
                break;
            }
            case pkEllips: {
                const QPoint a = m.Device(it.X1, it.Y1);
                const QPoint b = m.Device(it.X2, it.Y2);
                c.Ellipse(BoxLTRB(a.x(), a.y(), b.x(), b.y()));
                break;
            }
            case pkTekstInVak:
                TextInBox(it, c, m);
                break;
            case pkTekstBlok: {
                const QPoint a = m.Device(it.X1, it.Y1);
                const QPoint b = m.Device(it.X2, it.Y2);
                // Unlike the single-line kinds, this text wraps at the box width; lines beyond the
                // bottom edge are still drawn, as the Qt canvas does not clip.
                c.TextRect(BoxLTRB(a.x(), a.y(), b.x(), b.y()), it.Tekst,
                           tfWordBreak | tfNoPrefix | tfTop | tfLeft, false);
                break;
            }
            default: // pkLeeg, pkTitelRegel, pictures (done above)
                break;
            }
        }
    }
}
