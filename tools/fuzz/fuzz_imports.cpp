// Lines of the four supplier lists through their import against a real embedded
// Fenlo database. The first byte picks the list (KOLVAR_FUZZ_STAGE=0..3 fixes it:
// Aesculaap, NL Pharma, Covetrus prices, Covetrus tiers); the rest is the bytes of
// the list's file in a folder of lists. Each input runs as one stage in the run
// transaction, which is rolled back, so the database stays as it was set up.
// The file is read and checked as a run does before it imports anything; the
// import gets the lines the run would give it (the raw lines where the file is
// not text). Bad lines may only be counted as errors; the one stop allowed is
// the import's stop at a line, and only for a file the checks refuse: a file
// they let through must import to the end. Anything else aborts.

#include "CovetrusImport.h"
#include "FenloTestDb.h"
#include "ImportRun.h"
#include "KolvarMessages.h"
#include "ListFileInput.h"
#include "SimpleImports.h"

#include <QGuiApplication>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace {

int gMessages = 0;

struct TStage {
    const char* Name;
    const char* List;
    void (*Run)(const TImportContext&);
};

const TStage kStages[] = {
    {"Aesculaap", "AESC", [](const TImportContext& c) { TSimpleImports(c).ImportAesculaap(); }},
    {"NL Pharma", "NLPHARMA", [](const TImportContext& c) { TSimpleImports(c).ImportNLPharma(); }},
    {"Covetrus prices", "AUVPRIJS",
     [](const TImportContext& c) { TCovetrusImport(c).ImportCovetrusPrices(); }},
    {"Covetrus tiers", "AUVSTAFFEL",
     [](const TImportContext& c) { TCovetrusImport(c).ImportCovetrusTiers(); }},
};

// Counts the stages that are shown as running: none once an import has ended,
// however it ended.
class TStageWatch : public IRunObserver {
public:
    int Active = 0;
    void Stage(TRunStage, bool active) override { Active += active ? 1 : -1; }
    void StageCaption(TRunStage, const std::string&) override {}
    void Status(const std::string&) override {}
    void Progress(const std::string&, const TRunCounters&, bool) override {}
    void Message(TRunMessage, const std::string&, const std::string&) override { ++gMessages; }
    void Poll() override {}
    void Pause(std::chrono::milliseconds) override {}
};

// One list with the input's lines; the others are empty.
class TOneList : public ISupplierListProvider {
public:
    TOneList(std::string name, std::vector<std::string> lines)
        : FName(std::move(name)), FLines(std::move(lines)) {}
    std::vector<std::string> Lines(const std::string& name) const override {
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper == FName ? FLines : std::vector<std::string>{};
    }

private:
    std::string FName;
    std::vector<std::string> FLines;
};

// Split as the embedded lists are: at "\n", a "\r" before it dropped, no empty
// line after a final break.
std::vector<std::string> SplitLines(const char* p, std::size_t n) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < n) {
        std::size_t end = start;
        while (end < n && p[end] != '\n')
            ++end;
        std::size_t stop = end;
        if (stop > start && p[stop - 1] == '\r')
            --stop;
        lines.emplace_back(p + start, stop - start);
        start = end + 1;
    }
    return lines;
}

// What TArticleRules::StopAtLine raises: "Regel 3 van aesc.txt kan niet worden gelezen: ...".
bool IsLineStop(const std::exception& e, const TListSpec& spec) {
    const std::string_view m = e.what();
    return typeid(e) == typeid(EKolvarexception) && m.starts_with("Regel ") &&
           m.find(std::string(" van ") + spec.FileName + " kan niet worden gelezen: ") !=
               std::string_view::npos;
}

[[noreturn]] void Finding(const char* stage, const std::string& what) {
    std::fprintf(stderr, "FINDING in %s: %s\n", stage, what.c_str());
    std::fflush(stderr);
    std::abort();
}

// How often the stop property was put to the test, shown when the run ends: a
// run whose inputs the checks all refuse tests it on nothing.
struct TTally {
    long Passed = 0, Refused = 0, StoppedRefused = 0;
    ~TTally() {
        std::fprintf(stderr, "checks passed: %ld inputs, refused: %ld (%ld stopped the import)\n",
                     Passed, Refused, StoppedRefused);
    }
} gTally;

// A Fenlo installation in a temporary folder, with articles of every kind the
// rules tell apart, so mutated numbers also meet existing rows.
TImportRun& Run() {
    static TImportRun* r = [] {
        static int argc = 1;
        static char arg0[] = "fuzz_imports";
        static char* argv[] = {arg0, nullptr};
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QGuiApplication(argc, argv);

        SetKolvarMessageHandlers(
            {[](TKolvarMessageKind, const std::string&, const std::string&) { ++gMessages; },
             [](TKolvarBoxKind, const std::string&) { ++gMessages; }});

        const char* tmp = std::getenv("TMPDIR");
        static const std::filesystem::path root =
            std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
            ("kolvar-fuzz-imports-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "fenlo");
        std::filesystem::create_directories(root / "data");
        CreateFenloTestDatabase((root / "data" / "fenlo.fdb").string());
        std::ofstream(root / "registry.reg")
            << "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Kolvar\\FENLOCS]\r\n\"ApplicatieDirectory\"=\""
            << (root / "fenlo").string() << "\"\r\n";
        std::ofstream(root / "fenlo" / "fenlo.ini")
            << "[Settings]\r\nHostName=localhost\r\nDbPath=" << (root / "data").string()
            << "\r\nServerType=stUnix\r\n";
        setenv("KOLVAR_REGISTRY", (root / "registry.reg").c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        });

        auto* run = new TImportRun;
        if (!run->FENLODatabase.Connected() || gMessages != 0)
            Finding("setup", "the run did not connect to the fuzz database");
        auto exec = [run](const std::string& sql) {
            TKolvarIBSQL::ExecSQLCmdInOwnTransaction(&run->FENLODatabase, sql);
        };
        exec("INSERT INTO STAFFELKOP (STAFFELKOP_ID, OMSCHRIJVING) VALUES (7, 'Eigen')");
        // Ids far above what GetNewId hands out: its counter is not rolled back with
        // an input's transaction, and every run of a list adds its supplier anew.
        exec("INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (2100000001, 'Henry Schein')");
        exec("INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (2100000002, 'A.U.V.')");
        exec("INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM) VALUES (2100000003, 'Dierenkliniek')");
        // Deviating price, factor 0 and null, null VAT class and tier scheme,
        // links to the relinked entries, a barcode, an expired-null row.
        const char* kinds[] = {"1, 3, 5.00, 1, 7, 2100000001, 0, 'Eigen', '123'",
                               "0, 0, 9.99, NULL, NULL, 2100000002, 1, NULL, ''",
                               "NULL, NULL, NULL, 3, 1, NULL, NULL, 'X', NULL",
                               "0, 6, 1.00, 2, NULL, 2100000003, 0, NULL, NULL"};
        int id = 2100000000; // far above what GetNewId hands out here
        for (int bron : {1, 3, 6})
            for (int nummer : {1, 2, 3, 4, 5, 7, 10, 10724, 9800013, 1100202, 2147483647}) {
                const char* k =
                    kinds[(static_cast<unsigned>(nummer) + static_cast<unsigned>(bron)) % 4];
                exec("INSERT INTO ARTIKEL (ARTIKEL_ID, BRON, NUMMER, AFWIJKENDEVERKOOPPRIJS, "
                     "FACTOR, VERKOOPPRIJS, BTW_ID, STAFFELKOP_ID, ADRESBOEK_ID, VERVALLEN, "
                     "VERKOOPOMSCHRIJVING, BARCODE) VALUES (" +
                     std::to_string(++id) + ", " + std::to_string(bron) + ", " +
                     std::to_string(nummer) + ", " + k + ")");
                if (bron == 1)
                    exec(
                        "INSERT INTO INKOOP (INKOOP_ID, ARTIKEL_ID, AANTAL, INKOOPPRIJS) VALUES (" +
                        std::to_string(id) + ", " + std::to_string(id) + ", 1, 1.00)");
            }
        return run;
    }();
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    TImportRun& run = Run();
    static TStageWatch watch;
    run.Progress().Watch(&watch);
    static const int fixed = [] {
        const char* v = std::getenv("KOLVAR_FUZZ_STAGE");
        return v && *v ? std::atoi(v) % 4 : -1;
    }();
    const TStage& stage = kStages[fixed >= 0 ? fixed : data[0] % 4];
    const TListSpec& spec = *FindListSpec(stage.List);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> lines;
    std::optional<TListProblem> refused;
    try {
        TListSource source = fuzz::ReadAsListFile(spec, bytes);
        refused = CheckListFormat(source);
        lines = std::move(source.Lines);
    } catch (const EListRefused& e) {
        refused = e.Problem;
        lines = SplitLines(bytes.data(), bytes.size());
    }
    run.SetSupplierLists(std::make_shared<TOneList>(stage.List, lines));
    TRunCounters& counters = run.Progress().Counters;
    counters = {};
    run.Rules().ReportNeeded = false;
    const int messagesBefore = gMessages;

    run.trFENLO.StartTransaction();
    try {
        stage.Run(run.ImportContext());
    } catch (const std::exception& e) {
        if (!IsLineStop(e, spec))
            Finding(stage.Name, std::string("unexpected ") + typeid(e).name() + ": " + e.what());
        if (!refused)
            Finding(stage.Name,
                    std::string("the import stopped on a file the checks let through: ") +
                        e.what());
        ++gTally.StoppedRefused;
    }
    ++(refused ? gTally.Refused : gTally.Passed);
    run.ArticleStore().Discard();
    run.trFENLO.Rollback();

    if (gMessages != messagesBefore)
        Finding(stage.Name, "a message window was shown for a bad line");
    if (watch.Active != 0)
        Finding(stage.Name, "the stage is still shown as running");
    const long n = static_cast<long>(lines.size());
    if (counters.Fouten < 0 || counters.Nieuw < 0 || counters.Mutaties < 0 ||
        counters.Nieuw + counters.Mutaties > n || counters.Fouten > 3 * n)
        Finding(stage.Name, "counters out of range: " + std::to_string(counters.Fouten) + " " +
                                std::to_string(counters.Nieuw) + " " +
                                std::to_string(counters.Mutaties) + " for " + std::to_string(n) +
                                " lines");
    return 0;
}
