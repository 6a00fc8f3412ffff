// The run: its setup and connection, the checks that may stop it, the stages in
// their transaction, and how it ends.

#include "ImportRun.h"
#include "KolvarProcs.h"

#include "CovetrusImport.h"
#include "FenloDatamodel.h"
#include "RegistryFile.h"
#include "SignalStop.h"
#include "SimpleImports.h"

#include <random>

namespace {

// Trailing line ends and blanks go first, so that the full stop lands against the last word: "no
// access \n" becomes "no access." An empty text stays empty.
std::string WithFullStop(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?')
        text += '.';
    return text;
}

// Lets a sentence continue after a colon. Only A to Z are changed; a first letter of more than one
// byte is left alone.
std::string LowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// Every kind without a case of its own belongs to the Covetrus stage, so a new supplier's list
// needs a case here or its caption lands on the wrong stage.
TRunStage StageOf(TListKind kind) {
    switch (kind) {
    case TListKind::Aesculaap:
        return TRunStage::Aesculaap;
    case TListKind::NLPharma:
        return TRunStage::NLPharma;
    default:
        return TRunStage::Covetrus;
    }
}

} // namespace

TFormatSettings TImportRun::ConversionSettings() {
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '\0';
    // The euro sign as its three UTF-8 bytes.
    fs.CurrencyString = "\xE2\x82\xAC";
    fs.CurrencyDecimals = 2;
    fs.CurrencyFormat = 2; // symbol, blank, amount
    fs.NegCurrFormat = 2;  // symbol, minus sign, amount
    fs.DateSeparator = '-';
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongTimeFormat = "hh:nn";
    fs.LongDateFormat.clear();
    fs.ShortTimeFormat.clear();
    fs.TimeAMString.clear();
    fs.TimePMString.clear();
    return fs;
}

// Wires the parts together, starts the log and tries to connect. A failed connection does not make
// the constructor throw: the cause is kept, and CheckAndRun reports it once there is an observer.
TImportRun::TImportRun(bool windowsWait) : FWindowsWait(windowsWait) {
    trFENLO.Params = {"read_committed", "rec_version", "nowait"};
    trFENLO.DefaultAction = TTransactionAction::TACommit;
    // The run lock has a transaction of its own, so that ending the data transaction does not
    // release it. With nowait a conflict comes back at once as an error, which is how TakeRunLock
    // notices another run.
    trRunLock.Params = {"read_committed", "rec_version", "nowait"};
    trRunLock.DefaultAction = TTransactionAction::TARollback;
    FENLODatabase.LoginPrompt = false;
    FENLODatabase.DefaultTransaction(&trFENLO);
    FENLOFBConnection.KolvarDatabase = &FENLODatabase;
    FENLOFBConnection.KolvarDataModel = &FENLODatamodel;
    FENLOFBConnection.ServerType = stUnix;
    FENLOFBConnection.Location = "/home/data/fenlo";
    FENLOFBConnection.DBName = "fenlo.fdb";
    LoadFenloDatamodel(FENLODatamodel);
    FArticleStore = std::make_unique<TArticleStore>(&FENLODatabase, &trFENLO, &FENLODatamodel);
    FRules =
        std::make_unique<TArticleRules>(FENLODatabase, trFENLO, *FArticleStore, FProgress, Log);
    FAddressBook = std::make_unique<TAddressBook>(FENLODatabase, trFENLO);
    TRunCounters& counters = FProgress.Counters;
    FArticleStore->OnRefused = [&counters] { ++counters.Fouten; };
    // The article was already counted as new, so it moves from one counter to the other: 5 new and
    // 0 errors become 4 and 1.
    FArticleStore->OnNewArticleDropped = [&counters] {
        --counters.Nieuw;
        ++counters.Fouten;
    };
    // Gives the run a moment after each statement to handle input and notice a request to stop,
    // also in the middle of a long list.
    FArticleStore->AfterStatement = [this] { FProgress.KeepAlive(); };
    FArticleStore->SetChangeList(&Changes);
    FArticleStore->OnRowRefused = [this](const TRowRefusal& r) {
        Log.LineError(r.Origin, std::string(r.PurchaseRow ? "inkoopregel" : "artikel") +
                                    " niet opgeslagen: " + r.Reason);
    };

    // Whatever the user is shown goes into the log as well.
    FOldMessageLog = SetKolvarMessageLog([this](const std::string& text) { Log.Write(text); });
    // The log begins before anything can fail.
    LogOpen();

    SetDefaultFormatSettings(ConversionSettings());
    SetKolvarApplicationTitle(kTitle);
    try {
        ReadSettingsAndConnect();
    } catch (const EKolvarIBError& e) {
        // The stop that follows names the cause in Dutch, with this text in its details.
        FConnectError = e.what();
        FConnectCause = DbErrorCause(e);
    } catch (const std::exception& e) {
        // An error from outside the database layer is shown right away. Execute has not set an
        // observer yet, so ShowException uses the message box.
        FConnectError = e.what();
        ShowException(e);
    }
}

TImportRun::~TImportRun() {
    // The handler set in the constructor captures this object; left in place it would be called on
    // a run that no longer exists.
    SetKolvarMessageLog(std::move(FOldMessageLog));
}

// The line is logged only on the change from off to on, so setting it twice does not log it twice.
void TImportRun::SetDryRun(bool dryRun) {
    if (dryRun && !FDryRun)
        Log.Write("Proefrun: er wordt niets opgeslagen.");
    FDryRun = dryRun;
}

TImportContext TImportRun::ImportContext() {
    return {*FRules, *FArticleStore, *FAddressBook, FProgress, FLists, FENLODatabase, trFENLO};
}

// The context refers to this run's members but copies the trial-run flag. Make it when it is
// needed: one made before SetDryRun would keep the old flag.
TReportContext TImportRun::ReportContext() {
    return {FENLODatabase, trFENLO, FENLODatamodel, Log, FProgress, FDryRun};
}

void TImportRun::ReadSettingsAndConnect() {
    // Its destructor logs the settings on every way out: the early returns, a normal end and an
    // exception from Open.
    struct TLogSettings {
        TImportRun* r;
        ~TLogSettings() { r->LogSettings(); }
    } logSettings{this};
    ReadInstallationSettings(Settings, TRegistryFile::DefaultPath());
    if (!Settings.HasDatabaseSettings())
        return;
    trFENLO.SetDefaultDatabase(&FENLODatabase);
    trRunLock.SetDefaultDatabase(&FENLODatabase);
    FENLOFBConnection.HostType = Settings.HostType;
    FENLOFBConnection.ServerType = Settings.ServerType;
    FENLOFBConnection.HostPort = Settings.ServerPort;
    FENLOFBConnection.DBName = "fenlo.fdb";
    FENLOFBConnection.HostName = Settings.HostName;
    FENLOFBConnection.Location = Settings.DbPath;
    // Tried only for a local database, and before connecting. When the lock is taken no connection
    // is opened; the name is still filled in and the flag lets CheckAndRun give the real reason.
    if (Settings.HostType == htLocal &&
        !FLocalRunLock.TryTake(FENLOFBConnection.ComposeDatabaseName())) {
        FAnotherRunHolds = true;
        FENLODatabase.DatabaseName = FENLOFBConnection.ComposeDatabaseName();
        return;
    }
    FENLOFBConnection.Open();
}

// Can be called at any time, since it does nothing without a connection. A failure to close is
// shown and not passed on.
void TImportRun::Disconnect() {
    if (!FENLODatabase.Connected())
        return;
    try {
        FENLOFBConnection.Close();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TImportRun::ShowException(const std::exception& e) {
    if (FObserver)
        FObserver->Message(TRunMessage::Fout, e.what());
    else
        KolvarMessageBox(TKolvarBoxKind::Error, e.what());
}

// A recognised cause gets the Dutch message with the raw error as details; an unknown one shows
// only the raw error. Uses the observer unchecked, so call it only from within Execute.
void TImportRun::ShowRunFailure(const std::string& message, const std::exception& e) {
    if (DbErrorCause(e) == TDbCause::Unknown)
        ShowException(e);
    else
        FObserver->Message(TRunMessage::Foutmelding, message, e.what());
}

// Only records the signal and asks for a stop; the work ends later, when the progress object is
// next consulted. The first signal counts and later ones are ignored, so the exit code and the
// texts stay with that one.
void TImportRun::StopOnSignal(int signum) {
    if (FSignal)
        return;
    FSignal = signum;
    // The pause after "Klaar!" is no part of the run.
    FSignalDuringRun = FActive && !FCompleted;
    // Execute marks the run active just before it names the first stage, so a signal in between
    // finds no stage and is reported as during "de start".
    FSignalText = "Gestopt door " + TSignalStop::Name(signum) +
                  (FSignalDuringRun ? " tijdens " + (FStage.empty() ? "de start" : FStage) : "") +
                  ".";
    Log.Report(FSignalText);
    FProgress.RequestStop();
}

std::string TImportRun::SignalOutcome() const {
    if (!FSignal)
        return {};
    // For a signal during the run the recorded outcome goes first. If there is none yet, the
    // signal's own sentence is used.
    if (FSignalDuringRun && !FOutcome.empty())
        return FOutcome;
    if (FCompleted)
        return FSignalText + " De run was al klaar.";
    return FSignalText;
}

// Undoes the run's unfinished work and lets go of the lock. A failed rollback is swallowed so that
// the remaining steps still happen. It can also be reached after the commit, and FCommitted then
// protects the undo file, which is needed for the saved changes.
void TImportRun::RollbackRun() {
    try {
        if (trFENLO.InTransaction())
            trFENLO.Rollback();
    } catch (const std::exception&) {
        // A lost connection cannot roll back; the server drops the work itself.
    }
    FArticleStore->Discard();
    ReleaseRunLock();
    // An undo file of changes that were never saved must not be applied.
    if (!FCommitted && FUndoWritten) {
        // The form with an error code does not throw. That matters because this runs inside
        // Execute's catch blocks, from which a new exception would escape.
        std::error_code ec;
        std::filesystem::remove(UndoPath(), ec);
    }
}

// Returns false only when another run holds the lock; other database errors are passed on after
// the transaction has been ended. On success the transaction stays open on purpose, because it is
// what holds the lock until ReleaseRunLock.
bool TImportRun::TakeRunLock() {
    trRunLock.StartTransaction();
    try {
        auto q = TKolvarIBSQL::CreateAndOpen(&FENLODatabase, &trRunLock, kRunLockSQL);
    } catch (const EKolvarIBError& e) {
        ReleaseRunLock();
        if (e.IsLockConflict())
            return false;
        throw;
    }
    return true;
}

void TImportRun::ReleaseRunLock() {
    try {
        if (trRunLock.InTransaction())
            trRunLock.Rollback();
    } catch (const std::exception&) {
        // As above: without a connection the server has released the lock.
    }
}

void TImportRun::RenewRefreshNumber() {
    std::mt19937 rng(
        static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    // Both ends are included, so the highest number is one below the largest signed 32-bit
    // integer. It is drawn once, before the retries, so each attempt writes the same number.
    std::uniform_int_distribution<int> dist(0, 2147483646);
    const std::string sql = "UPDATE REFRESHTABLE SET UNIQUENUMBER=" + std::to_string(dist(rng)) +
                            " WHERE TABLENAME='ARTIKEL'";
    // The row also holds the article identifier counter, which another
    // workstation holds for the moment of each of its allocations: wait for it
    // as an allocation would, instead of losing the whole run.
    FENLODatabase.RetryOnLockConflict(
        [&] { TKolvarIBSQL::ExecSQLCmd(&FENLODatabase, &trFENLO, sql); });
}

// The summary states that nothing was changed, so call this only before the run has written
// anything. It does not release the run lock; a caller that holds it must do that first.
void TImportRun::StopAtCheck(const std::string& message, const std::string& details) {
    // The summary takes the first line of the details; the message itself goes
    // into the log whole.
    const std::string first = details.substr(0, details.find('\n'));
    // With the details "Fenlo DBVersie is: 73" the summary ends in "(Fenlo DBVersie is: 73) Er is
    // niets veranderd." Without details the brackets are left out.
    LogSummary("Gestopt: " + message + (first.empty() ? "" : " (" + first + ")") +
                   " Er is niets veranderd.",
               true);
    FObserver->Message(TRunMessage::Foutmelding, message, details);
}

// A run object serves once: a second call, or one made while the run is active, returns without
// doing anything. Standard exceptions from the run end here as a summary in the log, so callers
// learn the result from Completed and StoppedBySignal.
void TImportRun::Execute(IRunObserver& observer) {
    if (FActive || FEnded)
        return;
    FObserver = &observer;
    FProgress.Watch(&observer);
    FActive = true;
    LogStart();
    FStage = "de controles";
    try {
        CheckAndRun();
    } catch (const ERunCancelled&) {
        // Rolled back before the summary is written, so that the log's claim holds by then. After
        // a commit there is nothing to take back, and the text says only that the run was
        // interrupted.
        RollbackRun();
        const std::string why =
            FSignal ? "gestopt door " + TSignalStop::Name(FSignal) : "het venster werd gesloten";
        if (FCommitted)
            LogSummary("Onderbroken: " + why + " tijdens " + FStage + ".");
        else
            LogSummary("Teruggedraaid: " + why + " tijdens " + FStage + ". Er is niets opgeslagen.",
                       true);
    } catch (const std::exception& e) {
        // A failed run leaves the database as it was.
        RollbackRun();
        // With a known cause the message holds the Dutch sentence and the summary adds the raw
        // error in brackets. Without one the raw error itself stands in the message, and the
        // failure counts as unexpected.
        const std::string cause = DutchCause(DbErrorCause(e));
        const std::string message = "Afgebroken tijdens " + FStage + ": " +
                                    (cause.empty() ? WithFullStop(e.what()) : LowerFirst(cause)) +
                                    (FCommitted ? "" : " Alles is teruggedraaid.");
        LogSummary(message + (cause.empty() ? "" : " (" + std::string(e.what()) + ")"),
                   !FCommitted);
        if (FSignal) {
            // The database client may end its work on the same signal.
            Log.Write("Het signaal " + TSignalStop::Name(FSignal) + " stopte de run.");
        } else {
            ShowRunFailure(message, e);
        }
        FFailedUnexpectedly = cause.empty();
    }
    FActive = false;
    FEnded = true;
}

// Runs the checks from the undo file or lists, through the installation and connection, to the
// database version and run lock. The first that fails ends the run without an exception, and
// Completed stays false.
void TImportRun::CheckAndRun() {
    FProgress.Pause(std::chrono::milliseconds(1000));
    if (Undoing() && !CheckUndoFile())
        return;
    // The result is kept for a moment instead of acted on, so that the captions are corrected even
    // when a list is refused.
    const std::optional<TListProblem> listProblem =
        Undoing() ? std::nullopt : FLists.CheckListFiles(Log);
    // The captions name the built-in lists' month, which a file need not have.
    for (const TListSource& s : FLists.Sources())
        if (s.FromFile)
            FObserver->StageCaption(StageOf(s.Spec->Kind), std::string("Artikelen ") +
                                                               s.Spec->Supplier +
                                                               " inlezen (uit bestand)");
    if (listProblem)
        return StopAtCheck(listProblem->Message, listProblem->Details);
    if (!Settings.DirFound)
        return StopAtCheck("Fenlo is niet ge\xC3\xAFnstalleerd op dit systeem.",
                           WithFullStop(FirstUpperAscii(MissingInstallationSetting(Settings))));
    if (!Settings.DirExists)
        return StopAtCheck("Het pad: " + Settings.AppDirectory + " bestaat niet.");
    // Must come before the test on the connection: when another run holds the local lock no
    // connection was tried, and the user would be told that the database cannot be opened.
    if (FAnotherRunHolds)
        return StopAtCheck(kAnotherRunText, "Start het programma opnieuw als die update klaar is.");
    if (!Settings.HasDatabaseSettings())
        return StopAtCheck(kCannotOpenText,
                           WithFullStop(FirstUpperAscii(MissingInstallationSetting(Settings))));
    if (!FENLODatabase.Connected()) {
        const std::string cause = DutchCause(FConnectCause);
        const std::string tried = "Database: " + FENLODatabase.DatabaseName;
        if (FConnectCause == TDbCause::InUse)
            return StopAtCheck(cause + " Sluit het andere programma en start opnieuw.",
                               tried + "\n" + FConnectError);
        const std::string remedy = DutchRemedy(FConnectCause);
        // Cause, remedy, database and raw error each get a line, and the empty ones are skipped.
        // The order counts, since StopAtCheck puts only the first line in the summary: the cause
        // if known, otherwise the remedy or the database name.
        return StopAtCheck(kCannotOpenText,
                           (cause.empty() ? "" : cause + "\n") +
                               (remedy.empty() ? "" : remedy + "\n") + tried +
                               (FConnectError.empty() ? "" : "\n" + FConnectError));
    }
    if (!trFENLO.InTransaction())
        trFENLO.StartTransaction();
    // Stays 0 when the table has no row, which the check below refuses as too old.
    int version = 0;
    {
        auto q = TKolvarIBSQL::CreateAndOpen(&FENLODatabase, true,
                                             "SELECT FIRST 1 DBVERSIE FROM EIGENSCHAPPEN");
        if (!q->IsEmpty())
            version = q->Fields(0).AsInteger();
    }
    const std::string details = "Fenlo DBVersie is: " + std::to_string(version);
    Log.Write("Versie van de database: " + std::to_string(version));
    // Versions 74 up to and including 78 are accepted; 73 stops here and 79 at the next check.
    if (version < 74)
        return StopAtCheck("De versie van de Fenlo database is te oud. Mogelijk zijn er "
                           "nieuwe updates van het programma nog niet ge\xC3\xAFnstalleerd.",
                           details);
    if (version > 78)
        return StopAtCheck(
            "De versie van de Fenlo database is te nieuw voor deze artikelen update.", details);
    if (!TakeRunLock())
        return StopAtCheck(kAnotherRunText, "Start het programma opnieuw als die update klaar is.");
    if (Undoing()) {
        if (CheckUndoDatabase())
            RunUndo();
        return;
    }
    // Counted while the run lock is held, so another run cannot shift the numbers between this
    // check and the stages.
    if (auto problem = FLists.CheckExpiryCounts(FENLODatabase, trFENLO, Log)) {
        // The earlier checks stop before the lock is taken. This one stops after it, so the lock
        // has to be released here.
        ReleaseRunLock();
        return StopAtCheck(problem->Message, problem->Details);
    }
    RunStages();
}

// Prepares the articles, imports the three suppliers and then either commits or rolls back. The
// changes stay in one transaction until that choice, so an exception at any stage before it lets
// Execute undo them all.
void TImportRun::RunStages() {
    FStage = "Voorbereiden";
    Log.Report("Voorbereiden inlezen");
    FProgress.Stage(TRunStage::Voorbereiden, true);
    FProgress.SetStatus("Voorbereiden inlezen");
    // The rows as they are before the run's first change, for its undo file.
    const bool undoable = !FDryRun && FRecordUndo && !UndoPath().empty();
    if (undoable) {
        const auto start = std::chrono::steady_clock::now();
        FJournal.TakeBefore(FENLODatabase, trFENLO);
        // What the writers write need not be read back for the file.
        FArticleStore->SetRowsWritten(FJournal.Writes("ARTIKEL", FArticleStore->ArticleColumns()),
                                      FJournal.Writes("INKOOP", FArticleStore->PurchaseColumns()));
        FUndoTime += std::chrono::steady_clock::now() - start;
    }
    // Each rule pairs an assignment with the condition for it: MEMO=NULL for the rows where
    // MEMO=''. Rows that already comply are thus not written.
    std::vector<TArticleRules::TArticleChangeRule> preparation;
    for (const char* column : {"MEMO", "ETIKETTEKST", "BIJSLUITERMEMO", "WAARSCHUWINGMEMO"})
        preparation.push_back({std::string(column) + "=NULL", std::string(column) + "=''"});
    // Clears the marks of earlier runs. The deviating-price report selects on ISGEWIJZIGD=1 and
    // would otherwise list articles that this run did not mark.
    preparation.push_back({"ISGEWIJZIGD=0", "ISGEWIJZIGD=1"});
    const std::vector<std::int64_t> prepared = FRules->UpdateArticlesSkippingLocked(preparation);
    // These rows were changed by the rules' own update, outside the store's writes reported to the
    // journal above, so the journal must read them again.
    if (undoable)
        FJournal.Reread("ARTIKEL", prepared);
    FProgress.Stage(TRunStage::Voorbereiden, false);

    const TImportContext context = ImportContext();
    // The stage name is shown to the user after "tijdens" when the run stops or fails, so set it
    // before the work it names.
    FStage = "Covetrus";
    RunStage("Covetrus", 1, [&] { TCovetrusImport(context).ImportCovetrus(); });
    FStage = "Aesculaap";
    RunStage("Aesculaap", 3, [&] { TSimpleImports(context).ImportAesculaap(); });
    FStage = "NL Pharma";
    RunStage("NL Pharma", 6, [&] { TSimpleImports(context).ImportNLPharma(); });
    FArticleStore->Close();

    FStage = "het verversnummer";
    // Done after the imports because the updated row stays locked until the transaction ends, and
    // other workstations need it to allocate article numbers.
    RenewRefreshNumber();
    FProgress.CheckStop();
    if (FDryRun) {
        // Shown before the rollback: the report reads this run's marks.
        FStage = "het rapport";
        {
            // Reads through the run's own transaction, since the marks are not committed and no
            // other transaction would see them. The block closes the query before the report
            // starts.
            auto q = TKolvarIBSQL::CreateAndOpen(
                &FENLODatabase, &trFENLO, "SELECT COUNT(*) FROM ARTIKEL WHERE ISGEWIJZIGD=1");
            Log.Report("Artikelen met een eigen verkoopprijs in het rapport: " +
                       q->Fields(0).AsString());
        }
        PrintDeviatingPrices();
        SaveChangeList();
        ReportPriceChanges();
        FProgress.ProcessMessages();
        // Comes after the reports and the change list, and before the summary that says everything
        // was taken back.
        RollbackRun();
        LogSummary("Proefrun: alles teruggedraaid, er is niets opgeslagen. Zo zou "
                   "de run de artikelen veranderen.");
        FProgress.SetStatus(kDryRunDone);
        FCompleted = true;
    } else {
        FStage = "het herstelbestand";
        // The undo file is written before the commit. If the commit then fails, RollbackRun
        // removes the file; the other way round, a failed write could leave saved changes without
        // a way back.
        CommitRun(WriteUndoFile());
        SaveChangeList();
        FStage = "het afdrukken van het rapport (de gegevens zijn al opgeslagen)";
        // Read after the commit, so trouble in a report from here on no longer touches the saved
        // articles. The stage name says so in any error message.
        if (FRules->ReportNeeded)
            PrintDeviatingPrices();
        else
            Log.Report("Geen rapport: geen van de artikelen heeft een eigen verkoopprijs.");
        FStage = "het rapport Prijswijzigingen (de gegevens zijn al opgeslagen)";
        ReportPriceChanges();
        // A signal that came while the last report was written ends the run here:
        // it was not done.
        FProgress.ProcessMessages();
        LogSummary("Klaar: de artikelen zijn opgeslagen.");
        FProgress.SetStatus("Klaar!");
        FCompleted = true;
    }
    // The closing pause only leaves the last status readable for two seconds; after a signal it is
    // skipped.
    if (!FSignal)
        FObserver->Pause(std::chrono::milliseconds(2000));
}
