#include "UndoJournal.h"

#include "KolvarErrors.h"
#include "KolvarProcs.h"
#include "KolvarSha256.h"
#include "PackedRow.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The rows a run may change, by table: (table, key, which rows).
struct TScope {
    const char* Table;
    const char* Key;
    // Has to cover each existing row the run may change: a written key that is missing from the
    // rows read beforehand is recorded as an insert, and its old values are not in the file.
    const char* Where;
};
const TScope kScope[] = {
    {"ARTIKEL", "ARTIKEL_ID",
     "BRON IN (1, 3, 6) OR MEMO='' OR ETIKETTEKST='' OR BIJSLUITERMEMO='' OR "
     "WAARSCHUWINGMEMO='' OR ISGEWIJZIGD=1"},
    // Those of the suppliers' articles, picked out here by the articles read: a
    // lookup of its article for each row costs the engine five times the reads.
    {"INKOOP", "INKOOP_ID", "1=1"},
    {"ADRESBOEK", "ADRESBOEK_ID", "1=1"},
};
// The suppliers' sources, as the scope of ARTIKEL above names them.
bool IsSupplierSource(const TKolvarValue& bron) {
    const auto* b = std::get_if<std::int64_t>(&bron);
    return b && (*b == 1 || *b == 3 || *b == 6);
}

// The folder's entry of a new file must survive a power cut as well.
void SyncFolder(const std::filesystem::path& file) {
    // Syncing a file does not by itself make its name in the folder durable, hence the separate
    // sync of the folder. This is best effort: a folder that cannot be opened or synced raises
    // nothing.
    if (const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The position of the key among the statement's columns; their names into columns.
int KeyColumn(TKolvarIBSQL& q, const std::string& key, std::vector<std::string>* columns) {
    int at = -1;
    for (int i = 0; i < q.FieldCount(); ++i) {
        if (columns)
            columns->push_back(q.Fields(i).Name());
        if (q.Fields(i).Name() == key)
            at = i;
    }
    // Stops here when the statement does not select the key, because callers use the returned
    // position as a field index without another check.
    KolvarAssert(at >= 0, "TUndoJournal", ": de sleutel " + key + " ontbreekt.");
    return at;
}

// The values of the current row as the file holds them, tab-separated, into text.
void RowText(TKolvarIBSQL& q, std::string& text) {
    text.clear();
    for (int i = 0; i < q.FieldCount(); ++i) {
        if (i)
            text += '\t';
        // Encoding turns tabs and line ends inside a value into escapes, so a tab in the result
        // can only be a separator and a row stays on one line.
        TUndoJournal::EncodeTo(text, q.Fields(i).Value());
    }
}

// Rows of the scope that no longer hold, found by their keys when there are
// few of them; a scan of every key is cheaper than many lookups.
constexpr std::size_t kKeysPerLookup = 1000, kMostKeysLookedUp = 4000;

// Copies text into blocks that never move.
std::string_view KeepIn(std::deque<std::string>& blocks, std::string_view text) {
    constexpr std::size_t kBlock = 1 << 20;
    // Appends only when the text fits in the capacity the last block already has. Growing a string
    // could move it and leave earlier views dangling. For example, with a block of 1,048,576 bytes
    // holding 600,000, a text of 500,000 does not fit in the remaining 448,576 and starts a new
    // block.
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < text.size()) {
        blocks.emplace_back();
        // A text larger than a block gets a block of its own size, so even that one is appended
        // without a reallocation. Adding a block at the end of a deque leaves the existing strings
        // where they are.
        blocks.back().reserve(std::max(kBlock, text.size()));
    }
    std::string& block = blocks.back();
    const std::size_t at = block.size();
    block += text;
    return std::string_view(block).substr(at, text.size());
}

// Column types as the database's catalogue numbers them.
enum : int {
    kShort = 7,
    kLong = 8,
    kFloat = 10,
    kDate = 12,
    kChar = 14,
    kInt64 = 16,
    kDouble = 27,
    kTimestamp = 35,
    kVarchar = 37,
    kBlob = 261
};

// A value written into a column of this type, as reading the column gives it
// back, in the file's form; false where the database's conversion is not one
// of these.
bool AsStored(std::string& out, const TKolvarValue& v, int type, int scale) {
    // The result must equal, character for character, what RowText would give after reading the
    // column, since WriteChanges compares the two forms as text. Any doubt therefore has to end in
    // false, which makes Follow give up on the table and have it read back.
    const bool whole = type == kShort || type == kLong || type == kInt64;
    if (std::holds_alternative<std::monostate>(v)) {
        TUndoJournal::EncodeTo(out, v);
        return true;
    }
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        // Below 2^53 every whole number has an exact double. The other bound keeps n * 10000
        // inside 64 bits: 900,000,000,000,000 times 10,000 is 9 * 10^18, just under the largest
        // value of about 9.22 * 10^18.
        constexpr std::int64_t kExact = std::int64_t{1} << 53, kCurrency = 900'000'000'000'000;
        const std::int64_t n = *i;
        const auto within = [n](std::int64_t bound) { return n < bound && -bound < n; };
        // A whole number in a column with one to four decimals is read back as currency, so it is
        // encoded with the currency tag: 12 becomes c120000. With scale 0 it keeps the integer
        // tag.
        if (whole && scale == 0)
            TUndoJournal::EncodeTo(out, n);
        else if (whole && scale < 0 && scale >= -4 && within(kCurrency))
            TUndoJournal::EncodeTo(out, TCurrency::FromRaw(n * 10000));
        else if (type == kDouble && within(kExact))
            TUndoJournal::EncodeTo(out, static_cast<double>(n));
        else
            return false;
        return true;
    }
    if (const auto* c = std::get_if<TCurrency>(&v)) {
        if (!whole || scale >= 0 || scale < -4)
            return false;
        // Fewer decimals: rounded half away from zero.
        std::int64_t step = 1;
        // Raw counts ten-thousandths, so the step is the size of the column's last decimal in that
        // unit. Scale -2 gives 100; scale -4 leaves it at 1, and the value then passes unchanged.
        for (int n = 4 + scale; n > 0; --n)
            step *= 10;
        std::int64_t q = c->Raw / step;
        // The remainder has the sign of the value, which is why both directions are tested. At
        // scale -2, raw 12350 gives 123 with rest 50 and becomes 12400; raw -12350 gives -123 with
        // rest -50 and becomes -12400; raw 12345 has rest 45 and becomes 12300.
        const std::int64_t rest = c->Raw % step;
        if (2 * rest >= step)
            ++q;
        else if (-2 * rest >= step)
            --q;
        TUndoJournal::EncodeTo(out, TCurrency::FromRaw(q * step));
        return true;
    }
    if (const auto* d = std::get_if<double>(&v)) {
        if (type == kDouble)
            TUndoJournal::EncodeTo(out, *d);
        else if (type == kFloat)
            TUndoJournal::EncodeTo(out, static_cast<double>(static_cast<float>(*d)));
        else
            return false;
        return true;
    }
    if (const auto* text = std::get_if<std::string>(&v)) {
        if (type == kVarchar || type == kBlob)
            TUndoJournal::EncodeTo(out, v);
        else if (type == kChar)
            TUndoJournal::EncodeTo(out, text->substr(0, text->find_last_not_of(' ') + 1));
        else
            return false;
        return true;
    }
    const auto t = std::get<TKolvarDateTime>(v);
    // Flooring to the day, rather than truncating, keeps the time within the day non-negative for
    // moments before 1970 too. The division below then rounds down: 123,456 µs into the day
    // becomes 123,400 µs.
    const auto day = std::chrono::floor<std::chrono::days>(t);
    if (type == kTimestamp) // in steps of 100 µs
        TUndoJournal::EncodeTo(out, day + (t - day) / 100 * 100);
    else if (type == kDate)
        TUndoJournal::EncodeTo(out, TKolvarDateTime(day));
    else
        return false;
    return true;
}

} // namespace

std::string TUndoJournal::Encode(const TKolvarValue& v) {
    std::string out;
    EncodeTo(out, v);
    return out;
}

void TUndoJournal::EncodeTo(std::string& out, const TKolvarValue& v) {
    // One letter for the kind and then the plain digits, so Decode can restore the same type. The
    // longest 64-bit number takes 20 characters, well within the buffer.
    const auto number = [&out](char kind, auto n) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, n);
        out += kind;
        out.append(buf, r.ptr);
    };
    // NULL has a mark of its own and an empty text is a bare s, so no encoded value is empty. Add
    // relies on this: it uses an empty field to separate the values before from the values after.
    if (std::holds_alternative<std::monostate>(v)) {
        out += '~';
        return;
    }
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return number('i', *i);
    if (const auto* c = std::get_if<TCurrency>(&v))
        return number('c', c->Raw);
    if (const auto* t = std::get_if<TKolvarDateTime>(&v))
        return number('t', t->time_since_epoch().count());
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[64];
        // Hexadecimal keeps every bit of the double, so decoding gives back the identical value
        // and equal values give equal text.
        const auto r = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::hex);
        out += 'd';
        out.append(buf, r.ptr);
        return;
    }
    out += 's';
    // Runs without a character to escape go as they are.
    std::string_view text = std::get<std::string>(v);
    // Copies up to the next special character, writes its two-character escape and goes on behind
    // it. A text of a, tab, b comes out as s, a, backslash, t, b. What remains after the last
    // special character is appended below the loop.
    for (std::size_t at; (at = text.find_first_of("\\\t\n\r")) != std::string_view::npos;
         text.remove_prefix(at + 1)) {
        out.append(text.data(), at);
        switch (text[at]) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += "\\r";
        }
    }
    out.append(text);
}

std::vector<std::string_view> TUndoJournal::Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    // The fields are views into the caller's text and are valid only as long as that text is.
    FieldsInto(text, fields);
    return fields;
}

void TUndoJournal::FieldsInto(std::string_view text, std::vector<std::string_view>& fields) {
    fields.clear();
    // Gives one field more than there are tabs: an empty text yields one empty field, and a text
    // ending in a tab yields an empty last field. Empty fields are kept because they carry meaning
    // in a row line.
    for (std::size_t at = 0;;) {
        const std::size_t tab = text.find('\t', at);
        fields.push_back(text.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos)
            return;
        at = tab + 1;
    }
}

TKolvarValue TUndoJournal::Decode(std::string_view text) {
    auto bad = [&] {
        return EKolvarexception("onleesbare waarde in het herstelbestand: " + std::string(text));
    };
    if (text.empty())
        throw bad();
    const char kind = text[0];
    const std::string_view rest = text.substr(1);
    auto integer = [&] {
        std::int64_t n = 0;
        // Both checks are needed: the error code catches missing digits and numbers beyond 64
        // bits, the end pointer catches anything left behind the number, as in i12x.
        const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        if (r.ec != std::errc() || r.ptr != rest.data() + rest.size())
            throw bad();
        return n;
    };
    switch (kind) {
    case '~':
        if (!rest.empty())
            throw bad();
        return std::monostate{};
    case 'i':
        return integer();
    case 'c':
        return TCurrency::FromRaw(integer());
    case 't':
        return TKolvarDateTime(std::chrono::microseconds(integer()));
    case 'd': {
        double d = 0;
        const auto r =
            std::from_chars(rest.data(), rest.data() + rest.size(), d, std::chars_format::hex);
        if (r.ec != std::errc() || r.ptr != rest.data() + rest.size())
            throw bad();
        return d;
    }
    case 's': {
        std::string s;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != '\\') {
                s += rest[i];
                continue;
            }
            // A backslash as the last character has nothing to escape, which points to a damaged
            // value. It is refused, as is an escape that EncodeTo does not write.
            if (++i == rest.size())
                throw bad();
            switch (rest[i]) {
            case '\\':
                s += '\\';
                break;
            case 't':
                s += '\t';
                break;
            case 'n':
                s += '\n';
                break;
            case 'r':
                s += '\r';
                break;
            default:
                throw bad();
            }
        }
        return s;
    }
    default:
        throw bad();
    }
}

std::string TUndoJournal::DatabaseName(TKolvarDatabase& db, TIBTransaction& tr) {
    auto q = TKolvarIBSQL::CreateAndOpen(
        &db, &tr, "SELECT MON$DATABASE_NAME, MON$CREATION_DATE FROM MON$DATABASE");
    // The creation date is part of the name so that another database later put under the same file
    // name is not taken for this one.
    return q->Fields(0).AsString() + " (aangemaakt " + q->Fields(1).AsString() + ")";
}

std::string_view TUndoJournal::Keep(const std::string& text) {
    return KeepIn(FTexts, text);
}

struct TUndoJournal::TBeside {
    TKolvarDatabase Db;
    TIBTransaction Tr;
    std::thread Thread;
    std::exception_ptr Error;
    // The thread works with Db and Tr, so it has to end before these members are destroyed. The
    // destructor body runs before that, also when the journal is dropped without AwaitBefore.
    ~TBeside() {
        if (Thread.joinable())
            Thread.join();
    }
};

// The rows the writers wrote, packed as they come and turned into the file's
// form on a thread of their own: the run does not wait for that.
class TUndoJournal::TFollower {
public:
    struct TRow {
        std::size_t Table;
        bool Inserted;
        // For an update, one bit per column of the writer that was written. Values then holds the
        // key first and the written columns after it, from the lowest bit to the highest.
        std::uint64_t Mask;
        TPackedRow Values;
    };
    explicit TFollower(TUndoJournal& journal) : FThread([this, &journal] { Run(journal); }) {}
    ~TFollower() { Finish(); }
    void Take(TRow row) {
        // FBatch belongs to the writing thread alone and needs no lock; the lock is taken once per
        // batch of 256 rows instead of once per row.
        FBatch.push_back(std::move(row));
        if (FBatch.size() >= kBatch)
            Hand(false);
    }
    // Every row taken is followed once this returns.
    void Finish() {
        // Once the thread has been joined a further call does nothing, so the destructor may run
        // after an explicit Finish.
        if (!FThread.joinable())
            return;
        Hand(true);
        FThread.join();
    }

private:
    static constexpr std::size_t kBatch = 256;
    void Hand(bool done) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            // When the follower has already taken the previous rows, the buffers just change
            // places. Otherwise the new rows go behind the waiting ones, because the order of
            // writing decides which value of a column wins.
            if (FHanded.empty())
                FHanded.swap(FBatch);
            else
                std::move(FBatch.begin(), FBatch.end(), std::back_inserter(FHanded));
            FDone = done;
        }
        FBatch.clear();
        FReady.notify_one();
    }
    void Run(TUndoJournal& journal) {
        std::vector<TRow> rows;
        std::vector<TKolvarValue> values, update;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(FLock);
                FReady.wait(lock, [this] { return !FHanded.empty() || FDone; });
                // FDone alone does not end the loop: rows handed over together with it are taken
                // first, and the thread returns at the next round, when nothing is waiting.
                if (FHanded.empty())
                    return;
                rows.swap(FHanded);
            }
            for (const TRow& r : rows) {
                try {
                    r.Values.Unpack(values);
                    if (r.Inserted) {
                        journal.Follow(r.Table, true, r.Mask, values);
                        continue;
                    }
                    // Each value back in its column.
                    const TAfter& a = journal.FAfter[r.Table];
                    // Columns outside the mask may still hold values from an earlier row. That
                    // does no harm, since Follow reads only the key and the columns in the mask.
                    update.resize(a.At.size());
                    update[static_cast<std::size_t>(a.Key)] = std::move(values[0]);
                    std::size_t k = 1;
                    // Each round takes the lowest set bit and then clears it. With mask 1010 in
                    // binary, values[1] goes to column 1 and values[2] to column 3, the order in
                    // which Writes packed them.
                    for (std::uint64_t m = r.Mask; m; m &= m - 1)
                        update[static_cast<std::size_t>(std::countr_zero(m))] =
                            std::move(values[k++]);
                    journal.Follow(r.Table, false, r.Mask, update);
                } catch (...) {
                    journal.Unfollowable(r.Table, r.Inserted);
                }
            }
            rows.clear();
        }
    }
    std::vector<TRow> FBatch, FHanded;
    std::mutex FLock;
    std::condition_variable FReady;
    bool FDone = false;
    // Declared last so that the lock, the condition and the buffers exist before the thread starts
    // using them.
    std::thread FThread;
};

void TUndoJournal::TakeBefore(TKolvarDatabase& db, TIBTransaction& tr) {
    FFollower.reset();
    FBeside.reset();
    FDisposals.clear();
    FTables.clear();
    FTexts.clear();
    FDatabase = DatabaseName(db, tr);
    ReadColumnTypes(db, tr);
    auto beside = std::make_unique<TBeside>();
    try {
        beside->Db.DatabaseName = db.DatabaseName;
        beside->Db.Params = db.Params;
        // Compressed on the wire when the run's own connection is: on a slow link.
        beside->Db.LoginPrompt = false;
        beside->Db.AnswerTimeout = db.AnswerTimeout;
        beside->Db.SetConnected(true);
        beside->Tr.SetDefaultDatabase(&beside->Db);
        beside->Tr.Params = {"concurrency", "read", "nowait"};
        beside->Tr.DefaultAction = TTransactionAction::TARollback;
        beside->Tr.StartTransaction();
    } catch (const std::exception&) {
        ReadBefore(db, tr);
        return;
    }
    // The run's first change comes after this snapshot, so it sees none of them.
    TBeside* b = beside.get();
    b->Thread = std::thread([this, b] {
        try {
            ReadBefore(b->Db, b->Tr);
            b->Tr.Rollback();
            b->Db.SetConnected(false);
        } catch (...) {
            b->Error = std::current_exception();
        }
    });
    FBeside = std::move(beside);
}

void TUndoJournal::ReadColumnTypes(TKolvarDatabase& db, TIBTransaction& tr) {
    FAfter.clear();
    for (const TScope& s : kScope) {
        TAfter a;
        a.Name = s.Table;
        // The names come from the table above, never from outside.
        auto q = TKolvarIBSQL::CreateAndOpen(
            &db, &tr,
            "SELECT RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SCALE, 0), "
            "IIF(RF.RDB$DEFAULT_SOURCE IS NULL AND F.RDB$DEFAULT_SOURCE IS NULL AND "
            "F.RDB$COMPUTED_BLR IS NULL, 0, 1) "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
            "RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = '" +
                a.Name + "' ORDER BY RF.RDB$FIELD_POSITION");
        // The columns are stored in field position order; Followed later checks that SELECT * gave
        // the same names in the same order before the positions are used on its rows.
        while (!q->Eof()) {
            a.Columns.push_back(q->Fields(0).AsString());
            a.Types.push_back({q->Fields(1).AsInteger(), q->Fields(2).AsInteger(),
                               q->Fields(3).AsInteger() != 0});
            q->Next();
        }
        // A trigger may change a row beyond what was written.
        auto triggers = TKolvarIBSQL::CreateAndOpen(
            &db, &tr,
            "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = '" + a.Name +
                "' AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0");
        // With an active trigger, or with no columns found, what was written does not prove what
        // the row holds, so the table's new values come from reading it back.
        a.Usable = !a.Columns.empty() && triggers->Fields(0).AsInt64() == 0;
        FAfter.push_back(std::move(a));
    }
}

TKolvarBatchWriter::TRowWritten TUndoJournal::Writes(const std::string& table,
                                                     const std::vector<std::string>& columns) {
    std::size_t i = 0;
    // Tables outside kScope are not followed. The empty function tells the writer that there is
    // nothing to call.
    while (i < FAfter.size() && FAfter[i].Name != table)
        ++i;
    if (i == FAfter.size())
        return {};
    TAfter& a = FAfter[i];
    a.Followed = true;
    a.Rows.reserve(std::size_t{1} << 16);
    // Each written column's place in the table, and each column's writer place.
    std::vector<int> at(columns.size(), -1), from(a.Columns.size(), -1);
    int key = -1;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        for (std::size_t j = 0; j < a.Columns.size(); ++j)
            if (a.Columns[j] == columns[c]) {
                at[c] = static_cast<int>(j);
                from[j] = static_cast<int>(c);
            }
        if (at[c] < 0)
            a.Usable = false;
        if (columns[c] == kScope[i].Key)
            key = static_cast<int>(c);
    }
    // A column left out of an insert gets its default, or its computed value.
    for (std::size_t j = 0; j < a.Columns.size(); ++j)
        if (from[j] < 0 && a.Types[j].Derived)
            a.Usable = false;
    // Without the key a written row cannot be tied to the row it was. Followed stays true while
    // Usable is false, and the two together send the table to ReadBack.
    if (!a.Usable || key < 0) {
        a.Usable = false;
        return {};
    }
    a.At = std::move(at);
    a.From = std::move(from);
    a.Key = key;
    if (!FFollower)
        FFollower = std::make_unique<TFollower>(*this);
    return
        [this, i, key](bool inserted, std::uint64_t mask, const std::vector<TKolvarValue>& values) {
            if (!FFollower)
                return; // written after the file was
            if (inserted) {
                FFollower->Take(
                    {i, true, mask,
                     TPackedRow::Pack(values.size(), [&](std::size_t c) -> const TKolvarValue& {
                         return values[c];
                     })});
                return;
            }
            // An update: its key, then the columns of its mask; the rest is not its own.
            std::array<std::size_t, 65> columns;
            std::size_t n = 0;
            columns[n++] = static_cast<std::size_t>(key);
            for (std::uint64_t m = mask; m; m &= m - 1)
                columns[n++] = static_cast<std::size_t>(std::countr_zero(m));
            FFollower->Take(
                {i, false, mask, TPackedRow::Pack(n, [&](std::size_t k) -> const TKolvarValue& {
                     return values[columns[k]];
                 })});
        };
}

void TUndoJournal::Follow(std::size_t i, bool inserted, std::uint64_t mask,
                          const std::vector<TKolvarValue>& values) {
    TAfter& a = FAfter[i];
    if (!a.Usable)
        return;
    const std::vector<int>&at = a.At, &from = a.From;
    // Rows are kept by a 64-bit key; a key that is NULL or of another type makes the row
    // unfollowable.
    const auto* id = std::get_if<std::int64_t>(&values[static_cast<std::size_t>(a.Key)]);
    bool ok = id != nullptr;
    FWrite.clear();
    if (ok && inserted) {
        // An inserted row is built in the table's column order, the form RowText gives. A column
        // the writer leaves out becomes NULL, which holds because Writes turned down tables where
        // such a column has a default or is computed.
        for (std::size_t j = 0; j < from.size() && ok; ++j) {
            if (j)
                FWrite += '\t';
            ok = from[j] < 0 ? AsStored(FWrite, TKolvarValue{}, 0, 0)
                             : AsStored(FWrite, values[static_cast<std::size_t>(from[j])],
                                        a.Types[j].Type, a.Types[j].Scale);
        }
    } else if (ok) {
        // An update keeps only its written columns, one line for each as position, colon, value:
        // 2:c12300 sets the third column. Line ends within values are escaped, so the first line
        // end closes the entry, and the first colon is the one after the position.
        for (std::size_t c = 0; c < at.size() && ok; ++c)
            if (mask & (std::uint64_t{1} << c)) {
                const TColumnType& type = a.Types[static_cast<std::size_t>(at[c])];
                char column[8];
                FWrite.append(column, std::to_chars(column, column + sizeof column, at[c]).ptr);
                FWrite += ':';
                ok = AsStored(FWrite, values[c], type.Type, type.Scale);
                FWrite += '\n';
            }
    }
    if (!ok)
        return Unfollowable(i, inserted);
    TWritten& w = a.Rows[*id];
    if (inserted) {
        // Replaces whatever was known of this key, earlier changes included, because an insert
        // describes the whole row.
        w = {true, KeepIn(a.Texts, FWrite), {}};
    } else if (w.Changes.empty()) {
        w.Changes = KeepIn(a.Texts, FWrite);
    } else if (!FWrite.empty()) {
        // Written again: the later values come last and win.
        FWrite.insert(0, w.Changes);
        w.Changes = KeepIn(a.Texts, FWrite);
    }
}

void TUndoJournal::Unfollowable(std::size_t i, bool inserted) {
    TAfter& a = FAfter[i];
    if (CheckAfterValues) {
        // The run's own writes always follow; reading them back hides a fault.
        std::fprintf(stderr,
                     "TUndoJournal: %s: een %s zonder sleutel of met een waarde die "
                     "niet te volgen is\n",
                     a.Name.c_str(), inserted ? "nieuwe rij" : "wijziging");
        std::abort();
    }
    // Then the table's rows after are read back instead.
    a.Usable = false;
    a.Rows.clear();
}

void TUndoJournal::Reread(const std::string& table, const std::vector<std::int64_t>& keys) {
    // Only collects the keys; the rows are read in FollowedRows, after the run's last change.
    // Duplicates are allowed here and removed there, and a table that is not in scope is passed
    // over.
    for (TAfter& a : FAfter)
        if (a.Name == table)
            a.Reread.insert(a.Reread.end(), keys.begin(), keys.end());
}

bool TUndoJournal::Followed(std::size_t table) const {
    // The last condition compares column names and their order, since Follow's column positions
    // are applied to text that came from SELECT *. FTables must be complete, so AwaitBefore has to
    // come first.
    return table < FAfter.size() && FAfter[table].Followed && FAfter[table].Usable &&
           FTables[table].Columns == FAfter[table].Columns;
}

std::vector<TUndoJournal::TFollowedRow>
TUndoJournal::FollowedRows(TKolvarDatabase& db, TIBTransaction& tr, std::size_t table) {
    TAfter& a = FAfter[table];
    const TTable& t = FTables[table];
    // What was changed by other means, as it is now; it wins over what was written.
    for (const auto& [id, w] : a.Rows)
        if (!w.Inserted && !t.Before.count(id))
            a.Reread.push_back(id); // an update of a row it did not read before
    std::sort(a.Reread.begin(), a.Reread.end());
    a.Reread.erase(std::unique(a.Reread.begin(), a.Reread.end()), a.Reread.end());
    std::string text;
    std::vector<TFollowedRow> rows;
    rows.reserve(a.Rows.size() + a.Reread.size());
    const auto keep = [&](TKolvarIBSQL& q, int key) {
        RowText(q, text);
        rows.push_back({q.Fields(key).AsInt64(), nullptr, KeepIn(a.Texts, text)});
    };
    if (a.Reread.size() > kMostKeysLookedUp)
        ReadBack(db, tr, t, [&](std::int64_t id, std::string_view after) {
            if (std::binary_search(a.Reread.begin(), a.Reread.end(), id))
                rows.push_back({id, nullptr, KeepIn(a.Texts, after)});
        });
    else
        ByKey(db, tr, t, "*", a.Reread, keep);
    for (const auto& [id, w] : a.Rows)
        if (!std::binary_search(a.Reread.begin(), a.Reread.end(), id))
            rows.push_back({id, &w, {}});
    std::sort(rows.begin(), rows.end(),
              [](const TFollowedRow& x, const TFollowedRow& y) { return x.Id < y.Id; });
    return rows;
}

struct TUndoJournal::TMerge {
    std::vector<std::string_view> Over;
    std::vector<std::size_t> Touched;
    std::string Text;
};

std::string_view TUndoJournal::AfterOf(const TTable& t, const TFollowedRow& r, TMerge& m) {
    const TWritten* w = r.Written;
    if (!w)
        return r.Reread;
    if (w->Inserted && w->Changes.empty())
        return w->Row;
    // The columns written over, the later value winning, in the order of the
    // row; the text between them is copied as it is.
    const std::string_view base = w->Inserted ? w->Row : t.Before.find(r.Id)->second;
    std::vector<std::string_view>& over = m.Over;
    if (over.size() < t.Columns.size())
        over.resize(t.Columns.size());
    m.Touched.clear();
    for (std::string_view changes = w->Changes; !changes.empty();) {
        const std::size_t colon = changes.find(':'), end = changes.find('\n');
        std::size_t column = 0;
        std::from_chars(changes.data(), changes.data() + colon, column);
        if (column >= over.size())
            over.resize(column + 1);
        if (over[column].data() == nullptr)
            m.Touched.push_back(column);
        over[column] = changes.substr(colon + 1, end - colon - 1);
        changes.remove_prefix(end + 1);
    }
    std::sort(m.Touched.begin(), m.Touched.end());
    std::string& text = m.Text;
    text.clear();
    const char *copied = base.data(), *at = base.data(), *const stop = base.data() + base.size();
    std::size_t column = 0;
    bool tooShort = false;
    for (const std::size_t c : m.Touched) {
        for (; column < c && at; ++column) {
            const void* tab = std::memchr(at, '\t', static_cast<std::size_t>(stop - at));
            at = tab ? static_cast<const char*>(tab) + 1 : nullptr;
        }
        if (!at) {
            tooShort = true;
            break;
        }
        text.append(copied, at).append(over[c]);
        const void* tab = std::memchr(at, '\t', static_cast<std::size_t>(stop - at));
        copied = tab ? static_cast<const char*>(tab) : stop;
        at = tab ? copied + 1 : nullptr;
        column = c + 1;
    }
    for (const std::size_t c : m.Touched)
        over[c] = {};
    KolvarAssert(!tooShort, "TUndoJournal",
                 ": een rij heeft minder kolommen dan er zijn geschreven.");
    text.append(copied, stop);
    return text;
}

void TUndoJournal::AwaitBefore() {
    if (!FBeside)
        return;
    if (FBeside->Thread.joinable())
        FBeside->Thread.join();
    // The error is copied out before the struct that holds it goes, so the connection is released
    // even when the reading failed. A second call finds FBeside empty and returns at once.
    const std::exception_ptr error = FBeside->Error;
    FBeside.reset();
    if (error)
        std::rethrow_exception(error);
}

void TUndoJournal::ReadBefore(TKolvarDatabase& db, TIBTransaction& tr) {
    FTables.clear();
    for (const TScope& s : kScope)
        FTables.push_back({s.Table, s.Key, s.Where, {}, {}, {}});
    const auto read = [&](TTable& t, const std::function<void(TKolvarIBSQL&, int key)>& row) {
        auto q =
            TKolvarIBSQL::CreateAndOpen(&db, &tr, "SELECT * FROM " + t.Name + " WHERE " + t.Where);
        const int key = KeyColumn(*q, t.Key, &t.Columns);
        for (; !q->Eof(); q->Next())
            row(*q, key);
    };
    std::string text;
    // The purchase rows first: the run deletes those of a source as it starts
    // on it, and rows deleted by a transaction still open cost a reader dearly.
    TTable &articles = FTables[0], &purchases = FTables[1];
    struct TPurchase {
        std::int64_t Id, Article;
        std::string_view Text;
    };
    std::vector<TPurchase> rows;
    int at = -1;
    read(purchases, [&](TKolvarIBSQL& q, int key) {
        if (at < 0)
            at = KeyColumn(q, "ARTIKEL_ID", nullptr);
        RowText(q, text);
        rows.push_back({q.Fields(key).AsInt64(), q.Fields(at).IsNull() ? 0 : q.Fields(at).AsInt64(),
                        Keep(text)});
    });
    std::unordered_set<std::int64_t> suppliers;
    at = -1;
    read(articles, [&](TKolvarIBSQL& q, int key) {
        if (at < 0)
            at = KeyColumn(q, "BRON", nullptr);
        RowText(q, text);
        const std::int64_t id = q.Fields(key).AsInt64();
        articles.Before.emplace(id, Keep(text));
        if (IsSupplierSource(q.Fields(at).Value()))
            suppliers.insert(id);
    });
    for (const TPurchase& r : rows)
        if (suppliers.count(r.Article))
            purchases.Before.emplace(r.Id, r.Text);
    for (std::size_t t = 2; t < FTables.size(); ++t)
        read(FTables[t], [&](TKolvarIBSQL& q, int key) {
            RowText(q, text);
            FTables[t].Before.emplace(q.Fields(key).AsInt64(), Keep(text));
        });
    for (TTable& t : FTables) {
        t.Keys.reserve(t.Before.size());
        for (const auto& row : t.Before)
            t.Keys.push_back(row.first);
        std::sort(t.Keys.begin(), t.Keys.end());
    }
}

// The file as it is written: every byte also goes into the checksum. Both are
// done a block at a time, each on a thread of its own, while the caller makes
// the next block.
class TUndoJournal::TJournalFile {
public:
    explicit TJournalFile(const std::filesystem::path& file) : FPath(file) {
        FFile = std::fopen(file.c_str(), "we");
        if (!FFile)
            Fail("kan niet worden geschreven", errno);
        FBlock.reserve(kBlock);
        FHasher = std::thread([this] { Hash(); });
        FWriter = std::thread([this] { Write(); });
    }
    ~TJournalFile() {
        Stop();
        if (FFile)
            std::fclose(FFile);
    }
    void Put(std::string_view text) {
        FBlock.append(text);
        if (FBlock.size() >= kBlock)
            Hand();
    }
    // The checksum line, then everything to the disk.
    void Close() {
        Hand();
        Stop();
        if (FError)
            Fail("kan niet worden geschreven", FError);
        const std::string check = "controle\t" + FHash.HexResult() + "\n";
        if (std::fwrite(check.data(), 1, check.size(), FFile) != check.size() ||
            std::fflush(FFile) != 0)
            Fail("kan niet worden geschreven");
        if (::fsync(fileno(FFile)) != 0)
            Fail("kan niet worden vastgelegd");
        const int rc = std::fclose(FFile);
        FFile = nullptr;
        if (rc != 0)
            Fail("kan niet worden geschreven");
        SyncFolder(FPath);
    }

private:
    static constexpr std::size_t kBlock = 1 << 20, kBlocksHeld = 2;
    using TBlock = std::shared_ptr<const std::string>;
    [[noreturn]] void Fail(const char* what, int error) {
        throw EKolvarexception("Het herstelbestand " + FPath.string() + " " + what + ": " +
                               std::strerror(error));
    }
    [[noreturn]] void Fail(const char* what) { Fail(what, errno); }
    // Gives the block to both threads, once they hold few enough.
    void Hand() {
        if (FBlock.empty())
            return;
        std::unique_lock<std::mutex> lock(FLock);
        FReady.wait(lock, [this] {
            return FHashing.size() < kBlocksHeld && FWriting.size() < kBlocksHeld;
        });
        if (FError)
            Fail("kan niet worden geschreven", FError);
        const TBlock block = std::make_shared<const std::string>(std::move(FBlock));
        FHashing.push_back(block);
        FWriting.push_back(block);
        FReady.notify_all();
        lock.unlock();
        FBlock = std::string();
        FBlock.reserve(kBlock);
    }
    // Takes the blocks of queue in turn until Stop, and does each.
    void Take(std::deque<TBlock>& queue, const std::function<void(const std::string&)>& each) {
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            FReady.wait(lock, [&] { return !queue.empty() || FDone; });
            if (queue.empty())
                return;
            const TBlock block = queue.front();
            lock.unlock();
            each(*block);
            lock.lock();
            queue.pop_front();
            FReady.notify_all();
        }
    }
    void Hash() {
        Take(FHashing, [this](const std::string& block) { FHash.Add(block); });
    }
    void Write() {
        Take(FWriting, [this](const std::string& block) {
            if (FFailed)
                return;
            const bool ok = std::fwrite(block.data(), 1, block.size(), FFile) == block.size() &&
                            std::fflush(FFile) == 0;
            const int error = errno;
            // The disk starts on what is written while the rest is made, so the
            // flush before the commit waits only for the last of it.
            if (ok) {
                const auto end = static_cast<off_t>(FWritten + block.size());
                ::sync_file_range(fileno(FFile), static_cast<off_t>(FWritten),
                                  end - static_cast<off_t>(FWritten), SYNC_FILE_RANGE_WRITE);
                FWritten = static_cast<std::size_t>(end);
                return;
            }
            FFailed = true;
            std::lock_guard<std::mutex> lock(FLock);
            FError = error ? error : EIO;
        });
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FDone = true;
        }
        FReady.notify_all();
        for (std::thread* t : {&FHasher, &FWriter})
            if (t->joinable())
                t->join();
    }
    std::filesystem::path FPath;
    std::FILE* FFile = nullptr;
    TKolvarSha256 FHash;
    std::string FBlock;
    std::deque<TBlock> FHashing, FWriting;
    std::mutex FLock;
    std::condition_variable FReady;
    bool FDone = false;
    bool FFailed = false; // the writer's own
    int FError = 0;
    std::size_t FWritten = 0;
    std::thread FHasher, FWriter;
};

namespace {

// A row's line in the file: the values before (none for a new row), an empty
// field, the values after (none for a deleted row).
void AppendRow(std::string& out, std::string_view table, char op, std::int64_t id,
               std::string_view before, std::string_view after) {
    char key[24];
    const auto end = std::to_chars(key, key + sizeof key, id).ptr;
    out.append("rij\t").append(table).append("\t").append(1, op).append("\t");
    out.append(key, end).append("\t");
    if (op != 'I')
        out.append(before).append("\t");
    if (op != 'D')
        out.append("\t").append(after);
    out += '\n';
}

} // namespace

std::vector<std::int64_t> TUndoJournal::WriteFollowed(std::size_t table,
                                                      const std::vector<TFollowedRow>& rows,
                                                      std::map<std::int64_t, std::string>* seen) {
    const TTable& t = FTables[table];
    // Tens of thousands of rows: made a part at a time on threads of their own,
    // and handed to the file in order as each part is done.
    constexpr std::size_t kPart = 256;
    struct TPart {
        std::string Text;
        std::size_t Rows = 0;
        std::vector<std::pair<std::int64_t, std::string>> Seen;
        std::exception_ptr Error;
        bool Done = false;
    };
    const std::size_t parts = (rows.size() + kPart - 1) / kPart;
    // What the machine has beside the run's own thread, which writes the parts.
    const std::size_t helpers =
        std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 2u, 5u) - 1, parts);
    std::vector<TPart> made(parts);
    std::mutex lock;
    std::condition_variable ready;
    std::size_t next = 0, handed = 0;
    bool stop = false;
    // The memory of parts written, for the next ones: no more parts are made
    // ahead than the helpers can fill.
    std::vector<std::string> spare;
    const auto make = [&] {
        TMerge m;
        for (;;) {
            std::size_t p;
            std::string text;
            {
                std::unique_lock<std::mutex> g(lock);
                ready.wait(g, [&] { return stop || next >= parts || next < handed + helpers + 1; });
                if (stop || next >= parts)
                    return;
                p = next++;
                if (!spare.empty()) {
                    text = std::move(spare.back());
                    spare.pop_back();
                }
            }
            TPart& part = made[p];
            try {
                text.clear();
                for (std::size_t r = p * kPart; r < std::min(rows.size(), (p + 1) * kPart); ++r) {
                    const std::int64_t id = rows[r].Id;
                    const std::string_view after = AfterOf(t, rows[r], m);
                    const auto it = t.Before.find(id);
                    // Written with the values it had: nothing to put back.
                    if (it == t.Before.end() || it->second != after) {
                        AppendRow(text, t.Name, it == t.Before.end() ? 'I' : 'U', id,
                                  it == t.Before.end() ? std::string_view() : it->second, after);
                        ++part.Rows;
                    }
                    if (seen)
                        part.Seen.emplace_back(id, after);
                }
            } catch (...) {
                part.Error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> g(lock);
                part.Text = std::move(text);
                part.Done = true;
            }
            ready.notify_all();
        }
    };
    std::vector<std::jthread> threads;
    for (std::size_t h = 0; h < helpers; ++h)
        threads.emplace_back(make);
    std::exception_ptr error;
    for (std::size_t p = 0; p < parts && !error; ++p) {
        TPart& part = made[p];
        {
            std::unique_lock<std::mutex> g(lock);
            ready.wait(g, [&] { return part.Done; });
        }
        error = part.Error;
        if (error)
            break;
        FOut->Put(part.Text);
        FRows += part.Rows;
        if (seen)
            for (auto& [id, after] : part.Seen)
                if (!seen->emplace(id, std::move(after)).second) {
                    std::fprintf(stderr, "TUndoJournal: %s %lld: twee keer gevolgd\n",
                                 t.Name.c_str(), static_cast<long long>(id));
                    std::abort();
                }
        part.Seen = {};
        {
            std::lock_guard<std::mutex> g(lock);
            spare.push_back(std::move(part.Text));
            ++handed;
        }
        ready.notify_all();
    }
    {
        std::lock_guard<std::mutex> g(lock);
        stop = true;
    }
    ready.notify_all();
    threads.clear();
    if (error)
        std::rethrow_exception(error);
    // The rows there were that were not written: gone, or as they were.
    std::vector<std::int64_t> left;
    auto row = rows.begin();
    for (const std::int64_t id : t.Keys) {
        while (row != rows.end() && row->Id < id)
            ++row;
        if (row == rows.end() || row->Id != id)
            left.push_back(id);
    }
    return left;
}

// Defined here and not in the header because the nested classes are complete only at this point,
// and destroying the pointers to them needs that.
TUndoJournal::TUndoJournal() = default;
TUndoJournal::~TUndoJournal() = default;

namespace {

void PutHead(TUndoJournal::TJournalFile& out, const std::string& database, const std::string& run,
             const std::vector<TUndoJournal::TTableSpec>& tables) {
    out.Put(std::string(TUndoJournal::kFormat) + "\n");
    out.Put("database\t" + TUndoJournal::Encode(database) + "\n");
    out.Put("run\t" + TUndoJournal::Encode(run) + "\n");
    for (const TUndoJournal::TTableSpec& t : tables) {
        // Table, key and column names go in unencoded, unlike the database and the run, so they
        // must not contain a tab or a line end.
        std::string line = "tabel\t" + t.Name + "\t" + t.Key;
        for (const std::string& c : t.Columns)
            line += "\t" + c;
        out.Put(line + "\n");
    }
}

} // namespace

void TUndoJournal::Open(const std::filesystem::path& file, const std::string& database,
                        const std::string& run, const std::vector<TTableSpec>& tables) {
    // FOut is set only when the head has been accepted. If opening fails, the journal has no open
    // file rather than half of one.
    FOut.reset();
    FRows = 0;
    auto out = std::make_unique<TJournalFile>(file);
    PutHead(*out, database, run, tables);
    FOut = std::move(out);
}

void TUndoJournal::Add(std::string_view table, char op, std::int64_t id, std::string_view before,
                       std::string_view after) {
    FLine.clear();
    AppendRow(FLine, table, op, id, before, after);
    FOut->Put(FLine);
    ++FRows;
}

std::size_t TUndoJournal::Close() {
    // The count goes in ahead of the checksum and is therefore covered by it.
    FOut->Put("rijen\t" + std::to_string(FRows) + "\n");
    FOut->Close();
    FOut.reset();
    return FRows;
}

std::size_t TUndoJournal::WriteChanges(TKolvarDatabase& db, TIBTransaction& tr,
                                       const std::filesystem::path& file, const std::string& run) {
    AwaitBefore();
    if (FFollower)
        FFollower->Finish();
    FFollower.reset();
    std::vector<TTableSpec> tables;
    for (const TTable& t : FTables)
        tables.push_back({t.Name, t.Key, t.Columns});
    Open(file, FDatabase, run, tables);
    for (std::size_t i = 0; i < FTables.size(); ++i) {
        TTable& t = FTables[i];
        // What this transaction wrote: new rows and new versions of old ones;
        // then the keys of the rows before that it did not write.
        std::vector<std::int64_t> left;
        if (Followed(i)) {
            std::map<std::int64_t, std::string> seen;
            left = WriteFollowed(i, FollowedRows(db, tr, i), CheckAfterValues ? &seen : nullptr);
            if (CheckAfterValues)
                CheckAgainstReadBack(db, tr, t, seen);
        } else {
            ReadBack(db, tr, t, [&](std::int64_t id, std::string_view after) {
                const auto it = t.Before.find(id);
                if (it == t.Before.end()) {
                    Add(t.Name, 'I', id, {}, after);
                } else {
                    // Written with the values it had: nothing to put back.
                    if (it->second != after)
                        Add(t.Name, 'U', id, it->second, after);
                    t.Before.erase(it);
                }
            });
            for (const std::int64_t id : t.Keys)
                if (t.Before.count(id))
                    left.push_back(id);
        }
        // What is gone of what there was and was not written.
        const std::unordered_set<std::int64_t> present = Present(db, tr, t, left);
        for (const std::int64_t id : left)
            if (!present.count(id))
                Add(t.Name, 'D', id, t.Before.find(id)->second, {});
        // Tens of thousands of pieces: freed beside the run, which need not wait.
        FDisposals.emplace_back([after = std::move(FAfter[i]), before = std::move(t.Before),
                                 keys = std::move(t.Keys)] {});
    }
    FDisposals.emplace_back([texts = std::move(FTexts)] {});
    FAfter.clear();
    FTables.clear();
    FTexts.clear();
    return Close();
}

void TUndoJournal::ReadBack(TKolvarDatabase& db, TIBTransaction& tr, const TTable& t,
                            const std::function<void(std::int64_t, std::string_view)>& take) {
    // The record version is the number of the transaction that wrote the row's current version, so
    // this finds inserts and updates by whatever route, but only while tr is the transaction that
    // made them. Deleted rows do not show up.
    auto q = TKolvarIBSQL::CreateAndOpen(&db, &tr,
                                         "SELECT * FROM " + t.Name +
                                             " WHERE RDB$RECORD_VERSION = CURRENT_TRANSACTION "
                                             "ORDER BY " +
                                             t.Key);
    const int key = KeyColumn(*q, t.Key, nullptr);
    std::string after;
    while (!q->Eof()) {
        const std::int64_t id = q->Fields(key).AsInt64();
        RowText(*q, after);
        q->Next();
        take(id, after);
    }
}

void TUndoJournal::CheckAgainstReadBack(TKolvarDatabase& db, TIBTransaction& tr, const TTable& t,
                                        const std::map<std::int64_t, std::string>& followed) {
    std::map<std::int64_t, std::string> read;
    // Checked in both directions: rows in the database that were missed or differ, and followed
    // rows the database does not have.
    ReadBack(db, tr, t, [&](std::int64_t id, std::string_view after) { read.emplace(id, after); });
    // A run goes on without its undo file when that fails; a test must not.
    const auto differs = [&](std::int64_t id, const std::string& what) {
        std::fprintf(stderr, "TUndoJournal: %s %lld: %s\n", t.Name.c_str(),
                     static_cast<long long>(id), what.c_str());
        std::abort();
    };
    for (const auto& [id, after] : read) {
        const auto it = followed.find(id);
        if (it == followed.end())
            differs(id, "geschreven maar niet gevolgd");
        if (it->second == after)
            continue;
        // Split into columns only when the texts differ, to name the first column that is off. If
        // all shared columns agree, the number of columns must be different.
        const auto want = Fields(after), got = Fields(it->second);
        for (std::size_t j = 0; j < want.size() && j < got.size(); ++j)
            if (want[j] != got[j])
                differs(id, t.Columns[j] + " is " + std::string(want[j]) + ", gevolgd " +
                                std::string(got[j]));
        differs(id, "ander aantal kolommen");
    }
    for (const auto& [id, after] : followed)
        if (!read.count(id))
            differs(id, "gevolgd maar niet geschreven");
}

std::unordered_set<std::int64_t> TUndoJournal::Present(TKolvarDatabase& db, TIBTransaction& tr,
                                                       const TTable& t,
                                                       const std::vector<std::int64_t>& keys) {
    std::unordered_set<std::int64_t> present;
    ByKey(db, tr, t, t.Key, keys,
          [&](TKolvarIBSQL& q, int) { present.insert(q.Fields(0).AsInt64()); });
    return present;
}

void TUndoJournal::ByKey(TKolvarDatabase& db, TIBTransaction& tr, const TTable& t,
                         const std::string& what, const std::vector<std::int64_t>& keys,
                         const std::function<void(TKolvarIBSQL&, int)>& row) {
    const std::string select = "SELECT " + what + " FROM " + t.Name;
    const auto read = [&](std::unique_ptr<TKolvarIBSQL> q) {
        // The key must be among the columns in what, otherwise KeyColumn raises.
        const int key = KeyColumn(*q, t.Key, nullptr);
        for (; !q->Eof(); q->Next())
            row(*q, key);
    };
    if (keys.size() > kMostKeysLookedUp) {
        // Only the range of the keys: the rows a run added lie above it.
        const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
        read(TKolvarIBSQL::CreateAndOpen(&db, &tr,
                                         select + " WHERE " + t.Key + " BETWEEN " +
                                             std::to_string(*low) + " AND " +
                                             std::to_string(*high)));
        return;
    }
    if (db.IsEmbedded()) {
        // No round trips to save: a list of keys costs the engine more to
        // prepare than a lookup of each.
        auto q = TKolvarIBSQL::CreateAndPrepare(&db, &tr, select + " WHERE " + t.Key + " = :K");
        const int key = KeyColumn(*q, t.Key, nullptr);
        for (const std::int64_t k : keys) {
            q->Params(0).SetAsInt64(k);
            q->ExecQuery();
            if (!q->Eof())
                row(*q, key);
            // The cursor is closed before the statement is executed again with the next key; the
            // statement is prepared once for the whole list.
            q->Close();
        }
        return;
    }
    // 2,500 keys take three queries, of 1,000, 1,000 and 500. Without keys the loop does not run
    // and no query is made.
    for (std::size_t from = 0; from < keys.size(); from += kKeysPerLookup) {
        std::string list;
        for (std::size_t k = from; k < std::min(keys.size(), from + kKeysPerLookup); ++k)
            list += (list.empty() ? "" : ", ") + std::to_string(keys[k]);
        read(TKolvarIBSQL::CreateAndOpen(&db, &tr,
                                         select + " WHERE " + t.Key + " IN (" + list + ")"));
    }
}

void TUndoJournal::AppendMark(const std::filesystem::path& file, const std::string& line,
                              const char* as) {
    // Opened for appending, so what is there stays as it is. The mark comes after the checksum
    // line and outside the bytes it covers.
    std::FILE* f = std::fopen(file.c_str(), "ae");
    // The chain stops at the first step that fails. The mark counts as made only when it has been
    // synced to the disk as well.
    bool ok = f && std::fputs((line + "\n").c_str(), f) >= 0 && std::fflush(f) == 0 &&
              ::fsync(fileno(f)) == 0;
    // Taken before fclose, which may overwrite the reason of the failure.
    const int e = errno;
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok)
        throw EKolvarexception("Het herstelbestand " + file.string() + " kan niet als " + as +
                               " worden gemarkeerd: " + std::strerror(e));
}

void TUndoJournal::MarkCommitted(const std::filesystem::path& file) {
    // To be called only once the database commit has succeeded and the file has been closed. A
    // file without this line belongs to a run that is not known to be committed, which is what the
    // reader checks before putting anything back.
    AppendMark(file, "vastgelegd", "vastgelegd");
}
