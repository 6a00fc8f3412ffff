#pragma once
// A fresh Fenlo database per test in a temporary folder, and capture of the
// messages the library shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FenloTestDb.h"
#include "KolvarMessages.h"
#include "kolvardatabase.h"

inline std::filesystem::path MakeTempFolder() {
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kolvar-db-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Records every message-window call instead of showing it.
class MessageCapture {
public:
    struct Shown {
        TKolvarMessageKind Kind;
        std::string Message, Details;
    };
    MessageCapture() {
        FOld = SetKolvarMessageHandlers(
            {[this](TKolvarMessageKind k, const std::string& m, const std::string& d) {
                 Calls.push_back({k, m, d});
             },
             nullptr});
    }
    ~MessageCapture() { SetKolvarMessageHandlers(FOld); }
    std::vector<Shown> Calls;

private:
    TKolvarMessageHandlers FOld;
};

inline std::vector<std::string> EmbeddedParams() {
    return {"user_name=SYSDBA", "password=unused", "lc_ctype=UTF-8", "isc_dpb_force_write=0"};
}

class FenloDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = MakeTempFolder();
        Path = (Dir / "fenlo.fdb").string();
        CreateFenloTestDatabase(Path, Options());
        Tr.Params = {"read_committed", "rec_version", "nowait"};
        Db.DefaultTransaction(&Tr);
        Db.DatabaseName = Path;
        Db.Params = EmbeddedParams();
        Db.SetConnected(true);
    }
    void TearDown() override {
        if (Tr.InTransaction())
            Tr.Rollback();
        Db.SetConnected(false);
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    virtual TFenloTestDbOptions Options() { return {}; }

    // A second attachment of the same database, as another program would have.
    void OpenOther(TKolvarDatabase& db, TIBTransaction& tr) {
        tr.Params = {"read_committed", "rec_version", "nowait"};
        db.DefaultTransaction(&tr);
        db.DatabaseName = Path;
        db.Params = EmbeddedParams();
        db.SetConnected(true);
    }

    // One value read in a transaction of its own, so it sees committed data only.
    TKolvarSQLVar ReadOne(const std::string& sql) {
        auto s = TKolvarIBSQL::CreateAndOpen(&Db, true, sql);
        EXPECT_FALSE(s->IsEmpty()) << sql;
        return s->IsEmpty() ? TKolvarSQLVar{} : s->Fields(0);
    }

    std::filesystem::path Dir;
    std::string Path;
    TKolvarDatabase Db;
    TIBTransaction Tr;
};
