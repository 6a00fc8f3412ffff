#include "SignalStop.h"

#include <QSocketNotifier>

#include <csignal>
#include <thread>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSockets[2] = {-1, -1};

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, s);
    return set;
}

void WaitForSignals() {
    const sigset_t set = StopSignals();
    bool received = false;
    for (;;) {
        int signum = 0;
        if (sigwait(&set, &signum) != 0)
            continue;
        if (received) {
            // The first one is being handled, or the program is stuck: stop now.
            ::_exit(TSignalStop::ExitCode(signum));
        }
        received = true;
        const char byte = static_cast<char>(signum);
        [[maybe_unused]] const ssize_t n = ::write(gSockets[0], &byte, 1);
    }
}

} // namespace

void TSignalStop::BlockSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TSignalStop::TSignalStop(std::function<void(int)> onSignal) : FOnSignal(std::move(onSignal)) {
    BlockSignals();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSockets) != 0)
        return;
    FNotifier = new QSocketNotifier(gSockets[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalStop::Received);
    // Lives until the process ends; it only waits and writes one byte.
    std::thread(WaitForSignals).detach();
}

TSignalStop::~TSignalStop() {
    delete FNotifier;
    // The waiting thread keeps its end; the process is about to end.
    if (gSockets[1] >= 0)
        ::close(gSockets[1]);
    gSockets[1] = -1;
}

void TSignalStop::Received() {
    char byte = 0;
    if (::read(gSockets[1], &byte, 1) != 1)
        return;
    if (FOnSignal)
        FOnSignal(static_cast<unsigned char>(byte));
}

std::string TSignalStop::Name(int signum) {
    switch (signum) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signaal " + std::to_string(signum);
    }
}
