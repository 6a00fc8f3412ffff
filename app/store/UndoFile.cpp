/*
 * Finds, checks and reads the undo file of a run, and marks it once it has been used. Resolve
 * turns a path the user gives into that of the undo file; Read goes through it once, checks its
 * checksum and marks, and keeps only the place, length and hash of each row. Load later fetches
 * one row through the same open descriptor and checks it against that hash, so the TUndoFile must
 * live as long as its rows are needed. CheckCanMark belongs before an undo and MarkUndone after
 * it, since the mark is what makes Read refuse the file the next time.
 */
#include "UndoFile.h"

#include "UndoJournal.h"

#include "KolvarSha256.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtension = ".herstel";

// Reads the whole file into memory. A file that cannot be opened reads as empty, and so does not
// contain the text.
bool Contains(const fs::path& file, const std::string& text) {
    std::ifstream in(file, std::ios::binary);
    const std::string all(std::istreambuf_iterator<char>(in), {});
    return all.find(text) != std::string::npos;
}

// Fields FROM to TO of one line, with the tabs between them: a view of the line.
std::string_view Span(const std::vector<std::string_view>& fields, std::size_t from,
                      std::size_t to) {
    // An empty range has no field to point at, and to may then be one past the last field.
    // Otherwise the fields must be views of one and the same line, since the result runs from the
    // first to the end of the last.
    if (from >= to)
        return {};
    const char* begin = fields[from].data();
    return std::string_view(
        begin, static_cast<std::size_t>(fields[to - 1].data() + fields[to - 1].size() - begin));
}

} // namespace

// Accepts the undo file itself or a file that the run wrote beside it: x.log, x.csv and
// x-prijswijzigingen.pdf all lead to x.herstel in the same folder. When that is missing, the log
// is searched for the reason.
fs::path TUndoFile::Resolve(const fs::path& file) {
    const std::string name = file.filename().string();
    std::string stem;
    for (const char* companion : {".log", ".csv", "-prijswijzigingen.pdf"}) {
        const std::string_view c(companion);
        // The name must be longer than the ending, so a file called just ".log" is not taken for a
        // companion with an empty stem.
        if (name.size() > c.size() && name.compare(name.size() - c.size(), c.size(), c) == 0)
            stem = name.substr(0, name.size() - c.size());
    }
    if (stem.empty()) {
        if (!fs::exists(file))
            throw EUndoRefused("Het bestand " + file.string() + " bestaat niet.");
        return file;
    }
    const fs::path undo = file.parent_path() / (stem + kExtension);
    if (fs::exists(undo))
        return undo;
    const fs::path log = file.parent_path() / (stem + ".log");
    // Comes before the test for a commit, so that a trial run is named as such and not merely as a
    // run that was not committed.
    if (fs::exists(log) && Contains(log, "Proefrun: er wordt niets opgeslagen."))
        throw EUndoRefused("Dit is een proefrun: die heeft niets opgeslagen, er valt niets te "
                           "herstellen.",
                           "Logboek: " + log.string());
    if (fs::exists(log) && !Contains(log, "Vastgelegd (commit)."))
        throw EUndoRefused("Deze run is niet vastgelegd: er valt niets te herstellen.",
                           "Logboek: " + log.string());
    throw EUndoRefused("Bij deze run hoort geen herstelbestand: " + undo.string() + " ontbreekt.");
}

namespace {

const char* const kIncomplete =
    "Het herstelbestand is onvolledig: het is afgebroken voordat het helemaal geschreven was.";

// The file line by line, in blocks: an undo holds the offsets of its rows, not
// the file, so that it needs no more memory than the run that wrote it.
class TLineReader {
public:
    // Borrows the descriptor and does not close it; the TUndoFile does that.
    explicit TLineReader(int fd) : FFd(fd) {}
    // The next line without its end, and its offset; false at the end. The view
    // lasts until the next call.
    bool Next(std::string_view& line, std::uint64_t& offset) {
        for (;;) {
            const std::size_t eol = FBuffer.find('\n', FAt);
            // Text without a line end counts as a line only once the end of the file is reached;
            // before that, the rest of it may be in the next block.
            if (eol != std::string::npos || (FEnd && FAt < FBuffer.size())) {
                const std::size_t stop = eol == std::string::npos ? FBuffer.size() : eol;
                line = std::string_view(FBuffer).substr(FAt, stop - FAt);
                // FBase is the place in the file of the buffer's first byte, so this offset stays
                // right however much has been dropped.
                offset = FBase + FAt;
                // Without a line end this goes one past the buffer, which is how Ended tells them
                // apart: "ab" gives 3 with size 2, "ab" with its line end gives 3 with size 3.
                FAt = stop + 1;
                return true;
            }
            if (FEnd)
                return false;
            // Drops what has been handed out and keeps the started line, to which the next block
            // is added. This is what ends the life of the earlier views.
            FBuffer.erase(0, FAt);
            FBase += FAt;
            FAt = 0;
            const std::size_t had = FBuffer.size();
            FBuffer.resize(had + kBlock);
            const ssize_t n = ::read(FFd, FBuffer.data() + had, kBlock);
            if (n < 0)
                throw EUndoRefused(std::string("Het herstelbestand kan niet worden gelezen: ") +
                                   std::strerror(errno));
            FBuffer.resize(had + static_cast<std::size_t>(n));
            FEnd = n == 0;
        }
    }
    // Whether the last line ended with a line end.
    bool Ended() const { return FAt <= FBuffer.size(); }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    int FFd;
    std::string FBuffer;
    std::size_t FAt = 0;
    std::uint64_t FBase = 0;
    bool FEnd = false;
};

// Good only within one run of the program, as std::hash need not give the same value in another;
// it is not written to the file.
std::uint64_t LineHash(std::string_view line) {
    return std::hash<std::string_view>{}(line);
}

// A row's line split into the values before and after.
bool Sides(std::string_view line, std::size_t columns, char& op, std::int64_t& id,
           std::string_view& before, std::string_view& after) {
    const std::vector<std::string_view> f = TUndoJournal::Fields(line);
    if (f.size() < 5 || f[0] != "rij" || f[2].size() != 1)
        return false;
    op = f[2][0];
    const auto r = std::from_chars(f[3].data(), f[3].data() + f[3].size(), id);
    // The whole field must be a number: "12x" and a number too large for 64 bits are both refused.
    if (r.ec != std::errc() || r.ptr != f[3].data() + f[3].size())
        return false;
    // The values before, an empty field, the values after.
    const std::size_t values = f.size() - 4;
    const std::size_t b = op == 'I' ? 0 : columns;
    const std::size_t a = op == 'D' ? 0 : columns;
    // The count is tested before the separator, so that f[4 + b] exists by the time it is looked
    // at.
    if ((op != 'I' && op != 'U' && op != 'D') || values != b + 1 + a || !f[4 + b].empty())
        return false;
    before = Span(f, 4, 4 + b);
    after = Span(f, 5 + b, f.size());
    return true;
}

} // namespace

TUndoFile::~TUndoFile() {
    if (FFd >= 0)
        ::close(FFd);
}

// Raises EUndoRefused unless the file is complete, unaltered, committed and not yet undone. The
// result keeps the descriptor open for Load; when a check fails, the destructor closes it.
std::unique_ptr<TUndoFile> TUndoFile::Read(const fs::path& path) {
    auto file = std::make_unique<TUndoFile>();
    file->Path = path;
    const std::string where = "Bestand: " + path.string();
    file->FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->FFd < 0)
        throw EUndoRefused("Het herstelbestand kan niet worden gelezen: " + path.string() + ": " +
                               std::strerror(errno),
                           where);
    const auto damaged = [&](const std::string& why) {
        return EUndoRefused("Het herstelbestand is beschadigd of bewerkt: " + why, where);
    };

    TLineReader lines(file->FFd);
    TKolvarSha256 hash;
    std::string_view line;
    std::uint64_t offset = 0;
    if (!lines.Next(line, offset) || line != TUndoJournal::kFormat)
        throw EUndoRefused("Dit is geen herstelbestand van artikelen-inlezen.", where);
    // Next strips the line end, so it is added to the hash separately, here and for each line
    // below.
    hash.Add(line);
    hash.Add("\n");
    // What is wrong with the lines is said only once the checksum holds: a
    // changed byte is told as such, not as the line it spoiled.
    std::string problem;
    bool checked = false, committed = false, counted = false;
    std::string undoneBy;
    std::map<std::string, std::size_t, std::less<>> tables;
    std::size_t rows = 0;
    while (lines.Next(line, offset)) {
        // The marks are added after the checksum line and are not part of the sum, so adding one
        // does not make the file look damaged.
        if (checked) {
            // After the checksum only the marks: committed, then perhaps undone.
            if (line == "vastgelegd" && !committed)
                committed = true;
            else if (line.substr(0, 9) == "hersteld\t" && committed)
                undoneBy = std::string(line.substr(9));
            else if (!line.empty())
                throw damaged("onbekende regel na de controlesom.");
            continue;
        }
        if (line.substr(0, 9) == "controle\t") {
            // A last line without its end is a write that was cut off; reported as incomplete
            // before its partial sum could be called wrong.
            if (!lines.Ended())
                throw EUndoRefused(kIncomplete, where);
            if (line.substr(9) != hash.HexResult())
                throw damaged("de controlesom klopt niet.");
            checked = true;
            continue;
        }
        hash.Add(line);
        hash.Add("\n");
        // After the first problem the lines are still hashed but no longer read, so the checksum
        // can be judged and the first problem is the one reported.
        if (!problem.empty())
            continue;
        try {
            const std::vector<std::string_view> f = TUndoJournal::Fields(line);
            if (f[0] == "rij" && f.size() >= 2) {
                // The line that describes a table has to come before its rows, as its number of
                // columns is needed to split them.
                const auto t = tables.find(f[1]);
                if (t == tables.end()) {
                    problem = "een rij van een onbekende tabel.";
                    continue;
                }
                TUndoTable& table = file->Tables[t->second];
                TUndoRow r;
                std::string_view before, after;
                if (!Sides(line, table.Columns.size(), r.Op, r.Id, before, after)) {
                    problem = "een rij met het verkeerde aantal waarden.";
                    continue;
                }
                // The values themselves are not kept; these three fields are what Load needs to
                // fetch the row and recognise it.
                r.Offset = offset;
                r.Length = static_cast<std::uint32_t>(line.size());
                r.Hash = LineHash(line);
                table.Rows.push_back(r);
                ++rows;
            } else if (f[0] == "database" && f.size() == 2) {
                file->Database = std::get<std::string>(TUndoJournal::Decode(f[1]));
            } else if (f[0] == "run" && f.size() == 2) {
                file->Run = std::get<std::string>(TUndoJournal::Decode(f[1]));
            } else if (f[0] == "tabel" && f.size() >= 4) {
                TUndoTable t{std::string(f[1]), std::string(f[2]), {}, {}};
                for (std::size_t i = 3; i < f.size(); ++i)
                    t.Columns.emplace_back(f[i]);
                tables.emplace(t.Name, file->Tables.size());
                file->Tables.push_back(std::move(t));
            } else if (f[0] == "rijen" && f.size() == 2) {
                // Compares with the rows read so far, as text: after 12 rows the field must be
                // exactly "12".
                counted = std::to_string(rows) == f[1];
                if (!counted)
                    problem = "het aantal rijen klopt niet.";
            } else {
                problem = "een onbekende regel.";
            }
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }
    // The order matters: a file that was cut off or altered is reported as such before anything is
    // concluded from its contents or its marks.
    if (!checked)
        throw EUndoRefused(kIncomplete, where);
    if (!problem.empty())
        throw damaged(problem);
    if (!counted || file->Database.empty())
        throw damaged("een deel ontbreekt.");
    if (!committed)
        throw EUndoRefused("Dit herstelbestand hoort bij een run die niet is vastgelegd: er valt "
                           "niets te herstellen.",
                           where);
    if (!undoneBy.empty()) {
        // The mark as MarkUndone writes it: first the name of the undo, then the time, which is
        // left out of the message when it is absent.
        const std::vector<std::string_view> f = TUndoJournal::Fields(undoneBy);
        throw EUndoRefused("Deze run is al hersteld" +
                               (f.size() >= 2 ? " op " + std::string(f[1]) : std::string()) +
                               " (logboek " + std::string(f[0]) + ").",
                           where);
    }
    return file;
}

// Reads with pread at the row's own offset, so rows can be fetched in any order and the
// descriptor's position plays no part.
TUndoRowText TUndoFile::Load(const TUndoTable& table, const TUndoRow& row) const {
    TUndoRowText text;
    text.Line.resize(row.Length);
    std::size_t got = 0;
    while (got < row.Length) {
        const ssize_t n = ::pread(FFd, text.Line.data() + got, row.Length - got,
                                  static_cast<off_t>(row.Offset + got));
        // An error or an early end of the file leaves got short, and the length test below then
        // raises.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    char op = 0;
    std::int64_t id = 0;
    // The file was checked as a whole when it was read; a row that reads
    // otherwise now was changed since.
    if (got != row.Length || LineHash(text.Line) != row.Hash ||
        !Sides(text.Line, table.Columns.size(), op, id, text.Before, text.After))
        throw EKolvarexception("Het herstelbestand " + Path.string() +
                               " is veranderd terwijl het werd hersteld.");
    return text;
}

// Only asks whether the file may be written and changes nothing, so an undo can be refused before
// it touches a row.
void TUndoFile::CheckCanMark(const fs::path& file) {
    if (::access(file.c_str(), W_OK) != 0)
        throw EUndoRefused("Het herstelbestand kan niet worden bijgewerkt, en dan zou deze run "
                           "later nog eens kunnen worden hersteld: " +
                               file.string() + ": " + std::strerror(errno),
                           "Maak het bestand schrijfbaar en start opnieuw.");
}

// Read takes this line back apart at the tabs, and accepts it only after the commit mark.
void TUndoFile::MarkUndone(const fs::path& file, const std::string& undo) {
    const std::time_t now = std::time(nullptr);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    TUndoJournal::AppendMark(file, "hersteld\t" + undo + "\t" + when, "hersteld");
}
