// The Covetrus price list and its quantity tiers: "|"-separated lines with a
// header, prices with a decimal point. Every listed article gets one purchase row
// at quantity 1 and one per tier.

#include "Hoofdscherm.h"

#include "KolvarProcs.h"
#include "ListLines.h"

namespace {

// Rewrites the Covetrus articles and their INKOOP rows from two lists. ImportCovetrusPrices
// deletes the old rows, creates or updates the article of a usable line and adds its row for
// quantity 1; ImportCovetrusTiers then adds rows to articles that exist and creates none. The
// prices have to come first: the other way round, their DELETE would take the tier rows away
// again. Both work through ArticleStore(), where a lookup comes before the writes that depend on
// it.
constexpr int kBronCovetrus = 1;

std::string FirstUpper(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

} // namespace

void THoofdscherm::ImportCovetrusPrices() {
    const std::vector<std::string> lines = ReadList("auvprijs");

    // Every quantity row of the source is written anew below.
    TKolvarIBSQL::ExecSQLCmd(&FENLODatabase, &trFENLO,
                             "DELETE FROM INKOOP WHERE EXISTS (SELECT 1 FROM ARTIKEL WHERE "
                             "ARTIKEL.ARTIKEL_ID=INKOOP.ARTIKEL_ID AND ARTIKEL.BRON=1)");
    MarkExpired(kBronCovetrus);
    const int covetrusId = FindOrAddSupplier("Covetrus");
    const int henryScheinId = FindSupplier("Henry Schein");
    const int auvId = FindSupplier("A.U.V.");
    PrepareArticleLookup(kBronCovetrus);
    ArticleStore().KeepBeforeRun(RepeatedNumbers(TListKind::CovetrusPrices, lines));

    int count = 0;
    for (const std::string& line : lines) {
        ++count;
        if ((count + 1) % 10 == 0)
            ShowProgress("Covetrus", count + 1);
        KeepWindowAlive();
        BeginLine("auvprijs", count, line);

        const TCovetrusPriceLine l = ReadCovetrusPriceLine(line);
        // Counted, and the article still gets its other values.
        if (!l.PriceReads)
            CountError(l.PriceProblem());
        // A line with a bad price and no usable key counts two errors, one above and one here.
        // Skipped, it sets no VERVALLEN=0 and adds no purchase row.
        if (!l.KeyValid()) {
            CountError(l.Nummer <= 0 ? "het artikelnummer ontbreekt of is geen getal boven 0"
                                     : "de omschrijving ontbreekt");
            continue;
        }
        if (!l.Active)
            continue;
        // Lowered as a whole, then the first letter raised: "VERBAND 10 CM" becomes "Verband 10
        // cm". A first character outside a to z stays as it is.
        const std::string description = FirstUpper(LowerCaseAscii(l.Description));
        const TCurrency price = l.Price;

        const bool isNew = !LookupArticle(kBronCovetrus, l.Nummer);
        if (isNew) {
            NewArticle(kBronCovetrus, l.Nummer);
            ++Nieuw;
        } else {
            EditArticle();
        }
        auto& q = ArticleStore();
        q.FieldByName("INKOOPOMSCHRIJVING").SetAsString(description);
        q.FieldByName("INKOOPEENHEID").SetAsString(l.Unit);
        if (q.FieldByName("VERKOOPOMSCHRIJVING").IsNull())
            q.FieldByName("VERKOOPOMSCHRIJVING").SetAsString(description);
        if (q.FieldByName("VERKOOPEENHEID").IsNull())
            q.FieldByName("VERKOOPEENHEID").SetAsString(l.Unit);
        // The callback gives 0 when a known article already has a BTW_ID; otherwise class 1 gives
        // 2. StopAtLine must not return, as the class is dereferenced right after it.
        ApplyPriceRules(isNew, price, [&] {
            // The VAT class is read only where it is going to be used.
            if (!isNew && !q.FieldByName("BTW_ID").IsNull())
                return 0;
            if (!l.VatClass)
                StopAtLine(l.VatProblem());
            return *l.VatClass + 1;
        });
        auto& link = q.FieldByName("ADRESBOEK_ID");
        // Only an empty link or one to Henry Schein or A.U.V. moves to Covetrus; another supplier
        // stays. The >= 0 tests keep a negative id from matching.
        if (link.IsNull() || (henryScheinId >= 0 && link.AsInteger() == henryScheinId) ||
            (auvId >= 0 && link.AsInteger() == auvId))
            link.SetAsInteger(covetrusId);
        q.FieldByName("VERVALLEN").SetAsInteger(0);
        q.FieldByName("LEVERANCIER").SetAsString(l.Leverancier);
        q.FieldByName("REGNUMMERBRD").SetAsString(l.RegNummer);
        auto& storedBarcode = q.FieldByName("BARCODE");
        if ((storedBarcode.IsNull() || storedBarcode.AsString().empty()) && !l.Barcode.empty())
            storedBarcode.SetAsString(l.Barcode);
        StoreArticle();
        // The row gets the price in whole cents, 12.344 as 12.34; the price rules above had it
        // unrounded.
        q.AddPurchaseRow(1, Roundcurrency(price, 2));
    }
    MarkExpiredNotWritten(kBronCovetrus);
    SetStatus("Covetrus ingelezen ");
    ShowCounters();
}

void THoofdscherm::ImportCovetrusTiers() {
    const std::vector<std::string> lines = ReadList("auvstaffel");
    auto& q = ArticleStore();
    PrepareArticleLookup(kBronCovetrus);

    int count = 0;
    for (const std::string& line : lines) {
        ++count;
        if (count % 10 == 0)
            ShowProgress("Covetrus", count);
        KeepWindowAlive();
        BeginLine("auvstaffel", count, line);

        const TCovetrusTierLine l = ReadCovetrusTierLine(line);
        if (!l.Applies())
            continue;
        // Looked up before the values are checked: a value problem stops the import only for an
        // article that exists, while an unknown number just counts an error.
        if (!LookupArticle(kBronCovetrus, l.Nummer)) {
            CountError("er is geen Covetrus-artikel met nummer " + std::to_string(l.Nummer));
            continue;
        }
        if (const std::string problem = l.ValueProblem(); !problem.empty())
            StopAtLine(problem);
        q.AddPurchaseRowFor(q.FieldByName("ARTIKEL_ID").AsInteger(), *l.Aantal, *l.Price);
    }
    q.Close();
    // Passes on the end count, which the loop does only at tens: after 1234 lines it stood at
    // 1230.
    ShowProgress("Covetrus", count, true);
}
