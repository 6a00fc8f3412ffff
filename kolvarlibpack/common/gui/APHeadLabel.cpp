/*
 * Paints a one-line caption over a background of solid colour bands, with optional one-pixel lines
 * along the edges. The setters store a value and request a repaint, and paintEvent draws from the
 * stored values in the order background, edge lines, caption. BandColors supplies the band
 * colours, and Loaded replaces the look with the fixed defaults when FUseFixedColors is set.
 */
#include "APHeadLabel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// Red is in the lowest byte: 0x0000FF is red and 0xFF0000 is blue. Bits above the third byte are
// ignored.
QColor QColorFromTColor(TColor color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

TAPHeadLabel::TAPHeadLabel(QWidget* parent) : QWidget(parent) {
    QFont f = font();
    f.setBold(true);
    setFont(f);
}

void TAPHeadLabel::SetCaption(const QString& caption) {
    FCaption = caption;
    update();
}

void TAPHeadLabel::SetGradient(const TGradient& gradient) {
    FGradient = gradient;
    // A count of 0 would leave the background without bands, and a negative one would become a
    // huge reserve in BandColors.
    FGradient.ColorSteps = std::clamp(gradient.ColorSteps, 1, 255);
    update();
}

void TAPHeadLabel::SetBoundLines(TBoundLines lines) {
    FBoundLines = lines;
    update();
}

void TAPHeadLabel::SetBoundColor(TColor color) {
    FBoundColor = color;
    update();
}

void TAPHeadLabel::SetFontColor(TColor color) {
    FFontColor = color;
    update();
}

void TAPHeadLabel::SetMargin(int margin) {
    FMargin = margin;
    update();
}

void TAPHeadLabel::SetAlignment(TTextAlignmt alignment) {
    FAlignment = alignment;
    update();
}

// Overwrites colours and steps set earlier, so values that must survive are set after this call.
// The gradient's Style is kept.
void TAPHeadLabel::Loaded() {
    if (!FUseFixedColors)
        return;
    // Starting from the current font keeps the bold set in the constructor.
    QFont f = font();
    f.setFamily(QStringLiteral("Segoe UI"));
    f.setPointSize(9);
    setFont(f);
    FFontColor = DefaultFontColor;
    FBoundColor = DefaultBoundColor;
    FGradient.ColorSteps = DefaultColorSteps;
    FGradient.EndColor = DefaultEndColor;
    FGradient.StartColor = DefaultStartColor;
    update();
}

std::vector<QColor> TAPHeadLabel::BandColors(TColor from, TColor to, int steps) {
    const QColor a = QColorFromTColor(from), b = QColorFromTColor(to);
    // Rounded as the platform's Round does: halves to even.
    auto channel = [steps](int s, int e, int i) {
        return static_cast<int>(std::nearbyint(s + (e - s) * static_cast<double>(i) / steps));
    };
    std::vector<QColor> colors;
    colors.reserve(static_cast<std::size_t>(steps));
    // The last band stops one step short of the end colour: a channel from 0 to 100 in 4 steps
    // gives 0, 25, 50, 75.
    for (int i = 0; i < steps; ++i)
        colors.emplace_back(channel(a.red(), b.red(), i), channel(a.green(), b.green(), i),
                            channel(a.blue(), b.blue(), i));
    return colors;
}

QSize TAPHeadLabel::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(FCaption) + 2 * FMargin,
                 fontMetrics().height() + 4);
}

void TAPHeadLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    const TGradient& g = FGradient;
    if (g.Style == gsNone) {
        p.fillRect(rect(), QColorFromTColor(g.StartColor));
    } else {
        // Bands are always painted from the top or left, so for the opposite styles the two
        // colours are swapped instead.
        const bool forward = g.Style == gsTop || g.Style == gsLeft;
        const std::vector<QColor> colors = forward
                                               ? BandColors(g.StartColor, g.EndColor, g.ColorSteps)
                                               : BandColors(g.EndColor, g.StartColor, g.ColorSteps);
        const bool horizontalBands = g.Style == gsTop || g.Style == gsBottom;
        const int n = static_cast<int>(colors.size());
        const int length = horizontalBands ? h : w;
        for (int i = 0; i < n; ++i) {
            // Each band ends where the next begins, so rounding leaves no gaps: 10 pixels in 4
            // bands have edges 0, 2, 5, 7, 10. The product is 64-bit to avoid overflow.
            const int from = static_cast<int>(static_cast<long long>(i) * length / n);
            const int to = static_cast<int>(static_cast<long long>(i + 1) * length / n);
            // With more bands than pixels some have no width and are skipped.
            if (to <= from)
                continue;
            const QRect band =
                horizontalBands ? QRect(0, from, w, to - from) : QRect(from, 0, to - from, h);
            p.fillRect(band, colors[static_cast<std::size_t>(i)]);
        }
    }
    // Drawn after the background, which would otherwise cover the lines.
    const QColor bound = QColorFromTColor(FBoundColor);
    if (FBoundLines & blLeft)
        p.fillRect(0, 0, 1, h, bound);
    if (FBoundLines & blTop)
        p.fillRect(0, 0, w, 1, bound);
    if (FBoundLines & blRight)
        p.fillRect(w - 1, 0, 1, h, bound);
    if (FBoundLines & blBottom)
        p.fillRect(0, h - 1, w, 1, bound);

    int align = Qt::AlignVCenter | Qt::TextSingleLine;
    align |= FAlignment == taCenter  ? Qt::AlignHCenter
             : FAlignment == taRight ? Qt::AlignRight
                                     : Qt::AlignLeft;
    p.setPen(QColorFromTColor(FFontColor));
    p.setFont(font());
    // The margin is taken from the left only, so right-aligned text runs to the widget's edge.
    p.drawText(QRect(FMargin, 0, w - FMargin, h), align, FCaption);
}
