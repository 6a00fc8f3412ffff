#include "FenloDatamodel.h"

#include "KolvarDatamodel.h"

#include <QFile>

// Referencing the initialiser keeps the resource in a program that links this
// library statically; it must stand outside any namespace.
static void InitFenloModelResource() {
    Q_INIT_RESOURCE(fenlo_model);
}

std::string FenloStoredDataModel() {
    static const bool registered = (InitFenloModelResource(), true);
    (void)registered;
    QFile f(QStringLiteral(":/model/fenlo.datamodel"));
    if (!f.open(QIODevice::ReadOnly))
        throw EIBDatamodelError("The carried data model is missing from the program");
    const QByteArray bytes = f.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void LoadFenloDatamodel(TKolvarDatamodel& aDataModel) {
    aDataModel.SetStoredDataModel(FenloStoredDataModel());
    aDataModel.DBVersion = FenloDataModelDBVersion;
}
