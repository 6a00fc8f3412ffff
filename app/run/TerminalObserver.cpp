#include "TerminalObserver.h"

#include <QCoreApplication>

#include <iostream>

namespace {

void ToStderr(const std::string& text) {
    const std::string name = QCoreApplication::applicationName().toStdString();
    std::cerr << (name.empty() ? "" : name + ": ") << text << std::endl;
}

} // namespace

TTerminalObserver::TTerminalObserver() {
    TKolvarMessageHandlers h;
    h.Window = [](TKolvarMessageKind, const std::string& melding, const std::string& details) {
        ToStderr(KolvarMessageText(melding, details));
    };
    h.Box = [](TKolvarBoxKind, const std::string& text) { ToStderr(text); };
    FOld = SetKolvarMessageHandlers(std::move(h));
}

TTerminalObserver::~TTerminalObserver() {
    SetKolvarMessageHandlers(std::move(FOld));
}

void TTerminalObserver::Message(TRunMessage kind, const std::string& message,
                                const std::string& details) {
    if (kind == TRunMessage::Fout)
        KolvarMessageBox(TKolvarBoxKind::Error, message);
    else
        KolvarShowFoutmelding(message, details);
}

void TTerminalObserver::Poll() {
    QCoreApplication::processEvents();
}
