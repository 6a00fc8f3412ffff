// Times identifier allocation, a prepared article lookup and a post through the
// query's update statement, embedded and over loopback, each as a ratio to a
// plain prepared insert measured in the same run (medians of several rounds).
//
//   bench_db [rounds]
// The loopback part runs when KOLVAR_TEST_FB_SERVER, KOLVAR_TEST_FB_DIR and
// KOLVAR_TEST_FB_PASSWORD are set (scripts/firebird-servers.sh start prints them).
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FenloTestDb.h"
#include "kolvardatabase.h"

namespace {

// Both databases are seeded with this many articles, and the inserts and lookups derive their
// article ids from it (1 to 3000), so seed and queries stay in step.
constexpr int kArticles = 3000;

// Average over one timed loop, with the cost of the std::function call included. ops must be above
// 0, since it is the divisor.
double MicrosPerOp(int ops, const std::function<void(int)>& op) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < ops; ++i)
        op(i);
    const std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - start;
    return d.count() / ops;
}

// Sorts its own copy. With an even count it takes the upper of the two middle values: for 4 values
// index 2, the third smallest. The vector must not be empty; main keeps rounds at 1 or more.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Microseconds per operation, each the median over the rounds. Measure fills it by position, so
// the order of the members matters.
struct Result {
    double Insert, NewId, Lookup, Post;
};

// Each round times all four operations after one another on the same connection, so the ratios
// compare figures taken under like conditions. db must be connected, and tr must not be active on
// entry.
Result Measure(TKolvarDatabase& db, TIBTransaction& tr, int rounds, int ops) {
    std::vector<double> insert, newId, lookup, post;
    // Runs on across the rounds because each round commits its rows: with 500 operations the first
    // round uses 1 to 500, the second 501 to 1000.
    int nextKey = 1;
    for (int r = 0; r < rounds; ++r) {
        tr.StartTransaction();
        auto ins = TKolvarIBSQL::CreateAndPrepare(
            &db, &tr,
            "INSERT INTO INKOOP (INKOOP_ID, ARTIKEL_ID, AANTAL, INKOOPPRIJS) "
            "VALUES (:INKOOP_ID, :ARTIKEL_ID, :AANTAL, :INKOOPPRIJS)");
        // Preparing lies before the timed loop and the commit after it, so the baseline is only
        // setting parameters and executing.
        insert.push_back(MicrosPerOp(ops, [&](int i) {
            ins->ParamByName("INKOOP_ID").SetAsInteger(nextKey++);
            ins->ParamByName("ARTIKEL_ID").SetAsInteger(1 + i % kArticles);
            ins->ParamByName("AANTAL").SetAsInteger(i);
            ins->ParamByName("INKOOPPRIJS").SetAsCurrency(TCurrency::FromRaw(12300));
            ins->ExecQuery();
        }));
        // Frees the statement before the transaction it belongs to ends.
        ins.reset();
        tr.Commit();

        newId.push_back(MicrosPerOp(ops, [&](int) { db.GetNewId("INKOOP"); }));

        tr.StartTransaction();
        TKolvarIBQuery q;
        TKolvarIBUpdateSQL upd;
        q.SetDatabase(&db);
        q.SetTransaction(&tr);
        q.UpdateObject = &upd;
        q.SQL = {"SELECT ARTIKEL_ID, BRON, NUMMER, INKOOPOMSCHRIJVING, INKOOPPRIJS, VERKOOPPRIJS,",
                 "  FACTOR, VERVALLEN, GEMUTEERDOP, GEMUTEERDDOOR_ID FROM ARTIKEL",
                 "WHERE BRON=:BRON AND NUMMER=:NUMMER"};
        upd.ModifySQL = {"UPDATE ARTIKEL SET INKOOPOMSCHRIJVING=:INKOOPOMSCHRIJVING,",
                         "  INKOOPPRIJS=:INKOOPPRIJS, VERKOOPPRIJS=:VERKOOPPRIJS, FACTOR=:FACTOR,",
                         "  VERVALLEN=:VERVALLEN, GEMUTEERDOP=:GEMUTEERDOP,",
                         "  GEMUTEERDDOOR_ID=:GEMUTEERDDOOR_ID",
                         "WHERE ARTIKEL_ID=:OLD_ARTIKEL_ID"};
        // Prepared once outside the timing; open then only changes the parameters.
        q.Prepare();
        auto open = [&](int i) {
            // Steps through the articles by 7 instead of in order: i = 0, 1, 2 gives id 1, 8, 15.
            // As 7 and 3000 share no factor, no id comes back within 3000 operations.
            const int id = 1 + (i * 7) % kArticles;
            static const int kBron[] = {1, 3, 6};
            q.Close();
            // BRON follows from the id in a cycle of three, and must match the seeded rows for a
            // lookup to find one: id 1 gives BRON 1 and NUMMER 100001, id 8 gives BRON 3 and
            // NUMMER 100008.
            q.Params(0).SetAsInteger(kBron[(id - 1) % 3]);
            q.Params(1).SetAsInteger(100000 + id);
            q.Open();
        };
        lookup.push_back(MicrosPerOp(ops, open));
        // Taken once, so reading the clock is not part of the timed post.
        const TKolvarDateTime now = KolvarNow();
        // Repeats the lookups with the same values of i, so that subtracting the lookup time
        // leaves the edit, the fields and the post.
        const double openAndPost = MicrosPerOp(ops, [&](int i) {
            open(i);
            q.Edit();
            q.FieldByName("INKOOPOMSCHRIJVING").SetAsString("Omschrijving " + std::to_string(i));
            q.FieldByName("INKOOPPRIJS").SetAsCurrency(TCurrency::FromRaw(45600));
            q.FieldByName("VERKOOPPRIJS").SetAsCurrency(TCurrency::FromRaw(45600));
            q.FieldByName("VERVALLEN").SetAsInteger(0);
            q.FieldByName("GEMUTEERDOP").SetAsDateTime(now);
            q.FieldByName("GEMUTEERDDOOR_ID").Clear();
            q.Post();
        });
        // The two loops are timed separately, so noise could make the difference negative: 200
        // against 80 us gives 120, 75 against 80 gives 0.
        post.push_back(std::max(0.0, openAndPost - lookup.back()));
        q.Close();
        tr.Commit();
    }
    return {Median(insert), Median(newId), Median(lookup), Median(post)};
}

// Ratios are to the insert of the same Result: an insert of 60 us and a lookup of 90 print 1.50.
void Report(const char* where, const Result& r) {
    std::printf("%s\n", where);
    std::printf("  %-34s %8.1f us   1.00\n", "prepared insert (baseline)", r.Insert);
    std::printf("  %-34s %8.1f us  %5.2f\n", "GetNewId", r.NewId, r.NewId / r.Insert);
    std::printf("  %-34s %8.1f us  %5.2f\n", "prepared lookup (close/params/open)", r.Lookup,
                r.Lookup / r.Insert);
    std::printf("  %-34s %8.1f us  %5.2f\n", "post (edit, set fields, post)", r.Post,
                r.Post / r.Insert);
}

// An unset variable and an empty one both come back as an empty string.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 in atoi and is then raised to 1 round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int ops = 500;
    TFenloTestDbOptions o;
    o.SeedArticles = kArticles;
    try {
        // The process id in the name keeps benches running at the same time apart.
        const auto dir =
            std::filesystem::temp_directory_path() / ("kolvar-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "fenlo.fdb").string();
        CreateFenloTestDatabase(path, o);
        {
            TKolvarDatabase db;
            TIBTransaction tr;
            tr.Params = {"read_committed", "rec_version", "nowait"};
            db.DefaultTransaction(&tr);
            db.DatabaseName = path;
            // With forced writes off, Firebird does not wait for the disk on each write, so the
            // figures depend less on the drive.
            db.Params = {"user_name=SYSDBA", "lc_ctype=UTF-8", "isc_dpb_force_write=0"};
            db.SetConnected(true);
            std::printf("%d rounds of %d operations, medians\n", rounds, ops);
            Report("embedded", Measure(db, tr, rounds, ops));
        }
        // Comes after the inner block, whose end destroys the connection to the file in this
        // folder.
        std::filesystem::remove_all(dir);

        const std::string netDir = Env("KOLVAR_TEST_FB_DIR");
        if (Env("KOLVAR_TEST_FB_SERVER").empty() || netDir.empty()) {
            std::printf("loopback: skipped (no server; see scripts/firebird-servers.sh)\n");
            return 0;
        }
        const std::string netPath = netDir + "/bench-" + std::to_string(getpid()) + ".fdb";
        CreateFenloTestDatabase(netPath, o);
        // The server opens the file under its own account, so it is given to that user where one
        // exists. A failed chown is only reported; the bench then still tries to connect.
        if (const passwd* pw = getpwnam("firebird"))
            if (chown(netPath.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                std::perror("chown");
        {
            TKolvarDatabase db;
            TIBTransaction tr;
            tr.Params = {"read_committed", "rec_version", "nowait"};
            db.DefaultTransaction(&tr);
            // The host prefix makes the client go through the server over TCP instead of opening
            // the file itself.
            db.DatabaseName = "localhost:" + netPath;
            db.Params = {"user_name=SYSDBA", "password=" + Env("KOLVAR_TEST_FB_PASSWORD"),
                         "lc_ctype=UTF-8", "isc_dpb_force_write=0"};
            db.SetConnected(true);
            Report("loopback (localhost:3050)", Measure(db, tr, rounds, ops));
        }
        std::filesystem::remove(netPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_db: %s\n", e.what());
        return 1;
    }
    return 0;
}
