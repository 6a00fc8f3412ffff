// The Aesculaap and NL Pharma price lists: ";"-separated lines, one article each,
// no header, prices with a decimal comma.

#include "Hoofdscherm.h"

#include "KolvarProcs.h"

#include <QLabel>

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

    const std::vector<std::string> lines = ReadList(src.Resource);
    MarkExpired(src.Bron);
    const int supplierId = FindOrAddSupplier(src.Supplier);
    PrepareArticleLookup();

    int count = 0;
    for (const std::string& line : lines) {
        ++count;
        if (count % 10 == 0)
            ShowProgress(src.Source, count);
        src.Line(line, fs, supplierId);
    }
    qryArtikel.Close();
    SetStatus(src.ClosingText);
    ShowCounters();
}

namespace {

std::string Field(const std::string& line, int n) { return GetQuotedField(line, n, ';', '"'); }

// Number and description of a line; false (one error counted by the caller) when
// either is missing.
struct TLineKey {
    int Nummer;
    std::string Description;
    bool Valid() const { return Nummer > 0 && !Description.empty(); }
};

TLineKey ReadKey(const std::string& line) {
    return {StrToIntDef(TrimBlanks(Field(line, 1)), 0),
            CompressSpaces(TrimBlanks(Field(line, 2)))};
}

// Prices carry "." as thousands separator in these lists; it is dropped before
// the conversion, which raises on anything else.
TCurrency ReadPrice(const std::string& text, const TFormatSettings& fs) {
    return StrToCurr(RemoveChar(TrimBlanks(text), '.'), fs);
}

} // namespace

void THoofdscherm::ImportAesculaap() {
    RunSimpleImport(
        {3, "aesc", lblAesculaap, "Voorbereiden Aesculaap inlezen", "Aesculaap", "Aesculaap",
         "Aesculaap ingelezen",
         [this](const std::string& line, const TFormatSettings& fs, int supplierId) {
             const TLineKey key = ReadKey(line);
             const int active = StrToIntDef(TrimBlanks(Field(line, 3)), 0);
             if (!key.Valid())
                 ++Fouten;
             if (!key.Valid() || active != 1)
                 return;
             bool isNew = !LookupArticle(3, key.Nummer);
             if (isNew) {
                 if (!NewArticle(3, key.Nummer)) {
                     ++Fouten;
                     return;
                 }
                 ++Nieuw;
             } else {
                 EditArticle();
             }
             qryArtikel.FieldByName("INKOOPOMSCHRIJVING").SetAsString(key.Description);
             if (qryArtikel.FieldByName("VERKOOPOMSCHRIJVING").IsNull())
                 qryArtikel.FieldByName("VERKOOPOMSCHRIJVING").SetAsString(key.Description);
             ApplyPriceRules(isNew, ReadPrice(Field(line, 4), fs), [&line] {
                 return StrToIntDef(Field(line, 5), 0) == 1 ? 2 : 3;
             });
             if (qryArtikel.FieldByName("ADRESBOEK_ID").IsNull())
                 qryArtikel.FieldByName("ADRESBOEK_ID").SetAsInteger(supplierId);
             qryArtikel.FieldByName("VERVALLEN").SetAsInteger(0);
             StoreArticle();
         }});
}

void THoofdscherm::ImportNLPharma() {
    RunSimpleImport(
        {6, "nlpharma", lblNLPharma, "Voorbereiden NL Pharma inlezen", "NL Pharma", "NL Pharma",
         "NL Pharma ingelezen",
         [this](const std::string& line, const TFormatSettings& fs, int supplierId) {
             bool lineFailed = false;
             const TLineKey key = ReadKey(line);
             if (!key.Valid()) {
                 ++Fouten;
                 return;
             }
             bool isNew = !LookupArticle(6, key.Nummer);
             if (isNew) {
                 if (!NewArticle(6, key.Nummer)) {
                     ++Fouten;
                     return;
                 }
                 ++Nieuw;
             } else {
                 EditArticle();
             }
             qryArtikel.FieldByName("INKOOPOMSCHRIJVING").SetAsString(key.Description);
             if (qryArtikel.FieldByName("VERKOOPOMSCHRIJVING").IsNull())
                 qryArtikel.FieldByName("VERKOOPOMSCHRIJVING").SetAsString(key.Description);
             ApplyPriceRules(isNew, ReadPrice(Field(line, 3), fs), [&] {
                 const std::string vat = Field(line, 4);
                 if (vat.empty() || vat[0] < '0' || vat[0] > '9') {
                     ++Fouten;
                     lineFailed = true;
                     return 0;
                 }
                 return vat[0] == '1' ? 2 : 3;
             });
             if (qryArtikel.FieldByName("ADRESBOEK_ID").IsNull())
                 qryArtikel.FieldByName("ADRESBOEK_ID").SetAsInteger(supplierId);
             qryArtikel.FieldByName("VERVALLEN").SetAsInteger(0);
             if (lineFailed)
                 qryArtikel.Cancel();
             else
                 StoreArticle();
         }});
}
