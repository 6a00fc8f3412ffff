// The Aesculaap and NL Pharma price lists: ";"-separated lines, one article each,
// no header, prices with a decimal comma.

#include "Hoofdscherm.h"

#include "KolvarProcs.h"

#include <QLabel>

// Imports the two simple price lists through one common run, with a TSimpleImport describing what
// differs between them. RunSimpleImport prepares the source and passes each line to the Line
// callback, which checks it and has OpenAndFill leave a pending row in the article store. The
// callback then stores or cancels that row before the next line is looked up.
struct THoofdscherm::TSimpleImport {
    int Bron;
    const char* Resource;
    QLabel* Label;
    const char* PreparationText;
    const char* Supplier;
    const char* Source; // progress text
    const char* ClosingText;
    // Reads and checks one line and applies it; the import's own part.
    std::function<void(const std::string& line, const TFormatSettings& fs, int supplierId)> Line;
};

void THoofdscherm::RunSimpleImport(const TSimpleImport& src) {
    TFormatSettings fs = ConversionSettings();
    fs.DecimalSeparator = ',';
    // The destructor takes the bold off the label however the run ends, also when a line raises.
    struct Normal {
        THoofdscherm* w;
        QLabel* l;
        ~Normal() { w->SetBold(l, false); }
    } normal{this, src.Label};
    SetBold(src.Label, true);
    repaint();
    SetStatus(src.PreparationText);
    repaint();
    ProcessMessages();

    // Read before MarkExpired, so if reading the list raises, no article has been marked yet.
    const std::vector<std::string> lines = ReadList(src.Resource);
    MarkExpired(src.Bron);
    const int supplierId = FindOrAddSupplier(src.Supplier);
    PrepareArticleLookup(src.Bron);

    int count = 0;
    for (const std::string& line : lines) {
        ++count;
        if (count % 10 == 0)
            ShowProgress(src.Source, count);
        BeginLine(src.Resource, count, line);
        // Nothing is caught here: a price that ReadPrice can't convert ends the whole import of
        // this list.
        src.Line(line, fs, supplierId);
    }
    MarkExpiredNotWritten(src.Bron);
    SetStatus(src.ClosingText);
    ShowCounters();
}

namespace {

std::string Field(const std::string& line, int n) {
    return GetQuotedField(line, n, ';', '"');
}

// Number and description of a line; false (one error counted by the caller) when
// either is missing.
struct TLineKey {
    int Nummer;
    std::string Description;
    bool Valid() const { return Nummer > 0 && !Description.empty(); }
    // Applies the same two tests as Valid, so the text is empty exactly when the key is valid.
    // When both parts are missing the reasons are joined by "; " and the line still counts as one
    // error.
    std::string Reason() const {
        std::string r;
        if (Nummer <= 0)
            r = "het artikelnummer ontbreekt of is geen getal boven 0";
        if (Description.empty())
            r += std::string(r.empty() ? "" : "; ") + "de omschrijving ontbreekt";
        return r;
    }
};

TLineKey ReadKey(TListKind kind, const std::string& line) {
    return {ListLineNummer(kind, line), CompressSpaces(TrimBlanks(Field(line, 2)))};
}

// Prices carry "." as thousands separator in these lists; it is dropped before
// the conversion, which raises on anything else.
TCurrency ReadPrice(const std::string& text, const TFormatSettings& fs) {
    // Relies on the decimal comma set in RunSimpleImport: "1.234,56" is converted as "1234,56". A
    // point is never a decimal mark, so "12.50" is read as 1250.
    return StrToCurr(RemoveChar(TrimBlanks(text), '.'), fs);
}

// Opens the article of a list line, new or changed, and writes what both lists
// write; the caller stores or cancels the row.
void OpenAndFill(THoofdscherm& w, int bron, const TLineKey& key, const std::string& priceText,
                 const TFormatSettings& fs, const std::function<int()>& btwId, int supplierId) {
    auto& q = w.ArticleStore();
    const bool isNew = !w.LookupArticle(bron, key.Nummer);
    if (isNew) {
        w.NewArticle(bron, key.Nummer);
        // NewArticle doesn't count, whereas EditArticle raises Mutaties itself, so only this
        // branch needs a counter.
        ++w.Nieuw;
    } else {
        w.EditArticle();
    }
    q.FieldByName("INKOOPOMSCHRIJVING").SetAsString(key.Description);
    // Filled only when empty, so a sale description already in the row outlives later imports;
    // ADRESBOEK_ID below is treated the same way.
    if (q.FieldByName("VERKOOPOMSCHRIJVING").IsNull())
        q.FieldByName("VERKOOPOMSCHRIJVING").SetAsString(key.Description);
    // The price is converted before any price rule runs. The VAT callback may or may not be called
    // from there, depending on the article.
    w.ApplyPriceRules(isNew, ReadPrice(priceText, fs), btwId);
    if (q.FieldByName("ADRESBOEK_ID").IsNull())
        q.FieldByName("ADRESBOEK_ID").SetAsInteger(supplierId);
    // Takes back the mark MarkExpired set, but only once the caller stores the row.
    q.FieldByName("VERVALLEN").SetAsInteger(0);
}

} // namespace

void THoofdscherm::ImportAesculaap() {
    RunSimpleImport({3, "aesc", lblAesculaap, "Voorbereiden Aesculaap inlezen", "Aesculaap",
                     "Aesculaap", "Aesculaap ingelezen",
                     [this](const std::string& line, const TFormatSettings& fs, int supplierId) {
                         const TLineKey key = ReadKey(TListKind::Aesculaap, line);
                         // A missing or unreadable value counts as 0, thus as not active.
                         const int active = StrToIntDef(TrimBlanks(Field(line, 3)), 0);
                         if (!key.Valid())
                             CountError(key.Reason());
                         // A valid line that isn't active is passed over without an error, and its
                         // article keeps the expired mark.
                         if (!key.Valid() || active != 1)
                             return;
                         const auto vat = [&line] {
                             // A 1 in the list becomes BTW_ID 2; any other value, an unreadable
                             // one included, becomes 3.
                             return StrToIntDef(Field(line, 5), 0) == 1 ? 2 : 3;
                         };
                         OpenAndFill(*this, 3, key, Field(line, 4), fs, vat, supplierId);
                         StoreArticle();
                     }});
}

void THoofdscherm::ImportNLPharma() {
    RunSimpleImport({6, "nlpharma", lblNLPharma, "Voorbereiden NL Pharma inlezen", "NL Pharma",
                     "NL Pharma", "NL Pharma ingelezen",
                     [this](const std::string& line, const TFormatSettings& fs, int supplierId) {
                         // Set from inside the VAT callback while OpenAndFill runs, because
                         // ApplyPriceRules has no other way to hear of a bad VAT text.
                         bool lineFailed = false;
                         const TLineKey key = ReadKey(TListKind::NLPharma, line);
                         if (!key.Valid()) {
                             CountError(key.Reason());
                             return;
                         }
                         // The VAT text is read only for articles that follow the supplier's price.
                         const auto vat = [&] {
                             const std::string text = Field(line, 4);
                             if (text.empty() || text[0] < '0' || text[0] > '9') {
                                 CountError(text.empty()
                                                ? "de btw-tekst ontbreekt"
                                                : "de btw-tekst begint niet met een cijfer");
                                 lineFailed = true;
                                 // Only fills the return value: lineFailed makes sure the row
                                 // holding this 0 is cancelled.
                                 return 0;
                             }
                             // Only the first character counts: "1" gives 2 and "2" gives 3.
                             return text[0] == '1' ? 2 : 3;
                         };
                         OpenAndFill(*this, 6, key, Field(line, 3), fs, vat, supplierId);
                         // Cancelling drops the whole row, the new prices and VERVALLEN 0
                         // included. An article with its own sale price never reaches the VAT
                         // check, so it is stored even when that text is bad.
                         if (lineFailed)
                             ArticleStore().Cancel();
                         else
                             StoreArticle();
                     }});
}
