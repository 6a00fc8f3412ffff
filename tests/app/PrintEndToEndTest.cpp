// The built program on a demo installation whose database has articles with a
// price of their own that the built-in Aesculaap list names: the run prints their
// report on the default CUPS queue (cups-pdf), and the PDF it writes is read back
// with poppler's tools. Skipped when the test script started no CUPS queue.

#include "../Required.h"
#include "AppTestSupport.h"

#include "KolvarCurrency.h"
#include "KolvarProcs.h"
#include "PdfReadBack.h"

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

int RunCommand(const std::string& cmd) {
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<fs::path> Pdfs(const fs::path& dir) {
    std::set<fs::path> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it)
        if (it->path().extension() == ".pdf")
            out.insert(it->path());
    return out;
}

using pdfreadback::Output;
using pdfreadback::Page;
using pdfreadback::Word;
using pdfreadback::WordsOf;

// Words grouped into lines (top to bottom), each line left to right.
std::vector<std::vector<Word>> Lines(Page words) {
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        return a.y1 < b.y1 || (a.y1 == b.y1 && a.x1 < b.x1);
    });
    std::vector<std::vector<Word>> lines;
    for (const Word& w : words) {
        if (lines.empty() || std::abs(lines.back()[0].y1 - w.y1) > 0.5)
            lines.emplace_back();
        lines.back().push_back(w);
    }
    for (auto& l : lines)
        std::sort(l.begin(), l.end(), [](const Word& a, const Word& b) { return a.x1 < b.x1; });
    return lines;
}

std::string Joined(const std::vector<Word>& line) {
    std::string s;
    for (const Word& w : line)
        s += (s.empty() ? "" : " ") + w.text;
    return s;
}

// The five cells of a row line: number at 10 mm, description from 25 mm, unit from
// 102 mm, the two amounts ending at 173 and 200 mm (margin 10 mm plus the column).
std::vector<std::string> Cells(const std::vector<Word>& line) {
    std::vector<std::string> c(5);
    auto add = [](std::string& s, const std::string& t) { s += (s.empty() ? "" : " ") + t; };
    for (const Word& w : line) {
        if (std::abs(w.x1 - 10) < 0.3)
            add(c[0], w.text);
        else if (std::abs(w.x2 - 173) < 0.3)
            add(c[3], w.text);
        else if (std::abs(w.x2 - 200) < 0.3)
            add(c[4], w.text);
        else if (w.x1 > 101.7)
            add(c[2], w.text);
        else if (w.x1 > 24.7)
            add(c[1], w.text);
        else
            add(c[0], "?" + w.text);
    }
    return c;
}

// 140 articles with a price of their own: three pages of the report.
TFenloTestDbOptions ReportArticles() {
    TFenloTestDbOptions o;
    o.SeedArticles = 30;
    o.DeviatingArticles = DeviatingArticlesFromAesculaap(140);
    EXPECT_EQ(o.DeviatingArticles.size(), 140u);
    for (TFenloDeviatingArticle& a : o.DeviatingArticles) {
        // Short enough not to run into the unit column.
        std::string d = a.Omschrijving.substr(0, 38);
        if (d.size() < a.Omschrijving.size() && d.find(' ') != std::string::npos)
            d = TrimBlanks(d.substr(0, d.rfind(' ')));
        a.Omschrijving = d;
    }
    o.DeviatingArticles[5].Omschrijving = "Crème voor de poten";
    return o;
}

// The report's pages as the layout puts them, with the rows the database lists.
void ExpectReportPages(const fs::path& pdf, TestInstallation& inst) {
    // What the report should list: the marked articles as the database sorts them.
    const TFormatSettings program = TImportRun::ConversionSettings();
    TFormatSettings dot;
    dot.DecimalSeparator = '.';
    std::vector<std::vector<std::string>> want;
    int withoutFactor = 0; // shows the purchase price itself
    {
        auto p = inst.Connect();
        for (auto& r :
             p.Rows("SELECT NUMMER, VERKOOPOMSCHRIJVING, VERKOOPEENHEID, INKOOPPRIJS, FACTOR, "
                    "VERKOOPPRIJS FROM ARTIKEL WHERE ISGEWIJZIGD=1 ORDER BY VERKOOPOMSCHRIJVING")) {
            const TCurrency inkoop = StrToCurr(r[3], dot);
            const int factor = r[4] == "<null>" ? 1 : std::stoi(r[4]);
            withoutFactor += factor <= 0;
            want.push_back(
                {r[0], r[1], r[2],
                 FormatCurr("%0.2f", factor <= 0 ? inkoop : CurrDiv(inkoop, factor), program),
                 FormatCurr("%0.2f", StrToCurr(r[5], dot), program)});
        }
    }
    ASSERT_EQ(want.size(), 140u);
    EXPECT_EQ(withoutFactor, 1);

    const std::vector<Page> pages = WordsOf(pdf);
    ASSERT_EQ(pages.size(), 3u);
    std::vector<std::vector<std::string>> got;
    const size_t perPage[] = {63, 66, 11};
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const auto lines = Lines(pages[i]);
        ASSERT_GT(lines.size(), 4u);
        const std::string head = Joined(lines[0]);
        EXPECT_TRUE(std::regex_match(
            head, std::regex(R"(Fenlo - Afwijkende artikelen Datum: \d\d-\d\d-\d{4} \d\d:\d\d)")))
            << head;
        size_t at = 1;
        if (i == 0) {
            EXPECT_EQ(Joined(lines[1]), "Selectie : Gemuteerde artikelen met een afwijkende prijs");
            EXPECT_EQ(Joined(lines[2]), "Sortering : Verkoop omschrijving");
            at = 3;
        }
        EXPECT_EQ(Joined(lines[at]),
                  "Nummer Verkoop omschrijving Verkoop eenheid Inkoopprijs Afwijkendeprijs");
        EXPECT_EQ(Joined(lines.back()), "Pagina: " + std::to_string(i + 1));
        size_t rows = 0;
        for (size_t l = at + 1; l + 1 < lines.size(); ++l, ++rows)
            got.push_back(Cells(lines[l]));
        EXPECT_EQ(rows, perPage[i]);
        // Column titles and rows where the layout puts them.
        EXPECT_NEAR(lines[at][0].x1, 10, 0.3);
        EXPECT_NEAR(lines.back().back().x2, 200, 0.3);
    }
    EXPECT_EQ(got, want);
}

TEST(PrintEndToEnd, RunPrintsTheReportOnTheDefaultQueue) {
    const char* pdfDir = std::getenv("KOLVAR_TEST_PDF_DIR");
    if (!std::getenv("KOLVAR_TEST_CUPS") || !pdfDir)
        KOLVAR_SKIP_UNLESS_REQUIRED("cups", "no CUPS queue (scripts/test.sh starts one)");

    const TFenloTestDbOptions o = ReportArticles();
    TestInstallation inst(o);

    std::error_code ec;
    fs::create_directories(pdfDir, ec);
    const std::set<fs::path> before = Pdfs(pdfDir);
    ASSERT_EQ(RunCommand(std::string("QT_QPA_PLATFORM=offscreen timeout 900 '") +
                         ARTIKELEN_INLEZEN + "' >/dev/null 2>&1"),
              0);

    // CUPS writes the file after the program has handed over the job; it is whole
    // once the queue holds no unfinished job.
    fs::path pdf;
    bool done = false;
    for (int i = 0; i < 600 && !done; ++i) {
        done = Output("lpstat -o 2>/dev/null").empty();
        for (const fs::path& p : Pdfs(pdfDir))
            if (!before.count(p) &&
                Output("pdfinfo '" + p.string() + "' 2>/dev/null").find("Afwijkende artikelen") !=
                    std::string::npos)
                pdf = p;
        done = done && !pdf.empty();
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // polling, not waiting
    }
    ASSERT_FALSE(pdf.empty()) << "no report arrived in " << pdfDir;
    ASSERT_TRUE(done) << Output("lpstat -o");
    const std::string info = Output("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           (Afwijkende artikelen)"), std::string::npos) << info;

    ExpectReportPages(pdf, inst);
    fs::remove(pdf, ec);
}

TEST(PrintEndToEnd, WithoutAnyPrinterQueueTheReportIsSavedInTheDocumentsFolder) {
    TestInstallation inst(ReportArticles());
    const fs::path home = inst.Root / "home";
    const fs::path docs = home / "Documents";
    fs::create_directories(home);
    // A scheduler address where nothing answers: the program sees no printer. An
    // error shown would keep the window open until the timeout.
    ASSERT_EQ(RunCommand("HOME='" + home.string() + "' XDG_CONFIG_HOME='" + home.string() +
                         "/.config' CUPS_SERVER=" + inst.Root.string() +
                         "/no-cups.sock QT_QPA_PLATFORM=offscreen timeout 300 '" +
                         ARTIKELEN_INLEZEN + "' >/dev/null 2>&1"),
              0);
    auto p = inst.Connect();
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE ISGEWIJZIGD=1"), "140");
    const std::set<fs::path> pdfs = Pdfs(docs);
    ASSERT_EQ(pdfs.size(), 1u) << "no report in " << docs;
    const fs::path pdf = *pdfs.begin();
    EXPECT_TRUE(
        std::regex_match(pdf.filename().string(),
                         std::regex(R"(Afwijkende artikelen \d{4}-\d\d-\d\d \d\d\.\d\d\.pdf)")))
        << pdf;
    const std::string info = Output("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Afwijkende artikelen"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Kolvar-Fenlo"), std::string::npos) << info;
    ExpectReportPages(pdf, inst);
}

} // namespace
