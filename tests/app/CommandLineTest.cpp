// The program's options: none, --dry-run, --help, --version; anything else is a
// usage error.

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CommandLine, OptionsAndErrors) {
    const struct {
        std::vector<const char*> args;
        TCommandLine::TAction action;
        bool dryRun;
        const char* error;
    } cases[] = {
        {{}, TCommandLine::Run, false, ""},
        {{"--dry-run"}, TCommandLine::Run, true, ""},
        {{"--help"}, TCommandLine::Help, false, ""},
        {{"-h"}, TCommandLine::Help, false, ""},
        {{"--version"}, TCommandLine::Version, false, ""},
        // The first of --help and --version wins, also after another option.
        {{"--dry-run", "--version", "--help"}, TCommandLine::Version, true, ""},
        {{"--dryrun"}, TCommandLine::Invalid, false, "onbekende optie: --dryrun"},
        {{"-platform"}, TCommandLine::Invalid, false, "onbekende optie: -platform"},
        {{"fenlo.fdb"}, TCommandLine::Invalid, false, "onverwacht argument: fenlo.fdb"},
        {{"--dry-run", "--dry-run"}, TCommandLine::Invalid, true, "--dry-run is twee keer gegeven"},
        {{"--dry-run", ""}, TCommandLine::Invalid, true, "onverwacht argument: "},
        {{"--bogus", "--help"}, TCommandLine::Invalid, false, "onbekende optie: --bogus"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"artikelen-inlezen"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TCommandLine cmd = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(cmd.Action, c.action);
        EXPECT_EQ(cmd.DryRun, c.dryRun);
        EXPECT_EQ(cmd.Error, c.error);
    }
}
