/*
 * Runs the price lists of sources 3 and 6 through one shared stage. RunSimpleImport does the
 * preparation, the loop and the expiry marks, and hands each line to the function in its TSource.
 * That function reads and checks the line, has OpenAndFill write the common fields, and then
 * stores or cancels the row. Errors go to the line last named with BeginLine, so that call comes
 * before the line is handled.
 */
#include "SimpleImports.h"

// The order matters: the source is opened before any lookup, and expiry is marked only after the
// last line. An exception from a line skips the expiry step, while the destructor of Normal still
// switches the stage off.
void TSimpleImports::RunSimpleImport(const TSource& src) {
    struct Normal {
        TRunProgress& p;
        TRunStage s;
        ~Normal() { p.Stage(s, false); }
    } normal{C.Progress, src.Stage};
    C.Progress.Stage(src.Stage, true);
    C.Progress.SetStatus(src.PreparationText);
    C.Progress.ProcessMessages();

    const std::vector<std::string> lines = C.Lists.ReadList(src.Resource);
    C.Rules.MarkExpired(src.Bron);
    const int supplierId = C.AddressBook.FindOrAddSupplier(src.Supplier);
    C.Rules.PrepareArticleLookup(src.Bron);
    C.Store.KeepBeforeRun(RepeatedNumbers(src.Kind, lines));

    int count = 0;
    for (const std::string& line : lines) {
        ++count;
        if (count % 10 == 0)
            C.Progress.ShowProgress(src.Source, count);
        C.Rules.BeginLine(src.Resource, count, line);
        src.Line(line, supplierId);
    }
    C.Rules.MarkExpiredNotWritten(src.Bron);
    C.Progress.ShowCounters(src.ClosingText);
}

// Leaves the article in edit mode, so the caller must follow with StoreArticle or Cancel before
// the next line. The sale description is filled only when empty, which keeps a text the practice
// chose itself.
void TSimpleImports::OpenAndFill(int bron, int nummer, const std::string& description,
                                 TCurrency price, const std::function<int()>& btwId,
                                 int supplierId) {
    auto& q = C.Store;
    const bool isNew = !C.Rules.LookupArticle(bron, nummer);
    if (isNew) {
        C.Rules.NewArticle(bron, nummer);
        ++C.Progress.Counters.Nieuw;
    } else {
        C.Rules.EditArticle();
    }
    q.FieldByName("INKOOPOMSCHRIJVING").SetAsString(description);
    if (q.FieldByName("VERKOOPOMSCHRIJVING").IsNull())
        q.FieldByName("VERKOOPOMSCHRIJVING").SetAsString(description);
    C.Rules.ApplyPriceRules(isNew, price, btwId);
    // Only an empty link is filled; an article linked to another supplier keeps it.
    if (q.FieldByName("ADRESBOEK_ID").IsNull())
        q.FieldByName("ADRESBOEK_ID").SetAsInteger(supplierId);
    // An article that had expired and is listed again becomes current here.
    q.FieldByName("VERVALLEN").SetAsInteger(0);
}

void TSimpleImports::ImportAesculaap() {
    // The values follow the field order of TSource. The source number 3 comes back in the
    // OpenAndFill call and must stay the same, or the lookup would open another source.
    RunSimpleImport({3, TListKind::Aesculaap, "aesc", TRunStage::Aesculaap,
                     "Voorbereiden Aesculaap inlezen", "Aesculaap", "Aesculaap",
                     "Aesculaap ingelezen", [this](const std::string& line, int supplierId) {
                         const TAesculaapLine l = ReadAesculaapLine(line);
                         // Counting the error does not end the line; Applies alone decides whether
                         // it goes on.
                         if (!l.KeyValid())
                             C.Rules.CountError(l.KeyProblem());
                         if (!l.Applies())
                             return;
                         if (!l.Price)
                             C.Rules.StopAtLine(l.PriceProblem());
                         // VAT class 1 gives BTW_ID 2, and every other class gives 3.
                         const auto vat = [&l] { return l.VatClass == 1 ? 2 : 3; };
                         OpenAndFill(3, l.Nummer, l.Description, *l.Price, vat, supplierId);
                         C.Rules.StoreArticle();
                     }});
}

void TSimpleImports::ImportNLPharma() {
    RunSimpleImport({6, TListKind::NLPharma, "nlpharma", TRunStage::NLPharma,
                     "Voorbereiden NL Pharma inlezen", "NL Pharma", "NL Pharma",
                     "NL Pharma ingelezen", [this](const std::string& line, int supplierId) {
                         const TNLPharmaLine l = ReadNLPharmaLine(line);
                         if (!l.KeyValid()) {
                             C.Rules.CountError(l.KeyProblem());
                             return;
                         }
                         if (!l.Price)
                             C.Rules.StopAtLine(l.PriceProblem());
                         // The VAT function runs deep inside OpenAndFill, with the row half
                         // filled, and cannot drop the row itself. It sets this flag instead, and
                         // its 0 never reaches the database because the row is cancelled
                         // afterwards.
                         bool lineFailed = false;
                         // The VAT text is read only for articles that follow the supplier's price.
                         const auto vat = [&] {
                             if (l.BtwId)
                                 return *l.BtwId;
                             C.Rules.CountError(l.VatProblem);
                             lineFailed = true;
                             return 0;
                         };
                         OpenAndFill(6, l.Nummer, l.Description, *l.Price, vat, supplierId);
                         if (lineFailed)
                             C.Store.Cancel();
                         else
                             C.Rules.StoreArticle();
                     }});
}
