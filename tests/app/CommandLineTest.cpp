// The program's options: none, --dry-run, --lijsten, --sta-veel-vervallen-toe, --help,
// --version; anything else is a usage error, and so is an option given twice or
// --help/--version beside another.

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

// Runs ParseCommandLine over tables of argument lists and compares the resulting action, flags and
// exact Dutch error text. The tables cover the general options, the list folder and the undo file
// in turn. Each loop first puts a program name in slot 0 of argv, so a row holds just what a user
// would type. An empty error text stands for an accepted line; the two later tests derive the
// expected action from it, while this one spells the action out in each row.
TEST(CommandLine, OptionsAndErrors) {
    const struct {
        std::vector<const char*> args;
        TCommandLine::TAction action;
        // Compared on refused lines too, so it records what had been set before the parser
        // stopped: "--help --dry-run" is invalid with true, whereas "-- --dry-run" leaves false
        // because the word after "--" is a plain argument.
        bool dryRun;
        // Where a line has several faults the row fixes which one is reported: "--help
        // --frobnicate" names the unknown option, not the forbidden combination, and "--version
        // --help" blames --help although it came second.
        const char* error;
    } cases[] = {
        {{}, TCommandLine::Run, false, ""},
        {{"--dry-run"}, TCommandLine::Run, true, ""},
        {{"--help"}, TCommandLine::Help, false, ""},
        {{"-h"}, TCommandLine::Help, false, ""},
        {{"--version"}, TCommandLine::Version, false, ""},
        {{"--help", "--frobnicate"}, TCommandLine::Invalid, false, "onbekende optie: --frobnicate"},
        {{"--version", "extra"}, TCommandLine::Invalid, false, "onverwacht argument: extra"},
        {{"--help", "--dry-run"},
         TCommandLine::Invalid,
         true,
         "--help gaat niet samen met andere opties"},
        {{"--version", "--help"},
         TCommandLine::Invalid,
         false,
         "--help gaat niet samen met andere opties"},
        {{"--version", "--version"},
         TCommandLine::Invalid,
         false,
         "--version is twee keer gegeven"},
        {{"-h", "--help"}, TCommandLine::Invalid, false, "--help is twee keer gegeven"},
        {{"--dry-run=ja"}, TCommandLine::Invalid, false, "--dry-run neemt geen waarde"},
        {{"--dryrun"}, TCommandLine::Invalid, false, "onbekende optie: --dryrun"},
        {{"-platform"}, TCommandLine::Invalid, false, "onbekende optie: -platform"},
        {{"fenlo.fdb"}, TCommandLine::Invalid, false, "onverwacht argument: fenlo.fdb"},
        {{"--dry-run", "--dry-run"}, TCommandLine::Invalid, true, "--dry-run is twee keer gegeven"},
        {{"--", "--dry-run"}, TCommandLine::Invalid, false, "onverwacht argument: --dry-run"},
        {{"--dry-run", ""}, TCommandLine::Invalid, true, "onverwacht argument: "},
        {{"--bogus", "--help"}, TCommandLine::Invalid, false, "onbekende optie: --bogus"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"artikelen-inlezen"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TCommandLine cmd = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        // A row without arguments has no element 0, hence the guard; the tables below have at
        // least one argument in each row and index directly.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(cmd.Action, c.action);
        EXPECT_EQ(cmd.DryRun, c.dryRun);
        EXPECT_EQ(cmd.Error, c.error);
    }
}

TEST(CommandLine, FolderOfLists) {
    const struct {
        std::vector<const char*> args;
        // Compared for accepted lines alone, so the "a" in the refused rows documents a value but
        // decides nothing.
        const char* folder;
        // True needs --lijsten on the same line; without a folder the option is refused, even next
        // to --dry-run.
        bool allow;
        const char* error;
    } cases[] = {
        {{"--lijsten", "/srv/lijsten"}, "/srv/lijsten", false, ""},
        {{"--lijsten=/srv/mijn lijsten", "--sta-veel-vervallen-toe", "--dry-run"},
         "/srv/mijn lijsten",
         true,
         ""},
        {{"--sta-veel-vervallen-toe"},
         "",
         false,
         "--sta-veel-vervallen-toe geldt alleen samen met --lijsten MAP"},
        {{"--sta-veel-vervallen-toe", "--dry-run"},
         "",
         false,
         "--sta-veel-vervallen-toe geldt alleen samen met --lijsten MAP"},
        {{"--lijsten"}, "", false, "--lijsten verwacht een waarde"},
        {{"--lijsten", ""}, "", false, "--lijsten verwacht een map"},
        {{"--lijsten", "a", "--lijsten", "b"}, "a", false, "--lijsten is twee keer gegeven"},
        {{"--sta-veel-vervallen-toe=ja"}, "", false, "--sta-veel-vervallen-toe neemt geen waarde"},
        {{"--lijsten", "a", "extra"}, "a", false, "onverwacht argument: extra"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"artikelen-inlezen"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TCommandLine cmd = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(cmd.Error, c.error);
        // The first character of the expected text decides: a terminating zero means the line must
        // be accepted as a normal run, anything else that it must be refused.
        EXPECT_EQ(cmd.Action, *c.error ? TCommandLine::Invalid : TCommandLine::Run);
        if (!*c.error) {
            EXPECT_EQ(cmd.ListFolder, c.folder);
            EXPECT_EQ(cmd.AllowManyExpired, c.allow);
        }
    }
}

TEST(CommandLine, UndoOfARun) {
    const struct {
        std::vector<const char*> args;
        // Empty in the refused rows, where the loop does not compare it. The second row shows that
        // --herstel may stand beside --dry-run, while --lijsten and --sta-veel-vervallen-toe make
        // the line invalid.
        const char* file;
        const char* error;
    } cases[] = {
        {{"--herstel", "/var/log/run.log"}, "/var/log/run.log", ""},
        {{"--herstel=run.herstel", "--dry-run"}, "run.herstel", ""},
        {{"--herstel"}, "", "--herstel verwacht een waarde"},
        {{"--herstel", ""}, "", "--herstel verwacht een bestand"},
        {{"--herstel", "a", "--herstel", "b"}, "", "--herstel is twee keer gegeven"},
        {{"--herstel", "a", "--lijsten", "m"}, "", "--herstel gaat niet samen met --lijsten"},
        {{"--herstel", "a", "--sta-veel-vervallen-toe"},
         "",
         "--sta-veel-vervallen-toe geldt alleen samen met --lijsten MAP"},
        {{"--herstel", "a", "b"}, "", "onverwacht argument: b"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"artikelen-inlezen"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TCommandLine cmd = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        // Each row starts with --herstel, so the last argument tells the rows apart better in a
        // failure message than the first would.
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(cmd.Error, c.error);
        EXPECT_EQ(cmd.Action, *c.error ? TCommandLine::Invalid : TCommandLine::Run);
        if (!*c.error) {
            EXPECT_EQ(cmd.UndoFile, c.file);
        }
    }
}
