#include "SupplierLists.h"

#include "SupplierListChecksums.h"

#include <cstring>

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE declares an extern function, so it must be used outside any namespace.
void InitSupplierListResources() {
    Q_INIT_RESOURCE(supplierlists);
}

const char* BuiltInListSha256(const char* name) {
    for (const TListChecksum& c : kListChecksums)
        if (std::strcmp(c.Name, name) == 0)
            return c.Sha256;
    return nullptr;
}
