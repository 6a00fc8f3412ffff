/*
 * Holds the table of the four supplier lists and what is built directly on it: lookup by name, the
 * log's description of a source, the default and embedded providers, and the summary of the
 * built-in lists. Whatever lists all sources walks the table, so its order is their order. A
 * source points to its entry in the table, which is constant, so those pointers stay valid and can
 * be compared to recognise a list.
 */
#include "SupplierListFiles.h"

#include "KolvarErrors.h"
#include "KolvarProcs.h"
#include "SupplierListFilesInternal.h"

#include <algorithm>

namespace listfiles {

// FindListSpec lower-cases only the name it is given, so the second column must be in lower case
// to be found.
const std::vector<TListSpec> kSpecs = {
    {TListKind::CovetrusPrices, "auvprijs", "auvprijs.txt", "Covetrus-prijslijst", "Covetrus", 1},
    {TListKind::CovetrusTiers, "auvstaffel", "auvstaffel.txt", "Covetrus-staffellijst", "Covetrus",
     0},
    {TListKind::Aesculaap, "aesc", "aesc.txt", "Aesculaap-prijslijst", "Aesculaap", 3},
    {TListKind::NLPharma, "nlpharma", "nlpharma.txt", "NL Pharma-prijslijst", "NL Pharma", 6},
};

} // namespace listfiles

using listfiles::Bar;
using listfiles::kSpecs;
using listfiles::Sha256Hex;

const std::vector<TListSpec>& SupplierListSpecs() {
    return kSpecs;
}

const TListSpec* FindListSpec(std::string_view name) {
    const std::string lower = LowerCaseAscii(name);
    for (const TListSpec& s : kSpecs)
        if (lower == s.Name)
            return &s;
    return nullptr;
}

// The line count is taken at the moment of the call, so call this before the lines are moved out.
std::string TListSource::Description() const {
    return std::string(Spec->FileName) + ": " +
           (FromFile ? "bestand " + Path.string() + " (" + Encoding + ")" : "ingebouwd") + ", " +
           std::to_string(Size) + " bytes, " + std::to_string(Lines.size()) + " regels, SHA-256 " +
           Sha256;
}

std::vector<TListSource> ISupplierListProvider::Sources() const {
    std::vector<TListSource> sources;
    for (const TListSpec& spec : kSpecs) {
        TListSource s;
        s.Spec = &spec;
        s.Encoding = "UTF-8";
        s.Lines = Lines(spec.Name);
        // Only the lines are known here, so the bytes are rebuilt from them: "ab" and "c" make 7
        // bytes with their line ends. Size and checksum describe this rebuilt text.
        std::string bytes;
        for (const std::string& l : s.Lines)
            bytes += l + "\r\n";
        s.Size = bytes.size();
        s.Sha256 = Sha256Hex(bytes);
        sources.push_back(std::move(s));
    }
    return sources;
}

std::vector<TListSource> TEmbeddedSupplierLists::Sources() const {
    std::vector<TListSource> sources;
    for (const TListSpec& spec : kSpecs)
        sources.push_back(EmbeddedList(spec));
    return sources;
}

std::vector<std::string> TEmbeddedSupplierLists::Lines(const std::string& name) const {
    const TListSpec* spec = FindListSpec(name);
    if (!spec)
        throw EKolvarexception("Resource " + name + " not found");
    return EmbeddedList(*spec).Lines;
}

std::string BuiltInListsText() {
    std::string text;
    std::string period;
    std::string counts;
    for (const TListSpec& spec : kSpecs) {
        const TListSource s = EmbeddedList(spec);
        // The period stands in the first line of the Covetrus price list; the test for empty keeps
        // Lines[0] valid.
        if (spec.Kind == TListKind::CovetrusPrices && !s.Lines.empty())
            period = Bar(s.Lines[0], 3);
        std::string name = spec.FileName;
        // Pads to 16 characters so the counts line up; the maximum keeps resize from cutting a
        // longer name.
        name.resize(std::max<std::size_t>(name.size(), 16), ' ');
        counts += "  " + name + std::to_string(s.Lines.size()) + " regels\n";
    }
    // Six characters get a dash after the fourth, as 123456 becomes 1234-56. Another length is
    // shown unchanged, and an empty period as "onbekend".
    if (period.size() == 6)
        period = period.substr(0, 4) + "-" + period.substr(4);
    return "Ingebouwde lijsten, periode " + (period.empty() ? std::string("onbekend") : period) +
           ":\n" + counts;
}
