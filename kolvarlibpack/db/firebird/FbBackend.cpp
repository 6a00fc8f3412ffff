/*
 * Talks to Firebird through the client library's object interface and turns its status vectors
 * into EKolvarIBError. An Attachment opens the connection, a Transaction starts on it, and a
 * Statement is prepared in both; BuildInput packs the values into a message buffer, Execute or
 * Open sends it, and ReadOutput unpacks each row that comes back. Calls to the server take a
 * Status for the error and, where an answer timeout is set, a Pending that tells the attachment's
 * AnswerWatch when waiting began, so that the one Watchdog thread can cancel it. The raw interface
 * pointers are owned here and set to null once the client has taken them back. An attachment must
 * outlive its statements, and a transaction must live as long as rows are read in it.
 */
#include "FbBackend.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <firebird/Interface.h>

using namespace Firebird;

namespace kolvar::fb {
namespace {

// The static is filled on the first call, from whichever thread makes it, and every later call
// gets the same pointer.
IMaster* Master() {
    static IMaster* master = fb_get_master_interface();
    return master;
}

} // namespace

// The requests of one network attachment, watched by one thread for the whole
// process. A request that has waited longer than the timeout is cancelled with
// fb_cancel_abort: the client closes its socket, the waiting call returns with a
// network error and every later call fails at once. TCP's own timers cannot do
// this: where a relay, VPN or firewall still acknowledges the packets, neither
// keep-alive nor a user timeout ever fires.
class AnswerWatch {
public:
    using Clock = std::chrono::steady_clock;
    AnswerWatch(IAttachment* att, std::chrono::milliseconds timeout) : Timeout(timeout), FAtt(att) {
        // Kept alive until the watch goes, so a cancel never meets a freed attachment.
        FAtt->addRef();
    }
    ~AnswerWatch() { FAtt->release(); }

    // Fixed for the life of the watch, so the watching thread can read it without a lock.
    const std::chrono::milliseconds Timeout;
    bool GivenUp() const { return FGivenUp; }

    // Notes the start on the steady clock, which a change of the system time does not move. There
    // is one slot per attachment: a second Begin before End would restart the wait, so the Pending
    // blocks here end before the next one starts.
    void Begin() { FSince = Clock::now().time_since_epoch().count(); }
    // Zero is the mark for "no request waiting", which CheckNow tests first.
    void End() { FSince = 0; }

    // Called by the watching thread.
    void CheckNow(Clock::time_point now) {
        const auto since = FSince.load();
        // Does nothing when idle, when already given up, or when the wait is still short. With a
        // timeout of 5000 ms, a request begun 4900 ms ago is left alone, and one begun 5000 ms ago
        // is cancelled.
        if (since == 0 || FGivenUp || now - Clock::time_point(Clock::duration(since)) < Timeout)
            return;
        // Set before the cancel, because the waiting call may return during it and Raise then
        // reads GivenUp to explain the error. It is never reset: the attachment is cancelled once
        // and stays given up.
        FGivenUp = true;
        IStatus* status = Master()->getStatus();
        CheckStatusWrapper wrap(status);
        // The outcome is not looked at, since the watching thread has no caller to report to; the
        // waiting call gets the network error itself.
        FAtt->cancelOperation(&wrap, fb_cancel_abort);
        status->dispose();
    }

private:
    // Written by the thread that makes the request and read by the watching thread, hence atomic;
    // the same holds the other way round for FGivenUp.
    std::atomic<Clock::rep> FSince{0};
    std::atomic<bool> FGivenUp{false};
    IAttachment* FAtt;
};

namespace {

// Owns the single thread that looks over the watches of all attachments with a timeout. FLock
// guards the list, the stop flag and the start of the thread.
class Watchdog {
public:
    static Watchdog& Instance() {
        static Watchdog dog;
        return dog;
    }
    void Add(const std::shared_ptr<AnswerWatch>& w) {
        std::lock_guard<std::mutex> l(FLock);
        FWatches.push_back(w);
        // The thread starts with the first watch, so a process whose connections have no answer
        // timeout never gets one.
        if (!FThread.joinable())
            FThread = std::thread([this] { Run(); });
    }
    void Remove(const AnswerWatch* w) {
        std::lock_guard<std::mutex> l(FLock);
        // Takes the lock that Run holds while it checks, so once this returns the thread no longer
        // touches the watch.
        std::erase_if(FWatches, [w](const auto& p) { return p.get() == w; });
    }

private:
    ~Watchdog() {
        {
            // The flag is set under the lock so that Run cannot test it, miss the change and then
            // go to sleep after the notification. The join follows outside the lock, because Run
            // needs the lock to get out of its wait.
            std::lock_guard<std::mutex> l(FLock);
            FStop = true;
        }
        FWake.notify_all();
        if (FThread.joinable())
            FThread.join();
    }
    void Run() {
        std::unique_lock<std::mutex> l(FLock);
        while (!FStop) {
            // Gives up the lock while it sleeps, which is when Add and Remove get their turn. The
            // step of 200 ms is also how late a cancel can normally come: a timeout of 5000 ms
            // strikes between about 5.0 and 5.2 seconds. An early wake only means an extra check.
            FWake.wait_for(l, std::chrono::milliseconds(200));
            const auto now = AnswerWatch::Clock::now();
            // Under the lock: a watch being removed waits until its cancel is done.
            for (const auto& w : FWatches)
                w->CheckNow(now);
        }
    }
    std::mutex FLock;
    std::condition_variable FWake;
    std::vector<std::shared_ptr<AnswerWatch>> FWatches;
    std::thread FThread;
    bool FStop = false;
};

// One request to the server, watched while it waits for the answer.
class Pending {
public:
    // A null watch, as on an attachment without a timeout, makes both constructor and destructor
    // do nothing, so callers need not ask first.
    explicit Pending(AnswerWatch* w) : FWatch(w) {
        if (FWatch)
            FWatch->Begin();
    }
    explicit Pending(const std::shared_ptr<AnswerWatch>& w) : Pending(w.get()) {}
    ~Pending() {
        if (FWatch)
            FWatch->End();
    }
    // A copy would call End a second time, possibly in the middle of a later request.
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

private:
    AnswerWatch* FWatch;
};

// The status objects this thread has used, for its next calls: one made anew
// for each call comes from the client library's shared memory pool, where
// threads that call at the same time (a second connection beside a run) wait on
// each other at every fetched row.
class StatusCache {
public:
    StatusCache() = default;
    StatusCache(const StatusCache&) = delete;
    StatusCache& operator=(const StatusCache&) = delete;
    ~StatusCache() {
        for (IStatus* s : FFree)
            s->dispose();
    }
    IStatus* Take() {
        if (FFree.empty())
            return Master()->getStatus();
        IStatus* s = FFree.back();
        FFree.pop_back();
        // A used status still carries the error of its last call, so it is emptied before it is
        // handed out again.
        s->init();
        return s;
    }
    void Give(IStatus* s) {
        // Calls nest only a few deep (a blob read inside a fetch).
        if (FFree.size() < 8)
            FFree.push_back(s);
        else
            s->dispose();
    }

private:
    std::vector<IStatus*> FFree;
};
// One cache per thread, so taking and giving back needs no lock. A Status must therefore be
// destroyed on the thread that made it, which holds for the local variables used here.
thread_local StatusCache tStatuses;

// A status wrapper per call: cheap, and safe when calls come from several threads.
class Status {
public:
    // Takes a status from the cache for the length of one block. The watch serves only the text of
    // a raised error; a Status made without one still reports failures, but without mentioning the
    // timeout.
    explicit Status(const AnswerWatch* watch = nullptr)
        : FStatus(tStatuses.Take()), FWrap(FStatus), FWatch(watch) {}
    explicit Status(const std::shared_ptr<AnswerWatch>& watch) : Status(watch.get()) {}
    ~Status() { tStatuses.Give(FStatus); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    // Lets calls be written with &st like any other out parameter, while the client receives the
    // wrapper instead of the address of this object.
    CheckStatusWrapper* operator&() { return &FWrap; }
    bool Failed() const { return (FWrap.getState() & IStatus::STATE_ERRORS) != 0; }
    void Check();

private:
    // Declared before FWrap, as members are initialised in this order and the wrapper is built on
    // this pointer.
    IStatus* FStatus;
    CheckStatusWrapper FWrap;
    const AnswerWatch* FWatch;
};

// Whole seconds where there are any, else milliseconds: 1500 ms gives "1 s" and 800 ms gives "800
// ms".
std::string SecondsText(std::chrono::milliseconds ms) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(ms).count();
    return s > 0 ? std::to_string(s) + " s" : std::to_string(ms.count()) + " ms";
}

// Turns a failed status into the exception: the client's formatted text, the error codes, the
// operating system's numbers and the SQL code. Everything is copied out, because the status goes
// back to the cache while the exception travels up. The timeout is added to the text only when the
// watch gave the connection up.
[[noreturn]] void Raise(IStatus* status, const AnswerWatch* watch = nullptr) {
    char text[4096];
    Master()->getUtilInterface()->formatStatus(text, sizeof text, status);
    std::string message = text;
    if (watch && watch->GivenUp())
        message += " (geen antwoord van de server binnen " + SecondsText(watch->Timeout) +
                   "; de verbinding is opgegeven)";
    const intptr_t* v = status->getErrors();
    std::vector<std::int64_t> codes;
    std::vector<int> osErrors;
    // The vector is a row of kinds, each followed by its argument, up to isc_arg_end. A gds code,
    // its string and the end mark, for instance, give one entry in codes, with the string stepped
    // over.
    for (const intptr_t* p = v; *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        if (kind == isc_arg_gds)
            codes.push_back(*p);
        else if (kind == isc_arg_unix)
            osErrors.push_back(static_cast<int>(*p));
        // A cstring argument takes two words, length and pointer, where the others take one.
        // Stepping wrongly here would read an argument as a kind.
        p += (kind == isc_arg_cstring) ? 2 : 1;
    }
    const int sqlCode = isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(v));
    // Read before codes is moved into the exception on the next line, which leaves the vector
    // without its contents.
    const std::int64_t first = codes.empty() ? 0 : codes.front();
    EKolvarIBError error(message, first, sqlCode, std::move(codes));
    error.OsErrors = std::move(osErrors);
    throw error;
}

void Status::Check() {
    if (Failed())
        Raise(&FWrap, FWatch);
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Firebird spells the character set without the hyphen.
std::string CharSetName(const std::string& v) {
    std::string u;
    for (char c : v)
        u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u == "UTF-8" ? "UTF8" : v;
}

// Builds a parameter block, for the database or a transaction depending on kind, and owns the
// client's builder. Each insertion is checked at once, so a value the client refuses raises before
// anything is sent.
class Xpb {
public:
    explicit Xpb(unsigned kind) {
        Status st;
        FB = Master()->getUtilInterface()->getXpbBuilder(&st, kind, nullptr, 0);
        st.Check();
    }
    ~Xpb() { FB->dispose(); }
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;
    void Tag(unsigned char tag) {
        Status st;
        FB->insertTag(&st, tag);
        st.Check();
    }
    void Int(unsigned char tag, int v) {
        Status st;
        FB->insertInt(&st, tag, v);
        st.Check();
    }
    void Str(unsigned char tag, const std::string& v) {
        Status st;
        FB->insertString(&st, tag, v.c_str());
        st.Check();
    }
    unsigned Length() {
        Status st;
        const unsigned n = FB->getBufferLength(&st);
        st.Check();
        return n;
    }
    // The bytes belong to the builder, so the Xpb must live until the call that is given this
    // pointer has returned.
    const unsigned char* Buffer() {
        Status st;
        const unsigned char* b = FB->getBuffer(&st);
        st.Check();
        return b;
    }

private:
    IXpbBuilder* FB;
};

// The whole text must be a number: "3" gives 3, while "3x" stops after one character of two and
// raises. An empty text or one out of range makes stoi throw, which ends in the same error.
int ToInt(const std::string& name, const std::string& v) {
    try {
        size_t used = 0;
        const int n = std::stoi(v, &used);
        if (used == v.size())
            return n;
    } catch (const std::exception&) {
    }
    throw EKolvarIBError("Invalid value for database parameter " + name + ": " + v);
}

// Writes the lines into the block in their order, skipping blank ones. A name that is not in the
// list raises, so a misspelt setting is noticed and not silently dropped.
void FillDpb(Xpb& dpb, const std::vector<std::string>& lines) {
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        if (line.empty())
            continue;
        // Only the first "=" divides the line, so "password=a=b" gives the value "a=b". Without
        // one, substr takes the whole line as the name and the value is empty.
        const auto eq = line.find('=');
        std::string name = Lower(Trim(line.substr(0, eq)));
        const std::string value = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
        // Both spellings come down to the short one: "isc_dpb_force_write" loses its 8 leading
        // characters and becomes "force_write".
        if (name.rfind("isc_dpb_", 0) == 0)
            name = name.substr(8);
        if (name == "user_name")
            dpb.Str(isc_dpb_user_name, value);
        else if (name == "password")
            dpb.Str(isc_dpb_password, value);
        else if (name == "lc_ctype")
            dpb.Str(isc_dpb_lc_ctype, CharSetName(value));
        else if (name == "sql_role_name")
            dpb.Str(isc_dpb_sql_role_name, value);
        else if (name == "force_write")
            dpb.Int(isc_dpb_force_write, ToInt(name, value));
        else if (name == "sql_dialect")
            dpb.Int(isc_dpb_sql_dialect, ToInt(name, value));
        else if (name == "num_buffers")
            dpb.Int(isc_dpb_num_buffers, ToInt(name, value));
        else if (name == "page_size")
            dpb.Int(isc_dpb_page_size, ToInt(name, value));
        else if (name == "set_db_charset")
            dpb.Str(isc_dpb_set_db_charset, CharSetName(value));
        else if (name == "config")
            dpb.Str(isc_dpb_config, value);
        else if (name == "wire_compression")
            continue; // part of the connection's configuration, see Connect
        else
            throw EKolvarIBError("Unknown database parameter: " + name);
    }
}

// Each line is a bare tag without a value, put into the block in the order given. Unknown names
// raise here, before the transaction starts.
void FillTpb(Xpb& tpb, const std::vector<std::string>& lines) {
    for (const std::string& raw : lines) {
        std::string name = Lower(Trim(raw));
        if (name.empty())
            continue;
        if (name.rfind("isc_tpb_", 0) == 0)
            name = name.substr(8);
        if (name == "read_committed")
            tpb.Tag(isc_tpb_read_committed);
        else if (name == "rec_version")
            tpb.Tag(isc_tpb_rec_version);
        else if (name == "no_rec_version")
            tpb.Tag(isc_tpb_no_rec_version);
        else if (name == "nowait")
            tpb.Tag(isc_tpb_nowait);
        else if (name == "wait")
            tpb.Tag(isc_tpb_wait);
        else if (name == "read")
            tpb.Tag(isc_tpb_read);
        else if (name == "write")
            tpb.Tag(isc_tpb_write);
        else if (name == "concurrency")
            tpb.Tag(isc_tpb_concurrency);
        else if (name == "consistency")
            tpb.Tag(isc_tpb_consistency);
        else if (name == "no_auto_undo")
            tpb.Tag(isc_tpb_no_auto_undo);
        else
            throw EKolvarIBError("Unknown transaction parameter: " + name);
    }
}

// Firebird counts days from 17 November 1858 and time in 1/10000 seconds.
constexpr std::chrono::local_days kFbEpoch{std::chrono::year{1858} / 11 / 17};

ISC_TIMESTAMP ToFb(TKolvarDateTime t) {
    using namespace std::chrono;
    // floor and not a plain cast, so that the time within the day is never negative, also for
    // dates before the epoch. 18 November 1858 at 00:00:01 gives day 1 and time 10000; steps finer
    // than 100 µs are cut off.
    const auto day = floor<days>(t);
    const auto inDay = t - day;
    ISC_TIMESTAMP ts;
    ts.timestamp_date = static_cast<ISC_DATE>((day - kFbEpoch).count());
    ts.timestamp_time = static_cast<ISC_TIME>(duration_cast<microseconds>(inDay).count() / 100);
    return ts;
}

// The reverse of ToFb: day 1 with time 10000 becomes 18 November 1858, 00:00:01. A time of 0 gives
// midnight, which ReadOutput uses for plain dates.
TKolvarDateTime FromFb(ISC_DATE d, ISC_TIME t) {
    using namespace std::chrono;
    return TKolvarDateTime{kFbEpoch + days{d}} + microseconds{std::int64_t{t} * 100};
}

// Zero or a negative n gives 1. The result fits 64 bits up to n = 18.
std::int64_t Pow10(int n) {
    std::int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Copies what the client knows of each column or parameter into plain structures, so that reading
// and writing a row needs no further metadata calls. The offsets are places in the message buffer
// that belongs to this same metadata, so the two must be renewed together.
void Describe(IMessageMetadata* meta, std::vector<Column>& out) {
    Status st;
    const unsigned n = meta->getCount(&st);
    st.Check();
    out.clear();
    for (unsigned i = 0; i < n; ++i) {
        Column c;
        const char* alias = meta->getAlias(&st, i);
        st.Check();
        // The alias is what the statement calls the column; the table's own field name stands in
        // when there is none.
        c.Name = alias ? alias : "";
        if (c.Name.empty()) {
            const char* field = meta->getField(&st, i);
            st.Check();
            c.Name = field ? field : "";
        }
        // The lowest bit of a Firebird type only says that the value may be null. Without it the
        // type can be compared directly with the SQL_ constants; nulls are read from the flag at
        // NullOffset.
        c.Type = meta->getType(&st, i) & ~1u;
        c.SubType = meta->getSubType(&st, i);
        c.Scale = meta->getScale(&st, i);
        c.Length = meta->getLength(&st, i);
        c.CharSet = meta->getCharSet(&st, i);
        c.Offset = meta->getOffset(&st, i);
        c.NullOffset = meta->getNullOffset(&st, i);
        st.Check();
        out.push_back(std::move(c));
    }
}

bool IsText(unsigned type) {
    return type == SQL_VARYING || type == SQL_TEXT;
}

// Text of any value, for blob parameters.
std::string TextOf(const TKolvarValue& v) {
    TKolvarSQLVar var;
    var.SetValue(v);
    return var.AsString();
}

} // namespace

// Asks the client's plugin manager to load the engine provider under this exact name. Any failure
// counts as "not available" and nothing is raised.
bool EmbeddedEngineAvailable() {
    Status st;
    IPluginManager* pm = Master()->getPluginManager();
    IPluginSet* set = pm->getPlugins(&st, IPluginManager::TYPE_PROVIDER, "Engine12", nullptr);
    if (st.Failed() || !set)
        return false;
    IPluginBase* engine = set->getPlugin(&st);
    const bool found = engine != nullptr && !st.Failed();
    // The plugin goes back through the manager and the set through its own release; both must
    // happen whether or not the engine was found.
    if (engine)
        pm->releasePlugin(engine);
    set->release();
    return found;
}

// ---------------------------------------------------------------- Attachment

std::unique_ptr<Attachment> Attachment::Connect(const std::string& name,
                                                const std::vector<std::string>& dpbLines,
                                                std::chrono::milliseconds answerTimeout) {
    Xpb dpb(IXpbBuilder::DPB);
    FillDpb(dpb, dpbLines);
    std::string config;
    // No AnswerWatch can exist before there is an attachment, so the connect itself is bounded by
    // this setting. Whole seconds are cut down but never to 0: 2500 ms gives 2 and 500 ms gives 1.
    if (answerTimeout > answerTimeout.zero()) {
        // The client's own bound for the connect and its handshake, in whole seconds.
        const auto s = std::max<long long>(
            1, std::chrono::duration_cast<std::chrono::seconds>(answerTimeout).count());
        config = "ConnectionTimeout=" + std::to_string(s);
    }
    // Compressed, the rows take a ninth of the wire but cost both sides CPU:
    // worth it on a slow link only, so asked for (KOLVAR_WIRE_COMPRESSION=1, or
    // a connection's own wire_compression=true). A server without it answers
    // uncompressed.
    const char* env = std::getenv("KOLVAR_WIRE_COMPRESSION");
    bool compress = env && std::string(env) == "1";
    for (const std::string& line : dpbLines)
        compress = compress || Lower(Trim(line)) == "wire_compression=true";
    // Settings in the configuration text stand on lines of their own, hence the newline when the
    // timeout is already there.
    if (compress)
        config += (config.empty() ? "" : "\n") + std::string("WireCompression=true");
    if (!config.empty())
        dpb.Str(isc_dpb_config, config);
    Status st;
    IProvider* prov = Master()->getDispatcher();
    IAttachment* att = prov->attachDatabase(&st, name.c_str(), dpb.Length(), dpb.Buffer());
    prov->release();
    // Checked after the provider is released, so that an error does not leave the provider behind.
    st.Check();
    return std::unique_ptr<Attachment>(new Attachment(att, answerTimeout));
}

Attachment::Attachment(IAttachment* att, std::chrono::milliseconds answerTimeout) : FAtt(att) {
    // A zero timeout leaves FWatch empty; the Pending and Status objects given it then simply do
    // not watch.
    if (answerTimeout > answerTimeout.zero()) {
        FWatch = std::make_shared<AnswerWatch>(att, answerTimeout);
        Watchdog::Instance().Add(FWatch);
    }
}

// Creates the database and stays attached to it. The attachment gets a zero timeout and is
// therefore not watched, however long the creation or later requests take.
std::unique_ptr<Attachment> Attachment::Create(const std::string& name,
                                               const std::vector<std::string>& dpbLines,
                                               int pageSize) {
    Xpb dpb(IXpbBuilder::DPB);
    FillDpb(dpb, dpbLines);
    dpb.Int(isc_dpb_page_size, pageSize);
    dpb.Int(isc_dpb_sql_dialect, 3);
    dpb.Str(isc_dpb_set_db_charset, "UTF8");
    Status st;
    IProvider* prov = Master()->getDispatcher();
    IAttachment* att = prov->createDatabase(&st, name.c_str(), dpb.Length(), dpb.Buffer());
    prov->release();
    st.Check();
    return std::unique_ptr<Attachment>(new Attachment(att, std::chrono::milliseconds::zero()));
}

Attachment::~Attachment() {
    if (FAtt) {
        Status st;
        {
            Pending p(FWatch);
            FAtt->detach(&st);
        }
        // A successful detach uses up the reference, a failed one leaves it here to be released.
        // The same rule explains the releases after commit, rollback, close and free. A destructor
        // must not throw, so the error itself is dropped.
        if (st.Failed())
            FAtt->release();
    }
    // The watch leaves the list only after the detach, so that a server gone silent cannot hold up
    // the closing for longer than the timeout.
    if (FWatch)
        Watchdog::Instance().Remove(FWatch.get());
}

void Attachment::Detach() {
    if (!FAtt)
        return;
    Status st(FWatch);
    {
        Pending p(FWatch);
        FAtt->detach(&st);
    }
    st.Check();
    // Reached only when the detach succeeded. After an error FAtt is still set, and the destructor
    // tries again and releases it.
    FAtt = nullptr;
}

void Attachment::ExecuteImmediate(const std::string& sql) {
    // The statement gets a transaction of its own. When it fails, Check raises before the commit
    // and the destructor of tra rolls back.
    auto tra = Transaction::Start(*this, {"read_committed", "rec_version", "nowait"});
    Status st(FWatch);
    {
        Pending p(FWatch);
        FAtt->execute(&st, tra->Raw(), 0, sql.c_str(), SQL_DIALECT_V6, nullptr, nullptr, nullptr,
                      nullptr);
    }
    st.Check();
    tra->Commit();
}

// ---------------------------------------------------------------- Transaction

std::unique_ptr<Transaction> Transaction::Start(Attachment& att,
                                                const std::vector<std::string>& tpbLines) {
    Xpb tpb(IXpbBuilder::TPB);
    FillTpb(tpb, tpbLines);
    Status st(att.Watch());
    ITransaction* tra;
    {
        Pending p(att.Watch());
        tra = att.Raw()->startTransaction(&st, tpb.Length(), tpb.Buffer());
    }
    st.Check();
    return std::unique_ptr<Transaction>(new Transaction(tra, att.Watch()));
}

// A transaction that was neither committed nor rolled back is rolled back here, so leaving a block
// through an exception undoes its work.
Transaction::~Transaction() {
    if (!FTra)
        return;
    Status st;
    {
        Pending p(FWatch);
        FTra->rollback(&st);
    }
    if (st.Failed())
        FTra->release();
}

void Transaction::Commit() {
    Status st(FWatch);
    {
        Pending p(FWatch);
        FTra->commit(&st);
    }
    st.Check();
    // Only a successful commit clears the pointer. After a failed one the transaction is still
    // held, so the caller can roll it back, or the destructor does.
    FTra = nullptr;
}

void Transaction::Rollback() {
    Status st(FWatch);
    {
        Pending p(FWatch);
        FTra->rollback(&st);
    }
    st.Check();
    FTra = nullptr;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Attachment& att, Transaction& tra, const std::string& sql) : FAtt(att) {
    Status st(att.Watch());
    {
        Pending p(att.Watch());
        // Asks for the metadata together with the prepare, which spares the calls below a request
        // of their own.
        FStmt = att.Raw()->prepare(&st, tra.Raw(), 0, sql.c_str(), SQL_DIALECT_V6,
                                   IStatement::PREPARE_PREFETCH_METADATA);
    }
    st.Check();
    // A constructor that throws gets no destructor call, so what was obtained up to here has to be
    // released by hand.
    try {
        const unsigned type = FStmt->getType(&st);
        st.Check();
        // Only selects open a cursor. Other statements may have outputs too, which Execute
        // receives directly in its output buffer.
        FHasCursor = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        FInMeta = FStmt->getInputMetadata(&st);
        st.Check();
        FOutMeta = FStmt->getOutputMetadata(&st);
        st.Check();
        Describe(FInMeta, FInputs);
        Describe(FOutMeta, FOutputs);
        FOutBuf.assign(FOutMeta->getMessageLength(&st), 0);
        st.Check();
    } catch (...) {
        Release();
        throw;
    }
}

Statement::~Statement() {
    Release();
}

// Gives everything back, the cursor first because it runs on the statement. Each pointer becomes
// null, so a second call does nothing. Errors are swallowed, as the destructor and the
// constructor's catch both come here.
void Statement::Release() noexcept {
    CloseCursor();
    if (FSendMeta)
        FSendMeta->release();
    if (FInMeta)
        FInMeta->release();
    if (FOutMeta)
        FOutMeta->release();
    FSendMeta = FInMeta = FOutMeta = nullptr;
    // The shapes describe FSendMeta and must go with it; BuildInput would otherwise take a null's
    // type from a format that is gone.
    FSendShape.clear();
    if (FStmt) {
        Status st;
        Pending p(FAtt.Watch());
        FStmt->free(&st);
        if (st.Failed())
            FStmt->release();
        FStmt = nullptr;
    }
}

// Does nothing without an open cursor, so Execute, Open, Fetch and Release can call it without
// asking.
void Statement::CloseCursor() noexcept {
    if (!FCursor)
        return;
    Status st;
    Pending p(FAtt.Watch());
    FCursor->close(&st);
    if (st.Failed())
        FCursor->release();
    FCursor = nullptr;
}

// The parameters are sent with the types of the values given; the engine converts
// them to the types the statement wants, with its own checks and messages.
void Statement::BuildInput(Transaction& tra, TKolvarValueRefs params) {
    if (!FStmt)
        throw EKolvarIBError("Statement is not prepared");
    if (params.size() != FInputs.size())
        throw EKolvarIBError("Wrong number of parameters");
    // First pass: decide per parameter which type goes over the wire. The result is compared with
    // the last format sent, and only a difference builds new metadata; repeated executions with
    // values of the same kinds keep the old one.
    FWantShape.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const Column& in = FInputs[i];
        Shape& c = FWantShape[i];
        c = {in.Type, in.SubType, in.Scale, in.Length, in.CharSet};
        const TKolvarValue& v = *params[i];
        if (std::holds_alternative<std::monostate>(v) && i < FSendShape.size()) {
            // A null goes in any type: the last one spares a new message format.
            c = FSendShape[i];
        } else if (c.Type == SQL_BLOB || std::holds_alternative<std::monostate>(v)) {
            // keep the statement's own type
        } else if (std::holds_alternative<std::int64_t>(v)) {
            c.Type = SQL_INT64, c.Scale = 0, c.Length = 8, c.SubType = 0;
        } else if (std::holds_alternative<double>(v)) {
            c.Type = SQL_DOUBLE, c.Scale = 0, c.Length = 8, c.SubType = 0;
        } else if (std::holds_alternative<TCurrency>(v)) {
            // Currency travels as its raw whole number with four decimals: 12.34 is sent as 123400
            // with scale -4, so no floating point comes in between.
            c.Type = SQL_INT64, c.Scale = -4, c.Length = 8, c.SubType = 0;
        } else if (std::holds_alternative<TKolvarDateTime>(v)) {
            c.Type = SQL_TIMESTAMP, c.Scale = 0, c.Length = 8, c.SubType = 0;
        } else {
            const auto bytes = static_cast<unsigned>(std::get<std::string>(v).size());
            if (!IsText(c.Type))
                c.CharSet = 4; // UTF8
            // Text that fits keeps the declared length, so that different values share one format:
            // for a column of 20 bytes, 5 bytes of text still give 20, while 30 bytes give 30 and
            // a new format. Longer text is sent whole for the engine to judge. The minimum of 1
            // serves empty text in a parameter that is not text itself.
            c.Length = IsText(c.Type) && bytes <= c.Length ? c.Length : std::max(bytes, 1u);
            c.Type = SQL_VARYING, c.Scale = 0, c.SubType = 0;
        }
    }

    Status st(FAtt.Watch());
    if (!FSendMeta || FWantShape != FSendShape) {
        IMetadataBuilder* b = FInMeta->getBuilder(&st);
        st.Check();
        IMessageMetadata* meta = nullptr;
        for (unsigned i = 0; i < FWantShape.size() && !st.Failed(); ++i) {
            const Shape& c = FWantShape[i];
            // The added bit marks the parameter as nullable, whatever the statement says, since
            // the same format is used again when a null comes along. Describe takes the bit off
            // again.
            b->setType(&st, i, c.Type | 1);
            // st is shared by all these calls, so each runs only while there is no error yet; the
            // first failure is then still there when the builder has been released and Check
            // raises it.
            if (!st.Failed())
                b->setSubType(&st, i, c.SubType);
            if (!st.Failed())
                b->setLength(&st, i, c.Length);
            if (!st.Failed())
                b->setScale(&st, i, c.Scale);
            if (!st.Failed() && IsText(c.Type))
                b->setCharSet(&st, i, c.CharSet);
        }
        if (!st.Failed())
            meta = b->getMetadata(&st);
        b->release();
        st.Check();
        if (FSendMeta)
            FSendMeta->release();
        // The old format is released only once the new one exists, so an error above leaves the
        // previous one usable. The shape, the column list and the buffer below all follow from
        // this metadata and change with it.
        FSendMeta = meta;
        FSendShape = FWantShape;
        Describe(FSendMeta, FSend);
        FInBuf.assign(FSendMeta->getMessageLength(&st), 0);
        st.Check();
    }

    // Second pass: write the values at the offsets of the format. Clearing first keeps bytes of an
    // earlier, longer value from being sent along.
    std::fill(FInBuf.begin(), FInBuf.end(), 0);
    for (size_t i = 0; i < params.size(); ++i) {
        const Column& c = FSend[i];
        const TKolvarValue& v = *params[i];
        unsigned char* data = FInBuf.data() + c.Offset;
        auto* nullFlag = reinterpret_cast<short*>(FInBuf.data() + c.NullOffset);
        if (std::holds_alternative<std::monostate>(v)) {
            *nullFlag = -1;
            // The data bytes stay zero; the flag of -1 alone makes the parameter null.
            continue;
        }
        *nullFlag = 0;
        switch (c.Type) {
        case SQL_INT64: {
            // Currency and whole numbers share this wire type; the scale in the format, -4 or 0,
            // tells the engine which of the two it is.
            const std::int64_t n = std::holds_alternative<TCurrency>(v) ? std::get<TCurrency>(v).Raw
                                                                        : std::get<std::int64_t>(v);
            std::memcpy(data, &n, 8);
            break;
        }
        case SQL_DOUBLE: {
            const double d = std::get<double>(v);
            std::memcpy(data, &d, 8);
            break;
        }
        case SQL_TIMESTAMP: {
            const ISC_TIMESTAMP ts = ToFb(std::get<TKolvarDateTime>(v));
            std::memcpy(data, &ts, sizeof ts);
            break;
        }
        case SQL_VARYING: {
            const std::string& s = std::get<std::string>(v);
            const auto len = static_cast<unsigned short>(s.size());
            // A varying text is a 2-byte length followed directly by the bytes, without an end
            // mark.
            std::memcpy(data, &len, 2);
            std::memcpy(data + 2, s.data(), s.size());
            break;
        }
        case SQL_BLOB: {
            // A blob parameter takes any value, written as its text: the whole number 42 is stored
            // as "42".
            const std::string text = TextOf(v);
            ISC_QUAD id{};
            Pending p(FAtt.Watch());
            IBlob* blob = FAtt.Raw()->createBlob(&st, tra.Raw(), &id, 0, nullptr);
            st.Check();
            // Written in pieces of at most 32768 bytes: 70000 bytes go as 32768, 32768 and 4464.
            // Empty text writes no piece and gives an empty blob, not a null.
            for (size_t pos = 0; pos < text.size() && !st.Failed(); pos += 32768) {
                const auto n = static_cast<unsigned>(std::min<size_t>(32768, text.size() - pos));
                blob->putSegment(&st, n, text.data() + pos);
            }
            if (st.Failed()) {
                blob->release();
                st.Check();
            }
            blob->close(&st);
            if (st.Failed()) {
                blob->release();
                st.Check();
            }
            // The row itself holds only the blob's identifier, so the blob must be complete and
            // closed before the statement is sent. It was created in the same transaction the
            // statement runs in.
            std::memcpy(data, &id, sizeof id);
            break;
        }
        default:
            throw EKolvarIBError("Unsupported parameter type " + std::to_string(c.Type));
        }
    }
}

// Unpacks the message in FOutBuf into one value per column. The row is used again from fetch to
// fetch, so text columns can keep their memory. FIoTra must be set before this when there are blob
// columns.
void Statement::ReadOutput(std::vector<TKolvarValue>& row) {
    row.resize(FOutputs.size());
    for (size_t i = 0; i < FOutputs.size(); ++i) {
        const Column& c = FOutputs[i];
        const unsigned char* data = FOutBuf.data() + c.Offset;
        short nullFlag;
        std::memcpy(&nullFlag, FOutBuf.data() + c.NullOffset, 2);
        if (nullFlag || c.Type == SQL_NULL) {
            row[i] = std::monostate{};
            continue;
        }
        auto scaled = [&](std::int64_t n) -> TKolvarValue {
            if (c.Scale == 0)
                return n;
            // Up to four decimals fit TCurrency exactly: 1234 with scale -2 is 12.34 and becomes
            // raw 1234 * 100 = 123400. More decimals go to floating point: 1500000 with scale -6
            // gives 1.5.
            if (c.Scale >= -4)
                return TCurrency::FromRaw(n * Pow10(4 + c.Scale));
            return static_cast<double>(n) / static_cast<double>(Pow10(-c.Scale));
        };
        switch (c.Type) {
        case SQL_TEXT: {
            std::size_t n = c.Length;
            // Fixed-length text arrives padded with blanks to its full length, so "AB   " is
            // returned as "AB" and a column of only blanks as empty text. SQL_VARYING carries its
            // own length and keeps its trailing blanks.
            while (n > 0 && data[n - 1] == ' ')
                --n;
            KolvarAssignText(row[i], data, n);
            break;
        }
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, data, 2);
            KolvarAssignText(row[i], data + 2, len);
            break;
        }
        case SQL_SHORT: {
            std::int16_t n;
            std::memcpy(&n, data, 2);
            row[i] = scaled(n);
            break;
        }
        case SQL_LONG: {
            std::int32_t n;
            std::memcpy(&n, data, 4);
            row[i] = scaled(n);
            break;
        }
        case SQL_INT64: {
            std::int64_t n;
            std::memcpy(&n, data, 8);
            row[i] = scaled(n);
            break;
        }
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, data, 4);
            row[i] = static_cast<double>(f);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d;
            std::memcpy(&d, data, 8);
            row[i] = d;
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, data, sizeof ts);
            row[i] = FromFb(ts.timestamp_date, ts.timestamp_time);
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, data, sizeof d);
            row[i] = FromFb(d, 0);
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, data, sizeof t);
            // a time of day alone lies on the day the platform counts from
            row[i] = TKolvarDateTime{std::chrono::local_days{std::chrono::year{1899} / 12 / 30}} +
                     std::chrono::microseconds{std::int64_t{t} * 100};
            break;
        }
        case SQL_BOOLEAN:
            // TKolvarValue has no boolean, so true and false are returned as the whole numbers 1
            // and 0.
            row[i] = std::int64_t{*data != 0};
            break;
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, data, sizeof id);
            Status st(FAtt.Watch());
            Pending p(FAtt.Watch());
            // The row holds only an identifier; the content is fetched separately, in the
            // transaction the row was read in.
            IBlob* blob = FAtt.Raw()->openBlob(&st, FIoTra->Raw(), &id, 0, nullptr);
            st.Check();
            std::string text;
            char buf[32768];
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(&st, sizeof buf, buf, &got);
                if (st.Failed()) {
                    blob->release();
                    st.Check();
                }
                text.append(buf, got);
                // RESULT_SEGMENT means the segment was larger than the buffer and the rest
                // follows, so reading goes on. Any other result but OK, such as the end of the
                // data, stops the loop.
                if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT)
                    break;
            }
            blob->close(&st);
            // By now the text has been read in full, so a failed close only costs the release and
            // is not raised.
            if (st.Failed())
                blob->release();
            row[i] = std::move(text);
            break;
        }
        case SQL_NULL:
            break;
        default:
            throw EKolvarIBError("Unsupported column type " + std::to_string(c.Type));
        }
    }
}

namespace {
// Makes the pointer list the span versions expect. It points into values, which must stay
// unchanged until the call is over; the two callers below pass it on within one expression, so it
// lives just long enough.
std::vector<const TKolvarValue*> Refs(const std::vector<TKolvarValue>& values) {
    std::vector<const TKolvarValue*> refs;
    refs.reserve(values.size());
    for (const TKolvarValue& v : values)
        refs.push_back(&v);
    return refs;
}
} // namespace

void Statement::Execute(Transaction& tra, const std::vector<TKolvarValue>& params,
                        std::vector<TKolvarValue>* singleton) {
    Execute(tra, Refs(params), singleton);
}

void Statement::Open(Transaction& tra, const std::vector<TKolvarValue>& params) {
    Open(tra, Refs(params));
}

void Statement::Execute(Transaction& tra, TKolvarValueRefs params,
                        std::vector<TKolvarValue>* singleton) {
    // FCursor holds one cursor, so one left open by an earlier Open is closed before the statement
    // runs again.
    CloseCursor();
    BuildInput(tra, params);
    Status st(FAtt.Watch());
    const bool outputs = !FOutputs.empty();
    {
        Pending p(FAtt.Watch());
        FStmt->execute(&st, tra.Raw(), FSendMeta, FInBuf.data(), outputs ? FOutMeta : nullptr,
                       outputs ? FOutBuf.data() : nullptr);
    }
    st.Check();
    // The number of changed rows is not asked for here, only marked as unknown, so callers who
    // never want it pay no extra call.
    FRowsAffectedKnown = false;
    if (singleton) {
        // Set before ReadOutput, which opens the blobs of the row in this transaction. A caller
        // that passes no singleton has the outputs ignored.
        FIoTra = &tra;
        if (outputs)
            ReadOutput(*singleton);
        else
            singleton->clear();
    }
}

void Statement::Open(Transaction& tra, TKolvarValueRefs params) {
    CloseCursor();
    BuildInput(tra, params);
    Status st(FAtt.Watch());
    {
        Pending p(FAtt.Watch());
        FCursor = FStmt->openCursor(&st, tra.Raw(), FSendMeta, FInBuf.data(), FOutMeta, 0);
    }
    st.Check();
    // Remembered for the blobs of the rows still to come, as Fetch gets no transaction. The
    // pointer does not own it, so the transaction must outlive the fetching.
    FIoTra = &tra;
    FRowsAffected = 0;
    // A select changes no rows, so the count is known to be 0 and RowsAffected need not ask.
    FRowsAffectedKnown = true;
}

// Asks the client once after each Execute and keeps the answer. A failure to get it counts as 0
// and is not raised.
int Statement::RowsAffected() {
    if (!FRowsAffectedKnown && FStmt) {
        Status st;
        Pending p(FAtt.Watch());
        const ISC_UINT64 n = FStmt->getAffectedRecords(&st);
        FRowsAffected = st.Failed() ? 0 : static_cast<int>(n);
        FRowsAffectedKnown = true;
    }
    return FRowsAffected;
}

bool Statement::Fetch(std::vector<TKolvarValue>& row) {
    if (!FCursor)
        return false;
    Status st(FAtt.Watch());
    int r;
    {
        Pending p(FAtt.Watch());
        r = FCursor->fetchNext(&st, FOutBuf.data());
    }
    st.Check();
    if (r != IStatus::RESULT_OK) {
        // Closed at the first call that brings no row. Later calls then return false at once
        // without a request, and row keeps the values of the last row read.
        CloseCursor();
        return false;
    }
    ReadOutput(row);
    return true;
}

} // namespace kolvar::fb
