/*
 * Builds SELECT, INSERT, DELETE and UPDATE texts from the fields the data model lists for a table,
 * one list element per line of SQL. Both generators first ask EligibleColumns for the column
 * names, so a missing model, table name or entity is asserted on before an output list is touched.
 * Values are not written into the text: they appear as :COLUMN parameters, and the caller's WHERE
 * line is taken over as it is.
 */
#include "KolvarSQLGen.h"

#include "KolvarProcs.h"

#include "KolvarDatamodel.h"
#include "KolvarErrors.h"

namespace {

std::string Upper(std::string_view s) {
    return UpperCaseAscii(s);
}

// The columns a statement names, upper-cased, in model order.
std::vector<std::string> EligibleColumns(const std::string& className, const std::string& op,
                                         const std::string& aTableName,
                                         const TKolvarDatamodel* aDataModel, bool aWithBlobs) {
    // The model is checked first because the lookup below dereferences it.
    KolvarAssert(aDataModel != nullptr, className, "." + op + ": aDataModel mag niet nil zijn.");
    KolvarAssert(!aTableName.empty(), className, "." + op + ": aTableName mag niet leeg zijn.");
    const TEntity* entity = aDataModel->Model().Entities.FindByName(aTableName);
    KolvarAssert(entity != nullptr, className, "." + op + ": Entity niet gevonden in datamodel.");

    std::vector<std::string> cols;
    for (const auto& f : entity->Fields)
        if (aWithBlobs || !f->IsBlob())
            cols.push_back(Upper(f->FieldName));
    return cols;
}

} // namespace

void KolvarGenerateSelectSQL(std::vector<std::string>& sql, const std::string& className,
                             const std::string& aTableName, const std::string& aWhere,
                             const TKolvarDatamodel* aDataModel, bool aWithBlobs) {
    std::vector<std::string> cols =
        EligibleColumns(className, "GenerateSQLFromModel", aTableName, aDataModel, aWithBlobs);

    sql.clear();
    // With blobs left out a table may have no columns left; sql then stays empty rather than
    // holding a SELECT without columns.
    if (cols.empty())
        return;
    sql.push_back("SELECT");
    for (std::size_t i = 0; i < cols.size(); ++i)
        sql.push_back(i + 1 < cols.size() ? cols[i] + "," : cols[i]);
    sql.push_back("FROM " + Upper(aTableName));
    if (!aWhere.empty())
        sql.push_back(aWhere);
}

void KolvarGenerateUpdateSQL(std::vector<std::string>& insertSQL,
                             std::vector<std::string>& deleteSQL,
                             std::vector<std::string>& modifySQL, const std::string& className,
                             const std::string& aTableName, const std::string& aKeyField,
                             const TKolvarDatamodel* aDataModel, bool aWithBlobs) {
    std::vector<std::string> cols =
        EligibleColumns(className, "GenerateUpdSQLFromModel", aTableName, aDataModel, aWithBlobs);
    const std::string table = Upper(aTableName);
    const std::string key = Upper(aKeyField);
    const std::size_t n = cols.size();

    insertSQL.clear();
    if (n >= 1) {
        insertSQL.push_back("INSERT INTO " + table);
        // The first pass writes the column names, the second the parameters in the same order. For
        // columns A and B the lines are "(A,", "B)", "VALUES", "(:A,", ":B)".
        for (const char* prefix : {"", ":"}) {
            for (std::size_t i = 0; i < n; ++i) {
                std::string line = (i == 0 ? "(" : "") + std::string(prefix) + cols[i];
                line += (i + 1 == n) ? ")" : ",";
                insertSQL.push_back(line);
            }
            if (*prefix == '\0')
                insertSQL.push_back("VALUES");
        }
    }

    deleteSQL.clear();
    deleteSQL.push_back("DELETE FROM " + table);
    deleteSQL.push_back("WHERE " + key + " = :OLD_" + key);

    modifySQL.clear();
    modifySQL.push_back("UPDATE " + table + " SET");
    for (std::size_t i = 0; i < n; ++i)
        modifySQL.push_back(cols[i] + " = :" + cols[i] + (i + 1 < n ? "," : ""));
    // The row is found by the key value as it was read. The key column can itself be in the SET
    // list above, so its new value would not find the row.
    modifySQL.push_back("WHERE " + key + " = :OLD_" + key);
}
