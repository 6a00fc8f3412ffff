/*
 * Reverses the recorded changes of a run row by row. ReadCurrent scans each table of the undo file
 * and notes, per row, its record version and whether its encoded text still equals the file's
 * after side. PutBack takes one table and operation at a time and, on those notes, reports a row
 * through Result or hands it to Restore, Remove or Reinsert, so it does nothing before ReadCurrent
 * has run. Those three write through Statement and Write, and add what they wrote to the journal,
 * if there is one, with the sides turned round.
 */
#include "UndoApply.h"

#include "KolvarDbErrors.h"
#include "UndoJournal.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace {

// Only these tables, with these keys: the file's names go into statements.
const std::map<std::string, std::string, std::less<>> kTables = {
    {"ARTIKEL", "ARTIKEL_ID"}, {"INKOOP", "INKOOP_ID"}, {"ADRESBOEK", "ADRESBOEK_ID"}};

// The server can report several codes for one failure, so the wanted one may stand in the list and
// not as the main code.
bool Has(const EKolvarIBError& e, std::int64_t code) {
    return e.IBErrorCode == code ||
           std::find(e.ErrorCodes.begin(), e.ErrorCodes.end(), code) != e.ErrorCodes.end();
}

// Refusals the server gives for one row; anything else ends the undo.
std::string RowRefusal(const EKolvarIBError& e) {
    if (e.IsLockConflict() || Has(e, kolvar::isc::UpdateConflict))
        return "in gebruik op een andere werkplek";
    // Covers both directions: a row that others still refer to, and a row that itself refers to
    // one that is gone.
    if (Has(e, kolvar::isc::ForeignKey) || Has(e, kolvar::isc::ForeignKeyTargetDoesntExist))
        return "een verwijzing staat het niet toe";
    // Empty means that the error is not about this row; Write then raises it again.
    return {};
}

// A time as a TIMESTAMP column holds it, in steps of 100 us: the undo file holds
// what a later look at the row reads.
TKolvarDateTime AsStored(TKolvarDateTime t) {
    // Rounds down, also before the epoch, where % gives a negative rest: 1234567 becomes 1234500,
    // and -30 has rest 70 and becomes -100. Without this the journal would hold a finer time than
    // the column gives back, and a later undo would take the row for changed.
    const auto us = t.time_since_epoch().count();
    return TKolvarDateTime(std::chrono::microseconds(us - ((us % 100) + 100) % 100));
}

} // namespace

// The positions count in the file's columns, with -1 for a column the table does not have. Table
// points into the undo file, which must outlive this state. An id that is not in Now had no row
// when ReadCurrent looked.
struct TUndoApply::TTableState {
    const TUndoTable* Table = nullptr;
    int Key = -1, GemuteerdOp = -1, GemuteerdDoor = -1, Vervallen = -1;
    std::unordered_map<std::int64_t, TNow> Now;
};

// The time is taken once, so the rows of one undo carry the same stamp.
TUndoApply::TUndoApply(TKolvarDatabase& db, TIBTransaction& tr, const TUndoFile& file)
    : FDb(db), FTr(tr), FFile(file), FNow(AsStored(KolvarNow())) {}

TUndoApply::~TUndoApply() = default;

std::size_t TUndoApply::Rows() const {
    std::size_t n = 0;
    for (const TUndoTable& t : FFile.Tables)
        n += t.Rows.size();
    return n;
}

// Reads each table in a single pass and picks out the file's rows by id, instead of one query per
// row.
void TUndoApply::ReadCurrent() {
    // A second call starts afresh, with new versions.
    FTables.clear();
    for (const TUndoTable& t : FFile.Tables) {
        const auto known = kTables.find(t.Name);
        // This has to come before the SELECT below, which takes the table name as it stands in the
        // file.
        if (known == kTables.end() || known->second != t.Key)
            throw EUndoRefused("Het herstelbestand is beschadigd of bewerkt: de tabel " + t.Name +
                                   " hoort er niet in.",
                               "Bestand: " + FFile.Path.string());
        auto s = std::make_unique<TTableState>();
        s->Table = &t;
        for (std::size_t c = 0; c < t.Columns.size(); ++c) {
            if (t.Columns[c] == t.Key)
                s->Key = static_cast<int>(c);
            // Only articles record who changed them last, and when.
            if (t.Name == "ARTIKEL" && t.Columns[c] == "GEMUTEERDOP")
                s->GemuteerdOp = static_cast<int>(c);
            if (t.Name == "ARTIKEL" && t.Columns[c] == "GEMUTEERDDOOR_ID")
                s->GemuteerdDoor = static_cast<int>(c);
            if (t.Name == "ARTIKEL" && t.Columns[c] == "VERVALLEN")
                s->Vervallen = static_cast<int>(c);
        }
        std::unordered_map<std::int64_t, std::size_t> named;
        named.reserve(t.Rows.size());
        for (std::size_t i = 0; i < t.Rows.size(); ++i)
            named.emplace(t.Rows[i].Id, i);
        std::string text;
        // The record version is field 0, so column c of the file is field c + 1 here. Restore and
        // Remove put that version in their WHERE clause to notice a change made after this read.
        auto q = TKolvarIBSQL::CreateAndOpen(
            &FDb, &FTr, "SELECT T.RDB$RECORD_VERSION, T.* FROM " + t.Name + " T");
        std::vector<std::string> columns;
        for (int i = 1; i < q->FieldCount(); ++i)
            columns.push_back(q->Fields(i).Name());
        // Names and order must both match, because the texts are compared and split by position;
        // an added or moved column would make values land in the wrong place.
        if (columns != t.Columns || s->Key < 0)
            throw EUndoRefused("De tabel " + t.Name +
                                   " is veranderd sinds de run: haar kolommen zijn niet meer die "
                                   "van het herstelbestand.",
                               "Bestand: " + FFile.Path.string());
        s->Now.reserve(t.Rows.size());
        while (!q->Eof()) {
            const std::int64_t id = q->Fields(s->Key + 1).AsInt64();
            if (const auto row = named.find(id); row != named.end()) {
                text.clear();
                for (int i = 1; i < q->FieldCount(); ++i) {
                    if (i > 1)
                        text += '\t';
                    text += TUndoJournal::Encode(q->Fields(i).Value());
                }
                // The file's text is loaded only for rows that still exist, one at a time, and
                // just the outcome of the comparison is kept. A row that differs stays in the map,
                // so that PutBack can tell changed from gone.
                s->Now[id] = {q->Fields(0).AsInt64(),
                              text == FFile.Load(t, t.Rows[row->second]).After};
            }
            q->Next();
        }
        FTables.push_back(std::move(s));
    }
}

// Gives the text of a row as the table holds it after the undo's own write. It must follow what
// Restore, Reinsert and Remove store in the stamp columns and VERVALLEN: if the two differ,
// undoing this undo finds the row changed and refuses it. A position of -1 matches no column.
std::string TUndoApply::Stamped(const TTableState& s, std::string_view text, bool expired) const {
    const std::vector<std::string_view> f = TUndoJournal::Fields(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t c = 0; c < f.size(); ++c) {
        if (c)
            out += '\t';
        if (static_cast<int>(c) == s.GemuteerdOp)
            out += TUndoJournal::Encode(FNow);
        else if (static_cast<int>(c) == s.GemuteerdDoor)
            out += TUndoJournal::Encode(std::monostate{});
        else if (expired && static_cast<int>(c) == s.Vervallen)
            out += TUndoJournal::Encode(std::int64_t{1});
        else
            out += f[c];
    }
    return out;
}

void TUndoApply::Result(const TUndoTable& t, const TUndoRow& r, const TUndoRowText& x,
                        TUndoResult result, std::string reason) {
    if (OnRow)
        OnRow(TUndoRowResult{t, r, result, std::move(reason), x.Before, x.After});
}

std::vector<TKolvarValue> TUndoApply::Values(std::string_view text, std::size_t columns) {
    std::vector<TKolvarValue> v;
    v.reserve(columns);
    for (std::string_view f : TUndoJournal::Fields(text))
        v.push_back(TUndoJournal::Decode(f));
    // The statements pair values with columns by position, so a row that is short or long stops
    // the undo here.
    if (v.size() != columns)
        throw EKolvarexception("Het herstelbestand heeft een rij met het verkeerde aantal "
                               "waarden.");
    return v;
}

// Prepared statements are kept by their SQL text. Restore's text depends on which columns differ,
// so rows changed in the same columns share one statement.
TKolvarIBSQL& TUndoApply::Statement(const std::string& sql) {
    auto& st = FStatements[sql];
    if (!st)
        st = TKolvarIBSQL::CreateAndPrepare(&FDb, &FTr, sql);
    return *st;
}

// Turns a failure that concerns one row into a reason, and lets the others through to end the
// undo.
TUndoApply::TWritten TUndoApply::Write(TKolvarIBSQL& st, TKolvarValueRefs values, bool insert) {
    try {
        st.ExecQuery(values);
    } catch (const EKolvarIBError& e) {
        if (insert && (Has(e, kolvar::isc::UniqueKeyViolation) || Has(e, kolvar::isc::NoDup)))
            return {"bestaat weer"};
        std::string why = RowRefusal(e);
        if (why.empty())
            throw;
        // Remove needs to know that it was a reference that stopped the delete, since an article
        // can then be marked expired.
        return {std::move(why), Has(e, kolvar::isc::ForeignKey)};
    }
    // No error, but no row had both the key and the version: it was changed or deleted after
    // ReadCurrent.
    if (!insert && st.RowsAffected() == 0)
        return {"tijdens het herstel gewijzigd"};
    return {};
}

// A deleted row must still be absent and an added or updated one present and unchanged; otherwise
// it is only reported. A table that the file does not have is passed over.
void TUndoApply::PutBack(const TUndoStep& step) {
    for (const auto& s : FTables) {
        if (s->Table->Name != step.Table)
            continue;
        for (const TUndoRow& r : s->Table->Rows) {
            if (r.Op != step.Op)
                continue;
            const auto now = s->Now.find(r.Id);
            const bool present = now != s->Now.end();
            // Loaded for refused rows too, as Result passes on both sides.
            const TUndoRowText x = FFile.Load(*s->Table, r);
            if (r.Op == 'D') {
                if (present)
                    Result(*s->Table, r, x, TUndoResult::Refused, "bestaat weer");
                else
                    Reinsert(*s, r, x);
            } else if (!present) {
                if (r.Op == 'I')
                    Result(*s->Table, r, x, TUndoResult::AlreadyGone);
                else
                    Result(*s->Table, r, x, TUndoResult::Refused, "bestaat niet meer");
            } else if (!now->second.AsTheRunLeftIt) {
                Result(*s->Table, r, x, TUndoResult::Refused, "sinds de run gewijzigd");
            } else if (r.Op == 'U') {
                Restore(*s, r, x, now->second);
            } else {
                Remove(*s, r, x, now->second);
            }
            if (AfterRow)
                AfterRow();
        }
    }
}

// Sets only the columns that the run changed, plus the stamp columns. PutBack has established that
// the row still equals x.After, so comparing the two sides of the file is enough to find them.
void TUndoApply::Restore(TTableState& s, const TUndoRow& r, const TUndoRowText& x,
                         const TNow& now) {
    const TUndoTable& t = *s.Table;
    const std::vector<std::string_view> before = TUndoJournal::Fields(x.Before);
    const std::vector<std::string_view> current = TUndoJournal::Fields(x.After);
    if (before.size() != t.Columns.size() || current.size() != t.Columns.size())
        throw EKolvarexception("Het herstelbestand heeft een rij met het verkeerde aantal "
                               "waarden.");
    std::vector<TKolvarValue> values = Values(x.Before, t.Columns.size());
    std::string set;
    std::vector<const TKolvarValue*> refs;
    for (std::size_t c = 0; c < t.Columns.size(); ++c) {
        const bool stamp =
            static_cast<int>(c) == s.GemuteerdOp || static_cast<int>(c) == s.GemuteerdDoor;
        if (!stamp && before[c] == current[c])
            continue;
        // The number is taken before the value is added, so names and values run in step: two
        // changed columns A and B give "A = :P0, B = :P1", followed by the key and the version.
        set += (set.empty() ? "" : ", ") + t.Columns[c] + " = :P" + std::to_string(refs.size());
        if (static_cast<int>(c) == s.GemuteerdOp)
            values[c] = FNow;
        else if (static_cast<int>(c) == s.GemuteerdDoor)
            values[c] = std::monostate{};
        // Pointers into values stay good because it already has its full size and does not grow.
        refs.push_back(&values[c]);
    }
    // Both sides are equal and the table has no stamp columns: there is nothing to write, and an
    // UPDATE without columns would not be valid.
    if (set.empty())
        return Result(t, r, x, TUndoResult::PutBack);
    const TKolvarValue id = r.Id, version = now.Version;
    refs.push_back(&id);
    refs.push_back(&version);
    const TWritten w = Write(Statement("UPDATE " + t.Name + " SET " + set + " WHERE " + t.Key +
                                       " = :K AND RDB$RECORD_VERSION = :V"),
                             refs, false);
    if (!w.Refusal.empty())
        return Result(t, r, x, TUndoResult::Refused, w.Refusal);
    // For the new undo file the run's values are the before side and the restored ones the after
    // side.
    if (Journal)
        Journal->Add(t.Name, 'U', r.Id, x.After, Stamped(s, x.Before));
    Result(t, r, x, TUndoResult::PutBack);
}

// Tries a real delete first; only when a reference stops it, and only for ARTIKEL, does it fall
// back on marking the row expired.
void TUndoApply::Remove(TTableState& s, const TUndoRow& r, const TUndoRowText& x, const TNow& now) {
    const TUndoTable& t = *s.Table;
    const TKolvarValue id = r.Id, version = now.Version;
    const TKolvarValue* refs[] = {&id, &version};
    const TWritten w = Write(Statement("DELETE FROM " + t.Name + " WHERE " + t.Key +
                                       " = :K AND RDB$RECORD_VERSION = :V"),
                             refs, false);
    if (w.Refusal.empty()) {
        if (Journal)
            Journal->Add(t.Name, 'D', r.Id, x.After, {});
        return Result(t, r, x, TUndoResult::Removed);
    }
    if (!w.Referred)
        return Result(t, r, x, TUndoResult::Refused, w.Refusal);
    // Something refers to it.
    if (t.Name != "ARTIKEL")
        return Result(t, r, x, TUndoResult::Refused, "er wordt nog naar verwezen");
    std::string set = "VERVALLEN = 1";
    std::vector<const TKolvarValue*> refs2;
    if (s.GemuteerdOp >= 0) {
        set += ", GEMUTEERDOP = :P0";
        refs2.push_back(&FNow);
    }
    if (s.GemuteerdDoor >= 0)
        set += ", GEMUTEERDDOOR_ID = NULL";
    refs2.push_back(&id);
    refs2.push_back(&version);
    // The refused delete left the row as it was, so the version from ReadCurrent still holds.
    const TWritten expired = Write(Statement("UPDATE ARTIKEL SET " + set +
                                             " WHERE ARTIKEL_ID = :K AND RDB$RECORD_VERSION = :V"),
                                   refs2, false);
    if (!expired.Refusal.empty())
        return Result(t, r, x, TUndoResult::Refused, expired.Refusal);
    // An update and not a delete, built on x.After: apart from VERVALLEN and the stamps the row
    // keeps the run's values.
    if (Journal)
        Journal->Add(t.Name, 'U', r.Id, x.After, Stamped(s, x.After, true));
    Result(t, r, x, TUndoResult::ExpiredInstead, "er wordt nog naar verwezen");
}

// Writes all columns, the key included, so the row returns under its old id and references to that
// id fit again.
void TUndoApply::Reinsert(TTableState& s, const TUndoRow& r, const TUndoRowText& x) {
    const TUndoTable& t = *s.Table;
    std::vector<TKolvarValue> values = Values(x.Before, t.Columns.size());
    if (s.GemuteerdOp >= 0)
        values[s.GemuteerdOp] = FNow;
    if (s.GemuteerdDoor >= 0)
        values[s.GemuteerdDoor] = std::monostate{};
    std::string columns, params;
    std::vector<const TKolvarValue*> refs;
    for (std::size_t c = 0; c < t.Columns.size(); ++c) {
        columns += (c ? ", " : "") + t.Columns[c];
        params += (c ? ", :P" : ":P") + std::to_string(c);
        refs.push_back(&values[c]);
    }
    const TWritten w =
        Write(Statement("INSERT INTO " + t.Name + " (" + columns + ") VALUES (" + params + ")"),
              refs, true);
    if (!w.Refusal.empty())
        return Result(t, r, x, TUndoResult::Refused, w.Refusal);
    // The before side is empty, because for the new undo file this row did not exist.
    if (Journal)
        Journal->Add(t.Name, 'I', r.Id, {}, Stamped(s, x.Before));
    Result(t, r, x, TUndoResult::PutBack);
}
