// The buffered query with its update statements.
#include "DbTestSupport.h"

namespace {

// The expected column order of SELECT * on ARTIKEL, compared by position; a column added to or
// moved in the table has to be changed here and, if needed, in the count of 48.
constexpr const char* kColumns48[] = {"ARTIKEL_ID",
                                      "BTW_ID",
                                      "DOSERING_ID",
                                      "ADRESBOEK_ID",
                                      "PRODUCTGROEP_ID",
                                      "NUMMER",
                                      "BRON",
                                      "VERKOOPOMSCHRIJVING",
                                      "INKOOPOMSCHRIJVING",
                                      "INKOOPEENHEID",
                                      "LEVERANCIER",
                                      "LEVERANCIERNUMMER",
                                      "REGNUMMERBRD",
                                      "KANAL",
                                      "AANTALINVOORRAAD",
                                      "BESTELLENBIJNRINVOORRAAD",
                                      "AANTALTEBESTELLEN",
                                      "ETIKETTEKST",
                                      "WAARSCHUWINGMEMO",
                                      "BIJSLUITERMEMO",
                                      "MEMO",
                                      "TAGBRNR",
                                      "VERVALLEN",
                                      "ISGEWIJZIGD",
                                      "INGEVOERDOP",
                                      "INGEVOERDDOOR_ID",
                                      "GEMUTEERDOP",
                                      "GEMUTEERDDOOR_ID",
                                      "TEVOERENARTIKEL",
                                      "STAFFELKOP_ID",
                                      "VERKOOPEENHEID",
                                      "FACTOR",
                                      "ADVIESVERKOOPPRIJS",
                                      "VERKOOPPRIJS",
                                      "INKOOPPRIJS",
                                      "AFWIJKENDEVERKOOPPRIJS",
                                      "AUVADVIESPRIJSGEBRUIKEN",
                                      "BASISBEDRAG",
                                      "BARCODE",
                                      "ISOPIAAT",
                                      "ISANTIBIOTICUM",
                                      "ISEUTHENASAAT",
                                      "ZETSTATUSNVSLACHT",
                                      "HEEFTWACHTTIJDEN",
                                      "OPLOGBOEK",
                                      "BATCHNUMMER",
                                      "VERVALDATUM",
                                      "LOGBOEKOPMETIKET"};

} // namespace

class BufferedQuery : public FenloDbTest {
protected:
    // The base SetUp must run first, since it connects Db and fills in the parameters of Tr. Tr is
    // started by hand here and rolled back by the base TearDown if a test leaves it open.
    void SetUp() override {
        FenloDbTest::SetUp();
        Tr.StartTransaction();
        Qry.SetDatabase(&Db);
        Qry.SetTransaction(&Tr);
        Qry.UpdateObject = &Upd;
        Qry.SQL = {"SELECT ARTIKEL_ID, BRON, NUMMER, VERKOOPOMSCHRIJVING, VERKOOPPRIJS, FACTOR,",
                   "  AANTALINVOORRAAD, INGEVOERDOP, VERVALDATUM, MEMO", "FROM ARTIKEL",
                   "WHERE BRON=:BRON AND NUMMER=:NUMMER"};
        Upd.InsertSQL = {
            "INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, VERKOOPOMSCHRIJVING,",
            "  VERKOOPPRIJS, FACTOR, AANTALINVOORRAAD, INGEVOERDOP, VERVALDATUM, MEMO)",
            "VALUES (:ARTIKEL_ID, :BRON, :NUMMER, :VERKOOPOMSCHRIJVING,",
            "  :VERKOOPPRIJS, :FACTOR, :AANTALINVOORRAAD, :INGEVOERDOP, "
            ":VERVALDATUM, :MEMO)"};
        // The key appears twice with different meanings: SET takes the new value, while
        // OLD_ARTIKEL_ID in the WHERE takes the value from before the edit. Without the OLD_ form
        // a changed key would not find its row.
        Upd.ModifySQL = {"UPDATE ARTIKEL SET ARTIKEL_ID=:ARTIKEL_ID, BRON=:BRON, NUMMER=:NUMMER,",
                         "  VERKOOPOMSCHRIJVING=:VERKOOPOMSCHRIJVING, VERKOOPPRIJS=:VERKOOPPRIJS,",
                         "  FACTOR=:FACTOR, AANTALINVOORRAAD=:AANTALINVOORRAAD, "
                         "INGEVOERDOP=:INGEVOERDOP,",
                         "  VERVALDATUM=:VERVALDATUM, MEMO=:MEMO",
                         "WHERE ARTIKEL_ID=:OLD_ARTIKEL_ID"};
        Upd.DeleteSQL = {"DELETE FROM ARTIKEL WHERE ARTIKEL_ID=:OLD_ARTIKEL_ID"};
        Qry.Prepare();
    }
    // Runs the select again for one BRON and NUMMER. Parameters follow their order in the SQL, 0
    // for BRON and 1 for NUMMER. Closing first drops the buffer with any unposted edit, so what
    // the tests read afterwards comes from the database.
    void Lookup(int bron, int nummer) {
        Qry.Close();
        Qry.Params(0).SetAsInteger(bron);
        Qry.Params(1).SetAsInteger(nummer);
        Qry.Open();
    }
    // As members of the derived class these are destroyed before Db and Tr of the base, to which
    // the query points.
    TKolvarIBQuery Qry;
    TKolvarIBUpdateSQL Upd;
};

TEST_F(BufferedQuery, AppendPostsThroughInsertStatementWithNulls) {
    EXPECT_EQ("BRON", Qry.Params(0).Name());
    EXPECT_EQ("NUMMER", Qry.Params(1).Name());
    Lookup(3, 500);
    EXPECT_TRUE(Qry.IsEmpty());
    Qry.Append();
    EXPECT_TRUE(Qry.IsEmpty()) << "the editing state does not count";
    EXPECT_EQ(TDataSetState::dsInsert, Qry.State());
    Qry.FieldByName("ARTIKEL_ID").SetAsInteger(1);
    Qry.FieldByName("BRON").SetAsInteger(3);
    Qry.FieldByName("NUMMER").SetAsInteger(500);
    Qry.FieldByName("VERKOOPOMSCHRIJVING").SetAsString("Grüße €");
    // Raw counts ten-thousandths, so 123400 is 12.34.
    Qry.FieldByName("VERKOOPPRIJS").SetAsCurrency(TCurrency::FromRaw(123400));
    Qry.FieldByName("AANTALINVOORRAAD").SetAsDouble(2.5);
    // 26500 microseconds are 265 steps of 0.1 millisecond, the finest a Firebird timestamp keeps,
    // so the value can come back unchanged.
    const TKolvarDateTime when{std::chrono::local_days{std::chrono::year{2026} / 3 / 14} +
                               std::chrono::hours{15} + std::chrono::minutes{9} +
                               std::chrono::microseconds{26500}};
    Qry.FieldByName("INGEVOERDOP").SetAsDateTime(when);
    // 70000 bytes plus two for é exceed the 65535 that one blob segment can hold, so a text cut
    // off at that size would show.
    Qry.FieldByName("MEMO").SetAsString(std::string(70000, 'm') + "é");
    Qry.Post();
    EXPECT_EQ(TDataSetState::dsBrowse, Qry.State());

    Lookup(3, 500);
    ASSERT_FALSE(Qry.IsEmpty());
    EXPECT_EQ(1, Qry.FieldByName("ARTIKEL_ID").AsInteger());
    EXPECT_EQ("Grüße €", Qry.FieldByName("VERKOOPOMSCHRIJVING").AsString());
    EXPECT_EQ(123400, Qry.FieldByName("VERKOOPPRIJS").AsCurrency().Raw);
    EXPECT_DOUBLE_EQ(2.5, Qry.FieldByName("AANTALINVOORRAAD").AsDouble());
    EXPECT_EQ(when, Qry.FieldByName("INGEVOERDOP").AsDateTime());
    // FACTOR and VERVALDATUM were not set, and the insert has to store them as null rather than as
    // zero.
    EXPECT_TRUE(Qry.FieldByName("FACTOR").IsNull());
    EXPECT_TRUE(Qry.FieldByName("VERVALDATUM").IsNull());
    EXPECT_EQ(70002u, Qry.FieldByName("MEMO").AsString().size());
}

TEST_F(BufferedQuery, EditUsesOldKeyAndCancelDropsChanges) {
    TKolvarIBSQL::ExecSQLCmd(&Db, &Tr,
                             "INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, VERKOOPOMSCHRIJVING, "
                             "FACTOR, VERKOOPPRIJS) VALUES (10, 1, 77, 'Oud', 6, 3.33)");
    Lookup(1, 77);
    ASSERT_FALSE(Qry.IsEmpty());
    Qry.Edit();
    Qry.FieldByName("VERKOOPOMSCHRIJVING").SetAsString("Weg");
    // Cancel puts the buffered old text back without a new Lookup.
    Qry.Cancel();
    EXPECT_EQ("Oud", Qry.FieldByName("VERKOOPOMSCHRIJVING").AsString());

    Qry.Edit();
    Qry.FieldByName("ARTIKEL_ID").SetAsInteger(11); // the key itself changes
    Qry.FieldByName("FACTOR").Clear();
    Qry.FieldByName("VERKOOPPRIJS").SetAsCurrency(TCurrency::FromRaw(200000));
    Qry.Post();
    // BRON and NUMMER did not change, so the search still finds the row under its new key. A
    // single record shows that Post updated the row instead of adding one.
    Lookup(1, 77);
    EXPECT_EQ(1, Qry.RecordCount());
    EXPECT_EQ(11, Qry.FieldByName("ARTIKEL_ID").AsInteger());
    EXPECT_TRUE(Qry.FieldByName("FACTOR").IsNull());
    // 200000 ten-thousandths are 20, and the text form carries no trailing zeros.
    EXPECT_EQ("20", Qry.FieldByName("VERKOOPPRIJS").AsString());

    // edits that are never posted vanish when the query is reopened
    Qry.Edit();
    Qry.FieldByName("VERKOOPOMSCHRIJVING").SetAsString("Nooit");
    Lookup(1, 77);
    EXPECT_EQ("Oud", Qry.FieldByName("VERKOOPOMSCHRIJVING").AsString());

    // The delete statement uses OLD_ARTIKEL_ID, which is 11 after the reopening. The first check
    // covers the buffer, the one after Lookup the table.
    Qry.Delete();
    EXPECT_TRUE(Qry.IsEmpty());
    Lookup(1, 77);
    EXPECT_TRUE(Qry.IsEmpty());
}

TEST_F(BufferedQuery, RefusedPostKeepsEditStateAndLeavesNothingBehind) {
    TKolvarIBSQL::ExecSQLCmd(&Db, &Tr,
                             "INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER) "
                             "VALUES (5, 6, 1)");
    // Row 5 has NUMMER 1, so this search for NUMMER 2 is empty and the row appended next collides
    // on ARTIKEL_ID.
    Lookup(6, 2);
    Qry.Append();
    Qry.FieldByName("ARTIKEL_ID").SetAsInteger(5); // taken
    Qry.FieldByName("BRON").SetAsInteger(6);
    Qry.FieldByName("NUMMER").SetAsInteger(2);
    EXPECT_THROW(Qry.Post(), EKolvarIBError);
    // The state stays dsInsert, so a caller can still correct the values or give up; the Lookup
    // below takes the second way.
    EXPECT_EQ(TDataSetState::dsInsert, Qry.State());
    Lookup(6, 2);
    EXPECT_TRUE(Qry.IsEmpty());
    // the next row works normally
    Qry.Append();
    Qry.FieldByName("ARTIKEL_ID").SetAsInteger(6);
    Qry.FieldByName("BRON").SetAsInteger(6);
    Qry.FieldByName("NUMMER").SetAsInteger(2);
    Qry.Post();
    Lookup(6, 2);
    EXPECT_EQ(6, Qry.FieldByName("ARTIKEL_ID").AsInteger());
}

TEST_F(BufferedQuery, IsEmptyFollowsBeginAndEnd) {
    TKolvarIBSQL::ExecSQLCmd(&Db, &Tr,
                             "INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER) "
                             "VALUES (1, 3, 9)");
    Lookup(3, 8);
    EXPECT_TRUE(Qry.IsEmpty());
    Lookup(3, 9);
    EXPECT_FALSE(Qry.IsEmpty());
    EXPECT_TRUE(Qry.Bof());
    // Next steps past the only row, so Eof turns true although the result is not empty.
    Qry.Next();
    EXPECT_TRUE(Qry.Eof());
}

TEST_F(BufferedQuery, SelectStarDiscoversTheColumnsInTableOrder) {
    TKolvarIBQuery all;
    all.SetDatabase(&Db);
    all.SetTransaction(&Tr);
    all.SQL = {"SELECT * FROM ARTIKEL"};
    all.Open();
    // ASSERT stops the test on another count, because the loop reads exactly 48 fields by index.
    ASSERT_EQ(48, all.FieldCount());
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(kColumns48[i], all.Fields(i).Name());
    // The table has no rows, yet the columns are known: they come from the statement's description
    // rather than from data.
    EXPECT_TRUE(all.IsEmpty());
    EXPECT_THROW(all.Append(), EKolvarIBError) << "no update object";
}

TEST_F(BufferedQuery, QueryClosesWithItsTransaction) {
    Lookup(1, 1);
    EXPECT_TRUE(Qry.Active());
    // The commit closes the query by itself. It can be opened again after a new start, with the
    // same SQL and no Prepare by the caller.
    Tr.Commit();
    EXPECT_FALSE(Qry.Active());
    Tr.StartTransaction();
    Lookup(1, 1);
    EXPECT_TRUE(Qry.Active());
}

class CurrencyColumns : public FenloDbTest {};

TEST_F(CurrencyColumns, TwoDecimalAmountsRoundTripExactly) {
    Tr.StartTransaction();
    auto ins = TKolvarIBSQL::CreateAndPrepare(
        &Db, &Tr,
        "INSERT INTO INKOOP (INKOOP_ID, ARTIKEL_ID, AANTAL, INKOOPPRIJS) "
        "VALUES (:ID, 1, 1, :PRIJS)");
    TKolvarIBSQL::ExecSQLCmd(&Db, &Tr, "INSERT INTO ARTIKEL (ARTIKEL_ID, BRON) VALUES (1, 1)");
    // The column keeps two decimals and raw values have four, so the values are multiples of 100:
    // 100 is 0.01. The largest is 99999999999999.99, with more digits than a double holds exactly,
    // so a detour through floating point would show.
    const std::int64_t raws[] = {0, 100, -100, 123400, 999999999999999900, -999999999999999900};
    for (size_t i = 0; i < std::size(raws); ++i) {
        // Ids run from 1 to 6 in array order and the select sorts by INKOOP_ID, so rows and raws
        // can be compared side by side.
        ins->ParamByName("ID").SetAsInteger(static_cast<int>(i) + 1);
        ins->ParamByName("PRIJS").SetAsCurrency(TCurrency::FromRaw(raws[i]));
        ins->ExecQuery();
    }
    auto sel = TKolvarIBSQL::CreateAndOpen(&Db, &Tr,
                                           "SELECT INKOOPPRIJS FROM INKOOP ORDER BY "
                                           "INKOOP_ID");
    for (std::int64_t raw : raws) {
        ASSERT_FALSE(sel->Eof());
        EXPECT_EQ(raw, sel->Fields(0).AsCurrency().Raw);
        sel->Next();
    }
}
