// The demo and test database: the tables, types and rows the update relies on.
#include "DbTestSupport.h"

// Pins down what a generated test database holds: its seeded rows, column types and collations,
// and how the schema script is cut into statements. The fixture hands its options to the base
// class through Options and reads one-column results as a list of strings, so a whole result is
// compared at once. Types and collations are read from the engine's RDB$ tables, which show what
// was really created. The version row test builds a file of its own because it needs other
// options.
class FenloTestDatabase : public FenloDbTest {
protected:
    // Both values come back in the rows test: 78 as DBVERSIE and 10 as the last used ARTIKEL
    // identifier.
    TFenloTestDbOptions Options() override {
        TFenloTestDbOptions o;
        o.DBVersie = 78;
        o.SeedArticles = 10;
        return o;
    }
    // Takes the first field of each row as text; no rows give an empty list. Lists are compared by
    // position, so queries that can return several rows need an ORDER BY.
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        auto s = TKolvarIBSQL::CreateAndOpen(&Db, true, sql);
        for (; !s->Eof(); s->Next())
            out.push_back(s->Fields(0).AsString());
        return out;
    }
};

TEST_F(FenloTestDatabase, RowsTheUpdateReliesOn) {
    EXPECT_EQ(78, ReadOne("SELECT FIRST 1 DBVERSIE FROM EIGENSCHAPPEN").AsInteger());
    EXPECT_EQ(std::vector<std::string>({"ADRESBOEK", "ARTIKEL", "INKOOP", "LOCKTABLE"}),
              Column("SELECT TABLENAME FROM REFRESHTABLE ORDER BY TABLENAME"));
    EXPECT_EQ(10,
              ReadOne("SELECT LASTUSEDID FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'").AsInteger());
    EXPECT_EQ(std::vector<std::string>({"1", "3", "6"}),
              Column("SELECT DISTINCT BRON FROM ARTIKEL ORDER BY 1"));
    EXPECT_EQ(std::vector<std::string>({"2", "3"}),
              Column("SELECT BTW_ID FROM BTW WHERE BTW_ID IN (2, 3) ORDER BY 1"));
    // The expected order is numeric; sorted as text, 11 would come before 4.
    EXPECT_EQ(std::vector<std::string>({"4", "6", "11"}),
              Column("SELECT TELEFOONTYPE_ID FROM TELEFOONTYPE WHERE TELEFOONTYPE_ID IN "
                     "(4, 6, 11) ORDER BY 1"));
    EXPECT_EQ(1, ReadOne("SELECT COUNT(*) FROM STAFFELKOP WHERE STAFFELKOP_ID=1").AsInteger());
}

// In Firebird's catalogue field type 16 is the 64-bit integer, and scale -2 puts two digits behind
// the point, so 12.34 is stored as 1234.
TEST_F(FenloTestDatabase, ColumnTypesAndCollations) {
    // amounts are NUMERIC(18,2): stored as 64-bit integers with two decimals
    EXPECT_EQ(std::vector<std::string>(
                  {"ADVIESVERKOOPPRIJS", "BASISBEDRAG", "INKOOPPRIJS", "VERKOOPPRIJS"}),
              Column("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS "
                     "F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = "
                     "'ARTIKEL' AND F.RDB$FIELD_TYPE = 16 AND F.RDB$FIELD_SCALE = -2 AND "
                     "F.RDB$FIELD_PRECISION = 18 ORDER BY 1"));
    // Collation numbers are unique only within one character set, so the join needs both
    // identifiers; with the collation alone it could match others.
    EXPECT_EQ(
        std::vector<std::string>({"ADRESBOEK.NAAM", "ARTIKEL.BARCODE", "ARTIKEL.INKOOPOMSCHRIJVING",
                                  "ARTIKEL.VERKOOPOMSCHRIJVING"}),
        Column("SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) "
               "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
               "RF.RDB$FIELD_SOURCE JOIN RDB$COLLATIONS C ON C.RDB$COLLATION_ID = "
               "RF.RDB$COLLATION_ID AND C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
               "WHERE C.RDB$COLLATION_NAME = 'UNICODE_CI' ORDER BY 1"));
    EXPECT_EQ(48, ReadOne("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                          "'ARTIKEL'")
                      .AsInteger());
}

TEST(FenloTestDatabaseOptions, WithoutVersionRow) {
    const auto dir = MakeTempFolder();
    TFenloTestDbOptions o;
    o.WithVersionRow = false;
    CreateFenloTestDatabase((dir / "f.fdb").string(), o);
    TKolvarDatabase db;
    db.DatabaseName = (dir / "f.fdb").string();
    db.Params = EmbeddedParams();
    db.SetConnected(true);
    // The table has to exist without rows: a missing table would raise instead of giving an empty
    // result.
    EXPECT_TRUE(TKolvarIBSQL::CreateAndOpen(&db, true, "SELECT * FROM EIGENSCHAPPEN")->IsEmpty());
    db.SetConnected(false);
    EXPECT_THROW(CreateFenloTestDatabase((dir / "f.fdb").string(), o), EKolvarIBError)
        << "an existing file is never overwritten";
    std::filesystem::remove_all(dir);
}

// The first semicolon ends a comment line and yields no statement. The one in quotes is followed
// by more text on its line, so it does not split. Both \n and \r\n count as line ends, and the
// closing semicolon is left out of the result.
TEST(FenloSchemaScript, SplitsAtSemicolonsAtLineEnds) {
    EXPECT_EQ(std::vector<std::string>(
                  {"CREATE TABLE A (\n  X INTEGER\n)", "INSERT INTO A VALUES (';')"}),
              SplitSqlScript("-- comment;\nCREATE TABLE A (\n  X INTEGER\n);\n\n"
                             "INSERT INTO A VALUES (';');\r\n"));
    EXPECT_GT(SplitSqlScript(FenloSchemaSQL()).size(), 20u);
}
