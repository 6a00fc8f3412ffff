// The built program's options and its terminal output: --help and --version need
// no display, anything unknown exits 2 with a short usage text on stderr, and a
// run without a display prints its stages and summary on stdout.

#include "AppTestSupport.h"
#include "ArtikelenVersion.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>

namespace {

struct Result {
    int Status;
    std::string Out, Err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Runs the program with args and the given environment prefix.
Result RunWithArgs(const std::string& args, const std::string& env = "") {
    const std::string dir =
        std::filesystem::temp_directory_path() / ("opts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string cmd = env + " timeout 600 '" + std::string(ARTIKELEN_INLEZEN) + "' " + args +
                            " >" + dir + "/out 2>" + dir + "/err";
    const int status = std::system(cmd.c_str());
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir + "/out"),
             ReadFile(dir + "/err")};
    std::filesystem::remove_all(dir);
    return r;
}

} // namespace

TEST(ProgramOptions, HelpVersionAndUsageErrors) {
    // No display at all: these must not need one.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
    const Result help = RunWithArgs("--help", noDisplay);
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("--dry-run"), std::string::npos) << help.Out;
    EXPECT_NE(help.Out.find("~/.local/state/kolvar"), std::string::npos) << help.Out;
    EXPECT_EQ(help.Err, "");

    const Result version = RunWithArgs("--version", noDisplay);
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, std::string("artikelen-inlezen ") + ARTIKELEN_INLEZEN_VERSION + "\n" +
                               BuiltInListsText());

    for (const char* bad :
         {"--bogus", "extra", "--dry-run --dry-run", "-platform offscreen", "--help --frobnicate",
          "--version extra", "--help --version", "--dry-run --help"}) {
        SCOPED_TRACE(bad);
        const Result r = RunWithArgs(bad, noDisplay);
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err.rfind("artikelen-inlezen: ", 0), 0u) << r.Err;
        EXPECT_NE(r.Err.find("Gebruik: artikelen-inlezen [--dry-run]"), std::string::npos) << r.Err;
    }
}

TEST(ProgramOptions, RunWithoutDisplayPrintsStagesAndSummary) {
    TestInstallation inst;
    const std::string state = (inst.Root / "state").string();
    const std::string env = "QT_QPA_PLATFORM=offscreen XDG_STATE_HOME='" + state +
                            "' KOLVAR_REGISTRY='" + inst.RegistryFile() + "'";
    const Result dry = RunWithArgs("--dry-run", env);
    EXPECT_EQ(dry.Status, 0) << dry.Err;
    const Result real = RunWithArgs("", env);
    EXPECT_EQ(real.Status, 0) << real.Err;
    for (const Result* r : {&dry, &real}) {
        for (const char* s : {"Voorbereiden inlezen\n", "Covetrus: fouten ", "Aesculaap: fouten ",
                              "NL Pharma: fouten ", "Logboek: "})
            EXPECT_NE(r->Out.find(s), std::string::npos) << s << " missing in:\n" << r->Out;
        // Only stages and the summary, not every line's error.
        EXPECT_EQ(r->Out.find("FOUT "), std::string::npos) << r->Out;
    }
    EXPECT_NE(dry.Out.find("Proefrun: alles teruggedraaid, er is niets opgeslagen."),
              std::string::npos)
        << dry.Out;
    EXPECT_NE(real.Out.find("Klaar: de artikelen zijn opgeslagen."), std::string::npos) << real.Out;
    // The same counts, and the trial run left nothing behind for the real run.
    const auto summary = [](const std::string& out) {
        const size_t p = out.find("Fouten ");
        return out.substr(p, out.find(';', p) - p);
    };
    EXPECT_EQ(summary(dry.Out), summary(real.Out));
    // Each run's log, and its change list beside it; the real run's undo file.
    std::map<std::string, int> files;
    for (const auto& e : std::filesystem::directory_iterator(inst.Root / "state" / "kolvar"))
        ++files[e.path().extension().string()];
    EXPECT_EQ(files, (std::map<std::string, int>{{".csv", 2}, {".herstel", 1}, {".log", 2}}));
    for (const Result* r : {&dry, &real})
        EXPECT_NE(r->Out.find("Wijzigingenlijst ("), std::string::npos) << r->Out;
}

// An undo from a script: 0 when all is put back, 3 when rows were refused, 1
// with the reason on standard error when the file is refused.
TEST(ProgramOptions, UndoTellsAScriptHowItEnded) {
    TestInstallation inst;
    const std::filesystem::path folder = inst.Root / "state" / "kolvar";
    const std::string env = "QT_QPA_PLATFORM=offscreen XDG_STATE_HOME='" +
                            (inst.Root / "state").string() + "' KOLVAR_REGISTRY='" +
                            inst.RegistryFile() + "'";
    const auto newestLog = [&] {
        std::filesystem::path newest;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().extension() == ".log" && e.path() > newest)
                newest = e.path();
        return newest;
    };
    ASSERT_EQ(RunWithArgs("", env).Status, 0);
    const std::filesystem::path first = newestLog();
    const Result all = RunWithArgs("--herstel '" + first.string() + "'", env);
    EXPECT_EQ(all.Status, 0) << all.Err;
    EXPECT_NE(all.Out.find("is hersteld."), std::string::npos) << all.Out;
    EXPECT_EQ(all.Err, "");

    const Result twice = RunWithArgs("--herstel '" + first.string() + "'", env);
    EXPECT_EQ(twice.Status, 1);
    EXPECT_NE(twice.Err.find("artikelen-inlezen: Deze run is al hersteld"), std::string::npos)
        << twice.Err;

    ASSERT_EQ(RunWithArgs("", env).Status, 0);
    const std::filesystem::path second = newestLog();
    inst.Connect().Exec("UPDATE ARTIKEL SET VERKOOPPRIJS=1.23 WHERE BRON=3 AND NUMMER=10724");
    const Result refused = RunWithArgs("--herstel '" + second.string() + "'", env);
    EXPECT_EQ(refused.Status, 3) << refused.Err;
    EXPECT_NE(refused.Out.find("met geweigerde rijen"), std::string::npos) << refused.Out;
    EXPECT_EQ(inst.Connect().One("SELECT VERKOOPPRIJS FROM ARTIKEL WHERE BRON=3 AND NUMMER=10724"),
              "1.23");
}
