/*
 * Builds a data model by importing a design file and then setting column flags from a text file.
 * The import runs with message handlers that capture its text instead of showing it, and the
 * earlier handlers come back on every way out. The flags come second because each line must name a
 * table and column the import has created. Failures detected here are raised as EModelGenError,
 * those in the flags text with their line number.
 */
#include "FenloModelGen.h"

#include "KolvarDatamodelPDM.h"
#include "KolvarMessages.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EModelGenError("cannot open " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Ignores case byte by byte. The casts matter because toupper is undefined for negative char
// values.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// For "T1.Name collate grid" the dot is at 2, so table "T1" and column "Name" get two flags. Flags
// are only ever switched on, and those set before a bad line stay set when it raises.
void ApplyColumnFlags(TModel& model, const std::string& flagsText) {
    std::istringstream lines(flagsText);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string column;
        if (!(words >> column) || column[0] == '#')
            continue;
        const std::string where = "flags line " + std::to_string(lineNo) + ": ";
        std::size_t dot = column.find('.');
        if (dot == std::string::npos)
            throw EModelGenError(where + "expected Table.Column, got " + column);
        TEntity* table = model.Entities.FindByName(column.substr(0, dot));
        if (!table)
            throw EModelGenError(where + "unknown table in " + column);
        TDefField* field = nullptr;
        // Runs through all fields, so the last of several matching names wins.
        for (auto& f : table->Fields)
            if (SameText(f->FieldName, column.substr(dot + 1)))
                field = f.get();
        if (!field)
            throw EModelGenError(where + "unknown column " + column);
        std::string flag;
        while (words >> flag) {
            if (flag == "collate")
                field->UseCollate = true;
            else if (flag == "unique")
                field->Unique = true;
            else if (flag == "grid")
                field->VisibleInGrid = true;
            else if (flag == "filter")
                field->FilterInGrid = true;
            else if (flag == "reserved")
                field->Reserved = true;
            else
                throw EModelGenError(where + "unknown flag " + flag);
        }
    }
}

TModel BuildModelFromSources(const std::string& pdmPath, const std::string& flagsPath) {
    // The import reports through a message box; here its text goes with the error.
    std::string box;
    TKolvarMessageHandlers previous = SetKolvarMessageHandlers(
        {nullptr, [&box](TKolvarBoxKind, const std::string& text) { box = text; }});
    // Declared after box, so it is destroyed first: the handler holding a reference to box is
    // replaced before box goes, also when an exception leaves the function.
    struct Restore {
        TKolvarMessageHandlers& Handlers;
        ~Restore() { SetKolvarMessageHandlers(std::move(Handlers)); }
    } restore{previous};

    // Must outlive pdm, which is given its address.
    TModel empty;
    TPDM pdm(&empty);
    pdm.UpdateModel = false;
    pdm.SetFileName(pdmPath);
    pdm.ImportPDM();
    if (!pdm.LastError().empty())
        throw EModelGenError(box + " " + pdm.LastError());

    TModel model = pdm.Model();
    ApplyColumnFlags(model, ReadFile(flagsPath));
    return model;
}
