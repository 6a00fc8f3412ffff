// The rules every import follows when it writes ARTIKEL rows: lookup, new and
// changed articles, prices, expiry marks, counters.

#include "Hoofdscherm.h"

#include "KolvarProcs.h"

#include <QLabel>

// Writes imported list lines to ARTIKEL rows through one shared dataset, qryArtikel. An import
// marks its source expired and prepares the lookup; then, for each line, LookupArticle opens the
// row, NewArticle or EditArticle starts a pending change, ApplyPriceRules fills the prices and
// StoreArticle posts or cancels. The current row travels in the dataset and not as an argument, so
// these calls depend on that order.
std::vector<std::string> THoofdscherm::ReadList(const std::string& name) const {
    return FLists->Lines(name);
}

// Both arguments are pasted in as SQL text: set is an assignment list, where a complete condition.
// The inner BEGIN..END gives each row its own handler, so a conflict undoes that row alone and the
// loop goes on; errors other than the three named still end the statement.
void THoofdscherm::UpdateArticlesSkippingLocked(const std::string& set, const std::string& where) {
    // Row by row on the server, so that an article another workstation is editing
    // right now does not stop the whole run: that row keeps its values, and its
    // list line counts one error when it cannot be stored.
    TKolvarIBSQL::ExecSQLCmd(&FENLODatabase, &trFENLO,
                             "EXECUTE BLOCK AS\n"
                             "DECLARE ID INTEGER;\n"
                             "BEGIN\n"
                             "  FOR SELECT ARTIKEL_ID FROM ARTIKEL WHERE " +
                                 where +
                                 " INTO :ID DO\n"
                                 "  BEGIN\n"
                                 "    UPDATE ARTIKEL SET " +
                                 set +
                                 " WHERE ARTIKEL_ID=:ID;\n"
                                 "    WHEN GDSCODE LOCK_CONFLICT, GDSCODE UPDATE_CONFLICT, "
                                 "GDSCODE DEADLOCK DO\n"
                                 "      BEGIN END\n"
                                 "  END\n"
                                 "END");
}

// Has to run before the lines of the source are applied: an import writes VERVALLEN back to 0 for
// each article it fills, so a later call would expire those again.
void THoofdscherm::MarkExpired(int bron) {
    SetStatus("vervallen status zetten");
    repaint();
    UpdateArticlesSkippingLocked("VERVALLEN=1", "VERVALLEN<>1 AND BRON=" + std::to_string(bron));
}

// LookupArticle sets its parameters by position, so BRON must stay the first and NUMMER the second
// in this text.
void THoofdscherm::PrepareArticleLookup() {
    qryArtikel.Close();
    qryArtikel.GenerateSQLFromModel("ARTIKEL", "WHERE BRON=:BRON AND NUMMER=:NUMMER",
                                    &FENLODatamodel, false);
    qryArtikel.Prepare();
}

bool THoofdscherm::LookupArticle(int bron, int nummer) {
    qryArtikel.Close();
    qryArtikel.Params(0).SetAsInteger(bron);
    qryArtikel.Params(1).SetAsInteger(nummer);
    qryArtikel.Open();
    return !qryArtikel.IsEmpty();
}

// The defaults steer ApplyPriceRules: with AFWIJKENDEVERKOOPPRIJS 0 and FACTOR 1 the sale price
// starts out equal to the purchase price.
bool THoofdscherm::NewArticle(int Bron, int Nummer) {
    // The identifier comes first: without one no row is started at all.
    const int id = FENLODatabase.GetNewId("ARTIKEL");
    if (id < 0)
        return false;
    qryArtikel.Append();
    auto set = [this](const char* name, int v) { qryArtikel.FieldByName(name).SetAsInteger(v); };
    set("ARTIKEL_ID", id);
    set("NUMMER", Nummer);
    set("BRON", Bron);
    qryArtikel.FieldByName("AANTALINVOORRAAD").SetAsDouble(0);
    qryArtikel.FieldByName("BESTELLENBIJNRINVOORRAAD").SetAsDouble(0);
    set("AANTALTEBESTELLEN", 0);
    set("FACTOR", 1);
    set("ISGEWIJZIGD", 0);
    set("AFWIJKENDEVERKOOPPRIJS", 0);
    set("TEVOERENARTIKEL", 0);
    qryArtikel.FieldByName("INKOOPEENHEID").SetAsString("");
    qryArtikel.FieldByName("ADVIESVERKOOPPRIJS").Clear();
    qryArtikel.FieldByName("BASISBEDRAG").SetAsCurrency(TCurrency{});
    qryArtikel.FieldByName("INGEVOERDOP").SetAsDateTime(KolvarNow());
    for (const char* flag :
         {"AUVADVIESPRIJSGEBRUIKEN", "VERVALLEN", "ISANTIBIOTICUM", "ISEUTHENASAAT", "ISOPIAAT",
          "ZETSTATUSNVSLACHT", "HEEFTWACHTTIJDEN", "OPLOGBOEK"})
        set(flag, 0);
    return true;
}

void THoofdscherm::EditArticle() {
    qryArtikel.Edit();
    qryArtikel.FieldByName("GEMUTEERDOP").SetAsDateTime(KolvarNow());
    qryArtikel.FieldByName("GEMUTEERDDOOR_ID").Clear();
    // Counted when the edit opens, not when it is stored, so a row whose Post fails adds to Fouten
    // as well.
    ++Mutaties;
}

void THoofdscherm::ApplyPriceRules(bool isNew, TCurrency price, const std::function<int()>& btwId) {
    auto& q = qryArtikel;
    const bool deviating = q.FieldByName("AFWIJKENDEVERKOOPPRIJS").AsInteger() == 1;
    if (!isNew && deviating) {
        q.FieldByName("ISGEWIJZIGD").SetAsInteger(1);
        ReportNeeded = true;
    }
    const TCurrency inkoop = Roundcurrency(price, 2);
    q.FieldByName("INKOOPPRIJS").SetAsCurrency(inkoop);
    // A deviating article gets the new purchase price only; its sale price, FACTOR and VAT class
    // stay, and btwId is not called.
    if (deviating)
        return;
    int factor = q.FieldByName("FACTOR").AsInteger();
    if (factor <= 0) {
        factor = 1;
        q.FieldByName("FACTOR").SetAsInteger(1);
    }
    // Divides the already rounded purchase price: 12,50 with FACTOR 5 gives 2,50.
    q.FieldByName("VERKOOPPRIJS").SetAsCurrency(Roundcurrency(CurrDiv(inkoop, factor), 2));
    // Called even when BTW_ID is filled and will be kept, so any check inside btwId still takes
    // effect.
    const int vat = btwId();
    if (isNew || q.FieldByName("BTW_ID").IsNull())
        q.FieldByName("BTW_ID").SetAsInteger(vat);
    if (q.FieldByName("STAFFELKOP_ID").IsNull())
        q.FieldByName("STAFFELKOP_ID").SetAsInteger(1);
}

bool THoofdscherm::StoreArticle() {
    try {
        qryArtikel.Post();
        return true;
    } catch (const EKolvarIBError&) {
        // Only database errors are absorbed here; Cancel drops the pending row so that the import
        // can go on with the next line.
        ++Fouten;
        qryArtikel.Cancel();
        return false;
    }
}

void THoofdscherm::ShowProgress(const std::string& source, int count) {
    SetStatus(source + " (" + std::to_string(count) + ")");
    ShowCounters();
}
