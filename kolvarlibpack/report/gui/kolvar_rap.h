#pragma once
// The report component: a window carries one, the program pushes a report into it
// line by line, and at the end the pages are printed, written to PDF or previewed.
// Only a preview makes a window; printing and PDF files need none.
//
// @code
//   TKolvarreport rap(window);
//   rap.SetOverzichtnaam("Afwijkende artikelen");
//   rap.SetReportStyle(rpsSelecSort);
//   rap.SetDirectPrint(true);
//   rap.StartRapport();
//   rap.KolomTitel("Nummer", 0);
//   rap.KolomTitelRechts("Inkoopprijs", 163);
//   for (const Row& r : rows) {
//       rap.PrintTekst(r.Nummer, 0);
//       rap.PrintTekstRechts(r.Prijs, 163);
//       rap.VolgendeRegel();
//   }
//   rap.EindeRapport();
// @endcode

#include "KolvarPrevForm.h"
#include "KolvarReportSettings.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TKolvarreport;

// An application object that can compose its report again (after a change of
// detail level, a refresh or new properties), through the report's operations.
class TRapportBron {
public:
    explicit TRapportBron(TKolvarreport* report) : Report(report) {}
    virtual ~TRapportBron() = default;
    TKolvarreport* Report;
    bool HeeftEigenschappen = false;
    virtual void Genereer(bool NiveauGewijzigd) = 0;
    // Shows the application's properties dialog; true when the report must be rebuilt.
    virtual bool Eigenschappen() { return false; }
};

#define KOLVAR_REPORT_PROPERTY(Type, Name)                                                         \
    const Type& Name() const {                                                                     \
        return FSettings.Name;                                                                     \
    }                                                                                              \
    void Set##Name(const Type& v) {                                                                \
        FSettings.Name = v;                                                                        \
    }

class TKolvarreport : public QObject {
    Q_OBJECT
public:
    explicit TKolvarreport(QObject* owner = nullptr);
    ~TKolvarreport() override;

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
    std::function<void(TKolvarreport* sender)> OnAfterNieuwePagina;

    int DetailLevel() const { return FDetailLevel; }
    // The preview's detail-level buttons.
    void SetDetailLevel(int level) { FDetailLevel = level; }
    // The source the next StartRapport hands to the window it creates.
    void SetRapportBron(std::unique_ptr<TRapportBron> bron) { FRapportBron = std::move(bron); }

    // The preview window of the current report run, or null.
    TPrevForm* PrevForm() const { return FPrevForm; }
    // The current report run: the preview's, or the one that is printed or
    // written to PDF; null when none is being composed.
    TReportRun* Run() const;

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

private:
    TReportSettings FSettings;
    int FDetailLevel = 1;
    std::unique_ptr<TRapportBron> FRapportBron;
    QPointer<TPrevForm> FPrevForm;
    // A run that is printed or written to PDF; kept after a failed ending until
    // the next start.
    std::unique_ptr<TReportRun> FRun;
    void StartPreview();
    void StartOutput();
};

#undef KOLVAR_REPORT_PROPERTY
