// Paper selection and device metrics against the real printer service and the
// CUPS queue the test script sets up (skipped without any printer queue).

#include "../Required.h"
#include "ReportTestSupport.h"

#include "KolvarErrors.h"
#include "KolvarQtPrinter.h"
#include "KolvarReportRun.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

namespace {

// Runs the same paper choice, metrics and print button against a real queue through
// TKolvarQtPrinter. Each test first asks for the printer here and gets null when there is no
// queue, which it must check before going on. Expected values come from the queue itself, such as
// its forms and resolution, because they differ per machine. The last test goes the whole way,
// from composed rows through the print dialog to a PDF file that pdfinfo reads back.
std::shared_ptr<TKolvarQtPrinter> QueueOrSkip() {
    auto p = std::make_shared<TKolvarQtPrinter>();
    return p->PrinterCount() > 0 ? p : nullptr;
}

TEST(QtPrinter, KiesPapierOnTheQueue) {
    auto p = QueueOrSkip();
    if (!p)
        KOLVAR_SKIP_UNLESS_REQUIRED("cups", "no printer queue (the test script starts one)");
    const std::vector<std::string> papers = p->PaperNames();
    ASSERT_FALSE(papers.empty());
    // A form without A4 in its name is needed to move the queue away from A4, so that each later
    // choice of A4 is a visible change.
    std::string other;
    for (const std::string& n : papers)
        if (n.find("A4") == std::string::npos && n.find("a4") == std::string::npos) {
            other = n;
            break;
        }
    ASSERT_FALSE(other.empty());
    KiesPapier(*p, other);
    EXPECT_EQ(p->PaperName(), other);
    KiesPapier(*p, "A4");
    EXPECT_EQ(p->PaperName(), "A4");
    // "a4" is asked for as it stands; the queue's forms match without case.
    KiesPapier(*p, other);
    // The test printer in PrintingTest.cpp refuses this same request, because it compares names
    // exactly.
    KiesPapier(*p, "a4");
    EXPECT_EQ(p->PaperName(), "A4");
    EXPECT_THROW(KiesPapier(*p, "Geen papier"), EKolvarPrinterError);
}

TEST(QtPrinter, MetricsComeFromThePrintersOwnResolutionAndEdges) {
    auto p = QueueOrSkip();
    if (!p)
        KOLVAR_SKIP_UNLESS_REQUIRED("cups", "no printer queue (the test script starts one)");
    TReportRun run(p);
    run.InitApparaat(true);
    const int dpi = p->XDpi();
    EXPECT_GE(dpi, 300); // never the screen's 96
    EXPECT_NEAR(run.Metrics.PrinterPxPerMmX, dpi / 25.4, 1e-12);
    const QPoint edge = p->PrintableTopLeft();
    // The edge is in device pixels and is turned into mm first: 100 pixels at 600 dpi are 4.23 mm,
    // leaving an offset of 5.77 mm.
    EXPECT_NEAR(run.Metrics.PrinterOffsetX, 10 - edge.x() * 25.4 / dpi, 1e-9);
    // The vertical edge is converted with the horizontal resolution too, so this check expects a
    // queue with equal resolution both ways.
    EXPECT_NEAR(run.Metrics.PrinterOffsetY, 10 - edge.y() * 25.4 / dpi, 1e-9);
    // Rows 3.8 mm apart land 3.8 mm apart, to a tenth of a millimetre.
    const TPaintMapping m = TPaintMapping::Printer(run.Instellingen, run.Metrics);
    // 66 steps run from 17.1 mm down to 267.9 mm, so a rounding error that builds up down the page
    // would show.
    for (int i = 0; i < 66; ++i) {
        // The tolerance leaves room for whole pixels: at 300 dpi 3.8 mm is 44.9 pixels, and a step
        // of 44 or 45 gives 3.73 or 3.81 mm.
        const double step =
            (m.Device(0, 17.1 + (i + 1) * 3.8).y() - m.Device(0, 17.1 + i * 3.8).y()) * 25.4 / dpi;
        EXPECT_NEAR(step, 3.8, 0.1) << i;
    }
}

// The print button with the platform's print dialog, confirmed as it opens: all
// pages in one job on the queue, which cups-pdf writes as a PDF file.
TEST(QtPrinter, PrintButtonThroughThePrintDialog) {
    namespace fs = std::filesystem;
    auto p = QueueOrSkip();
    const char* pdfDir = std::getenv("KOLVAR_TEST_PDF_DIR");
    if (!p || !pdfDir)
        KOLVAR_SKIP_UNLESS_REQUIRED(
            "cups", "no printer queue writing PDF files (the test script starts one)");
    auto pdfs = [&] {
        std::set<fs::path> out;
        // With the error code a directory that cannot be opened gives an empty set instead of an
        // exception.
        std::error_code ec;
        for (auto it = fs::directory_iterator(pdfDir, ec); !ec && it != fs::directory_iterator();
             ++it)
            out.insert(it->path());
        return out;
    };
    // Taken before printing, so that files from earlier runs are not mistaken for this one.
    const std::set<fs::path> before = pdfs();

    TReportRun run(p);
    run.Instellingen = ArticleReportSettings();
    // This title is how the PDF is recognised below, among whatever else the queue writes.
    run.RapportNaam = "Proefafdruk dialoog";
    run.InitApparaat(true);
    ArticleColumns(run.Model);
    for (int i = 0; run.Model.AantalPaginas < 2; ++i) {
        run.Model.PrintTekst(run.Instellingen, std::to_string(i), 0);
        run.Model.VolgendeRegel(run.Instellingen);
    }
    bool dialogSeen = false;
    QTimer closer;
    // DrukAf does not return while the dialog is open, so the dialog has to be confirmed from a
    // timer that fires inside its event loop. The cast gives null while no print dialog is active,
    // and the next tick tries again.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            d->accept();
        }
    });
    closer.start(100);
    run.DrukAf();
    closer.stop();
    EXPECT_TRUE(dialogSeen);

    QString info;
    // The queue writes its file some time after DrukAf returns. The loop waits up to 300 times 100
    // ms, about 30 seconds plus the pdfinfo runs.
    for (int i = 0; i < 300 && !info.contains("Proefafdruk dialoog"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const fs::path& f : pdfs()) {
            if (before.count(f))
                continue;
            QProcess pdfinfo;
            pdfinfo.start("pdfinfo", {QString::fromStdString(f.string())});
            pdfinfo.waitForFinished();
            const QString out = QString::fromUtf8(pdfinfo.readAllStandardOutput());
            // A new file that is not yet complete, or belongs to another job, lacks the title and
            // is looked at again in the next round.
            if (out.contains("Proefafdruk dialoog")) {
                info = out;
                fs::remove(f);
            }
        }
    }
    // The line end in the pattern keeps "20" from passing as 2. If no file came in time, info is
    // empty and the check fails.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +2\\n"))) << info.toStdString();
}

} // namespace
