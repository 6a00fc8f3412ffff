#pragma once
// The report component without a window: settings, composition line by line, and
// the ending that prints the pages or writes them to PDF. A program that only
// prints or writes PDF files composes with this; TKolvarreport adds the preview.
//
// @code
//   TKolvarReportBase rap;
//   rap.SetOverzichtnaam("Afwijkende artikelen");
//   rap.SetPDFPrint(true);
//   rap.SetPDFFilePath("/tmp");
//   rap.SetPDFFileName("lijst.pdf");
//   rap.StartRapport();
//   rap.KolomTitel("Nummer", 0);
//   for (const Row& r : rows) {
//       rap.PrintTekst(r.Nummer, 0);
//       rap.VolgendeRegel();
//   }
//   rap.EindeRapport();
// @endcode

#include "KolvarReportRun.h"
#include "KolvarReportSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define KOLVAR_REPORT_PROPERTY(Type, Name)                                                         \
    const Type& Name() const {                                                                     \
        return FSettings.Name;                                                                     \
    }                                                                                              \
    void Set##Name(const Type& v) {                                                                \
        FSettings.Name = v;                                                                        \
    }

class TKolvarReportBase {
public:
    TKolvarReportBase() = default;
    virtual ~TKolvarReportBase();
    TKolvarReportBase(const TKolvarReportBase&) = delete;
    TKolvarReportBase& operator=(const TKolvarReportBase&) = delete;

    const TReportSettings& Settings() const { return FSettings; }
    // The properties that differ from their defaults, as the window stores them.
    std::vector<TStoredProperty> StoredProperties() const { return ::StoredProperties(FSettings); }

    KOLVAR_REPORT_PROPERTY(std::string, PrinterName)
    KOLVAR_REPORT_PROPERTY(std::string, PrinterPaperName)
    KOLVAR_REPORT_PROPERTY(std::string, Licentie)
    KOLVAR_REPORT_PROPERTY(std::string, Gebruiker)
    KOLVAR_REPORT_PROPERTY(std::string, Applicatienaam)
    const std::string& Overzichtnaam() const { return FSettings.Overzichtnaam; }
    void SetOverzichtnaam(const std::string& v);
    const std::string& Praktijknaam() const { return FSettings.Praktijknaam; }
    void SetPraktijknaam(const std::string& v);
    // Both lists are the component's own: assigning copies the lines.
    KOLVAR_REPORT_PROPERTY(std::vector<std::string>, Selectie)
    KOLVAR_REPORT_PROPERTY(std::vector<std::string>, Sortering)
    KOLVAR_REPORT_PROPERTY(bool, TestMode)
    KOLVAR_REPORT_PROPERTY(bool, DirectPrint)
    KOLVAR_REPORT_PROPERTY(bool, PDFPrint)
    KOLVAR_REPORT_PROPERTY(std::string, PDFFilePath)
    KOLVAR_REPORT_PROPERTY(std::string, PDFFileName)
    KOLVAR_REPORT_PROPERTY(TReportStyle, ReportStyle)
    KOLVAR_REPORT_PROPERTY(int, OffsetVert)
    KOLVAR_REPORT_PROPERTY(int, OffsetHorz)
    KOLVAR_REPORT_PROPERTY(TPrinterOrientation, Orientation)
    KOLVAR_REPORT_PROPERTY(int, RapWinTop)
    KOLVAR_REPORT_PROPERTY(int, RapWinLeft)
    KOLVAR_REPORT_PROPERTY(int, RapWinWidth)
    KOLVAR_REPORT_PROPERTY(int, RapWinHeight)
    KOLVAR_REPORT_PROPERTY(int, MargeLeft)
    KOLVAR_REPORT_PROPERTY(int, MargeRight)
    KOLVAR_REPORT_PROPERTY(int, MargeTop)
    KOLVAR_REPORT_PROPERTY(int, MargeBottom)
    KOLVAR_REPORT_PROPERTY(int, PaperWidth)
    KOLVAR_REPORT_PROPERTY(int, PaperHeight)
    KOLVAR_REPORT_PROPERTY(TSoortEtiketPrinter, SoortEtiketPrinter)
    int MaxDetailLevels() const { return FSettings.MaxDetailLevels; }
    // Values of 0 and below are ignored; a value sets the current level too.
    void SetMaxDetailLevels(int v);
    // After every new page of the report being composed.
    std::function<void(TKolvarReportBase* sender)> OnAfterNieuwePagina;

    int DetailLevel() const { return FDetailLevel; }
    void SetDetailLevel(int level) { FDetailLevel = level; }

    // The current report run: the preview's, or the one that is printed or
    // written to PDF; null when none is being composed.
    TReportRun* Run() const;

    // Starts a report that is printed (DirectPrint) or written to PDF (PDFPrint);
    // with neither, a preview when there is one, else nothing is composed.
    void StartRapport();
    void KolomTitel(const std::string& Titel, double X);
    void KolomTitelRechts(const std::string& Titel, double X);
    void PrintTekst(const std::string& Tekst, double X);
    void PrintTekstRechts(const std::string& Tekst, double X);
    // Left-aligned from X, shortened with "…" to at most Breedte mm.
    void PrintTekstIngekort(const std::string& Tekst, double X, double Breedte);
    void VolgendeRegel();
    void EindeRapport();

    // Item operations on the current page.
    void ZetFont(const std::string& naam, std::uint8_t grootte, TFontStyles stijl, TColor kleur);
    void ZetPenBreedte(double breedte);
    void TekenLijn(double x1, double y1, double x2, double y2);
    void TekstLinks(const std::string& tekst, double x, double y);
    void TekstRechts(const std::string& tekst, double x, double y);
    void NieuwePagina();

protected:
    // The preview's run while one is being composed; the base has none.
    virtual TReportRun* PreviewRun() const { return nullptr; }
    // A report that is neither printed nor written to PDF.
    virtual void StartPreview() {}
    // The ending of a previewed report, after the empty report got its no-data line.
    virtual void EndPreview() {}
    // The maximum detail level changed to v.
    virtual void MaxDetailLevelsChanged(int /*v*/) {}
    // Raises OnAfterNieuwePagina; a derived component raises its own event too.
    virtual void AfterNieuwePagina();

private:
    void StartOutput();

    TReportSettings FSettings;
    int FDetailLevel = 1;
    // A run that is printed or written to PDF; kept after a failed ending until
    // the next start.
    std::unique_ptr<TReportRun> FRun;
};

#undef KOLVAR_REPORT_PROPERTY
