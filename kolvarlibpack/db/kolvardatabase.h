#pragma once
// The database components of the library: database, transaction, unbuffered
// statement, buffered query and update-statement set, over the Firebird client.
// Nothing outside kolvarlibpack/db sees the client's own interfaces.
//
// @code
//   TKolvarDatabase db;
//   TIBTransaction tr;
//   tr.Params = {"read_committed", "rec_version", "nowait"};
//   db.DefaultTransaction(&tr);          // also makes db the transaction's database
//   db.DatabaseName = "/srv/fenlo/fenlo.fdb";
//   db.Params = {"user_name=SYSDBA", "password=...", "lc_ctype=UTF-8"};
//   db.SetConnected(true);
//   tr.StartTransaction();
//
//   // prepare once, execute often
//   auto ins = TKolvarIBSQL::CreateAndPrepare(&db, &tr,
//                                             "INSERT INTO T (A, B) VALUES (:A, :B)");
//   for (...) {
//       ins->ParamByName("A").SetAsInteger(1);
//       ins->ParamByName("B").SetAsString("Grüße");
//       ins->ExecQuery();
//   }
//
//   // a short read in a transaction of its own, ended when the statement goes
//   auto sel = TKolvarIBSQL::CreateAndOpen(&db, true,
//                                          "SELECT FIRST 1 DBVERSIE FROM EIGENSCHAPPEN");
//   int version = sel->IsEmpty() ? 0 : sel->Fields(0).AsInteger();
//
//   // buffered query with update statements
//   TKolvarIBQuery q;
//   TKolvarIBUpdateSQL upd;
//   q.SetDatabase(&db);
//   q.SetTransaction(&tr);
//   q.UpdateObject = &upd;
//   q.SQL = {"SELECT * FROM ARTIKEL", "WHERE BRON=:BRON AND NUMMER=:NUMMER"};
//   upd.ModifySQL = {"UPDATE ARTIKEL SET INKOOPPRIJS=:INKOOPPRIJS",
//                    "WHERE ARTIKEL_ID=:OLD_ARTIKEL_ID"};
//   q.Prepare();
//   q.Close();                           // per lookup: close, new values, open
//   q.Params(0).SetAsInteger(3);
//   q.Params(1).SetAsInteger(1234);
//   q.Open();
//   if (!q.IsEmpty()) {
//       q.Edit();
//       q.FieldByName("INKOOPPRIJS").SetAsCurrency(TCurrency::FromRaw(123400)); // 12.34
//       q.Post();
//   }
//   q.Close();
// @endcode

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "KolvarCurrency.h"
#include "KolvarErrors.h"

class TKolvarDatamodel;
class TKolvarDatabase;
class TIBTransaction;
class TKolvarIBUpdateSQL;

namespace kolvar::fb {
class Attachment;
class Transaction;
class Statement;
} // namespace kolvar::fb

// Date and time without a zone, as Firebird stores TIMESTAMP (100 µs steps).
using TKolvarDateTime = std::chrono::local_time<std::chrono::microseconds>;
// The current local date and time.
TKolvarDateTime KolvarNow();

// An error of the Firebird client or of this layer. The message is the client's
// own text; IBErrorCode is the first error code of the status (0 for errors of
// the layer itself), ErrorCodes all of them.
class EKolvarIBError : public std::runtime_error {
public:
    EKolvarIBError(const std::string& message, std::int64_t ibErrorCode = 0, int sqlCode = 0,
                   std::vector<std::int64_t> errorCodes = {});
    std::int64_t IBErrorCode;
    int SQLCode;
    std::vector<std::int64_t> ErrorCodes;
    // The operating system's error numbers the status carried (errno values).
    std::vector<int> OsErrors;
    // A local database that no engine took, as the embedded one is not installed.
    bool EmbeddedEngineMissing = false;
    // A change refused at once because another transaction holds the row.
    bool IsLockConflict() const;
    // The connection to the server is gone: closed, broken, or given up after
    // the server stopped answering. Nothing more can be done on it.
    bool IsConnectionLost() const;
};

// Text of the layer's error raised when a statement needs a running transaction.
inline constexpr const char* KolvarTransactionNotActiveText = "Transaction is not active";

// The library's own error for database bookkeeping problems.
class EKolvarIbDatabaseError : public EKolvarexception {
public:
    using EKolvarexception::EKolvarexception;
};

// One value: null, whole number, floating point, text (UTF-8), currency or date/time.
using TKolvarValue =
    std::variant<std::monostate, std::int64_t, double, std::string, TCurrency, TKolvarDateTime>;
// Text into a value that may hold text already: its block is used again.
inline void KolvarAssignText(TKolvarValue& v, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    if (auto* s = std::get_if<std::string>(&v))
        s->assign(p, n);
    else
        v.emplace<std::string>(p, n);
}
// Values handed to a statement in the order of its parameters, without copies.
using TKolvarValueRefs = std::span<const TKolvarValue* const>;

// A parameter or result column. Conversions follow the usual rules: null reads
// as 0, empty text or the zero time; text that is not a number raises.
class TKolvarSQLVar {
public:
    TKolvarSQLVar() = default;
    explicit TKolvarSQLVar(std::string name) : FName(std::move(name)) {}

    const std::string& Name() const { return FName; }
    bool IsNull() const { return std::holds_alternative<std::monostate>(FValue); }
    void Clear() { FValue = std::monostate{}; }

    int AsInteger() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    std::string AsString() const;
    TCurrency AsCurrency() const;
    TKolvarDateTime AsDateTime() const;
    const TKolvarValue& Value() const { return FValue; }

    void SetAsInteger(int v) { FValue = std::int64_t{v}; }
    void SetAsInt64(std::int64_t v) { FValue = v; }
    void SetAsDouble(double v) { FValue = v; }
    void SetAsString(const std::string& v) { FValue = v; }
    void SetAsCurrency(TCurrency v) { FValue = v; }
    void SetAsDateTime(TKolvarDateTime v) { FValue = v; }
    void SetValue(const TKolvarValue& v) { FValue = v; }
    void SetValue(TKolvarValue&& v) { FValue = std::move(v); }
    void SwapValue(TKolvarValue& v) noexcept { std::swap(FValue, v); }

private:
    std::string FName;
    TKolvarValue FValue;
};

enum class TTransactionAction { TARollback, TACommit, TARollbackRetaining, TACommitRetaining };

// Statements, queries and transactions register with their database and
// statements and queries with their transaction, so that a disconnect or a
// transaction end closes their cursors first and nothing points at a destroyed
// component.
class TKolvarDatabaseUser {
public:
    virtual void DatabaseDisconnecting() = 0;
    virtual void DatabaseDestroying() = 0;

protected:
    ~TKolvarDatabaseUser() = default;
};

class TKolvarTransactionUser {
public:
    virtual void TransactionEnding() = 0;
    virtual void TransactionDestroying() = 0;

protected:
    ~TKolvarTransactionUser() = default;
};

// The transaction component. Params lines: "read_committed", "rec_version",
// "no_rec_version", "concurrency", "consistency", "nowait", "wait", "read", "write"
// (with or without the "isc_tpb_" prefix).
class TIBTransaction final : private TKolvarDatabaseUser {
public:
    TIBTransaction();
    ~TIBTransaction();
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    std::vector<std::string> Params;
    TTransactionAction DefaultAction = TTransactionAction::TACommit;

    TKolvarDatabase* DefaultDatabase() const { return FDatabase; }
    void SetDefaultDatabase(TKolvarDatabase* db);

    bool InTransaction() const;
    bool Active() const { return InTransaction(); }
    // false ends a running transaction with a rollback.
    void SetActive(bool value);
    void StartTransaction();
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();
    // Raises the transaction-not-active error when it is not running.
    void CheckInTransaction() const;

    // For the layer itself.
    kolvar::fb::Transaction* Handle() const { return FHandle.get(); }
    void AddUser(TKolvarTransactionUser* user);
    void RemoveUser(TKolvarTransactionUser* user);

private:
    void DatabaseDisconnecting() override;
    void DatabaseDestroying() override { FDatabase = nullptr; }
    void NotifyEnding();
    void EndHandle(const std::function<void()>& end);
    TKolvarDatabase* FDatabase = nullptr;
    std::unique_ptr<kolvar::fb::Transaction> FHandle;
    std::vector<TKolvarTransactionUser*> FUsers;
};

// The database component. Params lines "name=value": user_name, password,
// lc_ctype, sql_role_name, isc_dpb_force_write, sql_dialect (with or without the
// "isc_dpb_" prefix).
class TKolvarDatabase {
public:
    TKolvarDatabase();
    virtual ~TKolvarDatabase();
    TKolvarDatabase(const TKolvarDatabase&) = delete;
    TKolvarDatabase& operator=(const TKolvarDatabase&) = delete;

    virtual std::string ClassName() const { return "TKolvarDatabase"; }

    std::string DatabaseName;
    std::vector<std::string> Params;
    bool LoginPrompt = true; // there is no login dialog; kept for the settings that set it
    // How long GetNewId keeps trying while another program holds the counter row.
    std::chrono::milliseconds GetNewIdRetryBudget{2000};
    // How long connecting and each request wait for the server's answer before
    // the connection is given up (a network gone silent); zero waits as long as
    // the operating system does. Taken when the connection opens.
    std::chrono::milliseconds AnswerTimeout{0};

    TIBTransaction* DefaultTransaction() const { return FDefaultTransaction; }
    void DefaultTransaction(TIBTransaction* tr);

    bool Connected() const;
    void SetConnected(bool value);
    // Creates the database DatabaseName with the Params account (default character
    // set UTF8) and stays connected to it.
    void CreateDatabase();
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    // DatabaseName opens the file in this process's own engine: no server, no
    // network between (a path without a host, "C:\..." counting as a path).
    bool IsEmbedded() const;

    // Next identifier for a table from REFRESHTABLE, committed at once; -1 after a
    // failure that has been shown in the message window. A lost connection is
    // not such a failure: it is raised, so the caller's work ends with it.
    int GetNewId(const std::string& TableName);
    // Count consecutive identifiers in one step, for a writer that knows how many
    // rows it is about to add: the first of them, or -1 as GetNewId. Others
    // drawing one at a time meanwhile get identifiers outside the block.
    int GetNewIds(const std::string& TableName, int Count);

    // For the layer itself.
    kolvar::fb::Attachment* Handle() const { return FHandle.get(); }
    void AddUser(TKolvarDatabaseUser* user);
    void RemoveUser(TKolvarDatabaseUser* user);

private:
    int DrawIds(const std::string& TableName, int Count);
    int AllocateIds(const std::string& upperName, int count);
    std::unique_ptr<kolvar::fb::Attachment> FHandle;
    std::unique_ptr<kolvar::fb::Statement> FNewIdStatement; // prepared once per connection
    TIBTransaction* FDefaultTransaction = nullptr;
    std::vector<TKolvarDatabaseUser*> FUsers;
};

// The unbuffered statement: executes, stands on one row at a time.
class TKolvarIBSQL : private TKolvarTransactionUser, private TKolvarDatabaseUser {
public:
    TKolvarIBSQL();
    virtual ~TKolvarIBSQL();
    TKolvarIBSQL(const TKolvarIBSQL&) = delete;
    TKolvarIBSQL& operator=(const TKolvarIBSQL&) = delete;

    std::string SQL;
    bool GoToFirstRecordOnExecute = true;

    TKolvarDatabase* Database() const { return FDatabase; }
    void SetDatabase(TKolvarDatabase* db);
    TIBTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TIBTransaction* tr);
    TIBTransaction* OwnTransaction() const { return FOwnTransaction.get(); }

    void Prepare();
    bool Prepared() const;
    void ExecQuery();
    // A statement without a cursor, with these values in the order of its
    // parameters instead of Params, which stay as they are.
    void ExecQuery(TKolvarValueRefs values);
    // Moves to the next row; false (and EOF) after the last.
    bool Next();
    bool Eof() const { return FEof; }
    bool IsEmpty() const { return FEof; }
    void Close();
    // Rows changed by the last insert, update or delete.
    int RowsAffected();

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TKolvarSQLVar& Fields(int index);
    TKolvarSQLVar& FieldByName(const std::string& name);
    // Parameters are known as soon as SQL is set; values stay while the text does.
    int ParamCount();
    TKolvarSQLVar& Params(int index);
    TKolvarSQLVar& ParamByName(const std::string& name);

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
    void TransactionEnding() override { Close(); }
    void TransactionDestroying() override;
    void DatabaseDisconnecting() override;
    void DatabaseDestroying() override;
    void Unprepare();
    void FetchRow();
    void CheckForExecute();
    // A statement without a cursor, prepared and closed; the fields get its outputs.
    void Execute(TKolvarValueRefs values);
    void ParseParams();
    std::string FParamsSQL;                      // the text FParams were made from
    std::string FStatementText;                  // that text with "?" for the parameters
    std::vector<int> FParamMap;                  // statement position -> index into FParams
    std::vector<const TKolvarValue*> FParamRefs; // the values in that order, per execution
    std::vector<TKolvarValue> FFetched;          // the row fetched last, before the fields
    TKolvarDatabase* FDatabase = nullptr;
    TIBTransaction* FTransaction = nullptr;
    std::unique_ptr<TIBTransaction> FOwnTransaction;
    std::unique_ptr<kolvar::fb::Statement> FStatement;
    std::string FPreparedSQL;
    std::vector<TKolvarSQLVar> FParams;
    std::vector<TKolvarSQLVar> FFields;
    bool FEof = true;
    int FRowsAffected = 0;
};

// The insert, modify, delete and refresh statements of a query. Parameters are
// named after the query's columns; OLD_<column> is the value read from the database.
class TKolvarIBUpdateSQL {
public:
    virtual ~TKolvarIBUpdateSQL() = default;
    std::vector<std::string> InsertSQL;
    std::vector<std::string> ModifySQL;
    std::vector<std::string> DeleteSQL;
    std::vector<std::string> RefreshSQL;

    // Fills InsertSQL, DeleteSQL and ModifySQL from the data model's table.
    void GenerateUpdSQLFromModel(const std::string& aTableName, const std::string& aKeyField,
                                 const TKolvarDatamodel* aDataModel, bool aWithBlobs);
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// The buffered query: all rows are read when it opens; rows are changed through
// the update object's statements in the query's transaction.
class TKolvarIBQuery : private TKolvarTransactionUser, private TKolvarDatabaseUser {
public:
    TKolvarIBQuery();
    virtual ~TKolvarIBQuery();
    TKolvarIBQuery(const TKolvarIBQuery&) = delete;
    TKolvarIBQuery& operator=(const TKolvarIBQuery&) = delete;

    // Carried for the data-aware controls; the query itself does not use them.
    bool CanBeRefreshed = true;
    std::function<void(TKolvarIBQuery&)> AfterDeleteDoRefresh;
    std::function<void(TKolvarIBQuery&)> AfterPostDoRefresh;
    std::function<void(TKolvarIBQuery&)> OnMustGridResize;

    std::vector<std::string> SQL;
    TKolvarIBUpdateSQL* UpdateObject = nullptr;

    TKolvarDatabase* Database() const { return FDatabase; }
    void SetDatabase(TKolvarDatabase* db);
    TIBTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TIBTransaction* tr);

    void Prepare();
    void Unprepare();
    bool Prepared() const;
    void Open();
    void Close();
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
    void Insert() { Append(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TKolvarSQLVar& Fields(int index);
    TKolvarSQLVar& FieldByName(const std::string& name);
    TKolvarSQLVar* FindField(const std::string& name);
    // Parameters are known as soon as SQL is set; values stay while the text does.
    int ParamCount();
    TKolvarSQLVar& Params(int index);
    TKolvarSQLVar& ParamByName(const std::string& name);

    // Replaces SQL with a select of the data model's table.
    void GenerateSQLFromModel(const std::string& aTableName, const std::string& aWhere,
                              const TKolvarDatamodel* aDataModel, bool aWithBlobs);

private:
    void TransactionEnding() override { Close(); }
    void TransactionDestroying() override;
    void DatabaseDisconnecting() override;
    void DatabaseDestroying() override;
    void CheckActive() const;
    void ParseParams();
    std::string FParamsSQL;
    std::string FStatementText;
    std::vector<int> FParamMap;
    void LoadRow();
    std::vector<TKolvarValue> CurrentValues() const;
    void ExecUpdate(const std::vector<std::string>& sql, const std::vector<TKolvarValue>& oldRow);
    std::string JoinedSQL() const;

    TKolvarDatabase* FDatabase = nullptr;
    TIBTransaction* FTransaction = nullptr;
    std::unique_ptr<kolvar::fb::Statement> FStatement;
    std::string FPreparedSQL;
    std::vector<TKolvarSQLVar> FParams;
    std::vector<TKolvarSQLVar> FFields;
    std::vector<std::vector<TKolvarValue>> FRows;
    std::vector<TKolvarValue> FOldRow;
    int FRecNo = 0; // 1-based; 0 when there is no current row
    bool FBof = true;
    bool FEof = true;
    TDataSetState FState = TDataSetState::dsInactive;
    struct TUpdateStatement;
    std::map<std::string, std::unique_ptr<TUpdateStatement>> FUpdateStatements;
};
