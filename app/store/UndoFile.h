#pragma once
// An undo file read back and checked before anything is put back: its format,
// its checksum, that its run was committed and that it was not undone before.
// The database it names is checked by the caller, which has the connection.
//
// @code
//   const auto file = TUndoFile::Read(TUndoFile::Resolve(argument));
//   if (file->Database != TUndoJournal::DatabaseName(db, tr)) ...refuse
//   ...put back...
//   TUndoFile::MarkUndone(file->Path, "artikelen-inlezen-2026-12-16_17-40-01");
// @endcode

#include "KolvarErrors.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Why a file is not put back; the message says which it is, in Dutch.
class EUndoRefused : public EKolvarexception {
public:
    EUndoRefused(const std::string& message, std::string details = {})
        : EKolvarexception(message), Details(std::move(details)) {}
    std::string Details;
};

struct TUndoRow {
    // I: the run inserted it, U: updated, D: deleted.
    char Op = 'U';
    std::int64_t Id = 0;
    // Where its line is in the file, and what it held when the file was checked.
    std::uint64_t Offset = 0;
    std::uint32_t Length = 0;
    std::uint64_t Hash = 0;
};

// A row's values, read from the file when they are needed.
struct TUndoRowText {
    std::string Line;
    // Every column's value as the file holds it, tab-separated; empty for the
    // side the row did not have. Views of Line.
    std::string_view Before, After;
};

struct TUndoTable {
    std::string Name, Key;
    std::vector<std::string> Columns;
    std::vector<TUndoRow> Rows;
};

struct TUndoFile {
    TUndoFile() = default;
    ~TUndoFile();
    TUndoFile(const TUndoFile&) = delete;
    TUndoFile& operator=(const TUndoFile&) = delete;

    std::filesystem::path Path;
    // The database as TUndoJournal::DatabaseName gives it, and the run's name.
    std::string Database, Run;
    std::vector<TUndoTable> Tables;

    // The undo file of the run whose log, change list, price-change report or
    // undo file FILE is. A log or change list without one says why in the
    // refusal: a trial run, or a run that was not saved.
    static std::filesystem::path Resolve(const std::filesystem::path& file);
    // Reads and checks the whole file; raises EUndoRefused with the reason. The
    // file stays open: its rows are read again when they are put back.
    static std::unique_ptr<TUndoFile> Read(const std::filesystem::path& file);
    // One row's values; raises when the line is no longer what was checked.
    TUndoRowText Load(const TUndoTable& table, const TUndoRow& row) const;
    // Raises EUndoRefused when the mark of an undo could not be added later.
    static void CheckCanMark(const std::filesystem::path& file);
    // Appends that the run was undone by the run named UNDO, and flushes it.
    static void MarkUndone(const std::filesystem::path& file, const std::string& undo);

private:
    int FFd = -1;
};
