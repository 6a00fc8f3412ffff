// The statement operations, their preconditions and their transactions.
#include <functional>

#include "DbTestSupport.h"

namespace {

// Runs call and compares the whole assertion text, so one changed word in the library's message
// fails here. An exception of another type is not caught and reaches googletest, which reports it
// as a failure.
void ExpectAssertion(const std::function<void()>& call, const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "no assertion, expected: " << text;
    } catch (const EKolvarAssertion& e) {
        EXPECT_EQ(text, e.what());
    }
}

void ExpectNotActive(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no error for a transaction that is not started";
    } catch (const EKolvarIBError& e) {
        EXPECT_STREQ(KolvarTransactionNotActiveText, e.what());
    }
}

// The where text is pasted behind the table name, so an empty text counts the whole table. The
// count runs in a read-only transaction of its own, which sees what is committed and not the
// pending changes of Tr.
int CountRows(TKolvarDatabase& db, const std::string& where) {
    auto s = TKolvarIBSQL::CreateAndOpen(&db, true, "SELECT COUNT(*) FROM ADRESBOEK " + where);
    return s->Fields(0).AsInteger();
}

} // namespace

class StatementOperations : public FenloDbTest {};

TEST_F(StatementOperations, PreconditionsComeFirstAndInOrder) {
    // This transaction and Tr are both left unstarted, so a message about nil in the cases below
    // also shows that the nil checks run before the check for an active transaction.
    TIBTransaction notStarted;
    notStarted.SetDefaultDatabase(&Db);
    const std::string sql = "SELECT * FROM BTW";
    struct Case {
        std::function<void()> Call;
        std::string Text;
    } cases[] = {
        {[&] { TKolvarIBSQL::CreateAndOpen(nullptr, &Tr, sql); },
         "TKolvarIBSQL.CreateAndOpen: aIBDatabase mag niet nil zijn."},
        {[&] { TKolvarIBSQL::CreateAndOpen(nullptr, nullptr, sql); },
         "TKolvarIBSQL.CreateAndOpen: aIBDatabase mag niet nil zijn."},
        {[&] { TKolvarIBSQL::CreateAndOpen(nullptr, &notStarted, sql); },
         "TKolvarIBSQL.CreateAndOpen: aIBDatabase mag niet nil zijn."},
        {[&] { TKolvarIBSQL::CreateAndOpen(&Db, nullptr, sql); },
         "TKolvarIBSQL.CreateAndOpen: aIBTransaction mag niet nil zijn."},
        {[&] { TKolvarIBSQL::CreateAndOpen(nullptr, true, sql); },
         "TKolvarIBSQL.CreateAndOpen: aIBDatabase mag niet nil zijn."},
        {[&] { TKolvarIBSQL::CreateAndPrepare(nullptr, &Tr, sql); },
         "TKolvarIBSQL.CreateAndPrepare: aIBDatabase mag niet nil zijn."},
        {[&] { TKolvarIBSQL::CreateAndPrepare(nullptr, &notStarted, sql); },
         "TKolvarIBSQL.CreateAndPrepare: aIBDatabase mag niet nil zijn."},
        {[&] { TKolvarIBSQL::CreateAndPrepare(&Db, nullptr, sql); },
         "TKolvarIBSQL.CreateAndPrepare: aIBTransaction mag niet nil zijn."},
        {[&] { TKolvarIBSQL::ExecSQLCmd(&Db, nullptr, sql); },
         "TKolvarIBSQL.ExecSQLCmd: aIBTransaction mag niet nil zijn."},
        {[&] { TKolvarIBSQL::ExecSQLCmd(nullptr, nullptr, sql); },
         "TKolvarIBSQL.ExecSQLCmd: aIBTransaction mag niet nil zijn."},
    };
    // ExecSQLCmd checks in another order than the rest: with database and transaction both nil it
    // names the transaction, where CreateAndOpen names the database.
    for (const auto& c : cases)
        ExpectAssertion(c.Call, c.Text);
}

TEST_F(StatementOperations, TransactionNotStartedFailsBeforeAnyStatement) {
    TIBTransaction notStarted;
    notStarted.SetDefaultDatabase(&Db);
    ExpectNotActive([&] { TKolvarIBSQL::CreateAndOpen(&Db, &notStarted, "SELECT * FROM BTW"); });
    ExpectNotActive([&] { TKolvarIBSQL::CreateAndPrepare(&Db, &notStarted, "SELECT * FROM BTW"); });
    // not even the statement text is looked at
    ExpectNotActive([&] { TKolvarIBSQL::ExecSQLCmd(nullptr, &notStarted, "NOT SQL AT ALL"); });
    // A refused call must not start the transaction on the caller's behalf.
    EXPECT_FALSE(notStarted.InTransaction());
}

TEST_F(StatementOperations, CreateAndOpenWithTransactionStandsOnFirstRow) {
    Tr.StartTransaction();
    auto s = TKolvarIBSQL::CreateAndOpen(&Db, &Tr,
                                         "SELECT BTW_ID, OMSCHRIJVING FROM BTW "
                                         "WHERE BTW_ID >= 2 ORDER BY BTW_ID");
    // The open has already fetched the first row, so fields can be read without a call to Next.
    ASSERT_FALSE(s->IsEmpty());
    EXPECT_EQ(2, s->FieldByName("btw_id").AsInteger());
    EXPECT_EQ("Laag tarief", s->Fields(1).AsString());
    // Next returns true while it lands on a row. BTW_ID 2 and 3 match, so the first call gives
    // true and the second false with Eof set.
    EXPECT_TRUE(s->Next());
    EXPECT_EQ(3, s->FieldByName("BTW_ID").AsInteger());
    EXPECT_FALSE(s->Next());
    EXPECT_TRUE(s->Eof());
    s.reset();
    EXPECT_TRUE(Tr.InTransaction()) << "a given transaction is never ended";

    auto none = TKolvarIBSQL::CreateAndOpen(&Db, &Tr, "SELECT * FROM BTW WHERE BTW_ID = 99");
    EXPECT_TRUE(none->IsEmpty());
}

// Rows read one after another reuse what the rows before held: every row shows
// its own values, however long, short, padded or null the ones before were.
TEST_F(StatementOperations, EachRowShowsItsOwnValues) {
    Tr.StartTransaction();
    // monostate stands for null, which must stay distinct from an empty text. The CHAR(5) column
    // expects 'ab' without its padding, while the leading blanks of '  q' stay.
    const std::vector<std::vector<TKolvarValue>> expected = {
        {std::string("een lange omschrijving van een artikel"), std::string("ab"), std::int64_t{1}},
        {std::monostate{}, std::string(""), std::monostate{}},
        {std::string("kort"), std::monostate{}, std::int64_t{3}},
        {std::string(""), std::string("xyz"), std::int64_t{4}},
        {std::string("nog een lange tekst die langer is dan de vorige"), std::string("  q"),
         std::monostate{}},
    };
    // K fixes the row order, since a UNION ALL promises none. The trim removes blanks that a short
    // literal may get when united with longer ones.
    auto s = TKolvarIBSQL::CreateAndOpen(
        &Db, &Tr,
        "SELECT CAST(TRIM(TRAILING FROM V) AS VARCHAR(60)), CAST(C AS CHAR(5)), N FROM (SELECT 1 "
        "AS K, "
        "'een lange omschrijving van een artikel' AS V, 'ab' AS C, 1 AS N FROM RDB$DATABASE "
        "UNION ALL SELECT 2, NULL, '', NULL FROM RDB$DATABASE "
        "UNION ALL SELECT 3, 'kort', NULL, 3 FROM RDB$DATABASE "
        "UNION ALL SELECT 4, '', 'xyz', 4 FROM RDB$DATABASE "
        "UNION ALL SELECT 5, 'nog een lange tekst die langer is dan de vorige', '  q', NULL "
        "FROM RDB$DATABASE) ORDER BY K");
    for (const auto& row : expected) {
        ASSERT_FALSE(s->Eof());
        // Value() is compared as a variant, so the kind of value counts as well as its content:
        // null, an empty text and a number all differ.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(s->Fields(i).Value(), row[static_cast<size_t>(i)]) << "column " << i;
        s->Next();
    }
    EXPECT_TRUE(s->Eof());
}

TEST_F(StatementOperations, CreateAndOpenOwnTransactionCommitsWhenDestroyed) {
    // false asks for a writable transaction owned by the statement. RETURNING makes the insert
    // yield a row, so CreateAndOpen has a result to stand on.
    auto s = TKolvarIBSQL::CreateAndOpen(
        &Db, false,
        "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (1, 'Eigen') RETURNING ADRESBOEK_ID");
    ASSERT_NE(nullptr, s->OwnTransaction());
    EXPECT_TRUE(s->OwnTransaction()->InTransaction());
    EXPECT_EQ(std::vector<std::string>({"read_committed", "rec_version", "nowait"}),
              s->OwnTransaction()->Params);
    EXPECT_EQ(0, CountRows(Db, "WHERE NAAM = 'Eigen'")) << "not committed yet";
    // Destroying the statement commits its transaction; the same count that gave 0 before now
    // gives 1.
    s.reset();
    EXPECT_EQ(1, CountRows(Db, "WHERE NAAM = 'Eigen'"));
}

TEST_F(StatementOperations, ReadOnlyOwnTransactionRejectsChanges) {
    auto s = TKolvarIBSQL::CreateAndOpen(&Db, true, "SELECT FIRST 1 DBVERSIE FROM EIGENSCHAPPEN");
    EXPECT_EQ(74, s->Fields(0).AsInteger());
    // The writable variant ends in nowait; here the list must end in read, which makes the engine
    // refuse changes.
    EXPECT_EQ("read", s->OwnTransaction()->Params.back());
    s.reset();
    EXPECT_THROW(TKolvarIBSQL::CreateAndOpen(&Db, true, "UPDATE BTW SET OMSCHRIJVING = 'x'"),
                 EKolvarIBError);
    // ReadOne uses a fresh transaction, so it would see the changed text had the update been
    // committed.
    EXPECT_EQ("Laag tarief", ReadOne("SELECT OMSCHRIJVING FROM BTW WHERE BTW_ID=2").AsString());
}

TEST_F(StatementOperations, ExecSQLCmdFailureLeavesTransactionActiveAndUncommitted) {
    Tr.StartTransaction();
    TKolvarIBSQL::ExecSQLCmd(&Db, &Tr,
                             "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (7, 'A')");
    try {
        TKolvarIBSQL::ExecSQLCmd(&Db, &Tr,
                                 "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (7, 'B')");
        FAIL() << "duplicate key accepted";
    } catch (const EKolvarIBError& e) {
        EXPECT_NE(0, e.IBErrorCode);
        EXPECT_NE(std::string::npos, std::string(e.what()).find("PRIMARY"))
            << "the client's own text: " << e.what();
    }
    EXPECT_TRUE(Tr.InTransaction());
    // Row A is still pending and CountRows sees committed rows, so 0 shows that the failed insert
    // did not commit Tr.
    EXPECT_EQ(0, CountRows(Db, "WHERE ADRESBOEK_ID = 7"));
    // Only the failed statement is undone: the commit still stores A under key 7.
    Tr.Commit();
    EXPECT_EQ(1, CountRows(Db, "WHERE NAAM = 'A'"));
}

TEST_F(StatementOperations, ExecSQLCmdInOwnTransactionCommitsAtOnce) {
    // Tr is open only to be rolled back: the row must survive because it is written and committed
    // in another transaction.
    Tr.StartTransaction();
    TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
        &Db, "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (3, 'Los')");
    Tr.Rollback();
    EXPECT_EQ(1, CountRows(Db, "WHERE NAAM = 'Los'"));
    // Key 3 is taken, so the second insert fails and its own transaction must leave nothing
    // behind; the table keeps its single row.
    EXPECT_THROW(TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
                     &Db, "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (3, 'Nog een')"),
                 EKolvarIBError);
    EXPECT_EQ(1, CountRows(Db, ""));
}

TEST_F(StatementOperations, PreparedStatementRunsWithNamedParameters) {
    Tr.StartTransaction();
    // Colons inside the block comment, the quoted text and the line comment are not parameters.
    // The newline ends the line comment, so :bedrijf still counts, which gives three names,
    // reported in upper case.
    auto ins = TKolvarIBSQL::CreateAndPrepare(
        &Db, &Tr,
        "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM, PLAATS, ADRESISBEDRIJF) VALUES "
        "(:ID, :NAAM, /* :NIET */ ':ook niet', -- :NIET\n :bedrijf)");
    ASSERT_EQ(3, ins->ParamCount());
    EXPECT_EQ("ID", ins->Params(0).Name());
    EXPECT_EQ("NAAM", ins->Params(1).Name());
    EXPECT_EQ("BEDRIJF", ins->Params(2).Name());
    // One prepared statement runs three times with new values. Row 2 gets a null ADRESISBEDRIJF
    // through Clear, rows 1 and 3 get 1.
    for (int i = 1; i <= 3; ++i) {
        ins->ParamByName("id").SetAsInteger(i);
        ins->ParamByName("NAAM").SetAsString("Naam " + std::to_string(i));
        if (i == 2)
            ins->ParamByName("BEDRIJF").Clear();
        else
            ins->ParamByName("BEDRIJF").SetAsInteger(1);
        ins->ExecQuery();
        EXPECT_EQ(1, ins->RowsAffected());
    }
    auto sel = TKolvarIBSQL::CreateAndPrepare(
        &Db, &Tr,
        "SELECT ADRESISBEDRIJF, PLAATS FROM ADRESBOEK WHERE ADRESBOEK_ID = :ID "
        "OR (ADRESBOEK_ID = :ID + 10)");
    ASSERT_EQ(1, sel->ParamCount()) << "a name used twice is one parameter";
    // The value goes into both places: with 2 the query looks for keys 2 and 12, of which only 2
    // exists.
    sel->Params(0).SetAsInteger(2);
    sel->ExecQuery();
    ASSERT_FALSE(sel->IsEmpty());
    EXPECT_TRUE(sel->Fields(0).IsNull());
    EXPECT_EQ(0, sel->Fields(0).AsInteger()) << "null reads as 0";
    EXPECT_EQ(":ook niet", sel->Fields(1).AsString());
    // A new value and another ExecQuery replace the old result without an explicit close; row 3
    // holds 1 instead of null.
    sel->Params(0).SetAsInteger(3);
    sel->ExecQuery();
    EXPECT_EQ(1, sel->Fields(0).AsInteger());
    EXPECT_THROW(sel->FieldByName("GEEN_KOLOM"), EKolvarIBError);
    EXPECT_THROW(sel->ParamByName("GEEN"), EKolvarIBError);
}

TEST_F(StatementOperations, TextsAreUtf8EndToEnd) {
    Tr.StartTransaction();
    const std::string naam = "Grüße € \xF0\x9F\x90\xB6 'quote'";
    auto ins = TKolvarIBSQL::CreateAndPrepare(
        &Db, &Tr, "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (:ID, :NAAM)");
    ins->ParamByName("ID").SetAsInteger(1);
    ins->ParamByName("NAAM").SetAsString(naam);
    ins->ExecQuery();
    auto sel = TKolvarIBSQL::CreateAndPrepare(
        &Db, &Tr, "SELECT NAAM, CHAR_LENGTH(NAAM) FROM ADRESBOEK WHERE NAAM = :NAAM");
    sel->ParamByName("NAAM").SetAsString("GRÜßE € \xF0\x9F\x90\xB6 'QUOTE'");
    sel->ExecQuery();
    ASSERT_FALSE(sel->IsEmpty()) << "NAAM compares without regard to case";
    EXPECT_EQ(naam, sel->Fields(0).AsString());
    // Grüße is 5, the euro sign 1, the four-byte character 1, 'quote' with its marks 7 and the
    // spaces 3: 17 characters, against 24 bytes.
    EXPECT_EQ(17, sel->Fields(1).AsInteger()) << "characters, not bytes";
}

TEST_F(StatementOperations, TooLongTextIsRefusedByTheDatabase) {
    Tr.StartTransaction();
    auto ins = TKolvarIBSQL::CreateAndPrepare(
        &Db, &Tr, "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (1, :NAAM)");
    ins->ParamByName("NAAM").SetAsString(std::string(50, 'x'));
    ins->ExecQuery();
    ins->ParamByName("NAAM").SetAsString(std::string(51, 'y'));
    EXPECT_THROW(ins->ExecQuery(), EKolvarIBError);
    // 50 characters of two bytes each fit
    TKolvarIBSQL::ExecSQLCmd(&Db, &Tr, "DELETE FROM ADRESBOEK");
    // Fifty times é is 100 bytes but 50 characters; the limit counts characters, so the text is
    // accepted.
    std::string wide;
    for (int i = 0; i < 50; ++i)
        wide += "é";
    ins->ParamByName("NAAM").SetAsString(wide);
    EXPECT_NO_THROW(ins->ExecQuery());
    // The commit comes before the read because ReadOne runs in its own transaction and would not
    // see a pending row.
    Tr.Commit();
    EXPECT_EQ(wide, ReadOne("SELECT NAAM FROM ADRESBOEK").AsString());
}

TEST_F(StatementOperations, DisconnectAndTransactionEndCloseStatements) {
    Tr.StartTransaction();
    // One statement object is kept through a commit and a disconnect to show what survives: its
    // text and its link to Db and Tr do, the open result does not.
    auto s = TKolvarIBSQL::CreateAndOpen(&Db, &Tr, "SELECT BTW_ID FROM BTW ORDER BY BTW_ID");
    EXPECT_FALSE(s->Eof());
    Tr.Commit();
    EXPECT_TRUE(s->Eof());
    // Running it again needs an active Tr, which the caller has to start; the statement does not
    // start one.
    EXPECT_THROW(s->ExecQuery(), EKolvarIBError);
    Tr.StartTransaction();
    s->ExecQuery();
    EXPECT_EQ(1, s->Fields(0).AsInteger());
    Db.SetConnected(false);
    EXPECT_FALSE(Tr.InTransaction()) << "ended with its default action";
    EXPECT_FALSE(s->Prepared());
    Db.SetConnected(true);
    Tr.StartTransaction();
    // No Prepare call is needed: ExecQuery prepares the kept text again on the new connection.
    s->ExecQuery();
    EXPECT_EQ(1, s->Fields(0).AsInteger());
}

// Which names open the file in this process's own engine: the batch writer sends
// rows one by one there and in blocks through a server.
TEST(Database, EmbeddedIsAPathWithoutHost) {
    const struct {
        const char* name;
        bool embedded;
    } cases[] = {
        {"/srv/fenlo/fenlo.fdb", true},
        {"fenlo.fdb", true},
        {"C:\\Fenlo\\fenlo.fdb", true},
        {"localhost:/srv/fenlo/fenlo.fdb", false},
        {"server/3051:/srv/fenlo/fenlo.fdb", false},
        {"192.168.1.5:C:\\Fenlo\\fenlo.fdb", false},
        {"inet://server/srv/fenlo/fenlo.fdb", false},
    };
    for (const auto& c : cases) {
        // Nothing is connected here: IsEmbedded judges the name, so neither the files nor the
        // hosts need to exist.
        TKolvarDatabase db;
        db.DatabaseName = c.name;
        EXPECT_EQ(db.IsEmbedded(), c.embedded) << c.name;
    }
}
