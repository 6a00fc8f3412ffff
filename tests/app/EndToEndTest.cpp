// The built program on a demo installation with its four built-in lists, run
// twice, with the database checked after each run.

#include "AppTestSupport.h"
#include "ListedArticles.h"

#include "KolvarProcs.h"

#include <sys/wait.h>

#include <fstream>
#include <map>
#include <set>

namespace {

int RunProgram() {
    const std::string cmd = std::string("QT_QPA_PLATFORM=offscreen timeout 900 '") +
                            ARTIKELEN_INLEZEN + "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<int, std::map<int, int>> CountsBySourceAndNumber(TestInstallation::Peer& p,
                                                          const std::string& sql) {
    std::map<int, std::map<int, int>> out;
    for (auto& r : p.Rows(sql))
        out[std::stoi(r[0])][std::stoi(r[1])] = std::stoi(r[2]);
    return out;
}

// Checks the database after a run that started at runStart on a database that
// held the articles in before (bron -> numbers).
void CheckAfterRun(TestInstallation::Peer& p, const std::string& runStart,
                   const std::map<int, std::set<int>>& before) {
    const Listed& listed = FromLists();
    std::map<int, std::set<int>> now;
    for (auto& r : p.Rows("SELECT BRON, NUMMER FROM ARTIKEL"))
        now[std::stoi(r[0])].insert(std::stoi(r[1]));

    const std::string since = "'" + runStart + "'";
    auto newRows = CountsBySourceAndNumber(
        p, "SELECT BRON, NUMMER, COUNT(*) FROM ARTIKEL WHERE INGEVOERDOP >= " + since +
               " GROUP BY BRON, NUMMER");
    auto changedRows = CountsBySourceAndNumber(
        p, "SELECT BRON, NUMMER, COUNT(*) FROM ARTIKEL WHERE GEMUTEERDOP >= " + since +
               " GROUP BY BRON, NUMMER");
    auto expired = CountsBySourceAndNumber(
        p, "SELECT BRON, NUMMER, COUNT(*) FROM ARTIKEL WHERE VERVALLEN=1 GROUP BY BRON, NUMMER");

    for (int bron : {1, 3, 6}) {
        SCOPED_TRACE("BRON " + std::to_string(bron));
        const auto& lines = listed.Lines.at(bron);
        // Every listed article exists, once.
        int missing = 0;
        for (auto& [n, count] : lines)
            missing += now[bron].count(n) == 0;
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(p.One("SELECT COUNT(*) FROM (SELECT NUMMER FROM ARTIKEL WHERE BRON=" +
                        std::to_string(bron) + " GROUP BY NUMMER HAVING COUNT(*) > 1)"),
                  "0");
        // New articles are the listed ones that were not there; every other listed
        // line changed one, so new plus changed covers every applied line.
        int expectNew = 0, expectChangedArticles = 0, applied = 0, gotNew = 0,
            gotChangedArticles = 0;
        for (auto& [n, count] : lines) {
            const bool existed = before.count(bron) && before.at(bron).count(n);
            expectNew += !existed;
            expectChangedArticles += existed || count > 1;
            applied += count;
        }
        for (auto& [n, c] : newRows[bron])
            gotNew += c;
        for (auto& [n, c] : changedRows[bron])
            gotChangedArticles += c;
        EXPECT_EQ(gotNew, expectNew);
        EXPECT_EQ(gotChangedArticles, expectChangedArticles);
        int mutations = 0;
        for (auto& [n, count] : lines)
            mutations += count - (newRows[bron].count(n) ? 1 : 0);
        EXPECT_EQ(expectNew + mutations, applied);
        // Expired marks are exactly the source's unlisted articles.
        std::set<int> unlisted, marked;
        for (int n : now[bron])
            if (!lines.count(n))
                unlisted.insert(n);
        for (auto& [n, c] : expired[bron])
            marked.insert(n);
        EXPECT_EQ(marked, unlisted);
    }

    // Purchase rows: one per applied line of the price list plus one per tier;
    // nothing for unlisted articles.
    auto purchase = CountsBySourceAndNumber(
        p, "SELECT A.BRON, A.NUMMER, COUNT(*) FROM INKOOP I JOIN ARTIKEL A ON "
           "A.ARTIKEL_ID=I.ARTIKEL_ID GROUP BY A.BRON, A.NUMMER");
    int wrong = 0, unlistedWithRows = 0, total = 0;
    for (int n : now[1]) {
        auto it = listed.Lines.at(1).find(n);
        const int lines = it == listed.Lines.at(1).end() ? 0 : it->second;
        const int tiers = listed.Tiers.count(n) ? listed.Tiers.at(n) : 0;
        const int got = purchase[1].count(n) ? purchase[1][n] : 0;
        if (lines == 0)
            unlistedWithRows += got != 0;
        wrong += got != lines + tiers;
        total += got;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(unlistedWithRows, 0);
    EXPECT_TRUE(purchase[3].empty());
    EXPECT_TRUE(purchase[6].empty());
    EXPECT_EQ(p.One("SELECT COUNT(*) FROM INKOOP"), std::to_string(total));
    EXPECT_EQ(p.Rows("SELECT NAAM FROM ADRESBOEK ORDER BY NAAM"),
              (std::vector<std::vector<std::string>>{{"Aesculaap"}, {"Covetrus"}, {"NL Pharma"}}));
}

std::map<int, std::set<int>> Articles(TestInstallation::Peer& p) {
    std::map<int, std::set<int>> out;
    for (auto& r : p.Rows("SELECT BRON, NUMMER FROM ARTIKEL"))
        out[std::stoi(r[0])].insert(std::stoi(r[1]));
    return out;
}

std::string Now(TestInstallation::Peer& p) {
    return p.One("SELECT CAST(CURRENT_TIMESTAMP AS VARCHAR(30)) FROM RDB$DATABASE");
}

TEST(EndToEnd, TwoRunsOnADemoInstallationWithTheBuiltInLists) {
    // The lists hold what the checks rely on.
    const Listed& listed = FromLists();
    ASSERT_GT(listed.Lines.at(1).size(), 18000u);
    ASSERT_FALSE(listed.Tiers.empty());

    TFenloTestDbOptions o;
    o.SeedArticles = 30; // as the demo: unlisted articles of every source
    TestInstallation inst(o);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::map<int, std::set<int>> before;
        std::string start;
        {
            auto p = inst.Connect();
            before = Articles(p);
            start = Now(p);
        }
        ASSERT_EQ(RunProgram(), 0);
        auto p = inst.Connect();
        CheckAfterRun(p, start, before);
        if (run == 2) {
            EXPECT_EQ(p.One("SELECT COUNT(*) FROM ARTIKEL WHERE INGEVOERDOP >= '" + start + "'"),
                      "0");
        }
        EXPECT_NE(p.One("SELECT UNIQUENUMBER FROM REFRESHTABLE WHERE TABLENAME='ARTIKEL'"), "0");
    }
}

} // namespace
