// The deviating-price report of a whole run, in-process, printed on a test printer
// that keeps the pages as images.

#include "DeviatingPriceReport.h"
#include "AppTestSupport.h"

#include "../report/PdfReadBack.h"
#include "KolvarErrors.h"
#include "KolvarPrevForm.h"
#include "KolvarTestPrinter.h"

#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// Raw prices count ten-thousandths: a verkoopRaw of 45000 prints as 4,50. InkoopRaw is the same
// 10000 for all articles, and no row expected below has 1,00 as its purchase price, so the printed
// purchase prices prove that the list was applied.
TFenloDeviatingArticle Dev(int nummer, std::string oms, std::string eenheid, int factor,
                           std::int64_t verkoopRaw) {
    TFenloDeviatingArticle a;
    a.Bron = 3;
    a.Nummer = nummer;
    a.Omschrijving = std::move(oms);
    a.Eenheid = std::move(eenheid);
    a.Factor = factor;
    a.InkoopRaw = 10000;
    a.VerkoopRaw = verkoopRaw;
    return a;
}

// The row cells of the printed pages: every text after the last column title of a
// page, five to a row.
std::vector<std::vector<std::string>> PrintedRows(const TTestPrintJob& job) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& page : job.Ops) {
        // Starts anew on each page, so the header texts of a following page are skipped until its
        // own column titles have passed.
        bool inRows = false;
        for (const TCanvasOp& op : page) {
            if (op.Op != "text")
                continue;
            if (op.Text == "Afwijkendeprijs") {
                inRows = true;
                continue;
            }
            if (!inRows)
                continue;
            // Cells are grouped purely by count. This relies on an empty cell being drawn as an
            // empty text, as in the row of 31008; a cell left out would shift all cells after it.
            if (rows.empty() || rows.back().size() == 5)
                rows.emplace_back();
            rows.back().push_back(op.Text);
        }
    }
    return rows;
}

class DeviatingPriceReport : public testing::Test {
protected:
    // The factors cover division (6 and 4), no change (1) and the two values that must not divide,
    // 0 and -1. Article 31005 has no line in Lists(), so it must stay out of the report.
    TFenloTestDbOptions Options() {
        TFenloTestDbOptions o;
        o.DeviatingArticles = {
            Dev(31001, "Bravecto 1000 mg", "tablet", 6, 45000), // 20,00 / 6
            Dev(31002, "Aanbieding eigen", "doos", 1, 99900),
            Dev(31003, "Zonder factor", "stuk", 0, 12300),
            Dev(31004, "Lege factor", "stuk", -1, 10000),
            Dev(31005, "Niet in de lijst", "stuk", 1, 10000),
            Dev(31006, "Crème voor de poten", "tube", 4, 25000),
        };
        return o;
    }
    // 31007 and 31008 are in the list but not in Options(), so a run adds them as new articles
    // unless a test puts them in the database first. The descriptions differ from those in
    // Options(), which shows that the report prints the database's own.
    std::shared_ptr<TestLists> Lists() {
        return std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
            {"AESC",
             {"31001;Bravecto lijst;1;20,00;1;01;Geen", "31002;Aanbieding lijst;1;12,34;1;01;Geen",
              "31003;Zonder factor lijst;1;7,77;1;01;Geen", "31004;Lege factor;1;8,88;1;01;Geen",
              "31006;Creme lijst;1;10,01;1;01;Geen", "31007;Nieuw artikel;1;5,00;1;01;Geen",
              "31008;Artikel zonder naam;1;3,00;1;01;Geen"}}});
    }
};

TEST_F(DeviatingPriceReport, RunPrintsTheMarkedArticlesInOrderOfTheirDescription) {
    TFenloTestDbOptions o = Options();
    o.DeviatingArticles.push_back(Dev(31008, "", "", 2, 10000));
    TestInstallation inst(o);
    {
        // The inner block lets go of this connection before the run starts.
        auto p = inst.Connect();
        // Marked by an earlier run but not named now; and one without a description.
        p.Exec("UPDATE ARTIKEL SET ISGEWIJZIGD=1 WHERE NUMMER=31005");
        p.Exec("UPDATE ARTIKEL SET VERKOOPOMSCHRIJVING='' WHERE NUMMER=31008");
    }
    auto printer = A4Printer();
    PrinterForTest installed(printer);
    ShownMessages shown;
    std::vector<std::string> statuses;
    bool previewShown = false;
    // Looks for a visible preview at each drawing step, because a look after the run would miss
    // one that had opened and closed again. The flag stays set once a preview was seen.
    printer->OnDraw = [&](const TCanvasOp&) {
        for (QWidget* w : QApplication::topLevelWidgets())
            previewShown |= qobject_cast<TPrevForm*>(w) && w->isVisible();
    };
    {
        // The run and its window are gone at the end of this block, before the results are
        // checked.
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(Lists());
        w.OnStatus = [&](const std::string& s) { statuses.push_back(s); };
        EXPECT_TRUE(RunUntilClosed(w));
        // The run must have ended its transaction by the time the window closes.
        EXPECT_FALSE(run.trFENLO.InTransaction());
        EXPECT_TRUE(VisiblePreviews().empty());
    }
    EXPECT_TRUE(shown.Errors.empty());
    EXPECT_TRUE(shown.Windows.empty());
    EXPECT_FALSE(previewShown);
    // Without this check, size() - 2 would wrap around on a shorter list.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[statuses.size() - 2], "Afdrukken artikelen met afwijkende prijs");
    EXPECT_EQ(statuses.back(), "Klaar!");

    ASSERT_EQ(printer->Jobs.size(), 1u);
    const TTestPrintJob& job = printer->Jobs[0];
    EXPECT_EQ(job.Title, "Afwijkende artikelen");
    EXPECT_EQ(job.Paper, "A4");
    EXPECT_TRUE(job.Ended);
    EXPECT_EQ(job.Pages.size(), 1u);
    EXPECT_EQ(printer->Copies(), 1);
    using R = std::vector<std::string>;
    // The fourth column is the list price divided by the factor: 20,00 / 6 = 3,33, 10,01 / 4 =
    // 2,50 and 3,00 / 2 = 1,50. With factor 0 or -1 the list price stays whole, as in 7,77 and
    // 8,88. The last column is VerkoopRaw. Rows follow the description, with the empty one first.
    const std::vector<R> want = {
        {"31008", "", "", "1,50", "1,00"},
        {"31002", "Aanbieding eigen", "doos", "12,34", "9,99"},
        {"31001", "Bravecto 1000 mg", "tablet", "3,33", "4,50"},
        {"31006", "Crème voor de poten", "tube", "2,50", "2,50"},
        {"31004", "Lege factor", "stuk", "8,88", "1,00"},
        {"31003", "Zonder factor", "stuk", "7,77", "1,23"},
    };
    EXPECT_EQ(PrintedRows(job), want);
    // The header block as composed: title, date, selection and sort lines.
    std::vector<std::string> texts;
    for (const TCanvasOp& op : job.Ops[0])
        if (op.Op == "text")
            texts.push_back(op.Text);
    // Makes sure that the fixed positions below exist. Positions 2, 3, 6 and 9 are left unchecked.
    ASSERT_GE(texts.size(), 12u);
    EXPECT_EQ(texts[0], "Fenlo - Afwijkende artikelen");
    EXPECT_EQ(texts[1], "Datum:");
    EXPECT_EQ(texts[4], "Pagina: 1");
    EXPECT_EQ(texts[5], "Selectie");
    EXPECT_EQ(texts[7], "Gemuteerde artikelen met een afwijkende prijs");
    EXPECT_EQ(texts[8], "Sortering");
    EXPECT_EQ(texts[10], "Verkoop omschrijving");

    // The report only read: the data is the run's.
    auto p = inst.Connect();
    // Six marks for six printed rows: the mark put on 31005 before the run must be gone, and the
    // new article 31007 must not have got one.
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE ISGEWIJZIGD=1"), "6");
}

// A failure to print must not undo the import. The run reports the paper problem, keeps its window
// open and leaves the new prices and articles in the database.
TEST_F(DeviatingPriceReport, PrinterWithoutA4IsShownAfterTheCommitAndTheWindowStaysOpen) {
    TestInstallation inst(Options());
    // The printer offers other papers than the A4 which the report asks for.
    auto printer = A4Printer({"Letter", "Legal"});
    PrinterForTest installed(printer);
    ShownMessages shown;
    std::vector<std::string> statuses;
    RunAndWindow rw(true); // as with a display
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    run.SetSupplierLists(Lists());
    w.OnStatus = [&](const std::string& s) { statuses.push_back(s); };
    EXPECT_FALSE(RunUntilClosed(w));
    EXPECT_EQ(shown.Errors,
              std::vector<std::string>{"De printer ondersteunt het A4 papierformaat niet."});
    EXPECT_TRUE(printer->Jobs.empty());
    // "Klaar!" must not follow, so the status still names the step that failed.
    EXPECT_EQ(statuses.back(), "Afdrukken artikelen met afwijkende prijs");
    auto p = inst.Connect();
    // The database keeps the list price undivided, 20.00; the 3,33 in the report comes from
    // dividing by the factor 6 for printing.
    EXPECT_EQ(p.One("SELECT CAST(INKOOPPRIJS AS VARCHAR(20)) FROM ARTIKEL WHERE NUMMER=31001"),
              "20.00");
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE NUMMER=31007"), "1");
    // RunUntilClosed came back with the window still open, so the test closes it itself.
    w.close();
}

// Lines of a PDF page as text, top to bottom, words joined by one blank.
std::vector<std::string> PdfLines(const pdfreadback::Page& page) {
    // A copy, because sorting needs to reorder the words and the page is const.
    std::vector<pdfreadback::Word> words = page;
    // Words whose bottoms differ by at most 0.5 count as one line and go from left to right;
    // otherwise the smaller y2 comes first. Bottoms of 100.0 and 100.3 share a line, 100.0 and
    // 112.0 do not.
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
        return a.y2 < b.y2 - 0.5 || (std::abs(a.y2 - b.y2) <= 0.5 && a.x1 < b.x1);
    });
    std::vector<std::string> lines;
    // Far from the position of a real word, so the first word opens a line and back() is not
    // called on an empty list.
    double y = -100;
    for (const auto& w : words) {
        if (std::abs(w.y2 - y) > 0.5)
            lines.emplace_back();
        else
            lines.back() += " ";
        lines.back() += w.text;
        // The next word is compared with this one, not with the first word of the line.
        y = w.y2;
    }
    return lines;
}

// A home of its own, so the documents folder is the test's.
struct HomeForTest {
    // The process id keeps test processes that run at the same time out of each other's folder.
    std::filesystem::path Dir =
        std::filesystem::temp_directory_path() / ("kolvar-home-" + std::to_string(getpid()));
    // Member initialisers run before the constructor's body, so these hold the values from before
    // the change.
    QByteArray OldHome = qgetenv("HOME"), OldConfig = qgetenv("XDG_CONFIG_HOME");
    HomeForTest() {
        // Clears what an earlier process with the same id may have left behind.
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
        qputenv("HOME", QByteArray::fromStdString(Dir.string()));
        // On Linux desktops user-dirs.dirs in the configuration folder can move the documents
        // folder. Pointing this variable at the empty home keeps the user's own setting out of the
        // test.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((Dir / ".config").string()));
    }
    ~HomeForTest() {
        qputenv("HOME", OldHome);
        // qgetenv gives a null array for a variable that was not set. Such a variable must be
        // removed again, since putting it back as empty is not the same.
        if (OldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", OldConfig);
        std::filesystem::remove_all(Dir);
    }
};

TEST_F(DeviatingPriceReport, WithoutAnyPrinterTheReportIsSavedInTheDocumentsFolder) {
    // Declared first and so destroyed last, after both runs have finished with the folder. The two
    // rounds share it, which lets the second report meet the file of the first.
    HomeForTest home;
    const std::filesystem::path docs = home.Dir / "Documents";
    std::vector<std::filesystem::path> files;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        // A fresh database for each round, so the second run finds the same deviating articles as
        // the first.
        TestInstallation inst(Options());
        PrinterForTest installed(std::make_shared<TKolvarTestPrinter>()); // no printers
        ShownMessages shown;
        std::vector<std::string> statuses;
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(Lists());
        w.OnStatus = [&](const std::string& s) { statuses.push_back(s); };
        EXPECT_TRUE(RunUntilClosed(w));
        EXPECT_TRUE(shown.Errors.empty());
        EXPECT_TRUE(shown.Windows.empty());
        EXPECT_TRUE(VisiblePreviews().empty());

        ASSERT_GE(statuses.size(), 3u);
        EXPECT_EQ(statuses.back(), "Klaar!");
        const std::string prefix = "Geen printer gevonden, rapport opgeslagen als ";
        // The message about the saved file takes the place between the printing step and "Klaar!".
        const std::string said = statuses[statuses.size() - 2];
        // rfind with position 0 tests whether the text starts with the prefix. It is asserted
        // because the file's path is cut out behind it.
        ASSERT_EQ(said.rfind(prefix, 0), 0u) << said;
        const std::filesystem::path file = said.substr(prefix.size());
        EXPECT_EQ(file.parent_path(), docs);
        EXPECT_EQ(file.filename().string().rfind("Afwijkende artikelen 20", 0), 0u) << file;
        EXPECT_EQ(file.extension(), ".pdf");
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        files.push_back(file);
    }
    // A second report never overwrites the first.
    EXPECT_NE(files[0], files[1]);
    EXPECT_TRUE(std::filesystem::is_regular_file(files[0]));

    const std::vector<pdfreadback::Page> pages = pdfreadback::WordsOf(files[1]);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<std::string> lines = PdfLines(pages[0]);
    // PdfLines joins the words of a line with blanks, so the five column titles form one string.
    const auto titles = std::find(lines.begin(), lines.end(),
                                  "Nummer Verkoop omschrijving Verkoop eenheid Inkoopprijs "
                                  "Afwijkendeprijs");
    ASSERT_NE(titles, lines.end());
    // Five rows: of the six articles in Options(), 31005 is not in the list, and 31008 is not in
    // this database before the run.
    const std::vector<std::string> rows(titles + 1, titles + 6);
    const std::vector<std::string> want = {
        "31002 Aanbieding eigen doos 12,34 9,99",   "31001 Bravecto 1000 mg tablet 3,33 4,50",
        "31006 Crème voor de poten tube 2,50 2,50", "31004 Lege factor stuk 8,88 1,00",
        "31003 Zonder factor stuk 7,77 1,23",
    };
    EXPECT_EQ(rows, want);
}

// With the default installation the same lists are imported, but no article deviates. The report
// step must then be skipped as a whole, its status text included, and not print an empty page.
TEST_F(DeviatingPriceReport, RunWithoutDeviatingArticlesPrintsNothing) {
    TestInstallation inst;
    auto printer = A4Printer();
    PrinterForTest installed(printer);
    std::vector<std::string> statuses;
    RunAndWindow rw;
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    run.SetSupplierLists(Lists());
    w.OnStatus = [&](const std::string& s) { statuses.push_back(s); };
    EXPECT_TRUE(RunUntilClosed(w));
    // The closed window alone does not show that the import went through to its end.
    EXPECT_TRUE(run.Completed());
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Klaar!");
    EXPECT_TRUE(printer->Jobs.empty());
    for (const std::string& s : statuses)
        EXPECT_NE(s, "Afdrukken artikelen met afwijkende prijs");
}

TEST(DeviatingPriceReportSettings, StoresTheSettingsOfTheArticleReport) {
    TKolvarReportBase report;
    TDeviatingPriceReport::Configure(report);
    // Set here by the test, so the expected "True" below does not come from Configure.
    report.SetDirectPrint(true); // as a real run prints it
    // The values are in written form: texts in quotes, lists of lines in parentheses, and the
    // boolean and the style name bare. The vectors are compared in order, so the order of the
    // properties counts too.
    const std::vector<TStoredProperty> want = {
        {"Applicatienaam", "'Fenlo'"},
        {"Overzichtnaam", "'Afwijkende artikelen'"},
        {"Selectie", "('Gemuteerde artikelen met een afwijkende prijs')"},
        {"Sortering", "('Verkoop omschrijving')"},
        {"DirectPrint", "True"},
        {"ReportStyle", "rpsSelecSort"},
    };
    EXPECT_EQ(report.StoredProperties(), want); // "A4" is the default paper
    EXPECT_EQ(report.PrinterPaperName(), "A4");
}

} // namespace
