// What a run leaves behind and says: its log lines, the stage lines with their
// counters, the change list and the reports.

#include "ImportRun.h"

#include "ArtikelenVersion.h"
#include "DeviatingPriceReport.h"
#include "PriceChangeReport.h"

#include <cmath>

// Takes a copy of the counters before the stage and logs the differences after it, so each line
// shows that stage's own share: Nieuw at 12 before and 15 after gives "nieuw 3". An exception from
// the stage passes straight through, and then "begonnen" stays without a closing line.
void TImportRun::RunStage(const std::string& name, int bron, const std::function<void()>& stage) {
    const TRunCounters before = FProgress.Counters;
    const auto start = std::chrono::steady_clock::now();
    Log.Write(name + ": begonnen");
    stage();
    const TRunCounters& now = FProgress.Counters;
    std::string line = name + ": fouten " + std::to_string(now.Fouten - before.Fouten) +
                       ", nieuw " + std::to_string(now.Nieuw - before.Nieuw) + ", mutaties " +
                       std::to_string(now.Mutaties - before.Mutaties);
    // A source number of 0 or less means a stage without a source. The query runs in the run's own
    // transaction, so it also sees changes not yet committed. Unlike the other figures this is a
    // total: it counts all expired articles of the source, including those an earlier run marked.
    if (bron > 0) {
        auto q = TKolvarIBSQL::CreateAndOpen(
            &FENLODatabase, &trFENLO,
            "SELECT COUNT(*) FROM ARTIKEL WHERE VERVALLEN=1 AND BRON=" + std::to_string(bron));
        line += ", vervallen " + (q->IsEmpty() ? std::string("0") : q->Fields(0).AsString());
    }
    Log.Report(line + " (" + TRunLog::Seconds(std::chrono::steady_clock::now() - start) + ")");
}

void TImportRun::LogOpen() {
    FRunStart = std::chrono::steady_clock::now();
    Log.Open();
    Log.Write(std::string("Artikelen inlezen ") + ARTIKELEN_INLEZEN_VERSION);
    if (Log.IsOpen())
        Log.Write("Logboek: " + Log.Path().string());
    if (!FWindowsWait)
        Log.Write("Zonder beeldscherm: meldingen gaan naar de standaardfoutuitvoer en dit "
                  "logboek, er wacht geen venster.");
}

void TImportRun::LogSettings() {
    const TInstallationSettings& s = Settings;
    Log.Write("Registerbestand: " + s.RegistryPath + (s.RegistryFileFound ? "" : " (ontbreekt)"));
    if (s.DirFound)
        Log.Write("Fenlo-installatie: " + s.AppDirectory +
                  (s.DirExists ? "" : " (de map bestaat niet)"));
    if (!s.IniPath.empty())
        Log.Write("Instellingen: " + s.IniPath + (s.IniFound ? "" : " (ontbreekt)"));
    if (const std::string missing = MissingInstallationSetting(s); !missing.empty())
        Log.Write("Geen database: " + missing + ".");
}

// Starts the clock again after LogOpen, so the duration in the summary leaves out the time between
// the two calls.
void TImportRun::LogStart() {
    FRunStart = std::chrono::steady_clock::now();
    if (Settings.HasDatabaseSettings()) {
        const bool network = Settings.HostType == htNetwork;
        Log.Write("Database: " +
                  (network ? "server " + Settings.HostName + ", poort " +
                                 std::to_string(Settings.ServerPort)
                           : std::string("lokaal (ingebouwde Firebird)")) +
                  ", pad " + FENLODatabase.DatabaseName +
                  (FENLODatabase.Connected() ? ", verbonden" : ", niet verbonden"));
        // Compression costs both sides CPU: the log says why it is on.
        if (network && FENLODatabase.Connected() && FENLOFBConnection.Compressed)
            Log.Write(
                FENLOFBConnection.MeasuredMbits > 0
                    ? "Netwerk: " + std::to_string(std::lround(FENLOFBConnection.MeasuredMbits)) +
                          " Mbit/s gemeten; de verbinding gaat gecomprimeerd."
                    : std::string("Netwerk: de verbinding gaat gecomprimeerd "
                                  "(KOLVAR_WIRE_COMPRESSION=1)."));
    }
    // Cause and remedy can each be empty, and each brings its own separator, so the error's own
    // text is always logged, with or without a Dutch explanation before it.
    if (!FConnectError.empty()) {
        const std::string cause = DutchCause(FConnectCause);
        const std::string remedy = DutchRemedy(FConnectCause);
        Log.Write("Verbinden mislukt: " + (cause.empty() ? "" : cause + " ") +
                  (remedy.empty() ? "" : remedy + "\n") + FConnectError);
    }
}

// Reports the counters as they stand for the whole run, where RunStage reports differences per
// stage.
void TImportRun::LogSummary(const std::string& outcome, bool rolledBack) {
    const TRunCounters& c = FProgress.Counters;
    // Counters of a run that was rolled back must not read as what was saved.
    Log.Report((rolledBack ? "Niet opgeslagen: fouten " : "Fouten ") + std::to_string(c.Fouten) +
               ", nieuw " + std::to_string(c.Nieuw) + ", mutaties " + std::to_string(c.Mutaties) +
               "; duur " + TRunLog::Seconds(std::chrono::steady_clock::now() - FRunStart) + ".");
    FOutcome = outcome;
    // Filled by SaveChangeList, so that has to run before the summary for this line to appear.
    if (!FChangeSummary.empty())
        Log.Report(FChangeSummary);
    Log.Report(outcome);
    if (Log.IsOpen())
        Log.Report("Logboek: " + Log.Path().string());
}

// A real run prints straight to paper and leaves the method early; only a trial run reaches the
// ReportNeeded test and the preview below.
void TImportRun::PrintDeviatingPrices() {
    TDeviatingPriceReport report(ReportContext());
    if (!FDryRun) {
        TKolvarReportBase paper;
        TDeviatingPriceReport::Configure(paper);
        paper.SetDirectPrint(true);
        report.PrintDeviatingPrices(paper);
        return;
    }
    if (!FRules->ReportNeeded)
        return;
    // A trial run shows its report only where someone can close the preview.
    std::unique_ptr<TKolvarReportBase> preview = FObserver ? FObserver->NewPreview() : nullptr;
    // Covers both a run without an observer and an observer that has no preview to give.
    if (!preview) {
        Log.Report("Het rapport wordt niet getoond: er is geen beeldscherm.");
        return;
    }
    TDeviatingPriceReport::Configure(*preview);
    preview->SetDirectPrint(false);
    report.PrintDeviatingPrices(*preview);
}

// The store's pointer is the only switch: with null in it, SaveChangeList and ReportPriceChanges
// return at once.
void TImportRun::SetRecordChanges(bool on) {
    FArticleStore->SetChangeList(on ? &Changes : nullptr);
}

std::filesystem::path TImportRun::ChangeListPath() const {
    if (!Log.IsOpen())
        return {};
    // Works on a copy of the path, so the log keeps its own name: run.log gives run.csv in the
    // same folder.
    return std::filesystem::path(Log.Path()).replace_extension(".csv");
}

std::filesystem::path TImportRun::PriceChangePdfPath() const {
    if (!Log.IsOpen())
        return {};
    const std::filesystem::path& log = Log.Path();
    // The entry is appended to the stem, not put in place of the extension, so it has to hold the
    // whole ending of the name. The position in kCompanions matters: 1 is the PDF, 2 the undo
    // file.
    return log.parent_path() / (log.stem().string() + TRunLog::kCompanions[1]);
}

void TImportRun::SaveChangeList() {
    if (!FArticleStore->ChangeList())
        return;
    const auto start = std::chrono::steady_clock::now();
    // Set before the path is checked, so the summary has its line even when there is no log or the
    // list cannot be written.
    FChangeSummary = Changes.SummaryLine();
    const std::filesystem::path file = ChangeListPath();
    if (file.empty())
        return; // standard error has said why there is no log

    // Like the log, the list never stops a run.
    try {
        Changes.WriteCsv(file);
        Log.Report("Wijzigingenlijst (" + std::to_string(Changes.Size()) +
                   " artikelen): " + file.string() + TRunLog::Since(start));
    } catch (const std::exception& e) {
        Log.Report(std::string("Geen wijzigingenlijst: ") + e.what());
    }
}

void TImportRun::ReportPriceChanges() {
    if (!FArticleStore->ChangeList())
        return;
    TPriceChangeReport(ReportContext()).ReportPriceChanges(Changes, PriceChangePdfPath());
}

std::filesystem::path TImportRun::UndoPath() const {
    if (!Log.IsOpen())
        return {};
    return std::filesystem::path(Log.Path()).replace_extension(TRunLog::kCompanions[2]);
}

// Has to run while trFENLO is still open, because the journal reads through that transaction. The
// result is meant for CommitRun: true means there is a file to mark after the commit.
bool TImportRun::WriteUndoFile() {
    if (FDryRun || !FRecordUndo)
        return false;
    const std::filesystem::path file = UndoPath();
    if (file.empty())
        return false; // standard error has said why there is no log
    const auto start = std::chrono::steady_clock::now();
    try {
        // Set before the attempt, so it also holds when WriteChanges throws halfway and may have
        // left part of a file.
        FUndoWritten = true;
        FUndoRows = FJournal.WriteChanges(FENLODatabase, trFENLO, file, Log.Path().stem().string());
        FUndoTime += std::chrono::steady_clock::now() - start;
        return true;
    } catch (const EKolvarIBError&) {
        throw; // the database's own trouble ends the run as any other
    } catch (const std::exception& e) {
        NoUndoFile(e);
        return false;
    }
}

void TImportRun::NoUndoFile(const std::exception& e) {
    // Like the log, the undo file never stops a run; the practice is told
    // that this run cannot be put back.
    std::error_code ec;
    // With an error_code the removal does not throw, and a file that was never created is no
    // error, so the log line below is always reached.
    std::filesystem::remove(UndoPath(), ec);
    Log.Report(std::string("Geen herstelbestand: deze run kan niet worden teruggezet. ") +
               e.what());
}

// The order matters. If the commit throws, FCommitted stays false and the undo file stays
// unmarked, so it cannot pass for that of a saved run. The lock is given up only after the commit,
// so that no other run starts while these changes are still pending.
void TImportRun::CommitRun(bool undoFile) {
    FStage = "het vastleggen";
    trFENLO.Commit();
    FCommitted = true;
    ReleaseRunLock();
    Log.Write("Vastgelegd (commit).");
    if (undoFile)
        MarkUndoFileCommitted();
}

// The changes are already saved at this point, so a failure to mark the file is logged and goes no
// further; otherwise a saved run would end as a failed one.
void TImportRun::MarkUndoFileCommitted() {
    try {
        TUndoJournal::MarkCommitted(UndoPath());
        Log.Report("Herstelbestand (" + std::to_string(FUndoRows) +
                   " rijen): " + UndoPath().string() + " (" + TRunLog::Seconds(FUndoTime) + ")");
    } catch (const std::exception& e) {
        Log.Report(std::string("Geen bruikbaar herstelbestand: ") + e.what());
    }
}
