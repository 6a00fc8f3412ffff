/*
 * Checks the header label by reading its properties back and by rendering it off screen and
 * sampling pixels. Painting tests set gradient, bound lines and caption first, then let Paint()
 * size the label and return an image to compare. Colours go in as integers with red in the lowest
 * byte and come out as QRgb, so 0x0000FF is expected as Rgb(255, 0, 0). InkColumns() reduces a
 * rendered caption to its first and last dark column for the alignment checks.
 */
#include "APHeadLabel.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QRgb Rgb(int r, int g, int b) {
    return qRgb(r, g, b);
}

// grab() renders the widget without showing it, so no event loop is needed. RGB32 makes pixel()
// return fully opaque values, which can be compared directly with qRgb() results.
QImage Paint(TAPHeadLabel& bar, int w, int h) {
    bar.resize(w, h);
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(TAPHeadLabel, DefaultsOnCreation) {
    TAPHeadLabel bar;
    EXPECT_EQ(bar.Gradient().ColorSteps, 128);
    EXPECT_EQ(bar.Gradient().StartColor, 13753564u);
    EXPECT_EQ(bar.Gradient().EndColor, 12175560u);
    EXPECT_EQ(bar.Gradient().Style, gsTop);
    EXPECT_EQ(bar.BoundLines(), unsigned(blLeft | blTop | blRight | blBottom));
    EXPECT_EQ(bar.BoundColor(), 11123900u);
    EXPECT_EQ(bar.FontColor(), 4874336u);
    EXPECT_EQ(bar.Margin(), 5);
    EXPECT_EQ(bar.Alignment(), taLeft);
    EXPECT_TRUE(bar.UseFixedColors());
    EXPECT_TRUE(bar.font().bold());
    // Red is the low byte: 4874336 = 74 * 65536 + 96 * 256 + 96, so red 96, green 96, blue 74.
    EXPECT_EQ(QColorFromTColor(4874336), QColor(96, 96, 74));
    EXPECT_EQ(QColorFromTColor(11123900), QColor(188, 188, 169));
}

TEST(TAPHeadLabel, LoadedAppliesTheFixedLookButKeepsTheFontStyle) {
    TAPHeadLabel bar;
    // Colours, step count, style and font size set here all differ from the defaults, so a
    // property that Loaded() leaves alone can be told from one it overwrites.
    bar.SetGradient({0x0000FF, 0x00FF00, 10, gsLeft});
    bar.SetBoundColor(0xFF0000);
    bar.SetFontColor(0x123456);
    QFont f = bar.font();
    f.setItalic(true);
    f.setBold(false);
    f.setPointSize(20);
    bar.setFont(f);
    bar.Loaded();
    EXPECT_EQ(bar.Gradient().StartColor, 13753564u);
    EXPECT_EQ(bar.Gradient().EndColor, 12175560u);
    EXPECT_EQ(bar.Gradient().ColorSteps, 128);
    EXPECT_EQ(bar.Gradient().Style, gsLeft); // not one of the fixed colours
    EXPECT_EQ(bar.BoundColor(), 11123900u);
    EXPECT_EQ(bar.FontColor(), 4874336u);
    EXPECT_EQ(bar.font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(bar.font().pointSize(), 9);
    EXPECT_TRUE(bar.font().italic());
    EXPECT_FALSE(bar.font().bold());

    TAPHeadLabel own;
    // Has to be switched off before Loaded(), which would otherwise overwrite the gradient with
    // the fixed colours and 128 steps.
    own.SetUseFixedColors(false);
    own.SetGradient({0x0000FF, 0x00FF00, 10, gsLeft});
    own.Loaded();
    EXPECT_EQ(own.Gradient().StartColor, 0x0000FFu);
    EXPECT_EQ(own.Gradient().ColorSteps, 10);
}

// Ten steps over ten rows or columns: one band per line, colours easy to state.
struct StyleCase {
    TGradientStyle style;
    // True when the bands are stacked over the height (painted 30 x 10), false when they run
    // across the width (10 x 30).
    bool rows;
    QRgb first, last;
};

TEST(TAPHeadLabel, PaintsBandsPerStyle) {
    const QRgb start = Rgb(220, 220, 209), end = Rgb(200, 200, 185);
    const std::vector<StyleCase> cases = {
        // step i of 10: 220 - 2i, 209 - 2.4i (rounded); step 9 is 202, 187
        {gsTop, true, start, Rgb(202, 202, 187)},
        {gsBottom, true, end, Rgb(218, 218, 207)},
        {gsLeft, false, start, Rgb(202, 202, 187)},
        {gsRight, false, end, Rgb(218, 218, 207)},
    };
    for (const auto& c : cases) {
        TAPHeadLabel bar;
        // Bound lines would cover the corner pixels sampled below.
        bar.SetBoundLines(0);
        bar.SetGradient({13753564, 12175560, 10, c.style});
        const QImage img = c.rows ? Paint(bar, 30, 10) : Paint(bar, 10, 30);
        const QPoint firstPx = QPoint(0, 0);
        const QPoint lastPx = c.rows ? QPoint(29, 9) : QPoint(9, 29);
        EXPECT_EQ(img.pixel(firstPx), c.first) << c.style;
        EXPECT_EQ(img.pixel(lastPx), c.last) << c.style;
        // Step 5 of 10 is the midpoint, whichever way the run goes.
        const QPoint middle = c.rows ? QPoint(15, 5) : QPoint(5, 15);
        EXPECT_EQ(img.pixel(middle), Rgb(210, 210, 197)) << c.style;
    }
}

TEST(TAPHeadLabel, NoGradientFillsWithTheStartColour) {
    TAPHeadLabel bar;
    bar.SetBoundLines(0);
    bar.SetGradient({0x0000FF, 0x00FF00, 128, gsNone});
    const QImage img = Paint(bar, 20, 8);
    for (QPoint p : {QPoint(0, 0), QPoint(19, 7), QPoint(10, 4)})
        EXPECT_EQ(img.pixel(p), Rgb(255, 0, 0));
}

TEST(TAPHeadLabel, BoundLinesOnlyOnTheNamedEdges) {
    TAPHeadLabel bar;
    bar.SetGradient({0xFFFFFF, 0xFFFFFF, 1, gsNone});
    bar.SetBoundLines(blLeft | blBottom);
    const QImage img = Paint(bar, 40, 12);
    const QRgb bound = Rgb(188, 188, 169), white = Rgb(255, 255, 255);
    // Samples lie near the middle of each edge, because a corner pixel belongs to two edges and
    // could not tell which one was drawn.
    EXPECT_EQ(img.pixel(0, 5), bound);
    EXPECT_EQ(img.pixel(20, 11), bound);
    EXPECT_EQ(img.pixel(39, 5), white);
    EXPECT_EQ(img.pixel(20, 0), white);
}

// Columns of img that contain a pixel darker than the background.
std::pair<int, int> InkColumns(const QImage& img) {
    // Both stay -1 if no ink is found. Red below 160 separates the dark caption from the white
    // background and leaves out pale antialiased edge pixels.
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qRed(img.pixel(x, y)) < 160) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(TAPHeadLabel, CaptionAlignedWithMarginInTheFontColour) {
    TAPHeadLabel bar;
    bar.SetBoundLines(0);
    bar.SetGradient({0xFFFFFF, 0xFFFFFF, 1, gsNone});
    bar.SetCaption(QStringLiteral("Details"));
    bar.SetMargin(30);
    auto [l, r] = InkColumns(Paint(bar, 200, 20));
    EXPECT_GE(l, 30);
    EXPECT_LT(l, 34);
    EXPECT_LT(r, 100);

    bar.SetAlignment(taRight);
    std::tie(l, r) = InkColumns(Paint(bar, 200, 20));
    EXPECT_GT(l, 100);
    // The margin of 30 is not kept on the right side: the ink must reach the last 6 of 200
    // columns.
    EXPECT_GE(r, 194);

    bar.SetAlignment(taCenter);
    std::tie(l, r) = InkColumns(Paint(bar, 200, 20));
    EXPECT_NEAR((l + r) / 2.0, 30 + 170 / 2.0, 3.0); // centred within margin..right edge

    // The darkest ink is the font colour.
    const QImage img = Paint(bar, 200, 20);
    // Starting from white lets any ink replace it. The tolerance of 4 allows for antialiasing,
    // where even the darkest pixel may be slightly blended with the background.
    QRgb darkest = qRgb(255, 255, 255);
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) < qGray(darkest))
                darkest = img.pixel(x, y);
    EXPECT_NEAR(qRed(darkest), 96, 4);
    EXPECT_NEAR(qGreen(darkest), 96, 4);
    EXPECT_NEAR(qBlue(darkest), 74, 4);
}

} // namespace
