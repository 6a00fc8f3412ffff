// The rules every import follows when it writes ARTIKEL rows: lookup, new and
// changed articles, prices, expiry marks, counters.

#include "Hoofdscherm.h"

#include "KolvarProcs.h"

#include <QLabel>

std::vector<std::string> THoofdscherm::ReadList(const std::string& name) {
    const TListSpec* spec = FindListSpec(name);
    for (TListSource& s : FListSources)
        if (spec && s.Spec == spec && !s.Lines.empty())
            return std::move(s.Lines);
    return FLists->Lines(name);
}

void THoofdscherm::UpdateArticlesSkippingLocked(const std::vector<TArticleChangeRule>& changes) {
    // Row by row on the server, so that an article another workstation is editing
    // right now does not stop the whole run: that row keeps its values, and its
    // list line counts one error when it cannot be stored. One scan finds the rows
    // of every change; each row gets the changes whose condition it meets.
    std::string declare, flags, into, any, updates;
    for (size_t i = 0; i < changes.size(); ++i) {
        const std::string c = "C" + std::to_string(i);
        declare += "DECLARE " + c + " SMALLINT;\n";
        flags += ", IIF(" + changes[i].Where + ", 1, 0)";
        into += ", :" + c;
        any += (i ? " OR (" : "(") + changes[i].Where + ")";
        updates += "    IF (" + c + " = 1) THEN UPDATE ARTIKEL SET " + changes[i].Set +
                   " WHERE ARTIKEL_ID=:ID;\n";
    }
    TKolvarIBSQL::ExecSQLCmd(&FENLODatabase, &trFENLO,
                             "EXECUTE BLOCK AS\n"
                             "DECLARE ID INTEGER;\n" +
                                 declare +
                                 "BEGIN\n"
                                 "  FOR SELECT ARTIKEL_ID" +
                                 flags + " FROM ARTIKEL WHERE " + any + " INTO :ID" + into +
                                 " DO\n"
                                 "  BEGIN\n" +
                                 updates +
                                 "    WHEN GDSCODE LOCK_CONFLICT, GDSCODE UPDATE_CONFLICT, "
                                 "GDSCODE DEADLOCK DO\n"
                                 "      BEGIN END\n"
                                 "  END\n"
                                 "END");
}

// Every article the source had when its stage began that its list does not bring
// ends expired. Marking them all first and writing the listed ones again would
// change most rows twice in one transaction, and the server keeps a copy of every
// such row until the commit: tens of megabytes for a whole list. So the stage
// reads the source first and marks, at its end, the rows it did not write.
void THoofdscherm::MarkExpired(int bron) {
    SetStatus("vervallen status zetten");
    repaint();
    PrepareArticleLookup(bron);
}

void THoofdscherm::MarkExpiredNotWritten(int bron) {
    KolvarAssert(ArticleStore().Bron() == bron, "THoofdscherm",
                 ".MarkExpiredNotWritten: de bron is niet geopend.");
    ArticleStore().ExpireNotWritten();
    // Left open: the next stage of the same source looks up what it has without
    // reading it again; another source's stage closes it.
}

void THoofdscherm::PrepareArticleLookup(int bron) {
    ArticleStore().Open(bron);
}

bool THoofdscherm::LookupArticle(int bron, int nummer) {
    if (ArticleStore().Bron() != bron)
        ArticleStore().Open(bron);
    return ArticleStore().Lookup(nummer);
}

void THoofdscherm::NewArticle(int Bron, int Nummer) {
    auto& q = ArticleStore();
    q.Append();
    auto set = [&q](const char* name, int v) { q.FieldByName(name).SetAsInteger(v); };
    set("NUMMER", Nummer);
    set("BRON", Bron);
    q.FieldByName("AANTALINVOORRAAD").SetAsDouble(0);
    q.FieldByName("BESTELLENBIJNRINVOORRAAD").SetAsDouble(0);
    set("AANTALTEBESTELLEN", 0);
    set("FACTOR", 1);
    set("ISGEWIJZIGD", 0);
    set("AFWIJKENDEVERKOOPPRIJS", 0);
    set("TEVOERENARTIKEL", 0);
    q.FieldByName("INKOOPEENHEID").SetAsString("");
    q.FieldByName("ADVIESVERKOOPPRIJS").Clear();
    q.FieldByName("BASISBEDRAG").SetAsCurrency(TCurrency{});
    q.FieldByName("INGEVOERDOP").SetAsDateTime(KolvarNow());
    for (const char* flag :
         {"AUVADVIESPRIJSGEBRUIKEN", "VERVALLEN", "ISANTIBIOTICUM", "ISEUTHENASAAT", "ISOPIAAT",
          "ZETSTATUSNVSLACHT", "HEEFTWACHTTIJDEN", "OPLOGBOEK"})
        set(flag, 0);
}

void THoofdscherm::EditArticle() {
    auto& q = ArticleStore();
    q.Edit();
    q.FieldByName("GEMUTEERDOP").SetAsDateTime(KolvarNow());
    q.FieldByName("GEMUTEERDDOOR_ID").Clear();
    ++Mutaties;
}

void THoofdscherm::ApplyPriceRules(bool isNew, TCurrency price, const std::function<int()>& btwId) {
    auto& q = ArticleStore();
    const bool deviating = q.FieldByName("AFWIJKENDEVERKOOPPRIJS").AsInteger() == 1;
    if (!isNew && deviating) {
        q.FieldByName("ISGEWIJZIGD").SetAsInteger(1);
        ReportNeeded = true;
    }
    const TCurrency inkoop = Roundcurrency(price, 2);
    q.FieldByName("INKOOPPRIJS").SetAsCurrency(inkoop);
    if (deviating)
        return;
    int factor = q.FieldByName("FACTOR").AsInteger();
    if (factor <= 0) {
        factor = 1;
        q.FieldByName("FACTOR").SetAsInteger(1);
    }
    q.FieldByName("VERKOOPPRIJS").SetAsCurrency(Roundcurrency(CurrDiv(inkoop, factor), 2));
    const int vat = btwId();
    if (isNew || q.FieldByName("BTW_ID").IsNull())
        q.FieldByName("BTW_ID").SetAsInteger(vat);
    if (q.FieldByName("STAFFELKOP_ID").IsNull())
        q.FieldByName("STAFFELKOP_ID").SetAsInteger(1);
}

void THoofdscherm::StoreArticle() {
    ArticleStore().Post();
}

void THoofdscherm::ShowProgress(const std::string& source, int count, bool final) {
    // Some 25 pictures a second show the progress as well as one every tenth line
    // did, and laying out and drawing the labels was a real share of a run.
    constexpr auto kDrawInterval = std::chrono::milliseconds(40);
    const std::string text = source + " (" + std::to_string(count) + ")";
    const auto now = std::chrono::steady_clock::now();
    if (!final && now - FLastDrawn < kDrawInterval) {
        if (OnStatus)
            OnStatus(text);
        return;
    }
    FLastDrawn = now;
    SetStatus(text);
    ShowCounters();
}
