// A list's lines from a file in a folder, found by its name in any letter case
// and decoded as suppliers send it, or from the lists built into the program.
#include "SupplierListFiles.h"

#include "KolvarErrors.h"
#include "KolvarProcs.h"
#include "SupplierListFilesInternal.h"
#include "SupplierLists.h"

#include "KolvarSha256.h"
#include <QByteArrayView>
#include <QResource>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

using listfiles::Blank;
using listfiles::kSpecs;
using listfiles::Sha256Hex;

std::string listfiles::Sha256Hex(std::string_view bytes) {
    return TKolvarSha256::Hex(bytes);
}

namespace {

constexpr const char* kBom = "\xEF\xBB\xBF";

// Windows-1252 bytes 0x80 to 0x9F; the five it leaves open keep their C1 code
// point, as Windows converts them.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Handles code points up to U+FFFF, which is enough since the callers pass only bytes and entries
// of kCp1252High. The euro sign U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative, so both the range test and
        // the table index need the unsigned value.
        const auto b = static_cast<unsigned char>(c);
        // Outside 0x80 to 0x9F a Windows-1252 byte equals its code point: 0xE9 is U+00E9 and is
        // written as C3 A9.
        if (b >= 0x80 && b < 0xA0)
            AppendUtf8(out, kCp1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

bool ValidUtf8(std::string_view bytes) {
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoder converts only when its result is turned into a QString, so this otherwise unused
    // variable must stay: hasError() has nothing to report before that.
    const QString text =
        decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// At LF, a CR before it dropped; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::size_t stop = end;
        // The test against start keeps an empty line from looking at the character before it,
        // which for the first line would lie outside the text. Only one CR is dropped; a CR
        // elsewhere stays in the line.
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.emplace_back(text.substr(start, stop - start));
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

// Reads exactly the size measured by the caller, which has already checked it against the limit. A
// file that has become shorter since then fails the read and is refused rather than padded with
// NULs.
std::string ReadAll(const fs::path& path, const std::string& displayName, std::uint64_t size) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(size, '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
        throw EListRefused({"Het bestand " + displayName + " kan niet worden gelezen.",
                            "Bestand: " + path.string() + "\n" + std::strerror(errno)});
    return bytes;
}

} // namespace

std::vector<std::string> DecodeListText(std::string_view bytes, const std::string& displayName,
                                        std::string* encoding) {
    // Tested before decoding because NUL is valid in UTF-8 and would pass unnoticed. The reported
    // position counts from 1.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        throw EListRefused(
            {"Het bestand " + displayName + " is geen tekstbestand: er staan NUL-tekens in.",
             "Het eerste NUL-teken staat op byte " + std::to_string(nul + 1) + " van " +
                 std::to_string(bytes.size()) + "."});
    // A byte order mark left in place would become part of the first field, and a header kind such
    // as PRIJS would no longer compare equal.
    const bool bom = bytes.starts_with(kBom);
    if (bom)
        bytes.remove_prefix(3);
    std::vector<std::string> lines;
    // UTF-8 has to be tried first, since the Windows-1252 conversion accepts any byte. One invalid
    // sequence makes the whole file Windows-1252; plain ASCII reads the same either way and is
    // reported as UTF-8.
    if (ValidUtf8(bytes)) {
        if (encoding)
            *encoding = bom ? "UTF-8 met BOM" : "UTF-8";
        lines = SplitLines(bytes);
    } else {
        if (encoding)
            *encoding = "Windows-1252";
        lines = SplitLines(Cp1252ToUtf8(bytes));
    }
    // Blank lines at the end would otherwise count as records against the header's count. Those in
    // between stay, so that line numbers in messages match the file.
    while (!lines.empty() && Blank(lines.back()))
        lines.pop_back();
    return lines;
}

TListSource ReadListFile(const TListSpec& spec, const fs::path& path) {
    std::error_code ec;
    const std::uint64_t size = fs::file_size(path, ec);
    if (ec)
        throw EListRefused(
            {"Het bestand " + std::string(spec.FileName) + " kan niet worden gelezen.",
             "Bestand: " + path.string() + "\n" + ec.message()});
    // Checked before ReadAll allocates a buffer of this size; a file of exactly the limit is
    // accepted.
    if (size > kMaxListFileBytes)
        throw EListRefused(
            {"Het bestand " + std::string(spec.FileName) + " is te groot: " + std::to_string(size) +
                 " bytes, er mag hoogstens 50 MiB (52.428.800 bytes) in een lijst staan.",
             "Bestand: " + path.string()});
    const std::string bytes = ReadAll(path, spec.FileName, size);
    TListSource s;
    s.Spec = &spec;
    s.FromFile = true;
    s.Path = path;
    // Size and hash describe the raw bytes, including a byte order mark, not the decoded lines.
    s.Size = bytes.size();
    s.Sha256 = Sha256Hex(bytes);
    // Determined on the raw bytes because SplitLines gives the same lines with or without a final
    // line break. For "a;b\r\n" the last text is at 2 and a break follows at 3, so the line is
    // ended; "a;b  " is not. A file without text counts as ended, as it has no line to be cut off.
    const std::size_t last = bytes.find_last_not_of(" \t\r\n\f\v");
    s.LastLineEnded =
        last == std::string::npos || bytes.find_first_of("\r\n", last) != std::string::npos;
    try {
        s.Lines = DecodeListText(bytes, spec.FileName, &s.Encoding);
    } catch (EListRefused& e) {
        // DecodeListText knows only the display name, so the path is added here; the bare throw
        // passes on the same, changed exception.
        e.Problem.Details = "Bestand: " + path.string() + "\n" + e.Problem.Details;
        throw;
    }
    return s;
}

TListSource EmbeddedList(const TListSpec& spec) {
    InitSupplierListResources();
    // Unpacked once, straight from the resource (a file on it would unpack into a
    // buffer of its own and copy that).
    const QResource resource(QStringLiteral(":/rcdata/") +
                             QString::fromLatin1(spec.Name).toUpper());
    const QByteArray all = resource.isValid() ? resource.uncompressedData() : QByteArray();
    if (all.isNull())
        throw EKolvarexception(std::string("Resource ") + spec.Name + " not found");
    // Only a view on the unpacked data, which must outlive it; SplitLines copies each line out.
    const std::string_view bytes(all.constData(), static_cast<std::size_t>(all.size()));
    TListSource s;
    s.Spec = &spec;
    s.Size = bytes.size();
    const char* sha = BuiltInListSha256(spec.Name);
    s.Sha256 = sha ? sha : Sha256Hex(bytes);
    s.Encoding = "UTF-8";
    s.Lines = SplitLines(bytes);
    return s;
}

// Returns entries of any type, folders and links included, and leaves judging them to
// CandidatesProblem. An error ends the loop without raising, so a folder that cannot be opened
// gives an empty result.
std::vector<fs::path> ListFileCandidates(const fs::path& folder, const TListSpec& spec) {
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (LowerCaseAscii(it->path().filename().string()) == spec.FileName)
            found.push_back(it->path());
    // Directory order is unspecified; sorting keeps the names in messages in a fixed order.
    std::sort(found.begin(), found.end());
    return found;
}

namespace {

// What a list's name in a folder holds, when that is not one file to read.
std::optional<std::string> CandidatesProblem(const TListSpec& spec,
                                             const std::vector<fs::path>& found) {
    // Possible on a file system that distinguishes case, with for example aesc.txt next to
    // AESC.TXT.
    if (found.size() > 1) {
        std::string names;
        for (const fs::path& p : found)
            names += (names.empty() ? "" : ", ") + p.filename().string();
        return "de map " + found[0].parent_path().string() + " bevat " +
               std::to_string(found.size()) + " bestanden voor " + spec.FileName + " (" + names +
               "); het programma weet niet welke het moet nemen";
    }
    if (found.empty())
        return std::nullopt;
    std::error_code ec;
    // status() follows links, so a dangling link shows up below as not existing.
    const fs::file_status st = fs::status(found[0], ec);
    if (fs::is_regular_file(st))
        return std::nullopt; // a link to a file is read as that file
    const char* what = fs::is_directory(st)           ? "een map"
                       : !fs::exists(st)              ? "een verwijzing naar iets dat niet bestaat"
                       : fs::is_symlink(found[0], ec) ? "een verwijzing"
                                                      : "iets anders";
    return found[0].string() + " is geen gewoon bestand maar " + what;
}

} // namespace

// No file gives nullopt, which lets the caller use another source. An ambiguous or unusable entry
// raises instead, so it is never silently replaced by another list.
std::optional<fs::path> FindListFile(const fs::path& folder, const TListSpec& spec) {
    const std::vector<fs::path> found = ListFileCandidates(folder, spec);
    if (auto why = CandidatesProblem(spec, found))
        throw EListRefused(
            {"De lijst " + std::string(spec.FileName) + " kan niet worden gelezen: " + *why + ".",
             "Map: " + folder.string()});
    if (found.empty())
        return std::nullopt;
    return found[0];
}

std::optional<std::string> TSupplierListFolder::FolderProblem(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return "de map " + folder.string() + " bestaat niet";
    if (!fs::is_directory(folder, ec))
        return folder.string() + " is geen map";
    // Opened just to see whether it can be listed: ListFileCandidates swallows that error, and the
    // folder would seem to hold no lists.
    if (fs::directory_iterator(folder, ec); ec)
        return "de map " + folder.string() + " kan niet worden gelezen: " + ec.message();
    bool any = false;
    for (const TListSpec& spec : kSpecs) {
        const std::vector<fs::path> found = ListFileCandidates(folder, spec);
        if (auto why = CandidatesProblem(spec, found))
            return why;
        // The loop goes on after a match, so a problem with a later list is still reported.
        any = any || !found.empty();
    }
    if (any)
        return std::nullopt;
    return "de map " + folder.string() +
           " bevat geen van de lijsten auvprijs.txt, auvstaffel.txt, aesc.txt en nlpharma.txt";
}

TSupplierListFolder::TSupplierListFolder(fs::path folder,
                                         std::shared_ptr<const ISupplierListProvider> others)
    : FFolder(std::move(folder)), FOthers(std::move(others)) {
    if (!FOthers)
        FOthers = std::make_shared<TEmbeddedSupplierLists>();
}

// The sources are read on the first call and kept, so later calls see the same lines even if the
// folder changes. FSources is set last: when a file is refused nothing is kept, and the next call
// reads again.
const std::vector<TListSource>& TSupplierListFolder::Read() const {
    if (!FSources) {
        std::vector<TListSource> sources;
        std::vector<TListSource> others;
        for (const TListSpec& spec : kSpecs) {
            if (const auto file = FindListFile(FFolder, spec)) {
                sources.push_back(ReadListFile(spec, *file));
                continue;
            }
            // Fetched only once a list is missing from the folder, then reused for further missing
            // ones.
            if (others.empty())
                others = FOthers->Sources();
            // sources.size() is the index of the list being filled, so the other provider must
            // deliver its sources in kSpecs order. With two lists already placed, the third comes
            // from others[2]. Each index is used once, which makes the move possible.
            sources.push_back(std::move(others[sources.size()]));
        }
        FSources = std::move(sources);
    }
    return *FSources;
}

std::vector<TListSource> TSupplierListFolder::Sources() const {
    return Read();
}

std::vector<std::string> TSupplierListFolder::Lines(const std::string& name) const {
    const TListSpec* spec = FindListSpec(name);
    if (!spec)
        throw EKolvarexception("Resource " + name + " not found");
    // Specs are compared by address, so a source must point at the very entry FindListSpec
    // returns, not at a copy.
    for (const TListSource& s : Read())
        if (s.Spec == spec)
            return s.Lines;
    throw EKolvarexception("Resource " + name + " not found");
}
