/*
 * Turns the program's arguments into a TCommandLine and supplies the usage texts. Arguments are
 * read from left to right and the first one that asks for help or the version, or is wrong,
 * settles the result; the caller acts on it and prints the texts.
 */
#include "CommandLine.h"

#include <string_view>

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
    TCommandLine cmd;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Returns at once, so later arguments go unchecked: "--dry-run --help" gives Help, while
        // "x --help" is already Invalid at x.
        if (a == "--help" || a == "-h") {
            cmd.Action = TCommandLine::Help;
            return cmd;
        }
        if (a == "--version") {
            cmd.Action = TCommandLine::Version;
            return cmd;
        }
        // A repeated --dry-run fails this test and falls through to the error below.
        if (a == "--dry-run" && !cmd.DryRun) {
            cmd.DryRun = true;
            continue;
        }
        cmd.Action = TCommandLine::Invalid;
        // The repeat is tested first because it starts with "-" too and would otherwise be
        // reported as unknown.
        cmd.Error = a == "--dry-run"     ? "--dry-run is twee keer gegeven"
                    : a.starts_with("-") ? "onbekende optie: " + std::string(a)
                                         : "onverwacht argument: " + std::string(a);
        return cmd;
    }
    return cmd;
}

std::string ShortUsageText() {
    return "Gebruik: artikelen-inlezen [--dry-run]\n"
           "Meer uitleg: artikelen-inlezen --help\n";
}

std::string UsageText() {
    return "Gebruik: artikelen-inlezen [--dry-run]\n"
           "\n"
           "Werkt de artikelen van de Fenlo database bij met de ingebouwde prijslijsten\n"
           "(Covetrus, Aesculaap, NL Pharma) en drukt daarna de artikelen met een eigen\n"
           "verkoopprijs af. Zonder opties loopt de run zonder vragen en sluit hij zelf.\n"
           "\n"
           "  --dry-run   proefrun: doet de hele run en draait alles terug; er wordt niets\n"
           "              opgeslagen en het rapport wordt getoond in plaats van afgedrukt\n"
           "  --help      deze uitleg\n"
           "  --version   de versie van het programma\n"
           "\n"
           "Elke run schrijft een logboek in $XDG_STATE_HOME/kolvar (standaard\n"
           "~/.local/state/kolvar/); de nieuwste 30 blijven bewaard.\n"
           "Zie ook: man artikelen-inlezen\n";
}
