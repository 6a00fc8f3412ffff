/*
 * Turns report settings into the name and text pairs that are stored with a window. One table
 * couples each property name to a function that writes its value as text, and both public lists
 * are made by walking that table. StoredProperties compares the texts with those of a default
 * TReportSettings and keeps the differences. The table order is thus the stored order.
 */
#include "KolvarReportSettings.h"

#include <functional>

const char* ValueName(TReportStyle v) {
    switch (v) {
    case rpsNormaal:
        return "rpsNormaal";
    case rpsSelecSort:
        return "rpsSelecSort";
    }
    // A value outside the enumeration gives an empty text instead of failing.
    return "";
}

// The number of the enumerator is the index into the names, so the array must follow the order of
// the enumeration. The range test keeps other numbers from reading outside it.
const char* ValueName(TSoortEtiketPrinter v) {
    static const char* const names[] = {"epNone",   "epMatrix",         "epSLP120", "epSLP220",
                                        "epTSP400", "epTerminalServer", "epZebra",  "epBrother"};
    return v >= 0 && v <= epBrother ? names[v] : "";
}

const char* ValueName(TPrinterOrientation v) {
    static const char* const names[] = {"poPortrait", "poLandscape", "poReverseLandscape",
                                        "poReversePortrait"};
    return v >= 0 && v <= poReversePortrait ? names[v] : "";
}

namespace {

// A quote inside the text is doubled so that it cannot be taken for the closing one: foto's
// becomes 'foto''s', and an empty text becomes ''.
std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

// The separator comes before every element but the first; an empty list gives ().
std::string List(const std::vector<std::string>& lines) {
    std::string out = "(";
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? ", " : "") + Quoted(lines[i]);
    return out + ")";
}

std::string Bool(bool b) {
    return b ? "True" : "False";
}

struct Property {
    const char* Name;
    std::function<std::string(const TReportSettings&)> Text;
};

// A new setting needs a row here to be stored, at the place it should have in the stored order.
// The table is built at the first call and shared afterwards.
const std::vector<Property>& Properties() {
    using S = const TReportSettings&;
    static const std::vector<Property> props = {
        {"PrinterName", [](S s) { return Quoted(s.PrinterName); }},
        {"PrinterPaperName", [](S s) { return Quoted(s.PrinterPaperName); }},
        {"Licentie", [](S s) { return Quoted(s.Licentie); }},
        {"Gebruiker", [](S s) { return Quoted(s.Gebruiker); }},
        {"Applicatienaam", [](S s) { return Quoted(s.Applicatienaam); }},
        {"Overzichtnaam", [](S s) { return Quoted(s.Overzichtnaam); }},
        {"Praktijknaam", [](S s) { return Quoted(s.Praktijknaam); }},
        {"Selectie", [](S s) { return List(s.Selectie); }},
        {"Sortering", [](S s) { return List(s.Sortering); }},
        {"TestMode", [](S s) { return Bool(s.TestMode); }},
        {"DirectPrint", [](S s) { return Bool(s.DirectPrint); }},
        {"PDFPrint", [](S s) { return Bool(s.PDFPrint); }},
        {"PDFFilePath", [](S s) { return Quoted(s.PDFFilePath); }},
        {"PDFFileName", [](S s) { return Quoted(s.PDFFileName); }},
        {"ReportStyle", [](S s) { return std::string(ValueName(s.ReportStyle)); }},
        {"OffsetVert", [](S s) { return std::to_string(s.OffsetVert); }},
        {"OffsetHorz", [](S s) { return std::to_string(s.OffsetHorz); }},
        {"Orientation", [](S s) { return std::string(ValueName(s.Orientation)); }},
        {"RapWinTop", [](S s) { return std::to_string(s.RapWinTop); }},
        {"RapWinLeft", [](S s) { return std::to_string(s.RapWinLeft); }},
        {"RapWinWidth", [](S s) { return std::to_string(s.RapWinWidth); }},
        {"RapWinHeight", [](S s) { return std::to_string(s.RapWinHeight); }},
        {"MargeLeft", [](S s) { return std::to_string(s.MargeLeft); }},
        {"MargeRight", [](S s) { return std::to_string(s.MargeRight); }},
        {"MargeTop", [](S s) { return std::to_string(s.MargeTop); }},
        {"MargeBottom", [](S s) { return std::to_string(s.MargeBottom); }},
        {"PaperWidth", [](S s) { return std::to_string(s.PaperWidth); }},
        {"PaperHeight", [](S s) { return std::to_string(s.PaperHeight); }},
        {"SoortEtiketPrinter", [](S s) { return std::string(ValueName(s.SoortEtiketPrinter)); }},
        {"MaxDetailLevels", [](S s) { return std::to_string(s.MaxDetailLevels); }},
    };
    return props;
}

} // namespace

const std::vector<std::string>& PersistedPropertyNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Property& p : Properties())
            n.push_back(p.Name);
        // The event has no text function, so it is added by name here and does not appear in
        // StoredProperties.
        n.push_back("OnAfterNieuwePagina");
        return n;
    }();
    return names;
}

std::vector<TStoredProperty> StoredProperties(const TReportSettings& s) {
    // The defaults come from the member initialisers of TReportSettings; changing one there also
    // changes which values are left out.
    static const TReportSettings defaults;
    std::vector<TStoredProperty> out;
    for (const Property& p : Properties()) {
        std::string value = p.Text(s);
        // A PaperWidth of 210 equals the default and is skipped, while 200 is kept as PaperWidth
        // with the text 200. Setting a property back to its default removes it from the result.
        if (value != p.Text(defaults))
            out.push_back({p.Name, std::move(value)});
    }
    return out;
}
