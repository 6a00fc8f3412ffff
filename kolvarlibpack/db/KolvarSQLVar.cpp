/*
 * Converts the value held by a TKolvarSQLVar to the type a caller asks for, and supplies the
 * current local time. The As methods test which alternative of the variant is held and convert it,
 * or raise EConvertError where no conversion fits; the held value stays unchanged. Currency is a
 * whole number of ten-thousandths in Raw, so 3.5 is 35000, and CurrencyText and ParseCurrency turn
 * that into text and back without passing through floating point.
 */
#include "KolvarSQLVar.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "KolvarCurrency.h"

namespace {

[[noreturn]] void ConvertError(const std::string& text, const char* to) {
    throw EConvertError("'" + text + "' is not a valid " + to);
}

std::string CurrencyText(TCurrency c) {
    const bool neg = c.Raw < 0;
    // Negated as unsigned because the lowest 64-bit value has no positive counterpart.
    const std::uint64_t a = neg ? 0 - static_cast<std::uint64_t>(c.Raw) : c.Raw;
    std::string s = std::to_string(a / 10000);
    // Adding 10000 keeps the leading zeros: a Raw of 1 gives 10001, cut to "0001", so the text is
    // 0.0001. For a whole amount all four zeros go and no point is written.
    std::string frac = std::to_string(a % 10000 + 10000).substr(1);
    frac.erase(frac.find_last_not_of('0') + 1);
    if (!frac.empty())
        s += "." + frac;
    return neg ? "-" + s : s;
}

// "12", "-3.5", "0.0001" with a point; more than four decimals round half away from zero.
bool ParseCurrency(const std::string& text, TCurrency& out) {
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
                // Leaves room for one more digit, the factor 10000, the four decimals and a
                // round-up, so raw below cannot overflow.
                if (units > (INT64_MAX / 10000 - 9) / 10)
                    return false;
                units = units * 10 + (c - '0');
            } else if (fracDigits < 4) {
                frac = frac * 10 + (c - '0');
                ++fracDigits;
            } else if (fracDigits++ == 4) {
                // Only the fifth decimal decides: 1.23455 gives units 1, frac 2345 and a round-up,
                // so Raw 12346. Later ones must be digits but have no effect.
                roundUp = c >= '5';
            }
        } else {
            return false;
        }
    }
    // A lone sign or point is no number, while .5 and 5. are.
    if (!digits)
        return false;
    while (fracDigits < 4)
        frac *= 10, ++fracDigits;
    std::int64_t raw = units * 10000 + frac + (roundUp ? 1 : 0);
    out = TCurrency::FromRaw(neg ? -raw : raw);
    return true;
}

} // namespace

TKolvarDateTime KolvarNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm holds whole seconds only, so the fraction comes from the clock itself.
    const auto micros = duration_cast<microseconds>(now.time_since_epoch()) % seconds{1};
    const local_days day{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
    return TKolvarDateTime{day} + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec} +
           (micros < microseconds{0} ? micros + seconds{1} : micros);
}

std::int64_t TKolvarSQLVar::AsInt64() const {
    if (const auto* i = std::get_if<std::int64_t>(&FValue))
        return *i;
    if (IsNull())
        return 0;
    if (const auto* d = std::get_if<double>(&FValue)) {
        // Written as a negated comparison so that NaN, for which the comparison is false, raises
        // too.
        if (!(std::fabs(*d) < 9.2e18))
            throw EConvertError("Value out of range");
        return std::llround(*d);
    }
    if (const auto* c = std::get_if<TCurrency>(&FValue)) {
        // Rounds half away from zero, as llround does: Raw 25000 splits into 2 and 5000 and gives
        // 3, Raw -25000 gives -3.
        const std::int64_t q = c->Raw / 10000, r = c->Raw % 10000;
        return q + (r >= 5000 ? 1 : r <= -5000 ? -1 : 0);
    }
    if (const auto* s = std::get_if<std::string>(&FValue)) {
        std::string t = *s;
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        // from_chars does not take a plus sign, so it is stepped over. The parse must also reach
        // the end of the text: 12.5 stops at the point and raises, as does blank text.
        const char* b = t.data() + (t.size() > 1 && t[0] == '+' ? 1 : 0);
        std::int64_t v = 0;
        const auto r = std::from_chars(b, t.data() + t.size(), v);
        if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
            ConvertError(*s, "integer value");
        return v;
    }
    throw EConvertError("Date and time cannot be read as a number");
}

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
        const double d = std::strtod(s->c_str(), &end);
        // strtod skips leading blanks but stops at trailing ones, so 3.5 followed by a space
        // raises.
        if (s->empty() || *end != '\0')
            ConvertError(*s, "floating point value");
        return d;
    }
    throw EConvertError("Date and time cannot be read as a number");
}

TCurrency TKolvarSQLVar::AsCurrency() const {
    if (IsNull())
        return {};
    if (const auto* c = std::get_if<TCurrency>(&FValue))
        return *c;
    if (const auto* i = std::get_if<std::int64_t>(&FValue)) {
        if (*i > INT64_MAX / 10000 || *i < INT64_MIN / 10000)
            throw EConvertError("Value out of range");
        return TCurrency::FromRaw(*i * 10000);
    }
    if (const auto* d = std::get_if<double>(&FValue)) {
        // Times 10000 this limit is 9.2e18, just inside what llround can return in 64 bits.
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
        // Gives the shortest digits that read back as the same double, so 0.1 stays 0.1, with a
        // point whatever the locale.
        const auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    using namespace std::chrono;
    const auto t = std::get<TKolvarDateTime>(FValue);
    // Rounds down, so a moment before 1970 falls on its own day with a time of day from zero up.
    // The text stops at whole seconds.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<microseconds> hms{t - day};
    char buf[64];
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
        int y, mo, d, h = 0, mi = 0, se = 0;
        const int n = std::sscanf(s->c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se);
        using namespace std::chrono;
        const year_month_day ymd{year{y}, month(static_cast<unsigned>(mo)),
                                 day(static_cast<unsigned>(d))};
        // The date part is required and must exist in the calendar, so 2023-02-30 raises. Missing
        // time parts keep their 0, so 2024-03-05 07 means seven o'clock exactly.
        if (n < 3 || !ymd.ok())
            ConvertError(*s, "date and time");
        return TKolvarDateTime{local_days{ymd}} + hours{h} + minutes{mi} + seconds{se};
    }
    throw EConvertError("A number cannot be read as a date and time");
}
