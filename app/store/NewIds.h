#pragma once
// Identifiers for the rows a run adds, as the program draws them: an allocation
// that fails is shown in the message window, with the database's own words in
// the details, and the caller goes on without (-1). A lost connection is raised
// instead, so the caller's work ends with it; so are a database that is not open
// and a broken precondition.

#include <string>

class TKolvarDatabase;
class TIBTransaction;

int NewIdOrMessage(TKolvarDatabase& db, const std::string& table);
// The first of count consecutive identifiers, or -1 as NewIdOrMessage; drawn in
// one request inside within when that is the run's read-committed transaction.
int NewIdsOrMessage(TKolvarDatabase& db, const std::string& table, int count,
                    TIBTransaction* within = nullptr);
