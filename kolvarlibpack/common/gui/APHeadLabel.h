#pragma once
// The library's caption bar: a one-line caption over a gradient background with
// optional one-pixel bound lines.
//
// @code
//   auto* bar = new TAPHeadLabel(panel);
//   bar->SetCaption("Details");
//   QFont f = bar->font(); f.setBold(true); bar->setFont(f);
//   bar->Loaded();   // after the properties are set: applies the fixed look
// @endcode

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

// A Windows colour value: red in the low byte, then green, then blue.
using TColor = std::uint32_t;
QColor QColorFromTColor(TColor color);

enum TGradientStyle { gsNone, gsBottom, gsLeft, gsRight, gsTop };

struct TGradient {
    TColor StartColor = 13753564;
    TColor EndColor = 12175560;
    int ColorSteps = 128; // 1..255
    TGradientStyle Style = gsTop;
};

enum TBoundLine : unsigned { blLeft = 1, blTop = 2, blRight = 4, blBottom = 8 };
using TBoundLines = unsigned; // an or-ed set of TBoundLine

enum TTextAlignmt { taCenter, taLeft, taRight };

class TAPHeadLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr TColor DefaultStartColor = 13753564;
    static constexpr TColor DefaultEndColor = 12175560;
    static constexpr TColor DefaultBoundColor = 11123900;
    static constexpr TColor DefaultFontColor = 4874336;
    static constexpr int DefaultColorSteps = 128;

    explicit TAPHeadLabel(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    const TGradient& Gradient() const { return FGradient; }
    void SetGradient(const TGradient& gradient);

    TBoundLines BoundLines() const { return FBoundLines; }
    void SetBoundLines(TBoundLines lines);

    TColor BoundColor() const { return FBoundColor; }
    void SetBoundColor(TColor color);

    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor color);

    int Margin() const { return FMargin; }
    void SetMargin(int margin);

    TTextAlignmt Alignment() const { return FAlignment; }
    void SetAlignment(TTextAlignmt alignment);

    bool UseFixedColors() const { return FUseFixedColors; }
    void SetUseFixedColors(bool on) { FUseFixedColors = on; }

    // Called once the window that carries the bar has set its properties: with
    // UseFixedColors the bar takes the library's own font and colours, keeping
    // only the font style.
    void Loaded();

    // The colour of each of the steps bands, in painting order.
    static std::vector<QColor> BandColors(TColor from, TColor to, int steps);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FCaption;
    TGradient FGradient;
    TBoundLines FBoundLines = blLeft | blTop | blRight | blBottom;
    TColor FBoundColor = DefaultBoundColor;
    TColor FFontColor = DefaultFontColor;
    int FMargin = 5;
    TTextAlignmt FAlignment = taLeft;
    bool FUseFixedColors = true;
};
