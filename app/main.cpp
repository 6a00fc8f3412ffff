// artikelen-inlezen: brings the Fenlo article table up to date with the supplier
// lists built into the program, then closes by itself.

#include "CommandLine.h"
#include "Hoofdscherm.h"
#include "KolvarMessageWindows.h"
#include "KolvarMessages.h"
#include "KolvarQtPrinter.h"

#include <QApplication>

#include <iostream>

#include <unistd.h>

int main(int argc, char* argv[]) {
    // Before the window library: --help and --version need no display.
    const TCommandLine cmd = ParseCommandLine(argc, argv);
    if (cmd.Action == TCommandLine::Help) {
        std::cout << UsageText();
        return 0;
    }
    if (cmd.Action == TCommandLine::Version) {
        std::cout << "artikelen-inlezen " << ARTIKELEN_INLEZEN_VERSION << "\n";
        return 0;
    }
    if (cmd.Action == TCommandLine::Invalid) {
        std::cerr << "artikelen-inlezen: " << cmd.Error << "\n" << ShortUsageText();
        return 2;
    }

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    SetKolvarApplicationTitle("Artikelen inlezen");
    QApplication::setApplicationName("artikelen-inlezen");
    QApplication::setApplicationVersion(ARTIKELEN_INLEZEN_VERSION);
    InstallKolvarMessageWindows();
    SetKolvarPrinter(std::make_shared<TKolvarQtPrinter>());

    THoofdscherm hoofdscherm;
    hoofdscherm.Log.EchoToTerminal = isatty(STDOUT_FILENO) || THoofdscherm::HeadlessPlatform();
    hoofdscherm.SetDryRun(cmd.DryRun);
    hoofdscherm.show();
    const int rc = app.exec();
    // 1 when the run stopped at a check, failed or was ended by closing the window.
    return rc != 0 ? rc : hoofdscherm.RunCompleted() ? 0 : 1;
}
