#pragma once
// The unbuffered statement.

#include <memory>
#include <string>

#include "KolvarIBStatement.h"

// Executes, stands on one row at a time.
class TKolvarIBSQL : public TKolvarIBStatement {
public:
    TKolvarIBSQL();
    ~TKolvarIBSQL() override;

    std::string SQL;
    bool GoToFirstRecordOnExecute = true;

    TIBTransaction* OwnTransaction() const { return FOwnTransaction.get(); }

    void ExecQuery();
    // With these values in the order of its parameters instead of Params, which
    // stay as they are. A select gives its one row in the same request, as a
    // singleton (a second row is an error) and no cursor stays open.
    void ExecQuery(TKolvarValueRefs values);
    // Moves to the next row; false (and EOF) after the last.
    bool Next();
    bool Eof() const { return FEof; }
    bool IsEmpty() const { return FEof; }
    void Close() override;
    // Rows changed by the last insert, update or delete.
    int RowsAffected();

    void CreateOwnTransaction(bool aReadOnly);

    static std::unique_ptr<TKolvarIBSQL> CreateAndOpen(TKolvarDatabase* aIBDatabase,
                                                       TIBTransaction* aIBTransaction,
                                                       const std::string& aSQL);
    static std::unique_ptr<TKolvarIBSQL> CreateAndOpen(TKolvarDatabase* aIBDatabase, bool aReadOnly,
                                                       const std::string& aSQL);
    static std::unique_ptr<TKolvarIBSQL> CreateAndPrepare(TKolvarDatabase* aIBDatabase,
                                                          TIBTransaction* aIBTransaction,
                                                          const std::string& aSQL);
    static void ExecSQLCmd(TKolvarDatabase* aIBDatabase, TIBTransaction* aIBTransaction,
                           const std::string& aSQL);
    static void ExecSQLCmdInOwnTransaction(TKolvarDatabase* aIBDatabase, const std::string& aSQL);

private:
    const std::string& StatementSQL() const override { return SQL; }
    void FetchRow();
    // A statement without a cursor, prepared and closed; the fields get its outputs.
    void Execute(TKolvarValueRefs values);
    std::vector<TKolvarValue> FFetched; // the row fetched last, before the fields
    std::unique_ptr<TIBTransaction> FOwnTransaction;
    bool FEof = true;
    int FRowsAffected = 0;
};
