#include "FenloDatamodel.h"
#include "FenloModelGen.h"
#include "KolvarDatamodel.h"
#include "KolvarSQLGen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

const std::string ModelDir = KOLVAR_MODEL_DIR;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FenloModel : public ::testing::Test {
protected:
    void SetUp() override { LoadFenloDatamodel(dm); }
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
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(dm.DBVersion, 74);
    EXPECT_EQ(dm.StoredDataModel(), bytes);
    EXPECT_EQ(bytes, ReadFile(ModelDir + "/fenlo.datamodel"));
}

TEST_F(FenloModel, CarriedBytesAreTheImportOfTheDesignFile) {
    TModel built = BuildModelFromSources(ModelDir + "/fenlo.pdm", ModelDir + "/fenlo.flags");
    EXPECT_EQ(WriteStoredDataModel(built), FenloStoredDataModel())
        << "regenerate with the fenlo_model_regen target";
}

TEST_F(FenloModel, ArtikelColumnsAsDesigned) {
    using F = TDefFieldType;
    struct Col {
        const char* Name;
        F Type;
        int Size;
        bool Required;
        bool Collate;
    };
    const Col cols[] = {
        {"Artikel_ID", F::ftInteger, 0, true, false},
        {"BTW_ID", F::ftInteger, 0, true, false},
        {"Dosering_ID", F::ftInteger, 0, false, false},
        {"Adresboek_ID", F::ftInteger, 0, false, false},
        {"ProductGroep_ID", F::ftInteger, 0, false, false},
        {"Nummer", F::ftInteger, 0, false, false},
        {"Bron", F::ftInteger, 0, true, false},
        {"VerkoopOmschrijving", F::ftString, 80, true, true},
        {"InkoopOmschrijving", F::ftString, 80, false, true},
        {"InkoopEenheid", F::ftString, 20, false, false},
        {"Leverancier", F::ftString, 40, false, false},
        {"LeverancierNummer", F::ftInteger, 0, false, false},
        {"RegNummerBRD", F::ftString, 20, false, false},
        {"Kanal", F::ftString, 4, false, false},
        {"AantalInVoorraad", F::ftFloat, 0, false, false},
        {"BestellenBijNrInVoorraad", F::ftFloat, 0, false, false},
        {"AantalTeBestellen", F::ftInteger, 0, false, false},
        {"EtiketTekst", F::ftBlobText, 1, false, false},
        {"WaarschuwingMemo", F::ftBlobText, 1, false, false},
        {"BijsluiterMemo", F::ftBlobText, 1, false, false},
        {"Memo", F::ftBlobText, 1, false, false},
        {"TAGbrNr", F::ftInteger, 0, false, false},
        {"Vervallen", F::ftSmallint, 0, false, false},
        {"IsGewijzigd", F::ftSmallint, 0, false, false},
        {"IngevoerdOp", F::ftDateTime, 0, false, false},
        {"IngevoerdDoor_ID", F::ftInteger, 0, false, false},
        {"GemuteerdOp", F::ftDateTime, 0, false, false},
        {"GemuteerdDoor_ID", F::ftInteger, 0, false, false},
        {"TeVoerenArtikel", F::ftSmallint, 0, false, false},
        {"StaffelKop_ID", F::ftInteger, 0, false, false},
        {"VerkoopEenheid", F::ftString, 20, false, false},
        {"Factor", F::ftInteger, 0, false, false},
        {"AdviesVerkoopPrijs", F::ftCurrency, 0, false, false},
        {"VerkoopPrijs", F::ftCurrency, 0, false, false},
        {"InkoopPrijs", F::ftCurrency, 0, false, false},
        {"AfwijkendeVerkoopPrijs", F::ftSmallint, 0, false, false},
        {"AUVadviesPrijsGebruiken", F::ftSmallint, 0, false, false},
        {"Basisbedrag", F::ftCurrency, 0, false, false},
        {"Barcode", F::ftString, 25, false, true},
        {"IsOpiaat", F::ftSmallint, 0, false, false},
        {"IsAntibioticum", F::ftSmallint, 0, false, false},
        {"IsEuthenasaat", F::ftSmallint, 0, false, false},
        {"ZetStatusNVSlacht", F::ftSmallint, 0, false, false},
        {"HeeftWachttijden", F::ftSmallint, 0, false, false},
        {"OpLogboek", F::ftSmallint, 0, false, false},
        {"Batchnummer", F::ftString, 25, false, false},
        {"Vervaldatum", F::ftDate, 0, false, false},
        {"LogboekOpmEtiket", F::ftString, 50, false, false},
    };
    const TEntity& a = Table("ARTIKEL");
    EXPECT_EQ(a.TableName, "Artikel");
    EXPECT_EQ(a.Description, "Artikel");
    EXPECT_EQ(a.PrimaryKey, "Artikel_ID");
    EXPECT_EQ(a.Id, 18);
    ASSERT_EQ(a.Fields.Count(), 48);
    for (int i = 0; i < 48; ++i) {
        const TDefField& f = a.Fields[i];
        const Col& c = cols[i];
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(f.FieldName, c.Name);
        EXPECT_EQ(f.Description, c.Name);
        EXPECT_EQ(f.Position, i + 1);
        EXPECT_EQ(f.DataType, c.Type);
        EXPECT_EQ(f.Size, c.Size);
        EXPECT_EQ(f.Required, c.Required);
        EXPECT_EQ(f.UseCollate, c.Collate);
        EXPECT_EQ(f.Precision, 0);
        EXPECT_FALSE(f.RangeCheck || f.Unique || f.VisibleInGrid || f.FilterInGrid || f.Reserved);
    }

    const TDefIndex* pk = nullptr;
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
        if (r->ForeignKey == "Artikel_ID" && r->EntityId == 154)
            fromInkoop = r.get();
    }
    ASSERT_NE(toBtw, nullptr);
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

TEST_F(FenloModel, ArtikelSelectOfTheImports) {
    std::vector<std::string> sql;
    KolvarGenerateSelectSQL(sql, "TKolvarIBQuery", "ARTIKEL", "WHERE BRON=:BRON AND NUMMER=:NUMMER",
                            &dm, false);
    ASSERT_EQ(sql.size(), 1u + 44 + 1 + 1);
    EXPECT_EQ(sql.front(), "SELECT");
    EXPECT_EQ(sql[1], "ARTIKEL_ID,");
    EXPECT_EQ(sql[44], "LOGBOEKOPMETIKET");
    EXPECT_EQ(sql[45], "FROM ARTIKEL");
    EXPECT_EQ(sql[46], "WHERE BRON=:BRON AND NUMMER=:NUMMER");
    for (const char* blob : {"ETIKETTEKST,", "WAARSCHUWINGMEMO,", "BIJSLUITERMEMO,", "MEMO,"})
        EXPECT_EQ(std::count(sql.begin(), sql.end(), blob), 0) << blob;
    EXPECT_EQ(sql[17], "AANTALTEBESTELLEN,");
    EXPECT_EQ(sql[18], "TAGBRNR,");
}

TEST(FenloModelFlags, UnknownNamesAreRejected) {
    TModel m;
    TEntity& t = m.Entities.AddNew();
    t.TableName = "Artikel";
    t.Fields.AddNew().FieldName = "Barcode";
    ApplyColumnFlags(m, "# comment\r\n\r\nartikel.BARCODE collate unique\r\n");
    EXPECT_TRUE(t.Fields[0].UseCollate);
    EXPECT_TRUE(t.Fields[0].Unique);
    EXPECT_THROW(ApplyColumnFlags(m, "Artikel.Kleur collate"), EModelGenError);
    EXPECT_THROW(ApplyColumnFlags(m, "Klant.Naam collate"), EModelGenError);
    EXPECT_THROW(ApplyColumnFlags(m, "Artikel.Barcode sorted"), EModelGenError);
    EXPECT_THROW(ApplyColumnFlags(m, "Barcode collate"), EModelGenError);
}
