#include "kolvarfbconnection.h"

#include <cstdlib>

#include "KolvarErrors.h"
#include "KolvarIBDatabase.h"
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
    try {
        KolvarDatabase->SetConnected(true);
    } catch (EKolvarIBError& e) {
        // The client says only that no provider took the file.
        e.EmbeddedEngineMissing = HostType == htLocal && !kolvar::fb::EmbeddedEngineAvailable();
        throw;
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
