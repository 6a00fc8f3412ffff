// Composition of pages in millimetres: header, selection and sort block, column
// titles, rows, footer and page breaks.

#include "ReportTestSupport.h"

#include "KolvarCurrency.h"

namespace {

// Drives the page model directly, without a report component, window or printer. Positions are in
// millimetres from the top left of the content area, and the expected values build on a line
// height of 3.8.
class Composition : public testing::Test {
protected:
    void SetUp() override {
        TFormatSettings fs = DefaultFormatSettings();
        FOld = fs;
        fs.DateSeparator = '-';
        // The default format is shared by the whole process, so it is saved first and restored in
        // TearDown. The fixed separator and clock make the expected header date the same on each
        // machine.
        SetDefaultFormatSettings(fs);
        FixedClock(m);
    }
    void TearDown() override { SetDefaultFormatSettings(FOld); }

    // The page break comes from VolgendeRegel, not from printing the text. A row that fills the
    // page therefore opens the next page at once, even if no row follows.
    void Rows(int n) {
        for (int i = 1; i <= n; ++i) {
            m.PrintTekst(s, std::to_string(i), 0);
            m.PrintTekstRechts(s, "1,00", 190);
            m.VolgendeRegel(s);
        }
    }
    // Baselines of the row numbers on a page.
    std::vector<double> RowYs(int page) {
        std::vector<double> ys;
        for (const TPaintItem* it : ItemsOn(m, page, pkTekstLinks))
            if (it->X1 == 0 && !it->Tekst.empty() && std::isdigit(it->Tekst[0]))
                ys.push_back(it->Y1);
        return ys;
    }

    // Each composing call takes the settings anew, so a test changes this copy before its first
    // row.
    TReportSettings s = ArticleReportSettings();
    TPageModel m;
    TFormatSettings FOld;
};

TEST_F(Composition, FirstPageOfTheArticleReport) {
    ArticleColumns(m);
    Rows(3);
    // The width and height of the content: A4's 210 by 297 mm less 10 mm on each side.
    const double w = 190, h = 277;

    const TPaintItem& title = TextOn(m, 1, "Fenlo - Afwijkende artikelen");
    EXPECT_EQ(title.Soort, pkTekstLinks);
    EXPECT_NEAR(title.X1, 0, kMm);
    EXPECT_NEAR(title.Y1, 3.0, kMm);
    const TPaintItem& datum = TextOn(m, 1, "Datum:");
    EXPECT_EQ(datum.Soort, pkTekstRechts);
    EXPECT_NEAR(datum.X1, w - 28.8, kMm);
    const TPaintItem& when = TextOn(m, 1, "07-03-2025   14:05");
    EXPECT_EQ(when.Soort, pkTekstRechts);
    EXPECT_NEAR(when.X1, w, kMm);
    EXPECT_NEAR(when.Y1, 3.0, kMm);

    EXPECT_NEAR(TextOn(m, 1, "Selectie").Y1, 11.4, kMm);
    EXPECT_NEAR(TextOn(m, 1, "Gemuteerde artikelen met een afwijkende prijs").X1, 22, kMm);
    EXPECT_NEAR(TextOn(m, 1, "Gemuteerde artikelen met een afwijkende prijs").Y1, 11.4, kMm);
    EXPECT_NEAR(TextOn(m, 1, "Sortering").Y1, 15.2, kMm);
    // "Verkoop omschrijving" twice: the sort line, then the column title.
    std::vector<const TPaintItem*> vo;
    for (const TPaintItem* it : ItemsOn(m, 1, pkTekstLinks))
        if (it->Tekst == "Verkoop omschrijving")
            vo.push_back(it);
    ASSERT_EQ(vo.size(), 2u);
    EXPECT_NEAR(vo[0]->X1, 22, kMm);
    EXPECT_NEAR(vo[0]->Y1, 15.2, kMm);
    EXPECT_NEAR(vo[1]->X1, 15, kMm);
    EXPECT_NEAR(vo[1]->Y1, 22.8, kMm);
    for (const char* t : {"Nummer", "Verkoop eenheid", "Inkoopprijs", "Afwijkendeprijs"})
        EXPECT_NEAR(TextOn(m, 1, t).Y1, 22.8, kMm) << t;
    EXPECT_EQ(TextOn(m, 1, "Inkoopprijs").Soort, pkTekstRechts);
    EXPECT_NEAR(TextOn(m, 1, "Inkoopprijs").X1, 163, kMm);

    // Footer, footer rule, the two rules of the block and the rule under the titles.
    EXPECT_EQ(TextOn(m, 1, "Pagina: 1").Soort, pkTekstRechts);
    EXPECT_NEAR(TextOn(m, 1, "Pagina: 1").Y1, h, kMm);
    EXPECT_NEAR(TextOn(m, 1, "Pagina: 1").X1, w, kMm);
    const std::vector<double> lines = LineYs(m, 1);
    ASSERT_EQ(lines.size(), 4u);
    // LineYs gives the rules in the order they were composed, not from top to bottom. The footer's
    // comes first, one and a half lines above its text: 277 - 5.7 = 271.3.
    EXPECT_NEAR(lines[0], 271.3, kMm);
    EXPECT_NEAR(lines[1], 7.6, kMm);
    EXPECT_NEAR(lines[2], 17.2, kMm);
    // Half a line under the titles: 22.8 + 1.9. The first row follows a full line lower, at 28.5.
    EXPECT_NEAR(lines[3], 24.7, kMm);
    for (const TPaintItem* l : ItemsOn(m, 1, pkLijn)) {
        EXPECT_NEAR(l->X1, 0, kMm);
        EXPECT_NEAR(l->X2, w, kMm);
        EXPECT_NEAR(l->Y2, l->Y1, kMm);
    }
    for (const TPaintItem* p : ItemsOn(m, 1, pkPenBreedte))
        EXPECT_NEAR(p->PenBreedte, 0.3, kMm);

    const std::vector<double> rows = RowYs(1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(rows[0], 28.5, kMm);
    EXPECT_NEAR(rows[1], 32.3, kMm);
    EXPECT_NEAR(rows[2], 36.1, kMm);

    // The row texts are plain Arial 9, the titles bold.
    std::string lastFont;
    // A font item applies to the texts after it in the list, so the loop walks the items in order
    // and remembers the last font. A style other than plain or bold becomes "?" and matches
    // neither expectation.
    for (int i = 0; i < m.Items.Count(); ++i) {
        const TPaintItem& it = m.Items[i];
        if (it.Soort == pkFont) {
            EXPECT_EQ(it.FontNaam, "Arial");
            EXPECT_EQ(it.FontGrootte, 9);
            EXPECT_EQ(it.Kleur, clBlack);
            lastFont = it.FontStijl == fsBold ? "bold" : it.FontStijl == 0 ? "plain" : "?";
        } else if (it.Soort == pkTekstLinks && (it.Tekst == "1" || it.Tekst == "Nummer")) {
            EXPECT_EQ(lastFont, it.Tekst == "1" ? "plain" : "bold");
        }
    }
}

TEST_F(Composition, SixtyThreeRowsOnPageOneSixtySixOnTheNextTitlesOnEvery) {
    ArticleColumns(m);
    // Enough to fill page 1 and page 2 exactly and put a single row on page 3.
    Rows(63 + 66 + 1);
    EXPECT_EQ(m.AantalPaginas, 3);
    EXPECT_EQ(RowYs(1).size(), 63u);
    EXPECT_EQ(RowYs(2).size(), 66u);
    EXPECT_EQ(RowYs(3).size(), 1u);
    // The 63rd row stands at 264.1. One more line would be 267.9, past the limit of 267 that
    // applies with a header. Page 2 starts at 17.1, so its 66th row also ends at 264.1.
    EXPECT_NEAR(RowYs(1).back(), 28.5 + 62 * 3.8, 1e-6);
    for (int page : {2, 3}) {
        SCOPED_TRACE(page);
        // Without the block the titles move up to 11.4. Adding 1.9 for the rule and 3.8 for the
        // next line gives 17.1.
        EXPECT_NEAR(RowYs(page).front(), 17.1, 1e-9);
        EXPECT_NEAR(TextOn(m, page, "Nummer").Y1, 11.4, 1e-9);
        EXPECT_NEAR(TextOn(m, page, "Afwijkendeprijs").Y1, 11.4, 1e-9);
        EXPECT_NEAR(TextOn(m, page, "Fenlo - Afwijkende artikelen").Y1, 3.0, kMm);
        EXPECT_EQ(TextOn(m, page, "Pagina: " + std::to_string(page)).Soort, pkTekstRechts);
        // no selection block after page 1
        EXPECT_TRUE(ItemsOn(m, page).size() > 0);
        for (const TPaintItem* it : ItemsOn(m, page))
            EXPECT_NE(it->Tekst, "Selectie");
        const std::vector<double> lines = LineYs(m, page);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NEAR(lines[0], 271.3, kMm);
        EXPECT_NEAR(lines[1], 13.3, 1e-9);
    }
    // One page end on every page but the last, as the page's last item.
    for (int page = 1; page <= 3; ++page) {
        const auto ends = ItemsOn(m, page, pkPaginaEinde);
        EXPECT_EQ(ends.size(), page < 3 ? 1u : 0u) << page;
        if (!ends.empty()) {
            // Compares the pointers, so it has to be the very same item and not just one of the
            // same kind.
            EXPECT_EQ(ends[0], ItemsOn(m, page).back());
        }
    }
}

// The advance after row 63 leads to 267.9 and opens page 2 straight away. That page gets its
// header, titles and footer but no rows, and as the last page it has no page end.
TEST_F(Composition, ExactlyFullPageStillBreaksAfterTheLastRow) {
    ArticleColumns(m);
    Rows(63);
    EXPECT_EQ(m.AantalPaginas, 2);
    EXPECT_EQ(RowYs(2).size(), 0u);
    EXPECT_EQ(TextOn(m, 2, "Nummer").Soort, pkTekstLinks);
    EXPECT_EQ(TextOn(m, 2, "Pagina: 2").Soort, pkTekstRechts);
    EXPECT_EQ(ItemsOn(m, 1, pkPaginaEinde).size(), 1u);
    EXPECT_EQ(ItemsOn(m, 2, pkPaginaEinde).size(), 0u);
}

// The limit itself still belongs to the page: 266 + 1 = 267 stays and 266.5 + 1 = 267.5 breaks.
// Without header texts the same holds at 277.
TEST_F(Composition, LineExactlyAtTheLimitStaysOnThePage) {
    struct Case {
        bool headerText;
        double limit;
    };
    for (Case c : {Case{true, 267.0}, Case{false, 277.0}}) {
        SCOPED_TRACE(c.limit);
        TReportSettings t = s;
        if (!c.headerText)
            t.Applicatienaam = t.Overzichtnaam = "";
        TPageModel p;
        FixedClock(p);
        // The first text composes the header and sets the position, so it has to come before the
        // line height and position are overwritten below.
        p.PrintTekst(t, "x", 0);
        p.RegelHoogte = 1.0; // sums of whole numbers are exact
        p.HuidigeY = c.limit - 1.0;
        p.VolgendeRegel(t);
        EXPECT_EQ(p.HuidigeY, c.limit);
        EXPECT_EQ(p.AantalPaginas, 1);
        p.HuidigeY = c.limit - 0.5;
        p.VolgendeRegel(t);
        EXPECT_EQ(p.AantalPaginas, 2);
    }
}

// With neither selection nor sorting, page 1 is laid out like a later page: titles at 11.4 and the
// first row at 17.1.
TEST_F(Composition, EmptySelectionAndSortLeaveNoBlock) {
    s.Selectie.clear();
    s.Sortering.clear();
    ArticleColumns(m);
    Rows(1);
    EXPECT_NEAR(TextOn(m, 1, "Nummer").Y1, 11.4, 1e-9);
    EXPECT_NEAR(RowYs(1)[0], 17.1, 1e-9);
    EXPECT_EQ(LineYs(m, 1).size(), 2u); // footer rule and the rule under the titles
}

TEST_F(Composition, OnlySortingLinesMoveUp) {
    s.Selectie.clear();
    s.Sortering = {"Verkoop omschrijving", "Nummer"};
    Rows(1);
    // Sorting takes the line that the selection would have had. Its second value goes one line
    // lower, and the closing rule moves with the number of lines: 15.2 + 2 = 17.2.
    EXPECT_NEAR(TextOn(m, 1, "Sortering").Y1, 11.4, 1e-9);
    EXPECT_NEAR(TextOn(m, 1, "Nummer").Y1, 15.2, 1e-9);
    const std::vector<double> lines = LineYs(m, 1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(lines[1], 7.6, 1e-9);
    EXPECT_NEAR(lines[2], 4 * 3.8 + 2, 1e-9);
    // No column titles are set, so the first row takes the place where they would have stood,
    // 22.8.
    EXPECT_NEAR(RowYs(1)[0], 6 * 3.8, 1e-9);
}

TEST_F(Composition, WithoutHeaderTextsNoHeaderFooterAndBreaksOnlyPastTheFullHeight) {
    s.Applicatienaam = s.Overzichtnaam = s.Licentie = s.Gebruiker = "";
    ArticleColumns(m);
    // Page 1 takes 66 rows here, from 28.5 to 275.5, since the next would be at 279.3. The other
    // 14 go to page 2.
    Rows(80);
    for (int i = 0; i < m.Items.Count(); ++i) {
        const std::string& t = m.Items[i].Tekst;
        EXPECT_TRUE(t != "Datum:" && t.rfind("Pagina:", 0) != 0) << t;
    }
    // Page 1: block from 0 (rules at 7.6 and 17.2), titles at 22.8; page 2 titles at 0.
    EXPECT_NEAR(TextOn(m, 1, "Nummer").Y1, 22.8, 1e-9);
    EXPECT_EQ(m.AantalPaginas, 2);
    // With no header to leave room for, the titles start at the very top. The rule and first row
    // follow at 1.9 and 5.7.
    EXPECT_NEAR(TextOn(m, 2, "Nummer").Y1, 0, kMm);
    const std::vector<double> page2 = LineYs(m, 2);
    ASSERT_EQ(page2.size(), 1u);
    EXPECT_NEAR(page2[0], 1.9, 1e-9);
    EXPECT_NEAR(RowYs(2)[0], 5.7, 1e-9);
    // Rows run until their baseline would pass 277.
    EXPECT_LE(RowYs(1).back(), 277.0);
    EXPECT_GT(RowYs(1).back() + 3.8, 277.0);
}

// The separator appears only between two filled texts, so a single name stands alone without a
// loose dash. The same rule holds for the title and for the left side of the footer.
TEST_F(Composition, HeaderTextsJoinOnlyWhenBothExist) {
    struct Case {
        std::string app, name, lic, user, title, footer;
    };
    for (const Case& c : {Case{"Fenlo", "Lijst", "L1", "Jan", "Fenlo - Lijst", "L1 - Jan"},
                          Case{"", "Lijst", "", "Jan", "Lijst", "Jan"},
                          Case{"Fenlo", "", "L1", "", "Fenlo", "L1"}}) {
        TReportSettings t = s;
        t.Applicatienaam = c.app;
        t.Overzichtnaam = c.name;
        t.Licentie = c.lic;
        t.Gebruiker = c.user;
        TPageModel p;
        FixedClock(p);
        p.PrintTekst(t, "x", 0);
        EXPECT_NEAR(TextOn(p, 1, c.title).Y1, 3.0, kMm);
        EXPECT_NEAR(TextOn(p, 1, c.footer).Y1, 277, kMm);
        EXPECT_EQ(TextOn(p, 1, c.footer).Soort, pkTekstLinks);
    }
}

TEST_F(Composition, NormalStyleComposesNothingFromTheLineOperations) {
    s.ReportStyle = rpsNormaal;
    ArticleColumns(m);
    Rows(100);
    // Neither the rows nor a direct call to EersteKop adds an item in this style, and the position
    // stays at 0 after 100 line advances.
    EXPECT_EQ(m.Items.Count(), 0);
    EXPECT_EQ(m.HuidigeY, 0);
    EXPECT_EQ(m.KolomTitels.Count(), 5); // column titles act in every style
    m.EersteKop(s);
    EXPECT_EQ(m.Items.Count(), 0);
}

// Advancing alone doesn't bring out the header; the first text does. The header then sets the
// position itself, so the two lines advanced before it are lost.
TEST_F(Composition, LineBeforeTheFirstTextOnlyAdvancesUntilTheHeaderSetsY) {
    m.VolgendeRegel(s);
    m.VolgendeRegel(s);
    EXPECT_NEAR(m.HuidigeY, 7.6, 1e-9);
    EXPECT_EQ(m.Items.Count(), 0);
    m.PrintTekst(s, "1", 0);
    EXPECT_NEAR(TextOn(m, 1, "1").Y1, 22.8, 1e-9); // no column titles: rows follow the block
}

TEST_F(Composition, TitleLineItemsPutTheFollowingTitlesOneLineLower) {
    m.KolomTitel("Nummer", 0);
    // This item carries no text: it marks a line break between column titles. It is acted on while
    // the titles are composed and isn't copied to the page, as the last loop checks.
    m.KolomTitels.NieuwItem().Soort = pkTitelRegel;
    m.KolomTitelRechts("Prijs", 190);
    Rows(1);
    EXPECT_NEAR(TextOn(m, 1, "Nummer").Y1, 22.8, 1e-9);
    EXPECT_NEAR(TextOn(m, 1, "Prijs").Y1, 26.6, 1e-9);
    EXPECT_NEAR(LineYs(m, 1).back(), 28.5, 1e-9);
    // The extra title line pushes everything below it down by 3.8: the rule from 24.7 to 28.5 and
    // the first row from 28.5 to 32.3.
    EXPECT_NEAR(RowYs(1)[0], 32.3, 1e-9);
    for (int i = 0; i < m.Items.Count(); ++i)
        EXPECT_NE(m.Items[i].Soort, pkTitelRegel);
}

TEST_F(Composition, NewPageCountsAndCallsItsHookAndWisPaginasStartsOver) {
    int calls = 0;
    m.AfterNieuwePagina = [&] { ++calls; };
    ArticleColumns(m);
    Rows(200);
    EXPECT_EQ(m.AantalPaginas, 4);
    EXPECT_EQ(m.HuidigePagina, 4);
    EXPECT_EQ(m.PaginaNummer, 4);
    // The hook runs for pages 2, 3 and 4. The first page exists from the start and doesn't call
    // it.
    EXPECT_EQ(calls, 3);
    // Clears the column titles along with the pages, so a following report has to set its own
    // again. The current font name is left as it was.
    m.WisPaginas();
    EXPECT_EQ(m.Items.Count(), 0);
    EXPECT_EQ(m.KolomTitels.Count(), 0);
    EXPECT_EQ(m.AantalPaginas, 1);
    EXPECT_EQ(m.HuidigePagina, 1);
    EXPECT_EQ(m.HuidigeY, 0);
    EXPECT_FALSE(m.KopGedaan);
    EXPECT_EQ(m.HuidigeFontNaam, "Arial"); // kept
    EXPECT_TRUE(m.Items.ItemsOfPage(1).empty());
}

TEST(PaintItemList, NewItemsAreEmptyAndThePageIndexFollowsTheList) {
    TPaintItemList l;
    TPaintItem& a = l.NieuwItem();
    EXPECT_EQ(a.Soort, 0);
    EXPECT_EQ(a.Pagina, 0);
    EXPECT_EQ(a.X1, 0);
    EXPECT_TRUE(a.Tekst.empty());
    EXPECT_FALSE(a.Afbeelding);
    a.Pagina = 2;
    // The page number is filled in after the item has joined the list with page 0, so the index
    // can't rely on the page known at insertion.
    l.NieuwItem().Pagina = 1;
    EXPECT_EQ(l.ItemsOfPage(2), std::vector<int>{0});
    l.NieuwItem().Pagina = 2; // added after the first look
    // The lookup two lines up may already have built an index, so a later item has to be picked up
    // too. The results are positions in the list, in list order.
    EXPECT_EQ(l.ItemsOfPage(2), (std::vector<int>{0, 2}));
    EXPECT_EQ(l.ItemsOfPage(1), std::vector<int>{1});
    EXPECT_TRUE(l.ItemsOfPage(7).empty());
    l.VrijAlles();
    EXPECT_EQ(l.Count(), 0);
    // Emptying the list also has to drop the page index, or it would still point to items that are
    // gone.
    EXPECT_TRUE(l.ItemsOfPage(2).empty());
}

} // namespace
