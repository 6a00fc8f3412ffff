#pragma once
// The one place that speaks the Firebird client's OO interface: attachments,
// transactions, prepared statements, message buffers, parameter blocks and status
// vectors. The components of the layer sit on top of these classes.
//
// @code
//   auto att = Attachment::Connect("/tmp/x.fdb", {"user_name=SYSDBA", "lc_ctype=UTF8"});
//   auto tr = Transaction::Start(*att, {"read_committed", "rec_version", "nowait"});
//   Statement st(*att, *tr, "SELECT A FROM T WHERE B = ?");
//   st.Open(*tr, {std::int64_t{3}});
//   std::vector<TKolvarValue> row;
//   while (st.Fetch(row)) ...
//   tr->Commit();
// @endcode

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "KolvarIBError.h"
#include "KolvarSQLVar.h"

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace kolvar::fb {

// How long a request of a network attachment may wait for the server's answer
// (defined in FbBackend.cpp).
class AnswerWatch;

struct Column {
    std::string Name; // alias as the statement names the column
    unsigned Type = 0;
    int SubType = 0;
    int Scale = 0;
    unsigned Length = 0;
    unsigned CharSet = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
};

// Whether this process can load the embedded engine (the provider Engine12).
bool EmbeddedEngineAvailable();

class Attachment {
public:
    // dpbLines as "name=value"; raises EKolvarIBError. With an answer timeout,
    // connecting and every later request wait at most that long for the server:
    // a request still unanswered then is cancelled and the connection given up,
    // so a network that goes silent cannot hold the caller for ever.
    static std::unique_ptr<Attachment>
    Connect(const std::string& name, const std::vector<std::string>& dpbLines,
            std::chrono::milliseconds answerTimeout = std::chrono::milliseconds::zero());
    // A new database with default character set UTF8 and the given page size.
    static std::unique_ptr<Attachment>
    Create(const std::string& name, const std::vector<std::string>& dpbLines, int pageSize = 8192);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Ordinary detach; raises when the engine refuses (open transactions are
    // ended by the caller first).
    void Detach();
    // Executes one statement without parameters in a transaction of its own.
    void ExecuteImmediate(const std::string& sql);
    Firebird::IAttachment* Raw() const { return FAtt; }
    // The watch over its requests, or null without an answer timeout.
    const std::shared_ptr<AnswerWatch>& Watch() const { return FWatch; }

private:
    Attachment(Firebird::IAttachment* att, std::chrono::milliseconds answerTimeout);
    Firebird::IAttachment* FAtt;
    std::shared_ptr<AnswerWatch> FWatch;
};

class Transaction {
public:
    static std::unique_ptr<Transaction> Start(Attachment& att,
                                              const std::vector<std::string>& tpbLines);
    ~Transaction(); // rolls back when still running, errors ignored
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();
    void Rollback();
    bool Running() const { return FTra != nullptr; }
    Firebird::ITransaction* Raw() const { return FTra; }

private:
    Transaction(Firebird::ITransaction* tra, std::shared_ptr<AnswerWatch> watch)
        : FTra(tra), FWatch(std::move(watch)) {}
    Firebird::ITransaction* FTra;
    std::shared_ptr<AnswerWatch> FWatch;
};

class Statement {
public:
    // Prepares sql (positional "?" parameters) in tra.
    Statement(Attachment& att, Transaction& tra, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const std::vector<Column>& Inputs() const { return FInputs; }
    const std::vector<Column>& Outputs() const { return FOutputs; }
    // A select: executing opens a cursor.
    bool HasCursor() const { return FHasCursor; }

    // Executes a statement without cursor; fills singleton with the returned
    // values (RETURNING, procedures) when the statement has outputs.
    void Execute(Transaction& tra, TKolvarValueRefs params,
                 std::vector<TKolvarValue>* singleton = nullptr);
    void Execute(Transaction& tra, const std::vector<TKolvarValue>& params,
                 std::vector<TKolvarValue>* singleton = nullptr);
    // Opens the cursor of a select (closing an earlier one).
    void Open(Transaction& tra, TKolvarValueRefs params);
    void Open(Transaction& tra, const std::vector<TKolvarValue>& params);
    bool Fetch(std::vector<TKolvarValue>& row);
    void CloseCursor() noexcept;
    bool CursorOpen() const { return FCursor != nullptr; }
    // Rows changed by the last execution; asked of the server only when wanted,
    // as over a network it costs a round trip.
    int RowsAffected();

    // Frees the server side; the object stays, no longer valid. Called before
    // the attachment goes away.
    void Release() noexcept;
    bool Valid() const { return FStmt != nullptr; }

private:
    void BuildInput(Transaction& tra, TKolvarValueRefs params);
    void ReadOutput(std::vector<TKolvarValue>& row);

    Attachment& FAtt;
    Transaction* FIoTra = nullptr; // blobs of the current row are read in it
    Firebird::IStatement* FStmt = nullptr;
    Firebird::IResultSet* FCursor = nullptr;
    Firebird::IMessageMetadata* FInMeta = nullptr;   // as prepared
    Firebird::IMessageMetadata* FOutMeta = nullptr;  // as prepared
    Firebird::IMessageMetadata* FSendMeta = nullptr; // as last sent
    // How each parameter goes to the server: the send metadata is rebuilt only
    // when this changes, which for a batch of like rows is almost never.
    struct Shape {
        unsigned Type = 0;
        int SubType = 0;
        int Scale = 0;
        unsigned Length = 0;
        unsigned CharSet = 0;
        bool operator==(const Shape&) const = default;
    };
    std::vector<Shape> FSendShape, FWantShape;
    std::vector<Column> FInputs, FOutputs, FSend;
    std::vector<unsigned char> FInBuf, FOutBuf;
    bool FHasCursor = false;
    int FRowsAffected = 0;
    bool FRowsAffectedKnown = true;
};

} // namespace kolvar::fb
