// artikelen-inlezen: brings the Fenlo article table up to date with the supplier
// lists built into the program, or this month's files from a folder, then closes
// by itself.

#include "ArtikelenVersion.h"
#include "CommandLine.h"
#include "Hoofdscherm.h"
#include "ImportRun.h"
#include "KolvarMessageWindows.h"
#include "KolvarMessages.h"
#include "KolvarQtPrinter.h"
#include "SignalStop.h"
#include "SupplierListFiles.h"
#include "TerminalObserver.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <unistd.h>

namespace {

// Qt's own warnings that tell a user nothing (platform plugins without window
// management, font fallbacks); everything else still goes to standard error.
QtMessageHandler gQtDefault = nullptr;

void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (type == QtWarningMsg) {
        static const char* const noise[] = {"This plugin does not support", "QFont::", "Fontconfig",
                                            "XDG_RUNTIME_DIR", "could not connect to display"};
        for (const char* n : noise)
            if (text.contains(QLatin1String(n)))
                return;
    }
    gQtDefault(type, context, text);
}

// No display to connect to (a scheduled job, ssh without forwarding, a display
// that has gone): the program runs without windows instead of failing to start.
void ChooseHeadlessWithoutDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland)
        return; // Qt's own choice for the session
    // Qt tries the platforms in turn.
    setenv("QT_QPA_PLATFORM", x && *x ? "xcb;offscreen" : "offscreen", 1);
}

void Prepare(TImportRun& run, const TCommandLine& cmd) {
    run.SetDryRun(cmd.DryRun);
    if (!cmd.ListFolder.empty())
        run.SetSupplierLists(
            std::make_shared<TSupplierListFolder>(std::filesystem::absolute(cmd.ListFolder)));
    run.SetAllowManyExpired(cmd.AllowManyExpired);
    if (!cmd.UndoFile.empty())
        run.SetUndo(std::filesystem::absolute(cmd.UndoFile));
}

// 0 when the run is done; an undo that left rows as they were says so with 3.
int DoneCode(const TImportRun& run) {
    return run.UndoRefused() > 0 ? 3 : 0;
}

int SignalExit(const TImportRun& run) {
    std::cerr << "artikelen-inlezen: " << run.SignalOutcome() << std::endl;
    return TSignalStop::ExitCode(run.StoppedBySignal());
}

// The run seen on standard output and standard error, with nothing to wait for.
int RunInTerminal(const TCommandLine& cmd) {
    TTerminalObserver terminal;
    TImportRun* active = nullptr;
    int signalBeforeRun = 0;
    TSignalStop signalStop([&](int signum) {
        if (active)
            active->StopOnSignal(signum);
        else
            signalBeforeRun = signum;
    });
    TImportRun run(false);
    active = &run;
    run.Log.EchoToTerminal = true;
    Prepare(run, cmd);
    // A signal that came while the run was being set up ends the program here.
    QCoreApplication::processEvents();
    if (signalBeforeRun)
        run.StopOnSignal(signalBeforeRun);
    if (!run.StoppedBySignal())
        run.Execute(terminal);
    run.Disconnect();
    if (run.StoppedBySignal())
        return SignalExit(run);
    // 1 when the run stopped at a check or failed.
    return run.Completed() ? DoneCode(run) : 1;
}

// The run in its window; the window closes itself when the run is done.
int RunInWindow(QApplication& app, const TCommandLine& cmd) {
    InstallKolvarMessageWindows();
    THoofdscherm* window = nullptr;
    int signalBeforeWindow = 0;
    TSignalStop signalStop([&](int signum) {
        if (window)
            window->StopOnSignal(signum);
        else
            signalBeforeWindow = signum;
    });
    TImportRun run(true);
    run.Log.EchoToTerminal = isatty(STDOUT_FILENO);
    Prepare(run, cmd);
    THoofdscherm hoofdscherm(run);
    window = &hoofdscherm;
    hoofdscherm.show();
    if (signalBeforeWindow)
        hoofdscherm.StopOnSignal(signalBeforeWindow);
    const int rc = app.exec();
    if (run.StoppedBySignal())
        return SignalExit(run);
    // 1 when the run stopped at a check, failed or was ended by closing the window.
    return rc != 0 ? rc : run.Completed() ? DoneCode(run) : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    // Before anything starts a thread, so that every thread has them blocked.
    TSignalStop::BlockSignals();

    // Before the window library: --help and --version need no display.
    const TCommandLine cmd = ParseCommandLine(argc, argv);
    if (cmd.Action == TCommandLine::Help) {
        std::cout << UsageText();
        return 0;
    }
    if (cmd.Action == TCommandLine::Version) {
        std::cout << "artikelen-inlezen " << ARTIKELEN_INLEZEN_VERSION << "\n"
                  << BuiltInListsText();
        return 0;
    }
    if (cmd.Action == TCommandLine::Invalid) {
        std::cerr << "artikelen-inlezen: " << cmd.Error << "\n" << ShortUsageText();
        return 2;
    }
    // A folder of lists that cannot serve is a wrong command line: nothing is opened.
    if (!cmd.ListFolder.empty()) {
        if (const auto problem = TSupplierListFolder::FolderProblem(cmd.ListFolder)) {
            std::cerr << "artikelen-inlezen: " << *problem << "\n" << ShortUsageText();
            return 2;
        }
    }

    ChooseHeadlessWithoutDisplay();
    gQtDefault = qInstallMessageHandler(QuietQtMessages);
    int qtArgc = 1;
    // Also without a display: reports are laid out with the platform's fonts and
    // printed through its printer support.
    QApplication app(qtArgc, argv);
    SetKolvarApplicationTitle("Artikelen inlezen");
    QApplication::setApplicationName("artikelen-inlezen");
    QApplication::setApplicationVersion(ARTIKELEN_INLEZEN_VERSION);
    SetKolvarPrinterFactory([] { return std::make_shared<TKolvarQtPrinter>(); });
    return THoofdscherm::HeadlessPlatform() ? RunInTerminal(cmd) : RunInWindow(app, cmd);
}
