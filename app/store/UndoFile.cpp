#include "UndoFile.h"

#include "UndoJournal.h"

#include <QCryptographicHash>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtension = ".herstel";

// In one block of the file's size: a growing string would hold twice the file
// for a moment, more than the run that wrote it needed.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!in || ec)
        throw EUndoRefused("Het herstelbestand kan niet worden gelezen: " + file.string() + ": " +
                           std::strerror(errno));
    std::string text(size, '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(size)))
        throw EUndoRefused("Het herstelbestand kan niet worden gelezen: " + file.string());
    return text;
}

bool Contains(const fs::path& file, const std::string& text) {
    std::ifstream in(file, std::ios::binary);
    const std::string all(std::istreambuf_iterator<char>(in), {});
    return all.find(text) != std::string::npos;
}

std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos)
            return fields;
        at = tab + 1;
    }
}

// Fields FROM to TO of one line, with the tabs between them: a view of the line.
std::string_view Span(const std::vector<std::string_view>& fields, std::size_t from,
                      std::size_t to) {
    if (from >= to)
        return {};
    const char* begin = fields[from].data();
    return std::string_view(
        begin, static_cast<std::size_t>(fields[to - 1].data() + fields[to - 1].size() - begin));
}

} // namespace

fs::path TUndoFile::Resolve(const fs::path& file) {
    const std::string name = file.filename().string();
    std::string stem;
    for (const char* companion : {".log", ".csv", "-prijswijzigingen.pdf"}) {
        const std::string_view c(companion);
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
    if (fs::exists(log) && Contains(log, "Proefrun: er wordt niets opgeslagen."))
        throw EUndoRefused("Dit is een proefrun: die heeft niets opgeslagen, er valt niets te "
                           "herstellen.",
                           "Logboek: " + log.string());
    if (fs::exists(log) && !Contains(log, "Vastgelegd (commit)."))
        throw EUndoRefused("Deze run is niet vastgelegd: er valt niets te herstellen.",
                           "Logboek: " + log.string());
    throw EUndoRefused("Bij deze run hoort geen herstelbestand: " + undo.string() + " ontbreekt.");
}

std::unique_ptr<TUndoFile> TUndoFile::Read(const fs::path& path) {
    auto file = std::make_unique<TUndoFile>();
    file->Path = path;
    file->Text = ReadAll(path);
    const std::string& all = file->Text;
    const std::string where = "Bestand: " + path.string();
    const std::string head = std::string(TUndoJournal::kFormat) + "\n";
    if (all.compare(0, head.size(), head) != 0)
        throw EUndoRefused("Dit is geen herstelbestand van artikelen-inlezen.", where);
    const std::size_t check = all.rfind("\ncontrole\t");
    if (check == std::string::npos)
        throw EUndoRefused("Het herstelbestand is onvolledig: het is afgebroken voordat het "
                           "helemaal geschreven was.",
                           where);
    const auto damaged = [&](const std::string& why) {
        return EUndoRefused("Het herstelbestand is beschadigd of bewerkt: " + why, where);
    };
    const std::size_t body = check + 1;
    const std::size_t checkEnd = all.find('\n', body);
    if (checkEnd == std::string::npos)
        throw EUndoRefused("Het herstelbestand is onvolledig: het is afgebroken voordat het "
                           "helemaal geschreven was.",
                           where);
    const std::string sum =
        QCryptographicHash::hash(QByteArrayView(all.data(), static_cast<qsizetype>(body)),
                                 QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    if (std::string_view(all).substr(body, checkEnd - body) != "controle\t" + sum)
        throw damaged("de controlesom klopt niet.");

    // After the checksum only the marks: committed, then perhaps undone.
    bool committed = false;
    std::string undoneBy;
    for (std::size_t at = checkEnd + 1; at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        const std::string_view line = std::string_view(all).substr(at, end - at);
        if (line == "vastgelegd" && !committed)
            committed = true;
        else if (line.substr(0, 9) == "hersteld\t" && committed)
            undoneBy = std::string(line.substr(9));
        else if (!line.empty())
            throw damaged("onbekende regel na de controlesom.");
        at = end + 1;
    }
    if (!committed)
        throw EUndoRefused("Dit herstelbestand hoort bij een run die niet is vastgelegd: er valt "
                           "niets te herstellen.",
                           where);
    if (!undoneBy.empty()) {
        const std::vector<std::string_view> f = Split(undoneBy);
        throw EUndoRefused("Deze run is al hersteld" +
                               (f.size() >= 2 ? " op " + std::string(f[1]) : std::string()) +
                               " (logboek " + std::string(f[0]) + ").",
                           where);
    }

    try {
        file->Parse(head.size(), check + 1);
    } catch (const EUndoRefused&) {
        throw;
    } catch (const std::exception& e) {
        throw damaged(e.what());
    }
    return file;
}

void TUndoFile::Parse(std::size_t begin, std::size_t end) {
    const auto damaged = [&](const std::string& why) {
        return EUndoRefused("Het herstelbestand is beschadigd of bewerkt: " + why,
                            "Bestand: " + Path.string());
    };
    const std::string& all = Text;
    TUndoFile& file = *this;
    std::map<std::string, std::size_t, std::less<>> tables;
    std::size_t rows = 0;
    bool counted = false;
    for (std::size_t at = begin; at < end;) {
        const std::size_t eol = all.find('\n', at);
        const std::vector<std::string_view> f = Split(std::string_view(all).substr(at, eol - at));
        at = eol + 1;
        if (f[0] == "database" && f.size() == 2) {
            file.Database = std::get<std::string>(TUndoJournal::Decode(f[1]));
        } else if (f[0] == "run" && f.size() == 2) {
            file.Run = std::get<std::string>(TUndoJournal::Decode(f[1]));
        } else if (f[0] == "tabel" && f.size() >= 4) {
            TUndoTable t{std::string(f[1]), std::string(f[2]), {}, {}};
            for (std::size_t i = 3; i < f.size(); ++i)
                t.Columns.emplace_back(f[i]);
            // Its rows in one block: a growing list would for a moment hold
            // half as much again.
            std::size_t n = 0;
            const std::string row = "\nrij\t" + t.Name + "\t";
            for (std::size_t at = all.find(row, begin - 1); at < end; at = all.find(row, at + 1))
                ++n;
            t.Rows.reserve(n);
            tables.emplace(t.Name, file.Tables.size());
            file.Tables.push_back(std::move(t));
        } else if (f[0] == "rij" && f.size() >= 5 && f[2].size() == 1) {
            const auto t = tables.find(f[1]);
            if (t == tables.end())
                throw damaged("een rij van een onbekende tabel.");
            TUndoTable& table = file.Tables[t->second];
            const std::size_t n = table.Columns.size();
            TUndoRow r;
            r.Op = f[2][0];
            const auto id = std::from_chars(f[3].data(), f[3].data() + f[3].size(), r.Id);
            if (id.ec != std::errc() || id.ptr != f[3].data() + f[3].size())
                throw damaged("een rij zonder geldige sleutel.");
            // The values before, an empty field, the values after.
            const std::size_t values = f.size() - 4;
            const std::size_t before = r.Op == 'I' ? 0 : n;
            const std::size_t after = r.Op == 'D' ? 0 : n;
            if ((r.Op != 'I' && r.Op != 'U' && r.Op != 'D') || values != before + 1 + after ||
                !f[4 + before].empty())
                throw damaged("een rij met het verkeerde aantal waarden.");
            r.Before = Span(f, 4, 4 + before);
            r.After = Span(f, 5 + before, f.size());
            table.Rows.push_back(std::move(r));
            ++rows;
        } else if (f[0] == "rijen" && f.size() == 2) {
            counted = std::to_string(rows) == f[1];
            if (!counted)
                throw damaged("het aantal rijen klopt niet.");
        } else {
            throw damaged("een onbekende regel.");
        }
    }
    if (!counted || file.Database.empty())
        throw damaged("een deel ontbreekt.");
}

void TUndoFile::CheckCanMark(const fs::path& file) {
    if (::access(file.c_str(), W_OK) != 0)
        throw EUndoRefused("Het herstelbestand kan niet worden bijgewerkt, en dan zou deze run "
                           "later nog eens kunnen worden hersteld: " +
                               file.string() + ": " + std::strerror(errno),
                           "Maak het bestand schrijfbaar en start opnieuw.");
}

void TUndoFile::MarkUndone(const fs::path& file, const std::string& undo) {
    const std::time_t now = std::time(nullptr);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    std::FILE* f = std::fopen(file.c_str(), "ae");
    const std::string line = "hersteld\t" + undo + "\t" + when + "\n";
    bool ok =
        f && std::fputs(line.c_str(), f) >= 0 && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    const int e = errno;
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok)
        throw EKolvarexception("Het herstelbestand " + file.string() +
                               " kan niet als hersteld worden gemarkeerd: " + std::strerror(e));
}
