// Signals at the edges of the program's life: one that comes before the window
// exists ends the program cleanly with its exit code, a second one ends it at
// once while something holds the first one's ending up (a registry file on a
// share that does not answer, standard output that nobody reads), and one that
// comes while only a trial run's previews are left closes them and ends it.

#include "../Required.h"
#include "AppTestSupport.h"
#include "HeadlessProgram.h"
#include "ProgramRun.h"

#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

using headless::Contents;
using headless::Has;
using headless::Headless;
using headless::NewestLog;
using headless::OnDisplay;
using headless::TVirtualDisplay;

std::string SignalName(int signum) {
    return std::string("SIG") + sigabbrev_np(signum);
}

// A line of /proc/PID/status, without its name.
std::string Status(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(name + ":"))
            return line.substr(name.size() + 1);
    return {};
}

bool InMask(const std::string& hex, int signum) {
    return !hex.empty() && (std::stoull(hex, nullptr, 16) >> (signum - 1) & 1) != 0;
}

// The main thread has the stop signals blocked: main has begun.
bool SignalsBlocked(pid_t pid) {
    return InMask(Status(pid, "SigBlk"), SIGTERM);
}

// The signal is still waiting to be taken by the program.
bool Pending(pid_t pid, int signum) {
    return InMask(Status(pid, "ShdPnd"), signum) || InMask(Status(pid, "SigPnd"), signum);
}

// The process has ended (a zombie until the test reaps it) or is gone.
bool Ended(pid_t pid) {
    const std::string state = Status(pid, "State");
    return state.empty() || Has(state, "Z (zombie)");
}

// The main thread waits in write(2) on the descriptor.
bool WritingTo(pid_t pid, int fd) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string call, arg;
    in >> call >> arg;
    return call == "1" && arg == "0x" + std::to_string(fd);
}

// Polls a state of the process, its log or its database; false when it did not
// come within the bound.
bool Until(const std::function<bool()>& state, int seconds = 120,
           std::chrono::milliseconds every = std::chrono::milliseconds(1)) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!state()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

// The registry file as a FIFO: reading it waits, as on a share that does not
// answer, until the test hands over its text.
class TRegistryThatWaits {
public:
    explicit TRegistryThatWaits(const TestInstallation& inst) : FPath(inst.RegistryFile()) {
        std::ifstream in(FPath, std::ios::binary);
        FText.assign(std::istreambuf_iterator<char>(in), {});
        fs::remove(FPath);
        if (mkfifo(FPath.c_str(), 0600) != 0)
            ADD_FAILURE() << "mkfifo " << FPath;
    }
    ~TRegistryThatWaits() {
        if (FWriter >= 0)
            close(FWriter);
    }
    // True once the program has the file open and waits for its text.
    bool BeingRead() {
        if (FWriter < 0)
            FWriter = open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return FWriter >= 0;
    }
    void Answer() {
        if (write(FWriter, FText.data(), FText.size()) != static_cast<ssize_t>(FText.size()))
            ADD_FAILURE() << "could not hand over the registry text";
        close(FWriter);
        FWriter = -1;
    }

private:
    std::string FPath, FText;
    int FWriter = -1;
};

// Fills the pipe of the program's standard output, so that its next line waits
// until somebody reads.
void FillStandardOutput(pid_t pid) {
    const int fd =
        open(("/proc/" + std::to_string(pid) + "/fd/1").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string filler(4096, '\n');
    while (write(fd, filler.data(), filler.size()) > 0) {
    }
    close(fd);
}

// The program holds a local database for itself until it lets go of it.
bool LetGo(const TestInstallation& inst) {
    try {
        inst.Connect();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

TEST(SignalEnding, ASignalBeforeTheWindowExistsEndsTheProgramCleanly) {
    const struct {
        const char* name;
        int signum;
        bool registryWaits;
    } cases[] = {
        {"as soon as the program has blocked the signals", SIGTERM, false},
        {"while the registry file is still being read", SIGINT, true},
        {"while the registry file is still being read", SIGHUP, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + SignalName(c.signum));
        TestInstallation inst;
        const Rows before = Contents(inst);
        std::optional<TRegistryThatWaits> registry;
        if (c.registryWaits)
            registry.emplace(inst);
        TProgramRun run(ARTIKELEN_INLEZEN, {}, Headless(inst));
        if (registry) {
            ASSERT_TRUE(Until([&] { return registry->BeingRead(); })) << run.Err;
        } else {
            ASSERT_TRUE(Until([&] { return SignalsBlocked(run.Pid()); }));
        }
        run.Signal(c.signum);
        if (registry)
            registry->Answer();
        EXPECT_EQ(run.Wait(60), 128 + c.signum) << run.Out << run.Err;
        // One line on standard error names the signal.
        EXPECT_TRUE(run.Err.starts_with("artikelen-inlezen: ")) << run.Err;
        EXPECT_TRUE(Has(run.Err, SignalName(c.signum))) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        const std::string log = NewestLog(inst);
        EXPECT_TRUE(Has(log, "Gestopt door " + SignalName(c.signum))) << log;
        EXPECT_FALSE(Has(log, "Klaar")) << log;
        EXPECT_FALSE(Has(log, "Voorbereiden inlezen")) << log;
        EXPECT_TRUE(Contents(inst) == before) << "the database changed";
    }
}

TEST(SignalEnding, ASecondSignalEndsTheProgramAtOnceWhileTheFirstIsHeldUp) {
    const struct {
        const char* name;
        int first, second;
        bool registryWaits; // otherwise standard output is not read
    } cases[] = {
        {"the registry file does not answer, before the window", SIGTERM, SIGHUP, true},
        {"standard output is not read, in the middle of the run", SIGTERM, SIGINT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation inst;
        const Rows before = Contents(inst);
        std::optional<TRegistryThatWaits> registry;
        if (c.registryWaits)
            registry.emplace(inst);
        TProgramRun run(ARTIKELEN_INLEZEN, {}, Headless(inst));
        if (registry) {
            ASSERT_TRUE(Until([&] { return registry->BeingRead(); })) << run.Err;
        } else {
            ASSERT_TRUE(run.WaitForLine("Covetrus: fouten", 300)) << run.Out << run.Err;
            FillStandardOutput(run.Pid());
        }
        run.Signal(c.first);
        // Taken by the program, which cannot act on it: it waits for the file, or
        // to write a line.
        ASSERT_TRUE(Until([&] { return !Pending(run.Pid(), c.first); }));
        if (!registry) {
            ASSERT_TRUE(Until([&] { return WritingTo(run.Pid(), 1); }));
        }
        ASSERT_FALSE(Ended(run.Pid())) << "ended on the first signal";
        run.Signal(c.second);
        EXPECT_EQ(run.Wait(60), 128 + c.second) << run.Err;
        EXPECT_TRUE(Contents(inst) == before) << "the database changed";
    }
}

// A trial run with a display: once its window has closed, its previews keep the
// program until a signal closes them and ends it with its exit code.
TEST(SignalEnding, WithADisplayASignalClosesTheTrialRunsPreviews) {
    if (!fs::exists("/usr/bin/Xvfb"))
        KOLVAR_SKIP_UNLESS_REQUIRED("xvfb", "no Xvfb");
    TVirtualDisplay display;
    ASSERT_FALSE(display.Name.empty());
    TFenloTestDbOptions o;
    o.DeviatingArticles = DeviatingArticlesFromAesculaap(5);
    TestInstallation inst(o);
    const Rows before = Contents(inst);
    TProgramRun run(ARTIKELEN_INLEZEN, {"--dry-run"}, OnDisplay(inst, display));
    const auto every = std::chrono::milliseconds(50);
    ASSERT_TRUE(
        Until([&] { return Has(NewestLog(inst), "Proefrun: alles teruggedraaid"); }, 300, every))
        << NewestLog(inst) << run.Err;
    // The window closes and lets go of the database; the previews stay.
    ASSERT_TRUE(Until([&] { return LetGo(inst); }, 120, every)) << run.Err;
    ASSERT_TRUE(run.Running()) << run.Err;
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(60), 128 + SIGTERM) << run.Err;
    EXPECT_TRUE(Has(run.Err, "artikelen-inlezen: Gestopt door SIGTERM. De run was al klaar.\n"))
        << run.Err;
    EXPECT_TRUE(Has(NewestLog(inst), "Gestopt door SIGTERM.\n")) << NewestLog(inst);
    EXPECT_TRUE(Contents(inst) == before) << "the database changed";
}
