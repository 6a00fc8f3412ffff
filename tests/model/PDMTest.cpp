/*
 * Runs the PDM import on small design files and checks the resulting model and the message shown
 * at the end. A test composes text with PdmBuilder, and the fixture's Import writes it to a
 * temporary folder, runs TPDM on it and returns a copy of the model. Message handlers installed in
 * SetUp collect the boxes, so tests can tell success from failure without a dialog. Tests that
 * import more than once either clear the collected boxes or look only at the last one.
 */
#include "KolvarDatamodelPDM.h"
#include "KolvarMessages.h"
#include "PdmBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The text a Restrict relation gets when the base model supplies none of its own.
const char* const RelationMessage = "Dit record kan niet gewijzigd worden. Er is nog een relatie.";

class PDMImport : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes that run side by side out of each other's
        // folder.
        dir = fs::temp_directory_path() /
              ("kolvar-pdm-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // The handler captures this, so it must not outlive the fixture. The handlers that were
        // set before are kept and put back in TearDown.
        previous = SetKolvarMessageHandlers(
            {nullptr, [this](TKolvarBoxKind kind, const std::string& text) {
                 boxes.push_back(text);
                 kinds.push_back(kind);
             }});
    }
    void TearDown() override {
        SetKolvarMessageHandlers(std::move(previous));
        fs::remove_all(dir);
    }

    // A customer table (1) with two columns, an order table (2) referencing it.
    static PdmBuilder TwoTables() {
        // Reference 41 has table 1 as parent and table 2 as child. Join 51 belongs to it and ties
        // child column 22 to parent column 11. Klant_PK has both the primary and the unique flag,
        // Order_PK only the primary one.
        PdmBuilder b;
        b.Table(1, "Klant", "Klanten")
            .Table(2, "Order", "Orders")
            .Column(11, 1, "Klant_ID", "I", 0, 0, 1, 1)
            .Column(12, 1, "Naam", "A50", 50, 0, 0, 2)
            .Column(21, 2, "Order_ID", "I", 0, 0, 1, 1)
            .Column(22, 2, "Klant_ID", "I", 0, 0, 1, 2)
            .Index(31, 1, "Klant_PK", 1, 1)
            .IndexColumn(31, 11)
            .Index(32, 2, "Order_PK", 1, 0)
            .IndexColumn(32, 21)
            .Reference(41, 1, 2, 1)
            .Join(41, 51)
            .JoinColumns(51, 22, 11);
        return b;
    }

    // Imports text into a PDM made from base; returns the resulting model.
    TModel Import(const std::string& text, const TModel& base, bool updateModel) {
        // TPDM works on its own copy of base, so the caller's model stays as it was and can be
        // compared afterwards.
        TPDM pdm(&base);
        pdm.UpdateModel = updateModel;
        // The file has to be written first, since SetFileName refuses a name that does not exist.
        // WriteText returns the path, which puts the two in the right order.
        pdm.SetFileName(PdmBuilder::WriteText(dir / "model.pdm", text));
        pdm.ImportPDM();
        // Saved in the fixture because pdm is gone once this method returns.
        lastError = pdm.LastError();
        return pdm.Model();
    }

    std::string Success() const {
        return "Inlezen van PDM: '" + (dir / "model.pdm").string() + "' is geslaagd!";
    }
    std::string Failure() const {
        return "Inlezen van PDM: '" + (dir / "model.pdm").string() + "' is mislukt!";
    }

    fs::path dir;
    TKolvarMessageHandlers previous;
    std::vector<std::string> boxes;
    std::vector<TKolvarBoxKind> kinds;
    std::string lastError;
};

} // namespace

TEST_F(PDMImport, ReadsTablesColumnsIndexesAndRelations) {
    TModel m = Import(TwoTables().Text(), TModel{}, false);
    // Comparing the whole list also proves there was exactly one box, so kinds[0] below exists.
    ASSERT_EQ(boxes, std::vector<std::string>{Success()});
    EXPECT_EQ(kinds[0], TKolvarBoxKind::Information);
    ASSERT_EQ(m.Entities.Count(), 2);
    const TEntity& klant = m.Entities[0];
    EXPECT_EQ(klant.Id, 1);
    EXPECT_EQ(klant.TableName, "Klant");
    EXPECT_EQ(klant.Description, "Klanten");
    // The file has no separate key field for this: the value comes from the columns of the primary
    // index, here column 11.
    EXPECT_EQ(klant.PrimaryKey, "Klant_ID");
    ASSERT_EQ(klant.Fields.Count(), 2);
    const TDefField& naam = klant.Fields[1];
    EXPECT_EQ(naam.Id, 12);
    EXPECT_EQ(naam.DataType, TDefFieldType::ftString);
    EXPECT_EQ(naam.Size, 50);
    EXPECT_FALSE(naam.Required);
    EXPECT_EQ(naam.Position, 2);
    EXPECT_TRUE(klant.Fields[0].Required);
    ASSERT_EQ(klant.Indexes.Count(), 1);
    EXPECT_EQ(klant.Indexes[0].IndexKind, TIndexKind::PrimaryKey);
    ASSERT_EQ(klant.Indexes[0].Fields.Count(), 1);
    EXPECT_EQ(klant.Indexes[0].Fields[0].FieldName, "Klant_ID");
    EXPECT_TRUE(klant.Indexes[0].Fields[0].Ascending);

    // The reference seen from both ends.
    ASSERT_EQ(klant.Relations.Count(), 1);
    EXPECT_EQ(klant.Relations[0].Id, 41);
    // EntityId names the table at the other end: 2 seen from Klant, 1 seen from Order.
    EXPECT_EQ(klant.Relations[0].EntityId, 2);
    EXPECT_EQ(klant.Relations[0].ForeignKey, "Klant_ID");
    // Integrity code 1 in the reference becomes Restrict on the parent's end only; the child's end
    // gets None and an empty message.
    EXPECT_EQ(klant.Relations[0].Integrity, TIntegrity::Restrict);
    EXPECT_EQ(klant.Relations[0].ErrorMessage, RelationMessage);
    const TEntity& order = m.Entities[1];
    ASSERT_EQ(order.Relations.Count(), 1);
    EXPECT_EQ(order.Relations[0].EntityId, 1);
    EXPECT_EQ(order.Relations[0].Integrity, TIntegrity::None);
    EXPECT_EQ(order.Relations[0].ErrorMessage, "");
    // Only the primary-key flag: still kind 1.
    EXPECT_EQ(order.Indexes[0].IndexKind, TIndexKind::PrimaryKey);
}

TEST_F(PDMImport, NoReferenceSectionMeansNoRelations) {
    PdmBuilder b;
    b.Table(1, "T", "").Column(11, 1, "A", "I");
    TModel m = Import(b.Text(), TModel{}, false);
    EXPECT_EQ(boxes, std::vector<std::string>{Success()});
    ASSERT_EQ(m.Entities.Count(), 1);
    EXPECT_EQ(m.Entities[0].Relations.Count(), 0);
}

TEST_F(PDMImport, ContinuedLinesJoinThroughCarriageReturn) {
    PdmBuilder b;
    // A backslash at the end of a line joins it to the next with a single carriage return, whether
    // the line ended in CRLF or in LF alone. The three physical lines must count as one, or the
    // rest of the 22-line record would shift.
    b.Table(1, "T", "eerste regel\\\r\ntweede\\\nderde").Column(11, 1, "A", "I");
    TModel m = Import(b.Text(), TModel{}, false);
    ASSERT_EQ(m.Entities.Count(), 1);
    EXPECT_EQ(m.Entities[0].Description, "eerste regel\rtweede\rderde");
    EXPECT_EQ(m.Entities[0].Fields[0].FieldName, "A"); // record lines still line up
}

TEST_F(PDMImport, IndexKinds) {
    // The last two arguments of Index are the primary and the unique flag: 1,1 gives PrimaryKey,
    // 0,1 gives UniqueKey and 0,0 gives Ordinary.
    PdmBuilder b;
    b.Table(1, "T", "")
        .Column(11, 1, "A", "I")
        .Column(12, 1, "B", "I")
        .Index(21, 1, "T_PK", 1, 1)
        .IndexColumn(21, 11)
        .IndexColumn(21, 12, 0)
        .Index(22, 1, "T_UK", 0, 1)
        .IndexColumn(22, 12)
        .Index(23, 1, "T_IX", 0, 0)
        .IndexColumn(23, 99); // unknown column: left out
    TModel m = Import(b.Text(), TModel{}, false);
    const TEntity& t = m.Entities[0];
    // Key columns are joined with a semicolon in index order; the descending order of B does not
    // show here.
    EXPECT_EQ(t.PrimaryKey, "A;B");
    ASSERT_EQ(t.Indexes.Count(), 3);
    EXPECT_EQ(t.Indexes[0].IndexKind, TIndexKind::PrimaryKey);
    EXPECT_FALSE(t.Indexes[0].Fields[1].Ascending);
    EXPECT_EQ(t.Indexes[1].IndexKind, TIndexKind::UniqueKey);
    EXPECT_EQ(t.Indexes[1].Fields.Count(), 1);
    EXPECT_EQ(t.Indexes[2].IndexKind, TIndexKind::Ordinary);
    // The index itself stays in the model, although its only column could not be found.
    EXPECT_EQ(t.Indexes[2].Fields.Count(), 0);
}

TEST_F(PDMImport, TypeLetters) {
    const std::pair<const char*, TDefFieldType> cases[] = {
        {"A30", TDefFieldType::ftString}, {"L", TDefFieldType::ftSmallint},
        {"S", TDefFieldType::ftSmallint}, {"I", TDefFieldType::ftInteger},
        {"N", TDefFieldType::ftFloat},    {"D", TDefFieldType::ftDate},
        {"T", TDefFieldType::ftTime},     {"@", TDefFieldType::ftDateTime},
        {"M", TDefFieldType::ftBlobText}, {"B", TDefFieldType::ftBlobBin},
        {"G", TDefFieldType::ftBlobBin},  {"$", TDefFieldType::ftCurrency},
        {"a", TDefFieldType::ftUnknown},  {"i", TDefFieldType::ftUnknown},
        {"X", TDefFieldType::ftUnknown},  {"", TDefFieldType::ftUnknown},
    };
    PdmBuilder b;
    b.Table(1, "T", "");
    int id = 10;
    // The ids must differ, as two column records with one id end up as a single field.
    for (const auto& c : cases)
        b.Column(++id, 1, c.first, c.first);
    TModel m = Import(b.Text(), TModel{}, false);
    EXPECT_EQ(boxes, std::vector<std::string>{Success()});
    // Stops here on a wrong count, because the loop below uses the field number as an index into
    // cases.
    ASSERT_EQ(m.Entities[0].Fields.Count(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < m.Entities[0].Fields.Count(); ++i)
        EXPECT_EQ(m.Entities[0].Fields[i].DataType, cases[i].second)
            << "'" << cases[i].first << "'";
}

TEST_F(PDMImport, UpdateModelKeepsWhatTheFileDoesNotCarry) {
    TModel base = Import(TwoTables().Text(), TModel{}, false);
    TEntity& klant = base.Entities[0];
    // The column records carry none of these three settings, so an update can only get them from
    // the base model.
    klant.Fields[1].VisibleInGrid = true;
    klant.Fields[1].UseCollate = true;
    klant.Fields[1].Unique = true;
    klant.Relations[0].ErrorMessage = "Eigen melding";
    // Field 13, index 33 and table 99 exist only in the base. An update has to drop them, since
    // the file decides which objects there are.
    TDefField& gone = klant.Fields.AddNew();
    gone.Id = 13;
    gone.FieldName = "Vervallen";
    klant.Indexes.AddNew().Id = 33;
    base.Entities.AddNew().Id = 99; // a table the file does not have

    // The file renames and retypes Naam and drops nothing else.
    PdmBuilder b = TwoTables();
    // Goes to the end of the column section, after the first record for column 12. Size changes
    // from 50 to 80, required from 0 to 1 and position from 2 to 3.
    b.Column(12, 1, "Achternaam", "A80", 80, 0, 1, 3);
    // Column 12 comes twice; the later record wins.
    TModel m = Import(b.Text(), base, true);
    // Building the base has already added a box, so only the last one belongs to the update.
    ASSERT_EQ(boxes.back(), Success());
    ASSERT_EQ(m.Entities.Count(), 2);
    const TEntity& k = m.Entities[0];
    // Two fields: Vervallen is gone, and the two records for column 12 gave one field.
    ASSERT_EQ(k.Fields.Count(), 2);
    const TDefField& naam = k.Fields[1];
    EXPECT_EQ(naam.FieldName, "Achternaam");
    EXPECT_EQ(naam.Size, 80);
    EXPECT_TRUE(naam.Required);
    EXPECT_EQ(naam.Position, 3);
    EXPECT_TRUE(naam.VisibleInGrid);
    EXPECT_TRUE(naam.UseCollate);
    EXPECT_TRUE(naam.Unique);
    EXPECT_EQ(k.Indexes.Count(), 1);
    // The base's own message is kept instead of the standard text that a new relation gets.
    EXPECT_EQ(k.Relations[0].ErrorMessage, "Eigen melding");
    EXPECT_EQ(m.Entities.FindById(99), nullptr);
}

TEST_F(PDMImport, WithoutUpdateModelOnlyTheFileCounts) {
    TModel base = Import(TwoTables().Text(), TModel{}, false);
    base.Entities[0].Fields[1].UseCollate = true;
    base.Entities[0].Relations[0].ErrorMessage = "Eigen melding";
    base.Entities.AddNew().Id = 99;
    TModel m = Import(TwoTables().Text(), base, false);
    TModel fresh = Import(TwoTables().Text(), TModel{}, false);
    // Comparing the stored form covers whatever it holds in one go: the import over a changed base
    // must equal an import over an empty one.
    EXPECT_EQ(WriteStoredDataModel(m), WriteStoredDataModel(fresh));
    EXPECT_FALSE(m.Entities[0].Fields[1].UseCollate);
    EXPECT_EQ(m.Entities[0].Relations[0].ErrorMessage, RelationMessage);
}

TEST_F(PDMImport, FailuresEndWithTheFailureMessage) {
    struct Case {
        const char* Name;
        std::string Text;
    };
    // The reference names two existing ends but has no join record, which is an error, not a
    // relation without columns.
    PdmBuilder noJoin;
    noJoin.Table(1, "A", "").Column(11, 1, "X", "I").Reference(41, 1, 1, 0);
    // Here the join exists, but columns 77 and 78 do not. That fails the import, whereas an index
    // with an unknown column does not.
    PdmBuilder unknownColumns;
    unknownColumns.Table(1, "A", "")
        .Column(11, 1, "X", "I")
        .Reference(41, 1, 1, 0)
        .Join(41, 51)
        .JoinColumns(51, 77, 78);
    std::string notNumber = TwoTables().Text();
    // The first line holding just 11 is the id of the first column record. The six characters
    // replaced are the number with the line ends around it, so the line count stays the same.
    notNumber.replace(notNumber.find("\r\n11\r\n"), 6, "\r\n1x\r\n");
    const std::string full = TwoTables().Text();
    const Case cases[] = {
        {"no join", noJoin.Text()},
        {"join columns unknown", unknownColumns.Text()},
        {"not a number", notNumber},
        {"ends before data", "/BEGIN_TABLE AMCTABL\r\n/FIELD X\r\n"},
        {"ends inside section", full.substr(0, full.find("/END_TABLE"))},
    };
    // Each text is imported twice over the same base: without UpdateModel a failure leaves an
    // empty model, with it the model must come back exactly as it was.
    for (const Case& c : cases) {
        boxes.clear();
        TModel base = Import(TwoTables().Text(), TModel{}, false);
        TModel m = Import(c.Text, base, false);
        EXPECT_EQ(boxes.back(), Failure()) << c.Name;
        EXPECT_FALSE(lastError.empty()) << c.Name;
        EXPECT_EQ(m.Entities.Count(), 0) << c.Name; // emptied before reading
        TModel kept = Import(c.Text, base, true);
        EXPECT_EQ(WriteStoredDataModel(kept), WriteStoredDataModel(base)) << c.Name;
    }
}

TEST_F(PDMImport, EdgesThatAreNotErrors) {
    struct Case {
        const char* Name;
        std::string Text;
        int Tables;
    };
    // Records that point to tables or joins that do not exist are passed over, so only table A
    // remains and the import still succeeds.
    PdmBuilder orphans;
    orphans.Table(1, "A", "")
        .Column(11, 5, "X", "I") // table 5 does not exist
        .Index(21, 5, "I", 1, 0)
        .Reference(41, 5, 6, 1) // neither end exists
        .Join(41, 51)
        .JoinColumns(51, 11, 11)
        .JoinColumns(52, 11, 11); // no such join
    // The half record has three of the 22 lines a table needs; it is dropped without an error. A
    // number that cannot be read or a missing end of section is an error, as the failure cases
    // above show.
    const Case cases[] = {
        {"empty file", "", 0},
        {"only other sections", "/BEGIN_TABLE AMCMODL\r\n/BEGIN_DATA\r\n1\r\n/END_TABLE\r\n", 0},
        {"objects of missing tables", orphans.Text(), 1},
        {"half a record", "/BEGIN_TABLE AMCTABL\r\n/BEGIN_DATA\r\n1\r\n0\r\n5\r\n/END_TABLE\r\n",
         0},
        {"backslash on the last line", "/FIELD X\\", 0},
    };
    for (const Case& c : cases) {
        boxes.clear();
        TModel m = Import(c.Text, TModel{}, false);
        // The boxes were cleared for this case, so exactly one success message is expected;
        // lastError is printed to explain a failure.
        EXPECT_EQ(boxes, std::vector<std::string>{Success()}) << c.Name << ": " << lastError;
        EXPECT_EQ(m.Entities.Count(), c.Tables) << c.Name;
    }
}

TEST_F(PDMImport, OnlyTheFirstSectionOfANameIsRead) {
    PdmBuilder first;
    first.Table(1, "Eerste", "");
    PdmBuilder second;
    second.Table(2, "Tweede", "");
    // Two builders are needed, because one builder collects all records of a name in a single
    // section.
    TModel m = Import(first.Text() + second.Text(), TModel{}, false);
    ASSERT_EQ(m.Entities.Count(), 1);
    EXPECT_EQ(m.Entities[0].TableName, "Eerste");
}

TEST_F(PDMImport, CreationAndFileName) {
    try {
        // A null model is refused in the constructor. FAIL leaves the test at once if no exception
        // comes.
        TPDM pdm(nullptr);
        FAIL();
    } catch (const EIBDatamodelError& e) {
        EXPECT_STREQ(e.what(), "Cannot create a PDM without a datamodel");
    }
    TModel base;
    base.Entities.AddNew().TableName = "T";
    TPDM pdm(&base);
    EXPECT_TRUE(pdm.UpdateModel);
    // Changing the base after construction must not show in pdm, which proves the model was
    // copied.
    base.Entities[0].TableName = "changed";
    EXPECT_EQ(pdm.Model().Entities[0].TableName, "T");

    const std::string missing = (dir / "nope.pdm").string();
    try {
        pdm.SetFileName(missing);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "\"" + missing + "\" is not a valid file name.");
    }
    EXPECT_THROW(pdm.SetFileName(dir.string()), EInOutError); // a folder is no file
    // Both refused names leave the property as it was, which is still empty.
    EXPECT_EQ(pdm.FileName(), "");
    // The check runs only when the name changes. Empty equals the current value, so this passes
    // although no such file exists.
    pdm.SetFileName(""); // unchanged: no check
    const std::string good = PdmBuilder::WriteText(dir / "ok.pdm", "");
    pdm.SetFileName(good);
    EXPECT_EQ(pdm.FileName(), good);
    // With the file gone, setting the same name again would throw if it were checked.
    fs::remove(good);
    pdm.SetFileName(good); // the same name again is not checked
}
