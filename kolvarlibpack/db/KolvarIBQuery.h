#pragma once
// The buffered query.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KolvarIBStatement.h"
#include "KolvarIBUpdateSQL.h"

class TKolvarDatamodel;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// All rows are read when it opens; rows are changed through the update object's
// statements in the query's transaction.
class TKolvarIBQuery : public TKolvarIBStatement {
public:
    TKolvarIBQuery();
    ~TKolvarIBQuery() override;

    std::vector<std::string> SQL;
    TKolvarIBUpdateSQL* UpdateObject = nullptr;

    void Open();
    void Close() override;
    bool Active() const { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const { return FState; }

    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    void First();
    void Next();
    int RecordCount() const { return static_cast<int>(FRows.size()); }
    // True when the result has no rows, whatever the editing state.
    bool IsEmpty() const;

    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    TKolvarSQLVar* FindField(const std::string& name);

    // Replaces SQL with a select of the data model's table.
    void GenerateSQLFromModel(const std::string& aTableName, const std::string& aWhere,
                              const TKolvarDatamodel* aDataModel, bool aWithBlobs);

private:
    // The lines joined; kept so that a reference to it can be handed out.
    const std::string& StatementSQL() const override;
    void Unprepare() override;
    void CheckActive() const;
    void LoadRow();
    std::vector<TKolvarValue> CurrentValues() const;
    void ExecUpdate(const std::vector<std::string>& sql, const std::vector<TKolvarValue>& oldRow);

    mutable std::string FJoinedSQL;
    std::vector<std::vector<TKolvarValue>> FRows;
    std::vector<TKolvarValue> FOldRow;
    int FRecNo = 0; // 1-based; 0 when there is no current row
    bool FBof = true;
    bool FEof = true;
    TDataSetState FState = TDataSetState::dsInactive;
    struct TUpdateStatement;
    std::map<std::string, std::unique_ptr<TUpdateStatement>> FUpdateStatements;
};
