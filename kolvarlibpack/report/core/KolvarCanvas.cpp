/*
 * Paints on a QPainter that someone else owns, while keeping its own copy of pen, brush and font.
 * Setters of these store the value and hand it to the painter at once, so a drawing call finds the
 * state already in place. The text colour is the exception: it is only stored, and the text calls
 * put it on as a temporary pen. Since the fields outlast the painter's own state, ApplyState can
 * restore pen, brush and font once the painter has begun on another device.
 */
#include "KolvarCanvas.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <cmath>

QRect BoxLTRB(int left, int top, int right, int bottom) {
    // Built from a size because QRect's two-corner constructor counts both corners as inside. Left
    // 10 and right 15 give width 5, covering pixels 10 to 14.
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

// The painter is held by reference and must outlive the canvas. It should already be active, as
// pen, brush and font are set on it here.
TKolvarQPainterCanvas::TKolvarQPainterCanvas(QPainter& painter) : FPainter(painter) {
    FFont = QFont(QStringLiteral("Arial"));
    FFont.setPointSize(10);
    ApplyPen();
    ApplyBrush();
    ApplyFont();
}

// Red sits in the lowest byte and blue in the third, the reverse of QRgb: 0x0000FF is red and
// 0xFF0000 is blue.
QColor TKolvarQPainterCanvas::ToQColor(TColor c) {
    if (c & 0x80000000u)
        return Qt::black; // system colours have no meaning on paper
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

void TKolvarQPainterCanvas::ApplyState() {
    ApplyPen();
    ApplyBrush();
    ApplyFont();
}

void TKolvarQPainterCanvas::ApplyPen() {
    QPen pen(ToQColor(FPenColor));
    pen.setWidth(FPenWidth);
    // Flat caps end a thick line exactly at its end points; Qt's default square cap would add half
    // the pen width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    switch (FPenStyle) {
    case psDash:
        pen.setStyle(Qt::DashLine);
        break;
    case psDot:
        pen.setStyle(Qt::DotLine);
        break;
    case psDashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case psDashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    case psClear:
        pen.setStyle(Qt::NoPen);
        break;
    // psSolid lands here, as does any number without a case above.
    default:
        pen.setStyle(Qt::SolidLine);
    }
    FPainter.setPen(pen);
}

void TKolvarQPainterCanvas::ApplyBrush() {
    // FBrushColor is left alone, so switching back to bsSolid brings the earlier fill colour back.
    if (FBrushStyle == bsClear)
        FPainter.setBrush(Qt::NoBrush);
    else
        FPainter.setBrush(ToQColor(FBrushColor));
}

void TKolvarQPainterCanvas::ApplyFont() {
    FPainter.setFont(FFont);
}

void TKolvarQPainterCanvas::SetBrushStyle(TBrushStyle style) {
    FBrushStyle = style;
    ApplyBrush();
}

void TKolvarQPainterCanvas::SetBrushColor(TColor color) {
    FBrushColor = color;
    ApplyBrush();
}

void TKolvarQPainterCanvas::SetFontName(const std::string& name) {
    FFont.setFamily(QString::fromStdString(name));
    ApplyFont();
}

void TKolvarQPainterCanvas::SetFontSize(int points) {
    // Qt rejects sizes of zero or less, hence the floor of 1. Setting points also clears the pixel
    // size, which FontHeight relies on to tell the two apart.
    FFont.setPointSize(points > 0 ? points : 1);
    ApplyFont();
}

void TKolvarQPainterCanvas::SetFontHeight(int pixels) {
    FFont.setPixelSize(pixels > 0 ? pixels : 1);
    ApplyFont();
}

int TKolvarQPainterCanvas::FontHeight() const {
    if (FFont.pixelSize() > 0)
        return FFont.pixelSize();
    // The size was given in points, 72 to the inch: 10 points at 96 pixels per inch is 13.33, so
    // 13.
    return static_cast<int>(std::lround(FFont.pointSizeF() * PixelsPerInchY() / 72.0));
}

void TKolvarQPainterCanvas::SetFontStyle(TFontStyles style) {
    FFont.setBold(style & fsBold);
    FFont.setItalic(style & fsItalic);
    FFont.setUnderline(style & fsUnderline);
    FFont.setStrikeOut(style & fsStrikeOut);
    ApplyFont();
}

void TKolvarQPainterCanvas::SetPenWidth(int pixels) {
    FPenWidth = pixels;
    ApplyPen();
}

void TKolvarQPainterCanvas::SetPenStyle(int style) {
    FPenStyle = style;
    ApplyPen();
}

void TKolvarQPainterCanvas::SetPenColor(TColor color) {
    FPenColor = color;
    ApplyPen();
}

int TKolvarQPainterCanvas::TextHeight(const std::string&) {
    // The string does not matter: this is ascent plus descent of the current font, measured at the
    // painter's device resolution.
    return QFontMetrics(FFont, FPainter.device()).height();
}

int TKolvarQPainterCanvas::TextWidth(const std::string& text) {
    return QFontMetrics(FFont, FPainter.device()).horizontalAdvance(QString::fromUtf8(text));
}

void TKolvarQPainterCanvas::TextRect(const QRect& box, const std::string& text, unsigned flags,
                                     bool opaque) {
    // Text larger than the box runs over its edges instead of being cut off. tfNoPrefix needs no
    // mapping, as Qt draws "&" literally unless told to show mnemonics.
    int qf = Qt::TextDontClip;
    if (flags & tfSingleLine)
        qf |= Qt::TextSingleLine;
    if (flags & tfWordBreak)
        qf |= Qt::TextWordWrap;
    // Top and left are the fallbacks, so tfTop and tfLeft are not tested; with conflicting flags
    // centring wins.
    qf |= (flags & tfVCenter)  ? Qt::AlignVCenter
          : (flags & tfBottom) ? Qt::AlignBottom
                               : Qt::AlignTop;
    qf |= (flags & tfCenter)  ? Qt::AlignHCenter
          : (flags & tfRight) ? Qt::AlignRight
                              : Qt::AlignLeft;
    // Qt draws text with the pen, so the text colour replaces the pen colour until restore;
    // without that, later lines would come out in the text colour.
    FPainter.save();
    FPainter.setPen(ToQColor(FFontColor));
    if (opaque) {
        FPainter.setBackgroundMode(Qt::OpaqueMode);
        FPainter.setBackground(ToQColor(FBrushColor));
    } else {
        FPainter.setBackgroundMode(Qt::TransparentMode);
    }
    FPainter.drawText(box, qf, QString::fromUtf8(text));
    FPainter.restore();
}

void TKolvarQPainterCanvas::TextOut(QPoint at, const std::string& text) {
    // The point is the top-left corner of the text, as on the platform.
    FPainter.save();
    FPainter.setPen(ToQColor(FFontColor));
    const QFontMetrics fm(FFont, FPainter.device());
    // Qt places text by its baseline, so the ascent is added: top 100 with ascent 12 puts the
    // baseline at 112.
    FPainter.drawText(QPoint(at.x(), at.y() + fm.ascent()), QString::fromUtf8(text));
    FPainter.restore();
}

void TKolvarQPainterCanvas::LineTo(QPoint p) {
    FPainter.drawLine(FPenPos, p);
    FPenPos = p;
}

void TKolvarQPainterCanvas::Rectangle(const QRect& r) {
    // With a one-pixel pen Qt's outline reaches one pixel beyond the given size, so a box 10 wide
    // is passed as 9 and covers exactly 10 pixels.
    FPainter.drawRect(QRect(r.topLeft(), QSize(r.width() - 1, r.height() - 1)));
}

void TKolvarQPainterCanvas::FillRect(const QRect& r) {
    // Uses the stored brush colour even while the brush style is bsClear.
    FPainter.fillRect(r, ToQColor(FBrushColor));
}

void TKolvarQPainterCanvas::Polygon(const std::vector<QPoint>& points) {
    FPainter.drawPolygon(points.data(), static_cast<int>(points.size()));
}

void TKolvarQPainterCanvas::Polyline(const std::vector<QPoint>& points) {
    FPainter.drawPolyline(points.data(), static_cast<int>(points.size()));
}

void TKolvarQPainterCanvas::Ellipse(const QRect& r) {
    FPainter.drawEllipse(r);
}

void TKolvarQPainterCanvas::StretchDraw(const QRect& r, const QImage& picture) {
    // The image is stretched to fill r; keeping its proportions is up to the caller.
    FPainter.drawImage(r, picture);
}

int TKolvarQPainterCanvas::PixelsPerInchX() const {
    return FPainter.device()->logicalDpiX();
}
int TKolvarQPainterCanvas::PixelsPerInchY() const {
    return FPainter.device()->logicalDpiY();
}
