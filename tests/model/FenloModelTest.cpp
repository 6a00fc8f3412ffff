/*
 * Holds the carried Fenlo data model to its sources and spot-checks what it says. The fixture
 * loads a new TKolvarDatamodel for each of its tests with LoadFenloDatamodel, and the tests
 * compare its stored bytes with the file on disk and with a fresh import of the design and flag
 * files. Further tests look up ARTIKEL and INKOOP to check the key, the relations and the SELECT
 * generated from the model. The last test needs no loaded model and feeds ApplyColumnFlags a small
 * one built by hand.
 */
#include "FenloDatamodel.h"
#include "FenloModelGen.h"
#include "KolvarDatamodel.h"
#include "KolvarSQLGen.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>

namespace {

// The build has to define KOLVAR_MODEL_DIR as a string; file names are added to it with a leading
// slash.
const std::string ModelDir = KOLVAR_MODEL_DIR;

// Binary mode keeps line ends as they are, which the byte comparison needs. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FenloModel : public ::testing::Test {
protected:
    void SetUp() override { LoadFenloDatamodel(dm); }
    // Throwing ends the test with the table name in the report, which spares the callers a null
    // check. The reference points into dm and lives as long as the fixture.
    const TEntity& Table(const char* name) {
        const TEntity* e = dm.Model().Entities.FindByName(name);
        if (!e)
            throw std::runtime_error(std::string("no table ") + name);
        return *e;
    }
    TKolvarDatamodel dm;
};

} // namespace

TEST_F(FenloModel, CarriedBytesRoundTrip) {
    const std::string bytes = FenloStoredDataModel();
    // Without this check, empty carried bytes would equal the empty string ReadFile returns for a
    // missing file.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(dm.DBVersion, 74);
    EXPECT_EQ(dm.StoredDataModel(), bytes);
    EXPECT_EQ(bytes, ReadFile(ModelDir + "/fenlo.datamodel"));
}

TEST_F(FenloModel, CarriedBytesAreTheImportOfTheDesignFile) {
    // Import and flags are run again from the sources and compared in stored form, so a change to
    // either source that alters the stored model fails here until the carried bytes are
    // regenerated.
    TModel built = BuildModelFromSources(ModelDir + "/fenlo.pdm", ModelDir + "/fenlo.flags");
    EXPECT_EQ(WriteStoredDataModel(built), FenloStoredDataModel())
        << "regenerate with the fenlo_model_regen target";
}

// Column for column the model is held against the test database, whose schema
// is written apart from it (FenloDbConsistency); here what the database cannot
// tell: the key the generated statements use.
TEST_F(FenloModel, ArtikelKeyAsDesigned) {
    const TEntity& a = Table("ARTIKEL");
    EXPECT_EQ(a.PrimaryKey, "Artikel_ID");
    const TDefIndex* pk = nullptr;
    // The pointer is only borrowed from the index list. ASSERT_NE below ends the test before a
    // missing index could be dereferenced.
    for (const auto& ix : a.Indexes)
        if (ix->IndexName == "Artikel_PK")
            pk = ix.get();
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->IndexKind, TIndexKind::PrimaryKey);
    ASSERT_EQ(pk->Fields.Count(), 1);
    EXPECT_EQ(pk->Fields[0].FieldName, "Artikel_ID");
    EXPECT_TRUE(pk->Fields[0].Ascending);
}

TEST_F(FenloModel, ArtikelRelationsAndInkoop) {
    const TEntity& a = Table("ARTIKEL");
    const TRelation* toBtw = nullptr;
    const TRelation* fromInkoop = nullptr;
    for (const auto& r : a.Relations) {
        if (r->ForeignKey == "BTW_ID")
            toBtw = r.get();
        // The foreign key name alone could fit other tables that refer to an article, so the
        // entity id is compared too; 154 is confirmed as INKOOP further down.
        if (r->ForeignKey == "Artikel_ID" && r->EntityId == 154)
            fromInkoop = r.get();
    }
    ASSERT_NE(toBtw, nullptr);
    // ARTIKEL is the referring end towards BTW, so it carries no integrity rule and no message.
    // Towards INKOOP it is the referred end, with Restrict and a message.
    EXPECT_EQ(toBtw->Integrity, TIntegrity::None);
    EXPECT_EQ(toBtw->EntityId, 312);
    EXPECT_EQ(toBtw->ErrorMessage, "");
    ASSERT_NE(fromInkoop, nullptr);
    EXPECT_EQ(fromInkoop->Integrity, TIntegrity::Restrict);
    EXPECT_EQ(fromInkoop->ErrorMessage,
              "Dit record kan niet gewijzigd worden. Er is nog een relatie.");
    EXPECT_EQ(Table("BTW").Id, 312);

    const TEntity& inkoop = Table("INKOOP");
    EXPECT_EQ(inkoop.Id, 154);
    ASSERT_EQ(inkoop.Fields.Count(), 4);
    const char* names[] = {"Inkoop_ID", "Artikel_ID", "Aantal", "InkoopPrijs"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(inkoop.Fields[i].FieldName, names[i]);
        EXPECT_TRUE(inkoop.Fields[i].Required);
        EXPECT_EQ(inkoop.Fields[i].DataType,
                  i < 3 ? TDefFieldType::ftInteger : TDefFieldType::ftCurrency);
    }
}

TEST_F(FenloModel, ArtikelSelectOfTheImportsReadsEveryColumnButTheBlobs) {
    std::vector<std::string> sql;
    KolvarGenerateSelectSQL(sql, "TKolvarIBQuery", "ARTIKEL", "WHERE BRON=:BRON AND NUMMER=:NUMMER",
                            &dm, false);
    // SELECT, at least one column, FROM and WHERE make four lines. Fewer would make the indexing
    // from the end below meaningless.
    ASSERT_GE(sql.size(), 4u);
    EXPECT_EQ(sql.front(), "SELECT");
    EXPECT_EQ(sql[sql.size() - 2], "FROM ARTIKEL");
    EXPECT_EQ(sql.back(), "WHERE BRON=:BRON AND NUMMER=:NUMMER");
    std::vector<std::string> selected;
    // Skips the first line and the last two. With 44 columns there are 47 lines and i runs from 1
    // to 44. Adding 2 to i, instead of subtracting from the unsigned size, avoids wrapping.
    for (std::size_t i = 1; i + 2 < sql.size(); ++i) {
        std::string c = sql[i];
        if (!c.empty() && c.back() == ',')
            c.pop_back();
        selected.push_back(c);
    }
    std::vector<std::string> expected;
    for (const auto& f : Table("ARTIKEL").Fields)
        if (f->DataType != TDefFieldType::ftBlobText && f->DataType != TDefFieldType::ftBlobBin) {
            std::string name = f->FieldName;
            // The generator writes names in upper case while the model keeps them as designed. The
            // cast to unsigned char is needed because toupper is undefined for negative values
            // other than EOF.
            for (char& ch : name)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            expected.push_back(name);
        }
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(expected.size(), 44u); // 48 columns, four of them blobs
}

TEST(FenloModelFlags, UnknownNamesAreRejected) {
    TModel m;
    TEntity& t = m.Entities.AddNew();
    t.TableName = "Artikel";
    t.Fields.AddNew().FieldName = "Barcode";
    // Covers a comment line, an empty line, CRLF line ends, names in another case than the model's
    // and two flags on one line.
    ApplyColumnFlags(m, "# comment\r\n\r\nartikel.BARCODE collate unique\r\n");
    EXPECT_TRUE(t.Fields[0].UseCollate);
    EXPECT_TRUE(t.Fields[0].Unique);
    // The four rejected lines differ in what is wrong: an unknown column, an unknown table, an
    // unknown flag and a name without its table part.
    EXPECT_THROW(ApplyColumnFlags(m, "Artikel.Kleur collate"), EModelGenError);
    EXPECT_THROW(ApplyColumnFlags(m, "Klant.Naam collate"), EModelGenError);
    EXPECT_THROW(ApplyColumnFlags(m, "Artikel.Barcode sorted"), EModelGenError);
    EXPECT_THROW(ApplyColumnFlags(m, "Barcode collate"), EModelGenError);
}
