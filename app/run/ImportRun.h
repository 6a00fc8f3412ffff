#pragma once
// One run of the program: checks the installation, the lists and the database,
// brings the article table up to date with the supplier lists in one transaction,
// saves the change list and prints the reports. It shows nothing itself: an
// observer (the window, a terminal, a test) sees it and may ask it to stop.
//
// @code
//   TImportRun run(false);            // opens the log, reads the settings, connects
//   run.SetDryRun(dryRun);
//   TTerminalObserver terminal;
//   run.Execute(terminal);
//   return run.Completed() ? 0 : 1;
// @endcode

#include "AddressBook.h"
#include "ArticleRules.h"
#include "ArticleStore.h"
#include "ChangeList.h"
#include "ImportContext.h"
#include "InstallationSettings.h"
#include "KolvarDatamodel.h"
#include "KolvarDbErrors.h"
#include "KolvarMessages.h"
#include "KolvarProcs.h"
#include "LocalRunLock.h"
#include "ReportContext.h"
#include "RunLists.h"
#include "RunLog.h"
#include "RunObserver.h"
#include "RunProgress.h"
#include "UndoApply.h"
#include "UndoFile.h"
#include "UndoJournal.h"
#include "kolvardatabase.h"
#include "kolvarfbconnection.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class TImportRun {
public:
    static constexpr const char* kTitle = "Inlezen artikelen februari 2025";
    // Locks the first EIGENSCHAPPEN row for the run's duration; a second copy of
    // the program meets the lock and stops before it changes anything.
    static constexpr const char* kRunLockSQL =
        "SELECT FIRST 1 DBVERSIE FROM EIGENSCHAPPEN WITH LOCK";
    static constexpr const char* kAnotherRunText =
        "Er is al een andere artikelen update bezig met deze Fenlo database.";
    static constexpr const char* kCannotOpenText = "Ik kan de Fenlo database niet openen.";
    static constexpr const char* kDryRunCaption = " (proefrun: er wordt niets opgeslagen)";
    static constexpr const char* kDryRunDone = "Klaar! Proefrun: er is niets opgeslagen.";

    // windowsWait: someone can read a failure and close the window; without that
    // the log says that messages go to standard error.
    explicit TImportRun(bool windowsWait = false);
    ~TImportRun();
    TImportRun(const TImportRun&) = delete;
    TImportRun& operator=(const TImportRun&) = delete;

    // The conversion settings the program formats and parses with.
    static TFormatSettings ConversionSettings();

    // Tests hand in their own lists; the default is the embedded ones.
    void SetSupplierLists(std::shared_ptr<const ISupplierListProvider> lists) {
        FLists.SetProvider(std::move(lists));
    }
    // Lets lists from files mark more than a fifth of a source's articles expired.
    void SetAllowManyExpired(bool allow) { FLists.AllowManyExpired = allow; }
    // A trial run: the whole run, then rolled back; the reports are previewed
    // instead of printed and saved. Before Execute.
    void SetDryRun(bool dryRun);
    bool DryRun() const { return FDryRun; }
    // Off only to measure what the change list costs. Before the run.
    void SetRecordChanges(bool on);
    // Off only to measure what the undo file costs. Before the run.
    void SetRecordUndo(bool on) { FRecordUndo = on; }
    // Instead of the lists: puts back what the run of FILE (its log, change list
    // or undo file) changed, where no one has changed it since. Before Execute.
    void SetUndo(std::filesystem::path file);
    bool Undoing() const { return !FUndoSource.empty(); }
    // Rows an undo left as they were: changed since the run, or held elsewhere.
    std::size_t UndoRefused() const { return FUndoRefused; }

    // The whole run, seen by observer; returns when it has ended, whatever the
    // outcome. Runs once.
    void Execute(IRunObserver& observer);
    // Honoured at the run's next cancellation point: the run is rolled back.
    void RequestStop() { FProgress.RequestStop(); }
    bool StopRequested() const { return FProgress.StopRequested(); }
    // A stop by SIGTERM, SIGINT or SIGHUP: the log says which signal stopped it in
    // which stage, and the run ends at its next cancellation point.
    void StopOnSignal(int signum);
    // The signal that stopped the program; 0 when none did.
    int StoppedBySignal() const { return FSignal; }
    // What the signal did, in one line for standard error: how the run ended when
    // it stopped one; empty without a signal.
    std::string SignalOutcome() const;

    // True while Execute runs.
    bool Active() const { return FActive; }
    // True once the run ended with "Klaar!" (saved, or a trial run rolled back).
    bool Completed() const { return FCompleted; }
    // True once Execute has finished, whatever the outcome.
    bool Ended() const { return FEnded; }
    // The run failed for a reason nobody put into words: the message holds the
    // error's own text, and a window stays for the user to read it.
    bool FailedUnexpectedly() const { return FFailedUnexpectedly; }
    // Closes the connection; a failure is shown.
    void Disconnect();

    // The run's parts, for the imports, the reports, the benchmark and tests.
    TKolvarDatabase FENLODatabase;
    TIBTransaction trFENLO;
    // Held while the run writes, so that one run at a time updates a database.
    TIBTransaction trRunLock;
    TKolvarDatamodel FENLODatamodel;
    TKolvarFBConnection FENLOFBConnection;
    TInstallationSettings Settings;
    // The run's log; its echo prints the stage lines and the summary.
    TRunLog Log;
    // What the run did, article by article; recorded by the article store.
    TChangeList Changes;

    TArticleStore& ArticleStore() { return *FArticleStore; }
    TArticleRules& Rules() { return *FRules; }
    TAddressBook& AddressBook() { return *FAddressBook; }
    TRunProgress& Progress() { return FProgress; }
    TRunLists& Lists() { return FLists; }
    const TRunCounters& Counters() const { return FProgress.Counters; }
    TImportContext ImportContext();
    TReportContext ReportContext();
    // Someone can read a failure and close the window.
    bool WindowsWait() const { return FWindowsWait; }

    // The change list and the price-change report's PDF of this run; empty
    // without a log.
    std::filesystem::path ChangeListPath() const;
    std::filesystem::path PriceChangePdfPath() const;
    // The undo file of this run; empty without a log.
    std::filesystem::path UndoPath() const;
    // Writes the change list beside the log and notes its line for the summary.
    void SaveChangeList();
    void ReportPriceChanges();
    void PrintDeviatingPrices();

private:
    void ReadSettingsAndConnect();
    void ShowException(const std::exception& e);
    // A failed run: the cause in Dutch where it is known, the error's own text
    // in the details.
    void ShowRunFailure(const std::string& message, const std::exception& e);
    void RollbackRun();
    // False when another copy of the program is updating the same database.
    bool TakeRunLock();
    void ReleaseRunLock();
    // A new refresh number for the article table, so other workstations reload it.
    void RenewRefreshNumber();
    // Runs one stage and logs its counters, duration and, for a source, the
    // articles marked expired.
    void RunStage(const std::string& name, int bron, const std::function<void()>& stage);
    // The checks before anything changes; the stages follow when all pass.
    void CheckAndRun();
    void RunStages();
    // An undo's checks of its file, before anything changes; false when it stops.
    bool CheckUndoFile();
    bool CheckUndoDatabase();
    // An undo's stages, in place of the lists'.
    void RunUndo();
    void RecordUndoRow(const TUndoRowResult& r);
    // Stops at a check: in the log, and a message for the user.
    void StopAtCheck(const std::string& message, const std::string& details = {});
    // Before the commit: the undo file, durable; false when there is none.
    bool WriteUndoFile();
    // The undo file could not be written: none is left, and the log says so.
    void NoUndoFile(const std::exception& e);
    // After the commit: the undo file may now be applied.
    void MarkUndoFileCommitted();
    // Saves the run's changes and gives up its lock; then marks its undo file,
    // when it wrote one, as one that may be applied.
    void CommitRun(bool undoFile);
    void LogOpen();
    void LogSettings();
    void LogStart();
    // The counters and the outcome; the counters of a run that was rolled back say
    // they were not saved.
    void LogSummary(const std::string& outcome, bool rolledBack = false);

    IRunObserver* FObserver = nullptr;
    TRunProgress FProgress;
    TRunLists FLists;
    std::unique_ptr<TArticleStore> FArticleStore;
    std::unique_ptr<TArticleRules> FRules;
    std::unique_ptr<TAddressBook> FAddressBook;
    TUndoJournal FJournal;
    std::filesystem::path FUndoSource;
    std::unique_ptr<TUndoFile> FUndoFile;
    std::size_t FUndoRefused = 0;
    std::map<std::string, std::size_t> FUndoCounts;
    bool FRecordUndo = true;
    bool FUndoWritten = false;
    std::size_t FUndoRows = 0;
    std::chrono::steady_clock::duration FUndoTime{};
    bool FWindowsWait;
    bool FDryRun = false;
    bool FActive = false;
    bool FEnded = false;
    bool FCompleted = false;
    bool FCommitted = false;
    bool FFailedUnexpectedly = false;
    int FSignal = 0;
    bool FSignalDuringRun = false;
    std::string FSignalText;
    // The last summary's outcome.
    std::string FOutcome;
    std::string FStage;
    // Set when another run of this program holds the local database.
    bool FAnotherRunHolds = false;
    TLocalRunLock FLocalRunLock;
    TKolvarMessageLog FOldMessageLog;
    std::string FConnectError;
    std::string FChangeSummary;
    TDbCause FConnectCause = TDbCause::Unknown;
    std::chrono::steady_clock::time_point FRunStart;
};
