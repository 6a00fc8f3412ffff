#pragma once
// The update statements of a buffered query.

#include <string>
#include <vector>

class TKolvarDatamodel;

// The insert, modify and delete statements of a query. Parameters are named
// after the query's columns; OLD_<column> is the value read from the database.
class TKolvarIBUpdateSQL {
public:
    std::vector<std::string> InsertSQL;
    std::vector<std::string> ModifySQL;
    std::vector<std::string> DeleteSQL;

    // Fills InsertSQL, DeleteSQL and ModifySQL from the data model's table.
    void GenerateUpdSQLFromModel(const std::string& aTableName, const std::string& aKeyField,
                                 const TKolvarDatamodel* aDataModel, bool aWithBlobs);
};
