// The Aesculaap and NL Pharma price lists: ";"-separated lines, one article each,
// no header, prices with a decimal comma.

#include "Hoofdscherm.h"

#include "ListLines.h"

#include <QLabel>

struct THoofdscherm::TSimpleImport {
    // Goes to MarkExpired, PrepareArticleLookup and MarkExpiredNotWritten. The Line callbacks
    // carry the same number (3 or 6) as a literal of their own, so both places must change
    // together.
    int Bron;
    TListKind Kind;
    const char* Resource;
    QLabel* Label;
    const char* PreparationText;
    const char* Supplier;
    const char* Source; // progress text
    const char* ClosingText;
    // Reads and checks one line and applies it; the import's own part.
    std::function<void(const std::string& line, int supplierId)> Line;
};

// Runs one list from start to end: the preparation happens once, src.Line then handles each line
// in list order, and the closing text and counters appear only when no exception leaves the loop.
void THoofdscherm::RunSimpleImport(const TSimpleImport& src) {
    // Takes the bold off in its destructor, so the label also returns to normal when an exception
    // ends the import.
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

    // Read in full first: a read that throws ends the run before MarkExpired is reached, and
    // RepeatedNumbers needs all lines at once.
    const std::vector<std::string> lines = ReadList(src.Resource);
    MarkExpired(src.Bron);
    const int supplierId = FindOrAddSupplier(src.Supplier);
    PrepareArticleLookup(src.Bron);
    ArticleStore().KeepBeforeRun(RepeatedNumbers(src.Kind, lines));

    int count = 0;
    for (const std::string& line : lines) {
        // Counts from 1, so BeginLine gets 1 for the first line. Progress shows at 10, 20 and so
        // on; a list of 25 lines reports twice.
        ++count;
        if (count % 10 == 0)
            ShowProgress(src.Source, count);
        BeginLine(src.Resource, count, line);
        src.Line(line, supplierId);
    }
    MarkExpiredNotWritten(src.Bron);
    SetStatus(src.ClosingText);
    ShowCounters();
}

namespace {

// Opens the article of a list line, new or changed, and writes what both lists
// write; the caller stores or cancels the row.
void OpenAndFill(THoofdscherm& w, int bron, int nummer, const std::string& description,
                 TCurrency price, const std::function<int()>& btwId, int supplierId) {
    // A reference to the store that the caller's Cancel() also works on, so the row opened here
    // must still be the current one when this returns.
    auto& q = w.ArticleStore();
    // EditArticle takes no key, so the lookup has to come before it.
    const bool isNew = !w.LookupArticle(bron, nummer);
    if (isNew) {
        w.NewArticle(bron, nummer);
        ++w.Nieuw;
    } else {
        w.EditArticle();
    }
    q.FieldByName("INKOOPOMSCHRIJVING").SetAsString(description);
    // INKOOPOMSCHRIJVING is overwritten from the list each time, but VERKOOPOMSCHRIJVING and
    // ADRESBOEK_ID are filled only when null, so values already there stay.
    if (q.FieldByName("VERKOOPOMSCHRIJVING").IsNull())
        q.FieldByName("VERKOOPOMSCHRIJVING").SetAsString(description);
    // btwId is handed over uncalled, so the VAT id is worked out only if the price rules ask for
    // it.
    w.ApplyPriceRules(isNew, price, btwId);
    if (q.FieldByName("ADRESBOEK_ID").IsNull())
        q.FieldByName("ADRESBOEK_ID").SetAsInteger(supplierId);
    q.FieldByName("VERVALLEN").SetAsInteger(0);
}

} // namespace

void THoofdscherm::ImportAesculaap() {
    RunSimpleImport({3, TListKind::Aesculaap, "aesc", lblAesculaap,
                     "Voorbereiden Aesculaap inlezen", "Aesculaap", "Aesculaap",
                     "Aesculaap ingelezen", [this](const std::string& line, int supplierId) {
                         const TAesculaapLine l = ReadAesculaapLine(line);
                         if (!l.KeyValid())
                             CountError(l.KeyProblem());
                         if (!l.Applies())
                             return;
                         // *l.Price is read below, so this relies on StopAtLine not returning.
                         if (!l.Price)
                             StopAtLine(l.PriceProblem());
                         const auto vat = [&l] { return l.VatClass == 1 ? 2 : 3; };
                         OpenAndFill(*this, 3, l.Nummer, l.Description, *l.Price, vat, supplierId);
                         StoreArticle();
                     }});
}

void THoofdscherm::ImportNLPharma() {
    RunSimpleImport({6, TListKind::NLPharma, "nlpharma", lblNLPharma,
                     "Voorbereiden NL Pharma inlezen", "NL Pharma", "NL Pharma",
                     "NL Pharma ingelezen", [this](const std::string& line, int supplierId) {
                         const TNLPharmaLine l = ReadNLPharmaLine(line);
                         // A bad key costs only this line: it is counted and the import goes on
                         // with the next.
                         if (!l.KeyValid()) {
                             CountError(l.KeyProblem());
                             return;
                         }
                         if (!l.Price)
                             StopAtLine(l.PriceProblem());
                         // Set by vat while OpenAndFill runs and read after it, because the
                         // callback can only return a number and cannot stop the row itself.
                         bool lineFailed = false;
                         // The VAT text is read only for articles that follow the supplier's price.
                         const auto vat = [&] {
                             if (l.BtwId)
                                 return *l.BtwId;
                             CountError(l.VatProblem);
                             lineFailed = true;
                             // Only a filler for the return value; the row is cancelled below.
                             return 0;
                         };
                         OpenAndFill(*this, 6, l.Nummer, l.Description, *l.Price, vat, supplierId);
                         if (lineFailed)
                             ArticleStore().Cancel();
                         else
                             StoreArticle();
                     }});
}
