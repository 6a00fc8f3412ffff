#pragma once
// The report component: a window carries one, the program pushes a report into it
// line by line, and at the end the pages are printed, written to PDF or previewed.
// Only a preview makes a window; printing and PDF files need none, and a program
// that never previews can compose with TKolvarReportBase alone.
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
#include "KolvarReportBase.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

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

// The component with its preview: a report that is neither printed nor written to
// PDF is shown in a window the user keeps.
class TKolvarreport : public QObject, public TKolvarReportBase {
    Q_OBJECT
public:
    explicit TKolvarreport(QObject* owner = nullptr);
    ~TKolvarreport() override;

    // After every new page, with the component itself as sender.
    std::function<void(TKolvarreport* sender)> OnAfterNieuwePagina;

    // The source the next StartRapport hands to the window it creates.
    void SetRapportBron(std::unique_ptr<TRapportBron> bron) { FRapportBron = std::move(bron); }

    // The preview window of the current report run, or null.
    TPrevForm* PrevForm() const { return FPrevForm; }

protected:
    TReportRun* PreviewRun() const override { return FPrevForm.data(); }
    void StartPreview() override;
    void EndPreview() override;
    void MaxDetailLevelsChanged(int v) override;
    void AfterNieuwePagina() override;

private:
    std::unique_ptr<TRapportBron> FRapportBron;
    QPointer<TPrevForm> FPrevForm;
};
