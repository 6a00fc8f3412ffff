// An undo: the run of an undo file put back, where no one has changed its rows
// since, in one transaction, with its own log, change list and undo file.

#include "ImportRun.h"

#include "UndoApply.h"

#include <algorithm>

namespace {

// Zero takes the plural form: n = 1 gives "1 rij is", while 0 or 3 gives "0 rijen zijn" or "3
// rijen zijn".
std::string Count(std::size_t n, const char* one, const char* more) {
    return std::to_string(n) + " " + (n == 1 ? one : more);
}

// A side of a row as its values, none for a side the row does not have.
using TSide = std::vector<std::string_view>;
// An empty text means the row has no such side, so it becomes a side without values rather than
// being split into fields. The values are views that own no text, so a TSide may only be used
// while the row result it came from is alive.
TSide SideOf(std::string_view text) {
    return text.empty() ? TSide{} : TUndoJournal::Fields(text);
}

// The value of COLUMN on one side of a row, none when the side or column is missing.
std::optional<TKolvarValue> ValueOf(const TUndoTable& t, const TSide& side,
                                    const std::string& column) {
    const auto at = std::find(t.Columns.begin(), t.Columns.end(), column);
    const auto field = static_cast<std::size_t>(at - t.Columns.begin());
    // A side can be shorter than the column list, and a missing side has no values at all, so the
    // place is checked against both before it is used.
    if (at == t.Columns.end() || field >= side.size())
        return std::nullopt;
    return TUndoJournal::Decode(side[field]);
}

// Empty when the side or column is missing and also when the value is no currency, so an unknown
// price stays distinct from a price of 0.
std::optional<TCurrency> Price(const TUndoTable& t, const TSide& side, const char* column) {
    const auto v = ValueOf(t, side, column);
    if (!v)
        return std::nullopt;
    if (const auto* c = std::get_if<TCurrency>(&*v))
        return *c;
    return std::nullopt;
}

// Returns 0 for a missing side or column and for a value that is no whole number, so callers
// cannot tell those from a stored 0.
std::int64_t Whole(const TUndoTable& t, const TSide& side, const char* column) {
    const auto v = ValueOf(t, side, column);
    const auto* i = v ? std::get_if<std::int64_t>(&*v) : nullptr;
    return i ? *i : 0;
}

std::string Text(const TUndoTable& t, const TSide& side, const char* column) {
    const auto v = ValueOf(t, side, column);
    const auto* s = v ? std::get_if<std::string>(&*v) : nullptr;
    return s ? *s : std::string();
}

// The columns that differ between the two sides, but for the prices and the
// marks of who changed a row when.
TColumnSet OtherColumns(const TUndoTable& t, const TSide& before, const TSide& after) {
    TColumnSet set;
    set.Names = &t.Columns;
    // The shortest of these bounds the loop, so when either side is missing n is 0 and the set
    // stays empty.
    const std::size_t n = std::min({t.Columns.size(), before.size(), after.size(),
                                    static_cast<std::size_t>(TColumnSet::kMaxColumns)});
    for (std::size_t c = 0; c < n; ++c) {
        const std::string& name = t.Columns[c];
        if (before[c] != after[c] && name != "INKOOPPRIJS" && name != "VERKOOPPRIJS" &&
            name != "GEMUTEERDOP" && name != "GEMUTEERDDOOR_ID")
            set.Add(t.Columns, c);
    }
    return set;
}

// These words also end the keys of FUndoCounts and so appear in the summary. The switch has no
// default, which lets a compiler warn about a new result without a name.
const char* ResultName(TUndoResult r) {
    switch (r) {
    case TUndoResult::PutBack:
        return "teruggezet";
    case TUndoResult::Removed:
        return "verwijderd";
    case TUndoResult::AlreadyGone:
        return "al verwijderd";
    case TUndoResult::Refused:
        return "geweigerd";
    case TUndoResult::ExpiredInstead:
        return "vervallen in plaats van verwijderd";
    }
    return "";
}

} // namespace

void TImportRun::SetUndo(std::filesystem::path file) {
    FUndoSource = std::move(file);
    Log.Write("Herstel gevraagd van: " + FUndoSource.string());
}

// Must succeed before CheckUndoDatabase and RunUndo, which both dereference FUndoFile. A refusal
// is shown through StopAtCheck and answered with false.
bool TImportRun::CheckUndoFile() {
    const TRunStage stages[] = {TRunStage::Voorbereiden, TRunStage::Covetrus, TRunStage::Aesculaap,
                                TRunStage::NLPharma};
    // Paired with stages by index, so both arrays must keep the same length and order.
    const char* captions[] = {"Herstelbestand controleren", "Artikelen en inkoop terugzetten",
                              "Nieuwe artikelen verwijderen", "Nieuwe adressen verwijderen"};
    for (std::size_t i = 0; i < std::size(stages); ++i)
        FObserver->StageCaption(stages[i], captions[i]);
    FStage = "het lezen van het herstelbestand";
    try {
        const std::filesystem::path path = TUndoFile::Resolve(FUndoSource);
        FUndoFile = TUndoFile::Read(path);
        // Checked before any row is touched, because the mark itself is set only after the commit,
        // when a failure can no longer hold the undo back. If this throws, FUndoFile is already
        // filled, so the false result is what tells the caller to stop.
        TUndoFile::CheckCanMark(path);
    } catch (const EUndoRefused& e) {
        StopAtCheck(e.what(), e.Details);
        return false;
    }
    Log.Write("Herstelbestand: " + FUndoFile->Path.string() + " (run " + FUndoFile->Run + ")");
    return true;
}

// Rows are addressed by id, and an id from one database would point at an unrelated row in
// another. The names are compared as exact text.
bool TImportRun::CheckUndoDatabase() {
    const std::string database = TUndoJournal::DatabaseName(FENLODatabase, trFENLO);
    if (database == FUndoFile->Database)
        return true;
    // Released before StopAtCheck, so the lock is not held while the refusal is reported.
    ReleaseRunLock();
    StopAtCheck("Het herstelbestand hoort bij een andere database.",
                "Herstelbestand: " + FUndoFile->Database + "\nDeze database: " + database);
    return false;
}

// Receives each row result through OnRow in RunUndo. Every result is counted, refused and expired
// rows also get a log line with their reason, and only articles go on to the change list.
void TImportRun::RecordUndoRow(const TUndoRowResult& r) {
    TRunCounters& counters = FProgress.Counters;
    const bool refused = r.Result == TUndoResult::Refused;
    ++(refused ? counters.Fouten : counters.Mutaties);
    if (refused)
        ++FUndoRefused;
    // The key joins table and result, such as "ARTIKEL teruggezet"; a new key starts at 0 before
    // the increment.
    ++FUndoCounts[std::string(r.Table.Name) + " " + ResultName(r.Result)];
    const TUndoTable& t = r.Table;
    const bool article = t.Name == "ARTIKEL";
    std::string row = t.Name + " " + std::to_string(r.Row.Id);
    const TSide before = SideOf(r.Before), after = SideOf(r.After);
    // Describes the row as the run left it, or as it was before when there is no after side.
    const TSide& side = r.After.empty() ? before : after;
    if (article)
        row += " (bron " + std::to_string(Whole(t, side, "BRON")) + ", nummer " +
               std::to_string(Whole(t, side, "NUMMER")) + ")";
    if (refused || r.Result == TUndoResult::ExpiredInstead)
        Log.Write(std::string(refused ? "Geweigerd: " : "Vervallen in plaats van verwijderd: ") +
                  row + ": " + r.Reason + ".");
    // Rows of other tables are only counted and logged. An article that was already gone is not
    // changed by the undo, so it gets no entry either.
    if (!article || r.Result == TUndoResult::AlreadyGone)
        return;
    TArticleChange c;
    c.Bron = static_cast<int>(Whole(t, side, "BRON"));
    c.Nummer = static_cast<int>(Whole(t, side, "NUMMER"));
    c.Omschrijving = Text(t, side, "VERKOOPOMSCHRIJVING");
    if (c.Omschrijving.empty())
        c.Omschrijving = Text(t, side, "INKOOPOMSCHRIJVING");
    // Old is what the run left, new what the undo leaves.
    c.InkoopOud = Price(t, after, "INKOOPPRIJS");
    c.VerkoopOud = Price(t, after, "VERKOOPPRIJS");
    c.EigenVerkoopprijs = Whole(t, side, "AFWIJKENDEVERKOOPPRIJS") == 1;
    switch (r.Result) {
    case TUndoResult::PutBack:
        c.Kind = TChangeKind::Hersteld;
        // The undo goes backwards. If the run raised a price from 10,00 to 12,00, before holds
        // 10,00 and after 12,00, so the entry reads old 12,00 and new 10,00.
        c.InkoopNieuw = Price(t, before, "INKOOPPRIJS");
        c.VerkoopNieuw = Price(t, before, "VERKOOPPRIJS");
        c.AndereKolommen = OtherColumns(t, before, after);
        break;
    case TUndoResult::Removed:
        c.Kind = TChangeKind::Verwijderd;
        break;
    case TUndoResult::ExpiredInstead:
        c.Kind = TChangeKind::VervallenInPlaatsVanVerwijderd;
        // The article stays with the prices the run gave it, so old and new are equal and the
        // entry shows no price change.
        c.InkoopNieuw = c.InkoopOud;
        c.VerkoopNieuw = c.VerkoopOud;
        break;
    // Refused rows end here, as AlreadyGone has returned above. The new prices stay empty.
    default:
        c.Kind = TChangeKind::Geweigerd;
        break;
    }
    Changes.Add(c);
}

// Puts the rows back inside the run's transaction, then rolls back for a trial run or commits.
// Needs the FUndoFile that CheckUndoFile read.
void TImportRun::RunUndo() {
    FStage = "Voorbereiden";
    Log.Report("Herstel van de run " + FUndoFile->Run);
    FProgress.Stage(TRunStage::Voorbereiden, true);
    FProgress.SetStatus("Herstelbestand controleren");
    TUndoApply undo(FENLODatabase, trFENLO, *FUndoFile);
    std::size_t done = 0;
    undo.OnRow = [this](const TUndoRowResult& r) { RecordUndoRow(r); };
    // Counts rows across all stages. KeepAlive raises ERunCancelled after a stop request, which
    // leaves this method before the commit.
    undo.AfterRow = [this, &done] {
        if (++done % 10 == 0)
            FProgress.ShowProgress("Herstellen", static_cast<int>(done), false);
        FProgress.KeepAlive();
    };
    undo.ReadCurrent();
    // This undo's own undo file, written as it goes.
    if (!FDryRun && FRecordUndo && !UndoPath().empty()) {
        std::vector<TUndoJournal::TTableSpec> tables;
        for (const TUndoTable& t : FUndoFile->Tables)
            tables.push_back({t.Name, t.Key, t.Columns});
        try {
            // Set before Open, so NoUndoFile already finds it set when Open throws.
            FUndoWritten = true;
            FJournal.Open(UndoPath(), FUndoFile->Database, Log.Path().stem().string(), tables);
            // Set only after Open has succeeded; the end of the run tests this pointer to know
            // whether there is a journal to close.
            undo.Journal = &FJournal;
        } catch (const std::exception& e) {
            NoUndoFile(e);
        }
    }
    FProgress.Stage(TRunStage::Voorbereiden, false);

    // The window's three other stages: what comes back, what goes.
    const struct {
        TRunStage Stage;
        const char* Name;
        // A half-open range in TUndoApply::kSteps: 0 to 7 runs steps 0 through 6, then steps 7 and
        // 8 follow on their own. The ranges must join up, or a step is skipped or done twice.
        std::size_t From, To;
    } stages[] = {{TRunStage::Covetrus, "Terugzetten", 0, 7},
                  {TRunStage::Aesculaap, "Nieuwe artikelen verwijderen", 7, 8},
                  {TRunStage::NLPharma, "Nieuwe adressen verwijderen", 8, 9}};
    for (const auto& s : stages) {
        FStage = s.Name;
        RunStage(s.Name, 0, [&] {
            FProgress.Stage(s.Stage, true);
            for (std::size_t i = s.From; i < s.To; ++i)
                undo.PutBack(TUndoApply::kSteps[i]);
            // AfterRow shows only every tenth row, so with 47 rows the display stands at 40 until
            // this final call draws 47.
            FProgress.ShowProgress("Herstellen", static_cast<int>(done), true);
            FProgress.Stage(s.Stage, false);
        });
    }
    FStage = "het verversnummer";
    RenewRefreshNumber();
    // A stop asked for by now still ends the undo before anything is committed.
    FProgress.CheckStop();

    std::string counts;
    // Gives a text such as "ARTIKEL geweigerd 1, ARTIKEL teruggezet 12".
    for (const auto& [what, n] : FUndoCounts)
        counts += (counts.empty() ? "" : ", ") + what + " " + std::to_string(n);
    // In the summary in place of the prices a run changed.
    const std::string summary =
        "Herstel: " + (counts.empty() ? std::string("geen rijen") : counts) + ".";
    // Starts with a space because it is appended to a finished sentence, and is empty when nothing
    // was refused.
    const std::string refused =
        FUndoRefused == 0
            ? std::string()
            : " " + Count(FUndoRefused, "rij is", "rijen zijn") +
                  " geweigerd: die zijn sinds de run gewijzigd of in gebruik en gebleven zoals "
                  "ze waren (zie het logboek en de wijzigingenlijst).";
    if (FDryRun) {
        SaveChangeList();
        FChangeSummary = summary;
        FProgress.ProcessMessages();
        RollbackRun();
        LogSummary("Proefrun: alles teruggedraaid, er is niets opgeslagen. Zo zou het herstel "
                   "de artikelen veranderen." +
                   refused);
        FProgress.SetStatus(kDryRunDone);
        FCompleted = true;
    } else {
        FStage = "het herstelbestand";
        bool ownUndo = false;
        // The journal is closed before the commit, so CommitRun is told whether this undo has a
        // complete undo file of its own.
        if (undo.Journal) {
            try {
                FUndoRows = FJournal.Close();
                ownUndo = true;
            } catch (const std::exception& e) {
                NoUndoFile(e);
            }
        }
        CommitRun(ownUndo);
        try {
            // Marked only after the commit: an earlier mark would call the run undone while the
            // transaction could still fail. An error here is only reported, since the rows are
            // already stored.
            TUndoFile::MarkUndone(FUndoFile->Path,
                                  Log.IsOpen() ? Log.Path().stem().string() : "onbekend");
        } catch (const std::exception& e) {
            Log.Report(e.what());
        }
        SaveChangeList();
        FChangeSummary = summary;
        FProgress.ProcessMessages();
        LogSummary((FUndoRefused == 0 ? "Klaar: de run " + FUndoFile->Run + " is hersteld."
                                      : "Klaar: de run " + FUndoFile->Run +
                                            " is hersteld, met geweigerde rijen." + refused));
        FProgress.SetStatus("Klaar!");
        FCompleted = true;
    }
    // Asks the observer directly, because FProgress.Pause also passes a cancellation point and the
    // run is already complete. After a signal there is no wait.
    if (!FSignal)
        FObserver->Pause(std::chrono::milliseconds(2000));
}
