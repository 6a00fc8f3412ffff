// The undo file a run leaves: every row it inserted, updated or deleted, with all
// columns before and after, the database it belongs to, a checksum, and the mark
// that the commit succeeded. Only a real run that committed leaves one.

#include "UndoJournal.h"
#include "RunTestSupport.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return out;
        start = tab + 1;
    }
}

// A value from the file as the test's own connection shows it.
std::string Shown(const std::string& encoded) {
    TKolvarSQLVar v;
    v.SetValue(TUndoJournal::Decode(encoded));
    return v.IsNull() ? "<null>" : v.AsString();
}

// The file read back: per table its columns, per row its kind and both sides.
struct UndoFile {
    struct Row {
        char Kind;
        std::vector<std::string> Before, After; // as Shown
    };
    std::string Text;
    std::vector<std::string> Lines;
    std::map<std::string, std::vector<std::string>> Columns;
    std::map<std::string, std::map<long long, Row>> Rows;

    explicit UndoFile(const std::filesystem::path& file) : Text(ReadFile(file)) {
        std::istringstream in(Text);
        for (std::string line; std::getline(in, line);)
            Lines.push_back(line);
        for (const std::string& line : Lines) {
            const auto f = Split(line);
            if (f[0] == "tabel")
                Columns[f[1]] = std::vector<std::string>(f.begin() + 3, f.end());
            if (f[0] != "rij")
                continue;
            Row r{f[2][0], {}, {}};
            bool after = false;
            for (std::size_t i = 4; i < f.size(); ++i) {
                if (f[i].empty()) {
                    after = true;
                    continue;
                }
                (after ? r.After : r.Before).push_back(Shown(f[i]));
            }
            Rows[f[1]][std::stoll(f[3])] = r;
        }
    }
    std::size_t Count(const std::string& table, char kind) const {
        std::size_t n = 0;
        if (auto it = Rows.find(table); it != Rows.end())
            for (const auto& [id, r] : it->second)
                n += r.Kind == kind;
        return n;
    }
};

// Every row of a table by its key, as the test's connection shows it.
std::map<long long, std::vector<std::string>>
Table(TestInstallation::Peer& p, const std::string& table, const std::string& key) {
    std::map<long long, std::vector<std::string>> out;
    for (auto& r : p.Rows("SELECT * FROM " + table + " ORDER BY " + key))
        out[std::stoll(r[0])] = r;
    return out;
}

TEST(UndoJournal, ValuesComeBackExactly) {
    using namespace std::chrono;
    const TKolvarValue values[] = {
        std::monostate{},
        std::int64_t{0},
        std::int64_t{-42},
        std::numeric_limits<std::int64_t>::max(),
        0.1,
        -1e300,
        std::string(),
        std::string("tab\there, line\nend\r and \\ backslash"),
        std::string("\xC3\xA9\xC3\xAF \xE2\x82\xAC"),
        TCurrency::FromRaw(-123456789),
        TKolvarDateTime(microseconds(1700000000123400)),
    };
    for (const TKolvarValue& v : values) {
        const std::string text = TUndoJournal::Encode(v);
        EXPECT_EQ(text.find_first_of("\t\n\r"), std::string::npos) << text;
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(TUndoJournal::Decode(text), v) << text;
    }
    for (const char* bad : {"", "x1", "i12a", "i", "c1.5", "s\\q", "s\\", "~x", "dzz"})
        EXPECT_THROW(TUndoJournal::Decode(bad), EKolvarexception) << bad;
}

class UndoFileOfARun : public ::testing::Test {
protected:
    UndoFileOfARun() : Inst(Options()), State(Inst.Root / "state"), Printer(A4Printer()) {}
    static TFenloTestDbOptions Options() {
        TFenloTestDbOptions o;
        o.SeedArticles = 9;
        o.DeviatingArticles = DeviatingArticlesFromAesculaap(3);
        return o;
    }
    // One run; its undo file, or an empty path. oneConnection: no second
    // connection to the database can be made once the run has its own.
    std::filesystem::path Run(bool dryRun = false, bool oneConnection = false) {
        TImportRun run;
        run.SetDryRun(dryRun);
        if (oneConnection)
            run.FENLODatabase.Params.push_back("no_such_parameter=1");
        RecordingObserver seen;
        run.Execute(seen);
        EXPECT_TRUE(run.Completed());
        run.Disconnect();
        return std::filesystem::exists(run.UndoPath()) ? run.UndoPath() : std::filesystem::path();
    }
    TestInstallation Inst;
    StateHome State;
    PrinterForTest Printer;
};

// The file's rows against the tables before and after the run, column for column.
void ExpectRowsOfTheRun(const UndoFile& undo, const std::string& table, const std::string& key,
                        const std::map<long long, std::vector<std::string>>& before,
                        const std::map<long long, std::vector<std::string>>& after) {
    SCOPED_TRACE(table);
    static const std::map<long long, UndoFile::Row> none;
    const auto found = undo.Rows.find(table);
    const auto& rows = found == undo.Rows.end() ? none : found->second;
    std::size_t changed = 0;
    for (const auto& [id, row] : after) {
        const auto was = before.find(id);
        if (was != before.end() && was->second == row)
            continue;
        ++changed;
        const auto it = rows.find(id);
        ASSERT_NE(it, rows.end()) << key << " " << id;
        EXPECT_EQ(it->second.Kind, was == before.end() ? 'I' : 'U') << id;
        EXPECT_EQ(it->second.After, row) << id;
        if (was != before.end()) {
            EXPECT_EQ(it->second.Before, was->second) << id;
        }
    }
    for (const auto& [id, row] : before)
        if (!after.count(id)) {
            ++changed;
            const auto it = rows.find(id);
            ASSERT_NE(it, rows.end()) << key << " " << id;
            EXPECT_EQ(it->second.Kind, 'D');
            EXPECT_EQ(it->second.Before, row);
            EXPECT_TRUE(it->second.After.empty());
        }
    EXPECT_EQ(rows.size(), changed);
}

// The rows before are read beside the run on a connection of its own, or, where
// none can be made, in the run's transaction; the file is the same.
TEST_F(UndoFileOfARun, HoldsEveryChangedRowOfAFirstAndASecondRun) {
    for (const std::string which : {"first", "second", "second, on one connection"}) {
        SCOPED_TRACE(which);
        auto p = Inst.Connect();
        const auto artikelBefore = Table(p, "ARTIKEL", "ARTIKEL_ID");
        const auto inkoopBefore = Table(p, "INKOOP", "INKOOP_ID");
        const auto adresBefore = Table(p, "ADRESBOEK", "ADRESBOEK_ID");
        if (which != "first")
            // Prices moved since: the second run changes them all back.
            p.Exec("UPDATE ARTIKEL SET INKOOPPRIJS=INKOOPPRIJS+1 WHERE BRON IN (1, 3, 6)");
        const auto artikelStart = Table(p, "ARTIKEL", "ARTIKEL_ID");
        const std::filesystem::path file = Run(false, which == "second, on one connection");
        ASSERT_FALSE(file.empty());
        const UndoFile undo(file);

        ASSERT_GE(undo.Lines.size(), 6u);
        EXPECT_EQ(undo.Lines[0], TUndoJournal::kFormat);
        EXPECT_TRUE(undo.Lines[1].starts_with("database\ts" + Inst.DbFile())) << undo.Lines[1];
        EXPECT_EQ(undo.Lines.back(), "vastgelegd");
        // The checksum covers every byte before its line.
        const std::string& check = undo.Lines[undo.Lines.size() - 2];
        ASSERT_TRUE(check.starts_with("controle\t")) << check;
        const std::size_t at = undo.Text.rfind("controle\t");
        EXPECT_EQ(check.substr(9),
                  QCryptographicHash::hash(QByteArray::fromStdString(undo.Text.substr(0, at)),
                                           QCryptographicHash::Sha256)
                      .toHex()
                      .toStdString());
        // Every column of every table, in the table's order.
        EXPECT_EQ(undo.Columns.at("ARTIKEL").size(), artikelBefore.begin()->second.size());

        auto q = Inst.Connect();
        ExpectRowsOfTheRun(undo, "ARTIKEL", "ARTIKEL_ID", artikelStart,
                           Table(q, "ARTIKEL", "ARTIKEL_ID"));
        ExpectRowsOfTheRun(undo, "INKOOP", "INKOOP_ID", inkoopBefore,
                           Table(q, "INKOOP", "INKOOP_ID"));
        ExpectRowsOfTheRun(undo, "ADRESBOEK", "ADRESBOEK_ID", adresBefore,
                           Table(q, "ADRESBOEK", "ADRESBOEK_ID"));
        if (which == "first") {
            EXPECT_GT(undo.Count("ARTIKEL", 'I'), 39000u);
            EXPECT_EQ(undo.Count("ADRESBOEK", 'I'), 3u);
        } else {
            EXPECT_GT(undo.Count("ARTIKEL", 'U'), 39000u);
            EXPECT_EQ(undo.Count("ARTIKEL", 'I'), 0u);
            // The source's purchase rows are written anew.
            EXPECT_GT(undo.Count("INKOOP", 'D'), 18000u);
            EXPECT_EQ(undo.Count("INKOOP", 'D'), undo.Count("INKOOP", 'I'));
        }
    }
}

// The purchase rows of the practice's own articles are not the run's: one that
// another workstation deletes while the run goes on is not put back by its undo.
TEST_F(UndoFileOfARun, HoldsNoneOfAnotherWorkstationsDeletes) {
    auto p = Inst.Connect();
    p.Exec("INSERT INTO ARTIKEL (ARTIKEL_ID, NUMMER, BRON, VERKOOPOMSCHRIJVING) "
           "VALUES (990001, 1, 0, 'Eigen artikel')");
    p.Exec("INSERT INTO INKOOP (INKOOP_ID, ARTIKEL_ID, AANTAL, INKOOPPRIJS) "
           "VALUES (990001, 990001, 1, 2.5)");
    TImportRun run;
    RecordingObserver seen;
    bool deleted = false;
    seen.OnPoll = [&] {
        const auto progress = seen.Texts("progress");
        if (!deleted && !progress.empty() && progress.back().starts_with("Covetrus (")) {
            p.Exec("DELETE FROM INKOOP WHERE INKOOP_ID=990001");
            deleted = true;
        }
    };
    run.Execute(seen);
    ASSERT_TRUE(run.Completed());
    run.Disconnect();
    ASSERT_TRUE(deleted);
    const UndoFile undo(run.UndoPath());
    EXPECT_FALSE(undo.Rows.at("INKOOP").count(990001));
    EXPECT_GT(undo.Count("INKOOP", 'I'), 18000u);
}

TEST_F(UndoFileOfARun, ATrialRunLeavesNone) {
    EXPECT_TRUE(Run(true).empty());
    const auto folder = Inst.Root / "state" / "kolvar";
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_NE(e.path().extension(), ".herstel") << e.path();
}

TEST_F(UndoFileOfARun, ARunThatIsStoppedLeavesNone) {
    TImportRun run;
    RecordingObserver seen;
    seen.OnPoll = [&] {
        const auto progress = seen.Texts("progress");
        if (!progress.empty() && progress.back().starts_with("NL Pharma ("))
            run.RequestStop();
    };
    run.Execute(seen);
    EXPECT_FALSE(run.Completed());
    EXPECT_FALSE(std::filesystem::exists(run.UndoPath()));
}

// What the run writes gives the rows' values after, without reading them back,
// as long as the database adds nothing of its own: a column the program does not
// know stays empty. Where a default or a trigger fills in more, the rows are read
// back instead. Either way the file holds the rows as the database has them.
class UndoFileOfATable : public UndoFileOfARun, public ::testing::WithParamInterface<int> {};

TEST_P(UndoFileOfATable, HoldsTheRowsAsTheDatabaseHasThem) {
    static const std::vector<std::string> kChanges[] = {
        {"ALTER TABLE ARTIKEL ADD EIGEN_KOLOM VARCHAR(10)"},
        {"ALTER TABLE ARTIKEL ADD EIGEN_KOLOM VARCHAR(10) DEFAULT 'standaard'"},
        {"ALTER TABLE INKOOP ADD EIGEN_KOLOM INTEGER",
         "CREATE TRIGGER INKOOP_EIGEN FOR INKOOP BEFORE INSERT OR UPDATE AS "
         "BEGIN NEW.EIGEN_KOLOM = 7; END"},
    };
    {
        auto p = Inst.Connect();
        for (const std::string& sql : kChanges[GetParam()])
            p.Exec(sql);
    }
    auto p = Inst.Connect();
    const auto artikelBefore = Table(p, "ARTIKEL", "ARTIKEL_ID");
    const auto inkoopBefore = Table(p, "INKOOP", "INKOOP_ID");
    const std::filesystem::path file = Run();
    ASSERT_FALSE(file.empty());
    const UndoFile undo(file);
    auto q = Inst.Connect();
    const auto artikelAfter = Table(q, "ARTIKEL", "ARTIKEL_ID");
    const auto inkoopAfter = Table(q, "INKOOP", "INKOOP_ID");
    ExpectRowsOfTheRun(undo, "ARTIKEL", "ARTIKEL_ID", artikelBefore, artikelAfter);
    ExpectRowsOfTheRun(undo, "INKOOP", "INKOOP_ID", inkoopBefore, inkoopAfter);
    // The column of its own is in the file, as the database filled it in.
    const auto& table = GetParam() == 2 ? inkoopAfter : artikelAfter;
    const char* const filled[] = {"<null>", "standaard", "7"};
    EXPECT_EQ(table.rbegin()->second.back(), filled[GetParam()]);
    EXPECT_GT(undo.Count(GetParam() == 2 ? "INKOOP" : "ARTIKEL", 'I'), 1000u);
}

std::string TableName(const ::testing::TestParamInfo<int>& info) {
    static const char* const kNames[] = {"AColumnOfItsOwn", "WithADefault", "WithATrigger"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Undo, UndoFileOfATable, ::testing::Values(0, 1, 2), TableName);

} // namespace
