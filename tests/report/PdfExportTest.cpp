// PDF export read back with poppler's tools: pages, fonts, positions of texts in
// millimetres, page ranges, document information and the save failure.

#include "KolvarErrors.h"
#include "KolvarPdfExport.h"
#include "PdfReadBack.h"
#include "ReportTestSupport.h"

#include <QImage>

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace pdfreadback;

namespace {

// Exports composed reports to real PDF files and reads them back with poppler's command-line
// tools, so the checks look at the finished file and not at the exporter. Compose fills the model
// m, Write passes its items and a page range to MaakPDF, and WordsOf, FontsOf and InfoOf parse the
// result. Positions are compared in millimetres from the sheet's corner, which is why the margins
// in s are added to the model's coordinates. The files go to a folder named after the process id,
// emptied before and removed after a test, so that runs side by side do not meet.
class PdfExport : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kolvar-pdfexport-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        s = ArticleReportSettings();
        s.Praktijknaam = "Dierenkliniek De Hoeve";
        FixedClock(m);
    }
    void TearDown() override {
        // The test for failing saves leaves a read-only folder in here. It is empty when the save
        // fails as expected, so removing it takes write access to this parent and not to the
        // folder itself.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    // The article report with n rows: 140 rows make three pages.
    void Compose(int n) {
        ArticleColumns(m);
        for (int i = 1; i <= n; ++i) {
            m.PrintTekst(s, std::to_string(100000 + i), 0);
            m.PrintTekst(s, "Amoxicilline tablet " + std::to_string(i) + " mg", 15);
            m.PrintTekst(s, "doos", 92);
            // 7 and 13 share no factor with 1000 and 10000, so no amount repeats in its column
            // within 140 rows and a match cannot come from another row.
            m.PrintTekstRechts(s, std::to_string(i * 7 % 1000) + ",33", 163);
            m.PrintTekstRechts(s, std::to_string(i * 13 % 10000) + ",50", 190);
            m.VolgendeRegel(s);
        }
    }

    // van and tot are the first and last page, counted from 1 and both included.
    fs::path Write(const std::string& name, int van, int tot) {
        const fs::path f = dir / name;
        MaakPDF(m.Items, s, TPdfInfo{s.Overzichtnaam, s.Praktijknaam}, f.string(), van, tot);
        return f;
    }

    fs::path dir;
    TReportSettings s;
    TPageModel m;
};

// Every text item of the page is found where the model puts it: a left-aligned
// text starts at its X, a right-aligned one ends at it (0.1 mm).
void ExpectTextsWhereTheModelPutsThem(const TPageModel& m, const TReportSettings& s, int page,
                                      const Page& words) {
    int checked = 0;
    for (const TPaintItem* it : ItemsOn(m, page)) {
        if (it->Soort != pkTekstLinks && it->Soort != pkTekstRechts)
            continue;
        // The read-back knows single words, not whole texts. A left-aligned text is therefore
        // judged by its first word and a right-aligned one by its last, the word that touches X.
        std::vector<std::string> parts;
        std::istringstream in(it->Tekst);
        for (std::string w; in >> w;)
            parts.push_back(w);
        if (parts.empty())
            continue; // the empty footer text
        const bool right = it->Soort == pkTekstRechts;
        const std::string& want = right ? parts.back() : parts.front();
        const double x = s.MargeLeft + it->X1, base = s.MargeTop + it->Y1;
        // The word's box must also enclose the baseline, with 1 mm to spare at the bottom. That
        // ties the match to its own row when a word such as "doos" stands in many rows.
        bool found = false;
        for (const Word& w : words)
            if (w.text == want && w.y1 < base && base < w.y2 + 1 &&
                std::abs((right ? w.x2 : w.x1) - x) < 0.1)
                found = true;
        EXPECT_TRUE(found) << "page " << page << ": '" << it->Tekst << "' "
                           << (right ? "ending" : "starting") << " at " << x << " mm";
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

} // namespace

TEST_F(PdfExport, PagesFontsAndPositionsOfTheArticleReport) {
    Compose(140);
    ASSERT_EQ(m.AantalPaginas, 3);
    const fs::path f = Write("lijst.pdf", 1, 3);

    const auto info = InfoOf(f);
    EXPECT_EQ(info.at("Pages"), "3");
    EXPECT_EQ(info.at("Title"), "Afwijkende artikelen");
    EXPECT_EQ(info.at("Author"), "Dierenkliniek De Hoeve");
    EXPECT_EQ(info.at("Creator"), "Kolvar-Fenlo");
    // The entry must be absent altogether; InfoOf would also list one with an empty value.
    EXPECT_EQ(info.count("Producer"), 0u);
    EXPECT_FALSE(info.at("CreationDate").empty());
    EXPECT_NE(info.at("Page size").find("(A4)"), std::string::npos) << info.at("Page size");

    const std::vector<Font> fonts = FontsOf(f);
    ASSERT_EQ(fonts.size(), 2u); // plain and bold
    for (const Font& font : fonts) {
        EXPECT_TRUE(font.embedded) << font.name;
        EXPECT_NE(font.name.find("LiberationSans"), std::string::npos) << font.name;
    }

    const std::vector<Page> pages = WordsOf(f);
    ASSERT_EQ(pages.size(), 3u);
    for (int p = 1; p <= 3; ++p)
        ExpectTextsWhereTheModelPutsThem(m, s, p, pages[static_cast<size_t>(p - 1)]);
}

TEST_F(PdfExport, PageRanges) {
    Compose(140);
    struct Case {
        int van, tot;
        std::vector<std::string> footers; // "Pagina: n" of each page; empty page ""
    };
    // A range that holds no page, because it is reversed (3..2) or lies beyond the last page
    // (5..5), still gives a file with one blank page.
    for (const Case& c : {Case{2, 3, {"2", "3"}}, Case{2, 2, {"2"}}, Case{3, 3, {"3"}},
                          Case{1, 1, {"1"}}, Case{3, 2, {""}}, Case{5, 5, {""}}}) {
        SCOPED_TRACE(std::to_string(c.van) + ".." + std::to_string(c.tot));
        const std::vector<Page> pages = WordsOf(Write("range.pdf", c.van, c.tot));
        ASSERT_EQ(pages.size(), c.footers.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            std::string footer;
            // Written as w + 1 < size because the blank page has size 0, where size - 1 would wrap
            // around to a huge number.
            for (size_t w = 0; w + 1 < pages[i].size(); ++w)
                if (pages[i][w].text == "Pagina:")
                    footer = pages[i][w + 1].text;
            EXPECT_EQ(footer, c.footers[i]);
            // An empty footer could also mean a footer that went missing, so the blank page must
            // hold no words at all.
            if (c.footers[i].empty()) {
                EXPECT_TRUE(pages[i].empty());
            }
        }
        // The first page of the file is then page 2 of the model and must keep the positions it
        // has there.
        if (c.van == 2)
            ExpectTextsWhereTheModelPutsThem(m, s, 2, pages[0]);
    }
}

TEST_F(PdfExport, ColoursBoxesAndPicturesOfTheFullVocabulary) {
    auto add = [&](int kind) -> TPaintItem& {
        TPaintItem& it = m.Items.NieuwItem();
        it.Soort = kind;
        it.Pagina = 1;
        return it;
    };
    // The font item comes first because it sets the font for the texts after it. Both texts use
    // it, so the file ends up with a single bold italic font.
    TPaintItem& font = add(pkFont);
    font.FontGrootte = 12;
    font.FontStijl = fsBold | fsItalic;
    font.Kleur = 0x0000FF; // red
    TPaintItem& mid = add(pkTekstMidden);
    mid.X1 = 100;
    mid.Y1 = 50;
    mid.Tekst = "Midden";
    TPaintItem& fill = add(pkVulKleur);
    fill.Kleur = 0x80000005; // the window background: white
    TPaintItem& box = add(pkRechthoek);
    box.X1 = 10, box.Y1 = 60, box.X2 = 50, box.Y2 = 80;
    TPaintItem& vak = add(pkTekstInVak);
    vak.X1 = 0, vak.Y1 = 100, vak.X2 = 100, vak.Y2 = 120;
    vak.HorzUitlijning = 2;
    vak.VertUitlijning = 3;
    vak.Tekst = "Rechtsonder";
    TPaintItem& pic = add(pkAfbeelding);
    pic.X1 = 0, pic.Y1 = 130, pic.X2 = 100, pic.Y2 = 150;
    pic.Afbeelding = std::make_unique<QImage>(200, 100, QImage::Format_RGB32);
    pic.Afbeelding->fill(Qt::darkGreen);

    const fs::path f = Write("vocab.pdf", 1, 1);
    const std::vector<Page> pages = WordsOf(f);
    ASSERT_EQ(pages.size(), 1u);
    // With the 10 mm margins added, the centre of "Midden" is at 100 + 10, and "Rechtsonder" ends
    // at 100 + 10 and above 120 + 10. A word that is missing leaves its flag false.
    bool midden = false, rechts = false;
    for (const Word& w : pages[0]) {
        if (w.text == "Midden")
            midden = std::abs((w.x1 + w.x2) / 2 - 110) < 0.1;
        if (w.text == "Rechtsonder")
            rechts = std::abs(w.x2 - 110) < 0.1 && w.y2 < 10 + 120;
    }
    EXPECT_TRUE(midden);
    EXPECT_TRUE(rechts);
    const std::vector<Font> fonts = FontsOf(f);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_NE(fonts[0].name.find("BoldItalic"), std::string::npos) << fonts[0].name;
    // The picture is in the document, fitted into its box (40 x 20 mm at 2:1).
    const std::string images = Output("pdfimages -list '" + f.string() + "' 2>/dev/null");
    // 200 by 100 are the picture's own pixels: it is stored at full size and scaled on the page.
    EXPECT_NE(images.find("200   100"), std::string::npos) << images;
}

TEST_F(PdfExport, ASaveThatFailsSaysSoAndLeavesNoFile) {
    Compose(3);
    // Three ways to fail: a parent folder that does not exist, a folder in the place of the file,
    // and a folder without write permission.
    std::vector<fs::path> targets{dir / "bestaat-niet" / "lijst.pdf"};
    fs::create_directories(dir / "map");
    targets.push_back(dir / "map"); // a folder of that name
    if (geteuid() != 0) {           // root writes into read-only folders anyway
        fs::create_directories(dir / "alleen-lezen");
        fs::permissions(dir / "alleen-lezen", fs::perms::owner_read | fs::perms::owner_exec);
        targets.push_back(dir / "alleen-lezen" / "lijst.pdf");
    }
    for (const fs::path& t : targets) {
        SCOPED_TRACE(t.string());
        try {
            MaakPDF(m.Items, s, TPdfInfo{}, t.string(), 1, 1);
            ADD_FAILURE() << "no error";
        } catch (const EKolvarexception& e) {
            EXPECT_STREQ(e.what(), "Kan het bestand niet opslaan.");
            EXPECT_EQ(e.ExtraText, "Mogelijk is het bestand nog geopend in een ander programma.");
        }
        // exists() would not do here, since the target "map" is a folder that stays.
        EXPECT_FALSE(fs::is_regular_file(t));
    }
}

TEST_F(PdfExport, DescriptionsCutToTheirColumnEndInAnEllipsisAndStopBeforeTheNextColumn) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const struct {
        std::string text;
        bool cut;
    } cases[] = {
        {"Amoxicilline tablet 50 mg", false},
        {"Amoxicilline met clavulaanzuur tabletten voor honden en katten van 10 tot 20 kg", true},
        {std::string(60, 'W'), true},
        {"Crème voor de poten, ook voor gevoelige huid en na een operatie, met aloë vera", true},
    };
    ArticleColumns(m);
    for (const auto& c : cases) {
        m.PrintTekst(s, "100001", 0);
        // The column starts at 15 and is 76 mm wide, so it ends at 91, 1 mm before the next one at
        // 92.
        m.PrintTekstIngekort(s, c.text, 15, 76);
        m.PrintTekst(s, "doos", 92);
        m.VolgendeRegel(s);
    }
    std::vector<std::string> composed;
    for (const TPaintItem* it : ItemsOn(m, 1))
        if (it->Soort == pkTekstLinks && it->X1 == 15 && it->Y1 > 25)
            composed.push_back(it->Tekst);
    ASSERT_EQ(composed.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].cut) {
            EXPECT_EQ(composed[i], cases[i].text);
            continue;
        }
        EXPECT_TRUE(composed[i].ends_with(ellipsis)) << composed[i];
        // Only what does not fit goes: the text before the ellipsis is the start of the original.
        const std::string kept = composed[i].substr(0, composed[i].size() - ellipsis.size());
        EXPECT_EQ(cases[i].text.rfind(kept, 0), 0u) << composed[i];
    }

    const fs::path f = Write("kort.pdf", 1, 1);
    const std::vector<Page> pages = WordsOf(f);
    ASSERT_EQ(pages.size(), 1u);
    const double column = s.MargeLeft + 15, next = s.MargeLeft + 92;
    int rows = 0;
    // "doos" occurs once per row and serves as its anchor: words whose lower edge is within 0.3 mm
    // of it belong to the same row.
    for (const Word& unit : pages[0]) {
        if (unit.text != "doos")
            continue;
        ++rows;
        EXPECT_NEAR(unit.x1, next, 0.1);
        double right = 0;
        std::string last;
        for (const Word& w : pages[0])
            if (std::abs(w.y2 - unit.y2) < 0.3 && w.x1 >= column - 0.1 && w.x1 < next - 0.1 &&
                w.x2 > right) {
                right = w.x2;
                last = w.text;
            }
        // With a margin of 10 the next column starts at 102, so a description must end before
        // 101.5; a cut one must also reach past 25 + 76 - 3 = 98.
        EXPECT_LT(right, next - 0.5) << last;
        // A cut text fills its column: no more than one letter short of it.
        if (last.ends_with(ellipsis)) {
            EXPECT_GT(right, column + 76 - 3) << last;
        }
    }
    // Without this count the loop would also pass when no row was found.
    EXPECT_EQ(rows, 4);
}
