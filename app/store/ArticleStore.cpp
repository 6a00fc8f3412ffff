/*
 * Holds the articles of one source in memory, lets the caller change or add them one at a time,
 * and queues the results for batched writing. Open reads the rows into FStored by number, Lookup
 * or Append makes one current, and fields are read and set through TArticleField. Post packs the
 * current article into the queue and back into FStored, so later lookups see it without a new
 * read. FState guards that order: Edit needs a found article, and Post needs Edit or Append. Flush
 * sends the queue; Lookup calls it when needed, and Open, Close and ExpireNotWritten call it
 * before they go on.
 */
#include "ArticleStore.h"

#include "ArticleStoreInternal.h"
#include "ChangeList.h"

#include "KolvarDatamodel.h"
#include "KolvarErrors.h"
#include "KolvarProcs.h"

#include <algorithm>
#include <optional>

using articlestore::kArticleRowsPerStatement;
using articlestore::kClass;

namespace {

// Names come in upper case and in the order of the data model. Blob fields are left out for
// ARTIKEL and kept for INKOOP.
std::vector<std::string> TableColumns(const TKolvarDatamodel* model, const char* table,
                                      bool withBlobs) {
    KolvarAssert(model != nullptr, kClass, ".Create: aDataModel mag niet nil zijn.");
    const TEntity* entity = model->Model().Entities.FindByName(table);
    KolvarAssert(entity != nullptr, kClass,
                 std::string(".Create: ") + table + " niet gevonden in datamodel.");
    std::vector<std::string> cols;
    for (const auto& f : entity->Fields)
        if (withBlobs || !f->IsBlob())
            cols.push_back(UpperCaseAscii(f->FieldName));
    return cols;
}

} // namespace

// ---------------------------------------------------------------- TArticleField

const TKolvarSQLVar& TArticleField::Known() const {
    const TArticleStore& s = *FStore;
    KolvarAssert(s.FState != TArticleStore::TState::None, kClass,
                 ".FieldByName: er is geen huidig artikel.");
    // A column that was neither read nor assigned is empty in FCurrent whatever the database
    // holds, so reading it is refused rather than answered with null. A new article has no stored
    // values to miss, so there every column may be read.
    if (s.FState != TArticleStore::TState::Insert && !s.FAssigned[FIndex] &&
        s.FReadIndex[FIndex] < 0)
        KolvarAssert(false, kClass,
                     ".FieldByName: " + s.FCurrent[FIndex].Name() + " is niet ingelezen.");
    return s.FCurrent[FIndex];
}

// Every setter and Clear pass through here. The column is marked even when the new value equals
// the old one, and the mark puts it in the mask that Post builds, so Clear writes a null instead
// of leaving the column out.
TKolvarSQLVar& TArticleField::Assign() {
    TArticleStore& s = *FStore;
    KolvarAssert(s.FState == TArticleStore::TState::Edit ||
                     s.FState == TArticleStore::TState::Insert,
                 kClass, ".FieldByName: het artikel wordt niet bewerkt.");
    s.FAssigned[FIndex] = true;
    return s.FCurrent[FIndex];
}

bool TArticleField::IsNull() const {
    return Known().IsNull();
}
int TArticleField::AsInteger() const {
    return Known().AsInteger();
}
std::string TArticleField::AsString() const {
    return Known().AsString();
}
TCurrency TArticleField::AsCurrency() const {
    return Known().AsCurrency();
}
void TArticleField::Clear() {
    Assign().Clear();
}
void TArticleField::SetAsInteger(int v) {
    Assign().SetAsInteger(v);
}
void TArticleField::SetAsDouble(double v) {
    Assign().SetAsDouble(v);
}
void TArticleField::SetAsString(const std::string& v) {
    Assign().SetAsString(v);
}
void TArticleField::SetAsCurrency(TCurrency v) {
    Assign().SetAsCurrency(v);
}
void TArticleField::SetAsDateTime(TKolvarDateTime v) {
    Assign().SetAsDateTime(v);
}

// ---------------------------------------------------------------- TArticleStore

const std::vector<std::string>& TArticleStore::ReadColumns() {
    // Read for every article. Columns outside this list cannot be read from a found article until
    // they are assigned.
    static const std::vector<std::string> columns = {
        "ARTIKEL_ID",    "NUMMER",       "AFWIJKENDEVERKOOPPRIJS", "FACTOR",         "BTW_ID",
        "STAFFELKOP_ID", "ADRESBOEK_ID", "VERKOOPOMSCHRIJVING",    "VERKOOPEENHEID", "BARCODE"};
    return columns;
}

// Read in addition only with a change list, which needs the old values. VERVALLEN is among them,
// so without a change list the stored rows do not hold it.
const std::vector<std::string>& TArticleStore::ChangeColumns() {
    static const std::vector<std::string> columns = {
        "INKOOPOMSCHRIJVING", "INKOOPPRIJS", "VERKOOPPRIJS", "VERVALLEN",
        "INKOOPEENHEID",      "LEVERANCIER", "REGNUMMERBRD"};
    return columns;
}

bool TArticleStore::IsBookkeepingColumn(const std::string& name) {
    // The change time and user, and the mark of this run's deviating prices,
    // which the run clears before it sets it again.
    return name == "GEMUTEERDOP" || name == "GEMUTEERDDOOR_ID" || name == "ISGEWIJZIGD";
}

// FCurrent, FAssigned, FFields and the article writer's columns share one index, so their order
// must stay the same.
TArticleStore::TArticleStore(TKolvarDatabase* aDatabase, TIBTransaction* aTransaction,
                             const TKolvarDatamodel* aDataModel)
    : FDatabase(aDatabase), FTransaction(aTransaction) {
    const std::vector<std::string> cols = TableColumns(aDataModel, "ARTIKEL", false);
    FArticles = std::make_unique<TKolvarBatchWriter>(aDatabase, aTransaction, "ARTIKEL",
                                                     "ARTIKEL_ID", cols, kArticleRowsPerStatement);
    FPurchases =
        std::make_unique<TKolvarBatchWriter>(aDatabase, aTransaction, "INKOOP", "INKOOP_ID",
                                             TableColumns(aDataModel, "INKOOP", true), 80);
    FIdColumn = FArticles->ColumnIndex("ARTIKEL_ID");
    FNummerColumn = FArticles->ColumnIndex("NUMMER");
    // Builds the read indexes for a store without a change list; a caller may set one later, as
    // long as no source is open.
    SetChangeList(nullptr);
    for (const std::string& c : cols)
        FCurrent.emplace_back(c);
    FAssigned.assign(cols.size(), false);
    // Sized once, because FieldByName hands out references into this vector. Each field also
    // points back to this store, which therefore has to stay at its address.
    FFields.resize(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
        FFields[i].FStore = this;
        FFields[i].FIndex = static_cast<int>(i);
        FFieldIndex.emplace(cols[i], static_cast<int>(i));
    }
    // Sending is the caller's business only through these hooks.
    FArticles->AfterStatement = [this] {
        // The hook is looked up at each statement, so a caller can set or replace it after
        // construction, for both writers.
        if (AfterStatement)
            AfterStatement();
    };
    FPurchases->AfterStatement = FArticles->AfterStatement;
}

TArticleStore::~TArticleStore() = default;

long long TArticleStore::StatementsSent() const {
    return FArticles->StatementsSent() + FPurchases->StatementsSent();
}

void TArticleStore::SetRowsWritten(TKolvarBatchWriter::TRowWritten articles,
                                   TKolvarBatchWriter::TRowWritten purchases) {
    FArticles->AfterRow = std::move(articles);
    FPurchases->AfterRow = std::move(purchases);
}

// Refused while a source is open: the rows in FStored are packed in the order of FReadColumns and
// could not be unpacked correctly under another list.
void TArticleStore::SetChangeList(TChangeList* changes) {
    KolvarAssert(!Active(), kClass, ".SetChangeList: er is een bron geopend.");
    FChanges = changes;
    FReadColumns = ReadColumns();
    if (changes)
        FReadColumns.insert(FReadColumns.end(), ChangeColumns().begin(), ChangeColumns().end());
    const std::vector<std::string>& cols = FArticles->Columns();
    // FReadIndex leads from a writer column to its place in a read row, or -1 when it is not read;
    // FReadWriterColumn leads back. NUMMER is second in the read list, so
    // FReadIndex[FNummerColumn] is 1.
    FReadIndex.assign(cols.size(), -1);
    FReadWriterColumn.assign(FReadColumns.size(), -1);
    for (size_t i = 0; i < FReadColumns.size(); ++i) {
        const int c = FArticles->ColumnIndex(FReadColumns[i]);
        KolvarAssert(c >= 0, kClass,
                     ".Create: " + FReadColumns[i] + " ontbreekt in het datamodel.");
        FReadIndex[c] = static_cast<int>(i);
        FReadWriterColumn[i] = c;
    }
    FInkoopColumn = FArticles->ColumnIndex("INKOOPPRIJS");
    FVerkoopColumn = FArticles->ColumnIndex("VERKOOPPRIJS");
    FVerkoopOmschrColumn = FArticles->ColumnIndex("VERKOOPOMSCHRIJVING");
    FInkoopOmschrColumn = FArticles->ColumnIndex("INKOOPOMSCHRIJVING");
    FAfwijkendColumn = FArticles->ColumnIndex("AFWIJKENDEVERKOOPPRIJS");
    // Marks the read columns other than prices and bookkeeping.
    FCompared.assign(cols.size(), false);
    for (size_t i = 0; i < cols.size(); ++i)
        FCompared[i] = FReadIndex[i] >= 0 && !IsBookkeepingColumn(cols[i]) &&
                       static_cast<int>(i) != FInkoopColumn &&
                       static_cast<int>(i) != FVerkoopColumn;
}

// Drops queued rows without sending them, which is why Close flushes first. FLastOrigin must go
// together with FOriginText, since it holds an offset into that text.
void TArticleStore::Reset() {
    FBron = -1;
    FExpiryKnown = false;
    FExpiryCandidates.clear();
    FWrittenIds.clear();
    FStored.clear();
    FWaiting.clear();
    FRepeated.clear();
    FBeforeRun.clear();
    FArticleOps.clear();
    FPurchaseOps.clear();
    FReservations = 0;
    FOriginLists.clear();
    FOriginText.clear();
    FLastOrigin.reset();
    FState = TState::None;
}

// Opening the source that is already open keeps the rows in memory and only sends the queue;
// another source closes the current one first.
void TArticleStore::Open(int bron) {
    if (FBron == bron) {
        Flush();
        return;
    }
    Close();
    auto q = TKolvarIBSQL::CreateAndPrepare(FDatabase, FTransaction, [this] {
        std::string sql = "SELECT ";
        // "SELECT " is 7 characters long, so the comma is left out only before the first column.
        for (const std::string& c : FReadColumns)
            sql += (sql.size() > 7 ? ", " : "") + c;
        // VERVALLEN is selected once more at the end, because the read list has it only with a
        // change list. Its field index is the length of that list: 10 without a change list, 17
        // with one.
        return sql + ", VERVALLEN FROM ARTIKEL WHERE BRON=:BRON";
    }());
    q->Params(0).SetAsInteger(bron);
    q->ExecQuery();
    const int n = static_cast<int>(FReadColumns.size());
    const int nummer = FReadIndex[FNummerColumn];
    while (!q->Eof()) {
        // As VERVALLEN<>1 selects: an empty VERVALLEN is left alone.
        if (!q->Fields(n).IsNull() && q->Fields(n).AsInteger() != 1)
            FExpiryCandidates.push_back({q->Fields(FReadIndex[FIdColumn]).AsInteger(),
                                         q->Fields(nummer).IsNull()
                                             ? std::nullopt
                                             : std::optional<int>(q->Fields(nummer).AsInteger())});
        // A row without a number cannot be looked up, but it has already been taken as an expiry
        // candidate above.
        if (!q->Fields(nummer).IsNull()) {
            // As a lookup by number would: the first of duplicates.
            auto [it, added] = FStored.try_emplace(q->Fields(nummer).AsInteger());
            if (added)
                it->second = TPackedRow::Pack(n, [&](std::size_t i) -> const TKolvarValue& {
                    return q->Fields(static_cast<int>(i)).Value();
                });
        }
        q->Next();
    }
    // Set only after the last row, so a read that throws does not leave the source marked as open.
    FBron = bron;
    FExpiryKnown = true;
}

// Marks as expired each candidate whose id was not written since the read. With candidates 10, 11
// and 12 of which 11 was written, 10 and 12 are marked and the result is 2. It works once per
// read; a second call fails the assertion.
int TArticleStore::ExpireNotWritten() {
    KolvarAssert(FExpiryKnown, kClass,
                 ".ExpireNotWritten: de bron is sinds het lezen al eens afgesloten.");
    // Queued articles go first, so they are not taken for unwritten ones. It also leaves the
    // writer to start with the marks alone, which the places used below depend on.
    Flush();
    const int vervallen = FArticles->ColumnIndex("VERVALLEN");
    std::vector<const TExpiryCandidate*> marks;
    for (const TExpiryCandidate& c : FExpiryCandidates)
        if (!FWrittenIds.count(c.Id))
            marks.push_back(&c);
    for (const TExpiryCandidate* c : marks) {
        // Only the id and VERVALLEN are filled; the mask keeps the empty values of the other
        // columns out of the update.
        std::vector<TKolvarValue> v(FArticles->Columns().size());
        v[FIdColumn] = std::int64_t{c->Id};
        v[vervallen] = std::int64_t{1};
        FArticles->AddUpdate(std::move(v), std::uint64_t{1} << vervallen);
    }
    // Returns the places, counted in the order of adding, of the rows that were held back. Those
    // are set to null in marks, so they reach neither the change list nor the stored rows.
    const std::vector<int> held = FArticles->Flush();
    const int vervallenRead = FReadIndex[vervallen];
    if (FChanges || vervallenRead >= 0) {
        for (int place : held)
            marks[static_cast<size_t>(place)] = nullptr;
        const int idRead = FReadIndex[FIdColumn];
        for (const TExpiryCandidate* c : marks) {
            // The stored article of its number, when it is this one and not an
            // earlier row with the same number.
            const auto it = c && c->Nummer ? FStored.find(*c->Nummer) : FStored.end();
            if (it == FStored.end())
                continue;
            it->second.Unpack(FRow);
            std::vector<TKolvarValue>& row = FRow;
            const auto* id = std::get_if<std::int64_t>(&row[idRead]);
            if (!id || *id != c->Id)
                continue;
            // Follows the writer's column order, while row follows the read order, so the values
            // are moved over through FReadIndex.
            std::vector<TKolvarValue> after(FArticles->Columns().size());
            for (size_t i = 0; i < after.size(); ++i)
                if (FReadIndex[i] >= 0)
                    after[i] = row[FReadIndex[i]];
            after[vervallen] = std::int64_t{1};
            if (FChanges) {
                TArticleChange change =
                    Change(it->first, &row, after, std::uint64_t{1} << vervallen);
                change.Kind = TChangeKind::Vervallen;
                FChanges->Add(std::move(change));
            }
            // Later lookups in this source see the article as the database has it.
            if (vervallenRead >= 0) {
                row[vervallenRead] = std::int64_t{1};
                it->second = TPackedRow::Pack(
                    row.size(), [&](std::size_t i) -> const TKolvarValue& { return row[i]; });
            }
        }
    }
    // The nulled entries still count in marks.size(), so they are subtracted: 5 marks with 1 held
    // gives 4.
    const int marked = static_cast<int>(marks.size() - held.size());
    // What a later call could mark is known again only from a new read.
    FExpiryCandidates.clear();
    FExpiryKnown = false;
    return marked;
}

// For these numbers Post keeps the row as it was before their first change. Call it after Open,
// because closing a source clears the set.
void TArticleStore::KeepBeforeRun(const std::vector<int>& nummers) {
    KolvarAssert(Active(), kClass, ".KeepBeforeRun: de bron is niet geopend.");
    FRepeated.insert(nummers.begin(), nummers.end());
}

void TArticleStore::Close() {
    Flush();
    Reset();
}

// A null pointer empties every column, as Append needs. Columns that were not read are emptied
// too. FRow is shared scratch space that the next Unpack overwrites.
void TArticleStore::LoadCurrent(const TPackedRow* stored) {
    if (stored)
        stored->Unpack(FRow);
    for (size_t i = 0; i < FCurrent.size(); ++i) {
        const int r = FReadIndex[i];
        if (stored && r >= 0)
            FCurrent[i].SetValue(FRow[r]);
        else
            FCurrent[i].Clear();
    }
    FAssigned.assign(FCurrent.size(), false);
}

bool TArticleStore::Lookup(int nummer) {
    KolvarAssert(Active(), kClass, ".Lookup: de bron is niet geopend.");
    // A number with a change still waiting is sent before it is made current again, and a full
    // queue is sent here as well. The search comes afterwards, so no iterator is held across
    // Flush.
    if (FWaiting.count(nummer) || Pending() >= kFlushRows)
        Flush();
    auto it = FStored.find(nummer);
    if (it == FStored.end()) {
        // Leaves no current article, so reading a field fails instead of giving values of the
        // previous one.
        FState = TState::None;
        return false;
    }
    LoadCurrent(&it->second);
    FState = TState::Browse;
    return true;
}

void TArticleStore::Append() {
    KolvarAssert(Active(), kClass, ".Append: de bron is niet geopend.");
    LoadCurrent(nullptr);
    FState = TState::Insert;
    // New articles are numbered 0, 1, 2 in order of Append. A cancelled one keeps its number, so
    // the series can have gaps.
    FCurrentReservation = FReservations++;
}

// Clears the marks so that the next Post writes only what is set from here on. It may also follow
// a Post directly, but assigned columns that are not read then become unreadable again.
void TArticleStore::Edit() {
    KolvarAssert(FState == TState::Browse, kClass, ".Edit: er is geen gevonden artikel.");
    FAssigned.assign(FCurrent.size(), false);
    FState = TState::Edit;
}

// The name must be in upper case, as in the index. The field belongs to a column and not to one
// article, so the reference stays usable after the next Lookup.
TArticleField& TArticleStore::FieldByName(std::string_view name) {
    const auto it = FFieldIndex.find(name);
    if (it == FFieldIndex.end())
        throw EKolvarexception("Field " + std::string(name) + " not found");
    return FFields[it->second];
}

void TArticleStore::Post() {
    KolvarAssert(FState == TState::Edit || FState == TState::Insert, kClass,
                 ".Post: het artikel wordt niet bewerkt.");
    const bool isNew = FState == TState::Insert;
    KolvarAssert(!FCurrent[FNummerColumn].IsNull(), kClass, ".Post: NUMMER ontbreekt.");
    const int nummer = FCurrent[FNummerColumn].AsInteger();
    const auto current = [this](std::size_t i) -> const TKolvarValue& {
        return FCurrent[i].Value();
    };
    TArticleOp op{isNew,
                  isNew ? FCurrentReservation : -1,
                  nummer,
                  0,
                  TPackedRow::Pack(FCurrent.size(), current),
                  0,
                  {},
                  KeepOrigin()};
    // The mask has 64 bits, one for each column index, so an index must stay below 64.
    for (size_t i = 0; i < FCurrent.size(); ++i)
        if (FAssigned[i])
            op.Mask |= std::uint64_t{1} << i;
    auto& stored = FStored[nummer];
    // Only the first Post of such a number keeps the old row, and a new article has none to keep.
    // The masks of all its posts are combined: column 3 first and column 5 later gives 8 + 32 =
    // 40. This has to come before the move below, which empties the stored row.
    if (FChanges && FRepeated.count(nummer)) {
        auto [before, first] = FBeforeRun.try_emplace(nummer);
        if (first && !isNew) {
            stored.Unpack(FRow);
            before->second.Row = TPackedRow::Pack(
                FRow.size(), [&](std::size_t i) -> const TKolvarValue& { return FRow[i]; });
        }
        before->second.Mask |= op.Mask;
    }
    // The old row is moved rather than copied, as the next statement replaces it anyway.
    if (!isNew)
        op.Before = std::move(stored);
    stored = PackStored(current);
    FArticleOps.push_back(std::move(op));
    // Makes the next Lookup of this number flush first.
    FWaiting.insert(nummer);
    FState = TState::Browse;
}

void TArticleStore::Cancel() {
    // Restores the values from the stored row, found by the current NUMMER, so an edit must leave
    // that number as it was. A cancelled new article has no stored row and leaves no current
    // article.
    if (FState == TState::Edit)
        LoadCurrent(&FStored.at(FCurrent[FNummerColumn].AsInteger()));
    if (FState == TState::Insert)
        FState = TState::None;
    else if (FState == TState::Edit)
        FState = TState::Browse;
}

// Ties the row to the last queued article by its place, because a new article may not have an id
// yet: after three queued articles the place is 2 and the id is 0. It must therefore directly
// follow Post, before another Lookup or a Flush.
void TArticleStore::AddPurchaseRow(int aantal, TCurrency price) {
    KolvarAssert(FState == TState::Browse && !FArticleOps.empty() &&
                     FArticleOps.back().Nummer == FCurrent[FNummerColumn].AsInteger(),
                 kClass, ".AddPurchaseRow: er is geen zojuist opgeslagen artikel.");
    FPurchaseOps.push_back(
        {static_cast<int>(FArticleOps.size()) - 1, 0, aantal, price, KeepOrigin()});
}

// For an article whose id is known: the place is -1 and no current article is needed.
void TArticleStore::AddPurchaseRowFor(int artikelId, int aantal, TCurrency price) {
    FPurchaseOps.push_back({-1, artikelId, aantal, price, KeepOrigin()});
}

// Keeps the input line behind a queued row, for both Post and the purchase rows. Successive rows
// from the same line share one stored text. The reference holds an offset and a size, because
// FOriginText can move in memory as it grows.
TArticleStore::TOriginRef TArticleStore::KeepOrigin() {
    const std::string_view kept =
        FLastOrigin ? std::string_view(FOriginText).substr(FLastOrigin->Offset, FLastOrigin->Size)
                    : std::string_view();
    if (FLastOrigin && FLastOrigin->Line == Origin.Line &&
        FOriginLists[FLastOrigin->List] == Origin.List && kept == Origin.Text)
        return *FLastOrigin;
    // Each list name is stored once and referred to by index.
    auto list = std::find(FOriginLists.begin(), FOriginLists.end(), Origin.List);
    if (list == FOriginLists.end())
        list = FOriginLists.insert(list, Origin.List);
    // Offsets and sizes are 32 bits wide, so the queue's text may not pass 4,294,967,295 bytes.
    KolvarAssert(FOriginText.size() + Origin.Text.size() <= UINT32_MAX, kClass,
                 ".Post: te veel regeltekst in de wachtrij.");
    const TOriginRef r{static_cast<int>(list - FOriginLists.begin()), Origin.Line,
                       static_cast<std::uint32_t>(FOriginText.size()),
                       static_cast<std::uint32_t>(Origin.Text.size())};
    // Appended after the offset was taken from the old size, so the reference points at the start
    // of this line.
    FOriginText += Origin.Text;
    FLastOrigin = r;
    return r;
}
