#pragma once
// How a run is seen and answered: the window draws it, a terminal prints it, a
// test records it. The run calls these in its own thread, in order.

#include "KolvarReportBase.h"

#include <chrono>
#include <memory>
#include <string>

// The stages a person follows on the window, in their order.
enum class TRunStage { Voorbereiden, Covetrus, Aesculaap, NLPharma };

struct TRunCounters {
    int Fouten = 0;
    int Nieuw = 0;
    int Mutaties = 0;
};

enum class TRunMessage {
    // The message window: a message with its details.
    Foutmelding,
    // A plain error box with the error's own text.
    Fout,
};

class IRunObserver {
public:
    virtual ~IRunObserver() = default;
    // A stage begins (active) or ends.
    virtual void Stage(TRunStage stage, bool active) = 0;
    // The stage's list comes from a file; the caption says so instead of a month.
    virtual void StageCaption(TRunStage stage, const std::string& caption) = 0;
    // A status text, shown at once.
    virtual void Status(const std::string& text) = 0;
    // A status with the counters. Heard every tenth line; show is set when the
    // run wants it drawn now, a few dozen times a second at most.
    virtual void Progress(const std::string& text, const TRunCounters& counters, bool show) = 0;
    // A message; with someone to read it, it waits for OK.
    virtual void Message(TRunMessage kind, const std::string& message,
                         const std::string& details = {}) = 0;
    // The cancellation point, some hundred times a second: a window handles its
    // input here, and a close or a signal asks the run to stop.
    virtual void Poll() = 0;
    // A moment for a person to see the window; nothing without one.
    virtual void Pause(std::chrono::milliseconds duration) = 0;
    // A report that a trial run shows in a preview window; null where nobody
    // could close one.
    virtual std::unique_ptr<TKolvarReportBase> NewPreview() { return nullptr; }
};
