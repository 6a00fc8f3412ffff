#pragma once
// The settings of a report: what the report component stores with the window that
// carries it, and what it copies into the window of every report run.
//
// @code
//   TReportSettings s;                       // the defaults
//   s.Overzichtnaam = "Afwijkende artikelen";
//   s.ReportStyle = rpsSelecSort;
//   double w = s.UsableWidth();              // 190 mm on A4 with 10 mm margins
// @endcode

#include <string>
#include <vector>

enum TReportStyle : int { rpsNormaal = 0, rpsSelecSort = 1 };

enum TSoortEtiketPrinter : int {
    epNone = 0,
    epMatrix = 1,
    epSLP120 = 2,
    epSLP220 = 3,
    epTSP400 = 4,
    epTerminalServer = 5,
    epZebra = 6,
    epBrother = 7,
};

enum TPrinterOrientation : int {
    poPortrait = 0,
    poLandscape = 1,
    poReverseLandscape = 2,
    poReversePortrait = 3,
};

const char* ValueName(TReportStyle v);
const char* ValueName(TSoortEtiketPrinter v);
const char* ValueName(TPrinterOrientation v);

// The persisted properties of the report component, in the order in which they
// are stored, with their defaults.
struct TReportSettings {
    std::string PrinterName;
    std::string PrinterPaperName = "A4";
    std::string Licentie;
    std::string Gebruiker;
    std::string Applicatienaam;
    std::string Overzichtnaam;
    std::string Praktijknaam;
    std::vector<std::string> Selectie;
    std::vector<std::string> Sortering;
    bool TestMode = false;
    bool DirectPrint = false;
    bool PDFPrint = false;
    std::string PDFFilePath;
    std::string PDFFileName;
    TReportStyle ReportStyle = rpsNormaal;
    int OffsetVert = 0;
    int OffsetHorz = 0;
    TPrinterOrientation Orientation = poPortrait;
    int RapWinTop = 0;
    int RapWinLeft = 0;
    int RapWinWidth = 640;
    int RapWinHeight = 480;
    int MargeLeft = 10;
    int MargeRight = 10;
    int MargeTop = 10;
    int MargeBottom = 10;
    int PaperWidth = 210;
    int PaperHeight = 297;
    TSoortEtiketPrinter SoortEtiketPrinter = epNone;
    int MaxDetailLevels = 1;

    double UsableWidth() const { return PaperWidth - MargeLeft - MargeRight; }
    double UsableHeight() const { return PaperHeight - MargeTop - MargeBottom; }
    bool HasHeaderText() const {
        return !Applicatienaam.empty() || !Overzichtnaam.empty() || !Licentie.empty() ||
               !Gebruiker.empty();
    }
};

// One stored property: its name and its value as stored text.
struct TStoredProperty {
    std::string Name;
    std::string Value;
    friend bool operator==(const TStoredProperty&, const TStoredProperty&) = default;
};

// The names of the persisted properties in their stored order (the event
// OnAfterNieuwePagina last).
const std::vector<std::string>& PersistedPropertyNames();

// The properties whose value differs from the default, in stored order, as the
// window definition keeps them: texts quoted, lists as ('a', 'b'), Booleans as
// True/False, enumerations by value name. OnAfterNieuwePagina is stored by the
// window as the name of its handler, which these settings do not know.
std::vector<TStoredProperty> StoredProperties(const TReportSettings& s);
