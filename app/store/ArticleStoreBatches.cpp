// Sending what waits: here identifiers are drawn, refusals get their reasons and
// the change list learns what the database made of each row.
#include "ArticleStore.h"

#include "ArticleStoreInternal.h"
#include "ChangeList.h"

#include "KolvarDbErrors.h"
#include "KolvarErrors.h"
#include "NewIds.h"

#include <algorithm>
#include <cmath>
#include <optional>

using articlestore::kArticleRowsPerStatement;
using articlestore::kClass;

namespace {

const char* const kNoIdentifier = "er is geen nieuw id beschikbaar";

// The rows of a batch go to the writer a few statements' worth at a time, so
// that few of them wait there unpacked; the statements are the same.
constexpr int kArticleRowsPerPart = 10 * kArticleRowsPerStatement;

} // namespace

// Articles go before purchase rows because those need two results of FlushArticles: which articles
// were written, and the identifiers it put in FArticleOps. The queues and FOriginText are cleared
// only afterwards, since purchase rows point into FArticleOps by index and refusals still cut
// their line out of FOriginText. The state ends as None, so no article is current after a batch
// has gone.
void TArticleStore::Flush() {
    // Reservations alone are enough to go on: a batch in which each new article was cancelled has
    // no rows, but its identifiers must still be drawn.
    if (FArticleOps.empty() && FPurchaseOps.empty() && FReservations == 0)
        return;
    std::vector<bool> written(FArticleOps.size(), false);
    FlushArticles(written);
    FlushPurchaseRows(written);
    FArticleOps.clear();
    FPurchaseOps.clear();
    FWaiting.clear();
    FReservations = 0;
    FOriginText.clear();
    FLastOrigin.reset();
    FState = TState::None;
}

void TArticleStore::FlushArticles(std::vector<bool>& written) {
    // Drawn for every new article the lines began, stored or not, so that the
    // identifiers come out as drawing them one by one would give them.
    const int first =
        FReservations > 0 ? NewIdsOrMessage(*FDatabase, "ARTIKEL", FReservations, FTransaction) : 0;
    // Dropped articles never reach the writer, so a place in the writer can differ from the index
    // in FArticleOps; this list translates between the two.
    std::vector<int> sent; // writer place -> op
    std::vector<TKolvarRefusedRow> refused;
    const auto send = [&] {
        // The writer numbers refused rows within one send, while sent runs over the whole batch.
        // With 250 rows in sent and 50 of them pending, from is 200, so refused place 3 becomes
        // 203.
        const int from = static_cast<int>(sent.size()) - FArticles->Pending();
        for (TKolvarRefusedRow r : FArticles->FlushWithReasons()) {
            r.Place += from;
            refused.push_back(r);
        }
    };
    for (size_t i = 0; i < FArticleOps.size(); ++i) {
        TArticleOp& op = FArticleOps[i];
        if (op.IsNew) {
            if (first < 0) {
                // Lookups must no longer find this number. Its entry in written stays false, so
                // the purchase rows queued for it are skipped as well.
                FStored.erase(op.Nummer);
                if (OnNewArticleDropped)
                    OnNewArticleDropped();
                Refused(op.Origin, false, kNoIdentifier);
                continue;
            }
            std::vector<TKolvarValue>& values = FArticles->QueueInsert();
            op.Values.Unpack(values);
            // With first 501, reservation 2 gets 503, whatever happened to reservations 0 and 1; a
            // cancelled article leaves a gap.
            op.Id = first + op.Reservation;
            values[FIdColumn] = op.Id;
            // Stored before the database has answered, now that the row has its identifier; a
            // refusal takes it out again below.
            FStored[op.Nummer] =
                PackStored([&](int c) -> const TKolvarValue& { return values[c]; });
        } else {
            std::vector<TKolvarValue>& values = FArticles->QueueUpdate(op.Mask);
            op.Values.Unpack(values);
            op.Id = std::get<std::int64_t>(values[FIdColumn]);
        }
        // Provisional: true means handed to the writer. The loop over the refused rows sets it
        // back to false before the purchase rows look at it.
        written[i] = true;
        // Only existing articles count here, because the expiry candidates were all read when the
        // source was opened and a new article can't be among them.
        if (!op.IsNew)
            FWrittenIds.insert(static_cast<int>(op.Id));
        sent.push_back(static_cast<int>(i));
        if (FArticles->Pending() >= kArticleRowsPerPart)
            send();
    }
    send();
    // Before the refused rows' stored values are put back: the list holds each
    // article against the values it had.
    if (FChanges) {
        // A copy, because written still shows refused rows as true here. Clearing them in the loop
        // below would be too late: that loop moves op.Before away, and RecordChanges needs it.
        std::vector<bool> outcome = written;
        for (const TKolvarRefusedRow& r : refused)
            outcome[sent[r.Place]] = false;
        RecordChanges(outcome);
    }
    // Undoes what was assumed while queueing: a refused new article disappears from FStored, and a
    // refused change gets its old stored columns back, so later lines see what the database still
    // holds.
    for (const TKolvarRefusedRow& r : refused) {
        TArticleOp& op = FArticleOps[sent[r.Place]];
        written[sent[r.Place]] = false;
        if (!op.IsNew)
            FWrittenIds.erase(static_cast<int>(op.Id));
        if (op.IsNew)
            FStored.erase(op.Nummer);
        else
            FStored[op.Nummer] = std::move(op.Before);
        if (OnRefused)
            OnRefused();
        Refused(op.Origin, false, RefusalReason(r.Code));
    }
}

namespace {

std::optional<TCurrency> AsCurrency(const TKolvarValue& v) {
    if (const auto* c = std::get_if<TCurrency>(&v))
        return *c;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return TCurrency::FromRaw(*n * 10000);
    if (const auto* d = std::get_if<double>(&v))
        return TCurrency::FromRaw(std::llround(*d * 10000));
    return std::nullopt;
}

// Values of one type are compared directly. Otherwise both must convert to an amount: whole number
// 5 equals amount 5.0000, as both are raw 50000, but null never equals 0.
bool SameValue(const TKolvarValue& a, const TKolvarValue& b) {
    if (a.index() == b.index())
        return a == b;
    // A whole number written where the database keeps an amount, or the reverse.
    const auto x = AsCurrency(a), y = AsCurrency(b);
    return x && y && *x == *y;
}

} // namespace

// The two rows are laid out differently: before follows FReadColumns, after follows the writer
// columns, and FReadIndex leads from the second to the first. A null before means a new article,
// whose old prices stay unset and whose other columns are not compared.
TArticleChange TArticleStore::Change(int nummer, const std::vector<TKolvarValue>* before,
                                     const std::vector<TKolvarValue>& after,
                                     std::uint64_t mask) const {
    TArticleChange c;
    c.Bron = FBron;
    c.Nummer = nummer;
    const auto old = [&](int column) -> const TKolvarValue* {
        return before && FReadIndex[column] >= 0 ? &(*before)[FReadIndex[column]] : nullptr;
    };
    const auto text = [&](int column) {
        const auto* s = std::get_if<std::string>(&after[column]);
        return s ? *s : std::string();
    };
    c.Omschrijving = text(FVerkoopOmschrColumn);
    if (c.Omschrijving.empty())
        c.Omschrijving = text(FInkoopOmschrColumn);
    if (before) {
        // Dereferenced without a check, so both price columns must be among the columns read while
        // changes are recorded.
        c.InkoopOud = AsCurrency(*old(FInkoopColumn));
        c.VerkoopOud = AsCurrency(*old(FVerkoopColumn));
        const TKolvarValue* own = old(FAfwijkendColumn);
        c.EigenVerkoopprijs = own && AsCurrency(*own) == TCurrency::FromRaw(10000);
    }
    c.InkoopNieuw = AsCurrency(after[FInkoopColumn]);
    c.VerkoopNieuw = AsCurrency(after[FVerkoopColumn]);
    // Bit i of mask stands for writer column i, so mask 5 compares columns 0 and 2 only. The mask
    // has room for 64 columns, and each column marked in FCompared must have a place in
    // FReadIndex.
    if (before)
        for (size_t i = 0; i < after.size(); ++i)
            if (FCompared[i] && (mask >> i & 1) && !SameValue((*before)[FReadIndex[i]], after[i]))
                c.AndereKolommen.Add(FArticles->Columns(), i);
    return c;
}

// Runs through every op, including dropped and refused ones, which are listed as Geweigerd with
// the values they would have written.
void TArticleStore::RecordChanges(const std::vector<bool>& written) {
    for (size_t i = 0; i < FArticleOps.size(); ++i) {
        const TArticleOp& op = FArticleOps[i];
        op.Values.Unpack(FAfter);
        // A line of an article listed before: held against the article as the run
        // found it, with every column its lines set, so that its lines together
        // show what the run did.
        const auto before = !op.IsNew && written[i] ? FBeforeRun.find(op.Nummer) : FBeforeRun.end();
        const bool againstRun = before != FBeforeRun.end() && before->second.Row;
        if (againstRun)
            before->second.Row->Unpack(FBefore);
        else if (!op.IsNew)
            op.Before.Unpack(FBefore);
        // The wider mask matters when line one changes a column and line two leaves it alone:
        // after holds the whole row, so the entry for line two still shows that column as changed.
        TArticleChange c = Change(op.Nummer, op.IsNew ? nullptr : &FBefore, FAfter,
                                  againstRun ? before->second.Mask : op.Mask);
        c.AgainstBeforeRun = againstRun;
        if (!written[i])
            c.Kind = TChangeKind::Geweigerd;
        else if (op.IsNew)
            c.Kind = TChangeKind::Nieuw;
        else if (c.PriceChanged() || !c.AndereKolommen.empty())
            c.Kind = TChangeKind::Gewijzigd;
        else if (againstRun)
            c.Kind = TChangeKind::Ongewijzigd; // undoes what an earlier line listed
        else
            continue; // listed with the values it had
        FChanges->Add(std::move(c));
    }
}

// Keeps the rows whose article was written or was already in the database, and draws identifiers
// for just those, so a skipped row uses none up. The pointers in rows stay valid only while
// FPurchaseOps is not added to.
void TArticleStore::FlushPurchaseRows(const std::vector<bool>& articleWritten) {
    std::vector<const TPurchaseOp*> rows;
    for (const TPurchaseOp& p : FPurchaseOps)
        if (p.ArticleOp < 0 || articleWritten[p.ArticleOp])
            rows.push_back(&p);
    if (rows.empty())
        return;
    const int first =
        NewIdsOrMessage(*FDatabase, "INKOOP", static_cast<int>(rows.size()), FTransaction);
    if (first < 0) {
        // As a purchase row without an identifier of its own: not written, one error each.
        for (const TPurchaseOp* p : rows) {
            if (OnRefused)
                OnRefused();
            Refused(p->Origin, true, kNoIdentifier);
        }
        return;
    }
    const int cId = FPurchases->ColumnIndex("INKOOP_ID");
    const int cArtikel = FPurchases->ColumnIndex("ARTIKEL_ID");
    const int cAantal = FPurchases->ColumnIndex("AANTAL");
    const int cPrijs = FPurchases->ColumnIndex("INKOOPPRIJS");
    KolvarAssert(cId >= 0 && cArtikel >= 0 && cAantal >= 0 && cPrijs >= 0, kClass,
                 ".Flush: INKOOP mist kolommen in het datamodel.");
    for (size_t i = 0; i < rows.size(); ++i) {
        const TPurchaseOp& p = *rows[i];
        std::vector<TKolvarValue>& v = FPurchases->QueueInsert();
        std::fill(v.begin(), v.end(), TKolvarValue{});
        v[cId] = std::int64_t{first + static_cast<int>(i)};
        // The Id of a queued article is filled in by FlushArticles, so that must have run first.
        v[cArtikel] = p.ArticleOp < 0 ? std::int64_t{p.ArtikelId} : FArticleOps[p.ArticleOp].Id;
        v[cAantal] = std::int64_t{p.Aantal};
        v[cPrijs] = p.Price;
    }
    // All rows go in a single flush, in the order of rows, so Place is an index into rows without
    // the shift the articles need.
    for (const TKolvarRefusedRow& r : FPurchases->FlushWithReasons()) {
        if (OnRefused)
            OnRefused();
        Refused(rows[r.Place]->Origin, true, RefusalReason(r.Code));
    }
}

// Copies the list name and line text only when somebody listens. Must be called before Flush
// clears FOriginText, because the origin holds just an offset and size into it.
void TArticleStore::Refused(const TOriginRef& origin, bool purchase, const std::string& reason) {
    if (OnRowRefused)
        OnRowRefused({{FOriginLists[origin.List], origin.Line,
                       FOriginText.substr(origin.Offset, origin.Size)},
                      purchase,
                      reason});
}

std::string TArticleStore::RefusalReason(std::int64_t code) {
    switch (DbRefusal(code)) {
    case TDbRefusal::RowInUse:
        return "een artikel dat op een andere werkplek wordt bewerkt";
    case TDbRefusal::CheckConstraint:
        return "de database weigert een waarde (controleregel van de tabel)";
    case TDbRefusal::MissingReference:
        return "verwijst naar een rij die in de database niet bestaat";
    case TDbRefusal::RequiredEmpty:
        return "een verplichte kolom is leeg";
    case TDbRefusal::DuplicateKey:
        return "deze sleutel bestaat al in de database";
    case TDbRefusal::TooLarge:
        return "een waarde is te lang of te groot voor de kolom";
    case TDbRefusal::Trigger:
        return "geweigerd door een controle (trigger) van de database";
    case TDbRefusal::Other:
        // Leaves the switch for the general text below, which carries the code itself so that an
        // unrecognised refusal can still be looked up.
        break;
    }
    return "de database weigert de regel (foutcode " + std::to_string(code) + ")";
}
