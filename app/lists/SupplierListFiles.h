#pragma once
// The four supplier lists as the imports get them: built into the program, or
// this month's files from a folder. A file is read as suppliers send it (UTF-8
// with or without a byte-order mark, or Windows-1252; CR LF or LF; trailing empty
// lines) and checked before a run may use it, because a truncated, empty or
// misplaced file would mark most of a supplier's articles expired in one commit.
//
// @code
//   if (auto why = TSupplierListFolder::FolderProblem(dir)) { std::cerr << *why; return 2; }
//   auto lists = std::make_shared<TSupplierListFolder>(dir);
//   for (const TListSource& s : lists->Sources())         // reads the files; may raise
//       if (auto p = CheckListFormat(s)) stop(p->Message, p->Details);
//   const TExpiryCount c = CountWouldExpire(source, numbersNotExpiredNow);
//   window.SetSupplierLists(lists);
// @endcode

#include "ListLines.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct TListSpec {
    TListKind Kind;
    const char* Name;     // as the imports ask for it
    const char* FileName; // in a folder of lists
    const char* Title;    // in messages
    const char* Supplier; // in messages
    int Bron;             // the source whose articles the list names; 0 for none
};

// In the order a run imports them.
const std::vector<TListSpec>& SupplierListSpecs();
// By name, letter case ignored; nullptr for another name.
const TListSpec* FindListSpec(std::string_view name);

// A list as a run uses it, with what the log says about where it came from.
struct TListSource {
    const TListSpec* Spec = nullptr;
    bool FromFile = false;
    std::filesystem::path Path; // the file, when FromFile
    std::string Encoding;       // how the file was read
    std::uint64_t Size = 0;     // bytes as stored
    // The last line that is not blank ends in a line break. A download that
    // stopped early cuts its last line, and a cut inside a field shows nowhere else.
    bool LastLineEnded = true;
    std::string Sha256; // of the bytes as stored, lower-case hex
    std::vector<std::string> Lines;

    // "aesc.txt: bestand /pad/aesc.txt, 212345 bytes, 4474 regels, SHA-256 ..."
    std::string Description() const;
};

// A list that may not be used, with the Dutch text for the message window.
struct TListProblem {
    std::string Message;
    std::string Details;
};

class EListRefused : public std::runtime_error {
public:
    explicit EListRefused(TListProblem p) : std::runtime_error(p.Message), Problem(std::move(p)) {}
    TListProblem Problem;
};

// Where an import gets the lines of a supplier list.
class ISupplierListProvider {
public:
    virtual ~ISupplierListProvider() = default;
    // The lines of the list (letter case of the name ignored), without line ends;
    // a final line break adds no empty line. A missing list raises.
    virtual std::vector<std::string> Lines(const std::string& name) const = 0;
    // The four lists in run order with where they come from. By default each is
    // described as built in, its bytes taken as its lines with CR LF ends. Reads
    // files where the provider has them: raises EListRefused for a file that
    // cannot be read as text.
    virtual std::vector<TListSource> Sources() const;
};

// Larger files are refused: no real list comes near this.
constexpr std::uint64_t kMaxListFileBytes = 50ull * 1024 * 1024;

// The text lines of a file's bytes: a byte-order mark dropped, Windows-1252
// converted to UTF-8 when the bytes are not valid UTF-8, split at LF with a CR
// before it dropped, empty lines at the end left out. encoding receives how the
// bytes were read. A NUL byte means the file is not text: raises EListRefused
// naming displayName.
std::vector<std::string> DecodeListText(std::string_view bytes, const std::string& displayName,
                                        std::string* encoding = nullptr);

// Reads one list file: size limit, decoding, checksum.
TListSource ReadListFile(const TListSpec& spec, const std::filesystem::path& path);
// The list built into the program; raises when it is missing.
TListSource EmbeddedList(const TListSpec& spec);

// What the checks and the expiry count need of one line, read by its import's
// own reader.
struct TLineReading {
    bool Readable = false; // of the list's format; false counts as unreadable
    // The line would end the import (a value it must convert does not), or it
    // has fewer fields than the import reads: the file may not be used at all.
    bool Damaged = false;
    std::string Reason;        // why not, in the log's words
    int Nummer = 0;            // as the import extracts it
    bool NamesArticle = false; // the import writes (and so keeps unexpired) this article
};

// The article number of a line as the import reads it: 0 (Aesculaap, NL Pharma)
// or -1 (Covetrus) when it does not convert.
int ListLineNummer(TListKind kind, const std::string& line);
// line is the line's number in the file, from 1; the Covetrus header is line 1.
TLineReading ReadListLine(TListKind kind, const std::string& line, int lineNumber);

// Lines that are not of their format may be at most this share of a list.
constexpr double kMaxUnreadableShare = 0.02;

// The checks a file must pass before a run changes anything: not empty, its last
// line ended, the Covetrus header agrees with the lines, no damaged line, and at
// most kMaxUnreadableShare of the lines unreadable. Built-in lists are not checked.
std::optional<TListProblem> CheckListFormat(const TListSource& source);

// How many of the source's articles that are not expired now the list would mark
// expired. An article without a number counts as not named.
struct TExpiryCount {
    int NotExpired = 0;
    int WouldExpire = 0;
    std::vector<int> FirstMissing; // the lowest three numbers not named
};
TExpiryCount CountWouldExpire(const TListSource& source,
                              const std::vector<std::optional<int>>& notExpiredNumbers);
// A stop is due when more than a fifth would be marked.
bool TooManyWouldExpire(const TExpiryCount& c);
// The stop's message and details.
TListProblem TooManyExpiredProblem(const TListSource& source, const TExpiryCount& c);

// The lists built into the program.
class TEmbeddedSupplierLists : public ISupplierListProvider {
public:
    std::vector<std::string> Lines(const std::string& name) const override;
    // Size and checksum of the stored bytes themselves.
    std::vector<TListSource> Sources() const override;
};

// Lists from a folder; the ones the folder does not hold come from others (the
// program's own by default). The files are read once, by the first call of
// Sources or Lines.
class TSupplierListFolder : public ISupplierListProvider {
public:
    // Why the folder cannot serve as a folder of lists (missing, not a folder, none
    // of the four names, a name held twice in other letter case or by something
    // that is not a file), or nothing.
    static std::optional<std::string> FolderProblem(const std::filesystem::path& folder);
    explicit TSupplierListFolder(std::filesystem::path folder,
                                 std::shared_ptr<const ISupplierListProvider> others = nullptr);

    const std::filesystem::path& Folder() const { return FFolder; }
    std::vector<TListSource> Sources() const override;
    std::vector<std::string> Lines(const std::string& name) const override;

private:
    const std::vector<TListSource>& Read() const;
    std::filesystem::path FFolder;
    std::shared_ptr<const ISupplierListProvider> FOthers;
    mutable std::optional<std::vector<TListSource>> FSources;
};

// Everything in folder that carries the list's name, letter case ignored, in
// name order.
std::vector<std::filesystem::path> ListFileCandidates(const std::filesystem::path& folder,
                                                      const TListSpec& spec);
// The file in folder that carries the list's name; none when nothing does. Raises
// EListRefused when the name is taken twice or by something that is not a file.
std::optional<std::filesystem::path> FindListFile(const std::filesystem::path& folder,
                                                  const TListSpec& spec);

// For --version: the built-in lists' release and line counts.
std::string BuiltInListsText();
