#pragma once
// Import of a data model from the physical data-model file (PDM) of the database
// design tool, merged into a copy of an existing model.
//
// @code
//   TPDM pdm(&datamodel.Model());
//   pdm.SetFileName(datamodel.PDM);
//   pdm.UpdateModel = datamodel.UpdateModel;
//   pdm.ImportPDM();                  // shows "Inlezen van PDM: '...' is geslaagd!"
//   datamodel.SetModel(pdm.Model());
// @endcode

#include "KolvarDatamodel.h"

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// The platform's input/output error.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A column read from the file, with the identifier of its table.
struct TColumnData {
    TDefField Field;
    std::int32_t TableId = 0;
};

// An index read from the file, with the identifier of its table and its columns.
struct TIndexData {
    TDefIndex Index;
    std::int32_t TableId = 0;
    bool PrimaryKeyFlag = false;
    bool UniqueFlag = false;
};

// A reference read from the file: the relation plus both table identifiers.
struct TRefIntegData {
    TRelation Relation;
    std::int32_t ParentTableId = 0;
    std::int32_t ChildTableId = 0;
};

// One join of a reference: which child column points at which parent column.
struct TRefColumn {
    std::int32_t JoinId = 0;
    std::int32_t ChildColumnId = 0;
    std::int32_t ParentColumnId = 0;
    std::int32_t ReferenceId = 0;
};

class TPDM {
public:
    // Raises EIBDatamodelError "Cannot create a PDM without a datamodel" when aModel
    // is null; otherwise works on a deep copy of it.
    explicit TPDM(const TModel* aModel);

    const std::string& FileName() const { return FFileName; }
    // A different name must name an existing file (EInOutError otherwise).
    void SetFileName(const std::string& aFileName);

    bool UpdateModel = true;

    // Reads the file and builds Model; reports the outcome in a message box and
    // raises nothing.
    void ImportPDM();

    TModel& Model() { return FModel; }
    const TModel& Model() const { return FModel; }

    // Why the last import failed; empty after a successful one.
    const std::string& LastError() const { return FLastError; }

private:
    void ReadSections(const std::vector<std::string>& lines);
    void ReadTables(std::span<const std::string> data);
    void ReadColumns(std::span<const std::string> data);
    void ReadIndexes(std::span<const std::string> data);
    void ReadIndexColumns(std::span<const std::string> data);
    void ReadReferences(std::span<const std::string> data);
    void ReadReferenceJoins(std::span<const std::string> data);
    void ReadJoinColumns(std::span<const std::string> data);
    void BuildModel();
    void ClearWorkingLists();

    TModel FModel;
    std::string FFileName;
    std::string FLastError;

    TEntitiesList FTables;
    std::vector<std::unique_ptr<TColumnData>> FColumns;
    std::vector<std::unique_ptr<TIndexData>> FIndexes;
    std::vector<std::unique_ptr<TRefIntegData>> FReferences;
    std::vector<std::unique_ptr<TRefColumn>> FJoins;
};

// The logical lines of a design file: a physical line ending in a backslash goes on
// with the next one, joined through a carriage return.
std::vector<std::string> PDMLogicalLines(std::string_view fileText);
