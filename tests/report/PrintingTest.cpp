// Paper selection, device metrics, direct printing and the print button on test
// printers.

#include "ReportTestSupport.h"

#include "KolvarErrors.h"
#include "KolvarReportRun.h"

#include <memory>

namespace {

// Checks paper choice, device metrics and printing against a test printer that records its calls
// in Log and its output in Jobs. The KiesPapier tests call it directly on a printer built from a
// list of forms. The Printing tests share a fixture with two printers and one TReportRun: they
// fill the model, call InitApparaat for the metrics, then DirectAfdrukken or DrukAf, and compare
// the records. Many checks rest on the exact order of the Log entries, so an extra or moved
// printer call in the report code makes them fail.
std::shared_ptr<TKolvarTestPrinter> PrinterWith(std::vector<std::string> papers,
                                                bool noInfo = false) {
    auto p = std::make_shared<TKolvarTestPrinter>();
    TTestPrinterInfo info;
    info.Papers = std::move(papers);
    info.Paper = info.Papers.empty() ? "" : info.Papers.back();
    info.NoPaperInfo = noInfo;
    p->AddPrinter(info);
    return p;
}

// Each list ends with the form that PrinterWith makes current, so most cases need a real change of
// paper.
TEST(KiesPapier, SelectsA4OrTheFirstA4LikeForm) {
    struct Case {
        std::vector<std::string> papers;
        std::string name, selected;
    };
    const Case cases[] = {
        {{"Letter", "A4 Extra", "A4", "A5"}, "A4", "A4"}, // exact beats first containing
        {{"Letter", "a4 (210 x 297)", "A4 Extra"}, "A4", "a4 (210 x 297)"}, // any case, list order
        {{"Letter", "iso_a4_210x297mm"}, "A4", "iso_a4_210x297mm"},
        {{"Letter", "a4", "A4"}, "a4", "a4"}, // lower case is just a name
        {{"Letter", "A5"}, "Letter", "Letter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " -> " + c.selected);
        auto p = PrinterWith(c.papers);
        KiesPapier(*p, c.name);
        EXPECT_EQ(p->PaperName(), c.selected);
        // The name alone proves little where the wanted form was already current, as with
        // "iso_a4_210x297mm"; the log entry shows that it was really selected.
        EXPECT_EQ(p->Log.back(), "paper " + c.selected);
    }
}

TEST(KiesPapier, FailsWithTheTwoPaperMessages) {
    // None of these names contains "A4" in either case, so the exact match and the containing
    // match both fail.
    auto none = PrinterWith({"Letter", "Legal", "A5"});
    try {
        KiesPapier(*none, "A4");
        FAIL();
    } catch (const EKolvarexception& e) {
        EXPECT_STREQ(e.what(), "De printer ondersteunt het A4 papierformaat niet.");
    }
    // A4 is in the list, yet NoPaperInfo must win: the user reads that the printer gives no
    // information, not that A4 is unsupported.
    auto silent = PrinterWith({"A4"}, true);
    try {
        KiesPapier(*silent, "A4");
        FAIL();
    } catch (const EKolvarexception& e) {
        EXPECT_STREQ(e.what(),
                     "De printer geeft geen informatie over de ondersteunde papierformaten.");
    }
    // "a4" is not treated as A4: the printer is asked for "a4" as it stands.
    auto upper = PrinterWith({"A4"});
    EXPECT_THROW(KiesPapier(*upper, "a4"), EKolvarPrinterError);
    // The request is logged before it fails. That makes this entry the marker for the next check:
    // a call that asked the printer again would add another.
    EXPECT_EQ(upper->Log.back(), "paper a4");
    // No name: nothing asked.
    KiesPapier(*upper, "");
    EXPECT_EQ(upper->Log.back(), "paper a4");
}

class Printing : public testing::Test {
protected:
    // Both printers start on Letter, so a change to A4 and the way back to Letter both show in the
    // log. The print button test also calls this itself to start each case afresh.
    void SetUp() override {
        printer = std::make_shared<TKolvarTestPrinter>();
        for (const char* name : {"Kantoor", "Etiket"}) {
            TTestPrinterInfo info;
            info.Name = name;
            info.Papers = {"Letter", "A4"};
            info.Paper = "Letter";
            printer->AddPrinter(info);
        }
        run = std::make_unique<TReportRun>(printer);
        run->Instellingen = ArticleReportSettings();
        run->RapportNaam = "Afwijkende artikelen";
        FixedClock(run->Model);
    }
    // A report of n pages.
    void Pages(int n) {
        ArticleColumns(run->Model);
        int rows = 0;
        // The test on rows forces at least one row, even when the model already counts n pages.
        while (run->Model.AantalPaginas < n || rows == 0) {
            run->Model.PrintTekst(run->Instellingen, std::to_string(++rows), 0);
            run->Model.VolgendeRegel(run->Instellingen);
        }
    }
    // A job's first sheet is logged as "begin" and each further one as "newpage", so three sheets
    // give 1 + 2 = 3. A stray "newpage" after the last sheet would make it 4.
    int PagesBegun() const {
        int n = 0;
        for (const std::string& l : printer->Log)
            n += l == "begin" || l == "newpage";
        return n;
    }

    std::shared_ptr<TKolvarTestPrinter> printer;
    std::unique_ptr<TReportRun> run;
};

TEST_F(Printing, CreationNotesThePrinterAndPaperOfTheMoment) {
    EXPECT_TRUE(run->Metrics.HeeftPrinter);
    EXPECT_EQ(run->Metrics.BewaardePrinter, 0);
    EXPECT_EQ(run->Metrics.BewaardPapier, "Letter");

    // With no printer at all the saved index is -1, and the metrics fall back to 600 dpi, about
    // 23.62 pixels per mm, with the full 10 mm offset.
    TReportRun without(std::make_shared<TKolvarTestPrinter>());
    EXPECT_FALSE(without.Metrics.HeeftPrinter);
    EXPECT_EQ(without.Metrics.BewaardePrinter, -1);
    EXPECT_EQ(without.Metrics.BewaardPapier, "");
    without.InitApparaat(true);
    EXPECT_NEAR(without.Metrics.PrinterPxPerMmX, 600 / 25.4, 1e-12);
    EXPECT_NEAR(without.Metrics.PrinterOffsetX, 10, 1e-12);
    // Gives the model something to print, so that the silence below comes from the missing printer
    // and not from an empty report.
    without.Model.TekstLinks("x", 0, 0);
    without.DirectAfdrukken(); // nothing, and no error
    without.DrukAf();
}

TEST_F(Printing, InitApparaatSelectsTheNamedPrinterAndPutsTheOldOneBack) {
    // Different values across and down would expose swapped axes, or metrics read from the wrong
    // printer.
    printer->Printers[1].DpiX = 600;
    printer->Printers[1].DpiY = 300;
    printer->Printers[1].LeftPx = 60;
    run->Instellingen.PrinterName = "ETIKET"; // names compare without case
    run->InitApparaat(true);
    // The metrics have to be read between "orientation 0" and "printer Kantoor", while Etiket is
    // still selected. Going back, the printer comes before its paper, because a form is set on the
    // current printer.
    EXPECT_EQ(printer->Log,
              (std::vector<std::string>{"refresh", "printer Etiket", "paper A4", "orientation 0",
                                        "printer Kantoor", "paper Letter"}));
    EXPECT_NEAR(run->Metrics.PrinterPxPerMmX, 600 / 25.4, 1e-12);
    EXPECT_NEAR(run->Metrics.PrinterPxPerMmY, 300 / 25.4, 1e-12);
    // The unprintable left edge is taken off the 10 mm margin: 60 pixels at 600 dpi are 2.54 mm,
    // which leaves 7.46 mm.
    EXPECT_NEAR(run->Metrics.PrinterOffsetX, 10 - 60 / 600.0 * 25.4, 1e-12);

    printer->Log.clear();
    // Printing selects printer and paper again by itself, since InitApparaat has put the old ones
    // back. The report has no rows, yet one job with a "begin" and an "end" is still made.
    run->DirectAfdrukken();
    EXPECT_EQ(printer->Log,
              (std::vector<std::string>{"printer Etiket", "paper A4", "title Afwijkende artikelen",
                                        "orientation 0", "begin", "end", "printer Kantoor",
                                        "paper Letter"}));
    ASSERT_EQ(printer->Jobs.size(), 1u);
    EXPECT_EQ(printer->Jobs[0].Printer, "Etiket");
    EXPECT_EQ(printer->Jobs[0].Paper, "A4");
    EXPECT_EQ(printer->Jobs[0].Title, "Afwijkende artikelen");
}

TEST_F(Printing, DirectPrintingPutsEveryPageOnItsOwnSheet) {
    Pages(3);
    run->InitApparaat(true);
    run->DirectAfdrukken();
    ASSERT_EQ(printer->Jobs.size(), 1u);
    EXPECT_EQ(printer->Jobs[0].Pages.size(), 3u);
    EXPECT_TRUE(printer->Jobs[0].Ended);
    EXPECT_EQ(printer->Jobs[0].Paper, "A4");
    EXPECT_EQ(PagesBegun(), 3);
}

TEST_F(Printing, ThePrintButtonPrintsTheChosenRangeAndCopies) {
    struct Case {
        bool range;
        int from, to, copies;
        bool collate;
        // Collated copies become separate jobs with a copy count of 1; otherwise there is one job
        // that carries the count. Pages 2-2 three times collated give 3 jobs of 1 sheet, pages 1-2
        // twice uncollated give 1 job of 2 sheets with count 2.
        size_t jobs, sheetsPerJob;
        int jobCopies;
    };
    const Case cases[] = {
        {false, 1, 3, 1, false, 1, 3, 1}, // all pages
        {true, 1, 2, 1, false, 1, 2, 1},  // ends before the last page: no extra sheet
        {true, 2, 2, 1, false, 1, 1, 1},  // one page
        {true, 2, 2, 3, true, 3, 1, 1},   // collated: a job per copy
        {false, 1, 3, 2, true, 2, 3, 1},
        {true, 1, 2, 2, false, 1, 2, 2}, // not collated: one job, the printer makes the copies
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to) + " x" +
                     std::to_string(c.copies) + (c.collate ? " collate" : ""));
        // A new printer and run for each case, so jobs and dialog settings of the previous case
        // cannot be counted here.
        SetUp();
        Pages(3);
        run->InitApparaat(true);
        // Plays the user: it changes the settings it is handed, and returning true confirms the
        // dialog.
        printer->Dialog = [&](TPrintDialogSettings& d) {
            d.PageRange = c.range;
            d.FromPage = c.from;
            d.ToPage = c.to;
            d.Copies = c.copies;
            d.Collate = c.collate;
            return true;
        };
        run->DrukAf();
        ASSERT_TRUE(printer->DialogShown);
        // DialogShown holds the settings as offered, before the callback changes them. That is why
        // these values are the same for each case, also where the user picks page 2 and three
        // copies.
        EXPECT_EQ(printer->DialogShown->FromPage, 1);
        EXPECT_EQ(printer->DialogShown->ToPage, 3);
        EXPECT_EQ(printer->DialogShown->MinPage, 1);
        EXPECT_EQ(printer->DialogShown->MaxPage, 3);
        EXPECT_EQ(printer->DialogShown->Copies, 1);
        ASSERT_EQ(printer->Jobs.size(), c.jobs);
        for (const TTestPrintJob& j : printer->Jobs) {
            EXPECT_EQ(j.Pages.size(), c.sheetsPerJob);
            EXPECT_EQ(j.Copies, c.jobCopies);
            EXPECT_EQ(j.Title, "Afwijkende artikelen");
            EXPECT_TRUE(j.Ended);
        }
        // The first sheet shows the first page of the range.
        const std::vector<TCanvasOp>& first = printer->Jobs[0].Ops[0];
        bool pageNumber = false;
        // One matching text is enough. For the range 2-2 the sheet must read "Pagina: 2": a page
        // keeps its number in the report and is not renumbered by sheet.
        for (const TCanvasOp& op : first)
            pageNumber |= op.Text == "Pagina: " + std::to_string(c.range ? c.from : 1);
        EXPECT_TRUE(pageNumber);
    }
}

TEST_F(Printing, CancellingThePrintDialogPrintsNothingAndRestoresThePrinter) {
    Pages(2);
    run->Instellingen.PrinterName = "Etiket";
    run->InitApparaat(true);
    printer->Log.clear();
    printer->Dialog = [](TPrintDialogSettings&) { return false; };
    run->DrukAf();
    EXPECT_TRUE(printer->Jobs.empty());
    // Printer, paper, orientation and copies are set before the dialog opens, so a cancel has
    // something to undo. No "begin" appears, and the old printer and paper come back.
    EXPECT_EQ(printer->Log,
              (std::vector<std::string>{"printer Etiket", "paper A4", "orientation 0", "copies 1",
                                        "dialog", "printer Kantoor", "paper Letter"}));
}

TEST_F(Printing, AnErrorWhilePaintingAbortsTheJobAndIsPassedOn) {
    Pages(2);
    run->InitApparaat(true);
    int drawn = 0;
    printer->OnDraw = [&](const TCanvasOp&) {
        // Fails on exactly the 50th drawing operation, when the job has already begun; the two
        // pages must hold at least that many.
        if (++drawn == 50)
            throw std::runtime_error("papier vast");
    };
    // The inner catch checks the message and throws again, so that EXPECT_THROW still sees the
    // error and its type.
    EXPECT_THROW(
        {
            try {
                run->DirectAfdrukken();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "papier vast");
                throw;
            }
        },
        std::runtime_error);
    ASSERT_EQ(printer->Jobs.size(), 1u);
    EXPECT_TRUE(printer->Jobs[0].Aborted);
    EXPECT_FALSE(printer->Jobs[0].Ended);
    EXPECT_EQ(printer->Log.back(), "abort");

    // The same through the print button.
    printer->Jobs.clear();
    // The count must go back to zero: it has already reached 50, and the equality test would not
    // match a second time.
    drawn = 0;
    printer->Dialog = [](TPrintDialogSettings&) { return true; };
    EXPECT_THROW(run->DrukAf(), std::runtime_error);
    ASSERT_EQ(printer->Jobs.size(), 1u);
    EXPECT_TRUE(printer->Jobs[0].Aborted);
}

TEST_F(Printing, APaperErrorStopsBeforeAnyJob) {
    // Only the first, current printer loses A4. Etiket still has it, so the errors also show that
    // no other printer is tried.
    printer->Printers[0].Papers = {"Letter"};
    Pages(1);
    EXPECT_THROW(run->InitApparaat(true), EKolvarexception);
    EXPECT_THROW(run->DirectAfdrukken(), EKolvarexception);
    printer->Dialog = [](TPrintDialogSettings&) { return true; };
    EXPECT_THROW(run->DrukAf(), EKolvarexception);
    EXPECT_TRUE(printer->Jobs.empty());
    // The paper is chosen before the dialog opens, so the user is not asked for a range that
    // cannot be printed.
    EXPECT_FALSE(printer->DialogShown);
}

} // namespace
