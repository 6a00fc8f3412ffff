#pragma once
// What the unbuffered statement and the buffered query share: their database
// and transaction, the statement prepared from the text with :NAME parameters,
// the parameters and the result columns.

#include <memory>
#include <string>
#include <vector>

#include "KolvarIBDatabase.h"
#include "KolvarIBTransaction.h"
#include "KolvarSQLVar.h"

namespace kolvar::fb {
class Statement;
} // namespace kolvar::fb

class TKolvarIBStatement : private TKolvarTransactionUser, private TKolvarDatabaseUser {
public:
    TKolvarIBStatement(const TKolvarIBStatement&) = delete;
    TKolvarIBStatement& operator=(const TKolvarIBStatement&) = delete;

    TKolvarDatabase* Database() const { return FDatabase; }
    void SetDatabase(TKolvarDatabase* db);
    TIBTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TIBTransaction* tr);

    void Prepare();
    bool Prepared() const;
    virtual void Close() = 0;

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TKolvarSQLVar& Fields(int index);
    TKolvarSQLVar& FieldByName(const std::string& name);
    // Parameters are known as soon as SQL is set; values stay while the text does.
    int ParamCount();
    TKolvarSQLVar& Params(int index);
    TKolvarSQLVar& ParamByName(const std::string& name);

protected:
    TKolvarIBStatement() = default;
    virtual ~TKolvarIBStatement();
    // The statement's text as it stands now.
    virtual const std::string& StatementSQL() const = 0;
    virtual void Unprepare();
    // The parameters' values in the order the statement takes them.
    TKolvarValueRefs ParamValues();
    // Leaves the transaction without closing anything, for a statement that is
    // going away.
    void ReleaseTransaction();
    // Replaces :NAME parameters by "?" and lists the names per position, upper-cased.
    static std::string PositionalSQL(const std::string& sql, std::vector<std::string>& names);

    TKolvarDatabase* FDatabase = nullptr;
    TIBTransaction* FTransaction = nullptr;
    std::unique_ptr<kolvar::fb::Statement> FStatement;
    std::vector<TKolvarSQLVar> FFields;

private:
    void TransactionEnding() override { Close(); }
    void TransactionDestroying() override;
    void DatabaseDisconnecting() override;
    void DatabaseDestroying() override;
    void CheckForExecute();
    void ParseParams();
    std::string FPreparedSQL;
    std::string FParamsSQL;                      // the text FParams were made from
    std::string FStatementText;                  // that text with "?" for the parameters
    std::vector<int> FParamMap;                  // statement position -> index into FParams
    std::vector<const TKolvarValue*> FParamRefs; // the values in that order, per execution
    std::vector<TKolvarSQLVar> FParams;
};
