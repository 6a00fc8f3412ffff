#pragma once
// The program's one window: shows the running stage, a status text and three
// counters, and owns every component of the run. The run starts by itself once the
// window is shown and the window closes itself when it is done.
//
// @code
//   THoofdscherm w;        // reads the installation settings, opens the database
//   w.show();              // posts the start message; the run follows
//   app.exec();
// @endcode

#include "ArticleStore.h"
#include "ChangeList.h"
#include "InstallationSettings.h"
#include "KolvarCurrency.h"
#include "KolvarDatamodel.h"
#include "KolvarDbErrors.h"
#include "KolvarMessages.h"
#include "LocalRunLock.h"
#include "RunLog.h"
#include "SupplierListFiles.h"
#include "kolvar_rap.h"
#include "kolvardatabase.h"
#include "kolvarfbconnection.h"

#include <QEvent>
#include <QRegion>
#include <QWidget>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;

class THoofdscherm : public QWidget {
    Q_OBJECT
public:
    static constexpr QEvent::Type WM_STARTIMPORT = static_cast<QEvent::Type>(1025);
    // Locks the first EIGENSCHAPPEN row for the run's duration; a second copy of
    // the program meets the lock and stops before it changes anything.
    static constexpr const char* kRunLockSQL =
        "SELECT FIRST 1 DBVERSIE FROM EIGENSCHAPPEN WITH LOCK";
    static constexpr const char* kAnotherRunText =
        "Er is al een andere artikelen update bezig met deze Fenlo database.";
    static constexpr const char* kCannotOpenText = "Ik kan de Fenlo database niet openen.";

    explicit THoofdscherm(QWidget* parent = nullptr);
    ~THoofdscherm() override;

    // The conversion settings the program formats and parses with.
    static TFormatSettings ConversionSettings();

    // The platform's standard error display: a message box with the error's own
    // text. Replaceable so tests can see what would be shown.
    static std::function<void(const std::string&)>& ErrorDisplay();

    // Tests hand in their own lists; the default is the embedded ones.
    void SetSupplierLists(std::shared_ptr<const ISupplierListProvider> lists);
    // Lets lists from files mark more than a fifth of a source's articles expired.
    void SetAllowManyExpired(bool allow) { FAllowManyExpired = allow; }
    // Before anything changes: reads the lists, logs where each comes from and
    // checks the ones from files; the first problem found, or nothing.
    std::optional<TListProblem> CheckListFiles();
    // In the run transaction, before the preparation: a list from a file that
    // would mark too many articles expired, unless allowed.
    std::optional<TListProblem> CheckExpiryCounts();

    // Components owned by the window.
    TKolvarDatabase FENLODatabase;
    TIBTransaction trFENLO;
    // Held while the run writes, so that one run at a time updates a database.
    TIBTransaction trRunLock;
    TKolvarDatamodel FENLODatamodel;
    TKolvarFBConnection FENLOFBConnection;
    TKolvarIBUpdateSQL updArtikel;
    TKolvarIBUpdateSQL updInkoop;
    TKolvarIBQuery qryArtikel;
    TKolvarIBQuery qryInkoop;
    TKolvarreport Kolvarreport;
    // The imports' articles and purchase rows, read and written in batches.
    TArticleStore& ArticleStore() { return *FArticleStore; }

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

    // Window fields.
    TInstallationSettings Settings;
    int Nieuw = 0;
    int Mutaties = 0;
    int Fouten = 0;
    bool ReportNeeded = false;

    // The run's log; EchoToTerminal also prints its stage lines and summary.
    TRunLog Log;
    // A trial run: the whole run, then rolled back; the report is shown instead
    // of printed. Set before the window is shown.
    void SetDryRun(bool dryRun);
    bool DryRun() const { return FDryRun; }
    // A trial run shows its report only where someone can close the preview.
    bool CanShowPreview;
    // Someone can read a failure and close the window; without a display the
    // window closes itself after a failed run, or nobody would ever end it.
    bool WindowsWait;
    // No screen to show windows on (offscreen or minimal platform).
    static bool HeadlessPlatform();
    static constexpr const char* kDryRunCaption = " (proefrun: er wordt niets opgeslagen)";
    static constexpr const char* kDryRunDone = "Klaar! Proefrun: er is niets opgeslagen.";

    // True while StartImport runs.
    bool RunActive() const { return FRunActive; }
    // True once a run ended with "Klaar!" (saved, or a trial run rolled back).
    bool RunCompleted() const { return FRunCompleted; }
    // True once StartImport has finished, whatever the outcome.
    bool RunEnded() const { return FRunEnded; }

    // Ends the program cleanly on SIGTERM, SIGINT or SIGHUP: a run in progress is
    // rolled back at its next message-processing point, a waiting window is
    // closed, and the log says which signal stopped it in which stage.
    void StopOnSignal(int signum);
    // The signal that stopped the program; 0 when none did.
    int StoppedBySignal() const { return FSignal; }
    // What the signal did, in one line for standard error: how the run ended when
    // it stopped one; empty without a signal.
    std::string SignalOutcome() const;

    void StartImport();
    void ShowCounters();

    // Supplier entries in the address book, in the run transaction.
    int FindOrAddSupplier(const std::string& Naam);
    int FindSupplier(const std::string& Naam);

    // Starts a new article with its defaults as the store's current article; its
    // identifier comes with the batch.
    void NewArticle(int Bron, int Nummer);

    // Stages of the run.
    void ImportCovetrus();
    void ImportCovetrusPrices();
    void ImportCovetrusTiers();
    void ImportAesculaap();
    void ImportNLPharma();
    void PrintDeviatingPrices();
    // What the run did, article by article; recorded by the article store.
    TChangeList Changes;
    // Off only to measure what the change list costs. Before the run.
    void SetRecordChanges(bool on);
    // Writes the change list beside the log and notes its line for the summary.
    void SaveChangeList();
    // "Prijswijzigingen": previewed by a trial run, saved as a PDF beside the
    // change list by a real one.
    void ReportPriceChanges();
    // The change list and the report's PDF of this run; empty without a log.
    std::filesystem::path ChangeListPath() const;
    std::filesystem::path PriceChangePdfPath() const;

    // Shared article rules of the imports.
    // The lines of a list; those read for the checks are handed over, not copied,
    // so that each list is held once and goes when its import is done.
    std::vector<std::string> ReadList(const std::string& name);
    void MarkExpired(int bron);
    // Sends the stage's last rows, then marks what the stage did not write.
    void MarkExpiredNotWritten(int bron);
    // Each change, UPDATE ARTIKEL SET Set WHERE Where, in one pass over the table,
    // leaving out rows that another transaction holds.
    struct TArticleChangeRule {
        std::string Set, Where;
    };
    void UpdateArticlesSkippingLocked(const std::vector<TArticleChangeRule>& changes);
    // Reads the source's articles for the lookups of a stage.
    void PrepareArticleLookup(int bron);
    // Makes the article current; true when it exists.
    bool LookupArticle(int bron, int nummer);
    // Puts the found article in edit mode as a changed article.
    void EditArticle();
    // Deviation mark, purchase price and, for articles that follow the supplier's
    // price, FACTOR, sale price, VAT and tier scheme. btwId is asked only then.
    void ApplyPriceRules(bool isNew, TCurrency price, const std::function<int()>& btwId);
    // Queues the row; a row the database refuses counts one error when its batch goes.
    void StoreArticle();
    // The status "source (count)" and the counters; drawn at once when final,
    // otherwise when the last drawing is a moment ago (OnStatus hears every one).
    void ShowProgress(const std::string& source, int count, bool final = false);
    // The list line being read, for the log of errors and refused rows.
    void BeginLine(const char* list, int number, const std::string& text);
    // One error of the current line, with its reason for the log.
    void CountError(const std::string& reason);
    // A current line the import cannot go on from: in the log with its line, then
    // the run ends. Lists from files never get here; the checks refuse such lines.
    [[noreturn]] void StopAtLine(const std::string& reason);

    void SetStatus(const std::string& text);
    // Called with every status text as it is set; lets tests follow the run.
    std::function<void(const std::string&)> OnStatus;
    void SetBold(QLabel* label, bool bold);
    // Processes pending window messages and ends the run when a close was asked for.
    void ProcessMessages();
    // The same once per line or statement: the messages are handled when the last
    // handling is a few milliseconds ago, a close request is acted on at once.
    void KeepWindowAlive();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // One stage's import of the Aesculaap or NL Pharma kind.
    struct TSimpleImport;
    void RunSimpleImport(const TSimpleImport& source);

    void FormCreate();
    // A new refresh number for the article table, so other workstations reload it.
    void RenewRefreshNumber();
    void FormShow();
    bool FormCloseQuery();
    void ReadSettingsAndConnect();
    void WaitProcessingMessages(std::uint32_t ms);
    void CheckCloseRequested() const;
    void ShowException(const std::exception& e);
    // A failed run: the cause in Dutch where it is known, the error's own text
    // in the details.
    void ShowRunFailure(const std::string& message, const std::exception& e);
    void CloseWaitingWindows();
    void RollbackRun();
    // False when another copy of the program is updating the same database.
    bool TakeRunLock();
    void ReleaseRunLock();
    // Runs one stage and logs its counters, duration and, for a source, the
    // articles marked expired.
    void RunStage(const std::string& name, int bron, const std::function<void()>& stage);
    void LogOpen();
    void LogSettings();
    void LogStart();
    // The counters and the outcome; the counters of a run that was rolled back say
    // they were not saved.
    void LogSummary(const std::string& outcome, bool rolledBack = false);
    // Commits the report's reading, or leaves it to the rollback of a trial run.
    void EndReportTransaction();

    std::shared_ptr<const ISupplierListProvider> FLists;
    std::vector<TListSource> FListSources;
    bool FAllowManyExpired = false;
    std::unique_ptr<TArticleStore> FArticleStore;
    bool FStarted = false;
    bool FRunActive = false;
    bool FRunEnded = false;
    bool FCloseRequested = false;
    // Where the status and counter labels changed since ShowCounters last drew them.
    QRegion FChangedLabels;
    std::chrono::steady_clock::time_point FLastDrawn{}, FLastHandled{};
    bool FDryRun = false;
    bool FRunCompleted = false;
    bool FCommitted = false;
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
