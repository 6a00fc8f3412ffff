#include "UndoJournal.h"

#include "KolvarErrors.h"
#include "KolvarProcs.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The rows a run may change, by table: (table, key, which rows).
struct TScope {
    const char* Table;
    const char* Key;
    const char* Where;
};
const TScope kScope[] = {
    {"ARTIKEL", "ARTIKEL_ID",
     "BRON IN (1, 3, 6) OR MEMO='' OR ETIKETTEKST='' OR BIJSLUITERMEMO='' OR "
     "WAARSCHUWINGMEMO='' OR ISGEWIJZIGD=1"},
    {"INKOOP", "INKOOP_ID",
     "ARTIKEL_ID IN (SELECT ARTIKEL_ID FROM ARTIKEL WHERE BRON IN (1, 3, 6))"},
    {"ADRESBOEK", "ADRESBOEK_ID", "1=1"},
};

// The folder's entry of a new file must survive a power cut as well.
void SyncFolder(const std::filesystem::path& file) {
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
    KolvarAssert(at >= 0, "TUndoJournal", ": de sleutel " + key + " ontbreekt.");
    return at;
}

// The values of the current row as the file holds them, tab-separated.
std::string RowText(TKolvarIBSQL& q) {
    std::string text;
    for (int i = 0; i < q.FieldCount(); ++i) {
        if (i)
            text += '\t';
        text += TUndoJournal::Encode(q.Fields(i).Value());
    }
    return text;
}

} // namespace

std::string TUndoJournal::Encode(const TKolvarValue& v) {
    if (std::holds_alternative<std::monostate>(v))
        return "~";
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return "i" + std::to_string(*i);
    if (const auto* c = std::get_if<TCurrency>(&v))
        return "c" + std::to_string(c->Raw);
    if (const auto* t = std::get_if<TKolvarDateTime>(&v))
        return "t" + std::to_string(t->time_since_epoch().count());
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::hex);
        return "d" + std::string(buf, r.ptr);
    }
    std::string out = "s";
    for (char ch : std::get<std::string>(v)) {
        switch (ch) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

std::vector<std::string_view> TUndoJournal::Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t tab = text.find('\t', at);
        fields.push_back(text.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos)
            return fields;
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
    return q->Fields(0).AsString() + " (aangemaakt " + q->Fields(1).AsString() + ")";
}

std::string_view TUndoJournal::Keep(const std::string& text) {
    constexpr std::size_t kBlock = 1 << 20;
    if (FTexts.empty() || FTexts.back().capacity() - FTexts.back().size() < text.size()) {
        FTexts.emplace_back();
        FTexts.back().reserve(std::max(kBlock, text.size()));
    }
    std::string& block = FTexts.back();
    const std::size_t at = block.size();
    block += text;
    return std::string_view(block).substr(at, text.size());
}

struct TUndoJournal::TBeside {
    TKolvarDatabase Db;
    TIBTransaction Tr;
    std::thread Thread;
    std::exception_ptr Error;
    ~TBeside() {
        if (Thread.joinable())
            Thread.join();
    }
};

void TUndoJournal::TakeBefore(TKolvarDatabase& db, TIBTransaction& tr) {
    FBeside.reset();
    FTables.clear();
    FTexts.clear();
    FDatabase = DatabaseName(db, tr);
    auto beside = std::make_unique<TBeside>();
    try {
        beside->Db.DatabaseName = db.DatabaseName;
        beside->Db.Params = db.Params;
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

void TUndoJournal::AwaitBefore() {
    if (!FBeside)
        return;
    if (FBeside->Thread.joinable())
        FBeside->Thread.join();
    const std::exception_ptr error = FBeside->Error;
    FBeside.reset();
    if (error)
        std::rethrow_exception(error);
}

void TUndoJournal::ReadBefore(TKolvarDatabase& db, TIBTransaction& tr) {
    for (const TScope& s : kScope) {
        TTable t{s.Table, s.Key, s.Where, {}, {}};
        auto q =
            TKolvarIBSQL::CreateAndOpen(&db, &tr, "SELECT * FROM " + t.Name + " WHERE " + t.Where);
        const int key = KeyColumn(*q, t.Key, &t.Columns);
        while (!q->Eof()) {
            t.Before.emplace(q->Fields(key).AsInt64(), Keep(RowText(*q)));
            q->Next();
        }
        FTables.push_back(std::move(t));
    }
}

// The file as it is written: every byte also goes into the checksum.
class TUndoJournal::TJournalFile {
public:
    explicit TJournalFile(const std::filesystem::path& file) : FPath(file) {
        FFile = std::fopen(file.c_str(), "we");
        if (!FFile)
            Fail("kan niet worden geschreven");
        std::setvbuf(FFile, nullptr, _IOFBF, 1 << 20);
    }
    ~TJournalFile() {
        if (FFile)
            std::fclose(FFile);
    }
    void Put(const std::string& text) {
        FHash.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        if (std::fwrite(text.data(), 1, text.size(), FFile) != text.size())
            Fail("kan niet worden geschreven");
    }
    // The checksum line, then everything to the disk.
    void Close() {
        const std::string check = "controle\t" + FHash.result().toHex().toStdString() + "\n";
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
    [[noreturn]] void Fail(const char* what) {
        throw EKolvarexception("Het herstelbestand " + FPath.string() + " " + what + ": " +
                               std::strerror(errno));
    }
    std::filesystem::path FPath;
    std::FILE* FFile = nullptr;
    QCryptographicHash FHash{QCryptographicHash::Sha256};
};

TUndoJournal::TUndoJournal() = default;
TUndoJournal::~TUndoJournal() = default;

namespace {

void PutHead(TUndoJournal::TJournalFile& out, const std::string& database, const std::string& run,
             const std::vector<TUndoJournal::TTableSpec>& tables) {
    out.Put(std::string(TUndoJournal::kFormat) + "\n");
    out.Put("database\t" + TUndoJournal::Encode(database) + "\n");
    out.Put("run\t" + TUndoJournal::Encode(run) + "\n");
    for (const TUndoJournal::TTableSpec& t : tables) {
        std::string line = "tabel\t" + t.Name + "\t" + t.Key;
        for (const std::string& c : t.Columns)
            line += "\t" + c;
        out.Put(line + "\n");
    }
}

} // namespace

void TUndoJournal::Open(const std::filesystem::path& file, const std::string& database,
                        const std::string& run, const std::vector<TTableSpec>& tables) {
    FOut.reset();
    FRows = 0;
    auto out = std::make_unique<TJournalFile>(file);
    PutHead(*out, database, run, tables);
    FOut = std::move(out);
}

void TUndoJournal::Add(std::string_view table, char op, std::int64_t id, std::string_view before,
                       std::string_view after) {
    std::string line;
    line.reserve(table.size() + before.size() + after.size() + 32);
    line.append("rij\t").append(table).append("\t").append(1, op).append("\t");
    line.append(std::to_string(id)).append("\t").append(before).append("\t");
    if (!after.empty())
        line.append("\t").append(after);
    line.append("\n");
    FOut->Put(line);
    ++FRows;
}

std::size_t TUndoJournal::Close() {
    FOut->Put("rijen\t" + std::to_string(FRows) + "\n");
    FOut->Close();
    FOut.reset();
    return FRows;
}

std::size_t TUndoJournal::WriteChanges(TKolvarDatabase& db, TIBTransaction& tr,
                                       const std::filesystem::path& file, const std::string& run) {
    AwaitBefore();
    TJournalFile out(file);
    std::vector<TTableSpec> tables;
    for (const TTable& t : FTables)
        tables.push_back({t.Name, t.Key, t.Columns});
    PutHead(out, FDatabase, run, tables);
    std::size_t rows = 0;
    for (TTable& t : FTables) {
        // What this transaction wrote: new rows and new versions of old ones.
        std::unordered_set<std::int64_t> written;
        {
            auto q = TKolvarIBSQL::CreateAndOpen(
                &db, &tr,
                "SELECT * FROM " + t.Name +
                    " WHERE RDB$RECORD_VERSION = CURRENT_TRANSACTION ORDER BY " + t.Key);
            const int key = KeyColumn(*q, t.Key, nullptr);
            while (!q->Eof()) {
                const std::int64_t id = q->Fields(key).AsInt64();
                written.insert(id);
                std::string after = RowText(*q);
                q->Next();
                const auto it = t.Before.find(id);
                if (it == t.Before.end()) {
                    out.Put("rij\t" + t.Name + "\tI\t" + std::to_string(id) + "\t\t" + after +
                            "\n");
                } else {
                    // Written with the values it had: nothing to put back.
                    if (it->second != after)
                        out.Put("rij\t" + t.Name + "\tU\t" + std::to_string(id) + "\t" +
                                std::string(it->second) + "\t\t" + after + "\n");
                    else
                        --rows;
                    t.Before.erase(it);
                }
                ++rows;
            }
        }
        // What is gone of what there was.
        std::unordered_set<std::int64_t> present;
        {
            auto q = TKolvarIBSQL::CreateAndOpen(&db, &tr, "SELECT " + t.Key + " FROM " + t.Name);
            while (!q->Eof()) {
                present.insert(q->Fields(0).AsInt64());
                q->Next();
            }
        }
        for (const auto& [id, before] : t.Before)
            if (!present.count(id) && !written.count(id)) {
                out.Put("rij\t" + t.Name + "\tD\t" + std::to_string(id) + "\t" +
                        std::string(before) + "\t\n");
                ++rows;
            }
        t.Before.clear();
    }
    FTexts.clear();
    out.Put("rijen\t" + std::to_string(rows) + "\n");
    out.Close();
    return rows;
}

void TUndoJournal::MarkCommitted(const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "ae");
    bool ok =
        f && std::fputs("vastgelegd\n", f) >= 0 && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    const int e = errno;
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok)
        throw EKolvarexception("Het herstelbestand " + file.string() +
                               " kan niet als vastgelegd worden gemarkeerd: " + std::strerror(e));
}
