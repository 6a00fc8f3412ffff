/*
 * Creates a database file, runs the schema script in it statement by statement and fills it with
 * article rows. CreateFenloTestDatabase drives this: SplitSqlScript cuts up the script, then both
 * seeders insert within one transaction that is committed at the end. The seeders share one range
 * of ids and each writes the last id it used to REFRESHTABLE, so the plain articles must go in
 * before the deviating ones. DeviatingArticlesFromAesculaap touches no database; its result
 * reaches the seeder through the options.
 */
#include "FenloTestDb.h"

#include "KolvarProcs.h"
#include "SupplierLists.h"
#include "kolvardatabase.h"

#include <QFile>

#include <set>

// Works line by line, so a ";" closes a statement only as the last non-blank character of its
// line; one in mid-line stays in the text. "A;", "B", "C;" on three lines give "A" and "B\nC".
std::vector<std::string> SplitSqlScript(const std::string& script) {
    std::vector<std::string> out;
    std::string current;
    size_t pos = 0;
    while (pos < script.size()) {
        size_t end = script.find('\n', pos);
        if (end == std::string::npos)
            end = script.size();
        std::string line = script.substr(pos, end - pos);
        // On a last line without a break this goes one past the end of the script, which ends the
        // loop.
        pos = end + 1;
        const auto first = line.find_first_not_of(" \t\r");
        // Blank and comment lines are dropped inside a statement too, without closing it.
        if (first == std::string::npos || line.compare(first, 2, "--") == 0)
            continue;
        const auto last = line.find_last_not_of(" \t\r");
        line = line.substr(0, last + 1);
        if (!current.empty())
            current += '\n';
        // The line holds a non-blank character here, so back() has something to read.
        if (line.back() == ';') {
            current += line.substr(0, line.size() - 1);
            out.push_back(current);
            current.clear();
        } else {
            current += line;
        }
    }
    // A last statement without a closing ";" still counts.
    if (current.find_first_not_of(" \t\r\n") != std::string::npos)
        out.push_back(current);
    return out;
}

namespace {

// Ids run from 1 to count and sources cycle 1, 3, 6. Prices are in ten-thousandths and repeat
// every 97 articles: article 1 gets 22500 (2.25), article 96 gets 97.25 and article 97 starts
// again at 1.25.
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

// The ids from firstId on must be free. These rows differ from the plain ones in
// AFWIJKENDEVERKOOPPRIJS = 1 and in separate purchase and sale prices.
void SeedDeviatingArticles(TKolvarDatabase& db, TIBTransaction& tr, int firstId,
                           const std::vector<TFenloDeviatingArticle>& articles) {
    auto ins = TKolvarIBSQL::CreateAndPrepare(
        &db, &tr,
        "INSERT INTO ARTIKEL (ARTIKEL_ID, BTW_ID, NUMMER, BRON, VERKOOPOMSCHRIJVING, "
        "INKOOPOMSCHRIJVING, INKOOPEENHEID, VERKOOPEENHEID, AANTALINVOORRAAD, "
        "BESTELLENBIJNRINVOORRAAD, AANTALTEBESTELLEN, VERVALLEN, ISGEWIJZIGD, INGEVOERDOP, "
        "TEVOERENARTIKEL, STAFFELKOP_ID, FACTOR, VERKOOPPRIJS, INKOOPPRIJS, "
        "AFWIJKENDEVERKOOPPRIJS, AUVADVIESPRIJSGEBRUIKEN, BASISBEDRAG, ISOPIAAT, ISANTIBIOTICUM, "
        "ISEUTHENASAAT, ZETSTATUSNVSLACHT, HEEFTWACHTTIJDEN, OPLOGBOEK) VALUES (:ID, 2, "
        ":NUMMER, :BRON, :OMS, :OMS, :EENHEID, :EENHEID, 0, 0, 0, 0, 0, :NU, 0, 1, :FACTOR, "
        ":VERKOOP, :INKOOP, 1, 0, 0, 0, 0, 0, 0, 0, 0)");
    const TKolvarDateTime now = KolvarNow();
    int id = firstId;
    for (const TFenloDeviatingArticle& a : articles) {
        ins->ParamByName("ID").SetAsInteger(id++);
        ins->ParamByName("NUMMER").SetAsInteger(a.Nummer);
        ins->ParamByName("BRON").SetAsInteger(a.Bron);
        // One prepared statement serves all rows, so an empty value is cleared explicitly;
        // otherwise nothing here would replace the previous article's value.
        if (a.Omschrijving.empty())
            ins->ParamByName("OMS").Clear();
        else
            ins->ParamByName("OMS").SetAsString(a.Omschrijving);
        if (a.Eenheid.empty())
            ins->ParamByName("EENHEID").Clear();
        else
            ins->ParamByName("EENHEID").SetAsString(a.Eenheid);
        if (a.Factor < 0)
            ins->ParamByName("FACTOR").Clear();
        else
            ins->ParamByName("FACTOR").SetAsInteger(a.Factor);
        ins->ParamByName("INKOOP").SetAsCurrency(TCurrency::FromRaw(a.InkoopRaw));
        ins->ParamByName("VERKOOP").SetAsCurrency(TCurrency::FromRaw(a.VerkoopRaw));
        ins->ParamByName("NU").SetAsDateTime(now);
        ins->ExecQuery();
    }
    // After the loop id is one past the last row: firstId 21 with three articles leaves 24, and 23
    // is stored over the value SeedArticles wrote.
    TKolvarIBSQL::ExecSQLCmd(&db, &tr,
                             "UPDATE REFRESHTABLE SET LASTUSEDID=" + std::to_string(id - 1) +
                                 " WHERE TABLENAME='ARTIKEL'");
}

} // namespace

std::vector<TFenloDeviatingArticle> DeviatingArticlesFromAesculaap(int n) {
    InitSupplierListResources();
    QFile f(QStringLiteral(":/rcdata/AESC"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("the built-in Aesculaap list is missing");
    std::vector<std::pair<int, std::string>> listed;
    std::set<int> seen;
    while (!f.atEnd()) {
        std::string line = f.readLine().toStdString();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        auto field = [&](int i) { return TrimBlanks(GetQuotedField(line, i, ';', '"')); };
        const int nummer = StrToIntDef(field(1), 0);
        const std::string oms = CompressSpaces(field(2));
        // The insert into seen comes last in the condition, so a line rejected for another reason
        // does not claim its number and a later good line can still supply it.
        if (nummer <= 0 || oms.empty() || StrToIntDef(field(3), 0) != 1 ||
            !seen.insert(nummer).second)
            continue;
        listed.emplace_back(nummer, oms);
    }
    std::vector<TFenloDeviatingArticle> out;
    // Also keeps a zero n out of the division below.
    if (n <= 0 || listed.empty())
        return out;
    static const char* const units[] = {"stuk", "doos", "flacon", "tube"};
    static const int factors[] = {1, 6, 10, 1, 12, 1, 4};
    // 1000 listed articles and n = 30 give step 33, so entries 0, 33, up to 957 are taken. With
    // fewer listed than n the step is 1 and the result is shorter than n.
    const size_t step = std::max<size_t>(1, listed.size() / static_cast<size_t>(n));
    for (int i = 0; i < n && static_cast<size_t>(i) * step < listed.size(); ++i) {
        const auto& [nummer, oms] = listed[static_cast<size_t>(i) * step];
        TFenloDeviatingArticle a;
        a.Bron = 3;
        a.Nummer = nummer;
        a.Omschrijving = oms.substr(0, 80);
        a.Eenheid = units[i % 4];
        // The eighth article is the one with factor 0, so it takes n of at least 8 to get it.
        a.Factor = i == 7 ? 0 : factors[i % 7];
        // Purchase prices cycle over 40 values and sale prices over 23, so the sale price falls on
        // either side: 5.00 against 2.45 for i = 0, 5.00 against 19.45 for i = 40.
        a.InkoopRaw = 10000LL * (5 + i % 40);
        a.VerkoopRaw = 10000LL * (2 + i % 23) + 4500;
        out.push_back(a);
    }
    return out;
}

void CreateFenloTestDatabase(const std::string& path, const TFenloTestDbOptions& options) {
    TKolvarDatabase db;
    db.DatabaseName = path;
    // Turning forced writes off makes filling the file quicker, at the cost of durability if the
    // machine goes down.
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
    // Numbering goes on after the plain articles: with 20 of those the first id here is 21, with
    // none it is 1.
    if (!options.DeviatingArticles.empty())
        SeedDeviatingArticles(db, tr, options.SeedArticles + 1, options.DeviatingArticles);
    tr.Commit();
    db.SetConnected(false);
}
