#pragma once
// The Aesculaap and NL Pharma price lists: ";"-separated lines, one article each,
// no header, prices with a decimal comma.

#include "ImportContext.h"
#include "ListLines.h"

#include <functional>
#include <string>

class TSimpleImports {
public:
    explicit TSimpleImports(const TImportContext& context) : C(context) {}
    void ImportAesculaap();
    void ImportNLPharma();

private:
    // One stage of the Aesculaap or NL Pharma kind.
    struct TSource {
        int Bron;
        TListKind Kind;
        const char* Resource;
        TRunStage Stage;
        const char* PreparationText;
        const char* Supplier;
        const char* Source; // progress text
        const char* ClosingText;
        // Reads and checks one line and applies it; the import's own part.
        std::function<void(const std::string& line, int supplierId)> Line;
    };
    void RunSimpleImport(const TSource& source);
    // Opens the article of a list line, new or changed, and writes what both lists
    // write; the caller stores or cancels the row.
    void OpenAndFill(int bron, int nummer, const std::string& description, TCurrency price,
                     const std::function<int()>& btwId, int supplierId);

    TImportContext C;
};
