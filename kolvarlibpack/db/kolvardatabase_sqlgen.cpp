// The two generation operations of the components; the generator itself lives
// with the data model.
#include "KolvarSQLGen.h"
#include "kolvardatabase.h"

// The component's own SQL list goes in as the first argument, with the class name beside it as
// text; the four parameters pass through unchanged.
void TKolvarIBQuery::GenerateSQLFromModel(const std::string& aTableName, const std::string& aWhere,
                                          const TKolvarDatamodel* aDataModel, bool aWithBlobs) {
    KolvarGenerateSelectSQL(SQL, "TKolvarIBQuery", aTableName, aWhere, aDataModel, aWithBlobs);
}

void TKolvarIBUpdateSQL::GenerateUpdSQLFromModel(const std::string& aTableName,
                                                 const std::string& aKeyField,
                                                 const TKolvarDatamodel* aDataModel,
                                                 bool aWithBlobs) {
    // The three statement lists go in the order insert, delete, modify. They share one call, so
    // they are built from the same table, key field and model.
    KolvarGenerateUpdateSQL(InsertSQL, DeleteSQL, ModifySQL, "TKolvarIBUpdateSQL", aTableName,
                            aKeyField, aDataModel, aWithBlobs);
}
