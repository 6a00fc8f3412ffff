/*
 * Puts connection, transaction and query components on top of the kolvar::fb classes, together
 * with value conversion and the drawing of record identifiers. A query rewrites its :NAME
 * parameters to "?", prepares through its database's attachment, executes in its transaction and
 * copies the results into fields. Databases and transactions keep plain pointers to the components
 * registered with them and call these before a disconnect, an end or a destruction, so that
 * cursors and statements go before the handle they depend on. The database must be connected and
 * the transaction started before a statement can be prepared. TKolvarIBSQL walks a cursor row by
 * row, while TKolvarIBQuery reads the whole result into memory and writes edits back with the
 * statements of its UpdateObject.
 */
#include "kolvardatabase.h"

#include "KolvarProcs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

#include "KolvarDbErrors.h"
#include "KolvarMessages.h"
#include "firebird/FbBackend.h"

namespace {

// Codes that mean another transaction was in the way. IsLockConflict looks for them, and DrawIds
// tries again only on such an error.
constexpr std::int64_t kIscDeadlock = 335544336;
constexpr std::int64_t kIscLockConflict = 335544345;
constexpr std::int64_t kIscUpdateConflict = 335544451;

std::string Upper(const std::string& s) {
    return UpperCaseAscii(s);
}

bool SameName(const std::string& a, const std::string& b) {
    return SameTextAscii(a, b);
}

// The line break keeps words of neighbouring lines apart and ends a "--" comment at its own line.
// The last line gets none.
std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            s += '\n';
        s += lines[i];
    }
    return s;
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

// The body of an EXECUTE BLOCK uses :NAME for its own variables; only the
// block's input list, before its top-level AS, holds parameters. Returns where
// the body starts, or npos for any other statement.
size_t ExecuteBlockBodyStart(const std::string& sql) {
    // The position found in this copy is used on the original text by PreprocessSQL, so
    // upper-casing must not change the length.
    const std::string u = Upper(sql);
    const size_t first = u.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || u.compare(first, 7, "EXECUTE") != 0)
        return std::string::npos;
    const size_t block = u.find_first_not_of(" \t\r\n", first + 7);
    if (block == std::string::npos || u.compare(block, 5, "BLOCK") != 0)
        return std::string::npos;
    int depth = 0;
    // Only an AS outside parentheses and not part of a longer name counts, so a CAST(... AS ...)
    // in the input list or a name like BASE is passed over. In "EXECUTE BLOCK (A INT = :P) AS
    // BEGIN" the result is 27, and :P, which stands before it, still becomes a parameter.
    for (size_t i = block + 5; i + 1 < u.size(); ++i) {
        const char c = u[i];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (depth == 0 && c == 'A' && u[i + 1] == 'S' && !IsNameChar(u[i - 1]) &&
                 (i + 2 >= u.size() || !IsNameChar(u[i + 2])))
            return i;
    }
    return std::string::npos;
}

// Replaces :NAME parameters by "?" and lists the names per position, upper-cased.
// Quoted texts, quoted identifiers and comments are left alone.
std::string PreprocessSQL(const std::string& sql, std::vector<std::string>& names) {
    std::string out;
    out.reserve(sql.size());
    names.clear();
    // Is npos for other statements, which i never reaches, so those are scanned to their end.
    const size_t bodyStart = ExecuteBlockBodyStart(sql);
    const size_t n = sql.size();
    for (size_t i = 0; i < n;) {
        if (i == bodyStart) {
            out.append(sql, i, n - i);
            break;
        }
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < n) {
                // A doubled quote stands for a quote inside the text: in 'it''s' both middle
                // quotes are skipped and the text ends at the last one.
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Takes the closing quote along; a text that is never closed runs to the end of the
            // statement.
            j = std::min(j + 1, n);
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const size_t e = sql.find('\n', i);
            // Stops before the line break, which the next round copies as an ordinary character.
            const size_t j = e == std::string::npos ? n : e;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t e = sql.find("*/", i + 2);
            const size_t j = e == std::string::npos ? n : e + 2;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < n && IsNameChar(sql[i + 1])) {
            size_t j = i + 1;
            while (j < n && IsNameChar(sql[j]))
                ++j;
            // One entry for each "?", repeats included. "A=:x OR B=:X" gives "A=? OR B=?" with the
            // names X and X; upper-casing makes them equal for the exact comparison in MapParams.
            names.push_back(Upper(sql.substr(i + 1, j - i - 1)));
            out += '?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Distinct names in order of first use, and for each position its index.
void MapParams(const std::vector<std::string>& names, std::vector<TKolvarSQLVar>& params,
               std::vector<int>& map) {
    // Drops earlier parameters with their values, so callers do this only for a changed text. The
    // names X, Y, X give the parameters X, Y and the map 0, 1, 0.
    params.clear();
    map.clear();
    for (const std::string& name : names) {
        int index = -1;
        for (size_t k = 0; k < params.size(); ++k)
            if (params[k].Name() == name)
                index = static_cast<int>(k);
        if (index < 0) {
            index = static_cast<int>(params.size());
            params.emplace_back(name);
        }
        map.push_back(index);
    }
}

// Lines up one pointer per "?" so that a name used twice sends the same value twice without a
// copy. The pointers lead into params, which must not grow or be rebuilt until the execution is
// over; refs is the caller's so that it can outlive this call.
TKolvarValueRefs PositionalValues(const std::vector<TKolvarSQLVar>& params,
                                  const std::vector<int>& map,
                                  std::vector<const TKolvarValue*>& refs) {
    refs.clear();
    for (int index : map)
        refs.push_back(&params[index].Value());
    return refs;
}

// Moves a component's registration from one database or transaction to another.
template <class Owner, class User> void Repoint(Owner*& current, Owner* next, User* user) {
    // Null on either side means unassigned, and that half is skipped.
    if (current)
        current->RemoveUser(user);
    current = next;
    if (current)
        current->AddUser(user);
}

// Ignores ASCII case and takes the first match, so of two columns with the same name only the
// first can be reached this way. The reference leads into vars and ends when that list is rebuilt.
TKolvarSQLVar& ByName(std::vector<TKolvarSQLVar>& vars, const std::string& name, const char* what) {
    for (TKolvarSQLVar& v : vars)
        if (SameName(v.Name(), name))
            return v;
    throw EKolvarIBError(std::string(what) + " " + name + " not found");
}

// The negative test comes first and what names the kind of item in the message. The same lifetime
// holds as for ByName.
TKolvarSQLVar& ByIndex(std::vector<TKolvarSQLVar>& vars, int index, const char* what) {
    if (index < 0 || index >= static_cast<int>(vars.size()))
        throw EKolvarIBError(std::string(what) + " index " + std::to_string(index) +
                             " out of range");
    return vars[index];
}

// Removes each occurrence and keeps the order of the others; an item that is not listed changes
// nothing.
template <class T> void Unregister(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

[[noreturn]] void ConvertError(const std::string& text, const char* to) {
    throw EConvertError("'" + text + "' is not a valid " + to);
}

// Raw counts ten-thousandths. Raw 10005 gives "1.0005", Raw -35000 gives "-3.5" and Raw 20000
// gives "2".
std::string CurrencyText(TCurrency c) {
    const bool neg = c.Raw < 0;
    // Negating as unsigned also works for the lowest 64-bit value, which has no positive
    // counterpart.
    const std::uint64_t a = neg ? 0 - static_cast<std::uint64_t>(c.Raw) : c.Raw;
    std::string s = std::to_string(a / 10000);
    // Adding 10000 and cutting off the leading 1 keeps the zeros in front: 5 becomes 10005 and
    // then "0005".
    std::string frac = std::to_string(a % 10000 + 10000).substr(1);
    // With nothing but zeros the search returns npos, and npos + 1 is 0, so the whole fraction
    // goes and no point is written.
    frac.erase(frac.find_last_not_of('0') + 1);
    if (!frac.empty())
        s += "." + frac;
    return neg ? "-" + s : s;
}

// "12", "-3.5", "0.0001" with a point; more than four decimals round half away from zero.
bool ParseCurrency(const std::string& text, TCurrency& out) {
    // Blanks around the number are allowed, blanks inside are not. On false, out is left as it
    // was.
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    while (n > i && text[n - 1] == ' ')
        --n;
    bool neg = false;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        neg = text[i++] == '-';
    std::int64_t units = 0, frac = 0;
    int fracDigits = 0;
    bool digits = false, point = false, roundUp = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (!point) {
                // Leaves room for one more digit and for the later scaling by 10000. The largest
                // units that pass, 92233720368546, can become at most 922337203685469, which times
                // 10000 still fits in 64 bits with fraction and rounding added.
                if (units > (INT64_MAX / 10000 - 9) / 10)
                    return false;
                units = units * 10 + (c - '0');
            } else if (fracDigits < 4) {
                frac = frac * 10 + (c - '0');
                ++fracDigits;
            } else if (fracDigits++ == 4) {
                // Only the fifth decimal decides: 1.00005 becomes 1.0001, while 1.00004999 stays
                // 1.0000. Later digits are checked to be digits and otherwise ignored.
                roundUp = c >= '5';
            }
        } else {
            return false;
        }
    }
    // Refuses an empty text, a lone sign and a lone point; ".5" and "5." pass.
    if (!digits)
        return false;
    // Fills up to four places, so the 5 of "3.5" becomes 5000 ten-thousandths.
    while (fracDigits < 4)
        frac *= 10, ++fracDigits;
    // Rounding the magnitude before applying the sign is what moves a half away from zero:
    // -0.00005 gives Raw -1. A carry runs into the units by itself, as 0.99995 gives 9999 + 1 =
    // 10000.
    std::int64_t raw = units * 10000 + frac + (roundUp ? 1 : 0);
    out = TCurrency::FromRaw(neg ? -raw : raw);
    return true;
}

} // namespace

// ---------------------------------------------------------------- helpers

TKolvarDateTime KolvarNow() {
    using namespace std::chrono;
    // The result is local wall-clock time without a zone, to the microsecond. Both the calendar
    // fields and the fraction come from this one reading, so they cannot belong to different
    // seconds.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto micros = duration_cast<microseconds>(now.time_since_epoch()) % seconds{1};
    // tm counts years from 1900 and months from 0.
    const local_days day{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
    return TKolvarDateTime{day} + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec} +
           (micros < microseconds{0} ? micros + seconds{1} : micros);
}

// IsLockConflict reads ErrorCodes and not IBErrorCode, so an error made without that list never
// counts as a lock conflict.
EKolvarIBError::EKolvarIBError(const std::string& message, std::int64_t ibErrorCode, int sqlCode,
                               std::vector<std::int64_t> errorCodes)
    : std::runtime_error(message), IBErrorCode(ibErrorCode), SQLCode(sqlCode),
      ErrorCodes(std::move(errorCodes)) {}

// Goes through the whole list, as the conflict need not be the first code of the status vector.
bool EKolvarIBError::IsLockConflict() const {
    for (std::int64_t c : ErrorCodes)
        if (c == kIscLockConflict || c == kIscDeadlock || c == kIscUpdateConflict)
            return true;
    return false;
}

// Decides in three places here: EndHandle then drops its handle, SetConnected accepts a failed
// detach, and DrawIds passes the error on instead of returning -1.
bool EKolvarIBError::IsConnectionLost() const {
    return DbErrorCause(*this) == TDbCause::ConnectionLost;
}

// ---------------------------------------------------------------- TKolvarSQLVar

std::int64_t TKolvarSQLVar::AsInt64() const {
    // Null reads as 0, so a caller that must tell the two apart asks IsNull first. Fractions round
    // half away from zero, and text must be a whole number.
    if (const auto* i = std::get_if<std::int64_t>(&FValue))
        return *i;
    if (IsNull())
        return 0;
    if (const auto* d = std::get_if<double>(&FValue)) {
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused too. The limit lies just under the 64-bit maximum of about 9.22e18.
        if (!(std::fabs(*d) < 9.2e18))
            throw EConvertError("Value out of range");
        return std::llround(*d);
    }
    if (const auto* c = std::get_if<TCurrency>(&FValue)) {
        // Division truncates toward zero and the remainder carries the sign: Raw 25000 gives 2 and
        // 5000, so 3; Raw -25000 gives -2 and -5000, so -3.
        const std::int64_t q = c->Raw / 10000, r = c->Raw % 10000;
        return q + (r >= 5000 ? 1 : r <= -5000 ? -1 : 0);
    }
    if (const auto* s = std::get_if<std::string>(&FValue)) {
        std::string t = *s;
        // For a text of blanks only the search returns npos, which erases everything; the empty
        // check below then refuses it.
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        // from_chars does not accept a leading plus, so it is stepped over. A lone "+" is left in
        // place and fails.
        const char* b = t.data() + (t.size() > 1 && t[0] == '+' ? 1 : 0);
        std::int64_t v = 0;
        const auto r = std::from_chars(b, t.data() + t.size(), v);
        // The number must use up the whole text, so "12a" is refused, and a value too large for 64
        // bits is reported through r.ec.
        if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
            ConvertError(*s, "integer value");
        return v;
    }
    throw EConvertError("Date and time cannot be read as a number");
}

// Converts by the rules of AsInt64 and raises, rather than truncates, when the result does not fit
// in 32 bits.
int TKolvarSQLVar::AsInteger() const {
    const std::int64_t v = AsInt64();
    if (v < INT32_MIN || v > INT32_MAX)
        throw EConvertError("Value " + std::to_string(v) + " out of range");
    return static_cast<int>(v);
}

double TKolvarSQLVar::AsDouble() const {
    if (IsNull())
        return 0;
    if (const auto* d = std::get_if<double>(&FValue))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&FValue))
        return static_cast<double>(*i);
    if (const auto* c = std::get_if<TCurrency>(&FValue))
        return static_cast<double>(c->Raw) / 10000.0;
    if (const auto* s = std::get_if<std::string>(&FValue)) {
        char* end = nullptr;
        // strtod skips blanks in front, but anything left after the number, even a blank, is an
        // error. Its decimal sign follows the C locale of the process.
        const double d = std::strtod(s->c_str(), &end);
        if (s->empty() || *end != '\0')
            ConvertError(*s, "floating point value");
        return d;
    }
    throw EConvertError("Date and time cannot be read as a number");
}

// Null gives a zero amount. Numbers are checked before they are scaled to ten-thousandths, as the
// multiplication itself could overflow.
TCurrency TKolvarSQLVar::AsCurrency() const {
    if (IsNull())
        return {};
    if (const auto* c = std::get_if<TCurrency>(&FValue))
        return *c;
    if (const auto* i = std::get_if<std::int64_t>(&FValue)) {
        // For a 64-bit integer the bounds come to plus and minus 922337203685477.
        if (*i > INT64_MAX / 10000 || *i < INT64_MIN / 10000)
            throw EConvertError("Value out of range");
        return TCurrency::FromRaw(*i * 10000);
    }
    if (const auto* d = std::get_if<double>(&FValue)) {
        // 9.2e14 times 10000 is 9.2e18, still inside 64 bits; the negated form refuses NaN as
        // well.
        if (!(std::fabs(*d) < 9.2e14))
            throw EConvertError("Value out of range");
        return TCurrency::FromRaw(std::llround(*d * 10000.0));
    }
    if (const auto* s = std::get_if<std::string>(&FValue)) {
        TCurrency c;
        if (!ParseCurrency(*s, c))
            ConvertError(*s, "currency value");
        return c;
    }
    throw EConvertError("Date and time cannot be read as a number");
}

// Null and an empty text both give an empty string. The forms do not depend on the locale: numbers
// have a point, dates read like "2024-05-01 13:30:00".
std::string TKolvarSQLVar::AsString() const {
    if (IsNull())
        return {};
    if (const auto* s = std::get_if<std::string>(&FValue))
        return *s;
    if (const auto* i = std::get_if<std::int64_t>(&FValue))
        return std::to_string(*i);
    if (const auto* c = std::get_if<TCurrency>(&FValue))
        return CurrencyText(*c);
    if (const auto* d = std::get_if<double>(&FValue)) {
        char buf[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, which fits easily in the buffer.
        const auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    using namespace std::chrono;
    const auto t = std::get<TKolvarDateTime>(FValue);
    // Rounds down and not toward zero, so a moment before 1970 falls on its own day with a
    // positive time of day.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<microseconds> hms{t - day};
    char buf[64];
    // The microseconds are left out, so a value sent through text and back loses its fraction of a
    // second.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buf;
}

TKolvarDateTime TKolvarSQLVar::AsDateTime() const {
    if (IsNull())
        return {};
    if (const auto* t = std::get_if<TKolvarDateTime>(&FValue))
        return *t;
    if (const auto* s = std::get_if<std::string>(&FValue)) {
        // The time parts start at zero, so a date alone, like "2024-05-01", means midnight.
        int y, mo, d, h = 0, mi = 0, se = 0;
        const int n = std::sscanf(s->c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se);
        using namespace std::chrono;
        const year_month_day ymd{year{y}, month(static_cast<unsigned>(mo)),
                                 day(static_cast<unsigned>(d))};
        if (n < 3 || !ymd.ok())
            ConvertError(*s, "date and time");
        return TKolvarDateTime{local_days{ymd}} + hours{h} + minutes{mi} + seconds{se};
    }
    throw EConvertError("A number cannot be read as a date and time");
}

// ---------------------------------------------------------------- TIBTransaction

TIBTransaction::TIBTransaction() = default;

// Ends a running transaction by DefaultAction first, while the users are still registered and the
// database is still assigned. An error cannot leave the destructor.
TIBTransaction::~TIBTransaction() {
    if (InTransaction()) {
        try {
            if (DefaultAction == TTransactionAction::TACommit ||
                DefaultAction == TTransactionAction::TACommitRetaining)
                Commit();
            else
                Rollback();
        } catch (const std::exception&) {
            // the handle's own destruction rolls back what could not be ended
        }
    }
    // Walks a copy, so a user that unregisters during the call does not disturb the loop. Users
    // drop their pointer here and must not call this object afterwards.
    for (TKolvarTransactionUser* u : std::vector<TKolvarTransactionUser*>(FUsers))
        u->TransactionDestroying();
    FHandle.reset();
    if (FDatabase)
        FDatabase->RemoveUser(this);
}

// A running transaction belongs to the attachment it was started on, so the database can only
// change between transactions.
void TIBTransaction::SetDefaultDatabase(TKolvarDatabase* db) {
    if (db == FDatabase)
        return;
    if (InTransaction())
        throw EKolvarIBError("Transaction is active");
    if (FDatabase)
        FDatabase->RemoveUser(this);
    FDatabase = db;
    if (FDatabase)
        FDatabase->AddUser(this);
}

bool TIBTransaction::InTransaction() const {
    return FHandle && FHandle->Running();
}

// Switching off rolls back whatever DefaultAction says; work that must be kept needs a Commit
// first. Setting the present state again does nothing.
void TIBTransaction::SetActive(bool value) {
    if (value && !InTransaction())
        StartTransaction();
    else if (!value && InTransaction())
        Rollback();
}

// Params is read here, so a change to it takes effect with the next start. Transactions do not
// nest: a second start raises.
void TIBTransaction::StartTransaction() {
    if (InTransaction())
        throw EKolvarIBError("Transaction is active");
    if (!FDatabase)
        throw EKolvarIBError("No database assigned to the transaction");
    if (!FDatabase->Connected())
        throw EKolvarIBError("Cannot perform operation -- DB is not open");
    FHandle = kolvar::fb::Transaction::Start(*FDatabase->Handle(), Params);
}

// Shared guard: the query components call it too before they prepare or write.
void TIBTransaction::CheckInTransaction() const {
    if (!InTransaction())
        throw EKolvarIBError(KolvarTransactionNotActiveText);
}

// Runs before the handle ends, while users can still work with the transaction. The list is copied
// because a user may unregister during the call.
void TIBTransaction::NotifyEnding() {
    for (TKolvarTransactionUser* u : std::vector<TKolvarTransactionUser*>(FUsers))
        u->TransactionEnding();
}

// Users are notified before the server is asked, so they have been told of the end even when the
// commit then fails.
void TIBTransaction::Commit() {
    CheckInTransaction();
    NotifyEnding();
    EndHandle([this] { FHandle->Commit(); });
}

void TIBTransaction::Rollback() {
    CheckInTransaction();
    NotifyEnding();
    EndHandle([this] { FHandle->Rollback(); });
}

// A failure with the connection still there keeps FHandle, so the caller can still try a Rollback
// after a failed Commit.
void TIBTransaction::EndHandle(const std::function<void()>& end) {
    try {
        end();
    } catch (const EKolvarIBError& e) {
        // Without its connection the transaction is gone: the server rolls it back
        // when it sees the connection dead. Keeping it would only fail again later.
        if (e.IsConnectionLost())
            FHandle.reset();
        throw;
    }
    FHandle.reset();
}

void TIBTransaction::CommitRetaining() {
    CheckInTransaction();
    FHandle->CommitRetaining();
}

void TIBTransaction::RollbackRetaining() {
    CheckInTransaction();
    FHandle->RollbackRetaining();
}

// Holds the pointer without owning it and does not look for duplicates, so a user must unregister
// before it goes away.
void TIBTransaction::AddUser(TKolvarTransactionUser* user) {
    FUsers.push_back(user);
}
void TIBTransaction::RemoveUser(TKolvarTransactionUser* user) {
    Unregister(FUsers, user);
}

// Called by SetConnected before the detach, which the engine refuses while transactions are open.
// An error raised here stops the disconnect, and the database stays connected.
void TIBTransaction::DatabaseDisconnecting() {
    if (!InTransaction())
        return;
    if (DefaultAction == TTransactionAction::TACommit ||
        DefaultAction == TTransactionAction::TACommitRetaining)
        Commit();
    else
        Rollback();
}

// ---------------------------------------------------------------- TKolvarDatabase

TKolvarDatabase::TKolvarDatabase() = default;

// Disconnects first, so that transactions end and statements are released on a living attachment;
// only then do the users lose their pointer to this object.
TKolvarDatabase::~TKolvarDatabase() {
    try {
        SetConnected(false);
    } catch (const std::exception&) {
        // the attachment's own destruction releases what could not be detached
    }
    for (TKolvarDatabaseUser* u : std::vector<TKolvarDatabaseUser*>(FUsers))
        u->DatabaseDestroying();
}

// Takes on the transaction only when it has no database yet; one that already belongs elsewhere
// keeps its own. The pointer is not owned.
void TKolvarDatabase::DefaultTransaction(TIBTransaction* tr) {
    FDefaultTransaction = tr;
    if (tr && !tr->DefaultDatabase())
        tr->SetDefaultDatabase(this);
}

bool TKolvarDatabase::Connected() const {
    return FHandle != nullptr;
}

// Asking for the present state does nothing. Disconnecting has a fixed order: users first, then
// the own identifier statement, then the detach.
void TKolvarDatabase::SetConnected(bool value) {
    if (value == Connected())
        return;
    if (value) {
        if (DatabaseName.empty())
            throw EKolvarIBError("Database name is missing");
        FHandle = kolvar::fb::Attachment::Connect(DatabaseName, Params, AnswerTimeout);
        return;
    }
    // Here transactions end by their DefaultAction and queries release their statements. It loops
    // over a copy, as users may unregister meanwhile.
    for (TKolvarDatabaseUser* u : std::vector<TKolvarDatabaseUser*>(FUsers))
        u->DatabaseDisconnecting();
    // Prepared on this attachment, so it has to go before the detach; AllocateIds prepares it
    // again after a reconnect.
    FNewIdStatement.reset();
    try {
        FHandle->Detach();
    } catch (const EKolvarIBError& e) {
        // A connection already lost is as good as closed; its failure has been
        // reported where the work stopped.
        if (!e.IsConnectionLost())
            throw;
    }
    // Reached only after a detach that worked or found the connection lost. After any other error
    // the handle stays and Connected remains true.
    FHandle.reset();
}

// Leaves the component connected to the new database. AnswerTimeout plays no part here, unlike in
// SetConnected.
void TKolvarDatabase::CreateDatabase() {
    if (Connected())
        throw EKolvarIBError("Database is already connected");
    if (DatabaseName.empty())
        throw EKolvarIBError("Database name is missing");
    FHandle = kolvar::fb::Attachment::Create(DatabaseName, Params);
}

void TKolvarDatabase::AddUser(TKolvarDatabaseUser* user) {
    FUsers.push_back(user);
}
void TKolvarDatabase::RemoveUser(TKolvarDatabaseUser* user) {
    Unregister(FUsers, user);
}

// One atomic statement raises the counter and returns it, so two programs
// allocating at the same moment can never receive the same identifier.
int TKolvarDatabase::AllocateIds(const std::string& tableName, int count) {
    // A transaction of its own, so the identifier stays used whatever becomes
    // of the caller's transaction.
    auto tra =
        kolvar::fb::Transaction::Start(*FHandle, {"read_committed", "rec_version", "nowait"});
    // Prepared once and then executed in a new transaction for each call, which saves a prepare
    // every time an identifier is drawn.
    if (!FNewIdStatement || !FNewIdStatement->Valid())
        FNewIdStatement = std::make_unique<kolvar::fb::Statement>(
            *FHandle, *tra,
            "UPDATE REFRESHTABLE SET LASTUSEDID=COALESCE(LASTUSEDID,0)+? "
            "WHERE TABLENAME=? RETURNING LASTUSEDID");
    std::vector<TKolvarValue> row;
    // The values follow the order of the question marks: first the count, then the table name in
    // upper case.
    FNewIdStatement->Execute(*tra, {std::int64_t{count}, Upper(tableName)}, &row);
    // the new value is never null, so no value back means no row for the table
    if (row.empty() || std::holds_alternative<std::monostate>(row[0]))
        throw EKolvarIbDatabaseError("Tabel: '" + tableName +
                                     "' is niet in de administratie gevonden.");
    TKolvarSQLVar id;
    id.SetValue(row.at(0));
    // Converted before the commit: if the counter no longer fits an int this raises, and the
    // unfinished transaction rolls back when tra is destroyed.
    const int last = id.AsInteger();
    tra->Commit();
    // The counter holds the last number given out. With LASTUSEDID 100 and count 5 it becomes 105
    // and the result is 101, so the caller owns 101 to 105. A null counter starts from 0, which
    // makes the first identifier 1.
    return last - count + 1;
}

// Judges by the form of the name alone. "/tmp/x.fdb" and "C:\x.fdb" count as local, as a colon in
// second place is read as a drive letter; "server:/x.fdb" and names with "://" do not.
bool TKolvarDatabase::IsEmbedded() const {
    if (DatabaseName.find("://") != std::string::npos)
        return false;
    const size_t colon = DatabaseName.find(':');
    return colon == std::string::npos || colon == 1;
}

// Returns -1 when no identifier could be had, after DrawIds has shown the reason, so callers must
// test for it before using the number.
int TKolvarDatabase::GetNewId(const std::string& TableName) {
    KolvarAssert(!TableName.empty(), ClassName(), ".GetNewId: TableName mag niet leeg zijn.");
    return DrawIds(TableName, 1);
}

// Returns the first of Count consecutive identifiers, or -1 as GetNewId does. One statement
// reserves the whole range.
int TKolvarDatabase::GetNewIds(const std::string& TableName, int Count) {
    KolvarAssert(!TableName.empty(), ClassName(), ".GetNewIds: TableName mag niet leeg zijn.");
    KolvarAssert(Count > 0, ClassName(), ".GetNewIds: Count moet groter dan 0 zijn.");
    return DrawIds(TableName, Count);
}

// A closed database raises, as does a lost connection; other failures are shown and give -1.
int TKolvarDatabase::DrawIds(const std::string& TableName, int Count) {
    if (!Connected())
        throw EKolvarexception("De administratie is nog niet geopend.");
    // Another workstation holds the counter only for the moment of its own
    // allocation; a short wait usually gets through.
    const auto deadline = std::chrono::steady_clock::now() + GetNewIdRetryBudget;
    for (int attempt = 0;; ++attempt) {
        try {
            return AllocateIds(TableName, Count);
        } catch (const std::exception& e) {
            const auto* db = dynamic_cast<const EKolvarIBError*>(&e);
            // Waits 5 ms, then 10, 15 and so on, and stays at 50 from the tenth attempt.
            const auto pause = std::chrono::milliseconds(std::min(5 + 5 * attempt, 50));
            // Tries again only if the pause would end before the deadline, so no attempt is
            // started by a sleep that overruns the budget.
            if (db && db->IsLockConflict() && std::chrono::steady_clock::now() + pause < deadline) {
                std::this_thread::sleep_for(pause);
                continue;
            }
            // Nothing can be allocated any more, nor can the caller go on: its
            // own work ends, with the reason, where it can say at which stage.
            if (db && db->IsConnectionLost())
                throw;
            KolvarShowFoutmelding(
                "Het is niet mogelijk om een id voor de administratie te krijgen.", e.what());
            return -1;
        }
    }
}

// ---------------------------------------------------------------- TKolvarIBSQL

TKolvarIBSQL::TKolvarIBSQL() = default;

// The order matters: the cursor closes before the commit, this object unregisters before its own
// transaction is destroyed, since FTransaction may point to it, and the statement is freed before
// the database is left.
TKolvarIBSQL::~TKolvarIBSQL() {
    Close();
    if (FOwnTransaction && FOwnTransaction->InTransaction()) {
        try {
            FOwnTransaction->Commit();
        } catch (const std::exception&) {
            // the transaction's destruction rolls back what could not be committed
        }
    }
    if (FTransaction)
        FTransaction->RemoveUser(this);
    FTransaction = nullptr;
    FOwnTransaction.reset();
    Unprepare();
    if (FDatabase)
        FDatabase->RemoveUser(this);
}

void TKolvarIBSQL::SetDatabase(TKolvarDatabase* db) {
    if (db == FDatabase)
        return;
    // The statement belongs to the old attachment and cannot be used on another one.
    Close();
    Unprepare();
    // The component is a user of both databases and transactions; the cast picks the base that the
    // database keeps in its list.
    Repoint(FDatabase, db, static_cast<TKolvarDatabaseUser*>(this));
}

void TKolvarIBSQL::SetTransaction(TIBTransaction* tr) {
    if (tr == FTransaction)
        return;
    // Only the cursor depends on the transaction. The prepared statement belongs to the attachment
    // and is kept for use in the new one.
    Close();
    Repoint(FTransaction, tr, static_cast<TKolvarTransactionUser*>(this));
}

void TKolvarIBSQL::TransactionDestroying() {
    Close();
    // No RemoveUser here: the transaction is being destroyed and is going through a copy of its
    // list.
    FTransaction = nullptr;
}

// Frees the statement while the attachment still exists. FDatabase stays, so after a reconnect the
// next Prepare builds the statement again.
void TKolvarIBSQL::DatabaseDisconnecting() {
    Close();
    Unprepare();
}

void TKolvarIBSQL::DatabaseDestroying() {
    Close();
    Unprepare();
    FDatabase = nullptr;
}

// Parameters and their values are left alone, so they survive a reconnect as long as the SQL does
// not change.
void TKolvarIBSQL::Unprepare() {
    FStatement.reset();
    FPreparedSQL.clear();
}

// Compares the texts because SQL can be assigned at any time without notice to this object; a
// changed text shows up here and leads to a new prepare.
bool TKolvarIBSQL::Prepared() const {
    return FStatement && FStatement->Valid() && FPreparedSQL == SQL;
}

void TKolvarIBSQL::CheckForExecute() {
    if (!FDatabase)
        throw EKolvarIBError("Database not assigned");
    if (!FDatabase->Connected())
        throw EKolvarIBError("Cannot perform operation -- DB is not open");
    if (!FTransaction)
        throw EKolvarIBError("Transaction not assigned");
    FTransaction->CheckInTransaction();
}

// Does nothing when the text is unchanged and the statement still valid. Otherwise FFields is
// rebuilt, and references obtained earlier from Fields or FieldByName are no longer valid.
void TKolvarIBSQL::Prepare() {
    CheckForExecute();
    if (Prepared())
        return;
    Close();
    Unprepare();
    if (SQL.find_first_not_of(" \t\r\n") == std::string::npos)
        throw EKolvarIBError("Empty query");
    ParseParams();
    FStatement = std::make_unique<kolvar::fb::Statement>(*FDatabase->Handle(),
                                                         *FTransaction->Handle(), FStatementText);
    // Set only once the server has accepted the statement, so a failed prepare is tried again on
    // the next call.
    FPreparedSQL = SQL;
    FFields.clear();
    for (const auto& c : FStatement->Outputs())
        FFields.emplace_back(c.Name);
}

void TKolvarIBSQL::FetchRow() {
    // Values trade places with the fields, so the text blocks of the row before
    // last are filled again instead of new ones made for every row.
    std::vector<TKolvarValue>& row = FFetched;
    if (FStatement && FStatement->Fetch(row)) {
        for (size_t i = 0; i < FFields.size() && i < row.size(); ++i)
            FFields[i].SwapValue(row[i]);
        FEof = false;
    } else {
        // Past the last row the fields become null, so values still needed must be read before the
        // Next that reaches the end.
        for (auto& f : FFields)
            f.Clear();
        FEof = true;
    }
}

void TKolvarIBSQL::ExecQuery() {
    Prepare();
    // Prepare returns at once for an unchanged text and leaves an earlier cursor open, so it is
    // closed here.
    Close();
    const TKolvarValueRefs values = PositionalValues(FParams, FParamMap, FParamRefs);
    if (FStatement->HasCursor()) {
        FStatement->Open(*FTransaction->Handle(), values);
        FRowsAffected = 0;
        // Without the first fetch FEof is false while the fields hold no row of this execution
        // yet; the first Next then loads row one.
        if (GoToFirstRecordOnExecute)
            FetchRow();
        else
            FEof = false;
        return;
    }
    Execute(values);
}

// The values go straight to the "?" positions, past the named parameters, so a name used twice
// needs its value twice. Statements that open a cursor are refused.
void TKolvarIBSQL::ExecQuery(TKolvarValueRefs values) {
    Prepare();
    Close();
    if (FStatement->HasCursor())
        throw EKolvarIBError("ExecQuery with values: the statement opens a cursor");
    Execute(values);
}

void TKolvarIBSQL::Execute(TKolvarValueRefs values) {
    std::vector<TKolvarValue> row;
    FStatement->Execute(*FTransaction->Handle(), values, FFields.empty() ? nullptr : &row);
    // Means not asked yet; RowsAffected asks the server on first use and keeps the answer.
    FRowsAffected = -1;
    for (size_t i = 0; i < FFields.size() && i < row.size(); ++i)
        FFields[i].SetValue(std::move(row[i]));
    // Returned values, as from RETURNING, count as one current row. The following Next finds no
    // open cursor and reports the end.
    FEof = FFields.empty();
}

int TKolvarIBSQL::RowsAffected() {
    if (FRowsAffected < 0)
        FRowsAffected = FStatement ? FStatement->RowsAffected() : 0;
    return FRowsAffected;
}

// At the end it keeps returning false without going to the server again.
bool TKolvarIBSQL::Next() {
    if (FEof)
        return false;
    if (!FStatement || !FStatement->CursorOpen()) {
        FEof = true;
        return false;
    }
    FetchRow();
    return !FEof;
}

// The statement stays prepared and the fields keep their last values; only the cursor goes.
void TKolvarIBSQL::Close() {
    if (FStatement)
        FStatement->CloseCursor();
    FEof = true;
}

TKolvarSQLVar& TKolvarIBSQL::Fields(int index) {
    return ByIndex(FFields, index, "Field");
}
TKolvarSQLVar& TKolvarIBSQL::FieldByName(const std::string& name) {
    return ByName(FFields, name, "Field");
}
void TKolvarIBSQL::ParseParams() {
    // Reparsing would throw away the values already set, so an unchanged text returns early. That
    // lets a statement run repeatedly with only some parameters changed.
    if (FParamsSQL == SQL && !FStatementText.empty())
        return;
    std::vector<std::string> names;
    FStatementText = PreprocessSQL(SQL, names);
    MapParams(names, FParams, FParamMap);
    FParamsSQL = SQL;
}

int TKolvarIBSQL::ParamCount() {
    ParseParams();
    return static_cast<int>(FParams.size());
}
// Works before Prepare and without a connection, as the names come from the text alone. A
// reference ends when the SQL changes and is parsed again.
TKolvarSQLVar& TKolvarIBSQL::Params(int index) {
    ParseParams();
    return ByIndex(FParams, index, "Parameter");
}
TKolvarSQLVar& TKolvarIBSQL::ParamByName(const std::string& name) {
    ParseParams();
    return ByName(FParams, name, "Parameter");
}

// Needs the database assigned first, since the transaction takes it from FDatabase. The
// transaction is not started here; the caller does that.
void TKolvarIBSQL::CreateOwnTransaction(bool aReadOnly) {
    auto tr = std::make_unique<TIBTransaction>();
    tr->Params.clear();
    tr->Params = {"read_committed", "rec_version", "nowait"};
    if (aReadOnly)
        tr->Params.push_back("read");
    tr->DefaultAction = TTransactionAction::TACommit;
    tr->SetDefaultDatabase(FDatabase);
    // Switches over before ownership moves, so this object has left an earlier own transaction by
    // the time the next line destroys it.
    SetTransaction(tr.get());
    FOwnTransaction = std::move(tr);
}

std::unique_ptr<TKolvarIBSQL> TKolvarIBSQL::CreateAndOpen(TKolvarDatabase* aIBDatabase,
                                                          TIBTransaction* aIBTransaction,
                                                          const std::string& aSQL) {
    KolvarAssert(aIBDatabase != nullptr, "TKolvarIBSQL",
                 ".CreateAndOpen: aIBDatabase mag niet nil zijn.");
    KolvarAssert(aIBTransaction != nullptr, "TKolvarIBSQL",
                 ".CreateAndOpen: aIBTransaction mag niet nil zijn.");
    // Checked before anything is built. The caller keeps the transaction and must end it itself.
    aIBTransaction->CheckInTransaction();
    auto s = std::make_unique<TKolvarIBSQL>();
    s->SetDatabase(aIBDatabase);
    s->SetTransaction(aIBTransaction);
    s->SQL = aSQL;
    s->ExecQuery();
    return s;
}

// The result owns its transaction and commits it when destroyed, so it must be kept for as long as
// the rows are read.
std::unique_ptr<TKolvarIBSQL> TKolvarIBSQL::CreateAndOpen(TKolvarDatabase* aIBDatabase,
                                                          bool aReadOnly, const std::string& aSQL) {
    KolvarAssert(aIBDatabase != nullptr, "TKolvarIBSQL",
                 ".CreateAndOpen: aIBDatabase mag niet nil zijn.");
    auto s = std::make_unique<TKolvarIBSQL>();
    s->SetDatabase(aIBDatabase);
    s->CreateOwnTransaction(aReadOnly);
    s->SQL = aSQL;
    // Must come before ExecQuery, because preparing already requires an active transaction.
    s->OwnTransaction()->StartTransaction();
    s->ExecQuery();
    return s;
}

std::unique_ptr<TKolvarIBSQL> TKolvarIBSQL::CreateAndPrepare(TKolvarDatabase* aIBDatabase,
                                                             TIBTransaction* aIBTransaction,
                                                             const std::string& aSQL) {
    KolvarAssert(aIBDatabase != nullptr, "TKolvarIBSQL",
                 ".CreateAndPrepare: aIBDatabase mag niet nil zijn.");
    KolvarAssert(aIBTransaction != nullptr, "TKolvarIBSQL",
                 ".CreateAndPrepare: aIBTransaction mag niet nil zijn.");
    aIBTransaction->CheckInTransaction();
    auto s = std::make_unique<TKolvarIBSQL>();
    s->SetDatabase(aIBDatabase);
    s->SetTransaction(aIBTransaction);
    s->SQL = aSQL;
    // Prepares without executing: the caller fills the parameters and calls ExecQuery, which finds
    // the statement ready.
    s->Prepare();
    return s;
}

// Leaves the transaction open, so the change becomes final only with the caller's own Commit.
void TKolvarIBSQL::ExecSQLCmd(TKolvarDatabase* aIBDatabase, TIBTransaction* aIBTransaction,
                              const std::string& aSQL) {
    KolvarAssert(aIBTransaction != nullptr, "TKolvarIBSQL",
                 ".ExecSQLCmd: aIBTransaction mag niet nil zijn.");
    aIBTransaction->CheckInTransaction();
    TKolvarIBSQL s;
    s.SetDatabase(aIBDatabase);
    s.SetTransaction(aIBTransaction);
    s.SQL = aSQL;
    s.GoToFirstRecordOnExecute = false;
    s.ExecQuery();
}

void TKolvarIBSQL::ExecSQLCmdInOwnTransaction(TKolvarDatabase* aIBDatabase,
                                              const std::string& aSQL) {
    TKolvarIBSQL s;
    s.SetDatabase(aIBDatabase);
    s.CreateOwnTransaction(false);
    s.SQL = aSQL;
    s.GoToFirstRecordOnExecute = false;
    s.OwnTransaction()->StartTransaction();
    s.ExecQuery();
    // An explicit commit lets its failure reach the caller; the destructor of s would swallow it.
    s.OwnTransaction()->Commit();
}

// ---------------------------------------------------------------- TKolvarIBQuery

struct TKolvarIBQuery::TUpdateStatement {
    // Kept for each distinct update text, so posting many rows prepares only once.
    std::unique_ptr<kolvar::fb::Statement> Statement;
    // One upper-cased name per "?", where a prefix OLD_ asks for the value from before the edit.
    std::vector<std::string> Names;
};

TKolvarIBQuery::TKolvarIBQuery() = default;

TKolvarIBQuery::~TKolvarIBQuery() {
    // Cursor and statements are freed while the database is still assigned; unregistering comes
    // last.
    Close();
    Unprepare();
    if (FTransaction)
        FTransaction->RemoveUser(this);
    if (FDatabase)
        FDatabase->RemoveUser(this);
}

void TKolvarIBQuery::SetDatabase(TKolvarDatabase* db) {
    if (db == FDatabase)
        return;
    Close();
    Unprepare();
    Repoint(FDatabase, db, static_cast<TKolvarDatabaseUser*>(this));
}

void TKolvarIBQuery::SetTransaction(TIBTransaction* tr) {
    if (tr == FTransaction)
        return;
    // Discards the buffered rows and any pending edit too, so the query has to be opened again in
    // the new transaction.
    Close();
    Repoint(FTransaction, tr, static_cast<TKolvarTransactionUser*>(this));
}

void TKolvarIBQuery::TransactionDestroying() {
    Close();
    FTransaction = nullptr;
}

void TKolvarIBQuery::DatabaseDisconnecting() {
    Close();
    Unprepare();
}

void TKolvarIBQuery::DatabaseDestroying() {
    Close();
    Unprepare();
    FDatabase = nullptr;
}

std::string TKolvarIBQuery::JoinedSQL() const {
    return Join(SQL);
}

bool TKolvarIBQuery::Prepared() const {
    return FStatement && FStatement->Valid() && FPreparedSQL == JoinedSQL();
}

// The update statements belong to the same attachment as the select, so they go along with it.
void TKolvarIBQuery::Unprepare() {
    FStatement.reset();
    FUpdateStatements.clear();
    FPreparedSQL.clear();
}

void TKolvarIBQuery::Prepare() {
    if (!FDatabase)
        throw EKolvarIBError("Database not assigned");
    if (!FDatabase->Connected())
        throw EKolvarIBError("Cannot perform operation -- DB is not open");
    if (!FTransaction)
        throw EKolvarIBError("Transaction not assigned");
    // The checks run even when the statement is already prepared, so Open cannot start without an
    // active transaction.
    FTransaction->CheckInTransaction();
    if (Prepared())
        return;
    Close();
    Unprepare();
    const std::string joined = JoinedSQL();
    if (joined.find_first_not_of(" \t\r\n") == std::string::npos)
        throw EKolvarIBError("Empty query");
    ParseParams();
    FStatement = std::make_unique<kolvar::fb::Statement>(*FDatabase->Handle(),
                                                         *FTransaction->Handle(), FStatementText);
    FPreparedSQL = joined;
    FFields.clear();
    for (const auto& c : FStatement->Outputs())
        FFields.emplace_back(c.Name);
}

// Reads the complete result into FRows, which allows moving and editing in memory; a large select
// costs memory accordingly. An open query is left as it is, without being read again.
void TKolvarIBQuery::Open() {
    if (Active())
        return;
    Prepare();
    if (!FStatement->HasCursor())
        throw EKolvarIBError("The statement of a query must return rows");
    std::vector<const TKolvarValue*> refs;
    FStatement->Open(*FTransaction->Handle(), PositionalValues(FParams, FParamMap, refs));
    FRows.clear();
    std::vector<TKolvarValue> row;
    try {
        while (FStatement->Fetch(row))
            FRows.push_back(row);
    } catch (...) {
        // A failure halfway leaves no partial result: the rows go and the state stays inactive.
        FStatement->CloseCursor();
        FRows.clear();
        throw;
    }
    // First starts with CheckActive, so the state has to be set before it is called.
    FState = TDataSetState::dsBrowse;
    First();
}

// An edit not yet posted is dropped without notice. Field objects and the prepared statement stay
// for the next Open.
void TKolvarIBQuery::Close() {
    if (FStatement)
        FStatement->CloseCursor();
    FRows.clear();
    FOldRow.clear();
    for (auto& f : FFields)
        f.Clear();
    FRecNo = 0;
    FBof = FEof = true;
    FState = TDataSetState::dsInactive;
}

void TKolvarIBQuery::CheckActive() const {
    if (!Active())
        throw EKolvarIBError("Cannot perform this operation on a closed dataset");
}

void TKolvarIBQuery::LoadRow() {
    // FRecNo counts from 1 and 0 means no row, hence the - 1 for the index. The fields get copies,
    // so editing them does not touch FRows before Post.
    if (FRecNo >= 1 && FRecNo <= static_cast<int>(FRows.size())) {
        const auto& row = FRows[FRecNo - 1];
        for (size_t i = 0; i < FFields.size(); ++i)
            FFields[i].SetValue(row[i]);
    } else {
        for (auto& f : FFields)
            f.Clear();
    }
}

std::vector<TKolvarValue> TKolvarIBQuery::CurrentValues() const {
    std::vector<TKolvarValue> values;
    values.reserve(FFields.size());
    for (const auto& f : FFields)
        values.push_back(f.Value());
    return values;
}

void TKolvarIBQuery::First() {
    CheckActive();
    // A pending edit is thrown away here, whereas Next posts it.
    if (FState != TDataSetState::dsBrowse)
        Cancel();
    FRecNo = FRows.empty() ? 0 : 1;
    FBof = true;
    FEof = FRows.empty();
    LoadRow();
}

void TKolvarIBQuery::Next() {
    CheckActive();
    if (FState != TDataSetState::dsBrowse)
        Post();
    // On the last row FRecNo and the fields stay as they are and only FEof is set. With two rows,
    // the second Next after Open reports the end while record 2 is still loaded.
    if (FRecNo < static_cast<int>(FRows.size())) {
        ++FRecNo;
        FBof = false;
        FEof = false;
        LoadRow();
    } else {
        FEof = true;
    }
}

bool TKolvarIBQuery::IsEmpty() const {
    return Bof() && Eof();
}

void TKolvarIBQuery::Append() {
    CheckActive();
    if (!UpdateObject)
        throw EKolvarIBError("Cannot modify a read-only dataset");
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Post();
    // All nulls, so an OLD_ parameter in the insert statement is sent as null. FRecNo is not
    // changed, which lets Cancel return to the row shown before.
    FOldRow.assign(FFields.size(), std::monostate{});
    for (auto& f : FFields)
        f.Clear();
    FState = TDataSetState::dsInsert;
}

void TKolvarIBQuery::Edit() {
    CheckActive();
    if (!UpdateObject)
        throw EKolvarIBError("Cannot modify a read-only dataset");
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    // With no row to edit, this begins a new one.
    if (FRows.empty()) {
        Append();
        return;
    }
    // Keeps the row as it was read or last posted, so that a WHERE with OLD_ names still finds it
    // after the key itself is edited.
    FOldRow = FRows[FRecNo - 1];
    FState = TDataSetState::dsEdit;
}

void TKolvarIBQuery::ExecUpdate(const std::vector<std::string>& sql,
                                const std::vector<TKolvarValue>& oldRow) {
    const std::string joined = Join(sql);
    if (joined.find_first_not_of(" \t\r\n") == std::string::npos)
        throw EKolvarIBError("Cannot modify a read-only dataset");
    FTransaction->CheckInTransaction();
    // Looked up by text. If preparing fails the slot stays empty, and the next call prepares
    // again.
    auto& slot = FUpdateStatements[joined];
    if (!slot || !slot->Statement->Valid()) {
        auto u = std::make_unique<TUpdateStatement>();
        const std::string text = PreprocessSQL(joined, u->Names);
        u->Statement = std::make_unique<kolvar::fb::Statement>(*FDatabase->Handle(),
                                                               *FTransaction->Handle(), text);
        slot = std::move(u);
    }
    std::vector<TKolvarValue> values;
    values.reserve(slot->Names.size());
    for (const std::string& name : slot->Names) {
        // In "UPDATE T SET A=:A WHERE ID=:OLD_ID" the first value comes from the edited field A,
        // the second from ID in oldRow.
        const bool old = name.rfind("OLD_", 0) == 0;
        const std::string fieldName = old ? name.substr(4) : name;
        // A name that matches no field stays null and raises no error here.
        TKolvarValue v;
        for (size_t i = 0; i < FFields.size(); ++i) {
            if (SameName(FFields[i].Name(), fieldName)) {
                v = old ? (i < oldRow.size() ? oldRow[i] : TKolvarValue{}) : FFields[i].Value();
                break;
            }
        }
        values.push_back(std::move(v));
    }
    slot->Statement->Execute(*FTransaction->Handle(), values);
}

// The server is asked first and the buffer follows. If the statement fails, the state and the
// field values remain, so the user can correct them and post again. Nothing is committed here.
void TKolvarIBQuery::Post() {
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EKolvarIBError("Dataset not in edit or insert mode");
    if (!UpdateObject)
        throw EKolvarIBError("Cannot modify a read-only dataset");
    if (FState == TDataSetState::dsInsert) {
        ExecUpdate(UpdateObject->InsertSQL, FOldRow);
        // The new row goes to the end of the buffer, whatever the order of the select. It holds
        // the field values as sent, so what the server fills in itself shows only after reopening.
        FRows.push_back(CurrentValues());
        FRecNo = static_cast<int>(FRows.size());
    } else {
        ExecUpdate(UpdateObject->ModifySQL, FOldRow);
        FRows[FRecNo - 1] = CurrentValues();
    }
    FBof = FRows.size() == 1;
    FEof = false;
    FOldRow.clear();
    FState = TDataSetState::dsBrowse;
}

// Nothing has reached the server before Post, so reloading the buffered row is enough. Outside
// edit and insert it does nothing.
void TKolvarIBQuery::Cancel() {
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    FOldRow.clear();
    FState = TDataSetState::dsBrowse;
    LoadRow();
}

void TKolvarIBQuery::Delete() {
    CheckActive();
    // The new row exists only in the fields, so there is nothing to delete on the server.
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (FRows.empty())
        throw EKolvarIBError("Cannot perform this operation on an empty dataset");
    if (!UpdateObject)
        throw EKolvarIBError("Cannot modify a read-only dataset");
    // Drops a pending edit, so that names with and without OLD_ both take the stored values of the
    // row.
    Cancel();
    ExecUpdate(UpdateObject->DeleteSQL, FRows[FRecNo - 1]);
    FRows.erase(FRows.begin() + (FRecNo - 1));
    // The row after the deleted one moves into its place. Deleting record 2 of 3 keeps FRecNo at
    // 2, now the former third row; deleting record 3 moves back to 2, and deleting the only row
    // gives 0.
    if (FRecNo > static_cast<int>(FRows.size()))
        FRecNo = static_cast<int>(FRows.size());
    FEof = FRows.empty();
    FBof = FRecNo <= 1;
    LoadRow();
}

TKolvarSQLVar& TKolvarIBQuery::Fields(int index) {
    return ByIndex(FFields, index, "Field");
}
TKolvarSQLVar& TKolvarIBQuery::FieldByName(const std::string& name) {
    return ByName(FFields, name, "Field");
}
// For columns that may be absent: returns null where FieldByName raises. The pointer leads into
// FFields and ends when another statement is prepared.
TKolvarSQLVar* TKolvarIBQuery::FindField(const std::string& name) {
    for (auto& f : FFields)
        if (SameName(f.Name(), name))
            return &f;
    return nullptr;
}
void TKolvarIBQuery::ParseParams() {
    const std::string joined = JoinedSQL();
    // Keeps parameter values between openings while the joined text stays the same, as in
    // TKolvarIBSQL.
    if (FParamsSQL == joined && !FStatementText.empty())
        return;
    std::vector<std::string> names;
    FStatementText = PreprocessSQL(joined, names);
    MapParams(names, FParams, FParamMap);
    FParamsSQL = joined;
}

int TKolvarIBQuery::ParamCount() {
    ParseParams();
    return static_cast<int>(FParams.size());
}
TKolvarSQLVar& TKolvarIBQuery::Params(int index) {
    ParseParams();
    return ByIndex(FParams, index, "Parameter");
}
TKolvarSQLVar& TKolvarIBQuery::ParamByName(const std::string& name) {
    ParseParams();
    return ByName(FParams, name, "Parameter");
}
