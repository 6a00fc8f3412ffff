// The report of the articles with a sale price of the practice's own that this
// run's lists named, printed after the run's commit.

#include "Hoofdscherm.h"

#include "KolvarCurrency.h"

#include <QCoreApplication>

namespace {

// Purchase price of one sale unit. A FACTOR of 0 or less (or none) counts as 1,
// as the imports count it: the column then shows the purchase price itself.
TCurrency PurchasePricePerSaleUnit(const TKolvarSQLVar& inkoopprijs, const TKolvarSQLVar& factor) {
    const TCurrency price = inkoopprijs.AsCurrency();
    const std::int64_t f = factor.IsNull() ? 1 : factor.AsInt64();
    return f <= 0 ? price : CurrDiv(price, f);
}

} // namespace

void THoofdscherm::PrintDeviatingPrices() {
    SetStatus("Afdrukken artikelen met afwijkende prijs");
    repaint();
    QCoreApplication::processEvents();

    Kolvarreport.StartRapport();
    Kolvarreport.KolomTitel("Nummer", 0);
    Kolvarreport.KolomTitel("Verkoop omschrijving", 15);
    Kolvarreport.KolomTitel("Verkoop eenheid", 92);
    Kolvarreport.KolomTitelRechts("Inkoopprijs", 163);
    Kolvarreport.KolomTitelRechts("Afwijkendeprijs", 190);

    if (!trFENLO.InTransaction())
        trFENLO.StartTransaction();
    qryArtikel.Close();
    qryArtikel.GenerateSQLFromModel("ARTIKEL", "WHERE ISGEWIJZIGD=1 ORDER BY VERKOOPOMSCHRIJVING",
                                    &FENLODatamodel, false);
    qryArtikel.Open();
    while (!qryArtikel.Eof()) {
        Kolvarreport.PrintTekst(qryArtikel.FieldByName("NUMMER").AsString(), 0);
        Kolvarreport.PrintTekst(qryArtikel.FieldByName("VERKOOPOMSCHRIJVING").AsString(), 15);
        Kolvarreport.PrintTekst(qryArtikel.FieldByName("VERKOOPEENHEID").AsString(), 92);
        Kolvarreport.PrintTekstRechts(
            FormatCurr("%0.2f", PurchasePricePerSaleUnit(qryArtikel.FieldByName("INKOOPPRIJS"),
                                                         qryArtikel.FieldByName("FACTOR"))),
            163);
        Kolvarreport.PrintTekstRechts(
            FormatCurr("%0.2f", qryArtikel.FieldByName("VERKOOPPRIJS").AsCurrency()), 190);
        Kolvarreport.VolgendeRegel();
        qryArtikel.Next();
    }
    qryArtikel.Close();
    EndReportTransaction();

    Kolvarreport.EindeRapport();
}
