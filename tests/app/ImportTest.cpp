// The Aesculaap and NL Pharma imports and the shared article rules, with
// hand-made lists, run as single stages on a window that is not shown (so the
// run itself does not start) in the run transaction.

#include "AppTestSupport.h"

#include <QLabel>

#include <map>

namespace {

// The fields the tests rely on are, in order, the article number, the description padded with
// spaces, a flag that is 0 for an inactive article, the price with a decimal comma and the VAT
// code.
const std::string kEnurace =
    "10724;Enurace-50                                     100 tabl;1;20,33;1;"
    "02;REG NL 8125";
// Here the price is the third field, and the VAT class is given by the first character of the
// fourth.
const std::string kRevozyn = "9800013;Revozyn RTU 400mg/ml  50ml;27,45;1 - BTW 9% exc;Dechra "
                             "Veterinary Products;8714225161256;REG NL 119575;V;";

using Row = std::map<std::string, std::string>;

// The columns the imports write, amounts as the database prints them.
Row Article(TestInstallation::Peer& p, int bron, int nummer) {
    // The names serve both as the select list and as the keys of the returned row, so a column
    // added here can be checked by name at once.
    static const std::vector<std::string> cols = {"ARTIKEL_ID",
                                                  "BTW_ID",
                                                  "ADRESBOEK_ID",
                                                  "VERKOOPOMSCHRIJVING",
                                                  "INKOOPOMSCHRIJVING",
                                                  "INKOOPEENHEID",
                                                  "VERKOOPEENHEID",
                                                  "AANTALINVOORRAAD",
                                                  "BESTELLENBIJNRINVOORRAAD",
                                                  "AANTALTEBESTELLEN",
                                                  "VERVALLEN",
                                                  "ISGEWIJZIGD",
                                                  "INGEVOERDOP",
                                                  "GEMUTEERDOP",
                                                  "GEMUTEERDDOOR_ID",
                                                  "TEVOERENARTIKEL",
                                                  "STAFFELKOP_ID",
                                                  "FACTOR",
                                                  "ADVIESVERKOOPPRIJS",
                                                  "VERKOOPPRIJS",
                                                  "INKOOPPRIJS",
                                                  "AFWIJKENDEVERKOOPPRIJS",
                                                  "AUVADVIESPRIJSGEBRUIKEN",
                                                  "BASISBEDRAG",
                                                  "ISOPIAAT",
                                                  "ISANTIBIOTICUM",
                                                  "ISEUTHENASAAT",
                                                  "ZETSTATUSNVSLACHT",
                                                  "HEEFTWACHTTIJDEN",
                                                  "OPLOGBOEK"};
    std::string sql = "SELECT ";
    // Each column is cast to text so that all types can be compared as strings: an amount reads as
    // "20.33" and a null as "<null>".
    for (size_t i = 0; i < cols.size(); ++i)
        sql += (i ? ", " : "") + std::string("CAST(") + cols[i] + " AS VARCHAR(90))";
    sql += " FROM ARTIKEL WHERE BRON=" + std::to_string(bron) +
           " AND NUMMER=" + std::to_string(nummer);
    auto rows = p.Rows(sql);
    Row r;
    // An empty row means that there is no such article. Looking up a column in it gives an empty
    // string and not an error, so a test that needs the article should check for this first.
    if (rows.empty())
        return r;
    for (size_t i = 0; i < cols.size(); ++i)
        r[cols[i]] = rows[0][i];
    return r;
}

// The condition is pasted into the statement as it stands; "1=1" counts the whole table.
int Count(TestInstallation::Peer& p, const std::string& where) {
    return std::stoi(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE " + where));
}

// An article as the practice already has it; amounts in plain SQL.
void Seed(TestInstallation::Peer& p, int id, int bron, int nummer, const std::string& extraCols,
          const std::string& extraVals) {
    // Both extra texts must start with a comma and hold the same number of items in the same
    // order, for example ", VERVALLEN" with ", 0". Left empty, they give a row with only the three
    // key columns.
    p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER" + extraCols + ") VALUES (" +
           std::to_string(id) + ", " + std::to_string(bron) + ", " + std::to_string(nummer) +
           extraVals + ")");
}

// Each test prepares the database through P, runs a stage on the run inside W, and reads the
// outcome back through P. That is a separate connection, so it sees the imported rows only after
// the commit.
class ImportTest : public ::testing::Test {
protected:
    // Runs one stage with the given lists and commits; the window keeps the counters.
    void RunStage(const std::map<std::string, std::vector<std::string>>& lists,
                  void (*stage)(TImportRun&)) {
        // Assigning alone would build the new window before the old one is destroyed, and the two
        // would then exist at the same time.
        W.reset(); // one window at a time holds the installation's run lock
        W = std::make_unique<RunAndWindow>();
        W->Run.SetSupplierLists(std::make_shared<TestLists>(lists));
        // The stage works inside a transaction that its caller opens and closes. If the stage
        // throws, the commit is skipped, so tests that expect an exception drive the transaction
        // themselves and roll it back.
        W->Run.trFENLO.StartTransaction();
        stage(W->Run);
        W->Run.trFENLO.Commit();
    }
    // The list name is in capitals here and in small letters in the tests that fill TestLists
    // themselves; both spellings have to reach the same list.
    void Aesculaap(const std::vector<std::string>& lines) {
        RunStage({{"AESC", lines}}, &ImportAesculaap);
    }
    void NLPharma(const std::vector<std::string>& lines) {
        RunStage({{"NLPHARMA", lines}}, &ImportNLPharma);
    }
    // The name is placed between quotes unchanged, so it must not contain an apostrophe.
    int SupplierId(const std::string& name) {
        return std::stoi(P.One("SELECT ADRESBOEK_ID FROM ADRESBOEK WHERE NAAM='" + name + "'"));
    }

    // The order of these members matters: P is initialised from Inst, and W comes last so that the
    // window and its run are destroyed before the installation they use.
    TestInstallation Inst;
    ShownMessages Shown;
    TestInstallation::Peer P = Inst.Connect();
    std::unique_ptr<RunAndWindow> W;
};

TEST_F(ImportTest, AesculaapExampleLineMakesANewArticleWithItsDefaults) {
    Aesculaap({kEnurace});
    Row a = Article(P, 3, 10724);
    ASSERT_FALSE(a.empty());
    // The padding in the supplier's line is reduced to single spaces, and the result fills both
    // descriptions of a new article.
    EXPECT_EQ(a["INKOOPOMSCHRIJVING"], "Enurace-50 100 tabl");
    EXPECT_EQ(a["VERKOOPOMSCHRIJVING"], "Enurace-50 100 tabl");
    EXPECT_EQ(a["INKOOPPRIJS"], "20.33");
    EXPECT_EQ(a["VERKOOPPRIJS"], "20.33");
    // The VAT code 1 in the line is stored as class 2; the code itself is not the identifier.
    EXPECT_EQ(a["BTW_ID"], "2");
    EXPECT_EQ(a["FACTOR"], "1");
    EXPECT_EQ(a["STAFFELKOP_ID"], "1");
    EXPECT_EQ(a["ADRESBOEK_ID"], std::to_string(SupplierId("Aesculaap")));
    for (const char* zero :
         {"VERVALLEN", "ISGEWIJZIGD", "AFWIJKENDEVERKOOPPRIJS", "AANTALTEBESTELLEN",
          "TEVOERENARTIKEL", "AUVADVIESPRIJSGEBRUIKEN", "ISOPIAAT", "ISANTIBIOTICUM",
          "ISEUTHENASAAT", "ZETSTATUSNVSLACHT", "HEEFTWACHTTIJDEN", "OPLOGBOEK"})
        EXPECT_EQ(a[zero], "0") << zero;
    // Compared as numbers, so the number of decimals the database prints for a quantity does not
    // matter.
    EXPECT_EQ(std::stod(a["AANTALINVOORRAAD"]), 0.0);
    EXPECT_EQ(std::stod(a["BESTELLENBIJNRINVOORRAAD"]), 0.0);
    EXPECT_EQ(a["BASISBEDRAG"], "0.00");
    EXPECT_EQ(a["ADVIESVERKOOPPRIJS"], "<null>");
    // An empty text and a null are different outcomes here: the purchase unit is stored empty,
    // while the sales unit is not filled at all.
    EXPECT_EQ(a["INKOOPEENHEID"], "");
    EXPECT_EQ(a["VERKOOPEENHEID"], "<null>");
    EXPECT_NE(a["INGEVOERDOP"], "<null>");
    EXPECT_EQ(a["GEMUTEERDOP"], "<null>");
    EXPECT_EQ(W->Run.Counters().Nieuw, 1);
    EXPECT_EQ(W->Run.Counters().Mutaties, 0);
    EXPECT_EQ(W->Run.Counters().Fouten, 0);
    EXPECT_FALSE(W->Run.Rules().ReportNeeded);
    EXPECT_EQ(W->Window.txtStatus->text().toStdString(), "Aesculaap ingelezen");
    EXPECT_EQ(W->Window.txtNieuw->text().toStdString(), "1");
    // The stage's label is bold only while the stage is running.
    EXPECT_FALSE(W->Window.lblAesculaap->font().bold());
}

// Points are dropped as thousands separators and the comma is the decimal sign, so "1.234,5" gives
// 1234.50 and "20.33" gives 2033.00. Halves round away from zero: "12,345" becomes 12.35 and
// "-1,005" becomes -1.01. Spaces around a value are ignored. VAT code 1 gives class 2, and the
// other codes tried here give class 3.
TEST_F(ImportTest, AesculaapPricesAndVatClasses) {
    struct Case {
        int nummer;
        const char* price;
        const char* vat;
        const char* inkoop;
        const char* btw;
    } cases[] = {
        {11001, "1.234,5", "1", "1234.50", "2"}, {11002, "12,345", "2", "12.35", "3"},
        {11003, "0", "1", "0.00", "2"},          {11004, "20.33", "1", "2033.00", "2"},
        {11005, " 7,5 ", "x", "7.50", "3"},      {11006, "-1,005", " 1", "-1.01", "2"},
    };
    std::vector<std::string> lines;
    for (const Case& c : cases)
        lines.push_back(std::to_string(c.nummer) + ";Artikel " + std::to_string(c.nummer) +
                        "   10 st;1;" + c.price + ";" + c.vat + ";01;Geen");
    Aesculaap(lines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nummer);
        Row a = Article(P, 3, c.nummer);
        EXPECT_EQ(a["INKOOPPRIJS"], c.inkoop);
        EXPECT_EQ(a["VERKOOPPRIJS"], c.inkoop);
        EXPECT_EQ(a["BTW_ID"], c.btw);
    }
    // An unknown VAT code such as "x" falls back to a class and is not counted as an error.
    EXPECT_EQ(W->Run.Counters().Fouten, 0);
    EXPECT_EQ(W->Run.Counters().Nieuw, 6);
}

// The seeded rows differ in the fields that decide what an update may overwrite: the own-price
// flag, the factor, and values that are null. After the import the sales price is the list price
// divided by the factor, unless the article has a price of its own.
TEST_F(ImportTest, ExistingArticlesFollowThePriceRules) {
    const std::string cols = ", AFWIJKENDEVERKOOPPRIJS, FACTOR, VERKOOPPRIJS, INKOOPPRIJS, BTW_ID, "
                             "STAFFELKOP_ID, VERKOOPOMSCHRIJVING, INKOOPOMSCHRIJVING, VERVALLEN";
    // Article 900001 refers to this row, so it is added first.
    P.Exec("INSERT INTO STAFFELKOP (STAFFELKOP_ID, OMSCHRIJVING) VALUES (7, 'Eigen')");
    Seed(P, 900001, 3, 20001, cols, ", 1, 3, 5.00, 1.00, 3, 7, 'Eigen naam', 'Oud', 1");
    Seed(P, 900002, 3, 20002, cols, ", NULL, 0, 9.99, 1.00, 3, NULL, NULL, 'Oud', 0");
    Seed(P, 900003, 3, 20003, cols, ", 0, 6, 9.99, 1.00, NULL, NULL, 'Mijn', 'Oud', NULL");
    Seed(P, 900004, 3, 20004, cols, ", 0, 4, 9.99, 1.00, 2, 1, 'X', 'Oud', 0");
    Seed(P, 900005, 3, 20005, cols, ", 0, NULL, 9.99, 1.00, 2, 1, 'X', 'Oud', 0");
    // Not listed: marked expired, unless VERVALLEN is null.
    Seed(P, 900006, 3, 20006, cols, ", 0, 1, 1.00, 1.00, 2, 1, 'X', 'X', 0");
    Seed(P, 900007, 3, 20007, cols, ", 0, 1, 1.00, 1.00, 2, 1, 'X', 'X', NULL");
    // Another source is never touched.
    Seed(P, 900008, 1, 20001, cols, ", 0, 1, 1.00, 1.00, 2, 1, 'X', 'X', 0");
    Aesculaap({"20001;Nieuwe naam  1;1;20,00;1;01;Geen", "20002;Tweede   5 st;1;20,00;1;01;Geen",
               "20003;Derde;1;20,00;1;01;Geen", "20004;Vierde;1;0,02;2;01;Geen",
               "20005;Vijfde;1;15,82;2;01;Geen"});

    // With a price of its own the article keeps 5.00, although 20.00 / 3 would give 6.67. The
    // purchase price and purchase description still follow the list, and the mark in ISGEWIJZIGD
    // goes together with the need for a report.
    Row dev = Article(P, 3, 20001);
    EXPECT_EQ(dev["INKOOPPRIJS"], "20.00");
    EXPECT_EQ(dev["VERKOOPPRIJS"], "5.00");
    EXPECT_EQ(dev["FACTOR"], "3");
    EXPECT_EQ(dev["BTW_ID"], "3");
    EXPECT_EQ(dev["STAFFELKOP_ID"], "7");
    EXPECT_EQ(dev["ISGEWIJZIGD"], "1");
    EXPECT_EQ(dev["VERKOOPOMSCHRIJVING"], "Eigen naam");
    EXPECT_EQ(dev["INKOOPOMSCHRIJVING"], "Nieuwe naam 1");
    EXPECT_EQ(dev["VERVALLEN"], "0");
    EXPECT_NE(dev["GEMUTEERDOP"], "<null>");
    EXPECT_TRUE(W->Run.Rules().ReportNeeded);

    // A null own-price flag counts as no own price. Factor 0 is replaced by 1, which avoids a
    // division by zero and gives 20.00 / 1. The missing sales description is filled from the list.
    Row zero = Article(P, 3, 20002);
    EXPECT_EQ(zero["FACTOR"], "1");
    EXPECT_EQ(zero["VERKOOPPRIJS"], "20.00");
    EXPECT_EQ(zero["BTW_ID"], "3"); // an existing VAT class stays
    EXPECT_EQ(zero["STAFFELKOP_ID"], "1");
    EXPECT_EQ(zero["VERKOOPOMSCHRIJVING"], "Tweede 5 st");
    EXPECT_EQ(zero["ISGEWIJZIGD"], "<null>"); // only deviating articles are marked

    // 20.00 / 6 is 3.333..., stored as 3.33. Being listed also sets a null VERVALLEN to 0, whereas
    // the unlisted article 20007 keeps its null.
    Row six = Article(P, 3, 20003);
    EXPECT_EQ(six["VERKOOPPRIJS"], "3.33");
    EXPECT_EQ(six["BTW_ID"], "2"); // null VAT class is filled
    EXPECT_EQ(six["VERKOOPOMSCHRIJVING"], "Mijn");
    EXPECT_EQ(six["VERVALLEN"], "0");

    // The price 0,02 divided by factor 4 is exactly 0.005, which has to round up.
    EXPECT_EQ(Article(P, 3, 20004)["VERKOOPPRIJS"], "0.01"); // 0.005 is a half
    // A null factor is treated like 0 and becomes 1, so the price comes through unchanged.
    EXPECT_EQ(Article(P, 3, 20005)["FACTOR"], "1");
    EXPECT_EQ(Article(P, 3, 20005)["VERKOOPPRIJS"], "15.82");

    EXPECT_EQ(Article(P, 3, 20006)["VERVALLEN"], "1");
    EXPECT_EQ(Article(P, 3, 20007)["VERVALLEN"], "<null>");
    EXPECT_EQ(Article(P, 1, 20001)["VERVALLEN"], "0");
    EXPECT_EQ(Article(P, 1, 20001)["INKOOPOMSCHRIJVING"], "X");
    // Only the five listed articles count; marking 20006 as expired does not add to the counter.
    EXPECT_EQ(W->Run.Counters().Mutaties, 5);
    EXPECT_EQ(W->Run.Counters().Nieuw, 0);
}

TEST_F(ImportTest, AesculaapLineChecks) {
    Seed(P, 900010, 3, 30003, ", VERVALLEN, INKOOPOMSCHRIJVING", ", 0, 'Blijft'");
    Aesculaap({
        "abc;Geen nummer;1;1,00;1;01;Geen",   // error
        "",                                   // error
        "30002;   ;1;1,00;1;01;Geen",         // empty description: error
        "-5;Negatief;1;1,00;1;01;Geen",       // error
        "30003;Niet actief;0;1,00;1;01;Geen", // skipped, no error
        "30004;Twee keer;1;1,00;1;01;Geen",
        "30004;Twee keer;1;2,00;1;01;Geen",
    });
    // The unreadable number, the empty line, the blank description and the negative number each
    // add one error. The inactive line adds none.
    EXPECT_EQ(W->Run.Counters().Fouten, 4);
    // The number that occurs twice is new on its first line and an update on its second, even
    // within one list, so the second price remains.
    EXPECT_EQ(W->Run.Counters().Nieuw, 1);
    EXPECT_EQ(W->Run.Counters().Mutaties, 1);
    // Existing articles are marked expired before the lines are handled, and a listed article is
    // then revived by its line. A skipped line does not do this, so the mark stays and the
    // description is left alone.
    EXPECT_EQ(Article(P, 3, 30003)["VERVALLEN"], "1");
    EXPECT_EQ(Article(P, 3, 30003)["INKOOPOMSCHRIJVING"], "Blijft");
    EXPECT_EQ(Article(P, 3, 30004)["INKOOPPRIJS"], "2.00");
    // These are the seeded 30003 and the new 30004; the faulty lines left no row behind.
    EXPECT_EQ(Count(P, "BRON=3"), 2);
}

// An update is written and counted even if the line brings the same values, and it sets the
// mutation time that a new article does not have yet. The counters checked are those of the second
// run, since each stage gets a new window.
TEST_F(ImportTest, IdenticalValuesStillCountAsChanged) {
    Aesculaap({"40001;Zelfde;1;3,00;1;01;Geen"});
    const std::string first = Article(P, 3, 40001)["GEMUTEERDOP"];
    EXPECT_EQ(first, "<null>");
    Aesculaap({"40001;Zelfde;1;3,00;1;01;Geen"});
    EXPECT_EQ(W->Run.Counters().Mutaties, 1);
    EXPECT_NE(Article(P, 3, 40001)["GEMUTEERDOP"], "<null>");
    EXPECT_EQ(std::stoi(P.One("SELECT COUNT(*) FROM ADRESBOEK WHERE NAAM='Aesculaap'")), 1);
}

TEST_F(ImportTest, RefusedStoreCountsOneErrorAndTheNextLineWorks) {
    // The constraint lets the database itself refuse a price of 200000,00, once while adding an
    // article and once while updating one. Neither refusal may undo the rest of the transaction.
    P.Exec("ALTER TABLE ARTIKEL ADD CONSTRAINT ARTIKEL_PRIJS_GRENS CHECK (INKOOPPRIJS < 100000)");
    Seed(P, 900020, 3, 50002, ", INKOOPPRIJS, VERVALLEN", ", 1.00, 0");
    Aesculaap({"50001;Te duur nieuw;1;200000,00;1;01;Geen",
               "50002;Te duur bestaand;1;200000,00;1;01;Geen", "50003;Gewoon;1;2,00;1;01;Geen"});
    EXPECT_EQ(W->Run.Counters().Fouten, 2);
    EXPECT_TRUE(Article(P, 3, 50001).empty());
    EXPECT_EQ(Article(P, 3, 50002)["INKOOPPRIJS"], "1.00");
    EXPECT_EQ(Article(P, 3, 50002)["VERVALLEN"], "1"); // the refused row left no change
    EXPECT_EQ(Article(P, 3, 50003)["INKOOPPRIJS"], "2.00");
}

TEST_F(ImportTest, PriceThatDoesNotConvertEndsTheImport) {
    // Set up by hand because the transaction must end in a rollback, where RunStage would commit.
    W = std::make_unique<RunAndWindow>();
    W->Run.SetSupplierLists(
        std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
            {"aesc", {"60001;Prijs;1;twee;1;01;Geen"}}}));
    W->Run.trFENLO.StartTransaction();
    // A price that is not a number leaves the import as an exception and is not counted as a line
    // error.
    EXPECT_THROW(ImportAesculaap(W->Run), std::exception);
    // The label has to return to normal even when the stage is left through an exception.
    EXPECT_FALSE(W->Window.lblAesculaap->font().bold());
    W->Run.trFENLO.Rollback();
}

TEST_F(ImportTest, NoIdentifierForAnArticleCountsAnErrorAndWritesNothing) {
    // Without its row in this table no identifier can be drawn for an article, while the supplier
    // entry can still be made.
    P.Exec("DELETE FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'");
    Aesculaap({"70001;Zonder id;1;1,00;1;01;Geen", "70002;Zonder id;1;1,00;1;01;Geen"});
    EXPECT_EQ(W->Run.Counters().Fouten, 2);
    EXPECT_EQ(W->Run.Counters().Nieuw, 0);
    EXPECT_EQ(Count(P, "1=1"), 0);
    // The identifiers of a batch are drawn together: one failure, shown once.
    EXPECT_EQ(Shown.Windows.size(), 1u);
}

TEST_F(ImportTest, NoIdentifierForTheSupplierEndsTheImport) {
    P.Exec("DELETE FROM REFRESHTABLE WHERE TABLENAME='ADRESBOEK'");
    W = std::make_unique<RunAndWindow>();
    // No article lines are supplied: the supplier's own entry is needed in any case, and failing
    // to make it is enough to end the import.
    W->Run.SetSupplierLists(std::make_shared<TestLists>());
    W->Run.trFENLO.StartTransaction();
    EXPECT_THROW(ImportAesculaap(W->Run), EKolvarexception);
    W->Run.trFENLO.Rollback();
}

// Two existing articles and lines with quoted fields, several VAT texts and faulty input. A VAT
// class that cannot be read makes the line an error for an ordinary article, but is not looked at
// for an article with its own price.
TEST_F(ImportTest, NLPharmaLines) {
    Seed(P, 900030, 6, 9800040, ", VERVALLEN, BTW_ID, INKOOPOMSCHRIJVING, AFWIJKENDEVERKOOPPRIJS",
         ", 0, 2, 'Bestaand', 0");
    Seed(P, 900031, 6, 9800041,
         ", VERVALLEN, BTW_ID, INKOOPOMSCHRIJVING, AFWIJKENDEVERKOOPPRIJS, VERKOOPPRIJS",
         ", 0, 2, 'Afwijkend', 1, 4.00");
    NLPharma({
        kRevozyn, "9800020;\"Spuit 3; 5 ml\";1.218,00;2 - BTW 21% exc;;;;V;",
        "9800021;\"Canule 1\"\"x\";1,00;2 - BTW 21% exc;Merk ;;;V;",
        "9800022;Cursus;100,00;0 - Btw vrijgestelde prestatie;;;;V;",
        "9800030;Blanco btw;1,00; 2 - BTW 21% exc;;;;V;", // error, not added
        "9800040;Letter btw;1,00;X - BTW 21% exc;;;;V;",  // error, existing kept
        "9800041;Afwijkend;3,00;;;;;V;",                  // VAT not read: stored
        "9800050;   ;1,00;2 - BTW 21% exc;;;;V;",         // error
    });
    Row r = Article(P, 6, 9800013);
    EXPECT_EQ(r["INKOOPOMSCHRIJVING"], "Revozyn RTU 400mg/ml 50ml");
    EXPECT_EQ(r["INKOOPPRIJS"], "27.45");
    EXPECT_EQ(r["VERKOOPPRIJS"], "27.45");
    EXPECT_EQ(r["BTW_ID"], "2");
    EXPECT_EQ(r["FACTOR"], "1");
    EXPECT_EQ(r["ADRESBOEK_ID"], std::to_string(SupplierId("NL Pharma")));
    // Quotes around a field protect the semicolon inside it and are removed from the result.
    EXPECT_EQ(Article(P, 6, 9800020)["INKOOPOMSCHRIJVING"], "Spuit 3; 5 ml");
    EXPECT_EQ(Article(P, 6, 9800020)["INKOOPPRIJS"], "1218.00");
    // A doubled quote inside a quoted field stays doubled; it is not reduced to one.
    EXPECT_EQ(Article(P, 6, 9800021)["INKOOPOMSCHRIJVING"], "Canule 1\"\"x");
    // A VAT text starting with 0 gives class 3, while the 1 in the line of article 9800013 gives
    // class 2.
    EXPECT_EQ(Article(P, 6, 9800022)["BTW_ID"], "3");
    // The space before the 2 makes the first character a blank, so the class is not recognised and
    // the article is not added.
    EXPECT_TRUE(Article(P, 6, 9800030).empty());
    Row kept = Article(P, 6, 9800040);
    EXPECT_EQ(kept["INKOOPOMSCHRIJVING"], "Bestaand");
    // The refused line does not revive the article, so the expired mark set before the lines were
    // read remains.
    EXPECT_EQ(kept["VERVALLEN"], "1");
    Row dev = Article(P, 6, 9800041);
    EXPECT_EQ(dev["INKOOPPRIJS"], "3.00");
    EXPECT_EQ(dev["VERKOOPPRIJS"], "4.00");
    EXPECT_EQ(dev["ISGEWIJZIGD"], "1");
    // The errors are 9800030 and 9800040 for their VAT text and 9800050 for its blank description.
    EXPECT_EQ(W->Run.Counters().Fouten, 3);
    EXPECT_EQ(W->Run.Counters().Nieuw, 5); // the cancelled new article still counts
    // The refused update of 9800040 counts here as well, next to the stored one of 9800041.
    EXPECT_EQ(W->Run.Counters().Mutaties, 2);
    EXPECT_EQ(W->Window.txtStatus->text().toStdString(), "NL Pharma ingelezen");
}

TEST_F(ImportTest, ProgressEveryTenthLine) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 25; ++i)
        lines.push_back(std::to_string(80000 + i) + ";Artikel;1;1,00;1;01;Geen");
    W = std::make_unique<RunAndWindow>();
    W->Run.SetSupplierLists(std::make_shared<TestLists>(
        std::map<std::string, std::vector<std::string>>{{"aesc", lines}}));
    // The progress texts the window shows, with the new articles counted by then.
    std::vector<std::pair<std::string, int>> progress;
    // The callback has to be in place before the import starts, which is why this test makes its
    // own window. The parenthesis in the filter keeps the closing status out.
    W->Window.OnStatus = [&](const std::string& status) {
        if (status.starts_with("Aesculaap ("))
            progress.emplace_back(status, W->Run.Counters().Nieuw);
    };
    W->Run.trFENLO.StartTransaction();
    ImportAesculaap(W->Run);
    W->Run.trFENLO.Commit();
    EXPECT_EQ(progress, (std::vector<std::pair<std::string, int>>{{"Aesculaap (10)", 9},
                                                                  {"Aesculaap (20)", 19}}));
    EXPECT_EQ(W->Window.txtNieuw->text().toStdString(), "25");
    EXPECT_EQ(W->Window.txtFouten->text().toStdString(), "0");
    EXPECT_EQ(W->Window.txtMutatie->text().toStdString(), "0");
}

TEST_F(ImportTest, SupplierEntriesAreAddedOnceAndFoundAgain) {
    W = std::make_unique<RunAndWindow>();
    W->Run.trFENLO.StartTransaction();
    // The apostrophe and the double quotes in the name test that it reaches the database unharmed,
    // both when it is added and when it is looked up.
    const int a = W->Run.AddressBook().FindOrAddSupplier("Dierenarts 't Hoekje \"Noord\"");
    EXPECT_EQ(W->Run.AddressBook().FindOrAddSupplier("Dierenarts 't Hoekje \"Noord\""), a);
    EXPECT_EQ(W->Run.AddressBook().FindSupplier("DIERENARTS 'T HOEKJE \"NOORD\""),
              a); // case-insensitive name
    // A name that is not found gives -1 and adds nothing.
    EXPECT_EQ(W->Run.AddressBook().FindSupplier("Henry Schein"), -1);
    EXPECT_EQ(W->Run.AddressBook().FindSupplier("A.U.V."), -1);
    // P reads through another connection, so the entry has to be committed before it can be
    // checked.
    W->Run.trFENLO.Commit();
    auto rows = P.Rows("SELECT NAAM, TELEFOONTYPE1_ID, TELEFOONTYPE2_ID, TELEFOONTYPE3_ID, "
                       "ADRESISBEDRIJF, ADRESISLEVERANCIER FROM ADRESBOEK WHERE ADRESBOEK_ID=" +
                       std::to_string(a));
    ASSERT_EQ(rows.size(), 1u);
    // Besides the name, a new entry gets three fixed telephone types and is marked as both a
    // company and a supplier.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Dierenarts 't Hoekje \"Noord\"", "4", "6", "11",
                                                 "1", "1"}));
}

// The supplier entry belongs to the run's transaction, so a rollback removes it together with the
// articles.
TEST_F(ImportTest, SupplierEntryOfAnUncommittedRunIsGone) {
    W = std::make_unique<RunAndWindow>();
    W->Run.trFENLO.StartTransaction();
    W->Run.AddressBook().FindOrAddSupplier("Aesculaap");
    W->Run.trFENLO.Rollback();
    EXPECT_EQ(P.One("SELECT COUNT(*) FROM ADRESBOEK"), "0");
}

} // namespace
