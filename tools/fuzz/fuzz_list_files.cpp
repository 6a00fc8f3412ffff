// A supplier's file as bytes through what a run does with a list file before it
// changes anything: reading and decoding (byte-order mark, Windows-1252, line
// ends, a cut-off last line), the format and header checks, the line readings
// and, where the checks let the file through, the expiry count; for each of the
// four lists. A refusal is the one exception allowed. Anything else aborts, and
// so do: decoded text that is not UTF-8 or still holds a line break; a damaged
// line counted as readable; a file with a damaged or cut-off line that passes
// the checks; a line that SplitQuotedFields or SplitBarFields splits otherwise
// than GetQuotedField or GetField reads it, field by field.

#include "KolvarProcs.h"
#include "ListFileInput.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace {

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

bool ValidUtf8(std::string_view s) {
    QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = d(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    return !d.hasError();
}

// Lines joined at a line feed are UTF-8 exactly when each line is: a character
// cut at a line's end cannot go on in the next.
bool ValidUtf8(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        (all += l) += '\n';
    return ValidUtf8(all);
}

// Every field number up to one past the last: a field too many shows there.
void CheckSplit(const char* how, const std::string& line,
                const std::vector<std::string_view>& fields,
                std::string (*field)(const std::string&, int)) {
    for (std::size_t n = 1; n <= fields.size() + 1; ++n) {
        const std::string_view split = n <= fields.size() ? fields[n - 1] : std::string_view();
        if (field(line, static_cast<int>(n)) != split)
            Finding(std::string(how) + ": field " + std::to_string(n) + " of " +
                    std::to_string(fields.size()) + " differs in \"" + line + "\"");
    }
}

std::string QuotedField(const std::string& line, int n) {
    return GetQuotedField(line, n, ';', '"');
}
std::string BarField(const std::string& line, int n) {
    return GetField(line, n, '|');
}

// Numbers the lines may name, and one article without a number.
const std::vector<std::optional<int>> kNumbers = {std::nullopt, 1, 10724, 9800013, 1100202};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<TListSpec>& specs = SupplierListSpecs();
    TListSource s; // read once: the list it is read as only names it in messages
    try {
        s = fuzz::ReadAsListFile(specs[0], bytes);
    } catch (const EListRefused& e) {
        if (bytes.find('\0') == std::string_view::npos)
            Finding(std::string("refused without a NUL byte: ") + e.what());
        return 0;
    }
    if (bytes.find('\0') != std::string_view::npos)
        Finding("a NUL byte was read as text");
    for (const std::string& l : s.Lines)
        if (l.find('\n') != std::string::npos)
            Finding("a decoded line holds a line feed");
    if (!ValidUtf8(s.Lines))
        Finding("a decoded line is not UTF-8");

    std::vector<std::string_view> fields;
    for (const std::string& l : s.Lines) {
        SplitQuotedFields(l, fields);
        CheckSplit("SplitQuotedFields", l, fields, QuotedField);
        SplitBarFields(l, fields);
        CheckSplit("SplitBarFields", l, fields, BarField);
    }

    try {
        for (const TListSpec& spec : specs) {
            s.Spec = &spec;
            bool damaged = false;
            for (std::size_t i = 0; i < s.Lines.size(); ++i) {
                const std::string& line = s.Lines[i];
                const TLineReading r = ReadListLine(spec.Kind, line, static_cast<int>(i) + 1);
                if (!r.Readable && r.Reason.empty())
                    Finding(std::string(spec.Name) + ": an unreadable line without a reason");
                if (r.Damaged && r.Readable)
                    Finding(std::string(spec.Name) + ": a damaged line counts as readable");
                if (r.NamesArticle && r.Nummer <= 0)
                    Finding(std::string(spec.Name) + ": a line without a number names an article");
                if (r.Nummer != ListLineNummer(spec.Kind, line))
                    Finding(std::string(spec.Name) + ": the check reads another number");
                damaged = damaged || r.Damaged;
            }
            const std::optional<TListProblem> p = CheckListFormat(s);
            if (p && (p->Message.empty() || !ValidUtf8(p->Message) || !ValidUtf8(p->Details)))
                Finding(std::string(spec.Name) + ": a problem without a readable message");
            if (!p && damaged)
                Finding(std::string(spec.Name) + ": a file with a damaged line passes the checks");
            if (!p && !s.LastLineEnded)
                Finding(std::string(spec.Name) + ": a file with a cut-off last line passes");
            if (p)
                continue; // a run counts only on a file the checks let through
            const TExpiryCount c = CountWouldExpire(s, kNumbers);
            if (c.NotExpired != 5 || c.WouldExpire < 1 || c.WouldExpire > 5)
                Finding(std::string(spec.Name) + ": expiry count out of range");
            (void)TooManyExpiredProblem(s, c);
        }
    } catch (const std::exception& e) {
        Finding(std::string("unexpected ") + typeid(e).name() + ": " + e.what());
    }
    return 0;
}
