// Paper selection and device metrics against the real printer service and the
// CUPS queue the test script sets up (skipped without any printer queue).

#include "ReportTestSupport.h"

#include "KolvarErrors.h"
#include "KolvarQtPrinter.h"
#include "KolvarReportRun.h"

namespace {

std::shared_ptr<TKolvarQtPrinter> QueueOrSkip() {
    auto p = std::make_shared<TKolvarQtPrinter>();
    return p->PrinterCount() > 0 ? p : nullptr;
}

TEST(QtPrinter, KiesPapierOnTheQueue) {
    auto p = QueueOrSkip();
    if (!p)
        GTEST_SKIP() << "no printer queue (the test script starts one)";
    const std::vector<std::string> papers = p->PaperNames();
    ASSERT_FALSE(papers.empty());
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
    KiesPapier(*p, "a4");
    EXPECT_EQ(p->PaperName(), "A4");
    EXPECT_THROW(KiesPapier(*p, "Geen papier"), EKolvarPrinterError);
}

TEST(QtPrinter, MetricsComeFromThePrintersOwnResolutionAndEdges) {
    auto p = QueueOrSkip();
    if (!p)
        GTEST_SKIP() << "no printer queue (the test script starts one)";
    TReportRun run(p);
    run.InitApparaat(true);
    const int dpi = p->XDpi();
    EXPECT_GE(dpi, 300); // never the screen's 96
    EXPECT_NEAR(run.Metrics.PrinterPxPerMmX, dpi / 25.4, 1e-12);
    const QPoint edge = p->PrintableTopLeft();
    EXPECT_NEAR(run.Metrics.PrinterOffsetX, 10 - edge.x() * 25.4 / dpi, 1e-9);
    EXPECT_NEAR(run.Metrics.PrinterOffsetY, 10 - edge.y() * 25.4 / dpi, 1e-9);
    // Rows 3.8 mm apart land 3.8 mm apart, to a tenth of a millimetre.
    const TPaintMapping m = TPaintMapping::Printer(run.Instellingen, run.Metrics);
    for (int i = 0; i < 66; ++i) {
        const double step =
            (m.Device(0, 17.1 + (i + 1) * 3.8).y() - m.Device(0, 17.1 + i * 3.8).y()) * 25.4 / dpi;
        EXPECT_NEAR(step, 3.8, 0.1) << i;
    }
}

} // namespace
