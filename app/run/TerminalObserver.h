#pragma once
// A run without a display (a scheduled job, a script, ssh): nothing to draw and
// nobody to wait for. The stage lines and the summary reach standard output
// through the log's echo; messages go to standard error, and the pauses that
// let a person see the window are left out.

#include "KolvarMessages.h"
#include "RunObserver.h"

class TTerminalObserver : public IRunObserver {
public:
    // Sends the library's messages to standard error for as long as it lives.
    TTerminalObserver();
    ~TTerminalObserver() override;
    TTerminalObserver(const TTerminalObserver&) = delete;
    TTerminalObserver& operator=(const TTerminalObserver&) = delete;

    void Stage(TRunStage, bool) override {}
    void StageCaption(TRunStage, const std::string&) override {}
    void Status(const std::string&) override {}
    void Progress(const std::string&, const TRunCounters&, bool) override {}
    void Message(TRunMessage kind, const std::string& message,
                 const std::string& details = {}) override;
    // Signals arrive as events.
    void Poll() override;
    void Pause(std::chrono::milliseconds) override {}

private:
    TKolvarMessageHandlers FOld;
};
