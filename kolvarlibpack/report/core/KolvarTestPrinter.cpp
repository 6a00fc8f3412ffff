/*
 * Imitates a printer in memory: each sheet is a QImage painted through one QPainter, and requests
 * and drawing operations are recorded for inspection. BeginDoc opens a job and its first sheet,
 * NewPage changes sheets, and EndDoc or Abort closes the job; drawing between these goes through
 * the recording canvas. The last entry of Jobs is the running job, so it must stay in place until
 * the job is closed. Selection, orientation, copies and title live in the printer and are copied
 * into a job when it begins.
 */
#include "KolvarTestPrinter.h"

#include <cmath>

// Passes each call on to the painter canvas. The setters also remember font and pen, so that every
// recorded operation carries the state it was drawn with.
class TKolvarTestPrinter::TRecordingCanvas : public TKolvarQPainterCanvas {
public:
    TRecordingCanvas(QPainter& p, TKolvarTestPrinter& owner)
        : TKolvarQPainterCanvas(p), FOwner(owner) {}

    void SetFontName(const std::string& name) override {
        FFontName = name;
        TKolvarQPainterCanvas::SetFontName(name);
    }
    void SetFontStyle(TFontStyles style) override {
        FFontStyle = style;
        TKolvarQPainterCanvas::SetFontStyle(style);
    }
    void SetPenWidth(int pixels) override {
        FPenWidth = pixels;
        TKolvarQPainterCanvas::SetPenWidth(pixels);
    }
    void TextRect(const QRect& box, const std::string& text, unsigned flags, bool opaque) override {
        TCanvasOp op = Op("text", box);
        op.Text = text;
        op.Flags = flags;
        Record(op);
        TKolvarQPainterCanvas::TextRect(box, text, flags, opaque);
    }
    void TextOut(QPoint at, const std::string& text) override {
        TCanvasOp op = Op("textout", QRect(at, QSize()));
        op.Text = text;
        Record(op);
        TKolvarQPainterCanvas::TextOut(at, text);
    }
    // Moving draws nothing and is not recorded; the position is kept as the start of the next
    // line.
    void MoveTo(QPoint p) override {
        FPos = p;
        TKolvarQPainterCanvas::MoveTo(p);
    }
    void LineTo(QPoint p) override {
        TCanvasOp op = Op("line", {});
        op.Points = {FPos, p};
        Record(op);
        // The end becomes the next start: from (0,0), lines to (10,0) and (10,5) are recorded as
        // (0,0)-(10,0) and (10,0)-(10,5).
        FPos = p;
        TKolvarQPainterCanvas::LineTo(p);
    }
    void Rectangle(const QRect& r) override {
        Record(Op("rect", r));
        TKolvarQPainterCanvas::Rectangle(r);
    }
    void FillRect(const QRect& r) override {
        Record(Op("fill", r));
        TKolvarQPainterCanvas::FillRect(r);
    }
    void Polygon(const std::vector<QPoint>& pts) override {
        TCanvasOp op = Op("polygon", {});
        op.Points = pts;
        Record(op);
        TKolvarQPainterCanvas::Polygon(pts);
    }
    void Polyline(const std::vector<QPoint>& pts) override {
        TCanvasOp op = Op("polyline", {});
        op.Points = pts;
        Record(op);
        TKolvarQPainterCanvas::Polyline(pts);
    }
    void Ellipse(const QRect& r) override {
        Record(Op("ellipse", r));
        TKolvarQPainterCanvas::Ellipse(r);
    }
    void StretchDraw(const QRect& r, const QImage& pic) override {
        Record(Op("picture", r));
        TKolvarQPainterCanvas::StretchDraw(r, pic);
    }

private:
    TCanvasOp Op(const char* name, const QRect& box) {
        TCanvasOp op;
        op.Op = name;
        op.Box = box;
        op.PenWidth = FPenWidth;
        op.FontName = FFontName;
        op.FontHeight = FontHeight();
        op.FontStyle = FFontStyle;
        return op;
    }
    // Runs before the actual painting, so an exception from OnDraw leaves the operation neither
    // stored nor painted.
    void Record(const TCanvasOp& op) {
        if (FOwner.OnDraw)
            FOwner.OnDraw(op);
        if (FOwner.KeepPages)
            FOwner.Jobs.back().Ops.back().push_back(op);
    }

    TKolvarTestPrinter& FOwner;
    std::string FFontName;
    TFontStyles FFontStyle = 0;
    int FPenWidth = 1;
    QPoint FPos;
};

TKolvarTestPrinter::TKolvarTestPrinter() = default;
// A job that was never closed may still have the painter active on an image in Jobs; painting ends
// before the members are destroyed.
TKolvarTestPrinter::~TKolvarTestPrinter() {
    FinishPage();
}

void TKolvarTestPrinter::AddPrinter(const TTestPrinterInfo& info) {
    Printers.push_back(info);
    if (FIndex < 0)
        FIndex = 0;
}

std::vector<std::string> TKolvarTestPrinter::PrinterNames() const {
    std::vector<std::string> names;
    for (const auto& p : Printers)
        names.push_back(p.Name);
    return names;
}

// Throws when nothing is selected, so the callers need no check of their own for a missing
// printer.
TTestPrinterInfo& TKolvarTestPrinter::Current() {
    if (FIndex < 0 || FIndex >= static_cast<int>(Printers.size()))
        throw EKolvarPrinterError("Er is geen printer gekozen.");
    return Printers[static_cast<size_t>(FIndex)];
}

void TKolvarTestPrinter::SetPrinterIndex(int index) {
    // A negative index selects the default, which is the first printer, or -1 when the list is
    // empty. An index that is too high throws before selection or log change.
    if (index < 0)
        index = Printers.empty() ? -1 : 0;
    if (index >= static_cast<int>(Printers.size()))
        throw EKolvarPrinterError("Printer " + std::to_string(index) + " bestaat niet.");
    FIndex = index;
    Log.push_back("printer " + (index < 0 ? std::string() : Current().Name));
}

std::vector<std::string> TKolvarTestPrinter::PaperNames() {
    if (Current().NoPaperInfo)
        throw EKolvarPrinterError("Geen papierinformatie.");
    return Current().Papers;
}

std::string TKolvarTestPrinter::PaperName() {
    if (Current().NoPaperInfo)
        throw EKolvarPrinterError("Geen papierinformatie.");
    return Current().Paper;
}

void TKolvarTestPrinter::SetPaperName(const std::string& name) {
    // Logged before the checks, so a refused request shows up too.
    Log.push_back("paper " + name);
    TTestPrinterInfo& p = Current();
    if (p.NoPaperInfo)
        throw EKolvarPrinterError("Geen papierinformatie.");
    // The name must match exactly, including case: A4 does not select a form called "a4
    // (210x297)". When nothing matches, the old paper stays selected.
    for (const std::string& n : p.Papers)
        if (n == name) {
            p.Paper = name;
            return;
        }
    throw EKolvarPrinterError("De printer kent het papierformaat \"" + name + "\" niet.");
}

QPoint TKolvarTestPrinter::PrintableTopLeft() {
    return {Current().LeftPx, Current().TopPx};
}

void TKolvarTestPrinter::SetOrientation(TPrinterOrientation o) {
    FOrientation = o;
    Log.push_back("orientation " + std::to_string(o));
}

void TKolvarTestPrinter::SetCopies(int n) {
    FCopies = n;
    Log.push_back("copies " + std::to_string(n));
}

void TKolvarTestPrinter::SetTitle(const std::string& title) {
    FTitle = title;
    Log.push_back("title " + title);
}

QSizeF TKolvarTestPrinter::PaperSizeMm(const std::string& name) {
    const std::string n = UpperCaseAscii(name);
    if (n.find("LETTER") != std::string::npos)
        return {215.9, 279.4};
    if (n.find("A5") != std::string::npos)
        return {148, 210};
    return {210, 297};
}

// Needs an open job and an inactive painter, as adding to Pages can move the images the painter
// would be drawing on.
void TKolvarTestPrinter::StartPage() {
    const TTestPrinterInfo& p = Current();
    QSizeF mm = PaperSizeMm(p.Paper);
    if (FOrientation == poLandscape || FOrientation == poReverseLandscape)
        mm.transpose();
    // A4 at 300 dpi gives 210 / 25.4 * 300 = 2480 by 3508 pixels; the size covers the whole sheet,
    // unprintable edges included.
    const QSize px(static_cast<int>(std::lround(mm.width() / 25.4 * p.DpiX)),
                   static_cast<int>(std::lround(mm.height() / 25.4 * p.DpiY)));
    TTestPrintJob& job = Jobs.back();
    if (!KeepPages && !job.Pages.empty() && job.Pages.back().size() == px) {
        job.Ops.back().clear(); // the one sheet is used again
    } else {
        QImage img(px, QImage::Format_RGB32);
        // Qt wants dots per metre: 300 / 0.0254 rounds to 11811.
        img.setDotsPerMeterX(static_cast<int>(std::lround(p.DpiX / 0.0254)));
        img.setDotsPerMeterY(static_cast<int>(std::lround(p.DpiY / 0.0254)));
        // The sheet size changed, for instance by another orientation, so the single kept sheet is
        // replaced instead of a second one being added.
        if (!KeepPages && !job.Pages.empty()) {
            job.Pages.back() = std::move(img);
            job.Ops.back().clear();
        } else {
            job.Pages.push_back(std::move(img));
            job.Ops.emplace_back();
        }
    }
    // A new QImage has undefined contents and a reused one still shows the previous page.
    job.Pages.back().fill(Qt::white);
    FPainter.begin(&job.Pages.back());
    FPainter.setRenderHint(QPainter::TextAntialiasing, false);
    // Puts (0,0) at the printable corner, in line with what PrintableTopLeft reports.
    FPainter.translate(p.LeftPx, p.TopPx);
    // Beginning on a new image resets the painter, so a canvas that already exists must apply its
    // font and pen again.
    if (!FCanvas)
        FCanvas = std::make_unique<TRecordingCanvas>(FPainter, *this);
    else
        FCanvas->ApplyState();
}

void TKolvarTestPrinter::FinishPage() {
    if (FPainter.isActive())
        FPainter.end();
}

void TKolvarTestPrinter::BeginDoc() {
    Log.push_back("begin");
    // Checked before a job is added, so the job already running stays the last one.
    if (FPrinting)
        throw EKolvarPrinterError("Er loopt al een afdruk.");
    TTestPrintJob job;
    job.Printer = Current().Name;
    job.Paper = Current().Paper;
    job.Title = FTitle;
    job.Copies = FCopies;
    job.Orientation = FOrientation;
    // StartPage works on the last job, so the job has to be in the list first.
    Jobs.push_back(std::move(job));
    FPrinting = true;
    StartPage();
}

void TKolvarTestPrinter::NewPage() {
    Log.push_back("newpage");
    if (!FPrinting)
        throw EKolvarPrinterError("Er loopt geen afdruk.");
    // The painter must let go of the old sheet before StartPage adds or replaces an image.
    FinishPage();
    StartPage();
}

void TKolvarTestPrinter::EndDoc() {
    Log.push_back("end");
    if (!FPrinting)
        throw EKolvarPrinterError("Er loopt geen afdruk.");
    FinishPage();
    // Without a canvas, Canvas throws between jobs, and the next job starts with fresh font and
    // pen state.
    FCanvas.reset();
    Jobs.back().Ended = true;
    FPrinting = false;
}

// Unlike EndDoc this does not throw when no job is running. The sheets painted so far stay in the
// job, which is marked as aborted.
void TKolvarTestPrinter::Abort() {
    Log.push_back("abort");
    FinishPage();
    FCanvas.reset();
    if (FPrinting)
        Jobs.back().Aborted = true;
    FPrinting = false;
}

IKolvarCanvas& TKolvarTestPrinter::Canvas() {
    if (!FCanvas)
        throw EKolvarPrinterError("Er loopt geen afdruk.");
    return *FCanvas;
}

bool TKolvarTestPrinter::ExecPrintDialog(TPrintDialogSettings& d) {
    Log.push_back("dialog");
    // Copied before the handler runs, so it holds what was offered and not what was chosen.
    DialogShown = d;
    // Without a handler the dialog counts as cancelled.
    const bool ok = Dialog ? Dialog(d) : false;
    // An accepted count becomes the printer's own and goes into the next job unless the caller
    // sets another.
    if (ok)
        SetCopies(d.Copies);
    return ok;
}
