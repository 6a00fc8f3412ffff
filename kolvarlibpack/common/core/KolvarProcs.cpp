/*
 * Byte-wise text helpers, currency rounding, an event-handling wait, and printer and screen
 * lookups, as free functions that keep no state between calls. FindPrinterIndex compares names
 * through SameTextAscii, and the one-argument ScaleDPI takes its resolution from
 * ScreenPixelsPerInch. A field or printer that is not found gives an empty text or -1, while
 * Roundcurrency throws when it cannot deliver a result.
 */
#include "KolvarProcs.h"

#include "KolvarErrors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

std::string GetField(const std::string& s, int n, char separator) {
    if (n < 1)
        return {};
    std::string::size_type start = 0;
    // With "a;;b" and ';', field 2 is empty and field 3 is "b". Field 4 finds no separator left in
    // pass 3 and returns empty.
    for (int pass = 1;; ++pass) {
        const auto sep = s.find(separator, start);
        if (pass == n)
            return sep == std::string::npos ? s.substr(start) : s.substr(start, sep - start);
        if (sep == std::string::npos)
            return {};
        start = sep + 1;
    }
}

// One pass over the bytes with three pieces of state: the field number, whether a quote is open,
// and the previous byte. In a;"b;c";d field 2 comes out as b;c: the quote after the first
// separator opens, the inner separator is copied as text, and the quote before the next separator
// closes.
std::string GetQuotedField(const std::string& s, int n, char separator, char quote) {
    std::string result;
    int field = 1;
    bool inQuote = false;
    // Starting as a separator lets a quote at position 0 open a field. For the same reason next
    // becomes a separator at the end of the text, so a final quote can close.
    char prev = separator;
    for (std::string::size_type i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch != separator && ch != quote) {
            // Changes no state and belongs to the field it is in: the stretch up to
            // the next separator or quote at once.
            const auto end = std::min({s.find(separator, i), s.find(quote, i), s.size()});
            if (field == n)
                result.append(s, i, end - i);
            prev = s[end - 1];
            // The loop's own increment then lands on the separator or quote that ended the
            // stretch.
            i = end - 1;
            continue;
        }
        const char next = i + 1 < s.size() ? s[i + 1] : separator;
        bool structural = false;
        // Inside quotes a separator does not count as a field boundary and falls through to be
        // copied below.
        if (ch == separator && !inQuote) {
            if (++field > n)
                break; // nothing after the field belongs to it
            structural = true;
        }
        if (!inQuote && ch == quote && prev == separator) {
            inQuote = true;
            // A quote not followed by a separator is plain text, so doubled quotes both stay:
            // "a""b" gives a""b.
            structural = true;
        } else if (inQuote && ch == quote && next == separator) {
            inQuote = false;
            structural = true;
        }
        if (field == n && !structural && (ch != separator || inQuote))
            result += ch;
        prev = ch;
    }
    return result;
}

std::string CompressSpaces(const std::string& s) {
    // Trimming before collapsing gives the same text (a run of spaces at an end
    // goes in either order), and the rest is copied a stretch at a time, not byte by byte.
    auto low = [](char c) { return static_cast<unsigned char>(c) < 33; };
    std::string::size_type b = 0, e = s.size();
    while (b < e && low(s[b]))
        ++b;
    while (e > b && low(s[e - 1]))
        --e;
    std::string out;
    out.reserve(e - b);
    while (b < e) {
        const auto run = s.find("  ", b);
        // A run at or beyond e lies in the trimmed tail, so the remainder up to e is copied as it
        // is.
        if (run == std::string::npos || run >= e) {
            out.append(s, b, e - b);
            break;
        }
        // Copies up to and including the first space of the run, then skips the others.
        out.append(s, b, run + 1 - b);
        b = s.find_first_not_of(' ', run + 1); // before e: s[e - 1] is no space
    }
    return out;
}

std::string RemoveChar(const std::string& s, char c) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s)
        if (ch != c)
            out += ch;
    return out;
}

std::string TrimBlanks(const std::string& s) {
    auto blank = [](char c) { return c == ' ' || c == '\0'; };
    std::string::size_type b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string LeftChars(const std::string& s, int n) {
    if (n <= 0)
        return {};
    // The cast is valid only because zero and negative counts have already returned.
    if (static_cast<std::string::size_type>(n) < s.size())
        return s.substr(0, static_cast<std::string::size_type>(n));
    return s;
}

std::string KeepCharRange(const std::string& s, int lowest, int highest) {
    std::string out;
    for (char c : s) {
        // Through unsigned char, bytes above 127 count as 128 to 255 instead of turning negative
        // where char is signed.
        const int code = static_cast<unsigned char>(c);
        if (code >= lowest && code <= highest)
            out += c;
    }
    return out;
}

TCurrency Roundcurrency(TCurrency value, int decimals) {
    // A zero amount returns here for every decimals value, before the range check below.
    if (decimals >= 4 || value.Raw == 0)
        return value;
    if (decimals < -3) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Roundcurrency(,%d): invalid arg", decimals);
        throw EInvalidArgument(msg);
    }
    // q is the rounding unit in ten-thousandths: 100 for two decimals, 10000000 for -3. With two
    // decimals, 1.2350 is Raw 12350, rest 50 reaches half, and the result goes from 12300 to
    // 12400. Raw 12349 stays at 12300.
    std::int64_t q = 1;
    for (int i = decimals; i < 4; ++i)
        q *= 10;
    // Remainder first, so values near the limits do not overflow on the way.
    const std::int64_t rest = value.Raw % q;
    // The remainder has the sign of the value, so this cuts toward zero, and the branches below
    // step one unit away from zero: -12350 becomes -12400.
    std::int64_t result = value.Raw - rest;
    const std::int64_t half = q / 2;
    if (rest >= half && rest > 0) {
        // Stepping up a unit can pass the 64-bit limit for amounts near it, which raises an error
        // instead of wrapping.
        if (__builtin_add_overflow(result, q, &result))
            throw std::overflow_error("Arithmetic overflow");
    } else if (rest <= -half && rest < 0) {
        if (__builtin_sub_overflow(result, q, &result))
            throw std::overflow_error("Arithmetic overflow");
    }
    return TCurrency::FromRaw(result);
}

void Delay(std::uint32_t milliseconds) {
    using clock = std::chrono::steady_clock;
    // A 64-bit clock: no wrap-around of a 32-bit tick count to end a wait early.
    const auto deadline = clock::now() + std::chrono::milliseconds(milliseconds);
    // Time is checked between sleeps of 10 ms, so the wait can run over by a sleep plus whatever
    // the event handlers take. Delay(0) handles no events.
    while (clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}

std::string UpperCaseAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string FirstUpperAscii(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

std::string LowerCaseAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    // Folding ASCII case never changes the length, so texts of different size cannot match.
    if (a.size() != b.size())
        return false;
    // Field lookups by name call this for every line of an import: no copies.
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (up(a[i]) != up(b[i]))
            return false;
    return true;
}

int FindPrinterIndex(const std::string& name, const IKolvarPrinterList& printers) {
    if (name.empty() || name == KolvarDefaultPrinterName)
        return -1;
    const bool wholeNames = printers.PlatformId() == KolvarPlatformWin32NT;
    const std::vector<std::string> names = printers.PrinterNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (wholeNames) {
            if (SameTextAscii(names[i], name))
                return static_cast<int>(i);
        } else {
            // An entry "Laser on LPT1:" is found as "Laser". Entries without " on " never match on
            // this branch.
            const auto on = names[i].find(" on ");
            if (on != std::string::npos && SameTextAscii(names[i].substr(0, on), name))
                return static_cast<int>(i);
        }
    }
    return -1;
}

int ScreenPixelsPerInch() {
    // The cast gives null both without an application and with a console-only one, and either way
    // 96 is returned.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return qRound(screen->logicalDotsPerInch());
    return 96;
}

int ScaleDPI(int n, int pixelsPerInch) {
    // The product is made in 64 bits so it cannot overflow before the division. 72 is half of 144:
    // 112 at 96 ppi is 10752, plus 72 makes 10824, and dividing gives 75.
    const std::int64_t p = static_cast<std::int64_t>(n) * pixelsPerInch;
    return static_cast<int>(p >= 0 ? (p + 72) / 144 : (p - 72) / 144);
}

int ScaleDPI(int n) {
    return ScaleDPI(n, ScreenPixelsPerInch());
}
