#pragma once
// What the report painter asks of a drawing surface (screen panel, printer page,
// image), and the implementation over a QPainter. Coordinates are device pixels.
//
// @code
//   QImage img(2480, 3508, QImage::Format_RGB32);
//   QPainter p(&img);
//   TKolvarQPainterCanvas canvas(p);
//   canvas.SetFontName("Arial");  canvas.SetFontSize(9);
//   canvas.TextRect(QRect(100, 100, canvas.TextWidth("Nummer"), canvas.TextHeight("Wg")),
//                   "Nummer", tfSingleLine | tfVCenter | tfLeft, false);
// @endcode

#include "KolvarPaintItem.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <string>
#include <vector>

class QPainter;

enum TBrushStyle { bsSolid, bsClear };

// Format flags of TextRect.
enum TTextFlag : unsigned {
    tfSingleLine = 1,
    tfVCenter = 2,
    tfTop = 4,
    tfBottom = 8,
    tfLeft = 16,
    tfCenter = 32,
    tfRight = 64,
    tfWordBreak = 128,
    tfNoPrefix = 256,
};

class IKolvarCanvas {
public:
    virtual ~IKolvarCanvas() = default;

    virtual void SetBrushStyle(TBrushStyle style) = 0;
    virtual void SetBrushColor(TColor color) = 0;
    virtual TColor BrushColor() const = 0;

    virtual void SetFontName(const std::string& name) = 0;
    virtual void SetFontSize(int points) = 0;
    // Character height in pixels (the size then follows from it).
    virtual void SetFontHeight(int pixels) = 0;
    virtual int FontHeight() const = 0;
    virtual void SetFontStyle(TFontStyles style) = 0;
    virtual void SetFontColor(TColor color) = 0;

    virtual void SetPenWidth(int pixels) = 0;
    virtual void SetPenStyle(int style) = 0;
    virtual void SetPenColor(TColor color) = 0;

    virtual int TextHeight(const std::string& text) = 0;
    virtual int TextWidth(const std::string& text) = 0;
    // Text in a box with tf flags, on a transparent or an opaque background.
    virtual void TextRect(const QRect& box, const std::string& text, unsigned flags,
                          bool opaque) = 0;
    virtual void TextOut(QPoint at, const std::string& text) = 0;

    virtual void MoveTo(QPoint p) = 0;
    virtual void LineTo(QPoint p) = 0;
    virtual void Rectangle(const QRect& r) = 0;
    virtual void FillRect(const QRect& r) = 0;
    virtual void Polygon(const std::vector<QPoint>& points) = 0;
    virtual void Polyline(const std::vector<QPoint>& points) = 0;
    virtual void Ellipse(const QRect& r) = 0;
    virtual void StretchDraw(const QRect& r, const QImage& picture) = 0;

    // Logical resolution of the device, pixels per inch.
    virtual int PixelsPerInchX() const = 0;
    virtual int PixelsPerInchY() const = 0;
};

// Rectangles here have an exclusive right and bottom edge, as the platform's:
// QRect(QPoint(l, t), QSize(r - l, b - t)).
QRect BoxLTRB(int left, int top, int right, int bottom);

class TKolvarQPainterCanvas : public IKolvarCanvas {
public:
    explicit TKolvarQPainterCanvas(QPainter& painter);

    void SetBrushStyle(TBrushStyle style) override;
    void SetBrushColor(TColor color) override;
    TColor BrushColor() const override { return FBrushColor; }
    void SetFontName(const std::string& name) override;
    void SetFontSize(int points) override;
    void SetFontHeight(int pixels) override;
    int FontHeight() const override;
    void SetFontStyle(TFontStyles style) override;
    void SetFontColor(TColor color) override { FFontColor = color; }
    void SetPenWidth(int pixels) override;
    void SetPenStyle(int style) override;
    void SetPenColor(TColor color) override;
    int TextHeight(const std::string& text) override;
    int TextWidth(const std::string& text) override;
    void TextRect(const QRect& box, const std::string& text, unsigned flags, bool opaque) override;
    void TextOut(QPoint at, const std::string& text) override;
    void MoveTo(QPoint p) override { FPenPos = p; }
    void LineTo(QPoint p) override;
    void Rectangle(const QRect& r) override;
    void FillRect(const QRect& r) override;
    void Polygon(const std::vector<QPoint>& points) override;
    void Polyline(const std::vector<QPoint>& points) override;
    void Ellipse(const QRect& r) override;
    void StretchDraw(const QRect& r, const QImage& picture) override;
    int PixelsPerInchX() const override;
    int PixelsPerInchY() const override;

    static QColor ToQColor(TColor c);
    // Puts pen, brush and font on the painter again, after it began on a new device.
    void ApplyState();

private:
    void ApplyPen();
    void ApplyBrush();
    void ApplyFont();

    QPainter& FPainter;
    TBrushStyle FBrushStyle = bsSolid;
    TColor FBrushColor = clWhite;
    TColor FFontColor = clBlack;
    TColor FPenColor = clBlack;
    int FPenWidth = 1;
    int FPenStyle = psSolid;
    QFont FFont;
    QPoint FPenPos;
};
