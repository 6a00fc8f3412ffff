/*
 * Shows a run's messages without a window, using standard error handlers while the observer lives.
 */
#include "TerminalObserver.h"

#include <QCoreApplication>

TTerminalObserver::TTerminalObserver()
    : FOld(SetKolvarMessageHandlers(KolvarStderrMessageHandlers())) {}

TTerminalObserver::~TTerminalObserver() {
    // Nested observers must end in reverse order, or outdated handlers are put back.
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
