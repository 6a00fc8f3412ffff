/*
 * Brings two lists of source 1 into ARTIKEL and INKOOP, prices first and quantity tiers second.
 * The price pass deletes the source's purchase rows, writes each usable line through the article
 * rules with a purchase row at quantity 1, and then marks expired what it did not write. It leaves
 * the store open, so the tier pass finds the articles it needs there and adds one purchase row per
 * tier. Running the tiers before the prices would lose their rows to that delete.
 */
#include "CovetrusImport.h"

#include "KolvarProcs.h"
#include "ListLines.h"

namespace {

// The DELETE on INKOOP below has this number written out in its SQL, so the two must change
// together.
constexpr int kBronCovetrus = 1;

} // namespace

void TCovetrusImport::ImportCovetrus() {
    // The destructor switches the stage off on every way out, also when StopAtLine throws from
    // inside a list.
    struct Normal {
        TRunProgress& p;
        ~Normal() { p.Stage(TRunStage::Covetrus, false); }
    } normal{C.Progress};
    C.Progress.Stage(TRunStage::Covetrus, true);
    C.Progress.SetStatus("Voorbereiden Covetrus inlezen");
    C.Progress.ProcessMessages();
    ImportCovetrusPrices();
    ImportCovetrusTiers();
}

void TCovetrusImport::ImportCovetrusPrices() {
    const std::vector<std::string> lines = C.Lists.ReadList("auvprijs");
    TArticleRules& r = C.Rules;
    TRunCounters& counters = C.Progress.Counters;

    // Every quantity row of the source is written anew below.
    TKolvarIBSQL::ExecSQLCmd(&C.Db, &C.Tr,
                             "DELETE FROM INKOOP WHERE EXISTS (SELECT 1 FROM ARTIKEL WHERE "
                             "ARTIKEL.ARTIKEL_ID=INKOOP.ARTIKEL_ID AND ARTIKEL.BRON=1)");
    r.MarkExpired(kBronCovetrus);
    const int covetrusId = C.AddressBook.FindOrAddSupplier("Covetrus");
    const int henryScheinId = C.AddressBook.FindSupplier("Henry Schein");
    const int auvId = C.AddressBook.FindSupplier("A.U.V.");
    r.PrepareArticleLookup(kBronCovetrus);
    C.Store.KeepBeforeRun(RepeatedNumbers(TListKind::CovetrusPrices, lines));

    int count = 0;
    for (const std::string& line : lines) {
        ++count;
        if ((count + 1) % 10 == 0)
            C.Progress.ShowProgress("Covetrus", count + 1);
        C.Progress.KeepAlive();
        r.BeginLine("auvprijs", count, line);

        const TCovetrusPriceLine l = ReadCovetrusPriceLine(line);
        // Counted, and the article still gets its other values.
        if (!l.PriceReads)
            r.CountError(l.PriceProblem());
        // A line without a usable key is left out after its error is counted. If its price did not
        // read either, the line has by then counted two errors.
        if (!l.KeyValid()) {
            r.CountError(l.Nummer <= 0 ? "het artikelnummer ontbreekt of is geen getal boven 0"
                                       : "de omschrijving ontbreekt");
            continue;
        }
        // An inactive line is no error. Since its article is not written, MarkExpiredNotWritten
        // treats it like an article missing from the list.
        if (!l.Active)
            continue;
        const std::string description = FirstUpperAscii(LowerCaseAscii(l.Description));
        const TCurrency price = l.Price;

        const bool isNew = !r.LookupArticle(kBronCovetrus, l.Nummer);
        if (isNew) {
            r.NewArticle(kBronCovetrus, l.Nummer);
            ++counters.Nieuw;
        } else {
            r.EditArticle();
        }
        auto& q = C.Store;
        q.FieldByName("INKOOPOMSCHRIJVING").SetAsString(description);
        q.FieldByName("INKOOPEENHEID").SetAsString(l.Unit);
        if (q.FieldByName("VERKOOPOMSCHRIJVING").IsNull())
            q.FieldByName("VERKOOPOMSCHRIJVING").SetAsString(description);
        if (q.FieldByName("VERKOOPEENHEID").IsNull())
            q.FieldByName("VERKOOPEENHEID").SetAsString(l.Unit);
        // ApplyPriceRules calls this only for articles without a sale price of their own. The 0
        // for an article that has a BTW_ID is never stored, because the rules write the result
        // only for a new article or an empty field. Otherwise class 1 becomes BTW_ID 2.
        r.ApplyPriceRules(isNew, price, [&] {
            // The VAT class is read only where it is going to be used.
            if (!isNew && !q.FieldByName("BTW_ID").IsNull())
                return 0;
            if (!l.VatClass)
                r.StopAtLine(l.VatProblem());
            return *l.VatClass + 1;
        });
        // Articles without a supplier, or linked to one of the two suppliers looked up above, move
        // to Covetrus; another link stays. The tests on 0 keep a negative id from matching a
        // stored link.
        auto& link = q.FieldByName("ADRESBOEK_ID");
        if (link.IsNull() || (henryScheinId >= 0 && link.AsInteger() == henryScheinId) ||
            (auvId >= 0 && link.AsInteger() == auvId))
            link.SetAsInteger(covetrusId);
        q.FieldByName("VERVALLEN").SetAsInteger(0);
        q.FieldByName("LEVERANCIER").SetAsString(l.Leverancier);
        q.FieldByName("REGNUMMERBRD").SetAsString(l.RegNummer);
        // A barcode already stored wins over the one in the list.
        auto& storedBarcode = q.FieldByName("BARCODE");
        if ((storedBarcode.IsNull() || storedBarcode.AsString().empty()) && !l.Barcode.empty())
            storedBarcode.SetAsString(l.Barcode);
        r.StoreArticle();
        // No key is passed here, since a new article gets its identifier only with the batch. The
        // tiers, which look up existing rows, pass ARTIKEL_ID.
        q.AddPurchaseRow(1, Roundcurrency(price, 2));
    }
    r.MarkExpiredNotWritten(kBronCovetrus);
    C.Progress.ShowCounters("Covetrus ingelezen ");
}

void TCovetrusImport::ImportCovetrusTiers() {
    const std::vector<std::string> lines = C.Lists.ReadList("auvstaffel");
    TArticleRules& r = C.Rules;
    auto& q = C.Store;
    r.PrepareArticleLookup(kBronCovetrus);

    int count = 0;
    for (const std::string& line : lines) {
        ++count;
        if (count % 10 == 0)
            C.Progress.ShowProgress("Covetrus", count);
        C.Progress.KeepAlive();
        r.BeginLine("auvstaffel", count, line);

        const TCovetrusTierLine l = ReadCovetrusTierLine(line);
        if (!l.Applies())
            continue;
        if (!r.LookupArticle(kBronCovetrus, l.Nummer)) {
            r.CountError("er is geen Covetrus-artikel met nummer " + std::to_string(l.Nummer));
            continue;
        }
        // Has to come before the row is added: the quantity and price are dereferenced there
        // without a further test.
        if (const std::string problem = l.ValueProblem(); !problem.empty())
            r.StopAtLine(problem);
        q.AddPurchaseRowFor(q.FieldByName("ARTIKEL_ID").AsInteger(), *l.Aantal, *l.Price);
    }
    q.Close();
    C.Progress.ShowProgress("Covetrus", count, true);
}
