#pragma once
// Builds the stored Fenlo data model from its sources: the design file (PDM) and
// the column flags the model editor adds to it.
//
// @code
//   TModel model = BuildModelFromSources("fenlo.pdm", "fenlo.flags");
//   std::string bytes = WriteStoredDataModel(model);
// @endcode

#include "KolvarDatamodel.h"

#include <stdexcept>
#include <string>

class EModelGenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Imports pdmPath into an empty model and applies the flags file. Raises
// EModelGenError when the import fails or a flag names an unknown column.
TModel BuildModelFromSources(const std::string& pdmPath, const std::string& flagsPath);

// Sets the flags listed in the text (format: see resources/model/fenlo.flags).
void ApplyColumnFlags(TModel& model, const std::string& flagsText);
