#include "kolvarfbconnection.h"

#include <algorithm>
#include <cstdlib>

#include "KolvarErrors.h"
#include "KolvarIBDatabase.h"
#include "KolvarIBSQL.h"
#include "KolvarIBTransaction.h"
#include "firebird/FbBackend.h"

namespace {

// Fenlo's standard account; installations that use another one set ISC_USER and
// ISC_PASSWORD, as the Firebird tools also read them.
const char* const kDefaultUserName = "SYSDBA";
const char* const kDefaultPassword = "plumfrond";

std::string FromEnvironment(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::chrono::milliseconds AnswerTimeoutFromEnvironment() {
    const std::string v = FromEnvironment("KOLVAR_SERVER_TIMEOUT", "");
    char* end = nullptr;
    const long s = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
    if (s > 0 && end && *end == '\0')
        return std::chrono::seconds(s);
    return TKolvarFBConnection::kDefaultAnswerTimeout;
}

} // namespace

TKolvarFBConnection::TKolvarFBConnection()
    : UserName(FromEnvironment("ISC_USER", kDefaultUserName)),
      Password(FromEnvironment("ISC_PASSWORD", kDefaultPassword)),
      AnswerTimeout(AnswerTimeoutFromEnvironment()),
      FLockAndRefresh(std::make_unique<TKolvarAppLockAndRefresh>()) {}

TKolvarFBConnection::~TKolvarFBConnection() = default;

void TKolvarFBConnection::CheckDatabase(const char* operation) const {
    KolvarAssert(KolvarDatabase != nullptr, "TKolvarFBConnection",
                 std::string(".") + operation + ": FKolvarDatabase is nil");
    KolvarAssert(KolvarDatabase->DefaultTransaction() != nullptr, "TKolvarFBConnection",
                 std::string(".") + operation + ": FKolvarDatabase.DefaultTransaction is nil");
}

std::string TKolvarFBConnection::ComposeDatabaseName() const {
    const std::string port = HostPort == 3050 ? "" : "/" + std::to_string(HostPort);
    const char separator = ServerType == stWindows ? '\\' : '/';
    const std::string path = Location + separator + DBName;
    return HostType == htNetwork ? HostName + port + ":" + path : path;
}

void TKolvarFBConnection::Open() {
    CheckDatabase("Open");
    KolvarDatabase->LoginPrompt = false;
    KolvarDatabase->Params.clear();
    KolvarDatabase->Params.push_back("user_name=" + UserName);
    KolvarDatabase->Params.push_back("password=" + Password);
    KolvarDatabase->Params.push_back("lc_ctype=UTF-8");
    // A local file is the embedded engine's: without it, the client would hand the
    // path to a server on localhost and tell of a network instead of the engine.
    if (HostType == htLocal)
        KolvarDatabase->Params.push_back("config=Providers=Engine12");
    if (ForceWrites)
        KolvarDatabase->Params.push_back(*ForceWrites ? "isc_dpb_force_write=1"
                                                      : "isc_dpb_force_write=0");
    KolvarDatabase->DatabaseName = ComposeDatabaseName();
    KolvarDatabase->AnswerTimeout =
        HostType == htNetwork ? AnswerTimeout : std::chrono::milliseconds::zero();
    if (KolvarDatabase->DefaultTransaction()->InTransaction())
        KolvarDatabase->DefaultTransaction()->SetActive(false);
    MeasuredMbits = 0;
    const std::string asked = FromEnvironment("KOLVAR_WIRE_COMPRESSION", "");
    // Asked for already, by the caller or by an earlier Open that measured a slow link.
    const char* const kCompress = "wire_compression=true";
    const bool askedByParams =
        std::find(KolvarDatabase->Params.begin(), KolvarDatabase->Params.end(), kCompress) !=
        KolvarDatabase->Params.end();
    Compressed = HostType == htNetwork && (asked == "1" || askedByParams);
    try {
        KolvarDatabase->SetConnected(true);
    } catch (EKolvarIBError& e) {
        // The client says only that no provider took the file.
        e.EmbeddedEngineMissing = HostType == htLocal && !kolvar::fb::EmbeddedEngineAvailable();
        throw;
    }
    if (HostType != htNetwork || !asked.empty() || askedByParams)
        return;
    MeasuredMbits = MeasureLink();
    if (MeasuredMbits > 0 && MeasuredMbits < kCompressBelowMbits) {
        KolvarDatabase->SetConnected(false);
        KolvarDatabase->Params.push_back(kCompress);
        KolvarDatabase->SetConnected(true);
        Compressed = true;
    }
}

double TKolvarFBConnection::MeasureLink() {
    // The same request for a few bytes and for 128 KB, the quickest of three
    // each: the difference is the time the bytes take on the wire. All in one
    // transaction, so that each request is one round trip.
    constexpr int kRows = 4, kBytes = 32000;
    TIBTransaction tr;
    tr.SetDefaultDatabase(KolvarDatabase);
    tr.Params = {"read_committed", "rec_version", "read"};
    tr.DefaultAction = TTransactionAction::TARollback;
    const auto quickest = [&](const std::string& sql) {
        auto best = std::chrono::steady_clock::duration::max();
        for (int i = 0; i < 3; ++i) {
            const auto start = std::chrono::steady_clock::now();
            auto q = TKolvarIBSQL::CreateAndOpen(KolvarDatabase, &tr, sql);
            while (!q->Eof())
                q->Next();
            best = std::min(best, std::chrono::steady_clock::now() - start);
        }
        return best;
    };
    const auto rows = [](int length) {
        return "WITH RECURSIVE N (I) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT I + 1 "
               "FROM N WHERE I < " +
               std::to_string(kRows) +
               ") SELECT LPAD(CAST('' AS VARCHAR(1) CHARACTER SET OCTETS), " +
               std::to_string(length) + ", CAST('x' AS VARCHAR(1) CHARACTER SET OCTETS)) FROM N";
    };
    try {
        tr.StartTransaction();
        const auto few = quickest(rows(1)), many = quickest(rows(kBytes));
        tr.Rollback();
        const double seconds = std::chrono::duration<double>(many - few).count();
        return seconds > 0 ? kRows * kBytes * 8 / seconds / 1e6 : 0;
    } catch (const EKolvarIBError&) {
        // Left uncompressed; a connection that is gone says so at the next request.
        return 0;
    }
}

void TKolvarFBConnection::Close() {
    CheckDatabase("Close");
    if (KolvarDatabase->DefaultTransaction()->InTransaction())
        KolvarDatabase->DefaultTransaction()->Commit();
    if (KolvarDatabase->Connected())
        KolvarDatabase->SetConnected(false);
    FLockAndRefresh->Reset();
}
