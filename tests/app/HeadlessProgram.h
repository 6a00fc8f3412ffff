#pragma once
// The built program as a scheduler or ssh starts it, on a test installation: its
// environment, the newest run log it wrote, and what it may have changed.

#include "AppTestSupport.h"
#include "ProgramRun.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace headless {

using Rows = std::vector<std::vector<std::string>>;

inline Rows Contents(const TestInstallation& inst) {
    auto p = inst.Connect();
    return RunContents(p);
}

// No display, the installation's registry file, a state folder of its own.
inline std::map<std::string, std::string> Headless(const TestInstallation& inst) {
    return {{"QT_QPA_PLATFORM", "offscreen"},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"XDG_STATE_HOME", (inst.Root / "state").string()},
            {"KOLVAR_REGISTRY", inst.RegistryFile()}};
}

inline std::string NewestLog(const TestInstallation& inst) {
    std::vector<std::filesystem::path> logs;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(inst.Root / "state" / "kolvar", ec))
        if (e.path().extension() == ".log")
            logs.push_back(e.path());
    if (logs.empty())
        return "<geen logboek>";
    std::sort(logs.begin(), logs.end());
    std::ifstream f(logs.back());
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An X server of its own, for windows that really wait for someone.
class TVirtualDisplay {
public:
    TVirtualDisplay()
        : FServer("/usr/bin/Xvfb",
                  {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, {}) {
        if (const auto number = FServer.NextLine(30))
            Name = ":" + *number;
    }
    ~TVirtualDisplay() {
        FServer.Signal(SIGTERM);
        FServer.Wait(10);
    }
    std::string Name;

private:
    TProgramRun FServer;
};

// The installation's environment with a real display instead of none.
inline std::map<std::string, std::string> OnDisplay(const TestInstallation& inst,
                                                    const TVirtualDisplay& display) {
    auto env = Headless(inst);
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = display.Name;
    return env;
}

} // namespace headless
