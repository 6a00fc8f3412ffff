/*
 * Checks the binary form of the data model and the lists that the model is built from. The stream
 * tests write a TModel with WriteStoredDataModel, read it back with ReadStoredDataModel and
 * compare fields or bytes, or they build and damage bytes by hand to pin the layout and the
 * errors. SmallModel supplies the shared sample, while Int32 and Str produce the pieces of a
 * stream. The list tests cover lookup by name and Id, the Ids that AddNew hands out, and the
 * independence of copies.
 */
#include "KolvarDatamodel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives the fields distinct, non-default values, so that a field that is dropped or swapped in the
// stream changes the result. Tests compare against literal values and byte offsets from this
// model, so a change here must be carried through to them.
TModel SmallModel() {
    TModel m;
    TEntity& a = m.Entities.AddNew();
    a.Id = 7;
    a.TableName = "Klant";
    a.Description = "Klanten";
    // Soort is named in the key and in the index but is not a column of this table; the round trip
    // shows that the stream functions do not check such references.
    a.PrimaryKey = "Klant_ID;Soort";
    TDefField& f1 = a.Fields.AddNew();
    f1.FieldName = "Klant_ID";
    f1.Description = "id";
    f1.DataType = TDefFieldType::ftInteger;
    f1.Required = true;
    f1.Position = 1;
    f1.Id = 701;
    TDefField& f2 = a.Fields.AddNew();
    f2.FieldName = "Naam";
    f2.DataType = TDefFieldType::ftString;
    f2.Size = 50;
    f2.Precision = 3;
    f2.VisibleInGrid = f2.FilterInGrid = f2.Unique = f2.RangeCheck = f2.Reserved = true;
    f2.UseCollate = true;
    // Needs more than 32 bits, so storing it in four bytes would lose part of it.
    f2.MinValue = -123456789012345;
    f2.MaxValue = 987654321;
    f2.Position = 2;
    f2.Id = -702;
    TDefIndex& ix = a.Indexes.AddNew();
    ix.IndexName = "Klant_PK";
    ix.IndexKind = TIndexKind::PrimaryKey;
    ix.Id = 790;
    ix.Fields.AddNew().FieldName = "Klant_ID";
    TDefIndexField& desc = ix.Fields.AddNew();
    desc.FieldName = "Soort";
    desc.Ascending = false;
    TRelation& r = a.Relations.AddNew();
    r.ErrorMessage = "Dit record kan niet gewijzigd worden. Er is nog een relatie.";
    r.ForeignKey = "Klant_ID";
    r.Integrity = TIntegrity::Cascade;
    r.EntityId = 8;
    r.Id = 5001;
    TEntity& b = m.Entities.AddNew(); // no columns, indexes or relations
    b.TableName = "Leeg";
    return m;
}

// Compares the written bytes, so a difference that the stream does not carry goes unseen.
void ExpectSame(const TModel& x, const TModel& y) {
    EXPECT_EQ(WriteStoredDataModel(x), WriteStoredDataModel(y));
}

// Copies the value in the machine's own byte order; the expected bytes match only where the stream
// uses that order too.
std::string Int32(std::int32_t v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}
// A string is its byte length in four bytes followed by the bytes, with no terminator: Str("T")
// takes 5 bytes and Str("") takes 4.
std::string Str(const std::string& s) {
    return Int32(static_cast<std::int32_t>(s.size())) + s;
}

} // namespace

TEST(DatamodelStream, SmallModelRoundTripsByteForByte) {
    const std::string bytes = WriteStoredDataModel(SmallModel());
    TModel read;
    ReadStoredDataModel(read, bytes);
    ASSERT_EQ(read.Entities.Count(), 2);
    const TEntity& a = read.Entities[0];
    EXPECT_EQ(a.Id, 7);
    EXPECT_EQ(a.PrimaryKey, "Klant_ID;Soort");
    ASSERT_EQ(a.Fields.Count(), 2);
    EXPECT_EQ(a.Fields[1].MinValue, -123456789012345);
    EXPECT_EQ(a.Fields[1].Id, -702);
    EXPECT_TRUE(a.Fields[1].UseCollate);
    EXPECT_FALSE(a.Indexes[0].Fields[1].Ascending);
    EXPECT_EQ(a.Relations[0].Integrity, TIntegrity::Cascade);
    // The second table never had its Id set, so this is the number AddNew gave it, although the
    // first table's Id was changed to 7.
    EXPECT_EQ(read.Entities[1].Id, 2);
    EXPECT_EQ(WriteStoredDataModel(read), bytes);
}

TEST(DatamodelStream, LayoutOfOneColumn) {
    TModel m;
    TEntity& e = m.Entities.AddNew();
    e.TableName = "T";
    TDefField& f = e.Fields.AddNew();
    f.FieldName = "C";
    f.DataType = TDefFieldType::ftCurrency;
    f.Size = 1;
    f.Required = true;
    f.Id = 0x01020304;
    const std::string bytes = WriteStoredDataModel(m);
    // count, three strings, Id, column count, 2 strings + 40 bytes, two empty counts
    EXPECT_EQ(bytes.size(), 4u + 5 + 4 + 4 + 4 + 4 + 5 + 4 + 40 + 4 + 4);
    // Skips the table count (4), the strings "T", "" and "" (5 + 4 + 4), the table Id (4) and the
    // column count (4), so the column starts at byte 25. Within it, the name takes bytes 0 to 8
    // together with the empty description, which puts the data type at 9.
    const std::string column = bytes.substr(4 + 5 + 4 + 4 + 4 + 4);
    EXPECT_EQ(column.substr(0, 5), Str("C"));
    EXPECT_EQ(column[9], 10);                           // DataType
    EXPECT_EQ(column.substr(10, 4), Int32(1));          // Size
    EXPECT_EQ(column[20], 1);                           // Required
    EXPECT_EQ(column.substr(44, 4), Int32(0x01020304)); // Id
}

TEST(DatamodelStream, EmptyStreamAndEmptyModel) {
    TModel m = SmallModel();
    // Reading replaces what the model held, and an empty stream is a valid empty model, not an
    // error.
    ReadStoredDataModel(m, "");
    EXPECT_EQ(m.Entities.Count(), 0);
    // An empty model is written as no bytes at all, not as a table count of zero.
    EXPECT_EQ(WriteStoredDataModel(m), "");

    TKolvarDatamodel dm;
    EXPECT_TRUE(dm.UpdateModel);
    EXPECT_FALSE(dm.HasStoredDataModel());
    dm.SetModel(SmallModel());
    EXPECT_TRUE(dm.HasStoredDataModel());
    dm.SetStoredDataModel("");
    EXPECT_FALSE(dm.HasStoredDataModel());
}

TEST(DatamodelStream, StoredIdIsKept) {
    TModel m;
    m.Entities.AddNew().Id = 312;
    m.Entities.AddNew().Id = 18;
    TModel read;
    ReadStoredDataModel(read, WriteStoredDataModel(m));
    EXPECT_EQ(read.Entities[0].Id, 312);
    EXPECT_EQ(read.Entities[1].Id, 18);
}

TEST(DatamodelStream, StringStopsAtZeroByteButConsumesItsCount) {
    TModel m;
    // The length 5 must be passed, or the literal would end at its zero byte. The stream then
    // holds a count of 5 and all five bytes; a reader that stopped after the zero byte would take
    // "CD" as the start of the table's next string.
    m.Entities.AddNew().TableName = std::string("AB\0CD", 5);
    m.Entities.AddNew().TableName = "Next";
    TModel read;
    ReadStoredDataModel(read, WriteStoredDataModel(m));
    ASSERT_EQ(read.Entities.Count(), 2);
    EXPECT_EQ(read.Entities[0].TableName, "AB");
    EXPECT_EQ(read.Entities[1].TableName, "Next");
}

TEST(DatamodelStream, AnyNonZeroByteIsTrue) {
    TModel m = SmallModel();
    std::string bytes = WriteStoredDataModel(m);
    // The Required byte of the first column: after count, table header, column count,
    // two strings, type, size and precision, grid and filter.
    const std::size_t at = 4 + Str("Klant").size() + Str("Klanten").size() +
                           Str("Klant_ID;Soort").size() + 4 + 4 + Str("Klant_ID").size() +
                           Str("id").size() + 1 + 4 + 4 + 2;
    // For this sample the offset is 4 + 9 + 11 + 18 + 8 + 12 + 6 + 11 = 79. The check that the
    // byte is 1 catches an offset that went stale after a change to SmallModel or the layout.
    ASSERT_EQ(bytes[at], 1);
    bytes[at] = 7;
    TModel read;
    ReadStoredDataModel(read, bytes);
    EXPECT_TRUE(read.Entities[0].Fields[0].Required);
}

TEST(DatamodelStream, EveryTruncationIsRejectedAndLeavesNoModel) {
    const std::string bytes = WriteStoredDataModel(SmallModel());
    // Starts at 1 because zero bytes are a valid empty model, and stops short of the full size,
    // which is valid as well.
    for (std::size_t n = 1; n < bytes.size(); ++n) {
        TModel m = SmallModel();
        EXPECT_THROW(ReadStoredDataModel(m, bytes.substr(0, n)), EIBDatamodelError) << n;
        // The model was filled before the call, so a failed read must clear it and not leave old
        // or half-read tables behind.
        EXPECT_EQ(m.Entities.Count(), 0) << n;
    }
}

TEST(DatamodelStream, MalformedCountsAndLengths) {
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Text;
    };
    // Name, description and primary key of one table; a case appends the table Id and then the
    // counts it wants to test.
    const std::string table = Str("T") + Str("") + Str("");
    const std::string pad(200, '\0'); // so that the counts before the fault fit
    const Case cases[] = {
        {"string too long", Int32(1) + Int32(1024) + std::string(1024, 'x'), "string length 1024"},
        {"negative string", Int32(1) + Int32(-1) + pad, "string length -1"},
        {"negative tables", Int32(-5), "number of tables -5"},
        {"huge tables", Int32(0x7fffffff), "number of tables 2147483647"},
        {"huge columns", Int32(1) + table + Int32(1) + Int32(100000000) + pad,
         "number of columns 100000000"},
        {"negative indexes", Int32(1) + table + Int32(1) + Int32(0) + Int32(-1) + pad,
         "number of indexes -1"},
        {"string past end", Int32(1) + Str("T") + Str("") + Int32(500) + std::string(30, 'x'),
         "stream ends inside table primary key"},
    };
    // Each case must fail for its own reason, which the text in the message proves. The string of
    // 1024 bytes is fully present, so only its length can be refused, while the length 500 is
    // allowed and fails because just 30 bytes follow.
    for (const Case& c : cases) {
        TModel m;
        try {
            ReadStoredDataModel(m, c.Bytes);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EIBDatamodelError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Text), std::string::npos)
                << c.Name << ": " << e.what();
        }
    }
}

TEST(DatamodelStream, LongestStringRoundTripsAndLongerIsNotWritten) {
    TModel m;
    m.Entities.AddNew().Description = std::string(1023, 'd');
    TModel read;
    ReadStoredDataModel(read, WriteStoredDataModel(m));
    EXPECT_EQ(read.Entities[0].Description.size(), 1023u);
    // One byte more makes 1024, a length the reader refuses, so the writer must throw and not
    // produce a stream that cannot be read back.
    m.Entities[0].Description += "d";
    EXPECT_THROW(WriteStoredDataModel(m), EIBDatamodelError);
}

TEST(DatamodelLists, FindByNameIgnoresAsciiCaseOnly) {
    TModel m;
    m.Entities.AddNew().TableName = "Artikelgroep";
    m.Entities.AddNew().TableName = "Artikel";
    m.Entities.AddNew().TableName = "ARTIKEL"; // a later duplicate is never found
    // Artikelgroep comes first in the list, so a match on the beginning of a name would return the
    // wrong table.
    for (const char* name : {"ARTIKEL", "artikel", "Artikel", "aRtIkEl"})
        EXPECT_EQ(m.Entities.FindByName(name), &m.Entities[1]) << name;
    EXPECT_EQ(m.Entities.FindByName("ARTIKELEN"), nullptr);
    EXPECT_EQ(m.Entities.FindByName("ARTIKE"), nullptr);
    EXPECT_EQ(m.Entities.FindByName(""), nullptr);
    m.Entities.AddNew().TableName = "Über";
    EXPECT_EQ(m.Entities.FindByName("üBER"), nullptr); // non-ASCII letters keep their case
}

TEST(DatamodelLists, AddNewAndFindById) {
    TModel m;
    EXPECT_EQ(m.Entities.AddNew().Id, 1);
    EXPECT_EQ(m.Entities.AddNew().Id, 2);
    m.Entities[0].Id = 40;
    // The new Id is 3 and not 41, so it does not follow from the highest Id in the list.
    EXPECT_EQ(m.Entities.AddNew().Id, 3);
    EXPECT_EQ(m.Entities.FindById(40), &m.Entities[0]);
    EXPECT_EQ(m.Entities.FindById(1), nullptr);
    TEntity e;
    // A table made outside a list has no number yet and keeps -1.
    EXPECT_EQ(e.Id, -1);
    e.Fields.AddNew().Id = 5;
    e.Indexes.AddNew().Id = 6;
    e.Relations.AddNew().Id = 7;
    EXPECT_EQ(e.Fields.FindById(5), &e.Fields[0]);
    EXPECT_EQ(e.Indexes.FindById(6), &e.Indexes[0]);
    EXPECT_EQ(e.Relations.FindById(7), &e.Relations[0]);
    // Each list is searched on its own: Id 5 belongs to a column and is not found among the
    // relations.
    EXPECT_EQ(e.Relations.FindById(5), nullptr);
    EXPECT_TRUE(e.Indexes[0].Fields.AddNew().Ascending);
    EXPECT_THROW(e.Fields[1], std::out_of_range);
}

TEST(DatamodelLists, CopiesAreDeep) {
    TModel original = SmallModel();
    TKolvarDatamodel dm;
    dm.SetModel(original);
    original.Entities[0].Fields[0].FieldName = "changed";
    original.Entities[0].Indexes[0].Fields[0].FieldName = "changed";
    original.Entities[0].Relations.Clear();
    original.Entities.AddNew();
    // SetModel took its own copy, so the changes to the original at table, column, index and
    // relation level must not show in the held model.
    ExpectSame(dm.Model(), SmallModel());

    TEntity copy;
    copy.Fields.AddNew();
    // Assign replaces the column added above, hence two columns afterwards and not three.
    copy.Assign(dm.Model().Entities[0]);
    EXPECT_EQ(copy.Fields.Count(), 2);
    EXPECT_NE(&copy.Fields[0], &dm.Model().Entities[0].Fields[0]);
    copy.Assign(copy); // assigning to itself keeps it
    EXPECT_EQ(copy.Fields.Count(), 2);
}
