// The Covetrus price list and its quantity tiers: "|"-separated lines with a
// header, prices with a decimal point. Every listed article gets one purchase row
// at quantity 1 and one per tier.

#include "Hoofdscherm.h"

#include "KolvarProcs.h"

namespace {

constexpr int kBronCovetrus = 1;

std::string Field(const std::string& line, int n) {
    return GetField(line, n, '|');
}

std::string FirstUpper(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// The first n bytes of a UTF-8 text. A character the limit would cut in two is
// left out whole: half a character is not text the database or Fenlo can show.
std::string LeftUtf8(const std::string& s, int n) {
    if (n <= 0)
        return {};
    if (s.size() <= static_cast<size_t>(n))
        return s;
    size_t cut = static_cast<size_t>(n);
    // s[cut] is the first byte left out; a continuation byte there means the
    // character began before the limit. Stray bytes of broken text stop the walk.
    for (int back = 0; back < 3 && cut > 0; ++back) {
        if ((static_cast<unsigned char>(s[cut]) & 0xC0) != 0x80)
            break;
        --cut;
    }
    if ((static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        cut = static_cast<size_t>(n); // not UTF-8 after all: cut where asked
    return s.substr(0, cut);
}

} // namespace

void THoofdscherm::ImportCovetrusPrices() {
    TFormatSettings fs = ConversionSettings();
    fs.DecimalSeparator = '.';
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

    int count = 0;
    for (const std::string& line : lines) {
        ++count;
        if ((count + 1) % 10 == 0)
            ShowProgress("Covetrus", count + 1);
        KeepWindowAlive();
        BeginLine("auvprijs", count, line);

        const int nummer = ListLineNummer(TListKind::CovetrusPrices, line);
        TCurrency price{};
        const std::string priceText = TrimBlanks(Field(line, 5));
        if (!priceText.empty() && priceText != "0" && !TryStrToCurr(priceText, price, fs)) {
            // Counted, and the article still gets its other values.
            CountError("de prijs \"" + priceText +
                       "\" is geen bedrag; het artikel krijgt prijs 0,00");
            price = TCurrency{};
        }
        std::string description = LeftUtf8(CompressSpaces(Field(line, 1)), 80);
        if (nummer <= 0 || description.empty()) {
            CountError(nummer <= 0 ? "het artikelnummer ontbreekt of is geen getal boven 0"
                                   : "de omschrijving ontbreekt");
            continue;
        }
        if (Field(line, 18) != "1")
            continue;
        description = FirstUpper(LowerCaseAscii(description));

        const bool isNew = !LookupArticle(kBronCovetrus, nummer);
        if (isNew) {
            NewArticle(kBronCovetrus, nummer);
            ++Nieuw;
        } else {
            EditArticle();
        }
        auto& q = ArticleStore();
        q.FieldByName("INKOOPOMSCHRIJVING").SetAsString(description);
        const std::string unit =
            FirstUpper(LeftUtf8(CompressSpaces(LowerCaseAscii(Field(line, 4))), 20));
        q.FieldByName("INKOOPEENHEID").SetAsString(unit);
        if (q.FieldByName("VERKOOPOMSCHRIJVING").IsNull())
            q.FieldByName("VERKOOPOMSCHRIJVING").SetAsString(description);
        if (q.FieldByName("VERKOOPEENHEID").IsNull())
            q.FieldByName("VERKOOPEENHEID").SetAsString(unit);
        ApplyPriceRules(isNew, price, [&] {
            // The VAT class is read only where it is going to be used.
            if (!isNew && !q.FieldByName("BTW_ID").IsNull())
                return 0;
            return StrToInt(Field(line, 6)) + 1;
        });
        auto& link = q.FieldByName("ADRESBOEK_ID");
        if (link.IsNull() || (henryScheinId >= 0 && link.AsInteger() == henryScheinId) ||
            (auvId >= 0 && link.AsInteger() == auvId))
            link.SetAsInteger(covetrusId);
        q.FieldByName("VERVALLEN").SetAsInteger(0);
        q.FieldByName("LEVERANCIER").SetAsString(LeftUtf8(Field(line, 2), 40));
        q.FieldByName("REGNUMMERBRD").SetAsString(LeftUtf8(Field(line, 9), 20));
        const std::string barcode = LeftChars(KeepCharRange(Field(line, 11), 33, 127), 25);
        auto& storedBarcode = q.FieldByName("BARCODE");
        if ((storedBarcode.IsNull() || storedBarcode.AsString().empty()) && !barcode.empty())
            storedBarcode.SetAsString(barcode);
        StoreArticle();
        q.AddPurchaseRow(1, Roundcurrency(price, 2));
    }
    MarkExpiredNotWritten(kBronCovetrus);
    SetStatus("Covetrus ingelezen ");
    ShowCounters();
}

void THoofdscherm::ImportCovetrusTiers() {
    TFormatSettings fs = ConversionSettings();
    fs.DecimalSeparator = '.';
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

        const int nummer = ListLineNummer(TListKind::CovetrusTiers, line);
        if (nummer <= 0 || Field(line, 4) != "1" || Field(line, 8) != "0")
            continue;
        if (!LookupArticle(kBronCovetrus, nummer)) {
            CountError("er is geen Covetrus-artikel met nummer " + std::to_string(nummer));
            continue;
        }
        const int aantal = StrToInt(Field(line, 2));
        // The column holds two decimals; a finer price is rounded, not cut.
        const TCurrency price = Roundcurrency(StrToCurr(Field(line, 3), fs), 2);
        q.AddPurchaseRowFor(q.FieldByName("ARTIKEL_ID").AsInteger(), aantal, price);
    }
    q.Close();
    ShowProgress("Covetrus", count, true);
}
