/*
 * Passes messages for the user to replaceable handlers, after offering each to an optional log.
 * The show functions flatten message and details into one text for the log, but hand them to the
 * window handler unmerged. Handlers, log and title are process-wide state, and replacing the
 * handlers or the log returns the previous ones so a caller can put them back.
 */
#include "KolvarMessages.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>

namespace {
std::string gTitle;
TKolvarMessageLog gLog;

void Log(const std::string& text) {
    if (gLog)
        gLog(text);
}

void WriteToStderr(const char* kind, const std::string& text, const std::string& details) {
    std::fprintf(stderr, "%s: %s%s%s\n", kind, text.c_str(), details.empty() ? "" : "\n",
                 details.c_str());
}

TKolvarMessageHandlers& Handlers() {
    // Made on first use with both members filled, so a message can be shown before any handler is
    // installed.
    static TKolvarMessageHandlers h{
        [](TKolvarMessageKind k, const std::string& m, const std::string& d) {
            WriteToStderr(k == TKolvarMessageKind::Foutmelding ? "Foutmelding" : "Melding", m, d);
        },
        [](TKolvarBoxKind k, const std::string& t) {
            WriteToStderr(k == TKolvarBoxKind::Error ? "Fout" : "Informatie", t, {});
        }};
    return h;
}
} // namespace

TKolvarMessageHandlers SetKolvarMessageHandlers(TKolvarMessageHandlers handlers) {
    TKolvarMessageHandlers old = Handlers();
    // An empty member keeps the current handler, so the calls through Window and Box below need no
    // check. Passing only a Box replaces just that one.
    if (handlers.Window)
        Handlers().Window = std::move(handlers.Window);
    if (handlers.Box)
        Handlers().Box = std::move(handlers.Box);
    return old;
}

TKolvarMessageLog SetKolvarMessageLog(TKolvarMessageLog log) {
    // After the swap the parameter holds the previous log. An empty function turns logging off.
    std::swap(gLog, log);
    return log;
}

std::string KolvarMessageText(const std::string& melding, const std::string& details) {
    std::string text = melding;
    size_t start = 0;
    // Blank lines are dropped and CRLF endings accepted: "a\r\n\r\nb" adds "\n  a\n  b".
    while (start < details.size()) {
        size_t end = details.find('\n', start);
        if (end == std::string::npos)
            end = details.size();
        std::string line = details.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            text += "\n  " + line;
        // On a last line without a newline, end is the size, so start passes it and the loop
        // stops.
        start = end + 1;
    }
    return text;
}

void KolvarShowMelding(const std::string& melding, const std::string& details) {
    // Logged first, because a modal window holds this call until the user closes it.
    Log("Melding: " + KolvarMessageText(melding, details));
    Handlers().Window(TKolvarMessageKind::Melding, melding, details);
}

void KolvarShowFoutmelding(const std::string& melding, const std::string& details) {
    Log("Foutmelding: " + KolvarMessageText(melding, details));
    Handlers().Window(TKolvarMessageKind::Foutmelding, melding, details);
}

void KolvarMessageBox(TKolvarBoxKind kind, const std::string& text) {
    Log((kind == TKolvarBoxKind::Error ? "Fout: " : "Informatie: ") + text);
    Handlers().Box(kind, text);
}

const std::string& KolvarApplicationTitle() {
    return gTitle;
}
void SetKolvarApplicationTitle(const std::string& title) {
    gTitle = title;
}

TKolvarMessageHandlers KolvarStderrMessageHandlers() {
    // Static, so the handlers below can use it without a capture and after this function has
    // returned.
    static const auto toStderr = [](const std::string& text) {
        const std::string name = QCoreApplication::applicationName().toStdString();
        std::cerr << (name.empty() ? "" : name + ": ") << text << std::endl;
    };
    TKolvarMessageHandlers h;
    h.Window = [](TKolvarMessageKind, const std::string& melding, const std::string& details) {
        toStderr(KolvarMessageText(melding, details));
    };
    h.Box = [](TKolvarBoxKind, const std::string& text) { toStderr(text); };
    return h;
}
