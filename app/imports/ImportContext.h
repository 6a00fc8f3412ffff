#pragma once
// What an import works through: the article rules, the store, the address book,
// the run's progress and the lists.

#include "AddressBook.h"
#include "ArticleRules.h"
#include "ArticleStore.h"
#include "RunLists.h"
#include "RunProgress.h"

struct TImportContext {
    TArticleRules& Rules;
    TArticleStore& Store;
    TAddressBook& AddressBook;
    TRunProgress& Progress;
    TRunLists& Lists;
    TKolvarDatabase& Db;
    TIBTransaction& Tr;
};
