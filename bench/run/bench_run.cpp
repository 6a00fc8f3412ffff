// Times the import phase of a complete run with the built-in lists: the
// preparation statements, the Covetrus, Aesculaap and NL Pharma stages, the
// refresh number and the commit, called directly on the run's imports, without
// a window. Each figure is printed beside a baseline measured in
// the same run: as many rows written with one plain prepared insert in one
// transaction on a fresh database. Medians of several rounds.
//
//   bench_run [rounds] [--program-only] [--compare PROGRAM]
//   bench_run --change-list [rounds]   only the complete run with and without
//                                      the change list, and the undo file
//   bench_run --herstel [rounds]       only a run beside its undo (--herstel)
//   bench_run network [rounds]         only loopback and the delaying relay
//   bench_run side-by-side [rounds] [--program PATH]
//                                      the whole program embedded, on loopback,
//                                      through the relay at 0.5 ms and at 0.5 ms
//                                      and 100 Mbit/s, against embedded
//   bench_run --lay-out DIR            an installation and the plain load's
//                                      rows in DIR, to profile by hand
// First the whole program against a plain load on a lean and on the full schema
// (--compare adds another build of the program to the same table); the plain
// load is a process of its own too (bench_run --plain-load DB ROWS), timed start
// to end, beside its insert-only time in this process; then, unless
// --program-only, the import phase on its own, embedded and over loopback.
// A fresh database per round for the first run; the second-run figures update a
// database the lists were already imported into. The loopback part runs when
// KOLVAR_TEST_FB_SERVER, KOLVAR_TEST_FB_DIR and KOLVAR_TEST_FB_PASSWORD are set
// (scripts/firebird-servers.sh start prints them).
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>

#include "CovetrusImport.h"
#include "DelayRelay.h"
#include "FenloDatamodel.h"
#include "FenloTestDb.h"
#include "ImportRun.h"
#include "KolvarDatamodel.h"
#include "SimpleImports.h"
#include "TerminalObserver.h"
#include "kolvardatabase.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Data segments this process has sent on its TCP sockets so far. Over a network
// connection every request to the server goes out as one (the requests are far
// below the loopback segment size), so the difference counts round trips.
long long WriteCalls() {
    long long segments = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(e.path(), ec).string();
        if (ec || target.rfind("socket:", 0) != 0)
            continue;
        tcp_info info{};
        socklen_t len = sizeof info;
        const int fd = std::atoi(e.path().filename().c_str());
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
            len >= offsetof(tcp_info, tcpi_data_segs_out) + sizeof info.tcpi_data_segs_out)
            segments += info.tcpi_data_segs_out;
    }
    return segments;
}

// Where the database lives and how the program reaches it.
// A connection of the benchmark's own to an embedded database file.
struct EmbeddedConnection {
    TKolvarDatabase Db;
    TIBTransaction Tr;
    explicit EmbeddedConnection(const std::string& file) {
        Db.DefaultTransaction(&Tr);
        Db.DatabaseName = file;
        Db.Params = {"user_name=SYSDBA", "lc_ctype=UTF-8"};
        Db.SetConnected(true);
    }
    ~EmbeddedConnection() {
        if (Tr.InTransaction())
            Tr.Rollback();
        Db.SetConnected(false);
    }
};

struct Target {
    std::string Name;
    fs::path DataDir; // holds fenlo.fdb
    bool Network = false;
    int Port = 3050;
};

// An installation (registry file and fenlo.ini) for the target with a new database.
class Installation {
public:
    // lean: ARTIKEL and INKOOP keep only their primary keys and the (BRON, NUMMER)
    // index, so that what the indexes cost both sides alike drops out.
    Installation(const Target& t, const fs::path& root, bool lean = false)
        : FTarget(t), FRoot(root) {
        fs::create_directories(FRoot / "fenlo");
        fs::create_directories(t.DataDir);
        const std::string db = DbFile();
        fs::remove(db);
        TFenloTestDbOptions o;
        o.SeedArticles = 30;
        CreateFenloTestDatabase(db, o);
        if (lean)
            MakeLean(db);
        if (t.Network)
            GiveToServer(db);
        std::ofstream(FRoot / "registry.reg")
            << "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Kolvar\\FENLOCS]\r\n\"ApplicatieDirectory\"=\""
            << (FRoot / "fenlo").string() << "\"\r\n";
        std::ofstream(FRoot / "fenlo" / "fenlo.ini")
            << "[Settings]\r\nHostName=localhost\r\nDbPath=" << t.DataDir.string()
            << "\r\nHostType=" << (t.Network ? "htNetwork" : "htLocal")
            << "\r\nServerPort=" << t.Port << "\r\nServerType=stUnix\r\n";
        setenv("KOLVAR_REGISTRY", (FRoot / "registry.reg").c_str(), 1);
    }
    ~Installation() {
        std::error_code ec;
        fs::remove(DbFile(), ec);
    }
    std::string DbFile() const { return (FTarget.DataDir / "fenlo.fdb").string(); }

    static void MakeLean(const std::string& dbFile) {
        EmbeddedConnection conn(dbFile);
        TKolvarDatabase& db = conn.Db;
        TIBTransaction& tr = conn.Tr;
        tr.StartTransaction();
        for (const char* sql : {"ALTER TABLE INKOOP DROP CONSTRAINT INKOOP_ARTIKEL_FK",
                                "ALTER TABLE ARTIKEL DROP CONSTRAINT ARTIKEL_BTW_FK",
                                "ALTER TABLE ARTIKEL DROP CONSTRAINT ARTIKEL_ADRESBOEK_FK",
                                "ALTER TABLE ARTIKEL DROP CONSTRAINT ARTIKEL_STAFFELKOP_FK",
                                "DROP INDEX ARTIKEL_VERKOOPOMSCHRIJVING"})
            TKolvarIBSQL::ExecSQLCmd(&db, &tr, sql);
        tr.Commit();
    }

    static void GiveToServer(const fs::path& p) {
        if (const passwd* pw = getpwnam("firebird"))
            if (chown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                std::perror("chown");
    }

private:
    Target FTarget;
    fs::path FRoot;
};

struct StageFigures {
    double Seconds = 0;
    int Lines = 0;
    long long Rows = 0;       // rows written: articles new or changed, purchase rows in and out
    long long WriteCalls = 0; // requests sent; see WriteCalls()
};

struct RunFigures {
    std::map<std::string, StageFigures> Stages;
    double Total = 0;
    long long Rows = 0;
    int Lines = 0;
    long long WriteCalls = 0;
};

long long PurchaseRowCount(TImportRun& run) {
    auto q = TKolvarIBSQL::CreateAndOpen(&run.FENLODatabase, &run.trFENLO,
                                         "SELECT COUNT(*) FROM INKOOP");
    return q->Fields(0).AsInt64();
}

// One import phase on the installation's database, as the run driver does it.
RunFigures ImportPhase() {
    const TEmbeddedSupplierLists lists;
    const std::map<std::string, int> lines = {
        {"Covetrus",
         static_cast<int>(lists.Lines("auvprijs").size() + lists.Lines("auvstaffel").size())},
        {"Aesculaap", static_cast<int>(lists.Lines("aesc").size())},
        {"NL Pharma", static_cast<int>(lists.Lines("nlpharma").size())}};

    TImportRun run;
    if (!run.FENLODatabase.Connected())
        throw std::runtime_error("the database could not be opened");
    RunFigures r;
    const auto start = std::chrono::steady_clock::now();
    const long long calls0 = WriteCalls();
    run.trFENLO.StartTransaction();
    for (const char* sql : {"UPDATE ARTIKEL SET MEMO=NULL WHERE MEMO=''",
                            "UPDATE ARTIKEL SET ETIKETTEKST=NULL WHERE ETIKETTEKST=''",
                            "UPDATE ARTIKEL SET BIJSLUITERMEMO=NULL WHERE BIJSLUITERMEMO=''",
                            "UPDATE ARTIKEL SET WAARSCHUWINGMEMO=NULL WHERE WAARSCHUWINGMEMO=''",
                            "UPDATE ARTIKEL SET ISGEWIJZIGD=0 WHERE ISGEWIJZIGD=1"})
        TKolvarIBSQL::ExecSQLCmd(&run.FENLODatabase, &run.trFENLO, sql);
    // Purchase rows only change in the Covetrus stage: all of the source's go, the
    // new ones come.
    const long long purchaseBefore = PurchaseRowCount(run);
    const TImportContext context = run.ImportContext();
    auto stage = [&](const std::string& name, const std::function<void()>& fn) {
        const int counted0 = run.Counters().Nieuw + run.Counters().Mutaties;
        const long long c0 = WriteCalls();
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        StageFigures& s = r.Stages[name];
        s.Seconds = Seconds(t0);
        s.WriteCalls = WriteCalls() - c0;
        s.Lines = lines.at(name);
        s.Rows = run.Counters().Nieuw + run.Counters().Mutaties - counted0;
    };
    stage("Covetrus", [&] { TCovetrusImport(context).ImportCovetrus(); });
    const long long purchaseAfter = PurchaseRowCount(run);
    // The demo database has purchase rows of Covetrus articles only.
    r.Stages["Covetrus"].Rows += purchaseBefore + purchaseAfter;
    stage("Aesculaap", [&] { TSimpleImports(context).ImportAesculaap(); });
    stage("NL Pharma", [&] { TSimpleImports(context).ImportNLPharma(); });
    TKolvarIBSQL::ExecSQLCmd(
        &run.FENLODatabase, &run.trFENLO,
        "UPDATE REFRESHTABLE SET UNIQUENUMBER=12345 WHERE TABLENAME='ARTIKEL'");
    run.trFENLO.Commit();
    r.Total = Seconds(start);
    r.WriteCalls = WriteCalls() - calls0;
    for (auto& [name, s] : r.Stages) {
        r.Rows += s.Rows;
        r.Lines += s.Lines;
    }
    if (run.Counters().Fouten != 0)
        std::fprintf(stderr, "bench_run: the run counted %d errors\n", run.Counters().Fouten);
    return r;
}

// The rows a run leaves in ARTIKEL and INKOOP, every column but the blobs.
struct TableCopy {
    std::string Table;
    std::vector<std::string> Columns;
    std::vector<std::vector<TKolvarValue>> Rows;
};

std::vector<TableCopy> CopyRows(const std::string& dbFile) {
    EmbeddedConnection conn(dbFile);
    TKolvarDatabase& db = conn.Db;
    TIBTransaction& tr = conn.Tr;
    TKolvarDatamodel model;
    LoadFenloDatamodel(model);
    std::vector<TableCopy> copies;
    tr.StartTransaction();
    // The address book first: the articles refer to its entries.
    for (const char* table : {"ADRESBOEK", "ARTIKEL", "INKOOP"}) {
        TableCopy c{table, {}, {}};
        std::string sql = "SELECT ";
        for (const auto& f : model.Model().Entities.FindByName(table)->Fields)
            if (!f->IsBlob()) {
                sql += (c.Columns.empty() ? "" : ", ") + f->FieldName;
                c.Columns.push_back(f->FieldName);
            }
        auto q = TKolvarIBSQL::CreateAndOpen(&db, &tr, sql + " FROM " + table);
        while (!q->Eof()) {
            std::vector<TKolvarValue> row;
            for (int i = 0; i < q->FieldCount(); ++i)
                row.push_back(q->Fields(i).Value());
            c.Rows.push_back(std::move(row));
            q->Next();
        }
        copies.push_back(std::move(c));
    }
    tr.Commit();
    return copies;
}

// One prepared insert a table, every row, in the transaction (already started).
// The clock starts at the first ARTIKEL row: the address book goes first.
std::chrono::steady_clock::time_point InsertRows(TKolvarDatabase& db, TIBTransaction& tr,
                                                 const std::vector<TableCopy>& copies) {
    auto start = std::chrono::steady_clock::now();
    for (const TableCopy& c : copies) {
        if (c.Table == "ARTIKEL")
            start = std::chrono::steady_clock::now();
        std::string cols, params;
        for (const std::string& name : c.Columns) {
            cols += (cols.empty() ? "" : ", ") + name;
            params += (params.empty() ? ":" : ", :") + name;
        }
        auto ins = TKolvarIBSQL::CreateAndPrepare(
            &db, &tr, "INSERT INTO " + c.Table + " (" + cols + ") VALUES (" + params + ")");
        std::vector<TKolvarSQLVar*> p;
        for (int i = 0; i < ins->ParamCount(); ++i)
            p.push_back(&ins->Params(i));
        for (const auto& row : c.Rows) {
            for (size_t i = 0; i < row.size(); ++i)
                p[i]->SetValue(row[i]);
            ins->ExecQuery();
        }
    }
    return start;
}

void ConnectForLoad(TKolvarDatabase& db, TIBTransaction& tr, const std::string& name,
                    const std::string& password) {
    tr.Params = {"read_committed", "rec_version", "nowait"};
    db.DefaultTransaction(&tr);
    db.DatabaseName = name;
    db.Params = {"user_name=SYSDBA", "password=" + password, "lc_ctype=UTF-8",
                 "isc_dpb_force_write=0"};
    db.SetConnected(true);
}

void EmptyTables(TKolvarDatabase& db, TIBTransaction& tr) {
    tr.StartTransaction();
    for (const char* table : {"INKOOP", "ARTIKEL", "ADRESBOEK"})
        TKolvarIBSQL::ExecSQLCmd(&db, &tr, std::string("DELETE FROM ") + table);
    tr.Commit();
}

// Seconds to write the same rows as a run with one prepared insert a table in
// one transaction, commit included, into the emptied tables of a fresh database
// of the target, in this process: the database's own share of a load.
double Baseline(const Target& t, const fs::path& root, const std::vector<TableCopy>& copies,
                const std::string& password, bool lean = false) {
    Installation inst(t, root, lean);
    TKolvarDatabase db;
    TIBTransaction tr;
    ConnectForLoad(db, tr, t.Network ? "localhost:" + inst.DbFile() : inst.DbFile(), password);
    EmptyTables(db, tr);
    tr.StartTransaction();
    const auto start = InsertRows(db, tr, copies);
    tr.Commit();
    const double s = Seconds(start);
    db.SetConnected(false);
    return s;
}

// The rows as a file for a loader of its own: per table its name, its columns
// and its rows, each value a kind byte and its bytes.
void WriteRows(const fs::path& file, const std::vector<TableCopy>& copies) {
    std::ofstream out(file, std::ios::binary);
    const auto put = [&](const auto& v) { out.write(reinterpret_cast<const char*>(&v), sizeof v); };
    const auto text = [&](const std::string& v) {
        put(static_cast<std::uint32_t>(v.size()));
        out.write(v.data(), static_cast<std::streamsize>(v.size()));
    };
    put(static_cast<std::uint32_t>(copies.size()));
    for (const TableCopy& c : copies) {
        text(c.Table);
        put(static_cast<std::uint32_t>(c.Columns.size()));
        for (const std::string& name : c.Columns)
            text(name);
        put(static_cast<std::uint64_t>(c.Rows.size()));
        for (const auto& row : c.Rows)
            for (const TKolvarValue& v : row) {
                put(static_cast<std::uint8_t>(v.index()));
                if (const auto* n = std::get_if<std::int64_t>(&v))
                    put(*n);
                else if (const auto* d = std::get_if<double>(&v))
                    put(*d);
                else if (const auto* t = std::get_if<std::string>(&v))
                    text(*t);
                else if (const auto* m = std::get_if<TCurrency>(&v))
                    put(m->Raw);
                else if (const auto* ts = std::get_if<TKolvarDateTime>(&v))
                    put(static_cast<std::int64_t>(ts->time_since_epoch().count()));
            }
    }
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// The plain load as a program of its own, the child side of BaselineProcess:
// attach, then per table one prepared insert, fed row by row as the file is
// read, all in one transaction; commit.
int PlainLoad(const std::string& dbFile, const fs::path& rowsFile) {
    TKolvarDatabase db;
    TIBTransaction tr;
    ConnectForLoad(db, tr, dbFile, "");
    std::ifstream in(rowsFile, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    const auto get = [&](auto& v) {
        if (end - at < static_cast<std::ptrdiff_t>(sizeof v))
            throw std::runtime_error("cannot read " + rowsFile.string());
        std::memcpy(&v, at, sizeof v);
        at += sizeof v;
    };
    const auto text = [&] {
        std::uint32_t n = 0;
        get(n);
        if (end - at < static_cast<std::ptrdiff_t>(n))
            throw std::runtime_error("cannot read " + rowsFile.string());
        std::string v(at, n);
        at += n;
        return v;
    };
    tr.StartTransaction();
    std::uint32_t tables = 0;
    get(tables);
    for (std::uint32_t t = 0; t < tables; ++t) {
        const std::string table = text();
        std::uint32_t columns = 0;
        get(columns);
        std::string cols, params;
        for (std::uint32_t i = 0; i < columns; ++i) {
            const std::string name = text();
            cols += (cols.empty() ? "" : ", ") + name;
            params += (params.empty() ? ":" : ", :") + name;
        }
        auto ins = TKolvarIBSQL::CreateAndPrepare(
            &db, &tr, "INSERT INTO " + table + " (" + cols + ") VALUES (" + params + ")");
        std::uint64_t rows = 0;
        get(rows);
        for (std::uint64_t r = 0; r < rows; ++r) {
            for (std::uint32_t i = 0; i < columns; ++i) {
                TKolvarSQLVar& p = ins->Params(static_cast<int>(i));
                std::uint8_t kind = 0;
                get(kind);
                std::int64_t n = 0;
                double d = 0;
                switch (kind) {
                case 1:
                    get(n);
                    p.SetValue(n);
                    break;
                case 2:
                    get(d);
                    p.SetValue(d);
                    break;
                case 3:
                    p.SetValue(text());
                    break;
                case 4:
                    get(n);
                    p.SetValue(TCurrency::FromRaw(n));
                    break;
                case 5:
                    get(n);
                    p.SetValue(TKolvarDateTime(std::chrono::microseconds(n)));
                    break;
                default:
                    p.SetValue(std::monostate{});
                    break;
                }
            }
            ins->ExecQuery();
        }
    }
    tr.Commit();
    db.SetConnected(false);
    return 0;
}

RunFigures MedianRun(std::vector<RunFigures> runs) {
    RunFigures m = runs[0];
    auto med = [&](auto get) {
        std::vector<double> v;
        for (auto& r : runs)
            v.push_back(get(r));
        return Median(v);
    };
    m.Total = med([](RunFigures& r) { return r.Total; });
    for (auto& [name, s] : m.Stages)
        s.Seconds = med([&](RunFigures& r) { return r.Stages[name].Seconds; });
    return m;
}

void Report(const char* title, const RunFigures& r, double baselinePerRow, bool network) {
    std::printf("  %s: %.2f s for %d lines, %lld rows written; %.1f us a line; "
                "baseline %.2f s -> ratio %.1f\n",
                title, r.Total, r.Lines, r.Rows, 1e6 * r.Total / r.Lines, baselinePerRow * r.Rows,
                r.Total / (baselinePerRow * r.Rows));
    if (network)
        std::printf("    requests sent: %.3f a supplier line\n",
                    static_cast<double>(r.WriteCalls) / r.Lines);
    for (const char* name : {"Covetrus", "Aesculaap", "NL Pharma"}) {
        const StageFigures& s = r.Stages.at(name);
        std::printf("    %-10s %7.2f s %6d lines %7lld rows %7.1f us a line  ratio %5.1f", name,
                    s.Seconds, s.Lines, s.Rows, 1e6 * s.Seconds / s.Lines,
                    s.Seconds / (baselinePerRow * std::max(1LL, s.Rows)));
        if (network)
            std::printf("  %.3f requests a line", static_cast<double>(s.WriteCalls) / s.Lines);
        std::printf("\n");
    }
}

void Measure(const Target& t, const fs::path& root, int rounds, const std::string& password) {
    std::printf("%s\n", t.Name.c_str());
    std::vector<RunFigures> first, second;
    std::vector<double> baseline;
    std::vector<TableCopy> copies;
    for (int i = 0; i < rounds; ++i) {
        Installation inst(t, root);
        first.push_back(ImportPhase());
        if (i == 0 && !t.Network)
            copies = CopyRows(inst.DbFile());
        // Already imported: the same lists once more, on the same database.
        second.push_back(ImportPhase());
    }
    if (copies.empty()) {
        // The server holds the file; the same rows come from an embedded run.
        const Target local{"copy", root / "copy", false};
        Installation inst(local, root);
        ImportPhase();
        copies = CopyRows(inst.DbFile());
    }
    long long rows = 0;
    for (const TableCopy& c : copies)
        if (c.Table != "ADRESBOEK")
            rows += static_cast<long long>(c.Rows.size());
    for (int i = 0; i < rounds; ++i)
        baseline.push_back(Baseline(t, root, copies, password));
    const double perRow = Median(baseline) / static_cast<double>(rows);
    std::printf("  baseline: the %lld ARTIKEL and INKOOP rows of a first run, every column, "
                "by prepared insert in one transaction: %.2f s (%.1f us a row)\n",
                rows, Median(baseline), 1e6 * perRow);
    Report("first run", MedianRun(first), perRow, t.Network);
    Report("second run", MedianRun(second), perRow, t.Network);
}

struct ProgramRun {
    int Status = -1;
    double Seconds = 0;
    double PeakMb = 0;
};

// The built program as a practice starts it (or this bench as a complete run of
// its own, see CompleteRun), timed as a whole process. quiet: its report to the
// terminal goes nowhere.
ProgramRun RunProgram(std::vector<std::string> args = {ARTIKELEN_INLEZEN}, bool quiet = false) {
    ProgramRun r;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return r;
    // The child's own high-water mark: its rusage would also count the moment it
    // shared this process's memory before the exec.
    const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        std::ifstream in(statusFile);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                r.PeakMb = std::max(r.PeakMb, std::atof(line.c_str() + 6) / 1024.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Seconds = Seconds(t0);
    return r;
}

// The plain load as a loader of its own would do it: a separate process, timed
// start to end, loading the engine and attaching included, as the program is.
ProgramRun BaselineProcess(const fs::path& root, const fs::path& rowsFile, bool lean) {
    Installation inst({"plain", root / "plain", false}, root, lean);
    {
        EmbeddedConnection conn(inst.DbFile());
        EmptyTables(conn.Db, conn.Tr);
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    return RunProgram({self, "--plain-load", inst.DbFile(), rowsFile.string()}, true);
}

void PrintProgramRun(const char* what, const ProgramRun& r) {
    std::printf("    %-10s %6.2f s wall (exit %d), peak memory %.1f MB", what, r.Seconds, r.Status,
                r.PeakMb);
}

// The program start to end, without a display, on a new embedded
// database, then once more on the same one.
void MeasureProgram(const fs::path& root) {
    Installation inst({"program", root / "program", false}, root);
    std::printf("complete runs of the program, embedded\n");
    for (const char* run : {"first run", "second run"}) {
        PrintProgramRun(run, RunProgram());
        std::printf("\n");
    }
}

// The program itself, start to end, without a display, on a database
// behind a relay that delays every chunk: first run on a new database, then the
// second on the same one.
void MeasureThroughRelay(const fs::path& root, const fs::path& dataDir,
                         std::chrono::microseconds oneWay, int lines) {
    const double rtt = TDelayRelay::MeasureRoundTrip(oneWay);
    TDelayRelay relay(3050, oneWay);
    Installation inst({"relay", dataDir, true, relay.Port()}, root);
    std::printf("  relay holding each chunk %.2f ms a way: measured round trip %.2f ms\n",
                oneWay.count() / 1000.0, rtt);
    for (const char* run : {"first run", "second run"}) {
        relay.ResetCounters();
        PrintProgramRun(run, RunProgram());
        std::printf("; round trips %lld (%.3f a line), chunks sent %lld (%.3f a line)\n",
                    relay.RoundTrips(), static_cast<double>(relay.RoundTrips()) / lines,
                    relay.ChunksToServer(), static_cast<double>(relay.ChunksToServer()) / lines);
    }
}

struct ProgramFigures {
    std::vector<double> First, Second;
    double PeakMb = 0;
};

// The whole program as a script meets it (without a display, so without the
// moments a window gives a person to see it), against a plain
// load of the same rows, on a lean and on the full schema; each program of the
// list (the built one first, then any given to compare) in the same run.
void MeasureProgramAgainstBaseline(
    const fs::path& root, int rounds,
    const std::vector<std::pair<std::string, std::string>>& programs) {
    // The rows of a first run, every column, for the plain load.
    std::vector<TableCopy> copies;
    {
        Installation inst({"rows", root / "rows", false}, root);
        const ProgramRun r = RunProgram({ARTIKELEN_INLEZEN}, true);
        if (r.Status != 0)
            throw std::runtime_error("the program ended with " + std::to_string(r.Status));
        copies = CopyRows(inst.DbFile());
    }
    long long articles = 0, purchases = 0;
    for (const TableCopy& c : copies) {
        if (c.Table == "ARTIKEL")
            articles = static_cast<long long>(c.Rows.size());
        if (c.Table == "INKOOP")
            purchases = static_cast<long long>(c.Rows.size());
    }
    const fs::path rowsFile = root / "rows.bin";
    WriteRows(rowsFile, copies);
    std::printf("whole program, embedded, without a display, against a plain "
                "load of the same %lld ARTIKEL and %lld INKOOP rows: a process of its own that "
                "attaches, reads the rows from a file and writes them with one prepared insert "
                "a table in one transaction (the database's share alone, in this process: "
                "insert only); medians of %d rounds, each ratio the median of the rounds' "
                "own ratios\n",
                articles, purchases, rounds);
    std::printf("  %-6s %-10s %-11s %-8s %-20s %-20s %s\n", "schema", "plain load", "insert only",
                "program", "first run (ratio)", "second run (ratio)", "peak memory");
    for (const bool lean : {true, false}) {
        std::vector<double> baseline, insertOnly;
        double baselinePeak = 0;
        std::map<std::string, ProgramFigures> figures;
        // Interleaved, so that the machine's load falls on all alike.
        for (int i = 0; i < rounds; ++i) {
            const ProgramRun plain = BaselineProcess(root, rowsFile, lean);
            if (plain.Status != 0)
                throw std::runtime_error("the plain load ended with " +
                                         std::to_string(plain.Status));
            baseline.push_back(plain.Seconds);
            baselinePeak = std::max(baselinePeak, plain.PeakMb);
            insertOnly.push_back(
                Baseline({"plain", root / "plain", false}, root, copies, "", lean));
            for (const auto& [label, path] : programs) {
                Installation inst({"program", root / "program", false}, root, lean);
                ProgramFigures& f = figures[label];
                for (std::vector<double>* run : {&f.First, &f.Second}) {
                    const ProgramRun r = RunProgram({path}, true);
                    if (r.Status != 0)
                        std::fprintf(stderr, "bench_run: %s ended with %d\n", label.c_str(),
                                     r.Status);
                    run->push_back(r.Seconds);
                    f.PeakMb = std::max(f.PeakMb, r.PeakMb);
                }
            }
        }
        const double b = Median(baseline);
        // Each round's runs against that round's plain load: the machine's drift
        // during the bench falls on both sides of a ratio alike.
        const auto pairedRatio = [&](const std::vector<double>& runs) {
            std::vector<double> r;
            for (size_t i = 0; i < runs.size() && i < baseline.size(); ++i)
                r.push_back(runs[i] / baseline[i]);
            return Median(r);
        };
        const auto spread = [&](const std::vector<double>& runs) {
            std::vector<double> r;
            for (size_t i = 0; i < runs.size() && i < baseline.size(); ++i)
                r.push_back(runs[i] / baseline[i]);
            std::sort(r.begin(), r.end());
            char buf[48];
            std::snprintf(buf, sizeof buf, "%.2f-%.2f", r.front(), r.back());
            return std::string(buf);
        };
        for (const auto& [label, path] : programs) {
            const ProgramFigures& f = figures[label];
            const double first = Median(f.First), second = Median(f.Second);
            char a[32], c[32];
            std::snprintf(a, sizeof a, "%.2f s (%.2fx)", first, pairedRatio(f.First));
            std::snprintf(c, sizeof c, "%.2f s (%.2fx)", second, pairedRatio(f.Second));
            std::printf("  %-6s %6.2f s   %6.2f s    %-8s %-20s %-20s %.1f MB\n",
                        lean ? "lean" : "full", b, Median(insertOnly), label.c_str(), a, c,
                        f.PeakMb);
        }
        for (const auto& [label, path] : programs)
            std::printf("  %-6s %-8s ratios of the rounds: first run %s, second run %s\n",
                        lean ? "lean" : "full", label.c_str(), spread(figures[label].First).c_str(),
                        spread(figures[label].Second).c_str());
        std::printf("  %-6s plain load peak memory %.1f MB\n", lean ? "lean" : "full",
                    baselinePeak);
    }
}

// The whole program, first and second run, embedded and over the network side
// by side: on loopback, through the relay at 0.5 ms round trips, and at 0.5 ms
// limited to 100 Mbit/s, as the program chooses (it measures the link and
// compresses on a slow one) and never compressed. Every round runs
// all five, each ratio against the round's own embedded run; medians of those.
// Bytes on the wire are what the relay passed on, both ways, per row the run
// wrote.
void MeasureSideBySide(const fs::path& root, const fs::path& dataDir, int rounds,
                       const std::string& program) {
    // The rows a run writes: articles new or changed, purchase rows in and out.
    long long rowsWritten[2] = {0, 0};
    {
        Installation inst({"rows", root / "rows", false}, root);
        rowsWritten[0] = ImportPhase().Rows;
        rowsWritten[1] = ImportPhase().Rows;
    }
    struct Case {
        std::string Name;
        bool Network, Relayed;
        std::chrono::microseconds OneWay;
        double BitsPerSecond;
        const char* Compression; // KOLVAR_WIRE_COMPRESSION; null: the program's choice
        std::vector<double> Seconds[2], Ratios[2];
        double Bytes[2] = {0, 0}, ToServer[2] = {0, 0};
    };
    // Round trips of 0.5 ms as a ping would measure them, the relay's own part included.
    const auto oneWay = TDelayRelay::OneWayFor(std::chrono::microseconds(500));
    std::vector<Case> cases = {{"embedded", false, false, {}, 0, nullptr, {}, {}},
                               {"loopback", true, false, {}, 0, nullptr, {}, {}},
                               {"relay 0.5 ms", true, true, oneWay, 0, nullptr, {}, {}},
                               {"0.5 ms, 100 Mbit/s", true, true, oneWay, 100e6, nullptr, {}, {}},
                               {"100 Mbit/s uncompr.", true, true, oneWay, 100e6, "0", {}, {}}};
    std::printf("whole program side by side, %s, first run on a new database, second run on "
                "the same; %lld and %lld rows written; medians of %d rounds, each ratio against "
                "the round's own embedded run\n",
                program.c_str(), rowsWritten[0], rowsWritten[1], rounds);
    std::printf("  relay %.3f ms a way: measured round trip %.2f ms (%.2f ms at 0.25 ms a way)\n",
                oneWay.count() / 1000.0, TDelayRelay::MeasureRoundTrip(oneWay),
                TDelayRelay::MeasureRoundTrip(std::chrono::microseconds(250)));
    for (int i = 0; i < rounds; ++i) {
        for (Case& c : cases) {
            std::unique_ptr<TDelayRelay> relay;
            int port = 3050;
            if (c.Relayed) {
                relay = std::make_unique<TDelayRelay>(3050, c.OneWay, c.BitsPerSecond);
                port = relay->Port();
            }
            Installation inst({c.Name, c.Network ? dataDir : root / "side", c.Network, port}, root);
            if (c.Compression)
                setenv("KOLVAR_WIRE_COMPRESSION", c.Compression, 1);
            else
                unsetenv("KOLVAR_WIRE_COMPRESSION");
            for (int run = 0; run < 2; ++run) {
                if (relay)
                    relay->ResetCounters();
                const ProgramRun r = RunProgram({program}, true);
                if (r.Status != 0)
                    throw std::runtime_error(c.Name + ": the program ended with " +
                                             std::to_string(r.Status));
                c.Seconds[run].push_back(r.Seconds);
                if (relay) {
                    c.Bytes[run] = static_cast<double>(relay->Bytes());
                    c.ToServer[run] = static_cast<double>(relay->BytesToServer());
                }
            }
        }
        for (Case& c : cases)
            for (int run = 0; run < 2; ++run)
                c.Ratios[run].push_back(c.Seconds[run].back() / cases[0].Seconds[run].back());
    }
    std::printf("  %-20s %22s %22s   %s\n", "", "first run (ratio)", "second run (ratio)",
                "bytes on the wire a row, first / second run (to the server + back)");
    for (const Case& c : cases) {
        char a[40], b[40], w[80] = "";
        std::snprintf(a, sizeof a, "%.2f s (%.2fx)", Median(c.Seconds[0]), Median(c.Ratios[0]));
        std::snprintf(b, sizeof b, "%.2f s (%.2fx)", Median(c.Seconds[1]), Median(c.Ratios[1]));
        if (c.Bytes[0] > 0)
            std::snprintf(w, sizeof w, "%.0f (%.0f + %.0f) / %.0f (%.0f + %.0f)",
                          c.Bytes[0] / rowsWritten[0], c.ToServer[0] / rowsWritten[0],
                          (c.Bytes[0] - c.ToServer[0]) / rowsWritten[0],
                          c.Bytes[1] / rowsWritten[1], c.ToServer[1] / rowsWritten[1],
                          (c.Bytes[1] - c.ToServer[1]) / rowsWritten[1]);
        std::printf("  %-20s %22s %22s   %s\n", c.Name.c_str(), a, b, w);
    }
    fs::remove_all(root / "side");
}

// The program through the relay, with a network fault in the middle of its
// import: the time from the fault to the end of the process, with the program's
// own answer timeout (KOLVAR_SERVER_TIMEOUT unset) and a 60 s freeze.
void MeasureFaults(const fs::path& root, const fs::path& dataDir) {
    std::printf("network faults in the middle of the import, relay 0.25 ms a way, the "
                "program's own answer timeout\n");
    unsetenv("KOLVAR_SERVER_TIMEOUT");
    using F = TDelayRelay::TFault;
    for (const F fault : {F::Cut, F::Silence, F::Freeze}) {
        TDelayRelay relay(3050, std::chrono::microseconds(250));
        Installation inst({"faults", dataDir, true, relay.Port()}, root);
        pid_t pid = -1;
        char* const argv[] = {const_cast<char*>(ARTIKELEN_INLEZEN), nullptr};
        if (posix_spawn(&pid, ARTIKELEN_INLEZEN, nullptr, nullptr, argv, environ) != 0)
            return;
        // Well into the import.
        while (relay.ChunksToServer() < 3000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        relay.FaultAfterChunks(1, fault, std::chrono::seconds(60));
        int status = 0;
        waitpid(pid, &status, 0);
        const auto end = std::chrono::steady_clock::now();
        const char* name = fault == F::Cut       ? "cut"
                           : fault == F::Silence ? "silence"
                                                 : "freeze 60 s";
        std::printf("  %-12s exit %d, %.1f s from the fault to the end of the process\n", name,
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                    std::chrono::duration<double>(end - relay.StruckAt()).count());
    }
}

// One complete run, start to end, as the program makes it without a display, in
// a process of its own so that its peak memory is its own: the child side of
// MeasureRecording. Exit 0 when the run ended with "Klaar!".
int CompleteRun(const std::string& mode) {
    TTerminalObserver terminal;
    TImportRun run;
    run.SetRecordChanges(mode != "without");
    run.SetRecordUndo(mode != "without-undo");
    run.Execute(terminal);
    run.Disconnect();
    return run.Completed() ? 0 : 1;
}

// The complete run with and without one of what it records (the change list,
// or the undo file), side by side: first runs on a new database and second runs
// on one the lists were imported into, each from a copy of the same file, the
// two kinds taking turns. Medians of the rounds, and of each round's ratio.
void MeasureRecording(const fs::path& root, int rounds, const char* what, const char* without) {
    const Target t{"change list", root / "changes", false};
    Installation inst(t, root);
    const fs::path db = inst.DbFile(), fresh = root / "fresh.fdb", imported = root / "imported.fdb";
    fs::copy_file(db, fresh, fs::copy_options::overwrite_existing);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const auto run = [&](const fs::path& from, bool with) {
        fs::copy_file(from, db, fs::copy_options::overwrite_existing);
        return RunProgram({self, "--complete-run", with ? "with" : without});
    };
    // The runs' logs and change lists stay in the bench's folder.
    const std::string state = Env("XDG_STATE_HOME");
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    if (run(fresh, false).Status != 0)
        throw std::runtime_error("the complete run failed");
    fs::copy_file(db, imported, fs::copy_options::overwrite_existing);

    std::printf("complete run with and without the %s, medians of %d rounds\n", what, rounds);
    std::printf("    %-10s %24s %24s %8s\n", "", (std::string("with ") + what).c_str(), "without",
                "ratio");
    for (const auto& [name, from] : {std::pair{"first run", fresh}, {"second run", imported}}) {
        std::vector<double> with, without, withMb, withoutMb, ratio;
        for (int i = 0; i < rounds; ++i) {
            for (bool changeList : {i % 2 == 0, i % 2 != 0}) {
                const ProgramRun r = run(from, changeList);
                if (r.Status != 0)
                    throw std::runtime_error("the complete run failed");
                (changeList ? with : without).push_back(r.Seconds);
                (changeList ? withMb : withoutMb).push_back(r.PeakMb);
            }
            // A round's two runs meet the machine in the same mood.
            ratio.push_back(with.back() / without.back());
        }
        std::printf("    %-10s %7.2f s, peak %6.1f MB %7.2f s, peak %6.1f MB %8.3f\n", name,
                    Median(with), Median(withMb), Median(without), Median(withoutMb),
                    Median(ratio));
    }
    setenv("XDG_STATE_HOME", state.c_str(), 1);
}

// A run and its undo (--herstel), each the whole program in a process of its
// own, side by side: on a new database (the undo deletes every new article) and
// on one the lists were imported into (the undo puts every updated row back).
// Medians of the rounds, and the ratio undo / run of each round's pair.
void MeasureUndo(const fs::path& root, int rounds) {
    const Target t{"undo", root / "undo", false};
    Installation inst(t, root);
    const fs::path db = inst.DbFile(), fresh = root / "undo-fresh.fdb",
                   imported = root / "undo-imported.fdb", state = root / "undo-state";
    fs::copy_file(db, fresh, fs::copy_options::overwrite_existing);
    const std::string before = Env("XDG_STATE_HOME");
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    const auto newestLog = [&] {
        fs::path newest;
        for (const auto& e : fs::directory_iterator(state / "kolvar"))
            if (e.path().extension() == ".log" && e.path() > newest)
                newest = e.path();
        return newest;
    };
    if (RunProgram({ARTIKELEN_INLEZEN}, true).Status != 0)
        throw std::runtime_error("the run failed");
    fs::copy_file(db, imported, fs::copy_options::overwrite_existing);

    std::printf("a run and its undo (--herstel), whole processes, medians of %d rounds\n", rounds);
    std::printf("    %-10s %24s %24s %8s\n", "", "run", "undo", "undo/run");
    for (const auto& [name, from] : {std::pair{"first run", fresh}, {"second run", imported}}) {
        std::vector<double> run, undo, runMb, undoMb, ratio;
        for (int i = 0; i < rounds; ++i) {
            fs::copy_file(from, db, fs::copy_options::overwrite_existing);
            const ProgramRun r = RunProgram({ARTIKELEN_INLEZEN}, true);
            const ProgramRun u = RunProgram({ARTIKELEN_INLEZEN, "--herstel", newestLog()}, true);
            if (r.Status != 0 || u.Status != 0)
                throw std::runtime_error("a run or its undo failed");
            run.push_back(r.Seconds);
            undo.push_back(u.Seconds);
            runMb.push_back(r.PeakMb);
            undoMb.push_back(u.PeakMb);
            ratio.push_back(u.Seconds / r.Seconds);
        }
        std::printf("    %-10s %7.2f s, peak %6.1f MB %7.2f s, peak %6.1f MB %8.3f\n", name,
                    Median(run), Median(runMb), Median(undo), Median(undoMb), Median(ratio));
    }
    setenv("XDG_STATE_HOME", before.c_str(), 1);
}

// For profiling by hand: DIR/rows.bin, and per schema DIR/lean and DIR/full with
// an installation (registry.reg, fenlo/, data/fenlo.fdb), data/clean.fdb to copy
// over it before a first run, and plain.fdb for a plain load.
int LayOut(const fs::path& dir) {
    std::vector<TableCopy> copies;
    {
        Installation inst({"rows", dir / "rows", false}, dir / "rows");
        const ProgramRun r = RunProgram({ARTIKELEN_INLEZEN}, true);
        if (r.Status != 0)
            throw std::runtime_error("the program ended with " + std::to_string(r.Status));
        copies = CopyRows(inst.DbFile());
    }
    fs::remove_all(dir / "rows");
    WriteRows(dir / "rows.bin", copies);
    for (const bool lean : {true, false}) {
        const fs::path root = dir / (lean ? "lean" : "full");
        {
            Installation plain({"plain", root / "plain", false}, root / "plain", lean);
            {
                EmbeddedConnection conn(plain.DbFile());
                EmptyTables(conn.Db, conn.Tr);
            }
            fs::copy_file(plain.DbFile(), root / "plain.fdb", fs::copy_options::overwrite_existing);
        }
        fs::remove_all(root / "plain");
        Installation inst({"program", root / "data", false}, root, lean);
        fs::copy_file(inst.DbFile(), root / "data" / "clean.fdb",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(inst.DbFile(), root / "data" / "keep.fdb",
                      fs::copy_options::overwrite_existing);
    }
    for (const bool lean : {true, false}) {
        const fs::path root = dir / (lean ? "lean" : "full");
        fs::rename(root / "data" / "keep.fdb", root / "data" / "fenlo.fdb");
    }
    std::printf("laid out in %s: KOLVAR_REGISTRY=%s/{lean,full}/registry.reg; "
                "bench_run --plain-load %s/{lean,full}/plain.fdb %s/rows.bin\n",
                dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The plain load's own process: no window system, nothing but the database.
    if (argc == 4 && std::string(argv[1]) == "--plain-load") {
        try {
            return PlainLoad(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_run: %s\n", e.what());
            return 1;
        }
    }
    const bool child = argc > 2 && std::string(argv[1]) == "--complete-run";
    int rounds = 3;
    bool programOnly = false;
    std::vector<std::pair<std::string, std::string>> programs = {{"this", ARTIKELEN_INLEZEN}};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "network")
            continue;
        if (a == "--program-only")
            programOnly = true;
        else if (a == "--compare" && i + 1 < argc)
            programs.emplace_back("compare", argv[++i]);
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (Env("QT_QPA_PLATFORM").empty())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // Messages of the imports go to standard error; nothing waits for a click.
    TTerminalObserver terminal;
    if (child)
        return CompleteRun(argv[2]);
    // The runs' logs, change lists and undo files stay out of the user's own.
    const fs::path root =
        fs::temp_directory_path() / ("kolvar-bench-run-" + std::to_string(getpid()));
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    if (argc == 3 && std::string(argv[1]) == "--lay-out") {
        try {
            return LayOut(fs::absolute(argv[2]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_run: %s\n", e.what());
            return 1;
        }
    }
    // Only the undo's part, when asked: bench_run --herstel [rounds]
    if (argc > 1 && std::string(argv[1]) == "--herstel") {
        int status = 0;
        try {
            MeasureUndo(root, argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_run: %s\n", e.what());
            status = 1;
        }
        fs::remove_all(root);
        return status;
    }
    // Only the change list's part, when asked: bench_run --change-list [rounds]
    if (argc > 1 && std::string(argv[1]) == "--change-list") {
        int status = 0;
        try {
            const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
            MeasureRecording(root, n, "change list", "without");
            MeasureRecording(root, n, "undo file", "without-undo");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_run: %s\n", e.what());
            status = 1;
        }
        fs::remove_all(root);
        return status;
    }
    if (argc > 1 && std::string(argv[1]) == "side-by-side") {
        const std::string netDir = Env("KOLVAR_TEST_FB_DIR");
        if (Env("KOLVAR_TEST_FB_SERVER").empty() || netDir.empty()) {
            std::fprintf(stderr, "bench_run: no server (see scripts/firebird-servers.sh)\n");
            return 1;
        }
        setenv("ISC_PASSWORD", Env("KOLVAR_TEST_FB_PASSWORD").c_str(), 1);
        const fs::path dataDir = fs::path(netDir) / ("bench-side-" + std::to_string(getpid()));
        fs::create_directories(dataDir);
        Installation::GiveToServer(dataDir);
        int status = 0;
        try {
            int n = 3;
            std::string program = ARTIKELEN_INLEZEN;
            for (int i = 2; i < argc; ++i) {
                if (std::string(argv[i]) == "--program" && i + 1 < argc)
                    program = argv[++i];
                else
                    n = std::max(1, std::atoi(argv[i]));
            }
            MeasureSideBySide(root, dataDir, n, program);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_run: %s\n", e.what());
            status = 1;
        }
        fs::remove_all(dataDir);
        fs::remove_all(root);
        return status;
    }
    if (argc > 1 && std::string(argv[1]) == "faults") {
        // Only the network faults (they take a few minutes of waiting).
        const std::string netDir = Env("KOLVAR_TEST_FB_DIR");
        if (Env("KOLVAR_TEST_FB_SERVER").empty() || netDir.empty())
            return 0;
        setenv("ISC_PASSWORD", Env("KOLVAR_TEST_FB_PASSWORD").c_str(), 1);
        const fs::path dataDir = fs::path(netDir) / ("bench-faults-" + std::to_string(getpid()));
        fs::create_directories(dataDir);
        Installation::GiveToServer(dataDir);
        MeasureFaults(root, dataDir);
        fs::remove_all(dataDir);
        fs::remove_all(root);
        return 0;
    }
    // Only what goes over the network: the import phase on loopback and the
    // complete runs through the delaying relay.
    const bool networkOnly = argc > 1 && std::string(argv[1]) == "network";
    try {
        if (!networkOnly)
            MeasureProgramAgainstBaseline(root, rounds, programs);
        if (programOnly) {
            fs::remove_all(root);
            return 0;
        }
        if (!networkOnly) {
            std::printf("import phase with the built-in lists, medians of %d rounds\n", rounds);
            Measure({"embedded", root / "data", false}, root, rounds, "");
            MeasureProgram(root);
            MeasureRecording(root, rounds, "change list", "without");
            MeasureRecording(root, rounds, "undo file", "without-undo");
            MeasureUndo(root, rounds);
        }

        const std::string netDir = Env("KOLVAR_TEST_FB_DIR");
        if (Env("KOLVAR_TEST_FB_SERVER").empty() || netDir.empty()) {
            std::printf("loopback: skipped (no server; see scripts/firebird-servers.sh)\n");
        } else {
            const std::string password = Env("KOLVAR_TEST_FB_PASSWORD");
            setenv("ISC_PASSWORD", password.c_str(), 1);
            const fs::path dataDir = fs::path(netDir) / ("bench-run-" + std::to_string(getpid()));
            fs::create_directories(dataDir);
            Installation::GiveToServer(dataDir);
            Measure({"loopback (localhost:3050)", dataDir, true}, root, rounds, password);
            const TEmbeddedSupplierLists lists;
            int lines = 0;
            for (const char* l : {"auvprijs", "auvstaffel", "aesc", "nlpharma"})
                lines += static_cast<int>(lists.Lines(l).size());
            std::printf("complete runs of the program through a delaying relay to "
                        "localhost:3050, %d list lines\n",
                        lines);
            for (const auto oneWay :
                 {std::chrono::microseconds(250), std::chrono::microseconds(1000)})
                MeasureThroughRelay(root, dataDir, oneWay, lines);
            if (!networkOnly)
                MeasureFaults(root, dataDir);
            fs::remove_all(dataDir);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_run: %s\n", e.what());
        fs::remove_all(root);
        return 1;
    }
    fs::remove_all(root);
    return 0;
}
