// The report component without a window, in a program without widgets: PDF files
// and the report that has nowhere to go.

#include "PdfReadBack.h"
#include "ReportTestSupport.h"

#include "KolvarErrors.h"
#include "KolvarReportBase.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using namespace pdfreadback;

namespace {

// Drives TKolvarReportBase from StartRapport through the rows to EindeRapport and checks where the
// report ends up: in a PDF file or nowhere. The guard here installs a test printer as the
// program's printer service and puts the old one back when it is destroyed. The fixture combines
// it with a temporary directory and a list of page events, so each test can show both what was
// written and that nothing was printed.
struct PrinterForTest {
    explicit PrinterForTest(std::shared_ptr<IKolvarPrinterService> p)
        : Old(SetKolvarPrinter(std::move(p))) {}
    ~PrinterForTest() { SetKolvarPrinter(Old); }
    std::shared_ptr<IKolvarPrinterService> Old;
};

class ReportBase : public testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs that run at the same time apart; the removal
        // below clears what an earlier process with that number left behind.
        dir = fs::temp_directory_path() / ("kolvar-reportbase-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A printer is present, so an empty job list means that the report chose not to print.
        printer->AddPrinter({});
        r.SetApplicatienaam("Fenlo");
        r.SetOverzichtnaam("Afwijkende artikelen");
        r.SetPraktijknaam("Dierenkliniek De Hoeve");
        r.SetSelectie({"Gemuteerde artikelen met een afwijkende prijs"});
        r.SetSortering({"Verkoop omschrijving"});
        r.SetReportStyle(rpsSelecSort);
        r.SetPDFFilePath(dir.string());
        r.SetPDFFileName("lijst.pdf");
        r.OnAfterNieuwePagina = [this](TKolvarReportBase* s) { senders.push_back(s); };
    }
    void TearDown() override { fs::remove_all(dir); }

    // Rows "A1".."An" under two columns: 70 rows make two pages.
    void Compose(int n) {
        r.KolomTitel("Nummer", 0);
        r.KolomTitelRechts("Afwijkendeprijs", 190);
        for (int i = 1; i <= n; ++i) {
            r.PrintTekst("A" + std::to_string(i), 0);
            r.PrintTekstRechts("1,00", 190);
            r.VolgendeRegel();
        }
    }

    fs::path dir;
    std::shared_ptr<TKolvarTestPrinter> printer = std::make_shared<TKolvarTestPrinter>();
    // Member order matters: the printer must exist before it is installed, and the report is
    // created after that. Destruction runs the other way, so the report is gone before the old
    // service returns.
    PrinterForTest installed{printer};
    TKolvarReportBase r;
    std::vector<TKolvarReportBase*> senders;
};

// Compares whole words, so "A1" is not found in "A10".
bool Has(const Page& page, const std::string& text) {
    return std::any_of(page.begin(), page.end(), [&](const Word& w) { return w.text == text; });
}

TEST_F(ReportBase, PdfOutputWritesEveryRowOnceAcrossItsPagesAndPrintsNothing) {
    r.SetPDFPrint(true);
    r.StartRapport();
    ASSERT_NE(r.Run(), nullptr);
    Compose(70);
    EXPECT_EQ(r.Run()->Model.AantalPaginas, 2);
    r.EindeRapport();
    EXPECT_EQ(r.Run(), nullptr);
    // Two pages give one event: it comes for the page that is added, not for the first.
    EXPECT_EQ(senders, std::vector<TKolvarReportBase*>{&r});
    EXPECT_TRUE(printer->Jobs.empty());

    const fs::path f = dir / "lijst.pdf";
    const auto info = InfoOf(f);
    EXPECT_EQ(info.at("Pages"), "2");
    EXPECT_EQ(info.at("Title"), "Afwijkende artikelen");
    EXPECT_EQ(info.at("Author"), "Dierenkliniek De Hoeve");
    const std::vector<Page> pages = WordsOf(f);
    ASSERT_EQ(pages.size(), 2u);
    // Counts only words with an A followed by a digit, which leaves out the heading
    // "Afwijkendeprijs". A row lost at the page break would give fewer than 70 keys, a repeated
    // one a count of 2.
    std::map<std::string, int> rows;
    for (const Page& p : pages)
        for (const Word& w : p)
            if (w.text.size() > 1 && w.text[0] == 'A' &&
                std::isdigit(static_cast<unsigned char>(w.text[1])))
                ++rows[w.text];
    EXPECT_EQ(rows.size(), 70u);
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](auto& e) { return e.second == 1; }));
    EXPECT_TRUE(Has(pages[0], "A1"));
    EXPECT_TRUE(Has(pages[1], "A70"));
    // The report name and the column heading must be repeated on both pages, unlike the rows.
    for (const Page& p : pages)
        EXPECT_TRUE(Has(p, "Fenlo") && Has(p, "Nummer"));
}

TEST_F(ReportBase, WithoutPrintOrPdfNothingIsComposedAndAFailedReportIsLetGo) {
    // A save that fails keeps its pages until the next start.
    fs::create_directories(dir / "bezet.pdf");
    r.SetPDFPrint(true);
    r.SetPDFFileName("bezet.pdf");
    r.StartRapport();
    Compose(3);
    EXPECT_THROW(r.EindeRapport(), EKolvarexception);
    // Compare the successful report above, after which Run() is null.
    ASSERT_NE(r.Run(), nullptr);

    // Without a preview, a report that is neither printed nor written goes nowhere.
    r.SetPDFPrint(false);
    r.SetDirectPrint(false);
    r.SetPDFFileName("lijst.pdf");
    // The new start drops the failed run and creates none, so the calls below have no model to
    // fill.
    r.StartRapport();
    EXPECT_EQ(r.Run(), nullptr);
    // 200 rows would pass several page ends, yet no page event may come, not even from the
    // explicit new page after it.
    Compose(200);
    r.NieuwePagina();
    EXPECT_NO_THROW(r.EindeRapport());
    EXPECT_EQ(r.Run(), nullptr);
    EXPECT_TRUE(senders.empty());
    EXPECT_TRUE(printer->Jobs.empty());
    EXPECT_FALSE(fs::exists(dir / "lijst.pdf"));
}

} // namespace
