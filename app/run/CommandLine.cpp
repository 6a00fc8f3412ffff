/*
 * Turns the arguments into a TCommandLine and holds the texts shown for help and usage errors.
 * Qt's parser does the splitting; the rules it does not know, such as empty values, repeats and
 * options that exclude each other, are checked afterwards one by one. The first rule that fails
 * decides the error text, so the order of the checks is visible to the user. Nothing is printed
 * and the program is not ended here: the caller acts on Action, which stays Run unless something
 * below changes it.
 */
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

#include <map>

namespace {

// The spelling the user typed for an option name, for the error text.
std::string Typed(const QStringList& args, const QString& name) {
    // Starts after the program name. Dashes and a value are dropped for the comparison only: for
    // the name "foo" the argument "-foo=3" matches and is returned whole, as "-foo=3".
    for (const QString& a : args.mid(1)) {
        QString bare = a;
        while (bare.startsWith('-'))
            bare.remove(0, 1);
        bare = bare.section('=', 0, 0);
        if (bare == name)
            return a.toStdString();
    }
    // Reached when no argument matches the name; the long form is then the best that can be shown.
    return "--" + name.toStdString();
}

// One letter gets one dash and a longer name two: "h" gives "-h", "version" gives "--version".
std::string Dashed(const QString& name) {
    return (name.size() == 1 ? "-" : "--") + name.toStdString();
}

} // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // "-platform" is one unknown option, not the letters p, l, a, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Help and version are declared as ordinary options, so that the rules below apply to them too
    // and the caller prints the texts.
    parser.addOption(QCommandLineOption(QStringList{"h", "help"}));
    parser.addOption(QCommandLineOption("version"));
    parser.addOption(QCommandLineOption("dry-run"));
    // The value name makes this an option that takes a value; without "MAP" Qt would treat it as a
    // plain switch.
    parser.addOption(QCommandLineOption("lijsten", QString(), "MAP"));
    parser.addOption(QCommandLineOption("sta-veel-vervallen-toe"));
    parser.addOption(QCommandLineOption("herstel", QString(), "BESTAND"));

    TCommandLine cmd;
    // Returns a copy of cmd, so fields filled before the error keep their values. Callers should
    // look at Action first.
    const auto invalid = [&cmd](const std::string& error) {
        cmd.Action = TCommandLine::Invalid;
        cmd.Error = error;
        return cmd;
    };
    // parse() only reports a failure, where Qt's process() would print its own message and end the
    // program.
    if (!parser.parse(args)) {
        if (!parser.unknownOptionNames().isEmpty())
            return invalid("onbekende optie: " + Typed(args, parser.unknownOptionNames().first()));
        // Qt's other errors name the option between quotes.
        const QString text = parser.errorText();
        // Takes the text between the first pair of quotes and cuts off a value: from '--dry-run=1'
        // this keeps --dry-run. The tests below match Qt's English wording; any other text ends in
        // the general message, with Qt's sentence in full.
        const QString option = text.section('\'', 1, 1).section('=', 0, 0);
        if (text.startsWith("Unexpected value"))
            return invalid(option.toStdString() + " neemt geen waarde");
        if (text.startsWith("Missing value"))
            return invalid(option.toStdString() + " verwacht een waarde");
        return invalid("ongeldige opdrachtregel: " + text.toStdString());
    }
    cmd.DryRun = parser.isSet("dry-run");
    // The arguments were read with fromLocal8Bit, so the path goes back the same way to the
    // encoding the file system calls expect.
    cmd.ListFolder = parser.value("lijsten").toLocal8Bit().toStdString();
    cmd.AllowManyExpired = parser.isSet("sta-veel-vervallen-toe");
    // "--lijsten=" passes the parser with an empty value. Unchecked it would look the same as no
    // option at all, and the built-in lists would be used in silence.
    if (parser.isSet("lijsten") && cmd.ListFolder.empty())
        return invalid("--lijsten verwacht een map");
    cmd.UndoFile = parser.value("herstel").toLocal8Bit().toStdString();
    if (parser.isSet("herstel") && cmd.UndoFile.empty())
        return invalid("--herstel verwacht een bestand");
    if (!parser.positionalArguments().isEmpty())
        return invalid("onverwacht argument: " +
                       parser.positionalArguments().first().toStdString());

    // optionNames() holds a name once for each time it was given, so counting the names finds
    // repeats. "-h --help" counts twice under "help" and is refused as "--help is twee keer
    // gegeven".
    std::map<QString, int> seen;
    for (const QString& name : parser.optionNames()) {
        // -h and --help are one option
        const QString key = name == "h" ? QStringLiteral("help") : name;
        if (++seen[key] == 2)
            return invalid(Dashed(key) + " is twee keer gegeven");
    }
    // Repeats were refused above, so more than one name here means a different option stands
    // beside this one.
    for (const char* alone : {"help", "version"}) {
        if (parser.isSet(alone) && parser.optionNames().size() > 1)
            return invalid(Dashed(alone) + " gaat niet samen met andere opties");
    }
    // The built-in lists are never checked, so there would be nothing to allow.
    if (cmd.AllowManyExpired && !parser.isSet("lijsten"))
        return invalid("--sta-veel-vervallen-toe geldt alleen samen met --lijsten MAP");
    // An undo reads no lists.
    if (parser.isSet("herstel") && parser.isSet("lijsten"))
        return invalid("--herstel gaat niet samen met --lijsten");
    // Set only after all the checks, so a faulty command line gives an error even when it asks for
    // help.
    if (parser.isSet("help"))
        cmd.Action = TCommandLine::Help;
    else if (parser.isSet("version"))
        cmd.Action = TCommandLine::Version;
    return cmd;
}

// The two usage lines also open the full text below; change them in both places.
std::string ShortUsageText() {
    return "Gebruik: artikelen-inlezen [--dry-run] [--lijsten MAP] [--sta-veel-vervallen-toe]\n"
           "       artikelen-inlezen [--dry-run] --herstel BESTAND\n"
           "Meer uitleg: artikelen-inlezen --help\n";
}

// The exit codes and option rules described here are carried out in main and in ParseCommandLine,
// so a change there needs one here. Accented letters are written as UTF-8 bytes in hex. Such an
// escape swallows every hex digit that follows, so a letter from a to f straight after one needs
// the literal to be split.
std::string UsageText() {
    return "Gebruik: artikelen-inlezen [--dry-run] [--lijsten MAP] [--sta-veel-vervallen-toe]\n"
           "       artikelen-inlezen [--dry-run] --herstel BESTAND\n"
           "\n"
           "Werkt de artikelen van de Fenlo database bij met de ingebouwde prijslijsten\n"
           "(Covetrus, Aesculaap, NL Pharma) en drukt daarna de artikelen met een eigen\n"
           "verkoopprijs af. Zonder opties loopt de run zonder vragen en sluit hij zelf.\n"
           "\n"
           "  --dry-run   proefrun: doet de hele run en draait alles terug; er wordt niets\n"
           "              opgeslagen en het rapport wordt getoond in plaats van afgedrukt\n"
           "  --lijsten MAP\n"
           "              neemt de prijslijsten die in MAP staan in plaats van de ingebouwde:\n"
           "              auvprijs.txt, auvstaffel.txt, aesc.txt, nlpharma.txt (hoofdletters\n"
           "              maken niet uit); een lijst die er niet staat komt uit het programma.\n"
           "              Elk bestand wordt gecontroleerd voordat er iets verandert.\n"
           "  --sta-veel-vervallen-toe\n"
           "              laat een lijst uit een bestand meer dan een vijfde van de artikelen\n"
           "              van de leverancier als vervallen markeren (alleen voor deze run)\n"
           "  --herstel BESTAND\n"
           "              zet terug wat \xC3\xA9\xC3\xA9n run veranderde; BESTAND is het logboek, "
           "de\n"
           "              wijzigingenlijst of het herstelbestand (.herstel) van die run.\n"
           "              Een rij die iemand sinds die run veranderde blijft zoals hij is\n"
           "              en wordt gemeld; een nieuw artikel waarnaar iets verwijst wordt\n"
           "              vervallen in plaats van verwijderd.\n"
           "  --help      deze uitleg\n"
           "  --version   de versie van het programma en van de ingebouwde lijsten\n"
           "\n"
           "Zonder beeldscherm (cron, ssh, QT_QPA_PLATFORM=offscreen) wacht het programma\n"
           "op niemand: meldingen gaan naar de standaardfoutuitvoer en het logboek.\n"
           "Afsluitcodes: 0 klaar, 1 gestopt of mislukt, 2 verkeerde opdrachtregel,\n"
           "3 hersteld maar met geweigerde rijen (alleen --herstel),\n"
           "128 + signaalnummer na een signaal (SIGHUP 129, SIGINT 130, SIGTERM 143).\n"
           "\n"
           "Elke run schrijft een logboek in $XDG_STATE_HOME/kolvar (standaard\n"
           "~/.local/state/kolvar/), met de wijzigingenlijst (.csv) en het\n"
           "herstelbestand (.herstel) ernaast; de nieuwste 30 blijven bewaard.\n"
           "Zie ook: man artikelen-inlezen\n";
}
