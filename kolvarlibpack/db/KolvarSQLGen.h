#pragma once
// Statement texts generated from the data model. TKolvarIBQuery::GenerateSQLFromModel
// and TKolvarIBUpdateSQL::GenerateUpdSQLFromModel are thin calls of these, passing
// their own class name for the assertion texts.
//
// @code
//   std::vector<std::string> sql;
//   KolvarGenerateSelectSQL(sql, "TKolvarIBQuery", "ARTIKEL",
//                           "WHERE BRON=:BRON AND NUMMER=:NUMMER", &datamodel, false);
// @endcode

#include <string>
#include <vector>

class TKolvarDatamodel;

// Replaces sql with SELECT / columns / FROM TABLE [/ aWhere].
void KolvarGenerateSelectSQL(std::vector<std::string>& sql, const std::string& className,
                             const std::string& aTableName, const std::string& aWhere,
                             const TKolvarDatamodel* aDataModel, bool aWithBlobs);

// Replaces, in this order, the insert, delete and modify statements.
void KolvarGenerateUpdateSQL(std::vector<std::string>& insertSQL,
                             std::vector<std::string>& deleteSQL,
                             std::vector<std::string>& modifySQL, const std::string& className,
                             const std::string& aTableName, const std::string& aKeyField,
                             const TKolvarDatamodel* aDataModel, bool aWithBlobs);
