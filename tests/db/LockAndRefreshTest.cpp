// Removal of this program's lock rows.
#include "DbTestSupport.h"
#include "KolvarLockAndRefresh.h"

// Checks what TKolvarAppLockAndRefresh removes from LOCKTABLE, when it sends nothing at all, and
// what its destruction does. SetUp leaves three lock rows, two for owner 5 and one for owner 8, so
// a delete for owner 5 leaves one row and a delete not sent leaves three. Dropping the table turns
// a statement that is sent into an error, which makes even a needless one visible.
class LockAndRefresh : public FenloDbTest {
protected:
    void SetUp() override {
        FenloDbTest::SetUp();
        for (int i = 1; i <= 3; ++i)
            TKolvarIBSQL::ExecSQLCmdInOwnTransaction(
                &Db, "INSERT INTO LOCKTABLE (LOCKTABLE_ID, TABLENAME, RECORD_ID, LOCKEDBY_ID) "
                     "VALUES (" +
                         std::to_string(i) + ", 'ARTIKEL', 1, " + std::to_string(i == 3 ? 8 : 5) +
                         ")");
    }
    int Rows() { return ReadOne("SELECT COUNT(*) FROM LOCKTABLE").AsInteger(); }
    // Without the table any statement sent would fail.
    void DropLockTable() { TKolvarIBSQL::ExecSQLCmdInOwnTransaction(&Db, "DROP TABLE LOCKTABLE"); }
};

TEST_F(LockAndRefresh, StartsEmpty) {
    TKolvarAppLockAndRefresh lr;
    EXPECT_FALSE(lr.Locked);
    EXPECT_FALSE(lr.Active);
    EXPECT_EQ(-1, lr.LockedById);
    EXPECT_EQ(0, lr.TableRefreshList->Count());
    EXPECT_EQ(0, lr.DatabaseRefreshTableList->Count());
    EXPECT_EQ(nullptr, lr.Database);
}

TEST_F(LockAndRefresh, ResetDeletesOnlyThisProgramsRows) {
    TKolvarAppLockAndRefresh lr;
    lr.Database = &Db;
    lr.LockedById = 5;
    lr.Locked = true;
    lr.Active = true;
    lr.TableRefreshList->Add(std::make_unique<TKolvarRefreshEntry>());
    lr.DatabaseRefreshTableList->Add(std::make_unique<TKolvarRefreshEntry>());
    lr.Reset();
    EXPECT_EQ(1, Rows());
    EXPECT_EQ(-1, lr.LockedById);
    EXPECT_FALSE(lr.Locked);
    EXPECT_FALSE(lr.Active);
    EXPECT_EQ(nullptr, lr.Database);
    EXPECT_EQ(0, lr.TableRefreshList->Count());
    EXPECT_EQ(0, lr.DatabaseRefreshTableList->Count());
}

TEST_F(LockAndRefresh, NoOwnerNumberOrNoConnectionSendsNothing) {
    DropLockTable();
    TKolvarAppLockAndRefresh lr;
    lr.Database = &Db;
    lr.Reset(); // LockedById -1
    // Reset has cleared Database, so it is assigned again before each call. Otherwise the next one
    // would be skipped for want of a database and say nothing about the owner number.
    lr.Database = &Db;
    lr.LockedById = 0;
    lr.Reset();
    // Now the owner number is valid and the connection is what is lacking: no statement goes out,
    // yet the number is still reset to -1.
    Db.SetConnected(false);
    lr.Database = &Db;
    lr.LockedById = 5;
    lr.Reset();
    EXPECT_EQ(-1, lr.LockedById);
}

TEST_F(LockAndRefresh, FailedDeleteKeepsTheState) {
    DropLockTable();
    TKolvarAppLockAndRefresh lr;
    lr.Database = &Db;
    lr.LockedById = 5;
    lr.Locked = true;
    lr.TableRefreshList->Add(std::make_unique<TKolvarRefreshEntry>());
    // The delete comes before the clearing, so its failure leaves owner number, flag and list as
    // they were. Active stays false here, which keeps the destructor from trying the same delete
    // again.
    EXPECT_THROW(lr.Reset(), EKolvarIBError);
    EXPECT_EQ(5, lr.LockedById);
    EXPECT_TRUE(lr.Locked);
    EXPECT_EQ(1, lr.TableRefreshList->Count());
}

TEST_F(LockAndRefresh, DestructionResetsOnlyWhenActive) {
    {
        // The inner blocks end each object's life within the test. With Active false the rows stay
        // at 3; with it true the destructor does what Reset does and 1 is left.
        TKolvarAppLockAndRefresh lr;
        lr.Database = &Db;
        lr.LockedById = 5;
    }
    EXPECT_EQ(3, Rows());
    {
        TKolvarAppLockAndRefresh lr;
        lr.Database = &Db;
        lr.LockedById = 5;
        lr.Active = true;
    }
    EXPECT_EQ(1, Rows());
}
