#pragma once
// The built program as a process of its own: environment, standard output read
// line by line as it comes (so a test can act at a moment of the run), standard
// error collected, and its end awaited with a bound.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TProgramRun {
public:
    static constexpr int kTimedOut = -1000;

    // Starts program with args; env entries are set (an empty value unsets).
    TProgramRun(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        std::fflush(nullptr);
        FPid = fork();
        if (FPid == 0) {
            for (const auto& [k, v] : env) {
                if (v.empty())
                    unsetenv(k.c_str());
                else
                    setenv(k.c_str(), v.c_str(), 1);
            }
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            close(out[1]);
            close(err[1]);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        FOut = out[0];
        FErr = err[0];
        FStart = std::chrono::steady_clock::now();
    }
    ~TProgramRun() {
        if (FPid > 0 && !FEnded) {
            ::kill(FPid, SIGKILL);
            int status = 0;
            waitpid(FPid, &status, 0);
        }
        if (FOut >= 0)
            close(FOut);
        if (FErr >= 0)
            close(FErr);
    }

    pid_t Pid() const { return FPid; }

    // The next line of standard output; nullopt when the program ended or the
    // time ran out first.
    std::optional<std::string> NextLine(int seconds = 120) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (const size_t p = FPending.find('\n'); p != std::string::npos) {
                std::string line = FPending.substr(0, p);
                FPending.erase(0, p + 1);
                return line;
            }
            if (!Pump(100) && FOutClosed)
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Reads output until a line of standard output contains text; false when the
    // program ended or the time ran out first.
    bool WaitForLine(const std::string& text, int seconds = 120) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::seconds>(
                deadline - std::chrono::steady_clock::now());
            const auto line = NextLine(static_cast<int>(left.count()) + 1);
            if (!line)
                return false;
            if (line->find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // True while the process has not ended.
    bool Running() {
        Pump(0);
        int status = 0;
        if (FEnded || waitpid(FPid, &status, WNOHANG) != FPid)
            return !FEnded;
        Ended(status);
        return false;
    }

    void Signal(int signum) { ::kill(FPid, signum); }

    // The exit code, or minus the signal that ended it, or kTimedOut (then the
    // program is killed, so a hang fails the test instead of stalling it).
    int Wait(int seconds = 120) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (!FEnded && std::chrono::steady_clock::now() < deadline) {
            Pump(50);
            if (waitpid(FPid, &status, WNOHANG) == FPid)
                Ended(status);
        }
        if (!FEnded) {
            ::kill(FPid, SIGKILL);
            waitpid(FPid, &status, 0);
            FEnded = true;
            FStatus = kTimedOut;
        }
        while (Pump(0)) {
        }
        return FStatus;
    }

    // Seconds from the start to the end of the process.
    double Seconds() const { return std::chrono::duration<double>(FEnd - FStart).count(); }

    std::string Out, Err;

private:
    // Reads what is there; false when nothing was read.
    bool Pump(int ms) {
        pollfd fds[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
        if (FOut < 0 && FErr < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return false;
        }
        if (poll(fds, 2, ms) <= 0)
            return false;
        bool any = false;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                any = true;
                (i == 0 ? Out : Err).append(buf, static_cast<size_t>(n));
                if (i == 0)
                    FPending.append(buf, static_cast<size_t>(n));
            } else {
                // Closed: poll passes over a negative descriptor.
                close(fds[i].fd);
                (i == 0 ? FOut : FErr) = -1;
                FOutClosed = FOutClosed || i == 0;
            }
        }
        return any;
    }

    void Ended(int status) {
        FEnded = true;
        FEnd = std::chrono::steady_clock::now();
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    pid_t FPid = -1;
    int FStatus = kTimedOut;
    int FOut = -1, FErr = -1;
    bool FEnded = false, FOutClosed = false;
    std::string FPending;
    std::chrono::steady_clock::time_point FStart, FEnd;
};
