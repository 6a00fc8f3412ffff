#include "SupplierLists.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE declares an extern function, so it must be used outside any namespace.
void InitSupplierListResources() {
    Q_INIT_RESOURCE(supplierlists);
}
