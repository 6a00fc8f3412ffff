// What the batch writer reports for each row the database refuses: its place and
// the server's error code, with the other rows of the statement stored. The same
// in blocks (as over a network) and row by row (as on an embedded database).

#include "DbTestSupport.h"

#include "KolvarBatchWriter.h"

#include <map>

namespace {

class BatchWriterTest : public FenloDbTest,
                        public ::testing::WithParamInterface<TKolvarBatchWriter::TForm> {
protected:
    // ARTIKEL holds exactly the rows of want (by id), columns as named.
    void ExpectArticles(const std::vector<std::string>& columns,
                        const std::map<int, std::vector<TKolvarValue>>& want) {
        std::string select;
        for (const std::string& c : columns)
            select += (select.empty() ? "" : ", ") + c;
        auto q = TKolvarIBSQL::CreateAndOpen(
            &Db, true, "SELECT " + select + " FROM ARTIKEL ORDER BY " + columns[0]);
        auto expected = want.begin();
        for (; !q->Eof(); q->Next(), ++expected) {
            ASSERT_NE(expected, want.end());
            EXPECT_EQ(q->Fields(0).AsInteger(), expected->first);
            for (size_t c = 1; c < columns.size(); ++c) {
                TKolvarSQLVar v;
                v.SetValue(expected->second[c]);
                EXPECT_EQ(q->Fields(static_cast<int>(c)).IsNull(), v.IsNull())
                    << "row " << expected->first << ", " << columns[c];
                EXPECT_EQ(q->Fields(static_cast<int>(c)).AsString(), v.AsString())
                    << "row " << expected->first << ", " << columns[c];
            }
        }
        EXPECT_EQ(expected, want.end());
    }
};

std::vector<TKolvarValue> Purchase(std::int64_t id, TKolvarValue artikel, std::int64_t aantal,
                                   TKolvarValue price = TCurrency::FromUnits(10000)) {
    return {std::int64_t{id}, std::move(artikel), std::int64_t{aantal}, std::move(price)};
}

} // namespace

TEST_P(BatchWriterTest, RefusedRowsComeBackWithTheServersCode) {
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER) VALUES (1, 3, 1)");
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db,
        "INSERT INTO INKOOP (INKOOP_ID, ARTIKEL_ID, AANTAL, INKOOPPRIJS) VALUES (50, 1, 1, 1)");
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "ALTER TABLE INKOOP ADD CONSTRAINT INKOOP_AANTAL CHECK (AANTAL < 1000)");
    // Another attachment holds purchase row 50 in a change it has not committed.
    TKolvarDatabase other;
    TIBTransaction otherTr;
    OpenOther(other, otherTr);
    otherTr.StartTransaction();
    TKolvarIBSQL::ExecSQLCmd(&other, &otherTr, "UPDATE INKOOP SET AANTAL=2 WHERE INKOOP_ID=50");

    Tr.StartTransaction();
    TKolvarBatchWriter w(&Db, &Tr, "INKOOP", "INKOOP_ID",
                         {"INKOOP_ID", "ARTIKEL_ID", "AANTAL", "INKOOPPRIJS"}, 8);
    w.Form = GetParam();
    int afterStatement = 0;
    w.AfterStatement = [&] { ++afterStatement; };
    // Told of the rows the database took, and of no other.
    std::vector<std::pair<std::int64_t, bool>> taken;
    w.AfterRow = [&](bool inserted, std::uint64_t mask, const std::vector<TKolvarValue>& v) {
        EXPECT_EQ(mask, inserted ? TKolvarBatchWriter::kAllColumns : 0b0100);
        taken.emplace_back(std::get<std::int64_t>(v[0]), inserted);
    };
    const struct {
        std::vector<TKolvarValue> row;
        bool update;
        std::int64_t code; // 0: stored
    } cases[] = {
        {Purchase(100, std::int64_t{1}, 1), false, 0},
        {Purchase(101, std::int64_t{1}, 5000), false, 335544558}, // check_constraint
        {Purchase(102, std::int64_t{999}, 1), false, 335544466},  // foreign_key
        {Purchase(100, std::int64_t{1}, 1), false, 335544665},    // unique_key_violation
        {Purchase(103, std::monostate{}, 1), false, 335544347},   // not_valid (null)
        // The first code of an update conflict is deadlock.
        {Purchase(50, std::int64_t{1}, 3), true, 335544336},
        {Purchase(104, std::int64_t{1}, 1), false, 0},
        {Purchase(105, std::int64_t{1}, 1, std::monostate{}), false, 335544347},
        // Past the first statement, in a second one.
        {Purchase(106, std::int64_t{1}, 2000), false, 335544558},
        {Purchase(107, std::int64_t{1}, 1), false, 0},
    };
    for (const auto& c : cases) {
        if (c.update)
            w.AddUpdate(c.row, 0b0100);
        else
            w.AddInsert(c.row);
    }
    const std::vector<TKolvarRefusedRow> refused = w.FlushWithReasons();
    std::vector<std::pair<int, std::int64_t>> got, expected;
    for (const auto& r : refused)
        got.emplace_back(r.Place, r.Code);
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].code)
            expected.emplace_back(static_cast<int>(i), cases[i].code);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(taken,
              (std::vector<std::pair<std::int64_t, bool>>{{100, true}, {104, true}, {107, true}}));
    // Blocks of 8 rows, where a refused row costs at most one statement more:
    // the rows after it go on in a block of their own, and the one update among
    // the inserts ends a block. The window is kept alive after each block that
    // reaches 8 rows and after the last: here one and the same; one by one, after
    // 8 rows and after 10.
    if (GetParam() == TKolvarBatchWriter::TForm::Block) {
        EXPECT_LE(w.StatementsSent(), static_cast<long long>(2 + expected.size()));
        EXPECT_EQ(afterStatement, 1);
    } else {
        EXPECT_EQ(w.StatementsSent(), 10);
        EXPECT_EQ(afterStatement, 2);
    }
    Tr.Commit();
    otherTr.Rollback();
    EXPECT_EQ(
        ReadOne("SELECT LIST(INKOOP_ID) FROM (SELECT INKOOP_ID FROM INKOOP ORDER BY 1)").AsString(),
        "50,100,104,107");
}

// Rows filled in place reuse the buffers of an earlier flush: an update still
// writes only its own columns, whatever an earlier row left in the others.
TEST_P(BatchWriterTest, RowsFilledInPlaceWriteOnlyTheirOwnColumns) {
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER) VALUES (1, 3, 1)");
    Tr.StartTransaction();
    TKolvarBatchWriter w(&Db, &Tr, "INKOOP", "INKOOP_ID",
                         {"INKOOP_ID", "ARTIKEL_ID", "AANTAL", "INKOOPPRIJS"}, 8);
    w.Form = GetParam();
    for (std::int64_t id : {10, 11, 12}) {
        std::vector<TKolvarValue>& v = w.QueueInsert();
        ASSERT_EQ(v.size(), 4u);
        v = Purchase(id, std::int64_t{1}, id, TCurrency::FromRaw(id * 1000));
    }
    EXPECT_TRUE(w.Flush().empty());
    EXPECT_EQ(w.Pending(), 0);
    // The buffers still hold the inserts' values; only AANTAL is to change.
    for (std::int64_t id : {10, 12}) {
        std::vector<TKolvarValue>& v = w.QueueUpdate(0b0100);
        v[0] = id;
        v[2] = std::int64_t{id + 100};
    }
    // A new row after them gets a buffer of its own size, and a refused one still
    // comes back by its place.
    w.QueueInsert() = Purchase(13, std::int64_t{999}, 1);
    w.QueueInsert() = Purchase(14, std::int64_t{1}, 1, TCurrency::FromRaw(5000));
    ASSERT_EQ(w.Pending(), 4);
    std::vector<int> refused = w.Flush();
    EXPECT_EQ(refused, (std::vector<int>{2}));
    Tr.Commit();
    EXPECT_EQ(ReadOne("SELECT LIST(INKOOP_ID || ':' || ARTIKEL_ID || ':' || AANTAL || ':' || "
                      "COALESCE(INKOOPPRIJS, '-'), ' ') FROM (SELECT * FROM INKOOP ORDER BY 1)")
                  .AsString(),
              "10:1:110:1.00 11:1:11:1.10 12:1:112:1.20 14:1:1:0.50");
}

// Updates alone, each of other columns: every row writes its own columns and
// keeps the rest, with more sets of columns than the writer keeps blocks for, a
// row that changes nothing, one refused and one of a key that is not there.
TEST_P(BatchWriterTest, UpdatesOfManySetsOfColumnsWriteOnlyTheirOwn) {
    const std::vector<std::string> columns = {"ARTIKEL_ID",   "BRON",   "NUMMER", "INKOOPPRIJS",
                                              "VERKOOPPRIJS", "FACTOR", "KANAL"};
    const auto before = [](int id, size_t c) -> TKolvarValue {
        const TKolvarValue v[] = {
            std::int64_t{id},        std::int64_t{3}, std::int64_t{id}, TCurrency::FromUnits(1),
            TCurrency::FromUnits(2), std::int64_t{3}, std::string("k")};
        return v[c];
    };
    const auto after = [](int id, size_t c) -> TKolvarValue {
        if (c == 3 || c == 4)
            return TCurrency::FromUnits(id == 22 && c == 3 ? 950 : id * 10 + static_cast<int>(c));
        if (c == 6)
            return "t" + std::to_string(id);
        return std::int64_t{id * 10 + static_cast<int>(c)};
    };
    const int rows = 40;
    for (int id = 1; id <= rows; ++id)
        TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
            &Db, "INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERKOOPPRIJS, "
                 "FACTOR, KANAL) VALUES (" +
                     std::to_string(id) + ", 3, " + std::to_string(id) + ", 1, 2, 3, 'k')");
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "ALTER TABLE ARTIKEL ADD CONSTRAINT ARTIKEL_PRIJS_GRENS CHECK (INKOOPPRIJS < 900)");
    // Row 1 changes nothing, the others go through the sets of columns 1 to 6;
    // row 22 sets a price the check refuses, row 41 is not there.
    const auto mask = [](int id) { return id == 1 ? 0 : static_cast<std::uint64_t>(id) << 1; };
    ASSERT_NE(mask(22) & 0b1000, 0u);
    Tr.StartTransaction();
    TKolvarBatchWriter w(&Db, &Tr, "ARTIKEL", "ARTIKEL_ID", columns, 5);
    w.Form = GetParam();
    for (int id = 1; id <= rows + 1; ++id) {
        std::vector<TKolvarValue> v{std::int64_t{id}};
        for (size_t c = 1; c < columns.size(); ++c)
            v.push_back(after(id, c));
        w.AddUpdate(std::move(v), mask(id));
    }
    const std::vector<TKolvarRefusedRow> refused = w.FlushWithReasons();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Place, 21);
    EXPECT_EQ(refused[0].Code, 335544558); // check_constraint
    Tr.Commit();

    auto q = TKolvarIBSQL::CreateAndOpen(
        &Db, true,
        "SELECT ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERKOOPPRIJS, FACTOR, KANAL FROM ARTIKEL "
        "ORDER BY ARTIKEL_ID");
    int seen = 0;
    for (; !q->Eof(); q->Next(), ++seen) {
        const int id = q->Fields(0).AsInteger();
        for (size_t c = 1; c < columns.size(); ++c) {
            TKolvarSQLVar want;
            want.SetValue(id != 22 && (mask(id) & (std::uint64_t{1} << c)) ? after(id, c)
                                                                           : before(id, c));
            EXPECT_EQ(q->Fields(static_cast<int>(c)).AsString(), want.AsString())
                << "row " << id << ", " << columns[c];
        }
    }
    EXPECT_EQ(seen, rows);
}

// Updates of one column carry few values, so over a network a block takes many
// more of them than the writer's rows per statement: fewer round trips, and a
// refused row among them is still found by its place.
TEST_P(BatchWriterTest, NarrowUpdatesTravelInLargerBlocks) {
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 200) DO BEGIN "
             "INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS) VALUES (:I, 3, :I, 1); "
             "I = I + 1; END END");
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "ALTER TABLE ARTIKEL ADD CONSTRAINT ARTIKEL_PRIJS_GRENS CHECK (INKOOPPRIJS < 900)");
    Tr.StartTransaction();
    TKolvarBatchWriter w(
        &Db, &Tr, "ARTIKEL", "ARTIKEL_ID",
        {"ARTIKEL_ID", "BRON", "NUMMER", "INKOOPPRIJS", "VERKOOPPRIJS", "FACTOR", "KANAL"}, 30);
    w.Form = GetParam();
    int afterStatement = 0;
    w.AfterStatement = [&] { ++afterStatement; };
    for (int id = 1; id <= 200; ++id) {
        std::vector<TKolvarValue>& v = w.QueueUpdate(0b1000);
        v[0] = std::int64_t{id};
        v[3] = TCurrency::FromUnits(id == 151 ? 950 : id);
    }
    const std::vector<TKolvarRefusedRow> refused = w.FlushWithReasons();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Place, 150);
    EXPECT_EQ(refused[0].Code, 335544558); // check_constraint
    if (GetParam() == TKolvarBatchWriter::TForm::Block) {
        // 80 rows, 80 of which the refused one ends the block and the 9 after it
        // take one more, then the last 40.
        EXPECT_EQ(w.StatementsSent(), 4);
        EXPECT_EQ(afterStatement, 3);
    } else {
        EXPECT_EQ(w.StatementsSent(), 200);
        EXPECT_EQ(afterStatement, 7);
    }
    Tr.Commit();
    EXPECT_EQ(ReadOne("SELECT COUNT(*) FROM ARTIKEL WHERE INKOOPPRIJS = IIF(ARTIKEL_ID = 151, 1, "
                      "ARTIKEL_ID) AND BRON = 3 AND NUMMER = ARTIKEL_ID")
                  .AsInteger(),
              200);
}

// Larger blocks of updates come in as many sets of columns as the writer keeps
// blocks for; a set after those that none of them has goes in blocks of the
// usual size, and every row still writes its own columns.
TEST_P(BatchWriterTest, UpdatesOfMoreSetsThanKeptInLargerBlocksWriteOnlyTheirOwn) {
    const std::vector<std::string> columns = {"ARTIKEL_ID",   "BRON",   "NUMMER", "INKOOPPRIJS",
                                              "VERKOOPPRIJS", "FACTOR", "KANAL"};
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 800) DO BEGIN "
             "INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERKOOPPRIJS, FACTOR, "
             "KANAL) VALUES (:I, 3, :I, 1, 2, 3, 'k'); I = I + 1; END END");
    const auto after = [](int id, size_t c) -> TKolvarValue {
        if (c == 3 || c == 4)
            return TCurrency::FromUnits(id * 10 + static_cast<int>(c));
        if (c == 6)
            return "t" + std::to_string(id);
        return std::int64_t{id * 10 + static_cast<int>(c)};
    };
    // Ten runs of 80 rows, each of its own set of columns: eight are kept, the
    // ninth and tenth have none that holds them.
    const std::uint64_t sets[] = {1 << 1, 1 << 2, 1 << 3, 1 << 4, 1 << 5,
                                  1 << 6, 0b0110, 0b1010, 0b1100, 0b10010};
    const auto mask = [&](int id) { return sets[(id - 1) / 80]; };
    Tr.StartTransaction();
    TKolvarBatchWriter w(&Db, &Tr, "ARTIKEL", "ARTIKEL_ID", columns, 60);
    w.Form = GetParam();
    for (int id = 1; id <= 800; ++id) {
        std::vector<TKolvarValue>& v = w.QueueUpdate(mask(id));
        v[0] = std::int64_t{id};
        for (size_t c = 1; c < columns.size(); ++c)
            v[c] = after(id, c);
    }
    EXPECT_TRUE(w.Flush().empty());
    // Eight blocks of 80; then 60, 60 and 40 rows.
    EXPECT_EQ(w.StatementsSent(), GetParam() == TKolvarBatchWriter::TForm::Block ? 11 : 800);
    Tr.Commit();

    auto q = TKolvarIBSQL::CreateAndOpen(
        &Db, true,
        "SELECT ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERKOOPPRIJS, FACTOR, KANAL FROM ARTIKEL "
        "ORDER BY ARTIKEL_ID");
    const TKolvarValue before[] = {
        std::monostate{},        std::int64_t{3}, std::monostate{}, TCurrency::FromUnits(1),
        TCurrency::FromUnits(2), std::int64_t{3}, std::string("k")};
    int seen = 0;
    for (; !q->Eof(); q->Next(), ++seen) {
        const int id = q->Fields(0).AsInteger();
        for (size_t c = 1; c < columns.size(); ++c) {
            TKolvarSQLVar want;
            want.SetValue(mask(id) & (std::uint64_t{1} << c) ? after(id, c)
                          : c == 2                           ? TKolvarValue{std::int64_t{id}}
                                                             : before[c]);
            EXPECT_EQ(q->Fields(static_cast<int>(c)).AsString(), want.AsString())
                << "row " << id << ", " << columns[c];
        }
    }
    EXPECT_EQ(seen, 800);
}

// A value alike in every row of a block goes once for the block: each row still
// gets its own, when that value differs between flushes, is NULL for all, is
// alike in one block and not in the next, or is set by only some of the updates.
TEST_P(BatchWriterTest, ValuesAlikeInEveryRowTravelOnceAndEachRowKeepsItsOwn) {
    const std::vector<std::string> columns = {"ARTIKEL_ID",   "BRON",   "NUMMER", "INKOOPPRIJS",
                                              "VERKOOPPRIJS", "FACTOR", "KANAL"};
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "ALTER TABLE ARTIKEL ADD CONSTRAINT ARTIKEL_PRIJS_GRENS CHECK (INKOOPPRIJS < 900)");
    std::map<int, std::vector<TKolvarValue>> want; // by id, as the table should hold it
    const auto price = [](int units) -> TKolvarValue { return TCurrency::FromUnits(units); };
    const auto text = [](const char* s) -> TKolvarValue { return std::string(s); };
    const TKolvarValue null{};
    Tr.StartTransaction();
    TKolvarBatchWriter w(&Db, &Tr, "ARTIKEL", "ARTIKEL_ID", columns, 8);
    w.Form = GetParam();
    // First flush: the source, FACTOR and KANAL alike throughout; the purchase
    // price alike in all but one block, where row 13 is refused; the sale price
    // NULL but in row 35.
    for (int id = 1; id <= 40; ++id) {
        std::vector<TKolvarValue> v = {std::int64_t{id},
                                       std::int64_t{3},
                                       std::int64_t{id},
                                       price(id == 13 ? 999 : 1),
                                       id == 35 ? price(5) : null,
                                       std::int64_t{7},
                                       text("k")};
        if (id != 13)
            want[id] = v;
        w.AddInsert(std::move(v));
    }
    std::vector<int> refused = w.Flush();
    EXPECT_EQ(refused, (std::vector<int>{12}));
    // Second flush: other values alike throughout, KANAL NULL in all.
    for (int id = 41; id <= 80; ++id) {
        std::vector<TKolvarValue> v = {std::int64_t{id},
                                       std::int64_t{6},
                                       std::int64_t{id},
                                       price(3),
                                       price(4),
                                       std::int64_t{8},
                                       null};
        want[id] = v;
        w.AddInsert(std::move(v));
    }
    EXPECT_TRUE(w.Flush().empty());
    // Updates: every even row sets FACTOR, every third KANAL, all of them the
    // sale price, each its own.
    for (int id = 1; id <= 40; ++id) {
        std::uint64_t mask = 1 << 4;
        std::vector<TKolvarValue> v(columns.size());
        v[0] = std::int64_t{id};
        v[4] = price(100 + id);
        if (id % 2 == 0) {
            mask |= 1 << 5;
            v[5] = std::int64_t{9};
        }
        if (id % 3 == 0) {
            mask |= 1 << 6;
            v[6] = text("u");
        }
        if (const auto it = want.find(id); it != want.end())
            for (size_t c = 0; c < columns.size(); ++c)
                if (mask & (std::uint64_t{1} << c))
                    it->second[c] = v[c];
        w.AddUpdate(std::move(v), mask);
    }
    EXPECT_TRUE(w.Flush().empty()); // row 13 is not there: nothing to change
    Tr.Commit();

    ExpectArticles(columns, want);
}

// Inserts and updates in one queue: alternating, where the kinds share blocks
// after a while, and a few updates among many inserts, which end their blocks.
// Every row ends as written, and refused rows come back by their places.
TEST_P(BatchWriterTest, InsertsAndUpdatesMixedInAnyProportionEachWriteTheirOwn) {
    const std::vector<std::string> columns = {"ARTIKEL_ID",   "BRON",   "NUMMER", "INKOOPPRIJS",
                                              "VERKOOPPRIJS", "FACTOR", "KANAL"};
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 60) DO BEGIN "
             "INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, INKOOPPRIJS, VERKOOPPRIJS, FACTOR, "
             "KANAL) VALUES (:I, 3, :I, 1, 2, 3, 'k'); I = I + 1; END END");
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "ALTER TABLE ARTIKEL ADD CONSTRAINT ARTIKEL_PRIJS_GRENS CHECK (INKOOPPRIJS < 900)");
    std::map<int, std::vector<TKolvarValue>> want;
    for (int id = 1; id <= 60; ++id)
        want[id] = {std::int64_t{id},        std::int64_t{3},         std::int64_t{id},
                    TCurrency::FromUnits(1), TCurrency::FromUnits(2), std::int64_t{3},
                    std::string("k")};
    Tr.StartTransaction();
    TKolvarBatchWriter w(&Db, &Tr, "ARTIKEL", "ARTIKEL_ID", columns, 8);
    w.Form = GetParam();
    std::vector<int> refusedPlaces;
    int place = 0;
    const auto insert = [&](int id, bool refused) {
        std::vector<TKolvarValue> v = {
            std::int64_t{id},        std::int64_t{6},
            std::int64_t{id},        TCurrency::FromUnits(refused ? 999 : id),
            TCurrency::FromUnits(5), std::int64_t{1},
            std::string("n")};
        if (refused)
            refusedPlaces.push_back(place);
        else
            want[id] = v;
        w.AddInsert(std::move(v));
        ++place;
    };
    const auto update = [&](int id, bool refused) {
        std::vector<TKolvarValue> v(columns.size());
        v[0] = std::int64_t{id};
        v[3] = TCurrency::FromUnits(refused ? 950 : 10 + id);
        v[6] = std::string("u");
        if (refused)
            refusedPlaces.push_back(place);
        else
            want[id][3] = v[3], want[id][6] = v[6];
        w.AddUpdate(std::move(v), 0b1001000);
        ++place;
    };
    // A few known articles among many new ones, one new one refused.
    for (int i = 0; i < 100; ++i) {
        if (i == 30 || i == 31 || i == 70)
            update(i == 70 ? 3 : i - 29, false);
        insert(201 + i, i == 50);
    }
    // Then the kinds alternating, an update refused among them.
    for (int i = 0; i < 100; ++i) {
        insert(401 + i, false);
        update(10 + i % 50, i == 77);
    }
    EXPECT_EQ(w.Flush(), refusedPlaces);
    // Alternating rows do not each take a statement of their own for long.
    if (GetParam() == TKolvarBatchWriter::TForm::Block) {
        EXPECT_LT(w.StatementsSent(), 200) << "about 95: a block of both kinds after 64 ends";
    }
    Tr.Commit();

    ExpectArticles(columns, want);
}

INSTANTIATE_TEST_SUITE_P(Forms, BatchWriterTest,
                         ::testing::Values(TKolvarBatchWriter::TForm::Block,
                                           TKolvarBatchWriter::TForm::Row),
                         [](const auto& info) {
                             return info.param == TKolvarBatchWriter::TForm::Block ? "Block"
                                                                                   : "Row";
                         });
