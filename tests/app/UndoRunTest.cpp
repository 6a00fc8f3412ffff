// An undo (--herstel) puts back what one run changed, where no one has changed
// it since, and refuses files it cannot trust without changing anything.

#include "../Required.h"
#include "RunTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every row of the run's tables, keyed by table and key, without the marks of
// who changed a row when: an undo records itself there.
std::map<std::string, std::vector<std::string>> Contents(TestInstallation::Peer& p) {
    std::map<std::string, std::vector<std::string>> all;
    for (const char* table : {"ARTIKEL", "INKOOP", "ADRESBOEK"}) {
        std::string columns;
        for (auto& r : p.Rows(std::string("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                          "WHERE RDB$RELATION_NAME='") +
                              table +
                              "' AND RDB$FIELD_NAME NOT IN ('GEMUTEERDOP', 'GEMUTEERDDOOR_ID') "
                              "ORDER BY RDB$FIELD_POSITION"))
            columns += (columns.empty() ? "" : ", ") + r[0];
        for (auto& r : p.Rows("SELECT " + columns + " FROM " + table + " ORDER BY 1"))
            all[std::string(table) + " " + r[0]] = r;
    }
    return all;
}

// The keys whose rows differ between two contents, either way.
std::set<std::string> Differing(const std::map<std::string, std::vector<std::string>>& a,
                                const std::map<std::string, std::vector<std::string>>& b) {
    std::set<std::string> keys;
    for (const auto& [k, r] : a)
        if (auto it = b.find(k); it == b.end() || it->second != r)
            keys.insert(k);
    for (const auto& [k, r] : b)
        if (!a.count(k))
            keys.insert(k);
    return keys;
}

std::string RefreshNumber(TestInstallation::Peer& p) {
    return p.One("SELECT UNIQUENUMBER FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'");
}

struct Outcome {
    bool Completed = false;
    std::size_t Refused = 0;
    std::filesystem::path Log, ChangeList, Undo;
    std::vector<std::string> Messages;
    std::string LogText;
};

// A run of the lists (all built-in ones when none are given), or an undo of FILE.
Outcome RunOnce(std::shared_ptr<const ISupplierListProvider> lists = nullptr,
                const std::filesystem::path& undo = {}, bool dryRun = false,
                const std::function<void(TImportRun&, RecordingObserver&)>& during = {}) {
    TImportRun run;
    if (lists)
        run.SetSupplierLists(std::move(lists));
    if (!undo.empty())
        run.SetUndo(undo);
    run.SetDryRun(dryRun);
    RecordingObserver seen;
    if (during)
        during(run, seen);
    run.Execute(seen);
    run.Disconnect();
    Outcome o;
    o.Completed = run.Completed();
    o.Refused = run.UndoRefused();
    o.Log = run.Log.Path();
    o.ChangeList = run.ChangeListPath();
    o.Undo = std::filesystem::exists(run.UndoPath()) ? run.UndoPath() : std::filesystem::path();
    o.Messages = seen.Texts("message");
    o.LogText = ReadFile(o.Log);
    return o;
}

Outcome Undo(const std::filesystem::path& file, bool dryRun = false) {
    return RunOnce(nullptr, file, dryRun);
}

std::shared_ptr<TestLists> SmallLists() {
    return std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
        {"aesc",
         {"7001;Zalf;1;2,50;1;01;Geen", "7002;Pasta;1;3,50;1;01;Geen",
          "7003;Druppels;1;4,75;1;01;Geen", "7004;Tabletten;1;9,10;1;01;Geen"}}});
}

class UndoRun : public ::testing::Test {
protected:
    UndoRun() : Inst(Options()), State(Inst.Root / "state"), Printer(A4Printer()) {}
    static TFenloTestDbOptions Options() {
        TFenloTestDbOptions o;
        o.SeedArticles = 9;
        o.DeviatingArticles = DeviatingArticlesFromAesculaap(3);
        return o;
    }
    TestInstallation Inst;
    StateHome State;
    PrinterForTest Printer;
    ShownMessages Shown;
};

// The built-in lists on a new database (every article new), then again after
// the prices moved (every article updated): each undo gives the rows back.
TEST_F(UndoRun, PutsBackAFirstAndASecondRunColumnForColumn) {
    for (const char* which : {"first", "second"}) {
        SCOPED_TRACE(which);
        auto p = Inst.Connect();
        if (std::string(which) == "second")
            p.Exec("UPDATE ARTIKEL SET INKOOPPRIJS=INKOOPPRIJS+1, MEMO='' WHERE BRON IN (1, 3, 6)");
        const auto before = Contents(p);
        const std::string refresh = RefreshNumber(p);
        const Outcome run = RunOnce();
        ASSERT_TRUE(run.Completed) << run.LogText;
        ASSERT_FALSE(run.Undo.empty());
        auto q = Inst.Connect();
        const auto afterRun = Contents(q);
        ASSERT_GT(Differing(before, afterRun).size(), 39000u);

        const Outcome undo = Undo(run.Log);
        ASSERT_TRUE(undo.Completed) << undo.LogText;
        EXPECT_EQ(undo.Refused, 0u) << undo.LogText;
        auto r = Inst.Connect();
        const auto afterUndo = Contents(r);
        const auto left = Differing(before, afterUndo);
        EXPECT_TRUE(left.empty()) << left.size() << " rows differ, the first " << *left.begin();
        // Other workstations reload, and the undo says who changed the articles when.
        EXPECT_NE(RefreshNumber(r), refresh);
        EXPECT_EQ(r.One("SELECT COUNT(*) FROM ARTIKEL WHERE GEMUTEERDDOOR_ID IS NOT NULL"), "0");
        EXPECT_TRUE(Has(undo.LogText, "Klaar: de run " + run.Log.stem().string() + " is hersteld."))
            << undo.LogText;
        // The change list names every article it put back or removed.
        const std::string csv = ReadFile(undo.ChangeList);
        EXPECT_TRUE(Has(csv, std::string(";") +
                                 (std::string(which) == "first" ? "verwijderd" : "hersteld") + ";"))
            << csv.substr(0, 500);
        EXPECT_FALSE(Has(csv, ";geweigerd;"));
        EXPECT_TRUE(Shown.Errors.empty());
        EXPECT_TRUE(undo.Messages.empty());
    }
}

// The keys of the rows a run's undo file names, as Contents keys them.
std::set<std::string> RowsOf(const std::filesystem::path& undoFile) {
    std::set<std::string> keys;
    std::istringstream in(ReadFile(undoFile));
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("rij\t"))
            continue;
        const std::size_t table = 4, op = line.find('\t', table) + 1, id = op + 2;
        keys.insert(line.substr(table, op - 1 - table) + " " +
                    line.substr(id, line.find('\t', id) - id));
    }
    return keys;
}

// Two runs, then the undo of the first: what the second run wrote stays as the
// second run left it, and the rest of the first run is put back.
TEST_F(UndoRun, RowsALaterRunChangedAreRefusedAndKeepItsValues) {
    auto p = Inst.Connect();
    const auto beforeFirst = Contents(p);
    const Outcome first = RunOnce(SmallLists());
    ASSERT_TRUE(first.Completed);
    // The second run writes these articles' prices back to the list's.
    p.Exec("UPDATE ARTIKEL SET INKOOPPRIJS=INKOOPPRIJS+1 WHERE BRON=3 AND NUMMER IN (7001, 7003)");
    const Outcome second = RunOnce(SmallLists());
    ASSERT_TRUE(second.Completed);
    const std::set<std::string> bySecond = RowsOf(second.Undo);
    const std::set<std::string> byFirst = RowsOf(first.Undo);
    ASSERT_GE(bySecond.size(), 2u);
    auto q = Inst.Connect();
    const auto afterSecond = Contents(q);
    const std::string stamps = "SELECT ARTIKEL_ID, GEMUTEERDOP FROM ARTIKEL ORDER BY 1";
    const Rows stampsAfterSecond = q.Rows(stamps);

    const Outcome undo = Undo(first.Log);
    ASSERT_TRUE(undo.Completed) << undo.LogText;
    auto r = Inst.Connect();
    const auto now = Contents(r);
    std::size_t kept = 0, putBack = 0;
    for (const std::string& key : byFirst) {
        if (bySecond.count(key)) {
            ++kept;
            EXPECT_EQ(now.at(key), afterSecond.at(key)) << key;
            EXPECT_TRUE(Has(undo.LogText, "Geweigerd: " + key + " ")) << key;
        } else if (!key.starts_with("ADRESBOEK")) {
            ++putBack;
            const auto was = beforeFirst.find(key);
            if (was == beforeFirst.end()) {
                EXPECT_EQ(now.count(key), 0u) << key;
            } else {
                EXPECT_EQ(now.at(key), was->second) << key;
            }
        }
    }
    EXPECT_GE(kept, 2u);
    EXPECT_GE(putBack, 3u);
    // The kept articles still carry the second run's mark; the new supplier
    // they refer to stays too.
    const Rows stampsNow = r.Rows(stamps);
    for (const auto& row : stampsAfterSecond) {
        if (bySecond.count("ARTIKEL " + row[0])) {
            EXPECT_NE(std::find(stampsNow.begin(), stampsNow.end(), row), stampsNow.end());
        }
    }
    EXPECT_GE(undo.Refused, kept);
    EXPECT_TRUE(Has(undo.LogText, "hersteld, met geweigerde rijen")) << undo.LogText;
    const std::string csv = ReadFile(undo.ChangeList);
    EXPECT_TRUE(Has(csv, "3;7001;Zalf;geweigerd;")) << csv;
    EXPECT_TRUE(Has(csv, ";hersteld;")) << csv;
}

// Another workstation edits articles after the run, and holds one while the
// undo runs: those are refused and keep that workstation's values.
TEST_F(UndoRun, AWritingWorkstationKeepsWhatItChanged) {
    auto p = Inst.Connect();
    p.Exec("UPDATE ARTIKEL SET MEMO='' WHERE BRON=3");
    const auto before = Contents(p);
    const Outcome run = RunOnce(SmallLists());
    ASSERT_TRUE(run.Completed);
    p.Exec("UPDATE ARTIKEL SET VERKOOPPRIJS=99.99 WHERE BRON=3 AND NUMMER=7002");
    auto holder = Inst.Connect();
    holder.Tr.StartTransaction();
    const std::string held = holder.One("SELECT FIRST 1 ARTIKEL_ID FROM ARTIKEL WHERE BRON=3 AND "
                                        "NUMMER NOT BETWEEN 7001 AND 7004 ORDER BY ARTIKEL_ID");
    TKolvarIBSQL::ExecSQLCmd(&holder.Db, &holder.Tr,
                             "UPDATE ARTIKEL SET MEMO='bezig' WHERE ARTIKEL_ID=" + held);

    const Outcome undo = Undo(run.Log);
    holder.Tr.Rollback();
    ASSERT_TRUE(undo.Completed) << undo.LogText;
    // The two articles, and the new supplier the edited one still refers to.
    EXPECT_EQ(undo.Refused, 3u) << undo.LogText;
    EXPECT_TRUE(Has(undo.LogText, "in gebruik op een andere werkplek")) << undo.LogText;
    EXPECT_TRUE(Has(undo.LogText, "sinds de run gewijzigd")) << undo.LogText;
    auto q = Inst.Connect();
    EXPECT_EQ(q.One("SELECT VERKOOPPRIJS FROM ARTIKEL WHERE BRON=3 AND NUMMER=7002"), "99.99");
    // The held article is as the run left it; the rest as before the run.
    const auto left = Differing(before, Contents(q));
    EXPECT_EQ(left.count("ARTIKEL " + held), 1u);
    EXPECT_EQ(q.One("SELECT MEMO FROM ARTIKEL WHERE ARTIKEL_ID=" + held), "<null>");
    EXPECT_EQ(q.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND NUMMER IN (7001, 7003, 7004)"),
              "0");
}

// A new article that something now refers to is marked expired; a new address
// that an article refers to stays.
TEST_F(UndoRun, NewRowsThatSomethingRefersToAreKept) {
    auto p = Inst.Connect();
    const auto before = Contents(p);
    const Outcome run = RunOnce(SmallLists());
    ASSERT_TRUE(run.Completed);
    const std::string article =
        p.One("SELECT ARTIKEL_ID FROM ARTIKEL WHERE BRON=3 AND NUMMER=7004");
    const std::string supplier =
        p.One("SELECT ADRESBOEK_ID FROM ARTIKEL WHERE ARTIKEL_ID=" + article);
    const bool newSupplier = !before.count("ADRESBOEK " + supplier);
    // A purchase row of the practice's own, and an article of its own from the new supplier.
    p.Exec("INSERT INTO INKOOP (INKOOP_ID, ARTIKEL_ID, AANTAL, INKOOPPRIJS) VALUES (990001, " +
           article + ", 5, 1.00)");
    p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, ADRESBOEK_ID, VERVALLEN) VALUES "
           "(990001, 0, 1, " +
           supplier + ", 0)");

    const Outcome undo = Undo(run.Log);
    ASSERT_TRUE(undo.Completed) << undo.LogText;
    auto q = Inst.Connect();
    EXPECT_EQ(q.One("SELECT VERVALLEN FROM ARTIKEL WHERE ARTIKEL_ID=" + article), "1");
    EXPECT_EQ(q.One("SELECT COUNT(*) FROM ARTIKEL WHERE BRON=3 AND NUMMER IN (7001, 7002, 7003)"),
              "0");
    EXPECT_EQ(q.One("SELECT COUNT(*) FROM INKOOP WHERE INKOOP_ID=990001"), "1");
    const std::string csv = ReadFile(undo.ChangeList);
    EXPECT_TRUE(Has(csv, "3;7004;Tabletten;vervallen in plaats van verwijderd;")) << csv;
    if (newSupplier) {
        EXPECT_EQ(q.One("SELECT COUNT(*) FROM ADRESBOEK WHERE ADRESBOEK_ID=" + supplier), "1");
        EXPECT_TRUE(
            Has(undo.LogText, "Geweigerd: ADRESBOEK " + supplier + ": er wordt nog naar verwezen."))
            << undo.LogText;
    }
}

// The second undo of a run is refused; the undo of the undo gives the run back.
TEST_F(UndoRun, TwiceIsRefusedAndTheUndoOfTheUndoGivesTheRunBack) {
    const Outcome run = RunOnce(SmallLists());
    ASSERT_TRUE(run.Completed);
    auto p = Inst.Connect();
    const auto afterRun = Contents(p);
    const Outcome undo = Undo(run.ChangeList);
    ASSERT_TRUE(undo.Completed) << undo.LogText;
    ASSERT_FALSE(undo.Undo.empty());
    auto q = Inst.Connect();
    const auto afterUndo = Contents(q);

    const Outcome again = Undo(run.Undo);
    EXPECT_FALSE(again.Completed);
    ASSERT_EQ(again.Messages.size(), 1u);
    EXPECT_TRUE(Has(again.Messages[0], "Deze run is al hersteld")) << again.Messages[0];
    EXPECT_TRUE(Has(again.Messages[0], undo.Log.stem().string())) << again.Messages[0];
    EXPECT_TRUE(again.Undo.empty());
    auto r = Inst.Connect();
    EXPECT_TRUE(Contents(r) == afterUndo);

    const Outcome redo = Undo(undo.Log);
    ASSERT_TRUE(redo.Completed) << redo.LogText;
    EXPECT_EQ(redo.Refused, 0u);
    auto s = Inst.Connect();
    const auto left = Differing(afterRun, Contents(s));
    EXPECT_TRUE(left.empty()) << *left.begin();
}

// A run that took purchase rows away: its undo puts them back with their
// identifiers, and the undo of that undo takes them away again.
TEST_F(UndoRun, TheUndoOfAnUndoThatPutRowsBackTakesThemAwayAgain) {
    auto p = Inst.Connect();
    const std::string article = p.One("SELECT FIRST 1 ARTIKEL_ID FROM ARTIKEL WHERE BRON=1");
    ASSERT_FALSE(article.empty());
    p.Exec("INSERT INTO INKOOP (INKOOP_ID, ARTIKEL_ID, AANTAL, INKOOPPRIJS) VALUES (900001, " +
           article + ", 6, 12.34)");
    const auto before = Contents(p);
    const Outcome run = RunOnce(SmallLists());
    ASSERT_TRUE(run.Completed) << run.LogText;
    auto q = Inst.Connect();
    ASSERT_EQ(q.One("SELECT COUNT(*) FROM INKOOP WHERE INKOOP_ID=900001"), "0");
    const auto afterRun = Contents(q);

    const Outcome undo = Undo(run.Log);
    ASSERT_TRUE(undo.Completed) << undo.LogText;
    EXPECT_EQ(undo.Refused, 0u) << undo.LogText;
    auto r = Inst.Connect();
    EXPECT_EQ(r.One("SELECT AANTAL FROM INKOOP WHERE INKOOP_ID=900001"), "6");
    const auto putBack = Differing(before, Contents(r));
    EXPECT_TRUE(putBack.empty()) << *putBack.begin();

    const Outcome redo = Undo(undo.Log);
    ASSERT_TRUE(redo.Completed) << redo.LogText;
    EXPECT_EQ(redo.Refused, 0u) << redo.LogText;
    auto s = Inst.Connect();
    const auto left = Differing(afterRun, Contents(s));
    EXPECT_TRUE(left.empty()) << *left.begin();
}

// Files it cannot trust are refused with the reason, and nothing changes.
TEST_F(UndoRun, RefusesAFileItCannotTrustAndChangesNothing) {
    const Outcome run = RunOnce(SmallLists());
    ASSERT_TRUE(run.Completed);
    const Outcome trial = RunOnce(SmallLists(), {}, true);
    ASSERT_TRUE(trial.Completed);
    const std::string text = ReadFile(run.Undo);
    const std::filesystem::path dir = Inst.Root / "files";
    std::filesystem::create_directories(dir);

    const std::filesystem::path foreign = dir / "andere-database.herstel";
    {
        TestInstallation other(Options());
        StateHome otherState(other.Root / "state");
        const Outcome elsewhere = RunOnce(SmallLists());
        ASSERT_TRUE(elsewhere.Completed);
        std::filesystem::copy_file(elsewhere.Undo, foreign);
    }
    setenv("KOLVAR_REGISTRY", Inst.RegistryFile().c_str(), 1);

    std::string changed = text;
    const std::size_t row = changed.find("\nrij\t");
    changed[changed.find("\ti7002\t", row) + 5] = '9';
    const std::string uncommitted = text.substr(0, text.rfind("vastgelegd\n"));
    const struct {
        const char* name;
        std::string contents; // empty: the file is used as it is
        std::filesystem::path file;
        const char* message;
    } cases[] = {
        {"truncated", text.substr(0, text.size() / 2), {}, "Het herstelbestand is onvolledig"},
        {"a changed byte", changed, {}, "beschadigd of bewerkt: de controlesom klopt niet"},
        {"not committed", uncommitted, {}, "hoort bij een run die niet is vastgelegd"},
        {"not an undo file", "Bron;Nummer\r\n", {}, "Dit is geen herstelbestand"},
        {"another database", {}, foreign, "hoort bij een andere database"},
        {"a trial run's log", {}, trial.Log, "Dit is een proefrun"},
        {"missing", {}, dir / "weg.herstel", "bestaat niet"},
    };
    auto p = Inst.Connect();
    const auto before = Contents(p);
    const std::string refresh = RefreshNumber(p);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path file = c.file;
        if (file.empty()) {
            file = dir / (std::string(c.name) + ".herstel");
            WriteFile(file, c.contents);
        }
        const Outcome undo = Undo(file);
        EXPECT_FALSE(undo.Completed);
        ASSERT_EQ(undo.Messages.size(), 1u);
        EXPECT_TRUE(Has(undo.Messages[0], c.message)) << undo.Messages[0];
        EXPECT_TRUE(Has(undo.LogText, "Er is niets veranderd.")) << undo.LogText;
        EXPECT_TRUE(undo.Undo.empty());
        auto q = Inst.Connect();
        EXPECT_TRUE(Contents(q) == before);
        EXPECT_EQ(RefreshNumber(q), refresh);
    }
    // The file of the run itself is still good.
    EXPECT_EQ(ReadFile(run.Undo), text);
}

// A row is read again when it is put back: a file changed after it was checked
// is noticed then, and the undo fails instead of applying what it did not check.
TEST_F(UndoRun, AFileChangedWhileItIsPutBackIsNoticed) {
    const Outcome run = RunOnce(SmallLists());
    ASSERT_TRUE(run.Completed);
    const std::unique_ptr<TUndoFile> file = TUndoFile::Read(run.Undo);
    const TUndoTable& artikel = file->Tables.at(0);
    ASSERT_EQ(artikel.Name, "ARTIKEL");
    ASSERT_FALSE(artikel.Rows.empty());
    const TUndoRow& row = artikel.Rows.front();
    EXPECT_FALSE(file->Load(artikel, row).After.empty());
    std::string text = ReadFile(run.Undo);
    const std::size_t at = row.Offset + row.Length - 2;
    text[at] = text[at] == '1' ? '2' : '1';
    // The same file, changed in place.
    std::fstream(run.Undo, std::ios::in | std::ios::out | std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_THROW(file->Load(artikel, row), EKolvarexception);
}

// A stop in the middle of an undo leaves the database as it was before it, the
// run's file unmarked and no undo file of its own; a trial undo changes nothing.
TEST_F(UndoRun, AStoppedOrTrialUndoLeavesEverythingAsItWas) {
    const Outcome run = RunOnce();
    ASSERT_TRUE(run.Completed);
    auto p = Inst.Connect();
    const auto afterRun = RunContents(p);
    const std::string file = ReadFile(run.Undo);

    const Outcome stopped =
        RunOnce(nullptr, run.Log, false, [](TImportRun& r, RecordingObserver& o) {
            o.OnPoll = [&r, &o] {
                const auto progress = o.Texts("progress");
                if (!progress.empty() && progress.back().size() >= 17 &&
                    progress.back() >= "Herstellen (20000)")
                    r.RequestStop();
            };
        });
    EXPECT_FALSE(stopped.Completed);
    EXPECT_TRUE(Has(stopped.LogText, "Teruggedraaid: het venster werd gesloten tijdens "))
        << stopped.LogText;
    EXPECT_TRUE(stopped.Undo.empty());
    const Outcome trial = Undo(run.Log, true);
    EXPECT_TRUE(trial.Completed);
    EXPECT_TRUE(trial.Undo.empty());
    EXPECT_TRUE(Has(ReadFile(trial.ChangeList), ";verwijderd;"));
    auto q = Inst.Connect();
    EXPECT_TRUE(RunContents(q) == afterRun);
    EXPECT_EQ(ReadFile(run.Undo), file);
    // And the undo is still possible.
    EXPECT_TRUE(Undo(run.Log).Completed);
}

// Over the network: a first and a second run put back.
TEST(UndoRunOverTheNetwork, PutsBackAFirstAndASecondRun) {
    if (!ServerDatabase::Available())
        KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback");
    TFenloTestDbOptions o;
    o.SeedArticles = 9;
    ServerDatabase server("undo", o);
    TestInstallation inst;
    server.UseFrom(inst, 3050);
    StateHome state(inst.Root / "state");
    PrinterForTest printer(A4Printer());
    for (const char* which : {"first", "second"}) {
        SCOPED_TRACE(which);
        auto p = server.Connect();
        if (std::string(which) == "second")
            p->Exec("UPDATE ARTIKEL SET INKOOPPRIJS=INKOOPPRIJS+1 WHERE BRON IN (1, 3, 6)");
        const auto before = Contents(*p);
        const Outcome run = RunOnce();
        ASSERT_TRUE(run.Completed) << run.LogText;
        const Outcome undo = Undo(run.Log);
        ASSERT_TRUE(undo.Completed) << undo.LogText;
        EXPECT_EQ(undo.Refused, 0u);
        auto q = server.Connect();
        const auto left = Differing(before, Contents(*q));
        EXPECT_TRUE(left.empty()) << left.size() << " rows differ, the first " << *left.begin();
    }
}

} // namespace
