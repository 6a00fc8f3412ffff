#include "KolvarMessages.h"

#include <cstdio>

namespace {
std::string gTitle;

void WriteToStderr(const char* kind, const std::string& text, const std::string& details) {
    std::fprintf(stderr, "%s: %s%s%s\n", kind, text.c_str(), details.empty() ? "" : "\n",
                 details.c_str());
}

TKolvarMessageHandlers& Handlers() {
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
    if (handlers.Window)
        Handlers().Window = std::move(handlers.Window);
    if (handlers.Box)
        Handlers().Box = std::move(handlers.Box);
    return old;
}

void KolvarShowMelding(const std::string& melding, const std::string& details) {
    Handlers().Window(TKolvarMessageKind::Melding, melding, details);
}

void KolvarShowFoutmelding(const std::string& melding, const std::string& details) {
    Handlers().Window(TKolvarMessageKind::Foutmelding, melding, details);
}

void KolvarMessageBox(TKolvarBoxKind kind, const std::string& text) { Handlers().Box(kind, text); }

const std::string& KolvarApplicationTitle() { return gTitle; }
void SetKolvarApplicationTitle(const std::string& title) { gTitle = title; }
