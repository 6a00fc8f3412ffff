#pragma once
// The database component: the connection, and the identifiers of REFRESHTABLE.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TIBTransaction;

namespace kolvar::fb {
class Attachment;
class Statement;
} // namespace kolvar::fb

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

// The database component. Params lines "name=value": user_name, password,
// lc_ctype, sql_role_name, isc_dpb_force_write, sql_dialect (with or without the
// "isc_dpb_" prefix).
class TKolvarDatabase {
public:
    TKolvarDatabase();
    ~TKolvarDatabase();
    TKolvarDatabase(const TKolvarDatabase&) = delete;
    TKolvarDatabase& operator=(const TKolvarDatabase&) = delete;

    std::string DatabaseName;
    std::vector<std::string> Params;
    bool LoginPrompt = true; // there is no login dialog; kept for the settings that set it
    // How long GetNewId and RetryOnLockConflict keep trying while another
    // program holds the row they change.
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
    // DatabaseName opens the file in this process's own engine: no server, no
    // network between (a path without a host, "C:\..." counting as a path).
    bool IsEmbedded() const;

    // Next identifier for a table from REFRESHTABLE, committed at once. When it
    // cannot be had, the error is raised as it came: the caller decides what the
    // user is told and whether its work can go on.
    int GetNewId(const std::string& TableName);
    // Count consecutive identifiers in one step, for a writer that knows how many
    // rows it is about to add: the first of them, raising as GetNewId. Others
    // drawing one at a time meanwhile get identifiers outside the block.
    int GetNewIds(const std::string& TableName, int Count);
    // As GetNewIds, in one request instead of three: drawn in an autonomous
    // transaction inside within, a running read-committed transaction of this
    // connection, and committed at once whatever becomes of within. Without
    // such a transaction, as GetNewIds.
    int GetNewIds(const std::string& TableName, int Count, TIBTransaction* within);

    // Runs attempt until it gets through. Another workstation holds a row only
    // for the moment of its own change, so a lock conflict is tried again after
    // a short pause, until GetNewIdRetryBudget has passed; then, and on any other
    // error, the error is raised as it came.
    void RetryOnLockConflict(const std::function<void()>& attempt) const;

    // For the layer itself.
    kolvar::fb::Attachment* Handle() const { return FHandle.get(); }
    void AddUser(TKolvarDatabaseUser* user);
    void RemoveUser(TKolvarDatabaseUser* user);

private:
    int DrawIds(const std::string& TableName, int Count, TIBTransaction* within);
    int AllocateIds(const std::string& upperName, int count, TIBTransaction* within);
    std::unique_ptr<kolvar::fb::Attachment> FHandle;
    std::unique_ptr<kolvar::fb::Statement> FNewIdStatement; // prepared once per connection
    std::unique_ptr<kolvar::fb::Statement> FNewIdBlock;     // the same, autonomous
    TIBTransaction* FDefaultTransaction = nullptr;
    std::vector<TKolvarDatabaseUser*> FUsers;
};
