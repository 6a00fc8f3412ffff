#pragma once
// What a run shows while it works and where it can be stopped: the counters,
// the stage and status texts at the pace a person can follow, and the
// cancellation point the imports pass once per line or statement.
//
// @code
//   TRunProgress progress;
//   progress.Watch(&observer);
//   progress.ShowProgress("Aesculaap", 120);   // every tenth line
//   progress.KeepAlive();                      // raises ERunCancelled after a stop request
// @endcode

#include "RunObserver.h"

#include <atomic>
#include <chrono>
#include <string>

// Raised at a cancellation point after a stop was asked for: the run ends there
// and nothing of it is committed.
struct ERunCancelled {};

class TRunProgress {
public:
    TRunCounters Counters;

    // Null shows nothing and never stops by itself.
    void Watch(IRunObserver* observer) { FObserver = observer; }
    IRunObserver* Observer() const { return FObserver; }

    void Stage(TRunStage stage, bool active);
    void SetStatus(const std::string& text);
    // "source (count)" with the counters; drawn at once when final, otherwise
    // when the last drawing is a moment ago (the observer hears every one).
    void ShowProgress(const std::string& source, int count, bool final = false);
    // The status with the counters, drawn now.
    void ShowCounters(const std::string& text);

    // Asked by a close or a signal; honoured at the next cancellation point.
    void RequestStop() { FStopRequested = true; }
    bool StopRequested() const { return FStopRequested; }
    // Lets the observer handle its input, then ends the run if a stop was asked for.
    void ProcessMessages();
    // Lets the observer handle its input; a stop waits for the next cancellation point.
    void HandleInput();
    // The same once per line or statement: the observer is asked when the last
    // time is a few milliseconds ago, a stop request is acted on at once.
    void KeepAlive();
    // Raises ERunCancelled when a stop was asked for.
    void CheckStop() const;
    // A moment for a person to see the window, then the observer's input and the
    // cancellation point.
    void Pause(std::chrono::milliseconds duration);

private:
    IRunObserver* FObserver = nullptr;
    std::atomic<bool> FStopRequested{false};
    std::chrono::steady_clock::time_point FLastDrawn{}, FLastHandled{};
};
