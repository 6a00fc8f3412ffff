#include "RunLog.h"

#include "ArticleStore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

namespace {

const char* const kPrefix = "artikelen-inlezen-";

std::string Now(const char* format) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

} // namespace

std::filesystem::path TRunLog::Folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is to be ignored, as the base directory rules say.
    if (state && *state == '/')
        return std::filesystem::path(state) / "kolvar";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / ".local" / "state" / "kolvar";
}

std::string TRunLog::Cut(const std::string& text, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue; // continuation byte of the character before
        if (chars == n)
            return text.substr(0, i);
        ++chars;
    }
    return text;
}

bool TRunLog::Open() {
    if (IsOpen())
        return true;
    std::error_code ec;
    const std::filesystem::path folder = Folder();
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        FPath = folder;
        Failed(ec.message());
        return false;
    }
    const std::string stamp = Now("%Y-%m-%d_%H-%M-%S");
    FPath = folder / (kPrefix + stamp + ".log");
    // Runs within one second (a script's) are numbered so that their names still
    // sort as they ran: the rotation below and anyone listing the folder rely on it.
    for (int n = 2; std::filesystem::exists(FPath, ec); ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "_%02d", n);
        FPath = folder / (kPrefix + stamp + number + ".log");
    }
    FFile.open(FPath, std::ios::out | std::ios::trunc);
    if (!FFile.is_open()) {
        Failed(std::strerror(errno));
        return false;
    }
    // Names sort by date and time; the oldest go.
    std::vector<std::filesystem::path> logs;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(kPrefix) && name.ends_with(".log") && e.is_regular_file(ec))
            logs.push_back(e.path());
    }
    std::sort(logs.begin(), logs.end());
    for (std::size_t i = 0; i + kKeep < logs.size(); ++i) {
        // The run's other files go with its log.
        const std::string stem = logs[i].stem().string();
        for (const char* companion : kCompanions)
            std::filesystem::remove(folder / (stem + companion), ec);
        std::filesystem::remove(logs[i], ec);
    }
    return true;
}

void TRunLog::Failed(const std::string& why) {
    if (FFailed)
        return;
    FFailed = true;
    if (FFile.is_open())
        FFile.close();
    std::cerr << "artikelen-inlezen: het logboek " << FPath.string()
              << " kan niet worden geschreven (" << why << "); de run gaat door zonder logboek."
              << std::endl;
}

void TRunLog::Write(const std::string& text) {
    if (!FFile.is_open())
        return;
    // Lines of a longer text stay under the time column.
    std::string indented;
    for (char c : text) {
        indented += c;
        if (c == '\n')
            indented += "          ";
    }
    FFile << Now("%H:%M:%S") << "  " << indented << '\n';
    FFile.flush();
    if (!FFile)
        Failed(std::strerror(errno));
}

void TRunLog::Report(const std::string& text) {
    Write(text);
    if (EchoToTerminal)
        std::cout << text << std::endl;
}

void TRunLog::LineError(const TRowOrigin& origin, const std::string& reason) {
    Write("FOUT " + origin.List + " regel " + std::to_string(origin.Line) + ": " + reason +
          "\nregel: " + Cut(origin.Text, kLineChars));
}

std::string TRunLog::Seconds(std::chrono::steady_clock::duration d) {
    // Rounded: 97 ms is "0,1 s", not nothing.
    const long long tenths =
        (std::chrono::duration_cast<std::chrono::milliseconds>(d).count() + 50) / 100;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " s";
}

std::string TRunLog::Since(std::chrono::steady_clock::time_point start) {
    return " (" + Seconds(std::chrono::steady_clock::now() - start) + ")";
}
