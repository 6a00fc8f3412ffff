#pragma once
// Supplier entries in the Fenlo address book, in the run's transaction.

#include "kolvardatabase.h"

#include <string>

class TAddressBook {
public:
    TAddressBook(TKolvarDatabase& db, TIBTransaction& tr) : FDb(db), FTr(tr) {}
    // The entry's identifier, or -1.
    int FindSupplier(const std::string& Naam);
    // Adds the entry when there is none; raises when no identifier can be had.
    int FindOrAddSupplier(const std::string& Naam);

private:
    TKolvarDatabase& FDb;
    TIBTransaction& FTr;
};
