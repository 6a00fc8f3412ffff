// The carried data model against the Fenlo test database: the same tables and
// columns, and the statements generated from the model run there.

#include "FenloDatamodel.h"
#include "FenloTestDb.h"
#include "KolvarDatamodel.h"
#include "kolvardatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += (s.empty() ? "" : "\n") + l;
    return s;
}

// The system tables return names padded with blanks to a fixed width; without trimming they would
// equal neither the model's names nor the map keys. Only trailing spaces go.
std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The database keeps unquoted names in upper case while the model may use mixed case, so both
// sides are compared in this form. Only ASCII letters change.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// One column as the system tables describe it, with the type already translated to the model's own
// enumeration so that it can be compared directly.
struct DbColumn {
    std::string Name;
    TDefFieldType Type = TDefFieldType::ftUnknown;
    int Length = 0;
    bool NotNull = false;
    std::string Collation;
};

// Translates the database's type code to the model's type. A negative scale marks a number with
// decimals and takes precedence over the integer type: type 8 with scale 0 is ftInteger, with
// scale -4 it is ftCurrency. A code that is not listed becomes ftUnknown, which then differs from
// the type of a properly typed model column.
TDefFieldType TypeOf(int type, int subType, int scale) {
    switch (type) {
    case 7:
        return scale < 0 ? TDefFieldType::ftCurrency : TDefFieldType::ftSmallint;
    case 8:
        return scale < 0 ? TDefFieldType::ftCurrency : TDefFieldType::ftInteger;
    case 16:
        return scale < 0 ? TDefFieldType::ftCurrency : TDefFieldType::ftUnknown;
    case 27:
        return TDefFieldType::ftFloat;
    case 12:
        return TDefFieldType::ftDate;
    case 13:
        return TDefFieldType::ftTime;
    case 35:
        return TDefFieldType::ftDateTime;
    case 14:
    case 37:
        return TDefFieldType::ftString;
    case 261:
        return subType == 1 ? TDefFieldType::ftBlobText : TDefFieldType::ftBlobBin;
    default:
        return TDefFieldType::ftUnknown;
    }
}

// The suite shares one database file, created once, while each test gets its own connection,
// transaction and model. Tests stay independent because their changes are never committed:
// TearDown rolls them back.
class FenloDbConsistency : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::random_device rd;
        // The random suffix keeps runs on the same machine out of each other's directory.
        Dir = fs::temp_directory_path() / ("kolvar-model-db-" + std::to_string(rd()));
        fs::create_directories(Dir);
        CreateFenloTestDatabase((Dir / "fenlo.fdb").string());
    }
    static void TearDownTestSuite() {
        // With an error code, remove_all reports a file that cannot be deleted without throwing,
        // so cleaning up does not fail the run.
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
    void SetUp() override {
        LoadFenloDatamodel(dm);
        // With nowait, a lock conflict raises an error at once, where a waiting transaction could
        // hang the test.
        Tr.Params = {"read_committed", "rec_version", "nowait"};
        Db.DefaultTransaction(&Tr);
        // The name and parameters must be in place before the connection opens, and the
        // transaction starts last, on the open connection.
        Db.DatabaseName = (Dir / "fenlo.fdb").string();
        Db.Params = {"user_name=SYSDBA", "password=unused", "lc_ctype=UTF-8"};
        Db.SetConnected(true);
        Tr.StartTransaction();
    }
    void TearDown() override {
        if (Tr.InTransaction())
            Tr.Rollback(); // every test leaves the database as it found it
        Db.SetConnected(false);
    }

    // Reads the user tables from the system tables, leaving out system tables and views. Not-null
    // comes from the column itself, then from its domain, and otherwise counts as 0. The collation
    // is joined on both its id and the character set, because collation ids repeat between
    // character sets; the left join keeps columns without one. Ordering by field position makes
    // each vector follow the column order, which the comparison with the model relies on.
    std::map<std::string, std::vector<DbColumn>> DatabaseTables() {
        auto q = TKolvarIBSQL::CreateAndOpen(
            &Db, &Tr,
            "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, "
            "F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_SCALE, F.RDB$CHARACTER_LENGTH, "
            "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0), CO.RDB$COLLATION_NAME "
            "FROM RDB$RELATION_FIELDS RF "
            "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "LEFT JOIN RDB$COLLATIONS CO ON CO.RDB$COLLATION_ID = RF.RDB$COLLATION_ID "
            "AND CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
            "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL "
            "ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION");
        std::map<std::string, std::vector<DbColumn>> tables;
        for (; !q->Eof(); q->Next()) {
            DbColumn c;
            c.Name = Trimmed(q->Fields(1).AsString());
            c.Type = TypeOf(q->Fields(2).AsInteger(), q->Fields(3).AsInteger(),
                            q->Fields(4).AsInteger());
            // Counts characters, not bytes, and has meaning only for text columns; the comparison
            // uses it for ftString alone.
            c.Length = q->Fields(5).AsInteger();
            c.NotNull = q->Fields(6).AsInteger() == 1;
            c.Collation = Trimmed(q->Fields(7).AsString());
            tables[Trimmed(q->Fields(0).AsString())].push_back(c);
        }
        return tables;
    }

    // A value that fits the column, distinct per column and per seed.
    void SetValue(TKolvarSQLVar& p, const TDefField& f, int seed) {
        // The names are tested before the type, so these three columns get the same value whatever
        // the seed.
        const std::string name = Upper(f.FieldName);
        if (name == "BTW_ID")
            return p.SetAsInteger(2);
        if (name == "STAFFELKOP_ID")
            return p.SetAsInteger(1);
        if (name == "ADRESBOEK_ID")
            return p.Clear();
        switch (f.DataType) {
        case TDefFieldType::ftInteger:
            // Seed 8 at position 6 gives 806, the value the modify test later expects in NUMMER.
            return p.SetAsInteger(seed * 100 + f.Position);
        case TDefFieldType::ftSmallint:
            return p.SetAsInteger(seed % 2);
        case TDefFieldType::ftFloat:
            return p.SetAsDouble(seed + f.Position / 4.0);
        case TDefFieldType::ftCurrency:
            // Seed 7 at position 35 gives a raw value of 70000 + 3500 = 73500, which the ARTIKEL
            // test expects in INKOOPPRIJS.
            return p.SetAsCurrency(TCurrency::FromRaw(seed * 10000 + f.Position * 100));
        case TDefFieldType::ftDate:
        case TDefFieldType::ftDateTime:
            // Cut to midnight, so that the value has no time part to lose in a column that holds
            // only a date.
            return p.SetAsDateTime(std::chrono::floor<std::chrono::days>(KolvarNow()));
        case TDefFieldType::ftString:
        case TDefFieldType::ftBlobText:
            // Begins with the seed, so a test can recognise the text, and includes a non-ASCII
            // letter. The cut counts bytes: for seed 7 and Size 50 the 53 bytes of "7é" plus 50
            // x's become 49. With Size 0 no x's are added and "7é" stays whole.
            return p.SetAsString((std::to_string(seed) + "é" + std::string(f.Size, 'x'))
                                     .substr(0, f.Size > 1 ? f.Size - 1 : 1000));
        default:
            // Types without a sample value, such as binary blobs, are stored as null.
            return p.Clear();
        }
    }

    // Runs the model's insert for one row; the key and the keyed columns from seed.
    void InsertRow(const std::vector<std::string>& insertSQL, const TEntity& e, int seed,
                   const std::map<std::string, int>& fixed = {}) {
        // The keys of the fixed map must be in upper case, since they are looked up by the
        // upper-cased column name; a key that matches no column is ignored without an error.
        auto ins = TKolvarIBSQL::CreateAndPrepare(&Db, &Tr, Joined(insertSQL));
        for (const auto& f : e.Fields) {
            const std::string name = Upper(f->FieldName);
            // A statement generated without blobs has no parameter for the blob columns, so these
            // are skipped before ParamByName asks for them.
            if (insertSQL.size() && Joined(insertSQL).find(":" + name) == std::string::npos)
                continue;
            TKolvarSQLVar& p = ins->ParamByName(name);
            auto it = fixed.find(name);
            if (it != fixed.end())
                p.SetAsInteger(it->second);
            else
                SetValue(p, *f, seed);
        }
        ins->ExecQuery();
        EXPECT_EQ(ins->RowsAffected(), 1);
    }

    // Static because the suite-level set-up and tear-down, which have no test object, use it too.
    static fs::path Dir;
    TKolvarDatamodel dm;
    TKolvarDatabase Db;
    TIBTransaction Tr;
};

fs::path FenloDbConsistency::Dir;

} // namespace

TEST_F(FenloDbConsistency, ModelAgreesWithTheDatabaseColumnForColumn) {
    // The test database leaves these nullable so that older rows without them load;
    // the model, as designed, requires them.
    const std::set<std::string> nullableInDatabase = {"ARTIKEL.BTW_ID", "ARTIKEL.BRON",
                                                      "ARTIKEL.VERKOOPOMSCHRIJVING"};
    const auto tables = DatabaseTables();
    ASSERT_FALSE(tables.empty());
    std::set<std::string> modelTables;
    for (const auto& e : dm.Model().Entities)
        modelTables.insert(Upper(e->TableName));
    std::set<std::string> dbTables;
    for (const auto& [name, cols] : tables)
        dbTables.insert(name);
    // Comparing the sets in both directions finds a table that exists on one side only.
    EXPECT_EQ(modelTables, dbTables);

    for (const auto& [table, cols] : tables) {
        const TEntity* e = dm.Model().Entities.FindByName(table);
        // Already reported by the comparison of the sets above; going on lets the remaining tables
        // be checked.
        if (!e)
            continue;
        // Must be an ASSERT: the loop below uses the same index in both lists and would run past
        // the end of cols if the counts differed.
        ASSERT_EQ(e->Fields.Count(), static_cast<int>(cols.size())) << table;
        for (int i = 0; i < e->Fields.Count(); ++i) {
            const TDefField& f = e->Fields[i];
            const DbColumn& c = cols[static_cast<std::size_t>(i)];
            const std::string where = table + "." + c.Name;
            EXPECT_EQ(Upper(f.FieldName), c.Name) << where;
            // Positions count from 1, the list index from 0.
            EXPECT_EQ(f.Position, i + 1) << where;
            EXPECT_EQ(f.DataType, c.Type) << where;
            if (c.Type == TDefFieldType::ftString) {
                EXPECT_EQ(f.Size, c.Length) << where;
            }
            if (nullableInDatabase.count(where)) {
                // The difference itself is required for the listed columns, so an entry that no
                // longer applies makes the test fail and has to be removed from the set.
                EXPECT_TRUE(f.Required && !c.NotNull) << where;
            } else {
                EXPECT_EQ(f.Required, c.NotNull) << where;
            }
            EXPECT_EQ(f.UseCollate, c.Collation == "UNICODE_CI") << where << " " << c.Collation;
        }
    }
}

TEST_F(FenloDbConsistency, ArtikelStatementsWithoutBlobsRun) {
    const TEntity& artikel = *dm.Model().Entities.FindByName("ARTIKEL");
    TKolvarIBUpdateSQL upd;
    upd.GenerateUpdSQLFromModel("ARTIKEL", "ARTIKEL_ID", &dm, false);
    // BRON and NUMMER get known values because the select below looks the row up by them; the
    // remaining columns are filled from seed 7.
    InsertRow(upd.InsertSQL, artikel, 7, {{"ARTIKEL_ID", 9001}, {"BRON", 3}, {"NUMMER", 4242}});

    TKolvarIBQuery qry;
    qry.SetDatabase(&Db);
    qry.SetTransaction(&Tr);
    qry.GenerateSQLFromModel("ARTIKEL", "WHERE BRON=:BRON AND NUMMER=:NUMMER", &dm, false);
    // The parameters are looked up after Prepare; the later selects have none and go straight to
    // Open.
    qry.Prepare();
    qry.ParamByName("BRON").SetAsInteger(3);
    qry.ParamByName("NUMMER").SetAsInteger(4242);
    qry.Open();
    ASSERT_EQ(qry.RecordCount(), 1);
    // The four columns missing from the full 48 are the blobs, left out by the false passed above.
    EXPECT_EQ(qry.FieldCount(), 44);
    EXPECT_EQ(qry.FieldByName("ARTIKEL_ID").AsInteger(), 9001);
    EXPECT_EQ(qry.FieldByName("INKOOPPRIJS").AsCurrency(), TCurrency::FromRaw(7 * 10000 + 3500));
    EXPECT_EQ(qry.FindField("MEMO"), nullptr);
    qry.Close();

    // Modify: every column again, the key by its old value.
    auto mod = TKolvarIBSQL::CreateAndPrepare(&Db, &Tr, Joined(upd.ModifySQL));
    for (const auto& f : artikel.Fields)
        if (!f->IsBlob())
            SetValue(mod->ParamByName(Upper(f->FieldName)), *f, 8);
    // These assignments must follow the loop, since they replace the values it generated.
    // ARTIKEL_ID is the new key, while OLD_ARTIKEL_ID finds the row by the key it still has, so
    // the statement changes 9001 into 9002.
    mod->ParamByName("ARTIKEL_ID").SetAsInteger(9002);
    mod->ParamByName("VERKOOPOMSCHRIJVING").SetAsString("Gewijzigd");
    mod->ParamByName("ISGEWIJZIGD").SetAsInteger(1);
    mod->ParamByName("OLD_ARTIKEL_ID").SetAsInteger(9001);
    mod->ExecQuery();
    EXPECT_EQ(mod->RowsAffected(), 1);

    // The report's select sees the changed row.
    qry.GenerateSQLFromModel("ARTIKEL", "WHERE ISGEWIJZIGD=1 ORDER BY VERKOOPOMSCHRIJVING", &dm,
                             false);
    qry.Open();
    ASSERT_EQ(qry.RecordCount(), 1);
    EXPECT_EQ(qry.FieldByName("ARTIKEL_ID").AsInteger(), 9002);
    EXPECT_EQ(qry.FieldByName("VERKOOPOMSCHRIJVING").AsString(), "Gewijzigd");
    // Not set by hand after the loop, so it shows that the generated values reached the row as
    // well.
    EXPECT_EQ(qry.FieldByName("NUMMER").AsInteger(), 8 * 100 + 6);
    qry.Close();
    auto check =
        TKolvarIBSQL::CreateAndOpen(&Db, &Tr, "SELECT MEMO FROM ARTIKEL WHERE ARTIKEL_ID=9002");
    ASSERT_FALSE(check->IsEmpty());
    EXPECT_TRUE(check->Fields(0).IsNull()); // never written without blobs
    // Releases the reading statement before the row it read is deleted.
    check.reset();

    auto del = TKolvarIBSQL::CreateAndPrepare(&Db, &Tr, Joined(upd.DeleteSQL));
    // The row carries the new key by now, so the delete has to look for 9002.
    del->ParamByName("OLD_ARTIKEL_ID").SetAsInteger(9002);
    del->ExecQuery();
    EXPECT_EQ(del->RowsAffected(), 1);

    // With blobs the select still prepares and lists all 48 columns.
    qry.GenerateSQLFromModel("ARTIKEL", "", &dm, true);
    qry.Open();
    EXPECT_EQ(qry.FieldCount(), 48);
    // The only row this test added is gone again, so the table is empty within this transaction.
    EXPECT_EQ(qry.RecordCount(), 0);
}

TEST_F(FenloDbConsistency, InkoopStatementsWithBlobsRun) {
    const TEntity& artikel = *dm.Model().Entities.FindByName("ARTIKEL");
    const TEntity& inkoop = *dm.Model().Entities.FindByName("INKOOP");
    TKolvarIBUpdateSQL updArtikel;
    updArtikel.GenerateUpdSQLFromModel("ARTIKEL", "ARTIKEL_ID", &dm, true);
    // The article goes in first, because the INKOOP row below refers to it by ARTIKEL_ID. Seed 5
    // also marks its text columns for the check at the end.
    InsertRow(updArtikel.InsertSQL, artikel, 5, {{"ARTIKEL_ID", 9100}});

    TKolvarIBUpdateSQL upd;
    upd.GenerateUpdSQLFromModel("INKOOP", "INKOOP_ID", &dm, true);
    // Three of the four columns are fixed here; INKOOPPRIJS is filled from seed 1.
    InsertRow(upd.InsertSQL, inkoop, 1, {{"INKOOP_ID", 70}, {"ARTIKEL_ID", 9100}, {"AANTAL", 12}});

    TKolvarIBQuery qry;
    qry.SetDatabase(&Db);
    qry.SetTransaction(&Tr);
    qry.GenerateSQLFromModel("INKOOP", "WHERE ARTIKEL_ID=:ARTIKEL_ID", &dm, true);
    qry.Prepare();
    qry.ParamByName("ARTIKEL_ID").SetAsInteger(9100);
    qry.Open();
    ASSERT_EQ(qry.RecordCount(), 1);
    EXPECT_EQ(qry.FieldCount(), 4);
    EXPECT_EQ(qry.FieldByName("AANTAL").AsInteger(), 12);
    qry.Close();

    auto mod = TKolvarIBSQL::CreateAndPrepare(&Db, &Tr, Joined(upd.ModifySQL));
    // All four columns are set by hand, the key changing from 70 to 71, so the delete below must
    // look for 71.
    mod->ParamByName("INKOOP_ID").SetAsInteger(71);
    mod->ParamByName("ARTIKEL_ID").SetAsInteger(9100);
    mod->ParamByName("AANTAL").SetAsInteger(24);
    mod->ParamByName("INKOOPPRIJS").SetAsCurrency(TCurrency::FromRaw(1234500));
    mod->ParamByName("OLD_INKOOP_ID").SetAsInteger(70);
    mod->ExecQuery();
    EXPECT_EQ(mod->RowsAffected(), 1);

    auto del = TKolvarIBSQL::CreateAndPrepare(&Db, &Tr, Joined(upd.DeleteSQL));
    del->ParamByName("OLD_INKOOP_ID").SetAsInteger(71);
    del->ExecQuery();
    EXPECT_EQ(del->RowsAffected(), 1);

    // The article's blobs went in through the insert with blobs.
    auto check =
        TKolvarIBSQL::CreateAndOpen(&Db, &Tr, "SELECT MEMO FROM ARTIKEL WHERE ARTIKEL_ID=9100");
    ASSERT_FALSE(check->IsEmpty());
    // Compares one byte, the seed digit that SetValue puts in front, so the check does not depend
    // on how long the generated text is.
    EXPECT_EQ(check->Fields(0).AsString().substr(0, 1), "5");
}
