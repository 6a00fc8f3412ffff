// Identifiers from REFRESHTABLE.
#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "DbTestSupport.h"

// Exercises how identifiers are drawn from the LASTUSEDID counters: singly, in blocks, inside a
// caller's transaction and against competing connections. SetCounter and Counter reach the row
// directly, past the allocation, so the number returned can be compared with the number committed.
// Messages records what is shown to the user, which the tests expect to be nothing. A derived
// fixture lets a second connection hold the counter row and a thread release it, to try out the
// retry budget.
class GetNewId : public FenloDbTest {
protected:
    // Committed in a transaction of its own, so the next draw starts from this value. The name is
    // compared as written here, so it has to be given in upper case, as the rows hold it.
    void SetCounter(const std::string& table, int value) {
        TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
            &Db, "UPDATE REFRESHTABLE SET LASTUSEDID=" + std::to_string(value) +
                     " WHERE TABLENAME='" + table + "'");
    }
    int Counter(const std::string& table) {
        return ReadOne("SELECT LASTUSEDID FROM REFRESHTABLE WHERE TABLENAME='" + table + "'")
            .AsInteger();
    }
    MessageCapture Messages;
};

TEST_F(GetNewId, RaisesTheCounterAndCommits) {
    SetCounter("INKOOP", 41);
    EXPECT_EQ(42, Db.GetNewId("INKOOP"));
    EXPECT_EQ(42, Counter("INKOOP"));
    EXPECT_EQ(43, Db.GetNewId("INKOOP"));
    EXPECT_EQ(44, Db.GetNewId("inkoop")) << "the name is matched in upper case";
    EXPECT_EQ(44, Counter("INKOOP"));
    EXPECT_EQ(1, Db.GetNewId("Adresboek"));
    EXPECT_TRUE(Messages.Calls.empty());
}

TEST_F(GetNewId, LeavesTheRunTransactionAlone) {
    Tr.StartTransaction();
    TKolvarIBSQL::ExecSQLCmd(&Db, &Tr,
                             "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (1, 'X')");
    // Tr is not passed, so the draw commits apart from it. Rolling Tr back undoes the insert but
    // not the counter, which leaves a gap in the numbers rather than a number used twice.
    EXPECT_EQ(1, Db.GetNewId("ARTIKEL"));
    EXPECT_TRUE(Tr.InTransaction());
    Tr.Rollback();
    EXPECT_EQ(1, Counter("ARTIKEL")) << "an identifier once handed out stays used";
}

// The layer shows nothing: what the user is told is the caller's to say.
TEST_F(GetNewId, MissingRowRaisesWithTheNameAsPassed) {
    const int before = Counter("ARTIKEL");
    try {
        Db.GetNewId("Onbekend");
        FAIL();
    } catch (const EKolvarIbDatabaseError& e) {
        EXPECT_STREQ("Tabel: 'Onbekend' is niet in de administratie gevonden.", e.what());
    }
    EXPECT_TRUE(Messages.Calls.empty());
    EXPECT_EQ(before, Counter("ARTIKEL"));
}

// Pasted into the statement, this name would close the quote and match the rows of other tables,
// raising their counters by 2. Sent as a value it matches no row, so both counters stay at 0.
TEST_F(GetNewId, NameIsNeverPartOfTheStatementText) {
    try {
        Db.GetNewIds("X' OR TABLENAME<>'", 2);
        FAIL();
    } catch (const EKolvarIbDatabaseError& e) {
        EXPECT_STREQ("Tabel: 'X' OR TABLENAME<>'' is niet in de administratie gevonden.", e.what());
    }
    EXPECT_EQ(0, Counter("ARTIKEL"));
    EXPECT_EQ(0, Counter("INKOOP"));
}

TEST_F(GetNewId, EmptyNameAndClosedDatabase) {
    try {
        Db.GetNewId("");
        FAIL();
    } catch (const EKolvarAssertion& e) {
        EXPECT_STREQ("TKolvarDatabase.GetNewId: TableName mag niet leeg zijn.", e.what());
    }
    Db.SetConnected(false);
    try {
        Db.GetNewId("ARTIKEL");
        // Handlers are tried in order, so the narrower type has to stand first to be told apart
        // from the general one below.
        FAIL();
    } catch (const EKolvarIbDatabaseError&) {
        FAIL() << "the general exception is expected";
    } catch (const EKolvarexception& e) {
        EXPECT_STREQ("De administratie is nog niet geopend.", e.what());
    }
    EXPECT_TRUE(Messages.Calls.empty());
}

TEST_F(GetNewId, OverflowOfTheCounterIsRaisedAndNothingCommitted) {
    // The largest 32-bit integer: one more does not fit, so the update fails and the old value
    // stays committed.
    SetCounter("INKOOP", 2147483647);
    EXPECT_THROW(Db.GetNewId("INKOOP"), EKolvarIBError);
    EXPECT_TRUE(Messages.Calls.empty());
    EXPECT_EQ(2147483647, Counter("INKOOP"));
}

// Inside the caller's read-committed transaction the draw is one request, and
// still its own: committed at once, for others to see, whatever the caller's
// transaction does after.
TEST_F(GetNewId, DrawnInsideTheCallersTransactionStayDrawnWhateverBecomesOfIt) {
    SetCounter("ARTIKEL", 10);
    TKolvarDatabase other;
    TIBTransaction otherTr;
    OpenOther(other, otherTr);
    // Reads through the second connection and therefore sees only what has been committed, not
    // what Db still has pending.
    const auto seen = [&] {
        return TKolvarIBSQL::CreateAndOpen(
                   &other, true, "SELECT LASTUSEDID FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'")
            ->Fields(0)
            .AsInteger();
    };
    Tr.StartTransaction();
    TKolvarIBSQL::ExecSQLCmd(&Db, &Tr,
                             "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (1, 'X')");
    // A block returns its first number and leaves the counter at its last: from 10, five numbers
    // are 11 to 15, and the next two are 16 and 17.
    EXPECT_EQ(11, Db.GetNewIds("ARTIKEL", 5, &Tr));
    EXPECT_EQ(15, seen()) << "committed while the caller's transaction is open";
    EXPECT_EQ(16, Db.GetNewIds("artikel", 2, &Tr));
    try {
        Db.GetNewIds("X' OR TABLENAME<>'", 2, &Tr);
        ADD_FAILURE() << "no error";
    } catch (const EKolvarIbDatabaseError& e) {
        EXPECT_STREQ("Tabel: 'X' OR TABLENAME<>'' is niet in de administratie gevonden.", e.what());
    }
    ASSERT_TRUE(Tr.InTransaction());
    EXPECT_EQ(
        "X",
        TKolvarIBSQL::CreateAndOpen(&Db, &Tr, "SELECT NAAM FROM ADRESBOEK")->Fields(0).AsString())
        << "the caller's own work goes on";
    // The rollback takes back row X, while the counter keeps 10 + 5 + 2 = 17. The refused draw for
    // the unknown name added nothing.
    Tr.Rollback();
    EXPECT_EQ(17, Counter("ARTIKEL"));
    EXPECT_EQ(0, Counter("INKOOP"));
    // Not running: a transaction of its own, as without.
    EXPECT_EQ(18, Db.GetNewIds("ARTIKEL", 1, &Tr));
    // A snapshot would take another's draw since it began for a conflict: there
    // too a transaction of its own.
    TIBTransaction snapshot;
    snapshot.SetDefaultDatabase(&Db);
    snapshot.Params = {"concurrency", "nowait"};
    snapshot.StartTransaction();
    // This draw commits 19 after the snapshot began. The block of three that follows is 20 to 22,
    // which is why 22 is read at the end.
    EXPECT_EQ(19, other.GetNewId("ARTIKEL"));
    EXPECT_EQ(20, Db.GetNewIds("ARTIKEL", 3, &snapshot));
    snapshot.Rollback();
    EXPECT_EQ(22, seen());
    EXPECT_TRUE(Messages.Calls.empty());
}

// Another program holds the counter row in an open transaction.
class GetNewIdLocked : public GetNewId {
protected:
    // The uncommitted update keeps the row locked until OtherTr ends. How it ends decides the next
    // number: after a commit the counter is 100 and the next draw gives 101, after a rollback it
    // is 0 again.
    void HoldCounter() {
        OpenOther(OtherDb, OtherTr);
        OtherTr.StartTransaction();
        TKolvarIBSQL::ExecSQLCmd(&OtherDb, &OtherTr,
                                 "UPDATE REFRESHTABLE SET LASTUSEDID=100 "
                                 "WHERE TABLENAME='ARTIKEL'");
    }
    // Once allocations of Db's have met the held row, as the engine's monitoring
    // shows them (each attempt reads the counter's index, then finds the row held):
    // the holder may then let go.
    void CommitAfterConflicts() {
        int attachment = 0;
        {
            // Asks for the number of Db's own attachment, by which OtherDb then finds it in the
            // monitoring tables.
            auto q = TKolvarIBSQL::CreateAndOpen(&Db, true,
                                                 "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
            attachment = q->Fields(0).AsInteger();
        }
        const auto indexReads = [this, attachment] {
            // A transaction of its own each time: the monitoring tables are a snapshot.
            auto q = TKolvarIBSQL::CreateAndOpen(
                &OtherDb, true,
                "SELECT r.MON$RECORD_IDX_READS FROM MON$ATTACHMENTS a JOIN MON$RECORD_STATS r "
                "ON r.MON$STAT_ID=a.MON$STAT_ID WHERE a.MON$ATTACHMENT_ID=" +
                    std::to_string(attachment));
            return q->IsEmpty() ? 0 : q->Fields(0).AsInteger();
        };
        const int before = indexReads();
        // The locals are captured by value because this method returns while the thread still
        // runs. From here until the join the thread works with OtherDb and OtherTr, so a test must
        // leave both alone.
        FRelease = std::thread([this, indexReads, before] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Four more index reads than at the start mean that several attempts have met the held
            // row, so the commit arrives during a real wait. The deadline ends the loop even if no
            // attempt is made, which keeps the join from hanging.
            while (indexReads() < before + 4 && std::chrono::steady_clock::now() < deadline) {
            }
            OtherTr.Commit();
        });
    }
    // The join comes before the base class cleans up, since the thread still uses the other
    // connection. A std::thread destroyed while joinable ends the program, and the check is needed
    // because some tests do not start it.
    void TearDown() override {
        if (FRelease.joinable())
            FRelease.join();
        GetNewId::TearDown();
    }
    TKolvarDatabase OtherDb;
    TIBTransaction OtherTr;
    std::thread FRelease;
};

TEST_F(GetNewIdLocked, WithoutRetryBudgetFailsAtOnce) {
    HoldCounter();
    // With no budget the first conflict has to reach the caller, as an error that identifies
    // itself as a lock conflict.
    Db.GetNewIdRetryBudget = std::chrono::milliseconds(0);
    // The holder never lets go while it tries: a wait would never end.
    try {
        Db.GetNewId("ARTIKEL");
        ADD_FAILURE() << "no error";
    } catch (const EKolvarIBError& e) {
        EXPECT_TRUE(e.IsLockConflict()) << e.what();
        EXPECT_NE(std::string::npos, std::string(e.what()).find("conflict")) << e.what();
    }
    OtherTr.Commit();
    EXPECT_TRUE(Messages.Calls.empty());
    EXPECT_EQ(100, Counter("ARTIKEL"));
}

TEST_F(GetNewIdLocked, WaitsForAHolderThatCommitsWithinTheBudget) {
    HoldCounter();
    Db.GetNewIdRetryBudget = std::chrono::seconds(60);
    CommitAfterConflicts();
    const int id = Db.GetNewId("ARTIKEL");
    // The holder's 100 plus one. A draw based on the value from before the wait would give 1.
    EXPECT_EQ(101, id);
    EXPECT_TRUE(Messages.Calls.empty());
    EXPECT_EQ(101, Counter("ARTIKEL"));
}

TEST_F(GetNewIdLocked, InsideTheCallersTransactionWaitsForTheHolderToo) {
    HoldCounter();
    Db.GetNewIdRetryBudget = std::chrono::seconds(60);
    // Started before the holder commits, so the draw inside Tr has to pick up the 100 that is
    // committed while it waits.
    Tr.StartTransaction();
    CommitAfterConflicts();
    EXPECT_EQ(101, Db.GetNewIds("ARTIKEL", 1, &Tr));
    EXPECT_TRUE(Tr.InTransaction());
    Tr.Rollback();
    EXPECT_EQ(101, Counter("ARTIKEL"));
}

TEST_F(GetNewIdLocked, GivesUpAfterTheBudget) {
    HoldCounter();
    Db.GetNewIdRetryBudget = std::chrono::milliseconds(400);
    const auto start = std::chrono::steady_clock::now();
    try {
        Db.GetNewId("ARTIKEL");
        ADD_FAILURE() << "no error";
    } catch (const EKolvarIBError& e) {
        EXPECT_TRUE(e.IsLockConflict()) << e.what();
    }
    // The bound lies below the budget of 400 ms: it proves that the draw kept trying without
    // fixing the exact moment at which it gives up.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_TRUE(Messages.Calls.empty());
    OtherTr.Rollback();
    EXPECT_EQ(0, Counter("ARTIKEL"));
}

// Two programs, each with its own attachment, allocating for the same table at once.
TEST_F(GetNewId, ConcurrentAllocationsNeverShareAnIdentifier) {
    constexpr int kPerWorker = 300;
    std::vector<int> ids[2];
    std::string failed[2]; // an allocation that raised, in that worker
    std::atomic<int> ready{0};
    // Each worker has a connection of its own and writes to its own slot in ids and failed, so
    // only the atomic counter is shared between the threads.
    auto work = [&](int w) {
        TKolvarDatabase db;
        TIBTransaction tr;
        OpenOther(db, tr);
        // Uniqueness is what counts here; on a loaded machine a short retry budget
        // could run out.
        db.GetNewIdRetryBudget = std::chrono::seconds(30);
        // Both workers report in once connected and then wait for each other, so that their loops
        // overlap instead of one being done before the other has a connection.
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
        // An exception that left the thread function would end the whole program, so its text is
        // kept and checked after the joins.
        try {
            for (int i = 0; i < kPerWorker; ++i)
                ids[w].push_back(db.GetNewId("INKOOP"));
        } catch (const std::exception& e) {
            failed[w] = e.what();
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(failed[0], "");
    EXPECT_EQ(failed[1], "");
    std::set<int> all;
    for (const auto& v : ids)
        for (int id : v) {
            EXPECT_GT(id, 0);
            EXPECT_TRUE(all.insert(id).second) << "identifier " << id << " handed out twice";
        }
    // Two workers with 300 draws each give 600 different numbers, and the highest has to be the
    // committed counter.
    EXPECT_EQ(2u * kPerWorker, all.size());
    EXPECT_EQ(*all.rbegin(), Counter("INKOOP"));
    // Numbers taken by the other worker leave gaps, but within one worker each draw comes after
    // the one before, so they still rise.
    EXPECT_TRUE(std::is_sorted(ids[0].begin(), ids[0].end()));
}
