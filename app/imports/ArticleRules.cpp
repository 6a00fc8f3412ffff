#include "ArticleRules.h"

#include "KolvarProcs.h"
#include "SupplierListFiles.h"

TArticleRules::TArticleRules(TKolvarDatabase& db, TIBTransaction& tr, TArticleStore& store,
                             TRunProgress& progress, TRunLog& log)
    : FDb(db), FTr(tr), FStore(store), FProgress(progress), FLog(log) {}

std::vector<std::int64_t>
TArticleRules::UpdateArticlesSkippingLocked(const std::vector<TArticleChangeRule>& changes) {
    // Row by row on the server, so that an article another workstation is editing
    // right now does not stop the whole run: that row keeps its values, and its
    // list line counts one error when it cannot be stored. One scan finds the rows
    // of every change; each row gets the changes whose condition it meets, and
    // comes back when it got them.
    std::string declare, flags, into, any, updates;
    for (size_t i = 0; i < changes.size(); ++i) {
        const std::string c = "C" + std::to_string(i);
        declare += "DECLARE " + c + " SMALLINT;\n";
        flags += ", IIF(" + changes[i].Where + ", 1, 0)";
        into += ", :" + c;
        any += (i ? " OR (" : "(") + changes[i].Where + ")";
        updates += "      IF (" + c + " = 1) THEN UPDATE ARTIKEL SET " + changes[i].Set +
                   " WHERE ARTIKEL_ID=:ID;\n";
    }
    auto q =
        TKolvarIBSQL::CreateAndOpen(&FDb, &FTr,
                                    "EXECUTE BLOCK RETURNS (CHANGED INTEGER) AS\n"
                                    "DECLARE ID INTEGER;\n"
                                    "DECLARE W SMALLINT;\n" +
                                        declare +
                                        "BEGIN\n"
                                        "  FOR SELECT ARTIKEL_ID" +
                                        flags + " FROM ARTIKEL WHERE " + any + " INTO :ID" + into +
                                        " DO\n"
                                        "  BEGIN\n"
                                        "    W = 0;\n"
                                        "    BEGIN\n" +
                                        updates +
                                        "      W = 1;\n"
                                        "      WHEN GDSCODE LOCK_CONFLICT, GDSCODE "
                                        "UPDATE_CONFLICT, GDSCODE DEADLOCK DO\n"
                                        "        W = 0;\n"
                                        "    END\n"
                                        "    IF (W = 1) THEN\n"
                                        "    BEGIN\n"
                                        "      CHANGED = ID;\n"
                                        "      SUSPEND;\n"
                                        "    END\n"
                                        "  END\n"
                                        "END");
    std::vector<std::int64_t> changed;
    while (!q->Eof()) {
        changed.push_back(q->Fields(0).AsInt64());
        q->Next();
    }
    return changed;
}

// Every article the source had when its stage began that its list does not bring
// ends expired. Marking them all first and writing the listed ones again would
// change most rows twice in one transaction, and the server keeps a copy of every
// such row until the commit: tens of megabytes for a whole list. So the stage
// reads the source first and marks, at its end, the rows it did not write.
void TArticleRules::MarkExpired(int bron) {
    FProgress.SetStatus("vervallen status zetten");
    PrepareArticleLookup(bron);
}

void TArticleRules::MarkExpiredNotWritten(int bron) {
    KolvarAssert(FStore.Bron() == bron, "TArticleRules",
                 ".MarkExpiredNotWritten: de bron is niet geopend.");
    FStore.ExpireNotWritten();
    // Left open: the next stage of the same source looks up what it has without
    // reading it again; another source's stage closes it.
}

void TArticleRules::PrepareArticleLookup(int bron) {
    FStore.Open(bron);
}

bool TArticleRules::LookupArticle(int bron, int nummer) {
    if (FStore.Bron() != bron)
        FStore.Open(bron);
    return FStore.Lookup(nummer);
}

void TArticleRules::NewArticle(int Bron, int Nummer) {
    auto& q = FStore;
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

void TArticleRules::EditArticle() {
    FStore.Edit();
    FStore.FieldByName("GEMUTEERDOP").SetAsDateTime(KolvarNow());
    FStore.FieldByName("GEMUTEERDDOOR_ID").Clear();
    ++FProgress.Counters.Mutaties;
}

void TArticleRules::ApplyPriceRules(bool isNew, TCurrency price,
                                    const std::function<int()>& btwId) {
    auto& q = FStore;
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

void TArticleRules::StoreArticle() {
    FStore.Post();
}

void TArticleRules::BeginLine(const char* list, int number, const std::string& text) {
    TRowOrigin& o = FStore.Origin;
    o.List = UpperCaseAscii(list);
    o.Line = number;
    o.Text = text;
}

void TArticleRules::CountError(const std::string& reason) {
    ++FProgress.Counters.Fouten;
    FLog.LineError(FStore.Origin, reason);
}

void TArticleRules::StopAtLine(const std::string& reason) {
    const TRowOrigin& o = FStore.Origin;
    FLog.LineError(o, reason);
    const TListSpec* spec = FindListSpec(o.List);
    throw EKolvarexception("Regel " + std::to_string(o.Line) + " van " +
                           (spec ? spec->FileName : o.List) +
                           " kan niet worden gelezen: " + reason + ".");
}
