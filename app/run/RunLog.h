#pragma once
// One log file per run for the practice's IT person: what was reached, each stage
// with its counters, every line that could not be used and why, and the outcome.
// Files live in $XDG_STATE_HOME/kolvar (default ~/.local/state/kolvar), named by
// the run's date and time; the newest 30 are kept, with the change list and
// report and undo file each run leaves beside its log. A log that cannot be written
// never stops a run: standard error gets one line saying why and the run goes on.
//
// @code
//   TRunLog log;
//   log.EchoToTerminal = isatty(1);
//   log.Open();
//   log.Report("Aesculaap: fouten 2, nieuw 4, mutaties 4470");   // also on stdout
//   log.LineError({"AESC", 12, line}, "artikelnummer ontbreekt");
// @endcode

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

struct TRowOrigin;

class TRunLog {
public:
    static constexpr int kKeep = 30;
    static constexpr std::size_t kLineChars = 200;
    // Files of a run beside its log, named by the log's name without ".log"
    // followed by these; they are removed with it.
    static constexpr const char* kCompanions[] = {".csv", "-prijswijzigingen.pdf", ".herstel"};

    // $XDG_STATE_HOME/kolvar, or ~/.local/state/kolvar.
    static std::filesystem::path Folder();
    // A duration as the log gives it: "3,1 s" (tenths, decimal comma).
    static std::string Seconds(std::chrono::steady_clock::duration d);
    // " (3,1 s)": the time since start, for the end of a line.
    static std::string Since(std::chrono::steady_clock::time_point start);
    // The first n characters of a UTF-8 text (code points, not bytes).
    static std::string Cut(const std::string& text, std::size_t n);

    // Creates the folder and a new file named by the current date and time, and
    // removes all but the newest kKeep logs. False (with one line on stderr) when
    // that fails; the other calls then do nothing. An open log stays as it is.
    bool Open();
    bool IsOpen() const { return FFile.is_open(); }
    const std::filesystem::path& Path() const { return FPath; }

    // Stage lines and the summary go to standard output as well when set.
    bool EchoToTerminal = false;

    // A line in the log only.
    void Write(const std::string& text);
    // A line in the log and, when EchoToTerminal, on standard output.
    void Report(const std::string& text);
    // A counted error: list, line number, the line cut to kLineChars and the reason.
    void LineError(const TRowOrigin& origin, const std::string& reason);

private:
    void Failed(const std::string& why);
    std::filesystem::path FPath;
    std::ofstream FFile;
    bool FFailed = false;
};
