#pragma once
// The program's one window: shows the running stage, a status text and three
// counters of a run it observes. The run starts by itself once the window is
// shown and the window closes itself when the run is done; closing it earlier
// asks the run to stop.
//
// @code
//   TImportRun run(true);
//   THoofdscherm w(run);
//   w.show();              // posts the start message; the run follows
//   app.exec();
// @endcode

#include "ImportRun.h"
#include "RunObserver.h"

#include <QEvent>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;

class THoofdscherm : public QWidget, public IRunObserver {
    Q_OBJECT
public:
    static constexpr QEvent::Type WM_STARTIMPORT = static_cast<QEvent::Type>(1025);

    explicit THoofdscherm(TImportRun& run, QWidget* parent = nullptr);

    TImportRun& Run() { return FRun; }
    // No screen to show windows on (offscreen or minimal platform).
    static bool HeadlessPlatform();
    // A trial run shows its reports only where someone can close the preview.
    bool CanShowPreview;
    // Called with every status text as it is set; lets tests follow the run.
    std::function<void(const std::string&)> OnStatus;

    // Ends the program cleanly on SIGTERM, SIGINT or SIGHUP: a run in progress is
    // rolled back at its next cancellation point, a waiting window is closed.
    void StopOnSignal(int signum);

    QLabel* Label1;
    QLabel* lblVoorbereiden;
    QLabel* lblAUV;
    QLabel* lblAesculaap;
    QLabel* lblNLPharma;
    QLabel* lblVerwijderenVervallen;
    QLabel* Label2;
    QLabel* txtStatus;
    QLabel* Label3;
    QLabel* txtFouten;
    QLabel* Label4;
    QLabel* txtNieuw;
    QLabel* Label5;
    QLabel* txtMutatie;

    // What the run shows.
    void Stage(TRunStage stage, bool active) override;
    void StageCaption(TRunStage stage, const std::string& caption) override;
    void Status(const std::string& text) override;
    void Progress(const std::string& text, const TRunCounters& counters, bool show) override;
    void Message(TRunMessage kind, const std::string& message,
                 const std::string& details = {}) override;
    void Poll() override;
    void Pause(std::chrono::milliseconds duration) override;
    std::unique_ptr<TKolvarReportBase> NewPreview() override;
    // Draws the counters now, where they changed.
    void ShowCounters(const TRunCounters& counters);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void StartImport();
    QLabel* StageLabel(TRunStage stage) const;
    void SetBold(QLabel* label, bool bold);
    void SetStatus(const std::string& text);
    void CloseWaitingWindows();

    TImportRun& FRun;
    bool FStarted = false;
    // Where the status and counter labels changed since they were last drawn.
    QRegion FChangedLabels;
};
