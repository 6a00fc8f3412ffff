// A supplier's file as bytes through what a run does with a list file before it
// changes anything: decoding (byte-order mark, Windows-1252, line ends), the
// format and header checks, the line readings and the expiry count, for each of
// the four lists. A refusal is the one exception allowed; anything else aborts,
// and so does decoded text that is not UTF-8 or still holds a line break.

#include "SupplierListFiles.h"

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

bool ValidUtf8(const std::string& s) {
    QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = d(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    return !d.hasError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    try {
        lines = DecodeListText(bytes, "fuzz.txt");
    } catch (const EListRefused& e) {
        if (bytes.find('\0') == std::string_view::npos)
            Finding(std::string("refused without a NUL byte: ") + e.what());
        return 0;
    }
    if (bytes.find('\0') != std::string_view::npos)
        Finding("a NUL byte was read as text");
    for (const std::string& l : lines) {
        if (l.find('\n') != std::string::npos)
            Finding("a decoded line holds a line feed");
        if (!ValidUtf8(l))
            Finding("a decoded line is not UTF-8");
    }

    // Numbers the lines may name, and one article without a number.
    std::vector<std::optional<int>> numbers = {std::nullopt, 1, 10724, 9800013, 1100202};
    try {
        for (const TListSpec& spec : SupplierListSpecs()) {
            TListSource s;
            s.Spec = &spec;
            s.FromFile = true;
            s.Path = "fuzz.txt";
            s.Lines = lines;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const TLineReading r = ReadListLine(spec.Kind, lines[i], static_cast<int>(i) + 1);
                if (!r.Readable && r.Reason.empty())
                    Finding(std::string(spec.Name) + ": an unreadable line without a reason");
                if (r.NamesArticle && r.Nummer <= 0)
                    Finding(std::string(spec.Name) + ": a line without a number names an article");
                if (r.Nummer != ListLineNummer(spec.Kind, lines[i]))
                    Finding(std::string(spec.Name) + ": the check reads another number");
            }
            if (auto p = CheckListFormat(s); p && (p->Message.empty() || !ValidUtf8(p->Message) ||
                                                   !ValidUtf8(p->Details)))
                Finding(std::string(spec.Name) + ": a problem without a readable message");
            const TExpiryCount c = CountWouldExpire(s, numbers);
            if (c.NotExpired != 5 || c.WouldExpire < 1 || c.WouldExpire > 5)
                Finding(std::string(spec.Name) + ": expiry count out of range");
            (void)TooManyExpiredProblem(s, c);
        }
    } catch (const std::exception& e) {
        Finding(std::string("unexpected ") + typeid(e).name() + ": " + e.what());
    }
    return 0;
}
