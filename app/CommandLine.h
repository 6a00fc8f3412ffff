#pragma once
// The program's options: none for the normal run, --dry-run for a trial run,
// --help and --version. Anything else is a usage error (exit code 2).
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
    std::string Error; // for Invalid
};

TCommandLine ParseCommandLine(int argc, const char* const* argv);
// The full text of --help.
std::string UsageText();
// The few lines printed after a usage error.
std::string ShortUsageText();
