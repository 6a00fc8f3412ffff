// Identifiers the run draws: a failed allocation is shown once by the program,
// with the database's own words, and the run goes on without the identifier.

#include "NewIds.h"
#include "AppTestSupport.h"

#include <functional>

namespace {

// These tests exercise identifier allocation against a test database, with a second connection
// standing in for another workstation. A failed allocation must return -1 and leave one message
// window holding a fixed Dutch sentence, with the cause in its details. A wrong count or a closed
// database must come out as an exception with no window at all. The last test follows the same
// failure through the address book, where the message has to precede the caller's own exception.
const char* const kNoId = "Het is niet mogelijk om een id voor de administratie te krijgen.";

TEST(NewIds, AFailedAllocationIsShownOnceWithTheDatabasesWords) {
    const struct {
        const char* name;
        const char* table;
        std::function<void(TestInstallation::Peer& holder)> setup;
        std::function<bool(const std::string& details)> details;
    } cases[] = {
        {"no counter row", "Onbekend", [](TestInstallation::Peer&) {},
         [](const std::string& d) {
             return d == "Tabel: 'Onbekend' is niet in de administratie gevonden.";
         }},
        {"counter held by another workstation", "ARTIKEL",
         [](TestInstallation::Peer& holder) {
             // The transaction stays open on purpose: the update changes no value, yet its
             // uncommitted row version makes an update from any other connection conflict.
             holder.Tr.StartTransaction();
             TKolvarIBSQL::ExecSQLCmd(&holder.Db, &holder.Tr,
                                      "UPDATE REFRESHTABLE SET LASTUSEDID=LASTUSEDID "
                                      "WHERE TABLENAME='ARTIKEL'");
         },
         [](const std::string& d) { return d.find("conflict") != std::string::npos; }},
        {"counter at its end", "INKOOP",
         [](TestInstallation::Peer& holder) {
             // 2147483647 is the largest signed 32-bit value, so drawing even one more identifier
             // overflows the counter.
             holder.Exec("UPDATE REFRESHTABLE SET LASTUSEDID=2147483647 "
                         "WHERE TABLENAME='INKOOP'");
         },
         [](const std::string& d) { return d.find("numeric overflow") != std::string::npos; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation inst;
        TestInstallation::Peer holder = inst.Connect();
        TestInstallation::Peer p = inst.Connect();
        // With no time to retry, the held counter fails at once instead of the call waiting for a
        // holder that never lets go within the test.
        p.Db.GetNewIdRetryBudget = std::chrono::milliseconds(0);
        c.setup(holder);
        ShownMessages shown;
        EXPECT_EQ(NewIdsOrMessage(p.Db, c.table, 1), -1);
        ASSERT_EQ(shown.Windows.size(), 1u);
        EXPECT_EQ(shown.Windows[0].Kind, TKolvarMessageKind::Foutmelding);
        EXPECT_EQ(shown.Windows[0].Message, kNoId);
        EXPECT_TRUE(c.details(shown.Windows[0].Details)) << shown.Windows[0].Details;
    }
}

TEST(NewIds, WhatIsNoFailedAllocationIsNotShown) {
    TestInstallation inst;
    TestInstallation::Peer p = inst.Connect();
    ShownMessages shown;
    EXPECT_EQ(NewIdOrMessage(p.Db, "ADRESBOEK"), 1);
    // A block is answered with its first number: after 1 was drawn above, three more are 2 to 4,
    // and the result is 2.
    EXPECT_EQ(NewIdsOrMessage(p.Db, "ADRESBOEK", 3), 2);
    EXPECT_THROW(NewIdsOrMessage(p.Db, "ADRESBOEK", 0), EKolvarAssertion);
    // A closed database is a caller's mistake, not a failed allocation, so it must surface as an
    // exception.
    p.Db.SetConnected(false);
    try {
        NewIdOrMessage(p.Db, "ADRESBOEK");
        FAIL() << "no error";
    } catch (const EKolvarexception& e) {
        EXPECT_STREQ(e.what(), "De administratie is nog niet geopend.");
    }
    EXPECT_TRUE(shown.Windows.empty());
    p.Db.SetConnected(true);
}

// The caller says what the failure means for its own work, after the message.
TEST(NewIds, ASupplierWithoutAnIdentifierIsRefusedAfterTheMessage) {
    TestInstallation inst;
    TestInstallation::Peer holder = inst.Connect();
    holder.Tr.StartTransaction();
    TKolvarIBSQL::ExecSQLCmd(&holder.Db, &holder.Tr,
                             "UPDATE REFRESHTABLE SET LASTUSEDID=LASTUSEDID "
                             "WHERE TABLENAME='ADRESBOEK'");
    ShownMessages shown;
    TImportRun run;
    run.FENLODatabase.GetNewIdRetryBudget = std::chrono::milliseconds(0);
    run.trFENLO.StartTransaction();
    try {
        run.AddressBook().FindOrAddSupplier("Aesculaap");
        ADD_FAILURE() << "no error";
    } catch (const EKolvarexception& e) {
        EXPECT_STREQ(e.what(), "Leverancier Aesculaap kan niet aan het adresboek worden "
                               "toegevoegd: er is geen nieuw id beschikbaar.");
        // Checked inside the handler, this proves the order: the window was already there when the
        // exception arrived. The same count after the rollback shows that nothing was added later.
        ASSERT_EQ(shown.Windows.size(), 1u) << "shown before the refusal";
    }
    run.trFENLO.Rollback();
    ASSERT_EQ(shown.Windows.size(), 1u);
    EXPECT_EQ(shown.Windows[0].Message, kNoId);
    EXPECT_NE(shown.Windows[0].Details.find("conflict"), std::string::npos)
        << shown.Windows[0].Details;
}

} // namespace
