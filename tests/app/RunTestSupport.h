#pragma once
// A Fenlo installation in a temporary folder (registry file, fenlo.ini, embedded
// database), the run in-process without a window, and capture of what it shows.

#include "CovetrusImport.h"
#include "FenloTestDb.h"
#include "ImportRun.h"
#include "KolvarMessages.h"
#include "KolvarTestPrinter.h"
#include "SimpleImports.h"
#include "kolvardatabase.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

class TestInstallation {
public:
    explicit TestInstallation(const TFenloTestDbOptions& options = {}, bool createDb = true) {
        std::random_device rd;
        Root = std::filesystem::temp_directory_path() /
               ("fenlo-inst-" + std::to_string(rd()) + std::to_string(rd()));
        AppDir = Root / "fenlo";
        DataDir = Root / "data";
        std::filesystem::create_directories(AppDir);
        std::filesystem::create_directories(DataDir);
        if (createDb)
            CreateFenloTestDatabase(DbFile(), options);
        WriteRegistry(AppDir.string());
        WriteIni("[Settings]\r\nHostName=localhost\r\nDbPath=" + DataDir.string() +
                 "\r\nServerType=stUnix\r\n");
        setenv("KOLVAR_REGISTRY", RegistryFile().c_str(), 1);
    }
    ~TestInstallation() {
        unsetenv("KOLVAR_REGISTRY");
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }

    std::string DbFile() const { return (DataDir / "fenlo.fdb").string(); }
    std::string RegistryFile() const { return (Root / "registry.reg").string(); }

    void WriteRegistry(const std::string& folder) {
        std::ofstream(RegistryFile()) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                         "[HKEY_LOCAL_MACHINE\\Software\\Kolvar\\FENLOCS]\r\n"
                                         "\"ApplicatieDirectory\"=\""
                                      << folder << "\"\r\n";
    }
    void WriteIni(const std::string& body) { std::ofstream(AppDir / "fenlo.ini") << body; }

    // A connection of its own, as another workstation would have.
    struct Peer {
        TKolvarDatabase Db;
        TIBTransaction Tr;
        explicit Peer(const std::string& path, const std::string& password = "unused") {
            Tr.Params = {"read_committed", "rec_version", "nowait"};
            Db.DefaultTransaction(&Tr);
            Db.DatabaseName = path;
            Db.Params = {"user_name=SYSDBA", "password=" + password, "lc_ctype=UTF-8"};
            Db.SetConnected(true);
        }
        ~Peer() {
            if (Tr.InTransaction())
                Tr.Rollback();
            Db.SetConnected(false);
        }
        // Runs sql in a transaction of its own.
        void Exec(const std::string& sql) { TKolvarIBSQL::ExecSQLCmdInOwnTransaction(&Db, sql); }
        std::vector<std::vector<std::string>> Rows(const std::string& sql) {
            auto q = TKolvarIBSQL::CreateAndOpen(&Db, true, sql);
            std::vector<std::vector<std::string>> rows;
            while (!q->Eof()) {
                std::vector<std::string> row;
                for (int i = 0; i < q->FieldCount(); ++i)
                    row.push_back(q->Fields(i).IsNull() ? "<null>" : q->Fields(i).AsString());
                rows.push_back(row);
                q->Next();
            }
            return rows;
        }
        std::string One(const std::string& sql) {
            auto r = Rows(sql);
            return r.empty() ? "<none>" : r[0][0];
        }
    };
    Peer Connect() const { return Peer(DbFile()); }

    std::filesystem::path Root, AppDir, DataDir;
};

// A Fenlo database on the Firebird server on loopback that the test script
// starts (KOLVAR_TEST_FB_*), for installations that reach it over the network.
class ServerDatabase {
public:
    static bool Available() { return Var("KOLVAR_TEST_FB_SERVER") && Var("KOLVAR_TEST_FB_DIR"); }
    ServerDatabase(const std::string& name, const TFenloTestDbOptions& options = {}) {
        Password = Var("KOLVAR_TEST_FB_PASSWORD") ? Var("KOLVAR_TEST_FB_PASSWORD") : "";
        Folder = std::filesystem::path(Var("KOLVAR_TEST_FB_DIR")) /
                 (name + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        CreateFenloTestDatabase(File(), options);
        // The server runs as user firebird and must be able to write the file.
        if (const passwd* pw = getpwnam("firebird")) {
            for (const std::string& p : {Folder.string(), File()})
                if (chown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                    ADD_FAILURE() << "cannot hand " << p << " to the server";
        }
        setenv("ISC_PASSWORD", Password.c_str(), 1);
    }
    ~ServerDatabase() {
        unsetenv("ISC_PASSWORD");
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    std::string File() const { return (Folder / "fenlo.fdb").string(); }
    // The installation reaches the database through this port (a relay's, say).
    void UseFrom(TestInstallation& inst, int port) const {
        inst.WriteIni("[Settings]\r\nHostName=127.0.0.1\r\nHostType=htNetwork\r\nServerPort=" +
                      std::to_string(port) + "\r\nServerType=stUnix\r\nDbPath=" + Folder.string() +
                      "\r\n");
    }
    // A connection of its own, straight to the server.
    std::unique_ptr<TestInstallation::Peer> Connect() const {
        return std::make_unique<TestInstallation::Peer>("localhost:" + File(), Password);
    }

    std::string Password;
    std::filesystem::path Folder;

private:
    static const char* Var(const char* name) {
        const char* v = std::getenv(name);
        return v && *v ? v : nullptr;
    }
};

// Everything a run writes, except the identifier counters: identifiers drawn by a
// run stay used, whatever becomes of it.
inline std::vector<std::vector<std::string>> RunContents(TestInstallation::Peer& p) {
    std::vector<std::vector<std::string>> all;
    for (const char* sql :
         {"SELECT * FROM ARTIKEL ORDER BY ARTIKEL_ID", "SELECT * FROM INKOOP ORDER BY INKOOP_ID",
          "SELECT * FROM ADRESBOEK ORDER BY ADRESBOEK_ID",
          "SELECT TABLENAME, UNIQUENUMBER FROM REFRESHTABLE ORDER BY 1"})
        for (auto& r : p.Rows(sql))
            all.push_back(r);
    return all;
}

// Lists handed to the imports by the test; a list not given is empty.
class TestLists : public ISupplierListProvider {
public:
    TestLists() = default;
    TestLists(std::map<std::string, std::vector<std::string>> lists) {
        for (auto& [name, lines] : lists)
            FLists[Upper(name)] = lines;
    }
    std::vector<std::string> Lines(const std::string& name) const override {
        auto it = FLists.find(Upper(name));
        return it == FLists.end() ? std::vector<std::string>{} : it->second;
    }

private:
    static std::string Upper(std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    std::map<std::string, std::vector<std::string>> FLists;
};

inline std::shared_ptr<TestLists> NoLists() {
    return std::make_shared<TestLists>();
}

// Records the message windows and the standard error display.
class ShownMessages {
public:
    struct Shown {
        TKolvarMessageKind Kind;
        std::string Message, Details;
    };
    ShownMessages() {
        FOld = SetKolvarMessageHandlers(
            {[this](TKolvarMessageKind k, const std::string& m, const std::string& d) {
                 Windows.push_back({k, m, d});
             },
             [this](TKolvarBoxKind k, const std::string& t) {
                 Boxes.push_back(t);
                 if (k == TKolvarBoxKind::Error)
                     Errors.push_back(t);
             }});
    }
    ~ShownMessages() { SetKolvarMessageHandlers(FOld); }
    std::vector<Shown> Windows;
    std::vector<std::string> Boxes;
    // The error boxes: an error's own text.
    std::vector<std::string> Errors;

private:
    TKolvarMessageHandlers FOld;
};

// The stages one by one, in the run's transaction.
inline void ImportCovetrus(TImportRun& r) {
    TCovetrusImport(r.ImportContext()).ImportCovetrus();
}
inline void ImportCovetrusPrices(TImportRun& r) {
    TCovetrusImport(r.ImportContext()).ImportCovetrusPrices();
}
inline void ImportCovetrusTiers(TImportRun& r) {
    TCovetrusImport(r.ImportContext()).ImportCovetrusTiers();
}
inline void ImportAesculaap(TImportRun& r) {
    TSimpleImports(r.ImportContext()).ImportAesculaap();
}
inline void ImportNLPharma(TImportRun& r) {
    TSimpleImports(r.ImportContext()).ImportNLPharma();
}

// Everything a run shows, in order, without a window.
class RecordingObserver : public IRunObserver {
public:
    struct Event {
        std::string What; // "stage", "caption", "status", "progress", "message", "pause"
        std::string Text;
        TRunCounters Counters;
    };
    std::vector<Event> Events;
    // Called at every cancellation point; a test may ask the run to stop there.
    std::function<void()> OnPoll;

    void Stage(TRunStage stage, bool active) override {
        static const char* const names[] = {"Voorbereiden", "Covetrus", "Aesculaap", "NL Pharma"};
        Events.push_back(
            {"stage", std::string(names[static_cast<int>(stage)]) + (active ? " +" : " -"), {}});
    }
    void StageCaption(TRunStage, const std::string& caption) override {
        Events.push_back({"caption", caption, {}});
    }
    void Status(const std::string& text) override { Events.push_back({"status", text, {}}); }
    void Progress(const std::string& text, const TRunCounters& counters, bool) override {
        Events.push_back({"progress", text, counters});
    }
    void Message(TRunMessage, const std::string& message, const std::string& details) override {
        Events.push_back({"message", message + (details.empty() ? "" : "\n" + details), {}});
    }
    void Poll() override {
        if (OnPoll)
            OnPoll();
    }
    void Pause(std::chrono::milliseconds) override { Events.push_back({"pause", "", {}}); }

    // The texts of one kind of event, in order.
    std::vector<std::string> Texts(const std::string& what) const {
        std::vector<std::string> out;
        for (const Event& e : Events)
            if (e.What == what)
                out.push_back(e.Text);
        return out;
    }
};

// XDG_STATE_HOME (where the run log goes) for one scope.
class StateHome {
public:
    explicit StateHome(const std::filesystem::path& dir) {
        if (const char* old = std::getenv("XDG_STATE_HOME"))
            FOld = old;
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
    }
    ~StateHome() {
        if (FOld)
            setenv("XDG_STATE_HOME", FOld->c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }

private:
    std::optional<std::string> FOld;
};

// Installs a test printer for one scope.
struct PrinterForTest {
    explicit PrinterForTest(std::shared_ptr<IKolvarPrinterService> p)
        : Old(SetKolvarPrinter(std::move(p))) {}
    ~PrinterForTest() { SetKolvarPrinter(Old); }
    std::shared_ptr<IKolvarPrinterService> Old;
};

// A test printer that has A4 among its papers.
inline std::shared_ptr<TKolvarTestPrinter> A4Printer(std::vector<std::string> papers = {"Letter",
                                                                                        "A4"}) {
    auto p = std::make_shared<TKolvarTestPrinter>();
    TTestPrinterInfo info;
    info.Papers = std::move(papers);
    info.Paper = info.Papers.front();
    p->AddPrinter(info);
    return p;
}
