#pragma once
// The program's options: none for the normal run, --dry-run for a trial run,
// --lijsten MAP for this month's supplier files, --sta-veel-vervallen-toe to let
// them mark many articles expired, --herstel FILE to undo a run, --help and --version. Anything
// else (an unknown option, an argument, an option given twice, --help or --version beside anything)
// is a usage error (exit 2).
//
// @code
//   const TCommandLine cmd = ParseCommandLine(argc, argv);
//   if (cmd.Action == TCommandLine::Invalid) { std::cerr << cmd.Error << ShortUsageText(); return
//   2; }
// @endcode

#include <string>

struct TCommandLine {
    enum TAction { Run, Help, Version, Invalid };
    TAction Action = Run;
    bool DryRun = false;
    std::string ListFolder; // --lijsten; empty for the built-in lists
    bool AllowManyExpired = false;
    std::string UndoFile; // --herstel; empty for a run of the lists
    std::string Error;    // for Invalid, in Dutch
};

TCommandLine ParseCommandLine(int argc, const char* const* argv);
// The full text of --help.
std::string UsageText();
// The few lines printed after a usage error.
std::string ShortUsageText();
