/*
 * Passes the query's three statement lists to KolvarGenerateUpdateSQL, which clears and refills
 * them; the class name goes along only for its assertion texts.
 */
#include "KolvarIBUpdateSQL.h"

#include "KolvarSQLGen.h"

void TKolvarIBUpdateSQL::GenerateUpdSQLFromModel(const std::string& aTableName,
                                                 const std::string& aKeyField,
                                                 const TKolvarDatamodel* aDataModel,
                                                 bool aWithBlobs) {
    KolvarGenerateUpdateSQL(InsertSQL, DeleteSQL, ModifySQL, "TKolvarIBUpdateSQL", aTableName,
                            aKeyField, aDataModel, aWithBlobs);
}
