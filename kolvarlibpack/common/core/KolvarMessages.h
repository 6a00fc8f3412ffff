#pragma once
// The narrow hook through which non-GUI library code shows the library's message
// window and message boxes. The GUI part installs the real windows
// (InstallKolvarMessageWindows); without it messages go to standard error, so the
// core links and runs without widgets.
//
// @code
//   KolvarShowFoutmelding("Het is niet mogelijk om een id voor de administratie te krijgen.",
//                         e.what());
// @endcode

#include <functional>
#include <string>

enum class TKolvarMessageKind { Melding = 1, Foutmelding = 2 };
enum class TKolvarBoxKind { Information, Error };

struct TKolvarMessageHandlers {
    // The message window: kind, message, details (may be empty). Modal.
    std::function<void(TKolvarMessageKind, const std::string&, const std::string&)> Window;
    // A plain message box captioned with the application title. Modal.
    std::function<void(TKolvarBoxKind, const std::string&)> Box;
};

// Replaces the handlers; returns the previous ones (tests restore them).
TKolvarMessageHandlers SetKolvarMessageHandlers(TKolvarMessageHandlers handlers);

// Also told every message before it is shown, whatever the handlers do with it:
// the program's log keeps what the user was shown. Returns the previous one.
using TKolvarMessageLog = std::function<void(const std::string& text)>;
TKolvarMessageLog SetKolvarMessageLog(TKolvarMessageLog log);

// The text a message window shows, as one block for a terminal or a log: the
// message, then each line of the details indented.
std::string KolvarMessageText(const std::string& melding, const std::string& details);

// Handlers for where no one reads a window: every message on standard error,
// after the application's name, and nothing waits.
TKolvarMessageHandlers KolvarStderrMessageHandlers();

void KolvarShowMelding(const std::string& melding, const std::string& details = {});
void KolvarShowFoutmelding(const std::string& melding, const std::string& details = {});
void KolvarMessageBox(TKolvarBoxKind kind, const std::string& text);

// The application title ("Application.Title"); empty until the program sets it.
const std::string& KolvarApplicationTitle();
void SetKolvarApplicationTitle(const std::string& title);
