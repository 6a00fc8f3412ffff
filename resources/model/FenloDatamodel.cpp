#include "FenloDatamodel.h"

#include "KolvarDatamodel.h"

#include <QFile>

std::string FenloStoredDataModel() {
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
