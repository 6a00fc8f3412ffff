/*
 * Keeps a prepared statement in step with its SQL text, database and transaction. ParseParams
 * turns :NAME parameters into "?" and remembers which value belongs at which position, which works
 * without a connection; Prepare then makes the server statement and builds the fields from its
 * outputs. ParamValues lines the values up for an execution. The object registers with its
 * database and transaction, whose notices close the cursor and, where the connection goes, drop
 * the statement as well.
 */
#include "KolvarIBStatement.h"

#include "KolvarIBError.h"
#include "KolvarProcs.h"
#include "firebird/FbBackend.h"

namespace {

// A digit may come first, so :1 is a parameter named 1.
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

// The body of an EXECUTE BLOCK uses :NAME for its own variables; only the
// block's input list, before its top-level AS, holds parameters. Returns where
// the body starts, or npos for any other statement.
size_t ExecuteBlockBodyStart(const std::string& sql) {
    // Positions found in the upper-cased copy are used on the original text, which relies on both
    // having the same length.
    const std::string u = UpperCaseAscii(sql);
    const size_t first = u.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || u.compare(first, 7, "EXECUTE") != 0)
        return std::string::npos;
    const size_t block = u.find_first_not_of(" \t\r\n", first + 7);
    if (block == std::string::npos || u.compare(block, 5, "BLOCK") != 0)
        return std::string::npos;
    // Counting parentheses skips an AS inside the input or output lists, such as the one in CAST(X
    // AS INTEGER). The checks on both neighbours keep names such as ALIAS or BASE from matching.
    int depth = 0;
    for (size_t i = block + 5; i + 1 < u.size(); ++i) {
        const char c = u[i];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (depth == 0 && c == 'A' && u[i + 1] == 'S' && !IsNameChar(u[i - 1]) &&
                 (i + 2 >= u.size() || !IsNameChar(u[i + 2])))
            return i;
    }
    return std::string::npos;
}

// Distinct names in order of first use, and for each position its index.
void MapParams(const std::vector<std::string>& names, std::vector<TKolvarSQLVar>& params,
               std::vector<int>& map) {
    // The names A, B, A give the parameters A and B and the map 0, 1, 0. Clearing first discards
    // the old parameters with their values.
    params.clear();
    map.clear();
    for (const std::string& name : names) {
        int index = -1;
        for (size_t k = 0; k < params.size(); ++k)
            if (params[k].Name() == name)
                index = static_cast<int>(k);
        if (index < 0) {
            index = static_cast<int>(params.size());
            params.emplace_back(name);
        }
        map.push_back(index);
    }
}

// Moves a component's registration from one database or transaction to another.
template <class Owner, class User> void Repoint(Owner*& current, Owner* next, User* user) {
    // Either side may be null, so this also serves a first assignment and a reset to none.
    if (current)
        current->RemoveUser(user);
    current = next;
    if (current)
        current->AddUser(user);
}

// The first match wins; of two columns with the same name, the second can be reached by index
// alone.
TKolvarSQLVar& ByName(std::vector<TKolvarSQLVar>& vars, const std::string& name, const char* what) {
    for (TKolvarSQLVar& v : vars)
        if (SameTextAscii(v.Name(), name))
            return v;
    throw EKolvarIBError(std::string(what) + " " + name + " not found");
}

TKolvarSQLVar& ByIndex(std::vector<TKolvarSQLVar>& vars, int index, const char* what) {
    if (index < 0 || index >= static_cast<int>(vars.size()))
        throw EKolvarIBError(std::string(what) + " index " + std::to_string(index) +
                             " out of range");
    return vars[index];
}

} // namespace

// Quoted texts, quoted identifiers and comments are left alone.
std::string TKolvarIBStatement::PositionalSQL(const std::string& sql,
                                              std::vector<std::string>& names) {
    std::string out;
    out.reserve(sql.size());
    names.clear();
    const size_t bodyStart = ExecuteBlockBodyStart(sql);
    const size_t n = sql.size();
    for (size_t i = 0; i < n;) {
        // From the body on, a colon marks a variable of the block, so the rest is copied as it is.
        // For other statements bodyStart is npos and this does not match.
        if (i == bodyStart) {
            out.append(sql, i, n - i);
            break;
        }
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote is part of the text: 'it''s :X' stays one literal and :X in
                    // it is no parameter.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote runs to the end of the text; the limit keeps j within it.
            j = std::min(j + 1, n);
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const size_t e = sql.find('\n', i);
            // The line break is not taken along; the next pass copies it as an ordinary character.
            const size_t j = e == std::string::npos ? n : e;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t e = sql.find("*/", i + 2);
            const size_t j = e == std::string::npos ? n : e + 2;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < n && IsNameChar(sql[i + 1])) {
            size_t j = i + 1;
            while (j < n && IsNameChar(sql[j]))
                ++j;
            // "ID = :id OR REF = :Id" becomes "ID = ? OR REF = ?" with the names ID, ID, which
            // MapParams folds into one parameter.
            names.push_back(UpperCaseAscii(sql.substr(i + 1, j - i - 1)));
            out += '?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Close cannot be called here because the derived part is already gone, so derived destructors
// must close beforehand.
TKolvarIBStatement::~TKolvarIBStatement() {
    if (FTransaction)
        FTransaction->RemoveUser(this);
    if (FDatabase)
        FDatabase->RemoveUser(this);
}

void TKolvarIBStatement::SetDatabase(TKolvarDatabase* db) {
    if (db == FDatabase)
        return;
    // The prepared statement belongs to the old connection and cannot move to another.
    Close();
    Unprepare();
    // The cast is made here because the base is private and the template could not convert to it.
    Repoint(FDatabase, db, static_cast<TKolvarDatabaseUser*>(this));
}

void TKolvarIBStatement::SetTransaction(TIBTransaction* tr) {
    if (tr == FTransaction)
        return;
    // The prepared statement survives a change of transaction, since each open or execution is
    // given the transaction handle.
    Close();
    Repoint(FTransaction, tr, static_cast<TKolvarTransactionUser*>(this));
}

void TKolvarIBStatement::ReleaseTransaction() {
    if (FTransaction)
        FTransaction->RemoveUser(this);
    FTransaction = nullptr;
}

// No RemoveUser here: the transaction is going away together with its list of users.
void TKolvarIBStatement::TransactionDestroying() {
    Close();
    FTransaction = nullptr;
}

// FDatabase and the registration stay, so after a reconnect the next Prepare builds the statement
// again.
void TKolvarIBStatement::DatabaseDisconnecting() {
    Close();
    Unprepare();
}

void TKolvarIBStatement::DatabaseDestroying() {
    Close();
    Unprepare();
    FDatabase = nullptr;
}

// Parameters and their values are kept; they depend on the text, not on the connection.
void TKolvarIBStatement::Unprepare() {
    FStatement.reset();
    FPreparedSQL.clear();
}

bool TKolvarIBStatement::Prepared() const {
    // Comparing texts makes an edited SQL count as unprepared without any notice from the setter.
    return FStatement && FStatement->Valid() && FPreparedSQL == StatementSQL();
}

void TKolvarIBStatement::CheckForExecute() {
    if (!FDatabase)
        throw EKolvarIBError("Database not assigned");
    if (!FDatabase->Connected())
        throw EKolvarIBError("Cannot perform operation -- DB is not open");
    if (!FTransaction)
        throw EKolvarIBError("Transaction not assigned");
    FTransaction->CheckInTransaction();
}

void TKolvarIBStatement::Prepare() {
    // Checked even when the statement is still prepared, because the transaction may have ended
    // since.
    CheckForExecute();
    if (Prepared())
        return;
    Close();
    // Virtual, so a query drops its update statements here as well.
    Unprepare();
    const std::string& sql = StatementSQL();
    if (sql.find_first_not_of(" \t\r\n") == std::string::npos)
        throw EKolvarIBError("Empty query");
    ParseParams();
    FStatement = std::make_unique<kolvar::fb::Statement>(*FDatabase->Handle(),
                                                         *FTransaction->Handle(), FStatementText);
    // Recorded after the statement was made, so a failed prepare leaves the object unprepared.
    FPreparedSQL = sql;
    // References obtained from Fields or FieldByName before this point are no longer valid.
    FFields.clear();
    for (const auto& c : FStatement->Outputs())
        FFields.emplace_back(c.Name);
}

void TKolvarIBStatement::ParseParams() {
    const std::string& sql = StatementSQL();
    // The same text keeps the parameters and the values set on them. Any change of text starts
    // afresh, even for names that occur in both.
    if (FParamsSQL == sql && !FStatementText.empty())
        return;
    std::vector<std::string> names;
    FStatementText = PositionalSQL(sql, names);
    MapParams(names, FParams, FParamMap);
    FParamsSQL = sql;
}

TKolvarValueRefs TKolvarIBStatement::ParamValues() {
    // Pointers go into FParams, so a name used twice yields the same value twice: the map 0, 1, 0
    // gives A, B, A. They hold until the parameters are parsed from another text.
    FParamRefs.clear();
    for (int index : FParamMap)
        FParamRefs.push_back(&FParams[index].Value());
    return FParamRefs;
}

TKolvarSQLVar& TKolvarIBStatement::Fields(int index) {
    return ByIndex(FFields, index, "Field");
}
TKolvarSQLVar& TKolvarIBStatement::FieldByName(const std::string& name) {
    return ByName(FFields, name, "Field");
}

// Counts distinct names, so a text using :A, :B and :A has two.
int TKolvarIBStatement::ParamCount() {
    ParseParams();
    return static_cast<int>(FParams.size());
}
TKolvarSQLVar& TKolvarIBStatement::Params(int index) {
    ParseParams();
    return ByIndex(FParams, index, "Parameter");
}
TKolvarSQLVar& TKolvarIBStatement::ParamByName(const std::string& name) {
    ParseParams();
    return ByName(FParams, name, "Parameter");
}
