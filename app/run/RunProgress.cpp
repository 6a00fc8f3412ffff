#include "RunProgress.h"

void TRunProgress::Stage(TRunStage stage, bool active) {
    if (FObserver)
        FObserver->Stage(stage, active);
}

void TRunProgress::SetStatus(const std::string& text) {
    if (FObserver)
        FObserver->Status(text);
}

void TRunProgress::ShowProgress(const std::string& source, int count, bool final) {
    // Some 25 pictures a second show the progress as well as one every tenth line
    // did, and laying out and drawing the labels was a real share of a run.
    constexpr auto kDrawInterval = std::chrono::milliseconds(40);
    if (!FObserver)
        return;
    const std::string text = source + " (" + std::to_string(count) + ")";
    const auto now = std::chrono::steady_clock::now();
    const bool show = final || now - FLastDrawn >= kDrawInterval;
    if (show)
        FLastDrawn = now;
    FObserver->Progress(text, Counters, show);
}

void TRunProgress::ShowCounters(const std::string& text) {
    if (FObserver)
        FObserver->Progress(text, Counters, true);
}

void TRunProgress::CheckStop() const {
    if (FStopRequested)
        throw ERunCancelled{};
}

void TRunProgress::HandleInput() {
    if (FObserver)
        FObserver->Poll();
    FLastHandled = std::chrono::steady_clock::now();
}

void TRunProgress::ProcessMessages() {
    HandleInput();
    CheckStop();
}

void TRunProgress::KeepAlive() {
    // A hundred times a second keeps a window as lively as every line did, at a
    // fraction of the cost.
    constexpr auto kHandleInterval = std::chrono::milliseconds(10);
    if (std::chrono::steady_clock::now() - FLastHandled >= kHandleInterval)
        ProcessMessages();
    else
        CheckStop();
}

void TRunProgress::Pause(std::chrono::milliseconds duration) {
    if (FObserver)
        FObserver->Pause(duration);
    // Without a pause this is still a cancellation point, and one where a stop
    // asked for before the run began is heard.
    ProcessMessages();
}
