// The Covetrus price list and tier imports with hand-made lists. Most tests run
// the Covetrus stage alone on a window that is not shown (so the run itself does
// not start), in the run transaction, and commit; the last ones run the whole
// program in-process.

#include "AppTestSupport.h"

#include "KolvarProcs.h"

#include <QLabel>
#include <QTimer>

#include <map>
#include <regex>

namespace {

// Goes first in the lists, which makes the first article line number 2 in the Dutch stop messages.
// It yields no article and no error.
const std::string kHeader =
    "PRIJS|8719113000006|202502|20250128|1|15.82|000000000|000000001|MASTER|Covetrus|EUR";
const std::string kTierHeader =
    "STAFFEL|8719113000006|202502|20250128|1|15.03|000000000|000000001|MASTER|Covetrus|EUR";
// A realistic 29-field line. The fields the tests look at are 1 description, 2 maker, 4 unit, 5
// price, 6 VAT, 8 number, 9 registration, 11 barcode and 18, the mark that lets a line through.
const std::string kAcederm = "Acederm Care spray 150 ml|ECUPHAR|1|ST|15.82|2|1|1100202|||"
                             "5055037403220|100|VRIJ|||||1||20250201|||||||||";

// One article line of the price list, 29 fields.
struct PriceLine {
    // The defaults together form a line that the import accepts, so a test sets just the fields it
    // is about. The members are text rather than numbers, which lets a test write values such as
    // "abc", "1,50" or nothing at all.
    std::string Description = "Artikel";
    std::string Maker = "MAKER";
    std::string Unit = "ST";
    std::string Price = "1.00";
    // Not the stored identifier: "2" ends up as BTW_ID 3 and "1" as BTW_ID 2.
    std::string Vat = "2";
    std::string Nummer = "1";
    std::string Registration;
    std::string Barcode;
    // Exactly "1" lets the line through. "0", an empty field and " 1" all drop it without counting
    // an error.
    std::string Applied = "1"; // field 18

    // The runs of bars hold the field positions: the five before Applied put it in field 18, and
    // the nine at the end bring the line to 29 fields. Adding or losing a bar shifts all the
    // fields after it.
    std::string Text() const {
        return Description + "|" + Maker + "|1|" + Unit + "|" + Price + "|" + Vat + "|1|" + Nummer +
               "|" + Registration + "||" + Barcode + "|100|VRIJ|||||" + Applied +
               "||20250201|||||||||";
    }
};

// Puts the number in the description as well, since a line with a blank description would be
// counted as an error instead of stored.
std::string Line(int nummer, const std::string& price = "1.00") {
    PriceLine l;
    l.Description = "Artikel " + std::to_string(nummer);
    l.Nummer = std::to_string(nummer);
    l.Price = price;
    return l.Text();
}

// Builds the eight fields of a tier line: number, quantity, price, f4, a text, two dates and f8.
// The defaults "1" and "0" for f4 and f8 are the values the import wants; any other value tried
// here makes it pass over the line without an error.
std::string Tier(const std::string& nummer, const std::string& aantal, const std::string& price,
                 const std::string& f4 = "1", const std::string& f8 = "0") {
    return nummer + "|" + aantal + "|" + price + "|" + f4 + "|Reguliere prijsstaffel|20250201|" +
           "99991231|" + f8;
}

using Row = std::map<std::string, std::string>;

// Reads one article by source and number into a map from column name to text, with "<null>" for a
// null. A missing article gives an empty map, and indexing that yields "" for each column, so a
// test that expects an empty text must first assert that the row is there.
Row Article(TestInstallation::Peer& p, int bron, int nummer) {
    static const std::vector<std::string> cols = {"ARTIKEL_ID",
                                                  "BTW_ID",
                                                  "ADRESBOEK_ID",
                                                  "VERKOOPOMSCHRIJVING",
                                                  "INKOOPOMSCHRIJVING",
                                                  "INKOOPEENHEID",
                                                  "VERKOOPEENHEID",
                                                  "LEVERANCIER",
                                                  "REGNUMMERBRD",
                                                  "BARCODE",
                                                  "VERVALLEN",
                                                  "ISGEWIJZIGD",
                                                  "INGEVOERDOP",
                                                  "GEMUTEERDOP",
                                                  "GEMUTEERDDOOR_ID",
                                                  "STAFFELKOP_ID",
                                                  "FACTOR",
                                                  "VERKOOPPRIJS",
                                                  "INKOOPPRIJS",
                                                  "AFWIJKENDEVERKOOPPRIJS",
                                                  "BASISBEDRAG",
                                                  "ADVIESVERKOOPPRIJS"};
    std::string sql = "SELECT ";
    // Casting to text lets amounts be compared by their stored form, such as "15.82". The select
    // order follows cols, which the loop below relies on when it pairs value i with name i.
    for (size_t i = 0; i < cols.size(); ++i)
        sql += (i ? ", " : "") + std::string("CAST(") + cols[i] + " AS VARCHAR(100))";
    sql += " FROM ARTIKEL WHERE BRON=" + std::to_string(bron) +
           " AND NUMMER=" + std::to_string(nummer);
    auto rows = p.Rows(sql);
    Row r;
    if (rows.empty())
        return r;
    for (size_t i = 0; i < cols.size(); ++i)
        r[cols[i]] = rows[0][i];
    return r;
}

// The purchase rows of an article as "quantity:price", in quantity order.
std::vector<std::string> PurchaseRows(TestInstallation::Peer& p, int bron, int nummer) {
    std::vector<std::string> out;
    // The join is needed because a purchase row knows just its article's identifier, and the same
    // number can exist under two sources. Sorting on INKOOP_ID within a quantity gives double rows
    // a fixed order, as in "1:1.10" before "1:1.20".
    for (auto& r : p.Rows(
             "SELECT I.AANTAL, CAST(I.INKOOPPRIJS AS VARCHAR(20)) FROM INKOOP I JOIN ARTIKEL A ON "
             "A.ARTIKEL_ID=I.ARTIKEL_ID WHERE A.BRON=" +
             std::to_string(bron) + " AND A.NUMMER=" + std::to_string(nummer) +
             " ORDER BY I.AANTAL, I.INKOOP_ID"))
        out.push_back(r[0] + ":" + r[1]);
    return out;
}

using Rows = std::vector<std::string>;

// Fixture for tests of the Covetrus stage. A test seeds the database through P, calls Run with its
// lists, then reads the results back through P, the counters in W and the texts in Statuses. P is
// a connection of its own, so the stage has to be committed before its rows can be checked. Tests
// that expect a stop, or that watch the progress themselves, call MakeWindow and handle the
// transaction on their own.
class CovetrusTest : public ::testing::Test {
protected:
    // Runs the Covetrus stage with the given lists and commits.
    void Run(const std::vector<std::string>& prices, const std::vector<std::string>& tiers = {}) {
        MakeWindow(prices, tiers);
        // The stage is called inside a transaction that its caller starts and ends, so the same
        // stage can be rolled back as a whole in the tests that expect a stop.
        W->Run.trFENLO.StartTransaction();
        ImportCovetrus(W->Run);
        W->Run.trFENLO.Commit();
    }
    // Gives the test a fresh window and run, with counters from zero, but leaves Statuses as it
    // was; a test that calls this in a loop has to clear that itself.
    void MakeWindow(const std::vector<std::string>& prices, const std::vector<std::string>& tiers) {
        W.reset(); // one window at a time holds the installation's run lock
        W = std::make_unique<RunAndWindow>();
        W->Run.SetSupplierLists(
            std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
                {"AUVPRIJS", prices}, {"AUVSTAFFEL", tiers}}));
        W->Window.OnStatus = [this](const std::string& s) { Statuses.push_back(s); };
    }
    // The extra columns and values are pasted into the statement, so both texts must begin with a
    // comma, name the same number of items in the same order, and carry their own SQL quotes. The
    // default source 1 is the Covetrus one.
    void Seed(int id, int nummer, const std::string& cols = "", const std::string& vals = "",
              int bron = 1) {
        P.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER" + cols + ") VALUES (" +
               std::to_string(id) + ", " + std::to_string(bron) + ", " + std::to_string(nummer) +
               vals + ")");
    }
    // The fixed price 9.99 marks a seeded row: none of the lists uses it, so "1:9.99" in a result
    // means that the import left the row alone.
    void SeedPurchase(int id, int artikelId, int aantal) {
        P.Exec("INSERT INTO INKOOP (INKOOP_ID, ARTIKEL_ID, AANTAL, INKOOPPRIJS) VALUES (" +
               std::to_string(id) + ", " + std::to_string(artikelId) + ", " +
               std::to_string(aantal) + ", 9.99)");
    }
    void SeedSupplier(int id, const std::string& naam) {
        P.Exec("INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (" + std::to_string(id) + ", '" +
               naam + "')");
    }
    // The import hands out the identifier of a new supplier entry, so tests look it up by name
    // rather than expect a number.
    std::string SupplierId(const std::string& naam) {
        return P.One("SELECT ADRESBOEK_ID FROM ADRESBOEK WHERE NAAM='" + naam + "'");
    }
    std::string Status() const { return W->Window.txtStatus->text().toStdString(); }

    // The order of these members matters: P is initialised from Inst and so must come after it,
    // and destruction in reverse order ends the window and the connection before the installation
    // they use.
    TestInstallation Inst;
    ShownMessages Shown;
    TestInstallation::Peer P = Inst.Connect();
    std::unique_ptr<RunAndWindow> W;
    std::vector<std::string> Statuses;
};

TEST_F(CovetrusTest, ExampleLineMakesANewArticleWithOnePurchaseRow) {
    Run({kHeader, kAcederm}, {kTierHeader});
    Row a = Article(P, 1, 1100202);
    ASSERT_FALSE(a.empty());
    // The description gets a capital first letter and lower case after it, so "Care" becomes
    // "care"; the maker below keeps its own case.
    EXPECT_EQ(a["INKOOPOMSCHRIJVING"], "Acederm care spray 150 ml");
    EXPECT_EQ(a["VERKOOPOMSCHRIJVING"], "Acederm care spray 150 ml");
    EXPECT_EQ(a["INKOOPEENHEID"], "St");
    EXPECT_EQ(a["VERKOOPEENHEID"], "St");
    EXPECT_EQ(a["LEVERANCIER"], "ECUPHAR");
    EXPECT_EQ(a["REGNUMMERBRD"], "");
    EXPECT_EQ(a["BARCODE"], "5055037403220");
    EXPECT_EQ(a["INKOOPPRIJS"], "15.82");
    // The sale price is the purchase price divided by the factor, and a new article starts with
    // factor 1, so the two are equal.
    EXPECT_EQ(a["VERKOOPPRIJS"], "15.82");
    EXPECT_EQ(a["BTW_ID"], "3");
    EXPECT_EQ(a["FACTOR"], "1");
    EXPECT_EQ(a["STAFFELKOP_ID"], "1");
    EXPECT_EQ(a["VERVALLEN"], "0");
    EXPECT_EQ(a["ISGEWIJZIGD"], "0");
    EXPECT_EQ(a["AFWIJKENDEVERKOOPPRIJS"], "0");
    EXPECT_EQ(a["BASISBEDRAG"], "0.00");
    EXPECT_EQ(a["ADVIESVERKOOPPRIJS"], "<null>");
    EXPECT_NE(a["INGEVOERDOP"], "<null>");
    EXPECT_EQ(a["GEMUTEERDOP"], "<null>");
    EXPECT_EQ(a["ADRESBOEK_ID"], SupplierId("Covetrus"));
    EXPECT_EQ(PurchaseRows(P, 1, 1100202), (Rows{"1:15.82"}));
    // The supplier entry is added; the two older names are only looked for.
    EXPECT_EQ(P.Rows("SELECT TELEFOONTYPE1_ID, TELEFOONTYPE2_ID, TELEFOONTYPE3_ID, ADRESISBEDRIJF, "
                     "ADRESISLEVERANCIER FROM ADRESBOEK WHERE NAAM='Covetrus'"),
              (std::vector<std::vector<std::string>>{{"4", "6", "11", "1", "1"}}));
    EXPECT_EQ(P.One("SELECT COUNT(*) FROM ADRESBOEK"), "1");
    // The header line counts nothing.
    EXPECT_EQ(W->Run.Counters().Fouten, 0);
    EXPECT_EQ(W->Run.Counters().Nieuw, 1);
    EXPECT_EQ(W->Run.Counters().Mutaties, 0);
    EXPECT_FALSE(W->Run.Rules().ReportNeeded);
    // The lists are too short for a tenth line, so no progress text comes between. The closing
    // text counts the lines of the tier list, here just its header.
    EXPECT_EQ(Statuses, (Rows{"Voorbereiden Covetrus inlezen", "vervallen status zetten",
                              "Covetrus ingelezen ", "Covetrus (1)"}));
    EXPECT_EQ(W->Window.txtNieuw->text().toStdString(), "1");
    EXPECT_FALSE(W->Window.lblAUV->font().bold());
    EXPECT_TRUE(Shown.Windows.empty());
}

// Halves are rounded away from zero on both sides: 1.005 becomes 1.01 and -1.005 becomes -1.01.
// Empty counts as zero and surrounding blanks are accepted, but a comma or a second point makes
// the price unreadable: it is stored as 0.00 and counts one error.
TEST_F(CovetrusTest, PricesAreReadWithADecimalPointAndRounded) {
    struct Case {
        int nummer;
        const char* price;
        const char* stored;
        bool error;
    } cases[] = {
        {2001, "0", "0.00", false},        {2002, "0.00", "0.00", false},
        {2003, "", "0.00", false},         {2004, "1.005", "1.01", false},
        {2005, "-1.005", "-1.01", false},  {2006, " 2.5 ", "2.50", false},
        {2007, "12.3449", "12.34", false}, {2008, "abc", "0.00", true},
        {2009, "1,50", "0.00", true},      {2010, "1.000.00", "0.00", true},
    };
    std::vector<std::string> lines{kHeader};
    for (const Case& c : cases)
        lines.push_back(Line(c.nummer, c.price));
    Run(lines);
    int errors = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nummer);
        Row a = Article(P, 1, c.nummer);
        // A price that does not convert still lets the line through.
        EXPECT_EQ(a["INKOOPPRIJS"], c.stored);
        EXPECT_EQ(a["VERKOOPPRIJS"], c.stored);
        EXPECT_EQ(PurchaseRows(P, 1, c.nummer), (Rows{std::string("1:") + c.stored}));
        // A true adds one, so the three unreadable prices make the expected total 3, while all ten
        // lines still give a new article.
        errors += c.error;
    }
    EXPECT_EQ(W->Run.Counters().Fouten, errors);
    EXPECT_EQ(W->Run.Counters().Nieuw, static_cast<int>(std::size(cases)));
}

TEST_F(CovetrusTest, ExistingArticlesKeepThePracticesColumnsAndFollowThePriceRules) {
    P.Exec("INSERT INTO STAFFELKOP (STAFFELKOP_ID, OMSCHRIJVING) VALUES (7, 'Eigen')");
    // The four seeds share this column list, so their values must keep its order: deviation mark,
    // factor, sale price, purchase price, VAT class, tier scheme, then the texts and the two marks
    // at the end.
    const std::string cols = ", AFWIJKENDEVERKOOPPRIJS, FACTOR, VERKOOPPRIJS, INKOOPPRIJS, BTW_ID, "
                             "STAFFELKOP_ID, VERKOOPOMSCHRIJVING, INKOOPOMSCHRIJVING, "
                             "INKOOPEENHEID, VERKOOPEENHEID, LEVERANCIER, REGNUMMERBRD, BARCODE, "
                             "VERVALLEN, ISGEWIJZIGD";
    // deviating: its own sale price, factor, VAT and tier scheme stay
    Seed(11, 3001, cols,
         ", 1, 3, 5.00, 1.00, 2, 7, 'Eigen', 'Oud', 'doos', 'stuk', 'OUD', "
         "'RVG 1', '111', 0, 0");
    // Factor 0 and nulls for VAT class, tier scheme, sale description, sale unit and barcode: the
    // gaps that the import is expected to fill.
    Seed(12, 3002, cols,
         ", 0, 0, 9.99, 1.00, NULL, NULL, NULL, 'Oud', 'x', NULL, 'OUD', 'R', "
         "NULL, 0, 0");
    // The deviation mark and the factor are null instead of 0, the barcode is empty instead of
    // null, and the article starts out expired.
    Seed(13, 3003, cols,
         ", NULL, NULL, 9.99, 1.00, 2, 1, 'Mijn', 'Oud', 'x', 'tube', 'OUD', "
         "'R', '', 1, 0");
    // A factor of 10 with the practice's texts and barcode filled in, to show the division and
    // that those columns survive.
    Seed(14, 3004, cols,
         ", 0, 10, 9.99, 1.00, 2, 1, 'Mijn', 'Oud', 'x', 'tube', 'OUD', 'R', "
         "'222', 0, 0");
    // The four lines differ in number, price and VAT field. The rest is equal and unlike the
    // seeded values, so any column that still has its old text was kept on purpose by the import.
    auto line = [](int nummer, const std::string& price, const std::string& vat) {
        PriceLine l;
        l.Description = "NIEUWE NAAM " + std::to_string(nummer);
        l.Nummer = std::to_string(nummer);
        l.Price = price;
        l.Vat = vat;
        l.Unit = "PAK";
        l.Maker = "Nieuwe Maker";
        l.Registration = "REG NL 42";
        l.Barcode = "8712345678906";
        return l.Text();
    };
    // A VAT field that does not convert is never read where an existing class stays.
    Run({kHeader, line(3001, "20.00", "x"), line(3002, "7.77", "1"), line(3003, "7.77", "2"),
         line(3004, "15.82", "y")});

    Row dev = Article(P, 1, 3001);
    EXPECT_EQ(dev["INKOOPPRIJS"], "20.00");
    EXPECT_EQ(dev["VERKOOPPRIJS"], "5.00");
    EXPECT_EQ(dev["FACTOR"], "3");
    EXPECT_EQ(dev["BTW_ID"], "2");
    EXPECT_EQ(dev["STAFFELKOP_ID"], "7");
    // The purchase price went from 1.00 to 20.00 while the deviating sale price stayed 5.00, so
    // the article is marked and the run asks for a report.
    EXPECT_EQ(dev["ISGEWIJZIGD"], "1");
    EXPECT_TRUE(W->Run.Rules().ReportNeeded);

    Row zero = Article(P, 1, 3002);
    // A factor of 0 cannot be divided by, so it is replaced by 1 and the sale price becomes the
    // full 7.77.
    EXPECT_EQ(zero["FACTOR"], "1");
    EXPECT_EQ(zero["VERKOOPPRIJS"], "7.77");
    EXPECT_EQ(zero["BTW_ID"], "2"); // null: filled from field 6
    EXPECT_EQ(zero["STAFFELKOP_ID"], "1");
    EXPECT_EQ(zero["VERKOOPOMSCHRIJVING"], "Nieuwe naam 3002");
    EXPECT_EQ(zero["VERKOOPEENHEID"], "Pak");
    EXPECT_EQ(zero["BARCODE"], "8712345678906");
    EXPECT_EQ(zero["ISGEWIJZIGD"], "0");

    Row null = Article(P, 1, 3003);
    EXPECT_EQ(null["FACTOR"], "1");
    EXPECT_EQ(null["VERKOOPPRIJS"], "7.77");
    EXPECT_EQ(null["BTW_ID"], "2"); // an existing class stays
    EXPECT_EQ(null["VERVALLEN"], "0");
    EXPECT_EQ(null["BARCODE"], "8712345678906"); // an empty barcode counts as none

    Row ten = Article(P, 1, 3004);
    EXPECT_EQ(ten["FACTOR"], "10");
    // 15.82 divided by the factor 10 is 1.582, rounded to cents.
    EXPECT_EQ(ten["VERKOOPPRIJS"], "1.58");

    for (int nummer : {3001, 3002, 3003, 3004}) {
        SCOPED_TRACE(nummer);
        Row a = Article(P, 1, nummer);
        // always the supplier's
        EXPECT_EQ(a["INKOOPOMSCHRIJVING"], "Nieuwe naam " + std::to_string(nummer));
        EXPECT_EQ(a["INKOOPEENHEID"], "Pak");
        EXPECT_EQ(a["LEVERANCIER"], "Nieuwe Maker");
        EXPECT_EQ(a["REGNUMMERBRD"], "REG NL 42");
        EXPECT_NE(a["GEMUTEERDOP"], "<null>");
        EXPECT_EQ(a["GEMUTEERDDOOR_ID"], "<null>");
        EXPECT_EQ(a["ADRESBOEK_ID"], SupplierId("Covetrus"));
        EXPECT_EQ(PurchaseRows(P, 1, nummer).size(), 1u);
        // 3003 is left out although its description and unit are the practice's own, because its
        // empty barcode was filled by the supplier; 3002 had nulls in all three columns.
        if (nummer == 3001 || nummer == 3004) {
            // the practice's own
            EXPECT_EQ(a["VERKOOPOMSCHRIJVING"], nummer == 3001 ? "Eigen" : "Mijn");
            EXPECT_EQ(a["VERKOOPEENHEID"], nummer == 3001 ? "stuk" : "tube");
            EXPECT_EQ(a["BARCODE"], nummer == 3001 ? "111" : "222");
        }
    }
    EXPECT_EQ(PurchaseRows(P, 1, 3001), (Rows{"1:20.00"}));
    EXPECT_EQ(W->Run.Counters().Mutaties, 4);
    EXPECT_EQ(W->Run.Counters().Nieuw, 0);
    EXPECT_EQ(W->Run.Counters().Fouten, 0);
}

TEST_F(CovetrusTest, NewArticlesNeverSetTheDeviationMark) {
    // Even a line for a number that exists under another source makes a new article.
    Seed(21, 4001, ", AFWIJKENDEVERKOOPPRIJS", ", 1", 3);
    Run({kHeader, Line(4001)});
    EXPECT_EQ(Article(P, 1, 4001)["ISGEWIJZIGD"], "0");
    // Articles are matched on source and number together, so the one under source 3 keeps its null
    // purchase price and its deviation mark has no effect on the new article.
    EXPECT_EQ(Article(P, 3, 4001)["INKOOPPRIJS"], "<null>");
    EXPECT_FALSE(W->Run.Rules().ReportNeeded);
    EXPECT_EQ(W->Run.Counters().Nieuw, 1);
}

// Not on the fixture, because each of the two rounds needs an installation of its own. It runs
// just the price part on a TImportRun without a window.
TEST(CovetrusRelink, HenryScheinAndAUVEntriesMoveToCovetrusOthersStay) {
    for (bool withOldEntries : {true, false}) {
        SCOPED_TRACE(withOldEntries);
        TestInstallation inst;
        ShownMessages shown;
        auto p = inst.Connect();
        p.Exec("INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (503, 'Dierenkliniek Noord')");
        // In the first round the address book ends with four entries: these two, 503 and the new
        // Covetrus. In the second it ends with two, and 5001 and 5002 start without a link, which
        // the import also turns into Covetrus.
        if (withOldEntries) {
            p.Exec("INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (501, 'Henry Schein')");
            // the name matches without regard to case
            p.Exec("INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (502, 'a.u.v.')");
        }
        // The links are pasted into SQL, so NULL stands here as a bare word. 503 belongs to
        // neither old name and has to survive the import.
        const std::map<int, std::string> links = {
            {5001, withOldEntries ? "501" : "NULL"},
            {5002, withOldEntries ? "502" : "NULL"},
            {5003, "503"},
            {5004, "NULL"},
        };
        for (auto& [nummer, link] : links)
            p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, ADRESBOEK_ID) VALUES (" +
                   std::to_string(nummer) + ", 1, " + std::to_string(nummer) + ", " + link + ")");
        // not listed: keeps its link
        if (withOldEntries)
            p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, ADRESBOEK_ID) VALUES (5009, 1, "
                   "5009, 501)");
        TImportRun run;
        run.SetSupplierLists(
            std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
                {"AUVPRIJS", {kHeader, Line(5001), Line(5002), Line(5003), Line(5004)}}}));
        run.trFENLO.StartTransaction();
        ImportCovetrusPrices(run);
        run.trFENLO.Commit();
        const std::string covetrus =
            p.One("SELECT ADRESBOEK_ID FROM ADRESBOEK WHERE NAAM='Covetrus'");
        EXPECT_EQ(Article(p, 1, 5001)["ADRESBOEK_ID"], covetrus);
        EXPECT_EQ(Article(p, 1, 5002)["ADRESBOEK_ID"], covetrus);
        EXPECT_EQ(Article(p, 1, 5003)["ADRESBOEK_ID"], "503");
        EXPECT_EQ(Article(p, 1, 5004)["ADRESBOEK_ID"], covetrus);
        if (withOldEntries) {
            EXPECT_EQ(Article(p, 1, 5009)["ADRESBOEK_ID"], "501");
        }
        // the old entries themselves are left as they are
        EXPECT_EQ(p.One("SELECT COUNT(*) FROM ADRESBOEK"), withOldEntries ? "4" : "2");
    }
}

TEST_F(CovetrusTest, TextsAreCompressedCasedAndCutToTheirByteLimits) {
    const std::string e = "\xC3\xA9";        // é, two bytes
    const std::string euro = "\xE2\x82\xAC"; // €, three bytes
    // Each text is one byte short of its column's limit, 80 for the description, 40 for the maker
    // and 20 for unit and registration, so a character of two or three bytes behind it straddles
    // the limit.
    const std::string a79(79, 'A'), a39(39, 'B'), a19(19, 'C');
    // Holds an input line and the texts expected after storing. In 6006 the 79 bytes plus a
    // two-byte é would be 81, so the é goes and 79 remain; in 6007 78 plus 2 is exactly 80 and the
    // é stays.
    struct Case {
        int nummer;
        PriceLine in;
        std::string description, unit, maker, registration, barcode;
    };
    auto make = [](const std::string& d, const std::string& u, const std::string& m,
                   const std::string& r, const std::string& b) {
        PriceLine l;
        l.Description = d;
        l.Unit = u;
        l.Maker = m;
        l.Registration = r;
        l.Barcode = b;
        return l;
    };
    std::vector<Case> cases = {
        {6001, make("TEPELCANULE  35MM", "PAK", "STERIFLEX", "REG NL 1", "4015630016440"),
         "Tepelcanule 35mm", "Pak", "STERIFLEX", "REG NL 1", "4015630016440"},
        {6002, make("\t  ACEDERM Care   spray \t", " st ", "  Maker met  blanks ", "", ""),
         "Acederm care spray", "St", "  Maker met  blanks ", "", ""},
        // only ASCII letters change case
        {6003,
         make("\xC3\x89"
              "CLAT \xC3\x9C"
              "BER",
              "EA", "x", "", ""),
         "\xC3\x89"
         "clat \xC3\x9C"
         "ber",
         "Ea", "x", "", ""},
        // bytes outside 33..127 leave the barcode
        {6004, make("Barcode", "", "", "", " 50 55\t03" + e + "7403220\x01"), "Barcode", "", "", "",
         "5055037403220"},
        {6005,
         make("Lang", "", std::string(45, 'M'), "RVG 123456789012345678901", std::string(30, '7')),
         "Lang", "", std::string(40, 'M'), "RVG 1234567890123456", std::string(25, '7')},
        // a character cut in two by a limit is left out whole
        {6006, make(a79 + e + "XYZ", a19 + e, a39 + "\xC3\xBC", a19 + euro, ""),
         "A" + std::string(78, 'a'), a19.substr(0, 1) + std::string(18, 'c'), a39, a19, ""},
        {6007, make(std::string(78, 'a') + e + "b", "", "", std::string(17, 'R') + euro + "S", ""),
         "A" + std::string(77, 'a') + e, "", "", std::string(17, 'R') + euro, ""},
    };
    std::vector<std::string> lines{kHeader};
    for (Case& c : cases) {
        c.in.Nummer = std::to_string(c.nummer);
        lines.push_back(c.in.Text());
    }
    Run(lines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nummer);
        Row a = Article(P, 1, c.nummer);
        // Several rows expect empty texts, which a missing article would also appear to give, so
        // the row's presence is settled first.
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a["INKOOPOMSCHRIJVING"], c.description);
        EXPECT_EQ(a["INKOOPEENHEID"], c.unit);
        EXPECT_EQ(a["LEVERANCIER"], c.maker);
        EXPECT_EQ(a["REGNUMMERBRD"], c.registration);
        // A barcode with nothing left is stored as null, unlike the other texts, which are stored
        // empty.
        EXPECT_EQ(a["BARCODE"], c.barcode.empty() ? "<null>" : c.barcode);
    }
    EXPECT_EQ(W->Run.Counters().Fouten, 0);
}

TEST_F(CovetrusTest, LinesWithoutNumberOrDescriptionCountAndBlockedLinesDoNot) {
    // The last row fails on its number and is blocked as well, yet counts one error: the number is
    // judged before the mark in field 18. The same blocked mark behind a good number counts
    // nothing.
    struct Case {
        std::string nummer, description, applied;
        int errors;
    } cases[] = {
        {"0", "Nul", "1", 1},
        {"-4", "Negatief", "1", 1},
        {"abc", "Tekst", "1", 1},
        {"", "Leeg", "1", 1},
        {"7001", "", "1", 1},
        {"7002", " \t ", "1", 1},
        {"7003", "Geblokkeerd", "0", 0},
        {"7004", "Leeg veld", "", 0},
        {"7005", "Met blank", " 1", 0},
        {"0", "Beide", "0", 1},
    };
    std::vector<std::string> lines{kHeader};
    int errors = 0;
    for (const Case& c : cases) {
        PriceLine l;
        l.Nummer = c.nummer;
        l.Description = c.description;
        l.Applied = c.applied;
        lines.push_back(l.Text());
        errors += c.errors;
    }
    lines.push_back("");         // an empty line has no number
    lines.push_back(Line(7010)); // and the lines after it are read as usual
    Run(lines);
    // Seven errors from the table and one for the empty line make eight; the single new article is
    // 7010.
    EXPECT_EQ(W->Run.Counters().Fouten, errors + 1);
    EXPECT_EQ(W->Run.Counters().Nieuw, 1);
    EXPECT_EQ(P.One("SELECT COUNT(*) FROM ARTIKEL"), "1");
    EXPECT_EQ(P.One("SELECT COUNT(*) FROM INKOOP"), "1");
}

TEST_F(CovetrusTest, UnlistedArticlesExpireAndLoseTheirPurchaseRows) {
    Seed(31, 8001, ", VERVALLEN", ", 0");    // not listed
    Seed(32, 8002, ", VERVALLEN", ", 1");    // listed again
    Seed(33, 8003, ", VERVALLEN", ", NULL"); // not listed, never marked
    Seed(34, 8001, ", VERVALLEN", ", 0", 3); // another source
    // The two rows of article 31 must disappear even though the tier list brings a new row for
    // quantity 10. Row 4 hangs on the article of source 3 and must stay.
    SeedPurchase(1, 31, 1);
    SeedPurchase(2, 31, 10);
    SeedPurchase(3, 32, 1);
    SeedPurchase(4, 34, 1);
    // Purchase identifiers are handed out from this counter. Raising it to 100 keeps the new rows
    // clear of the identifiers 1 to 4 seeded by hand.
    P.Exec("UPDATE REFRESHTABLE SET LASTUSEDID=100 WHERE TABLENAME='INKOOP'");
    // An expired article still gets its tier.
    Run({kHeader, Line(8002, "3.00")},
        {kTierHeader, Tier("8001", "10", "2.50"), Tier("8002", "5", "2.75")});
    EXPECT_EQ(Article(P, 1, 8001)["VERVALLEN"], "1");
    EXPECT_EQ(Article(P, 1, 8002)["VERVALLEN"], "0");
    // A mark that was null stays null for an unlisted article; expiry changes 0 to 1.
    EXPECT_EQ(Article(P, 1, 8003)["VERVALLEN"], "<null>");
    EXPECT_EQ(Article(P, 3, 8001)["VERVALLEN"], "0");
    // Both seeded rows went with the expiry, and the tier line then added its own, so the price is
    // 2.50 and not 9.99.
    EXPECT_EQ(PurchaseRows(P, 1, 8001), (Rows{"10:2.50"}));
    EXPECT_EQ(PurchaseRows(P, 1, 8002), (Rows{"1:3.00", "5:2.75"}));
    EXPECT_EQ(PurchaseRows(P, 3, 8001), (Rows{"1:9.99"}));
    EXPECT_EQ(W->Run.Counters().Fouten, 0);
}

TEST_F(CovetrusTest, ANumberOnTwoLinesIsAppliedTwice) {
    Seed(41, 9002, ", INKOOPPRIJS", ", 1.00");
    Run({kHeader, Line(9001, "1.10"), Line(9002, "2.10"), Line(9001, "1.20"), Line(9002, "2.20")},
        {kTierHeader, Tier("9001", "10", "1.00")});
    EXPECT_EQ(Article(P, 1, 9001)["INKOOPPRIJS"], "1.20");
    EXPECT_EQ(Article(P, 1, 9002)["INKOOPPRIJS"], "2.20");
    // Each line adds its own purchase row, so quantity 1 appears twice, while the article itself
    // ends with the price of the last line.
    EXPECT_EQ(PurchaseRows(P, 1, 9001), (Rows{"1:1.10", "1:1.20", "10:1.00"}));
    EXPECT_EQ(PurchaseRows(P, 1, 9002), (Rows{"1:2.10", "1:2.20"}));
    // The first line for 9001 is new. Its second line must find the article just added, which
    // together with the two lines for 9002 gives three changes.
    EXPECT_EQ(W->Run.Counters().Nieuw, 1);
    EXPECT_EQ(W->Run.Counters().Mutaties, 3);
    EXPECT_EQ(P.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=1"), "2");
}

TEST_F(CovetrusTest, EmptyListsStillClearAndMarkTheSource) {
    Seed(51, 9101, ", VERVALLEN", ", 0");
    SeedPurchase(1, 51, 1);
    // Not even a header is given. The stage must still go through clearing and expiry instead of
    // returning early.
    Run({}, {});
    EXPECT_EQ(Article(P, 1, 9101)["VERVALLEN"], "1");
    EXPECT_EQ(P.One("SELECT COUNT(*) FROM INKOOP"), "0");
    EXPECT_EQ(Statuses, (Rows{"Voorbereiden Covetrus inlezen", "vervallen status zetten",
                              "Covetrus ingelezen ", "Covetrus (0)"}));
    EXPECT_EQ(W->Window.txtFouten->text().toStdString(), "0");
}

TEST_F(CovetrusTest, TiersAddOneRowEachAndSkipWhatIsNotATierLine) {
    Seed(61, 300, ", VERVALLEN", ", 0", 3); // a number of another source
    std::vector<std::string> tiers = {
        kTierHeader,
        Tier("1100202", "10", "15.03"),
        Tier("1100202", "25", "14.50"),
        Tier("0001100202", "50", "14.005"), // leading zeros; finer prices are rounded
        Tier("0", "10", "1.00"),
        Tier("-1100202", "10", "1.00"),
        Tier("1100202", "100", "1.00", "0"),      // field 4 not "1"
        Tier("1100202", "100", "1.00", "1", "1"), // field 8 not "0"
        Tier("1100202", "100", "1.00", " 1"),
        Tier("300", "10", "1.00"),  // no Covetrus article: one error
        Tier("9999", "10", "1.00"), // unknown: one error
        "",
    };
    Run({kHeader, kAcederm}, tiers);
    // The row for 0001100202 lands on the same article, and its price 14.005 is rounded to 14.01.
    // The lines with quantity 100 leave no trace.
    EXPECT_EQ(PurchaseRows(P, 1, 1100202), (Rows{"1:15.82", "10:15.03", "25:14.50", "50:14.01"}));
    EXPECT_EQ(PurchaseRows(P, 3, 300), Rows{});
    // Just 300 and 9999 count, as well-formed tier lines without a Covetrus article. The header,
    // the empty line, numbers that are not positive and other values in field 4 or 8 are passed
    // over silently.
    EXPECT_EQ(W->Run.Counters().Fouten, 2);
    EXPECT_EQ(W->Run.Counters().Nieuw, 1);
    EXPECT_EQ(W->Run.Counters().Mutaties, 0);
    // All lines of the tier list are in this total, skipped ones and the header included.
    EXPECT_EQ(Status(), "Covetrus (12)");
}

TEST_F(CovetrusTest, ProgressShowsEveryTenthLine) {
    // Prices show the counter plus one, tiers the counter itself.
    std::vector<std::string> prices{kHeader};
    for (int i = 1; i <= 24; ++i)
        prices.push_back(Line(10000 + i));
    std::vector<std::string> tiers{kTierHeader};
    for (int i = 1; i <= 515; ++i)
        tiers.push_back(Tier(std::to_string(10001 + (i - 1) % 24), std::to_string(1 + i), "1.00"));
    MakeWindow(prices, tiers);
    std::vector<int> newAtStatus;
    // Takes the place of the callback set by MakeWindow, so it has to fill Statuses itself. Noting
    // the counter at the same moment shows how far the import was when each text appeared.
    W->Window.OnStatus = [&](const std::string& s) {
        Statuses.push_back(s);
        newAtStatus.push_back(W->Run.Counters().Nieuw);
    };
    W->Run.trFENLO.StartTransaction();
    ImportCovetrus(W->Run);
    W->Run.trFENLO.Commit();

    Rows expected = {"Voorbereiden Covetrus inlezen", "vervallen status zetten", "Covetrus (10)",
                     "Covetrus (20)", "Covetrus ingelezen "};
    // The header and 515 tiers make 516 lines: a text at each tenth line up to 510, then the
    // closing text with the full count.
    for (int n = 10; n <= 510; n += 10)
        expected.push_back("Covetrus (" + std::to_string(n) + ")");
    expected.push_back("Covetrus (516)");
    EXPECT_EQ(Statuses, expected);
    // "Covetrus (10)" appears while the ninth line (the eighth article) is handled.
    ASSERT_GE(newAtStatus.size(), 4u);
    // Index 2 is "Covetrus (10)": the header and seven articles are done and the eighth is not yet
    // counted. At "Covetrus (20)", ten lines later, seventeen are counted.
    EXPECT_EQ(newAtStatus[2], 7);
    EXPECT_EQ(newAtStatus[3], 17);
    EXPECT_EQ(W->Run.Counters().Fouten, 0);
    // One purchase row for each of the 24 articles plus one for each of the 515 tiers.
    EXPECT_EQ(P.One("SELECT COUNT(*) FROM INKOOP"), "539");
    EXPECT_EQ(W->Window.txtNieuw->text().toStdString(), "24");
}

TEST_F(CovetrusTest, RefusedRowsCountOneErrorAndTheNextLineWorks) {
    // The database refuses a VAT class it does not know and tiers above 999.
    P.Exec("ALTER TABLE INKOOP ADD CONSTRAINT INKOOP_AANTAL_TEST CHECK (AANTAL < 1000)");
    // The VAT field is a proper number, so the line passes the reading and is refused when it is
    // stored. That costs one error, where a field that is no number ends the import.
    PriceLine badVat;
    badVat.Nummer = "9201";
    badVat.Vat = "7";
    Run({kHeader, badVat.Text(), Line(9202, "4.00")},
        {kTierHeader, Tier("9202", "5000", "1.00"), Tier("9202", "10", "3.50")});
    EXPECT_TRUE(Article(P, 1, 9201).empty());
    EXPECT_EQ(PurchaseRows(P, 1, 9202), (Rows{"1:4.00", "10:3.50"}));
    EXPECT_EQ(P.One("SELECT COUNT(*) FROM INKOOP"), "2"); // no row for the refused article
    // One for the refused article and one for the tier of 5000. Tier 10 after it is stored, so a
    // refusal does not spoil the rest of the transaction.
    EXPECT_EQ(W->Run.Counters().Fouten, 2);
    EXPECT_EQ(W->Run.Counters().Nieuw, 2); // counted before the store, as for every new article
}

TEST_F(CovetrusTest, PurchaseRowsWithoutAnIdentifierAreNotWritten) {
    // New identifiers for a table come from its row here, so removing the row makes each
    // allocation for INKOOP fail while articles can still be numbered.
    P.Exec("DELETE FROM REFRESHTABLE WHERE TABLENAME='INKOOP'");
    Run({kHeader, Line(9301), Line(9302)}, {kTierHeader, Tier("9301", "10", "1.00")});
    EXPECT_EQ(Article(P, 1, 9301)["VERVALLEN"], "0");
    EXPECT_EQ(Article(P, 1, 9302)["VERVALLEN"], "0");
    EXPECT_EQ(P.One("SELECT COUNT(*) FROM INKOOP"), "0");
    // Two price lines and one tier each miss their purchase row, which makes three, although the
    // articles themselves are stored.
    EXPECT_EQ(W->Run.Counters().Fouten, 3);
    // each failed allocation has been shown: one for the prices' batch, one for the tiers'
    EXPECT_EQ(Shown.Windows.size(), 2u);
}

// Only a list that skipped the checks on files can hold such a line: the run ends
// with the line named in Dutch.
std::string StopText(const std::function<void()>& stage) {
    // Turns the stop into a text that can be compared. Any other exception passes through and
    // fails the test under its own name.
    try {
        stage();
    } catch (const EKolvarexception& e) {
        return e.what();
    }
    // Reached when the stage ends normally; it matches none of the expected messages, so a stop
    // that does not come shows up as a plain difference.
    return "(no stop)";
}

TEST_F(CovetrusTest, TierValuesThatDoNotConvertEndTheImport) {
    const struct {
        std::string line, stop;
    } cases[] = {
        {Tier("9401", "tien", "1.00"), "Regel 2 van auvstaffel.txt kan niet worden gelezen: de "
                                       "hoeveelheid \"tien\" is geen getal."},
        {Tier("9401", "10", "1,00"), "Regel 2 van auvstaffel.txt kan niet worden gelezen: de "
                                     "prijs \"1,00\" is geen bedrag."},
    };
    for (const auto& [bad, stop] : cases) {
        SCOPED_TRACE(bad);
        // MakeWindow does not empty the list, so without this the last text of an earlier round
        // could be taken for one of this round.
        Statuses.clear();
        MakeWindow({kHeader, Line(9401)}, {kTierHeader, bad, Tier("9401", "20", "1.00")});
        W->Run.trFENLO.StartTransaction();
        EXPECT_EQ(StopText([&] { ImportCovetrus(W->Run); }), stop);
        EXPECT_FALSE(W->Window.lblAUV->font().bold());
        // no completion text
        EXPECT_EQ(Statuses.back(), "Covetrus ingelezen ");
        // Takes back article 9401 and its rows, which the price list had already written, so the
        // second round starts from the same empty tables.
        W->Run.trFENLO.Rollback();
    }
}

// Article 9501 is new and has no class to fall back on, so the field must be read. For an existing
// article with a class, as 3001 with "x" in the price rules test, the same kind of field does no
// harm.
TEST_F(CovetrusTest, VatFieldThatDoesNotConvertEndsTheImportWhenItIsNeeded) {
    PriceLine l;
    l.Nummer = "9501";
    l.Vat = "hoog";
    MakeWindow({kHeader, l.Text()}, {});
    W->Run.trFENLO.StartTransaction();
    EXPECT_EQ(StopText([&] { ImportCovetrusPrices(W->Run); }),
              "Regel 2 van auvprijs.txt kan niet worden gelezen: de btw-klasse \"hoog\" is geen "
              "getal.");
    W->Run.trFENLO.Rollback();
}

// The whole program in-process, with small lists for every stage.
std::shared_ptr<TestLists> SmallLists() {
    std::vector<std::string> prices{kHeader};
    // Nine articles and the header make ten lines. That is enough for "Covetrus (10)", which
    // appears at the ninth line, and leaves one more line at which a request to close can be
    // noticed.
    for (int i = 1; i <= 9; ++i)
        prices.push_back(Line(20000 + i));
    return std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
        {"AUVPRIJS", prices},
        {"AUVSTAFFEL", {kTierHeader, Tier("20001", "10", "0.90")}},
        {"AESC", {"10724;Enurace-50   100 tabl;1;20,33;1;02;REG NL 8125"}},
        {"NLPHARMA", {"9800013;Revozyn RTU 400mg/ml  50ml;27,45;1 - BTW 9% exc;Dechra;;;V;"}}});
}

TEST(CovetrusRun, StatusTextsOfAWholeRunInOrder) {
    TestInstallation inst;
    ShownMessages shown;
    Rows statuses;
    {
        // The run and its window live in an inner block, so they are gone before the database is
        // read through a new connection.
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(SmallLists());
        w.OnStatus = [&](const std::string& s) { statuses.push_back(s); };
        EXPECT_TRUE(RunUntilClosed(w));
    }
    // The stages as the window names them, in the order of the run.
    const std::vector<std::string> stages = {
        "Voorbereiden inlezen", "Voorbereiden Covetrus inlezen",
        "Covetrus ingelezen ",  "Voorbereiden Aesculaap inlezen",
        "Aesculaap ingelezen",  "Voorbereiden NL Pharma inlezen",
        "NL Pharma ingelezen",  "Klaar!"};
    std::vector<std::string> seen;
    // Follows the last "Voorbereiden" text that names a supplier, so a progress text under the
    // name of an earlier or later supplier does not match.
    std::string supplier;
    for (const auto& s : statuses) {
        // The fixed texts are gathered in the order they come, repeats included, so the comparison
        // with stages at the end finds a missing, doubled or misplaced one.
        if (std::find(stages.begin(), stages.end(), s) != stages.end()) {
            seen.push_back(s);
            for (const char* name : {"Covetrus", "Aesculaap", "NL Pharma"})
                if (s == std::string("Voorbereiden ") + name + " inlezen")
                    supplier = name;
            continue;
        }
        // Between them: the expiry, and the progress of the list being read,
        // under its supplier's name.
        const std::regex progress(supplier + " \\([1-9][0-9]*\\)");
        // The pattern wants a number that does not start with 0, so each supplier must report at
        // least one line, and the name in front must be that of the stage under way.
        EXPECT_TRUE(s == "vervallen status zetten" || std::regex_match(s, progress))
            << "\"" << s << "\" during " << supplier;
    }
    EXPECT_EQ(seen, stages);
    EXPECT_TRUE(shown.Errors.empty());
    EXPECT_TRUE(shown.Windows.empty());
    auto p = inst.Connect();
    // Nine rows from the price list and one from the tier; the single articles of the other two
    // suppliers add none.
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM INKOOP"), "10");
    EXPECT_EQ(p.Rows("SELECT BRON, COUNT(*) FROM ARTIKEL GROUP BY BRON ORDER BY BRON"),
              (std::vector<std::vector<std::string>>{{"1", "9"}, {"3", "1"}, {"6", "1"}}));
}

TEST(CovetrusRun, ClosingWhileTheListIsReadEndsTheRunWithoutCommitting) {
    TestInstallation inst;
    ShownMessages shown;
    {
        RunAndWindow rw;
        TImportRun& run = rw.Run;
        THoofdscherm& w = rw.Window;
        run.SetSupplierLists(SmallLists());
        // Asked while line 10 is handled; the import notices it at its next line.
        // Closed at once rather than posted: a posted close waits for the next
        // time events are handled, and a list this short may end before that.
        w.OnStatus = [&w](const std::string& s) {
            if (s == "Covetrus (10)")
                w.close();
        };
        EXPECT_TRUE(RunUntilClosed(w));
        // This text follows when the price list is read to its end, so finding it here would mean
        // that the request to close went unnoticed.
        EXPECT_NE(w.txtStatus->text().toStdString(), "Covetrus ingelezen ");
    }
    auto p = inst.Connect();
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL"), "0");
    // The Covetrus entry is added in the same transaction as the articles, so it has to be gone
    // too.
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM ADRESBOEK"), "0");
    EXPECT_TRUE(shown.Errors.empty());
}

} // namespace
