/*
 * Turns a schema model into a flat binary stream and back, names column types and finds tables by
 * name. Reading goes down from tables to their columns, indexes and relations through one reader
 * that holds the position in the stream, so the order of the calls is the format. Writing walks
 * the model in the same order and appends to one string. The stream holds neither field names nor
 * tags, so a field added, dropped or moved on one side needs the same change on the other, and the
 * minimum sizes must follow. Malformed input surfaces as EIBDatamodelError with a byte offset.
 */
#include "KolvarDatamodel.h"

#include "KolvarProcs.h"

#include <cstring>

namespace {

// Counted in bytes, not characters, and without the length prefix. Reader and writer both enforce
// it.
constexpr std::int32_t MaxStringLength = 1023;

// Smallest number of bytes one item of each kind takes in the stream; a count that
// cannot fit in what is left is rejected before anything is allocated for it.
constexpr std::size_t MinTableBytes = 3 * 4 + 4 + 3 * 4;
// Two empty strings take 8 bytes for their lengths. The other 40 are 7 for the type and six flags,
// 16 for Size, Precision, Position and Id, 16 for the two bounds and 1 for UseCollate.
constexpr std::size_t MinColumnBytes = 2 * 4 + 40;
// Length of the name, kind, Id and the count of index columns: 13 bytes for an index without a
// name or columns.
constexpr std::size_t MinIndexBytes = 4 + 1 + 4 + 4;
constexpr std::size_t MinIndexColumnBytes = 4 + 1;
// Two string lengths, the integrity byte and two ids, 17 bytes in all.
constexpr std::size_t MinRelationBytes = 4 + 4 + 1 + 4 + 4;

// Reads forward over bytes it does not own, so the buffer must outlive the reader. Each read
// checks the space left before it moves Pos, and the what argument serves only the error text.
class TStreamReader {
public:
    explicit TStreamReader(std::string_view bytes) : Data(bytes) {}

    std::uint8_t Byte(const char* what) {
        Need(1, what);
        return static_cast<std::uint8_t>(Data[Pos++]);
    }
    // Any nonzero byte counts as true, while the writer puts out only 0 or 1.
    bool Boolean(const char* what) { return Byte(what) != 0; }
    std::int32_t Int32(const char* what) {
        Need(4, what);
        std::uint32_t v = 0;
        // The lowest byte comes first in the stream, so the loop starts at the last one: 01 02 00
        // 00 gives 0x0201, or 513. Building the value by shifts makes it independent of the host's
        // byte order.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<std::uint8_t>(Data[Pos + static_cast<std::size_t>(i)]);
        Pos += 4;
        return static_cast<std::int32_t>(v);
    }
    // A fixed-point amount in ten-thousandths, kept as an integer so nothing is rounded: 12.50 is
    // stored as 125000.
    std::int64_t Currency(const char* what) {
        Need(8, what);
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | static_cast<std::uint8_t>(Data[Pos + static_cast<std::size_t>(i)]);
        Pos += 8;
        return static_cast<std::int64_t>(v);
    }
    // The text up to its first zero byte; the whole count is consumed.
    std::string String(const char* what) {
        // Taken before the length is read, so that an error points at the length itself and not
        // past it.
        std::size_t at = Pos;
        std::int32_t n = Int32(what);
        if (n < 0 || n > MaxStringLength)
            Fail(std::string("string length ") + std::to_string(n) + " of " + what +
                     " out of range",
                 at);
        Need(static_cast<std::size_t>(n), what);
        std::string_view raw = Data.substr(Pos, static_cast<std::size_t>(n));
        Pos += static_cast<std::size_t>(n);
        // Without a zero byte find returns npos and the whole text is kept. With length 5 and a
        // zero as third byte, two characters are returned, yet Pos has moved 5.
        return std::string(raw.substr(0, raw.find('\0')));
    }
    std::int32_t Count(const char* what, std::size_t minItemBytes) {
        std::size_t at = Pos;
        std::int32_t n = Int32(what);
        // Division instead of multiplying n keeps the test free of overflow. With 100 bytes left
        // and 48 per column, at most 2 columns pass; zero is always accepted.
        if (n < 0 || static_cast<std::size_t>(n) > (Data.size() - Pos) / minItemBytes)
            Fail(std::string("number of ") + what + " " + std::to_string(n) + " out of range", at);
        return n;
    }
    bool AtEnd() const { return Pos >= Data.size(); }

private:
    void Need(std::size_t n, const char* what) const {
        // Pos never passes the end, because it advances only after this check, so the subtraction
        // cannot wrap. Comparing with what is left also avoids an overflow in Pos + n.
        if (Data.size() - Pos < n)
            Fail(std::string("stream ends inside ") + what, Pos);
    }
    [[noreturn]] static void Fail(const std::string& text, std::size_t at) {
        throw EIBDatamodelError("Invalid stored datamodel: " + text + " (offset " +
                                std::to_string(at) + ")");
    }

    std::string_view Data;
    std::size_t Pos = 0;
};

// Follows the order of the stream, which differs from the order of the members in TDefField.
void ReadField(TStreamReader& r, TDefField& f) {
    f.FieldName = r.String("column name");
    f.Description = r.String("column description");
    // The byte is not checked against the named types, so an unknown one survives reading and
    // writing.
    f.DataType = static_cast<TDefFieldType>(r.Byte("column"));
    f.Size = r.Int32("column");
    f.Precision = r.Int32("column");
    f.VisibleInGrid = r.Boolean("column");
    f.FilterInGrid = r.Boolean("column");
    f.Required = r.Boolean("column");
    f.Unique = r.Boolean("column");
    f.RangeCheck = r.Boolean("column");
    f.MinValue = r.Currency("column");
    f.MaxValue = r.Currency("column");
    f.Reserved = r.Boolean("column");
    f.Position = r.Int32("column");
    f.Id = r.Int32("column");
    f.UseCollate = r.Boolean("column");
}

void ReadIndex(TStreamReader& r, TDefIndex& ix) {
    ix.IndexName = r.String("index name");
    ix.IndexKind = static_cast<TIndexKind>(r.Byte("index"));
    ix.Id = r.Int32("index");
    std::int32_t n = r.Count("index columns", MinIndexColumnBytes);
    for (std::int32_t i = 0; i < n; ++i) {
        TDefIndexField& f = ix.Fields.AddNew();
        f.FieldName = r.String("index column name");
        f.Ascending = r.Boolean("index column");
    }
}

void ReadRelation(TStreamReader& r, TRelation& rel) {
    rel.ErrorMessage = r.String("relation message");
    rel.ForeignKey = r.String("relation foreign key");
    rel.Integrity = static_cast<TIntegrity>(r.Byte("relation"));
    rel.EntityId = r.Int32("relation");
    rel.Id = r.Int32("relation");
}

void ReadEntity(TStreamReader& r, TEntity& e) {
    e.TableName = r.String("table name");
    e.Description = r.String("table description");
    e.PrimaryKey = r.String("table primary key");
    // Replaces the Id that AddNew handed out, so relations that refer to a table by its stored id
    // keep their meaning.
    e.Id = r.Int32("table");
    std::int32_t n = r.Count("columns", MinColumnBytes);
    // The column joins the list before it is filled. If reading fails halfway, the partial item
    // stays there until ReadStoredDataModel clears the model.
    for (std::int32_t i = 0; i < n; ++i)
        ReadField(r, e.Fields.AddNew());
    n = r.Count("indexes", MinIndexBytes);
    for (std::int32_t i = 0; i < n; ++i)
        ReadIndex(r, e.Indexes.AddNew());
    n = r.Count("relations", MinRelationBytes);
    for (std::int32_t i = 0; i < n; ++i)
        ReadRelation(r, e.Relations.AddNew());
}

// The counterpart of TStreamReader: each method appends what the reader's method of the same name
// takes off.
class TStreamWriter {
public:
    void Byte(std::uint8_t v) { Out.push_back(static_cast<char>(v)); }
    void Boolean(bool v) { Byte(v ? 1 : 0); }
    void Int32(std::int32_t v) {
        // Shifting an unsigned copy gives the plain bit pattern of negative numbers too: an Id of
        // -1 becomes four FF bytes and reads back as -1.
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void Currency(std::int64_t v) {
        auto u = static_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void String(const std::string& s) {
        // A longer text could not be read back.
        if (s.size() > static_cast<std::size_t>(MaxStringLength))
            throw EIBDatamodelError("Datamodel text longer than 1023 bytes: " + s.substr(0, 40));
        Int32(static_cast<std::int32_t>(s.size()));
        Out += s;
    }
    void Count(int n) { Int32(static_cast<std::int32_t>(n)); }

    std::string Out;
};

} // namespace

std::string DefFieldTypeName(TDefFieldType type) {
    switch (type) {
    case TDefFieldType::ftUnknown:
        return "<onbekend>";
    case TDefFieldType::ftString:
        return "ftString";
    case TDefFieldType::ftSmallint:
        return "ftSmallint";
    case TDefFieldType::ftInteger:
        return "ftInteger";
    case TDefFieldType::ftFloat:
        return "ftFloat";
    case TDefFieldType::ftDate:
        return "ftDate";
    case TDefFieldType::ftTime:
        return "ftTime";
    case TDefFieldType::ftDateTime:
        return "ftDateTime";
    case TDefFieldType::ftBlobText:
        return "ftBlobText";
    case TDefFieldType::ftBlobBin:
        return "ftBlobBin";
    case TDefFieldType::ftCurrency:
        return "ftCurrency";
    }
    // Reached for a stored byte without a name, such as 11, since the cast on reading lets it
    // through.
    return "<onbekend>";
}

// Hides the AddNew of TOwnedList and is not virtual: a call through the base type would leave Id
// at -1. The count is taken before the entity is added, so the first one gets 1.
TEntity& TEntitiesList::AddNew() {
    auto e = std::make_unique<TEntity>();
    e->Id = Count() + 1;
    return Add(std::move(e));
}

TEntity* TEntitiesList::FindByName(std::string_view aName) {
    for (auto& e : *this)
        if (SameTextAscii(e->TableName, aName))
            return e.get();
    return nullptr;
}

const TEntity* TEntitiesList::FindByName(std::string_view aName) const {
    // Casting const away is harmless here, as the other overload changes nothing and the result
    // becomes const again.
    return const_cast<TEntitiesList*>(this)->FindByName(aName);
}

void ReadStoredDataModel(TModel& model, std::string_view bytes) {
    // The old tables go before anything is read, so empty input yields an empty model and a failed
    // read does not bring them back.
    model.Entities.Clear();
    if (bytes.empty())
        return;
    TStreamReader r(bytes);
    try {
        std::int32_t n = r.Count("tables", MinTableBytes);
        for (std::int32_t i = 0; i < n; ++i)
            ReadEntity(r, model.Entities.AddNew());
    } catch (...) {
        // Half a model is worse than none.
        model.Entities.Clear();
        // Passes on the original exception, including one that is not a format error, such as a
        // failed allocation.
        throw;
    }
}

// A text over the limit raises from within the walk; the partial output is dropped and the model
// is unchanged.
std::string WriteStoredDataModel(const TModel& model) {
    TStreamWriter w;
    // No tables gives an empty string instead of a count of zero; the reader accepts either as an
    // empty model.
    if (model.Entities.Count() == 0)
        return w.Out;
    w.Count(model.Entities.Count());
    for (const auto& e : model.Entities) {
        w.String(e->TableName);
        w.String(e->Description);
        w.String(e->PrimaryKey);
        w.Int32(e->Id);
        w.Count(e->Fields.Count());
        for (const auto& f : e->Fields) {
            w.String(f->FieldName);
            w.String(f->Description);
            w.Byte(static_cast<std::uint8_t>(f->DataType));
            w.Int32(f->Size);
            w.Int32(f->Precision);
            w.Boolean(f->VisibleInGrid);
            w.Boolean(f->FilterInGrid);
            w.Boolean(f->Required);
            w.Boolean(f->Unique);
            w.Boolean(f->RangeCheck);
            w.Currency(f->MinValue);
            w.Currency(f->MaxValue);
            w.Boolean(f->Reserved);
            w.Int32(f->Position);
            w.Int32(f->Id);
            w.Boolean(f->UseCollate);
        }
        // This count is written even when it is zero, because the reader expects it before it goes
        // on to the relations.
        w.Count(e->Indexes.Count());
        for (const auto& ix : e->Indexes) {
            w.String(ix->IndexName);
            w.Byte(static_cast<std::uint8_t>(ix->IndexKind));
            w.Int32(ix->Id);
            w.Count(ix->Fields.Count());
            for (const auto& f : ix->Fields) {
                w.String(f->FieldName);
                w.Boolean(f->Ascending);
            }
        }
        w.Count(e->Relations.Count());
        for (const auto& rel : e->Relations) {
            w.String(rel->ErrorMessage);
            w.String(rel->ForeignKey);
            w.Byte(static_cast<std::uint8_t>(rel->Integrity));
            w.Int32(rel->EntityId);
            w.Int32(rel->Id);
        }
    }
    return w.Out;
}
