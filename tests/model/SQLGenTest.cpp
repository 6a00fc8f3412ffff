/*
 * Checks the SQL that the generators build from a data model, line for line. The fixture fills a
 * model with small tables that differ in where their blob columns stand, and GenSelect and
 * GenUpdate call the generators for them. Both helpers start with lists that already hold a line,
 * so a generator that appended instead of replacing would fail the comparisons. The last tests
 * check the assertion texts, the order of the checks and that a refused call leaves the lists
 * alone.
 */
#include "KolvarDatamodel.h"
#include "KolvarSQLGen.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using Lines = std::vector<std::string>;

namespace {

// A table with the given (name, type) columns.
void AddTable(TKolvarDatamodel& dm, const std::string& name,
              std::initializer_list<std::pair<const char*, TDefFieldType>> columns) {
    // Names go in as written, in mixed case, which lets the tests show that the generated SQL is
    // in upper case. Columns keep the order of the list.
    TEntity& e = dm.Model().Entities.AddNew();
    e.TableName = name;
    for (const auto& [col, type] : columns) {
        TDefField& f = e.Fields.AddNew();
        f.FieldName = col;
        f.DataType = type;
    }
}

constexpr auto I = TDefFieldType::ftInteger;
constexpr auto C = TDefFieldType::ftCurrency;
constexpr auto M = TDefFieldType::ftBlobText;
constexpr auto B = TDefFieldType::ftBlobBin;

struct Update {
    Lines Insert, Delete, Modify;
};

Update GenUpdate(const TKolvarDatamodel* dm, const std::string& table, const std::string& key,
                 bool blobs) {
    Update u{{"old"}, {"old"}, {"old"}};
    KolvarGenerateUpdateSQL(u.Insert, u.Delete, u.Modify, "TKolvarIBUpdateSQL", table, key, dm,
                            blobs);
    return u;
}

Lines GenSelect(const TKolvarDatamodel* dm, const std::string& table, const std::string& where,
                bool blobs) {
    Lines sql{"old"};
    KolvarGenerateSelectSQL(sql, "TKolvarIBQuery", table, where, dm, blobs);
    return sql;
}

class SQLGen : public ::testing::Test {
protected:
    // MetBlobs has a blob in the middle and one at the end, EenNaBlob starts with one, AlleenBlobs
    // has nothing else and Leeg has no columns. These are the places where commas and brackets
    // could go wrong.
    void SetUp() override {
        AddTable(dm, "Inkoop",
                 {{"Inkoop_ID", I}, {"Artikel_ID", I}, {"Aantal", I}, {"InkoopPrijs", C}});
        AddTable(dm, "MetBlobs",
                 {{"Id", I}, {"Memo", M}, {"Naam", TDefFieldType::ftString}, {"Foto", B}});
        AddTable(dm, "EenNaBlob", {{"Memo", M}, {"Code", I}});
        AddTable(dm, "AlleenBlobs", {{"Memo", M}, {"Foto", B}});
        AddTable(dm, "Leeg", {});
    }
    TKolvarDatamodel dm;
};

} // namespace

TEST_F(SQLGen, InkoopStatementsLineForLine) {
    // Table and key are given in lower case: the lookup ignores case and the output is upper case.
    // The key is also set by the UPDATE, so the WHERE finds the row by the old value through the
    // OLD_ parameter.
    Update u = GenUpdate(&dm, "inkoop", "inkoop_id", true);
    EXPECT_EQ(u.Insert,
              (Lines{"INSERT INTO INKOOP", "(INKOOP_ID,", "ARTIKEL_ID,", "AANTAL,", "INKOOPPRIJS)",
                     "VALUES", "(:INKOOP_ID,", ":ARTIKEL_ID,", ":AANTAL,", ":INKOOPPRIJS)"}));
    EXPECT_EQ(u.Delete, (Lines{"DELETE FROM INKOOP", "WHERE INKOOP_ID = :OLD_INKOOP_ID"}));
    EXPECT_EQ(u.Modify, (Lines{"UPDATE INKOOP SET", "INKOOP_ID = :INKOOP_ID,",
                               "ARTIKEL_ID = :ARTIKEL_ID,", "AANTAL = :AANTAL,",
                               "INKOOPPRIJS = :INKOOPPRIJS", "WHERE INKOOP_ID = :OLD_INKOOP_ID"}));
}

TEST_F(SQLGen, SelectWithAndWithoutWhere) {
    // The WHERE text is passed on as given, with Aantal still in mixed case. An empty text, as in
    // the next check, adds no line at all.
    EXPECT_EQ(GenSelect(&dm, "INKOOP", "WHERE AANTAL>:AANTAL ORDER BY Aantal", false),
              (Lines{"SELECT", "INKOOP_ID,", "ARTIKEL_ID,", "AANTAL,", "INKOOPPRIJS", "FROM INKOOP",
                     "WHERE AANTAL>:AANTAL ORDER BY Aantal"}));
    EXPECT_EQ(
        GenSelect(&dm, "Inkoop", "", false),
        (Lines{"SELECT", "INKOOP_ID,", "ARTIKEL_ID,", "AANTAL,", "INKOOPPRIJS", "FROM INKOOP"}));
}

TEST_F(SQLGen, BlobsOnAndOff) {
    EXPECT_EQ(GenSelect(&dm, "MetBlobs", "", true),
              (Lines{"SELECT", "ID,", "MEMO,", "NAAM,", "FOTO", "FROM METBLOBS"}));
    // NAAM gets no comma although FOTO follows it in the table: the last column written counts,
    // not the last one defined.
    EXPECT_EQ(GenSelect(&dm, "MetBlobs", "", false),
              (Lines{"SELECT", "ID,", "NAAM", "FROM METBLOBS"}));
    Update off = GenUpdate(&dm, "MetBlobs", "Id", false);
    EXPECT_EQ(off.Insert,
              (Lines{"INSERT INTO METBLOBS", "(ID,", "NAAM)", "VALUES", "(:ID,", ":NAAM)"}));
    EXPECT_EQ(off.Modify,
              (Lines{"UPDATE METBLOBS SET", "ID = :ID,", "NAAM = :NAAM", "WHERE ID = :OLD_ID"}));
    Update on = GenUpdate(&dm, "MetBlobs", "Id", true);
    EXPECT_EQ(on.Insert, (Lines{"INSERT INTO METBLOBS", "(ID,", "MEMO,", "NAAM,", "FOTO)", "VALUES",
                                "(:ID,", ":MEMO,", ":NAAM,", ":FOTO)"}));
    // The UPDATE line, four columns and the WHERE line make six.
    EXPECT_EQ(on.Modify.size(), 6u);
}

TEST_F(SQLGen, OneEligibleColumnAfterABlob) {
    EXPECT_EQ(GenSelect(&dm, "EenNaBlob", "", false), (Lines{"SELECT", "CODE", "FROM EENNABLOB"}));
    Update u = GenUpdate(&dm, "EenNaBlob", "Code", false);
    // The opening bracket belongs to the first column written, not to the first of the table. With
    // one column both brackets are on the same line.
    EXPECT_EQ(u.Insert, (Lines{"INSERT INTO EENNABLOB", "(CODE)", "VALUES", "(:CODE)"}));
    EXPECT_EQ(u.Modify, (Lines{"UPDATE EENNABLOB SET", "CODE = :CODE", "WHERE CODE = :OLD_CODE"}));
}

TEST_F(SQLGen, NoEligibleColumn) {
    for (const char* table : {"AlleenBlobs", "Leeg"}) {
        // Without a column to read the whole statement stays empty, and the given WHERE is left
        // out too.
        EXPECT_EQ(GenSelect(&dm, table, "WHERE 1=1", false), Lines{}) << table;
        // X_ID is a column of neither table, yet it appears in the WHERE: the key is used as
        // given. DELETE and UPDATE are still written, while INSERT stays empty.
        Update u = GenUpdate(&dm, table, "X_ID", false);
        EXPECT_EQ(u.Insert, Lines{}) << table;
        const std::string t = std::string(table) == "Leeg" ? "LEEG" : "ALLEENBLOBS";
        EXPECT_EQ(u.Delete, (Lines{"DELETE FROM " + t, "WHERE X_ID = :OLD_X_ID"}));
        EXPECT_EQ(u.Modify, (Lines{"UPDATE " + t + " SET", "WHERE X_ID = :OLD_X_ID"}));
    }
}

TEST_F(SQLGen, RepeatedCallsReplaceEverything) {
    Lines sql = GenSelect(&dm, "Inkoop", "WHERE A=1", false);
    // Called directly instead of through the helper, so that the list still holds the longer
    // statement for Inkoop.
    KolvarGenerateSelectSQL(sql, "TKolvarIBQuery", "EenNaBlob", "", &dm, false);
    EXPECT_EQ(sql, (Lines{"SELECT", "CODE", "FROM EENNABLOB"}));
    // An empty result must also clear the list, or the statement for the previous table would
    // remain.
    KolvarGenerateSelectSQL(sql, "TKolvarIBQuery", "Leeg", "", &dm, false);
    EXPECT_EQ(sql, Lines{});

    Update u = GenUpdate(&dm, "Inkoop", "Inkoop_ID", true);
    KolvarGenerateUpdateSQL(u.Insert, u.Delete, u.Modify, "TKolvarIBUpdateSQL", "EenNaBlob", "Code",
                            &dm, true);
    EXPECT_EQ(u.Insert,
              (Lines{"INSERT INTO EENNABLOB", "(MEMO,", "CODE)", "VALUES", "(:MEMO,", ":CODE)"}));
    EXPECT_EQ(u.Delete, (Lines{"DELETE FROM EENNABLOB", "WHERE CODE = :OLD_CODE"}));
}

TEST_F(SQLGen, ChecksInOrderWithTheirTexts) {
    struct Case {
        const TKolvarDatamodel* Model;
        std::string Table;
        std::string Text;
    };
    // The first case has both a null model and an empty table name and expects the text about the
    // model, which shows that the model is checked first. INKOOPREGEL begins like an existing
    // table, so a match on the first part of the name would be noticed.
    const Case cases[] = {
        {nullptr, "", "aDataModel mag niet nil zijn."},
        {&dm, "", "aTableName mag niet leeg zijn."},
        {&dm, "INKOOPREGEL", "Entity niet gevonden in datamodel."},
    };
    for (const Case& c : cases) {
        Lines sql{"kept"};
        try {
            KolvarGenerateSelectSQL(sql, "TKolvarIBQuery", c.Table, "", c.Model, false);
            // Unlike FAIL, this does not return, so the remaining checks and cases still run.
            ADD_FAILURE() << c.Text;
        } catch (const EKolvarAssertion& e) {
            EXPECT_STREQ(e.what(), ("TKolvarIBQuery.GenerateSQLFromModel: " + c.Text).c_str());
        }
        // The checks come before the lists are touched: a failed call keeps the earlier contents.
        EXPECT_EQ(sql, Lines{"kept"});
        Update u{{"i"}, {"d"}, {"m"}};
        try {
            KolvarGenerateUpdateSQL(u.Insert, u.Delete, u.Modify, "TKolvarIBUpdateSQL", c.Table,
                                    "K", c.Model, false);
            ADD_FAILURE() << c.Text;
        } catch (const EKolvarAssertion& e) {
            EXPECT_STREQ(e.what(),
                         ("TKolvarIBUpdateSQL.GenerateUpdSQLFromModel: " + c.Text).c_str());
        }
        EXPECT_EQ(u.Insert, Lines{"i"});
        EXPECT_EQ(u.Delete, Lines{"d"});
        EXPECT_EQ(u.Modify, Lines{"m"});
    }
}

TEST_F(SQLGen, AssertionTextIsCutTo255) {
    const std::string longClass(250, 'T');
    Lines sql;
    try {
        // The empty table name sets off the assertion. The class name of 250 characters is
        // followed by a dot and the method name, 21 more, so the text is cut after .Gene and the
        // reason does not appear.
        KolvarGenerateSelectSQL(sql, longClass, "", "", &dm, false);
        FAIL();
    } catch (const EKolvarAssertion& e) {
        EXPECT_EQ(std::string(e.what()), (longClass + ".GenerateSQLFromModel").substr(0, 255));
    }
}
