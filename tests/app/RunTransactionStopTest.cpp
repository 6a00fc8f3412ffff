// The stops that come once the run's transaction has begun (another run holds the
// database, a list from a folder would mark too many articles expired) come before
// its preparation: the marks and empty texts that the preparation clears are
// still there afterwards, though the transaction is committed when the window closes.

#include "AppTestSupport.h"

#include <optional>

namespace fs = std::filesystem;

TEST(RunTransactionStop, LeavesWhatThePreparationWouldClear) {
    const auto full = EmbeddedList(*FindListSpec("aesc")).Lines;
    const struct {
        const char* name;
        bool holdRunLock;
        std::string message; // its start
    } cases[] = {
        {"another run holds the database", true, TImportRun::kAnotherRunText},
        {"the list would mark too many articles expired", false,
         "De lijst aesc.txt zou 141 van de 200 Aesculaap-artikelen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation inst;
        StateHome state(inst.Root / "state");
        TestInstallation::Peer p = inst.Connect();
        // The first 200 articles of the full list, each as the preparation would
        // change it.
        for (int i = 0; i < 200; ++i)
            p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, VERVALLEN, ISGEWIJZIGD, MEMO, "
                   "ETIKETTEKST, BIJSLUITERMEMO, WAARSCHUWINGMEMO) VALUES (" +
                   std::to_string(1000 + i) + ", 3, " +
                   std::to_string(ListLineNummer(TListKind::Aesculaap, full[i])) +
                   ", 0, 1, '', '', '', '')");
        const auto before = RunContents(p);
        std::optional<TestInstallation::Peer> running;
        std::unique_ptr<TKolvarIBSQL> lock;
        if (c.holdRunLock) {
            running.emplace(inst.DbFile());
            running->Tr.StartTransaction();
            lock = TKolvarIBSQL::CreateAndOpen(&running->Db, &running->Tr, TImportRun::kRunLockSQL);
        }
        {
            ShownMessages shown;
            RunAndWindow rw;
            TImportRun& run = rw.Run;
            THoofdscherm& w = rw.Window;
            run.SetSupplierLists(std::make_shared<TSupplierListFolder>(
                fs::path(KOLVAR_TEST_LISTS) / "truncated",
                std::shared_ptr<const ISupplierListProvider>(NoLists())));
            ASSERT_TRUE(RunUntilClosed(w));
            EXPECT_FALSE(run.Completed());
            ASSERT_EQ(shown.Windows.size(), 1u);
            EXPECT_TRUE(shown.Windows[0].Message.starts_with(c.message))
                << shown.Windows[0].Message;
        }
        lock.reset();
        running.reset();
        EXPECT_TRUE(RunContents(p) == before) << "the database changed";
        EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE ISGEWIJZIGD=1 AND MEMO='' AND "
                        "ETIKETTEKST='' AND BIJSLUITERMEMO='' AND WAARSCHUWINGMEMO=''"),
                  "200");
    }
}
