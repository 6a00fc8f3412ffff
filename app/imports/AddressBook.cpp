/*
 * Looks up suppliers by exact name in ADRESBOEK and adds a row when none matches, using the
 * caller's database and transaction, with no commit here.
 */
#include "AddressBook.h"

#include "KolvarErrors.h"
#include "NewIds.h"

int TAddressBook::FindSupplier(const std::string& Naam) {
    // The name is bound, never part of the statement text.
    auto q = TKolvarIBSQL::CreateAndPrepare(&FDb, &FTr,
                                            "SELECT ADRESBOEK_ID FROM ADRESBOEK WHERE NAAM=:NAAM");
    q->ParamByName("NAAM").SetAsString(Naam);
    q->ExecQuery();
    // If several rows share the name, the first one returned is used; the query sets no order.
    return q->IsEmpty() ? -1 : q->FieldByName("ADRESBOEK_ID").AsInteger();
}

int TAddressBook::FindOrAddSupplier(const std::string& Naam) {
    const int found = FindSupplier(Naam);
    if (found >= 0)
        return found;
    // Fetched before the insert, because the row needs it and the caller gets it back; a negative
    // value stands for failure.
    const int id = NewIdOrMessage(FDb, "ADRESBOEK");
    if (id < 0)
        // Without the entry no article of this supplier can be linked.
        throw EKolvarexception("Leverancier " + Naam +
                               " kan niet aan het adresboek worden toegevoegd: er is geen nieuw "
                               "id beschikbaar.");
    auto ins = TKolvarIBSQL::CreateAndPrepare(
        &FDb, &FTr,
        "INSERT INTO ADRESBOEK (ADRESBOEK_ID, NAAM, TELEFOONTYPE1_ID, TELEFOONTYPE2_ID, "
        "TELEFOONTYPE3_ID, ADRESISBEDRIJF, ADRESISLEVERANCIER) "
        "VALUES (:ADRESBOEK_ID, :NAAM, 4, 6, 11, 1, 1)");
    ins->ParamByName("ADRESBOEK_ID").SetAsInteger(id);
    ins->ParamByName("NAAM").SetAsString(Naam);
    ins->ExecQuery();
    return id;
}
