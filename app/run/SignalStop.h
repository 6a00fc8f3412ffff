#pragma once
// SIGTERM, SIGINT and SIGHUP as events of the event loop. The signals are
// blocked in every thread, so none of them (the database engine's among them)
// is ever interrupted; one thread of our own takes them with sigwait and
// writes each to a socket pair, and a socket notifier hands it to the program,
// which ends its run cleanly there. A second signal before the program has
// ended ends the process at once (the database rolls an unfinished
// transaction back by itself), so nothing can keep a stop from working.
//
// @code
//   int main(int argc, char* argv[]) {
//       TSignalStop::BlockSignals();        // first, before any thread exists
//       QApplication app(argc, argv);
//       TSignalStop signals([&w](int sig) { w.StopOnSignal(sig); });
// @endcode

#include <QObject>

#include <functional>
#include <string>

class QSocketNotifier;

class TSignalStop : public QObject {
    Q_OBJECT
public:
    // Blocks the three signals in the calling thread and so in every thread it
    // starts later. Call before anything starts a thread.
    static void BlockSignals();

    explicit TSignalStop(std::function<void(int)> onSignal);
    ~TSignalStop() override;

    // The exit code after a signal: 128 plus its number.
    static int ExitCode(int signum) { return 128 + signum; }
    static std::string Name(int signum);

private:
    void Received();
    std::function<void(int)> FOnSignal;
    QSocketNotifier* FNotifier = nullptr;
};
