#include "FenloTestDb.h"

#include "kolvardatabase.h"

std::vector<std::string> SplitSqlScript(const std::string& script) {
    std::vector<std::string> out;
    std::string current;
    size_t pos = 0;
    while (pos < script.size()) {
        size_t end = script.find('\n', pos);
        if (end == std::string::npos)
            end = script.size();
        std::string line = script.substr(pos, end - pos);
        pos = end + 1;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "--") == 0)
            continue;
        const auto last = line.find_last_not_of(" \t\r");
        line = line.substr(0, last + 1);
        if (!current.empty())
            current += '\n';
        if (line.back() == ';') {
            current += line.substr(0, line.size() - 1);
            out.push_back(current);
            current.clear();
        } else {
            current += line;
        }
    }
    if (current.find_first_not_of(" \t\r\n") != std::string::npos)
        out.push_back(current);
    return out;
}

namespace {

void SeedArticles(TKolvarDatabase& db, TIBTransaction& tr, int count) {
    static const int kBronnen[] = {1, 3, 6};
    auto ins = TKolvarIBSQL::CreateAndPrepare(
        &db, &tr,
        "INSERT INTO ARTIKEL (ARTIKEL_ID, BTW_ID, NUMMER, BRON, VERKOOPOMSCHRIJVING, "
        "INKOOPOMSCHRIJVING, INKOOPEENHEID, VERKOOPEENHEID, AANTALINVOORRAAD, "
        "BESTELLENBIJNRINVOORRAAD, AANTALTEBESTELLEN, VERVALLEN, ISGEWIJZIGD, INGEVOERDOP, "
        "TEVOERENARTIKEL, STAFFELKOP_ID, FACTOR, VERKOOPPRIJS, INKOOPPRIJS, "
        "AFWIJKENDEVERKOOPPRIJS, AUVADVIESPRIJSGEBRUIKEN, BASISBEDRAG, ISOPIAAT, ISANTIBIOTICUM, "
        "ISEUTHENASAAT, ZETSTATUSNVSLACHT, HEEFTWACHTTIJDEN, OPLOGBOEK) VALUES (:ID, :BTW, "
        ":NUMMER, :BRON, :OMS, :OMS, 'stuk', 'stuk', 0, 0, 0, 0, 0, :NU, 0, 1, 1, :PRIJS, "
        ":PRIJS, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
    const TKolvarDateTime now = KolvarNow();
    for (int i = 1; i <= count; ++i) {
        const int bron = kBronnen[(i - 1) % 3];
        ins->ParamByName("ID").SetAsInteger(i);
        ins->ParamByName("BTW").SetAsInteger(i % 2 ? 3 : 2);
        ins->ParamByName("NUMMER").SetAsInteger(100000 + i);
        ins->ParamByName("BRON").SetAsInteger(bron);
        ins->ParamByName("OMS").SetAsString("Artikel " + std::to_string(i));
        ins->ParamByName("NU").SetAsDateTime(now);
        ins->ParamByName("PRIJS").SetAsCurrency(TCurrency::FromRaw(10000LL * (i % 97 + 1) + 2500));
        ins->ExecQuery();
    }
    TKolvarIBSQL::ExecSQLCmd(&db, &tr,
                             "UPDATE REFRESHTABLE SET LASTUSEDID=" + std::to_string(count) +
                                 " WHERE TABLENAME='ARTIKEL'");
}

} // namespace

void CreateFenloTestDatabase(const std::string& path, const TFenloTestDbOptions& options) {
    TKolvarDatabase db;
    db.DatabaseName = path;
    db.Params = {"user_name=" + options.UserName, "password=" + options.Password, "lc_ctype=UTF8",
                 "isc_dpb_force_write=0"};
    db.CreateDatabase();

    // Tables must be committed before rows can go in, so every statement
    // runs in a transaction of its own.
    for (const std::string& sql : SplitSqlScript(FenloSchemaSQL()))
        TKolvarIBSQL::ExecSQLCmdInOwnTransaction(&db, sql);

    TIBTransaction tr;
    tr.Params = {"read_committed", "rec_version", "nowait"};
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    if (options.WithVersionRow)
        TKolvarIBSQL::ExecSQLCmd(
            &db, &tr,
            "INSERT INTO EIGENSCHAPPEN (EIGENSCHAPPEN_ID, DBVERSIE) VALUES (1, " +
                std::to_string(options.DBVersie) + ")");
    if (options.SeedArticles > 0)
        SeedArticles(db, tr, options.SeedArticles);
    tr.Commit();
    db.SetConnected(false);
}
