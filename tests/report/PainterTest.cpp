// The painter on the test printer: text boxes, lines, pictures, the label-printer
// shift, page ends and print jobs. At 254 dots per inch a millimetre is 10 pixels.

#include "ReportTestSupport.h"

#include "KolvarReportRun.h"

#include <QFontMetrics>
#include <QPainter>

#include <memory>

namespace {

// Prints small hand-made pages on a test printer and checks the recorded drawing operations, in
// many tests also the pixels of the rendered page. A test puts items into run->Model, through its
// methods or directly with NieuwItem; PrintFirstPage then prints the job and hands back the
// operations of page 1, which Of filters by name. Expected positions follow from 10 pixels per
// millimetre and margins of 10 mm, so model point (20, 30) lands on (300, 400). The items must be
// in the model before PrintFirstPage, which expects one job on the printer.
constexpr int kDpi = 254;

class Painter : public testing::Test {
protected:
    // Tests that print several cases call this again per case: it replaces printer and run, which
    // keeps PrintFirstPage at one job and makes Jobs[0] the job of the current case.
    void SetUp() override {
        printer = std::make_shared<TKolvarTestPrinter>();
        TTestPrinterInfo info;
        info.DpiX = info.DpiY = kDpi;
        printer->AddPrinter(info);
        run = std::make_unique<TReportRun>(printer);
        run->InitApparaat(true);
    }

    // Prints all pages and returns the operations of page 1.
    const std::vector<TCanvasOp>& PrintFirstPage() {
        // The returned reference points into printer->Jobs, so it holds until SetUp replaces the
        // printer.
        run->DirectAfdrukken();
        EXPECT_EQ(printer->Jobs.size(), 1u);
        return printer->Jobs.back().Ops.at(0);
    }
    static std::vector<TCanvasOp> Of(const std::vector<TCanvasOp>& ops, const std::string& op) {
        std::vector<TCanvasOp> out;
        for (const TCanvasOp& o : ops)
            if (o.Op == op)
                out.push_back(o);
        return out;
    }
    static QFontMetrics Metrics9pt(TFontStyles style = 0) {
        // 10000 dots per metre is 254 dots per inch, as on the test printer, so widths measured
        // here match printed boxes pixel for pixel. The image is built once, on the first call.
        static QImage device = [] {
            QImage i(10, 10, QImage::Format_RGB32);
            i.setDotsPerMeterX(10000);
            i.setDotsPerMeterY(10000);
            return i;
        }();
        QFont f("Arial");
        f.setPointSize(9);
        f.setBold(style & fsBold);
        return QFontMetrics(f, &device);
    }
    static bool Dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

    std::shared_ptr<TKolvarTestPrinter> printer;
    std::unique_ptr<TReportRun> run;
};

TEST_F(Painter, TextBoxesLeftRightAndCentredAroundTheBaseline) {
    const QFontMetrics fm = Metrics9pt();
    // A text of odd pixel width for the centred case.
    std::string odd;
    // With an odd width the half is not a whole pixel, which shows how the painter rounds: a width
    // of 31 must give 15 pixels right of the centre and 16 left of it. Widths depend on the font
    // found, hence several candidates.
    for (const char* t : {"Wg", "Nummer", "i", "ii", "Pagina", "Afwijkendeprijs", "x", "Wgx"})
        if (fm.horizontalAdvance(t) % 2 == 1) {
            odd = t;
            break;
        }
    ASSERT_FALSE(odd.empty());

    TPageModel& m = run->Model;
    m.ZetFont("Arial", 9, 0, clBlack);
    m.TekstLinks("Nummer", 20, 30);
    m.TekstRechts("Afwijkendeprijs", 190, 40);
    TPaintItem& mid = m.Items.NieuwItem();
    mid.Soort = pkTekstMidden;
    mid.Pagina = 1;
    mid.X1 = 100;
    mid.Y1 = 50;
    mid.Tekst = odd;

    const std::vector<TCanvasOp> texts = Of(PrintFirstPage(), "text");
    ASSERT_EQ(texts.size(), 3u);
    const int th = fm.height();
    // A fifth of the text height lies below the baseline. With a height of 37, d is 7 (7.4
    // rounded), so a baseline at 400 gives a box from 370 to 407.
    const int d = RoundEven(0.2 * th);
    struct Expect {
        int left, right, baseline;
    };
    const int wN = fm.horizontalAdvance("Nummer");
    const int wA = fm.horizontalAdvance("Afwijkendeprijs");
    const int wO = fm.horizontalAdvance(QString::fromStdString(odd));
    const Expect want[] = {{300, 300 + wN, 400},
                           {2000 - wA, 2000, 500},
                           {1100 + (wO - 1) / 2 - wO, 1100 + (wO - 1) / 2, 600}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i].Text);
        const QRect& b = texts[i].Box;
        EXPECT_EQ(b.left(), want[i].left);
        // left() + width() is the edge just past the box; QRect::right() would be one pixel less.
        EXPECT_EQ(b.left() + b.width(), want[i].right);
        EXPECT_EQ(b.top(), want[i].baseline - th + d);
        EXPECT_EQ(b.top() + b.height(), want[i].baseline + d);
        EXPECT_EQ(texts[i].Flags, unsigned(tfSingleLine | tfVCenter | tfLeft));
        EXPECT_EQ(texts[i].FontName, "Arial");
    }
    // Ink of the right-aligned text ends at its X, sits on its baseline.
    const QImage& page = printer->Jobs[0].Pages[0];
    int inkRight = -1, inkBottomOfA = -1;
    for (int x = 2000 - wA; x < 2010; ++x)
        for (int y = 500 - th; y < 500 + th; ++y)
            if (Dark(page, x, y)) {
                inkRight = std::max(inkRight, x);
                // Only the first ten columns count, the foot of the "A": the j and p further on
                // reach below the baseline.
                if (x < 2000 - wA + 10)
                    inkBottomOfA = std::max(inkBottomOfA, y);
            }
    EXPECT_GE(inkRight, 1990);
    EXPECT_LT(inkRight, 2001);
    EXPECT_NEAR(inkBottomOfA, 500, 2); // "A" stands on the baseline
}

TEST_F(Painter, LinesUseThePenWidthInDevicePixels) {
    TPageModel& m = run->Model;
    m.ZetPenBreedte(0.3);
    m.TekenLijn(0, 50, 100, 50);
    m.ZetPenBreedte(0.5); // 5 pixels
    m.TekenLijn(20, 100, 20, 150);
    const std::vector<TCanvasOp> lines = Of(PrintFirstPage(), "line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Points, (std::vector<QPoint>{{100, 600}, {1100, 600}}));
    EXPECT_EQ(lines[0].PenWidth, 3);
    EXPECT_EQ(lines[1].Points, (std::vector<QPoint>{{300, 1100}, {300, 1600}}));
    EXPECT_EQ(lines[1].PenWidth, 5);
    const QImage& page = printer->Jobs[0].Pages[0];
    int dark = 0;
    // The scan of 20 pixels is wider than the pen, so a line that is too thick shows as a higher
    // count.
    for (int y = 590; y < 610; ++y)
        dark += Dark(page, 600, y);
    EXPECT_EQ(dark, 3);
    dark = 0;
    for (int x = 290; x < 310; ++x)
        dark += Dark(page, x, 1300);
    EXPECT_EQ(dark, 5);
    EXPECT_FALSE(Dark(page, 1105, 600));
    EXPECT_FALSE(Dark(page, 95, 600));
}

TEST_F(Painter, PicturesKeepTheirAspectInTheTopLeftCorner) {
    struct Case {
        int w, h;
        QRect box; // expected device box
    };
    // The 50 mm box is 501 pixels wide with its extra pixel: a 2:1 picture gets
    // 501 x 250.5, rounded to even 250; a 1:2 one the other way round.
    for (const Case& c :
         {Case{200, 100, BoxLTRB(100, 100, 601, 350)}, Case{100, 200, BoxLTRB(100, 100, 350, 601)},
          Case{300, 300, BoxLTRB(100, 100, 601, 601)}}) {
        SCOPED_TRACE(c.w);
        SetUp();
        TPaintItem& it = run->Model.Items.NieuwItem();
        it.Soort = pkAfbeelding;
        it.Pagina = 1;
        it.X2 = 50;
        it.Y2 = 50;
        it.Afbeelding = std::make_unique<QImage>(c.w, c.h, QImage::Format_RGB32);
        it.Afbeelding->fill(Qt::red);
        const std::vector<TCanvasOp> pics = Of(PrintFirstPage(), "picture");
        ASSERT_EQ(pics.size(), 1u);
        EXPECT_EQ(pics[0].Box, c.box);
        const QImage& page = printer->Jobs[0].Pages[0];
        EXPECT_EQ(page.pixelColor(c.box.left() + 2, c.box.top() + 2), QColor(Qt::red));
        EXPECT_EQ(page.pixelColor(c.box.right() - 2, c.box.bottom() - 2), QColor(Qt::red));
        EXPECT_EQ(page.pixelColor(c.box.right() + 3, c.box.bottom() + 3), QColor(Qt::white));
    }
}

TEST_F(Painter, PicturesArePaintedBeforeEverythingElseOfTheirPage) {
    TPageModel& m = run->Model;
    // The line is added before the picture, yet the picture must come first in the operations;
    // painted in item order it could cover what was drawn earlier.
    m.TekenLijn(0, 10, 50, 10);
    TPaintItem& it = m.Items.NieuwItem();
    it.Soort = pkAfbeelding;
    it.Pagina = 1;
    it.X2 = it.Y2 = 20;
    it.Afbeelding = std::make_unique<QImage>(10, 10, QImage::Format_RGB32);
    const std::vector<TCanvasOp>& ops = PrintFirstPage();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0].Op, "picture");
    EXPECT_EQ(Of(ops, "line").size(), 1u);
}

// The SLP kinds shift the printed line down, by 80 pixels (8 mm) for epSLP120 and 40 (4 mm) for
// epSLP220. The other kinds leave it at 600, the 10 mm margin plus 50 mm.
TEST_F(Painter, LabelPrintersMoveEverythingDownOnPaperOnly) {
    struct Case {
        TSoortEtiketPrinter kind;
        int y;
    };
    for (Case c : {Case{epNone, 600}, Case{epSLP120, 680}, Case{epSLP220, 640}, Case{epZebra, 600},
                   Case{epMatrix, 600}}) {
        SCOPED_TRACE(ValueName(c.kind));
        SetUp();
        run->Instellingen.SoortEtiketPrinter = c.kind;
        run->Model.TekenLijn(0, 50, 100, 50);
        const std::vector<TCanvasOp> lines = Of(PrintFirstPage(), "line");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].Points[0], QPoint(100, c.y));

        // On screen the same line stays where the margins put it.
        TPaintMapping m = TPaintMapping::Screen(run->Instellingen, run->Metrics);
        EXPECT_EQ(m.Device(0, 50), QPoint(RoundEven(10 * m.Sx * m.Z), RoundEven(60 * m.Sy * m.Z)));
    }
}

TEST_F(Painter, OffsetsAndUnprintableEdgesShiftThePrinterMapping) {
    printer->Printers[0].LeftPx = 50; // 5 mm
    printer->Printers[0].TopPx = 30;  // 3 mm
    run->Instellingen.OffsetHorz = 2;
    run->Instellingen.OffsetVert = 1;
    // SetUp ran InitApparaat before these values were set, so it has to run again to take them
    // over.
    run->InitApparaat(true);
    // The offset is the margin less the unprintable edge: 10 - 5 = 5 and 10 - 3 = 7. OffsetHorz
    // and OffsetVert come on top when a point is mapped: (5 + 2) * 10 = 70 and (7 + 1) * 10 = 80.
    EXPECT_NEAR(run->Metrics.PrinterOffsetX, 5, 1e-9);
    EXPECT_NEAR(run->Metrics.PrinterOffsetY, 7, 1e-9);
    run->Model.TekenLijn(0, 0, 10, 0);
    const std::vector<TCanvasOp> lines = Of(PrintFirstPage(), "line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Points[0], QPoint(70, 80));
    // The sheet: the printable area starts 50/30 pixels in, so the line is at 10/11 mm.
    const QImage& page = printer->Jobs[0].Pages[0];
    // Pixel (70, 80) of the printable area is (120, 110) on the sheet, so this sample is five
    // pixels into the line.
    EXPECT_TRUE(Dark(page, 125, 110));
}

TEST(RoundEven, TiesGoToTheEvenNeighbour) {
    EXPECT_EQ(RoundEven(0.5), 0);
    EXPECT_EQ(RoundEven(1.5), 2);
    EXPECT_EQ(RoundEven(2.5), 2);
    EXPECT_EQ(RoundEven(-0.5), 0);
    EXPECT_EQ(RoundEven(-1.5), -2);
    EXPECT_EQ(RoundEven(2.4999), 2);
    EXPECT_EQ(RoundEven(2.5001), 3);
}

TEST_F(Painter, FontItemsRebuildTheFontAndOnScreenScaleItsHeight) {
    TPageModel& m = run->Model;
    m.ZetFont("Arial", 9, fsBold, clBlack);
    m.TekstLinks("Nummer", 0, 10);
    const std::vector<TCanvasOp> texts = Of(PrintFirstPage(), "text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].FontStyle, fsBold);
    // 9 * 254 / 72 is 31.75, so the font height is 32 pixels.
    EXPECT_EQ(texts[0].FontHeight, RoundEven(9 * kDpi / 72.0));
    EXPECT_EQ(texts[0].Box.width(), Metrics9pt(fsBold).horizontalAdvance("Nummer"));
}

TEST_F(Painter, OtherItemKindsReachTheCanvas) {
    TPageModel& m = run->Model;
    // Each reference is filled in before the next item is added, so the test does not rely on it
    // staying valid while the list grows.
    auto add = [&](int kind) -> TPaintItem& {
        TPaintItem& it = m.Items.NieuwItem();
        it.Soort = kind;
        it.Pagina = 1;
        return it;
    };
    TPaintItem& r = add(pkRechthoek);
    r.X2 = r.Y2 = 10;
    // Colours have red in the low byte. A fill colour stays in force for the shapes after it until
    // the next pkVulKleur, so the order of the items matters.
    add(pkVulKleur).Kleur = 0x0000FF; // red
    TPaintItem& tri = add(pkDriehoek);
    tri.X1 = 20, tri.Y1 = 20, tri.X2 = 30, tri.Y2 = 20, tri.X3 = 25, tri.Y3 = 30;
    // With a white fill the second triangle comes out as an outline, one polyline of four points
    // for three corners. That is why one polygon is expected for two triangles.
    add(pkVulKleur).Kleur = clWhite;
    TPaintItem& tri2 = add(pkDriehoek);
    tri2.X1 = 40, tri2.Y1 = 20, tri2.X2 = 50, tri2.Y2 = 20, tri2.X3 = 45, tri2.Y3 = 30;
    TPaintItem& e = add(pkEllips);
    e.X1 = 60, e.Y1 = 20, e.X2 = 70, e.Y2 = 30;
    // pkMoveTo draws nothing by itself; it sets the point from which pkLineTo draws, giving one
    // line from 900 to 1000.
    add(pkMoveTo).X1 = 80;
    add(pkLineTo).X1 = 90;
    TPaintItem& box = add(pkTekstInVak);
    // The ampersand must be printed as it stands, hence tfNoPrefix among the expected flags. Kleur
    // fills the box behind the text with green.
    box.X1 = 0, box.Y1 = 40, box.X2 = 50, box.Y2 = 50, box.Tekst = "&Vak", box.Kleur = 0x00FF00;
    box.VertUitlijning = 3;
    box.HorzUitlijning = 2;
    TPaintItem& blok = add(pkTekstBlok);
    blok.X1 = 0, blok.Y1 = 60, blok.X2 = 30, blok.Y2 = 90, blok.Tekst = "een twee drie vier";
    add(pkLeeg);

    const std::vector<TCanvasOp>& ops = PrintFirstPage();
    ASSERT_EQ(Of(ops, "rect").size(), 1u);
    // A rectangle gets an extra pixel at right and bottom, 201 for 10 mm, while the ellipse below
    // ends at exactly 800.
    EXPECT_EQ(Of(ops, "rect")[0].Box, BoxLTRB(100, 100, 201, 201));
    ASSERT_EQ(Of(ops, "polygon").size(), 1u);
    EXPECT_EQ(Of(ops, "polygon")[0].Points,
              (std::vector<QPoint>{{300, 300}, {400, 300}, {350, 400}}));
    ASSERT_EQ(Of(ops, "polyline").size(), 1u);
    EXPECT_EQ(Of(ops, "polyline")[0].Points.size(), 4u);
    EXPECT_EQ(Of(ops, "ellipse")[0].Box, BoxLTRB(700, 300, 800, 400));
    ASSERT_EQ(Of(ops, "line").size(), 1u);
    EXPECT_EQ(Of(ops, "line")[0].Points, (std::vector<QPoint>{{900, 100}, {1000, 100}}));
    ASSERT_EQ(Of(ops, "fill").size(), 1u);
    EXPECT_EQ(Of(ops, "fill")[0].Box, BoxLTRB(100, 500, 600, 600));
    const std::vector<TCanvasOp> texts = Of(ops, "text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Flags, unsigned(tfSingleLine | tfNoPrefix | tfBottom | tfRight));
    EXPECT_EQ(texts[1].Flags, unsigned(tfWordBreak | tfNoPrefix | tfTop | tfLeft));
    const QImage& page = printer->Jobs[0].Pages[0];
    EXPECT_EQ(page.pixelColor(350, 330), QColor(Qt::red));   // filled triangle
    EXPECT_EQ(page.pixelColor(102, 502), QColor(Qt::green)); // filled box
}

} // namespace
