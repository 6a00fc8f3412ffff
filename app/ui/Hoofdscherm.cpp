#include "Hoofdscherm.h"

#include "ArtikelenVersion.h"
#include "FenloDatamodel.h"
#include "KolvarMessageWindows.h"
#include "KolvarMessages.h"
#include "KolvarProcs.h"
#include "RegistryFile.h"
#include "SignalStop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTimer>

bool THoofdscherm::HeadlessPlatform() {
    return KolvarHeadless();
}

#include <chrono>
#include <random>

namespace {

// Raised at a message-processing point after the user asked to close the window:
// the run ends there and nothing of it is committed.
struct ERunCancelled {};

const char* const kTitle = "Inlezen artikelen februari 2025";

} // namespace

std::function<void(const std::string&)>& THoofdscherm::ErrorDisplay() {
    // A message box with the application title; without a screen, standard error.
    static std::function<void(const std::string&)> display = [](const std::string& text) {
        KolvarMessageBox(TKolvarBoxKind::Error, text);
    };
    return display;
}

TFormatSettings THoofdscherm::ConversionSettings() {
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '\0';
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

THoofdscherm::THoofdscherm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      CanShowPreview(!HeadlessPlatform()), WindowsWait(!HeadlessPlatform()),
      FLists(std::make_shared<TEmbeddedSupplierLists>()) {
    setObjectName("Hoofdscherm");

    // Stored component settings.
    trFENLO.Params = {"read_committed", "rec_version", "nowait"};
    trFENLO.DefaultAction = TTransactionAction::TACommit;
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
    FArticleStore->OnRefused = [this] { ++Fouten; };
    FArticleStore->OnNewArticleDropped = [this] {
        --Nieuw;
        ++Fouten;
    };
    FArticleStore->AfterStatement = [this] { KeepWindowAlive(); };
    FArticleStore->SetChangeList(&Changes);
    FArticleStore->OnRowRefused = [this](const TRowRefusal& r) {
        Log.LineError(r.Origin, std::string(r.PurchaseRow ? "inkoopregel" : "artikel") +
                                    " niet opgeslagen: " + r.Reason);
    };
    qryArtikel.UpdateObject = &updArtikel;
    qryInkoop.UpdateObject = &updInkoop;
    Kolvarreport.setObjectName("Kolvarreport");
    Kolvarreport.SetPrinterPaperName("A4");
    Kolvarreport.SetApplicatienaam("Fenlo");
    Kolvarreport.SetOverzichtnaam("Afwijkende artikelen");
    Kolvarreport.SetSelectie({"Gemuteerde artikelen met een afwijkende prijs"});
    Kolvarreport.SetSortering({"Verkoop omschrijving"});
    Kolvarreport.SetDirectPrint(true);
    Kolvarreport.SetReportStyle(rpsSelecSort);

    // The layout was made for the Windows window font; Arial's metrics (Liberation
    // Sans here) keep the longest stage caption inside the fixed width.
    setFont(QFont(QStringLiteral("Arial"), 9));

    // Laid out at 144 pixels per inch.
    auto label = [this](const char* name, int left, int top, const char* caption, bool bold) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setObjectName(name);
        l->move(ScaleDPI(left), ScaleDPI(top));
        l->setMinimumHeight(ScaleDPI(25));
        SetBold(l, bold);
        return l;
    };
    Label1 = label("Label1", 18, 18, "Bezig met:", true);
    lblVoorbereiden = label("lblVoorbereiden", 120, 54, "Voorbereiden", false);
    lblAUV = label("lblAUV", 120, 84, "Artikelen Covetrus inlezen", false);
    lblAesculaap = label("lblAesculaap", 120, 114, "Artikelen Aesculaap inlezen", false);
    lblNLPharma = label("lblNLPharma", 120, 144, "Artikelen NL Pharma inlezen", false);
    lblVerwijderenVervallen =
        label("lblVerwijderenVervallen", 120, 174, "Verwijderen vervallen artikelen", false);
    Label2 = label("Label2", 18, 226, "Status:", true);
    txtStatus = label("txtStatus", 120, 226, " ", false);
    Label3 = label("Label3", 18, 256, "Fouten:", true);
    txtFouten = label("txtFouten", 120, 256, " ", false);
    Label4 = label("Label4", 18, 286, "Nieuw:", true);
    txtNieuw = label("txtNieuw", 120, 286, " ", false);
    Label5 = label("Label5", 18, 316, "Mutaties:", true);
    txtMutatie = label("txtMutatie", 120, 316, " ", false);

    setFixedSize(ScaleDPI(552), ScaleDPI(374));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = screen->availableGeometry();
        move(r.center() - rect().center());
    }

    // Whatever the user is shown goes into the log as well.
    FOldMessageLog = SetKolvarMessageLog([this](const std::string& text) { Log.Write(text); });
    // The log begins before anything can fail.
    LogOpen();
    FormCreate();
}

THoofdscherm::~THoofdscherm() {
    SetKolvarMessageLog(std::move(FOldMessageLog));
}

void THoofdscherm::SetSupplierLists(std::shared_ptr<const ISupplierListProvider> lists) {
    FLists = std::move(lists);
}

void THoofdscherm::SetDryRun(bool dryRun) {
    if (dryRun && !FDryRun)
        Log.Write("Proefrun: er wordt niets opgeslagen.");
    FDryRun = dryRun;
    Kolvarreport.SetDirectPrint(!dryRun);
    setWindowTitle(QString::fromUtf8(kTitle) +
                   (dryRun ? QString::fromUtf8(kDryRunCaption) : QString()));
}

void THoofdscherm::BeginLine(const char* list, int number, const std::string& text) {
    TRowOrigin& o = ArticleStore().Origin;
    o.List = UpperCaseAscii(list);
    o.Line = number;
    o.Text = text;
}

void THoofdscherm::CountError(const std::string& reason) {
    ++Fouten;
    Log.LineError(ArticleStore().Origin, reason);
}

void THoofdscherm::StopAtLine(const std::string& reason) {
    const TRowOrigin& o = ArticleStore().Origin;
    Log.LineError(o, reason);
    const TListSpec* spec = FindListSpec(o.List);
    throw EKolvarexception("Regel " + std::to_string(o.Line) + " van " +
                           (spec ? spec->FileName : o.List) +
                           " kan niet worden gelezen: " + reason + ".");
}

namespace {

std::string Seconds(std::chrono::steady_clock::duration d) {
    const long long tenths = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " s";
}

} // namespace

void THoofdscherm::RunStage(const std::string& name, int bron, const std::function<void()>& stage) {
    const int fouten = Fouten, nieuw = Nieuw, mutaties = Mutaties;
    const auto start = std::chrono::steady_clock::now();
    Log.Write(name + ": begonnen");
    stage();
    std::string line = name + ": fouten " + std::to_string(Fouten - fouten) + ", nieuw " +
                       std::to_string(Nieuw - nieuw) + ", mutaties " +
                       std::to_string(Mutaties - mutaties);
    if (bron > 0) {
        auto q = TKolvarIBSQL::CreateAndOpen(
            &FENLODatabase, &trFENLO,
            "SELECT COUNT(*) FROM ARTIKEL WHERE VERVALLEN=1 AND BRON=" + std::to_string(bron));
        line += ", vervallen " + (q->IsEmpty() ? std::string("0") : q->Fields(0).AsString());
    }
    Log.Report(line + " (" + Seconds(std::chrono::steady_clock::now() - start) + ")");
}

void THoofdscherm::LogOpen() {
    FRunStart = std::chrono::steady_clock::now();
    Log.Open();
    Log.Write(std::string("Artikelen inlezen ") + ARTIKELEN_INLEZEN_VERSION);
    if (Log.IsOpen())
        Log.Write("Logboek: " + Log.Path().string());
    if (!WindowsWait)
        Log.Write("Zonder beeldscherm: meldingen gaan naar de standaardfoutuitvoer en dit "
                  "logboek, er wacht geen venster.");
}

void THoofdscherm::LogSettings() {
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

void THoofdscherm::LogStart() {
    FRunStart = std::chrono::steady_clock::now();
    if (Settings.HasDatabaseSettings()) {
        const bool network = Settings.HostType == htNetwork;
        Log.Write("Database: " +
                  (network ? "server " + Settings.HostName + ", poort " +
                                 std::to_string(Settings.ServerPort)
                           : std::string("lokaal (ingebouwde Firebird)")) +
                  ", pad " + FENLODatabase.DatabaseName +
                  (FENLODatabase.Connected() ? ", verbonden" : ", niet verbonden"));
    }
    if (!FConnectError.empty()) {
        const std::string cause = DutchCause(FConnectCause);
        const std::string remedy = DutchRemedy(FConnectCause);
        Log.Write("Verbinden mislukt: " + (cause.empty() ? "" : cause + " ") +
                  (remedy.empty() ? "" : remedy + "\n") + FConnectError);
    }
}

void THoofdscherm::LogSummary(const std::string& outcome, bool rolledBack) {
    // Counters of a run that was rolled back must not read as what was saved.
    Log.Report((rolledBack ? "Niet opgeslagen: fouten " : "Fouten ") + std::to_string(Fouten) +
               ", nieuw " + std::to_string(Nieuw) + ", mutaties " + std::to_string(Mutaties) +
               "; duur " + Seconds(std::chrono::steady_clock::now() - FRunStart) + ".");
    FOutcome = outcome;
    if (!FChangeSummary.empty())
        Log.Report(FChangeSummary);
    Log.Report(outcome);
    if (Log.IsOpen())
        Log.Report("Logboek: " + Log.Path().string());
}

void THoofdscherm::EndReportTransaction() {
    if (!FDryRun)
        trFENLO.Commit();
}

void THoofdscherm::SetBold(QLabel* l, bool bold) {
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
    l->adjustSize();
}

void THoofdscherm::FormCreate() {
    SetDefaultFormatSettings(ConversionSettings());
    Settings = TInstallationSettings{};
    Nieuw = 0;
    Mutaties = 0;
    Fouten = 0;
    ReportNeeded = false;
    SetKolvarApplicationTitle(kTitle);
    setWindowTitle(QString::fromUtf8(kTitle));
    lblAUV->setText("Artikelen Covetrus inlezen (februari 2025)");
    lblAesculaap->setText("Artikelen Aesculaap inlezen (februari 2025)");
    lblNLPharma->setText("Artikelen NL Pharma inlezen (september 2024)");
    for (QLabel* l : {lblAUV, lblAesculaap, lblNLPharma})
        l->adjustSize();
    try {
        ReadSettingsAndConnect();
    } catch (const EKolvarIBError& e) {
        // The stop that follows names the cause in Dutch, with this text in its details.
        FConnectError = e.what();
        FConnectCause = DbErrorCause(e);
    } catch (const std::exception& e) {
        FConnectError = e.what();
        ShowException(e);
    }
}

void THoofdscherm::ReadSettingsAndConnect() {
    struct TLogSettings {
        THoofdscherm* w;
        ~TLogSettings() { w->LogSettings(); }
    } logSettings{this};
    ReadInstallationSettings(Settings, TRegistryFile::DefaultPath());
    if (!Settings.HasDatabaseSettings())
        return;
    qryArtikel.SetDatabase(&FENLODatabase);
    qryInkoop.SetDatabase(&FENLODatabase);
    qryArtikel.SetTransaction(&trFENLO);
    qryInkoop.SetTransaction(&trFENLO);
    trFENLO.SetDefaultDatabase(&FENLODatabase);
    trRunLock.SetDefaultDatabase(&FENLODatabase);
    updArtikel.GenerateUpdSQLFromModel("ARTIKEL", "ARTIKEL_ID", &FENLODatamodel, false);
    updInkoop.GenerateUpdSQLFromModel("INKOOP", "INKOOP_ID", &FENLODatamodel, true);
    FENLOFBConnection.HostType = Settings.HostType;
    FENLOFBConnection.ServerType = Settings.ServerType;
    FENLOFBConnection.HostPort = Settings.ServerPort;
    FENLOFBConnection.DBName = "fenlo.fdb";
    FENLOFBConnection.HostName = Settings.HostName;
    FENLOFBConnection.Location = Settings.DbPath;
    if (Settings.HostType == htLocal &&
        !FLocalRunLock.TryTake(FENLOFBConnection.ComposeDatabaseName())) {
        FAnotherRunHolds = true;
        FENLODatabase.DatabaseName = FENLOFBConnection.ComposeDatabaseName();
        return;
    }
    FENLOFBConnection.Open();
}

void THoofdscherm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!FStarted && !e->spontaneous())
        FormShow();
}

void THoofdscherm::FormShow() {
    FStarted = true;
    QCoreApplication::postEvent(this, new QEvent(WM_STARTIMPORT));
}

bool THoofdscherm::event(QEvent* e) {
    if (e->type() == WM_STARTIMPORT) {
        StartImport();
        return true;
    }
    return QWidget::event(e);
}

void THoofdscherm::closeEvent(QCloseEvent* e) {
    if (FRunActive) {
        // Ended at the run's next message-processing point, then closed.
        FCloseRequested = true;
        e->ignore();
        return;
    }
    FormCloseQuery();
    e->accept();
}

bool THoofdscherm::FormCloseQuery() {
    if (FENLODatabase.Connected()) {
        try {
            FENLOFBConnection.Close();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    }
    return true;
}

void THoofdscherm::ShowException(const std::exception& e) {
    ErrorDisplay()(e.what());
}

namespace {

std::string WithFullStop(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?')
        text += '.';
    return text;
}

std::string UpperFirst(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string LowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

} // namespace

void THoofdscherm::ShowRunFailure(const std::string& message, const std::exception& e) {
    if (DbErrorCause(e) == TDbCause::Unknown)
        ShowException(e);
    else
        KolvarShowFoutmelding(message, e.what());
}

void THoofdscherm::StopOnSignal(int signum) {
    if (FSignal)
        return;
    FSignal = signum;
    // The pause after "Klaar!" is no part of the run.
    FSignalDuringRun = FRunActive && !FRunCompleted;
    FSignalText = "Gestopt door " + TSignalStop::Name(signum) +
                  (FSignalDuringRun ? " tijdens " + (FStage.empty() ? "de start" : FStage) : "") +
                  ".";
    Log.Report(FSignalText);
    FCloseRequested = true;
    CloseWaitingWindows();
    // A window may still open on the way out (a failure found while stopping).
    auto* closer = new QTimer(this);
    connect(closer, &QTimer::timeout, this, [this] { CloseWaitingWindows(); });
    closer->start(100);
    // A trial run's previews are no part of the run and would keep the program
    // open once the run has ended: they go now. This window refuses while the run
    // is active and closes when the run has ended.
    QApplication::closeAllWindows();
    if (!FRunActive)
        QCoreApplication::quit();
}

std::string THoofdscherm::SignalOutcome() const {
    if (!FSignal)
        return {};
    if (FSignalDuringRun && !FOutcome.empty())
        return FOutcome;
    if (FRunCompleted)
        return FSignalText + " De run was al klaar.";
    return FSignalText;
}

void THoofdscherm::CloseWaitingWindows() {
    while (QWidget* m = QApplication::activeModalWidget()) {
        if (auto* d = qobject_cast<QDialog*>(m))
            d->reject();
        else
            m->close();
        if (m == QApplication::activeModalWidget())
            break; // it would not close; the next tick tries again
    }
}

void THoofdscherm::SetStatus(const std::string& text) {
    const QRect before = txtStatus->geometry();
    txtStatus->setText(QString::fromStdString(text));
    txtStatus->adjustSize();
    FChangedLabels += before.united(txtStatus->geometry());
    if (OnStatus)
        OnStatus(text);
}

void THoofdscherm::ShowCounters() {
    const std::pair<QLabel*, int> counters[] = {
        {txtFouten, Fouten}, {txtNieuw, Nieuw}, {txtMutatie, Mutaties}};
    for (const auto& [l, n] : counters) {
        const QString text = QString::number(n);
        if (text == l->text())
            continue;
        const QRect before = l->geometry();
        l->setText(text);
        l->adjustSize();
        FChangedLabels += before.united(l->geometry());
    }
    // Drawn at once, but only where a label changed: redrawing the whole window
    // every tenth line was a large share of a run's time.
    repaint(FChangedLabels);
    FChangedLabels = QRegion();
}

void THoofdscherm::CheckCloseRequested() const {
    if (FCloseRequested)
        throw ERunCancelled{};
}

void THoofdscherm::ProcessMessages() {
    QCoreApplication::processEvents();
    FLastHandled = std::chrono::steady_clock::now();
    CheckCloseRequested();
}

void THoofdscherm::KeepWindowAlive() {
    // A hundred times a second keeps the window as lively as every line did, at a
    // fraction of the cost.
    constexpr auto kHandleInterval = std::chrono::milliseconds(10);
    if (std::chrono::steady_clock::now() - FLastHandled >= kHandleInterval)
        ProcessMessages();
    else
        CheckCloseRequested();
}

void THoofdscherm::WaitProcessingMessages(std::uint32_t ms) {
    Delay(ms);
    CheckCloseRequested();
}

void THoofdscherm::RollbackRun() {
    try {
        if (trFENLO.InTransaction())
            trFENLO.Rollback();
    } catch (const std::exception&) {
        // A lost connection cannot roll back; the server drops the work itself.
    }
    FArticleStore->Discard();
    ReleaseRunLock();
}

bool THoofdscherm::TakeRunLock() {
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

void THoofdscherm::ReleaseRunLock() {
    try {
        if (trRunLock.InTransaction())
            trRunLock.Rollback();
    } catch (const std::exception&) {
        // As above: without a connection the server has released the lock.
    }
}

void THoofdscherm::RenewRefreshNumber() {
    std::mt19937 rng(
        static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> dist(0, 2147483646);
    const std::string sql = "UPDATE REFRESHTABLE SET UNIQUENUMBER=" + std::to_string(dist(rng)) +
                            " WHERE TABLENAME='ARTIKEL'";
    // The row also holds the article identifier counter, which another
    // workstation holds for the moment of each of its allocations: wait for it
    // as an allocation would, instead of losing the whole run.
    FENLODatabase.RetryOnLockConflict(
        [&] { TKolvarIBSQL::ExecSQLCmd(&FENLODatabase, &trFENLO, sql); });
}

void THoofdscherm::StartImport() {
    if (FRunActive)
        return;
    FRunActive = true;
    bool closeWindow = true;
    LogStart();
    // The stopping checks, in the log and on the terminal as well.
    const auto stop = [this](const std::string& message, const std::string& details = {}) {
        // The summary takes the first line of the details; the message itself
        // goes into the log whole.
        const std::string first = details.substr(0, details.find('\n'));
        LogSummary("Gestopt: " + message + (first.empty() ? "" : " (" + first + ")") +
                       " Er is niets veranderd.",
                   true);
        KolvarShowFoutmelding(message, details);
    };
    std::string& stage = FStage;
    stage = "de controles";
    try {
        repaint();
        WaitProcessingMessages(1000);
        if (auto problem = CheckListFiles()) {
            stop(problem->Message, problem->Details);
        } else if (!Settings.DirFound) {
            stop("Fenlo is niet ge\xC3\xAFnstalleerd op dit systeem.",
                 WithFullStop(UpperFirst(MissingInstallationSetting(Settings))));
        } else if (!Settings.DirExists) {
            stop("Het pad: " + Settings.AppDirectory + " bestaat niet.");
        } else if (FAnotherRunHolds) {
            stop(kAnotherRunText, "Start het programma opnieuw als die update klaar is.");
        } else if (!Settings.HasDatabaseSettings()) {
            stop(kCannotOpenText, WithFullStop(UpperFirst(MissingInstallationSetting(Settings))));
        } else if (!FENLODatabase.Connected()) {
            const std::string cause = DutchCause(FConnectCause);
            const std::string tried = "Database: " + FENLODatabase.DatabaseName;
            if (FConnectCause == TDbCause::InUse)
                stop(cause + " Sluit het andere programma en start opnieuw.",
                     tried + "\n" + FConnectError);
            else {
                const std::string remedy = DutchRemedy(FConnectCause);
                stop(kCannotOpenText, (cause.empty() ? "" : cause + "\n") +
                                          (remedy.empty() ? "" : remedy + "\n") + tried +
                                          (FConnectError.empty() ? "" : "\n" + FConnectError));
            }
        } else {
            if (!trFENLO.InTransaction())
                trFENLO.StartTransaction();
            int version = 0;
            {
                auto q = TKolvarIBSQL::CreateAndOpen(&FENLODatabase, true,
                                                     "SELECT FIRST 1 DBVERSIE FROM EIGENSCHAPPEN");
                if (!q->IsEmpty())
                    version = q->Fields(0).AsInteger();
            }
            const std::string details = "Fenlo DBVersie is: " + std::to_string(version);
            Log.Write("Versie van de database: " + std::to_string(version));
            if (version < 74) {
                stop("De versie van de Fenlo database is te oud. Mogelijk zijn er "
                     "nieuwe updates van het programma nog niet ge\xC3\xAFnstalleerd.",
                     details);
            } else if (version > 78) {
                stop("De versie van de Fenlo database is te nieuw voor deze artikelen update.",
                     details);
            } else if (!TakeRunLock()) {
                stop(kAnotherRunText, "Start het programma opnieuw als die update klaar is.");
            } else if (auto problem = CheckExpiryCounts()) {
                ReleaseRunLock();
                stop(problem->Message, problem->Details);
            } else {
                stage = "Voorbereiden";
                Log.Report("Voorbereiden inlezen");
                SetBold(lblVoorbereiden, true);
                repaint();
                SetStatus("Voorbereiden inlezen");
                repaint();
                std::vector<TArticleChangeRule> preparation;
                for (const char* column :
                     {"MEMO", "ETIKETTEKST", "BIJSLUITERMEMO", "WAARSCHUWINGMEMO"})
                    preparation.push_back(
                        {std::string(column) + "=NULL", std::string(column) + "=''"});
                preparation.push_back({"ISGEWIJZIGD=0", "ISGEWIJZIGD=1"});
                UpdateArticlesSkippingLocked(preparation);
                SetBold(lblVoorbereiden, false);
                repaint();

                stage = "Covetrus";
                RunStage("Covetrus", 1, [this] { ImportCovetrus(); });
                stage = "Aesculaap";
                RunStage("Aesculaap", 3, [this] { ImportAesculaap(); });
                stage = "NL Pharma";
                RunStage("NL Pharma", 6, [this] { ImportNLPharma(); });
                FArticleStore->Close();

                stage = "het verversnummer";
                RenewRefreshNumber();
                CheckCloseRequested();
                if (FDryRun) {
                    // Shown before the rollback: the report reads this run's marks.
                    stage = "het rapport";
                    {
                        auto q = TKolvarIBSQL::CreateAndOpen(
                            &FENLODatabase, &trFENLO,
                            "SELECT COUNT(*) FROM ARTIKEL WHERE ISGEWIJZIGD=1");
                        Log.Report("Artikelen met een eigen verkoopprijs in het rapport: " +
                                   q->Fields(0).AsString());
                    }
                    if (ReportNeeded && !CanShowPreview)
                        Log.Report("Het rapport wordt niet getoond: er is geen beeldscherm.");
                    else if (ReportNeeded)
                        PrintDeviatingPrices();
                    SaveChangeList();
                    ReportPriceChanges();
                    ProcessMessages();
                    RollbackRun();
                    LogSummary("Proefrun: alles teruggedraaid, er is niets opgeslagen. Zo zou "
                               "de run de artikelen veranderen.");
                    SetStatus(kDryRunDone);
                    FRunCompleted = true;
                } else {
                    stage = "het vastleggen";
                    trFENLO.Commit();
                    FCommitted = true;
                    ReleaseRunLock();
                    Log.Write("Vastgelegd (commit).");
                    SaveChangeList();
                    stage = "het afdrukken van het rapport (de gegevens zijn al opgeslagen)";
                    if (ReportNeeded)
                        PrintDeviatingPrices();
                    else
                        Log.Report("Geen rapport: geen van de artikelen heeft een eigen "
                                   "verkoopprijs.");
                    stage = "het rapport Prijswijzigingen (de gegevens zijn al opgeslagen)";
                    ReportPriceChanges();
                    // A signal that came while the last report was written ends the
                    // run here: it was not done.
                    ProcessMessages();
                    LogSummary("Klaar: de artikelen zijn opgeslagen.");
                    SetStatus("Klaar!");
                    FRunCompleted = true;
                }
                repaint();
                if (!FSignal)
                    Delay(2000);
            }
        }
    } catch (const ERunCancelled&) {
        RollbackRun();
        const std::string why =
            FSignal ? "gestopt door " + TSignalStop::Name(FSignal) : "het venster werd gesloten";
        if (FCommitted)
            LogSummary("Onderbroken: " + why + " tijdens " + stage + ".");
        else
            LogSummary("Teruggedraaid: " + why + " tijdens " + stage + ". Er is niets opgeslagen.",
                       true);
    } catch (const std::exception& e) {
        // A failed run leaves the database as it was.
        RollbackRun();
        const std::string cause = DutchCause(DbErrorCause(e));
        const std::string message = "Afgebroken tijdens " + stage + ": " +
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
        // An unexpected error keeps the window for the user to read. A known cause
        // has been told in its message window, and without a screen nobody would
        // ever close the window: then the program ends.
        closeWindow = FCloseRequested || !WindowsWait || !cause.empty();
    }
    FRunActive = false;
    FRunEnded = true;
    if (closeWindow || FCloseRequested)
        close();
    // After a signal nothing may keep the program: not a preview the run had open,
    // whether it was closed or went with its report.
    if (FSignal) {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    }
}

void THoofdscherm::ImportCovetrus() {
    struct Normal {
        THoofdscherm* w;
        ~Normal() { w->SetBold(w->lblAUV, false); }
    } normal{this};
    SetBold(lblAUV, true);
    repaint();
    SetStatus("Voorbereiden Covetrus inlezen");
    repaint();
    ProcessMessages();
    ImportCovetrusPrices();
    ImportCovetrusTiers();
}
