#include "KolvarMessageWindows.h"

#include "KolvarMessages.h"
#include "frmfoutmelding.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <iostream>

bool KolvarHeadless() {
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

namespace {

void ToStderr(const std::string& text) {
    const std::string name = QCoreApplication::applicationName().toStdString();
    std::cerr << (name.empty() ? "" : name + ": ") << text << std::endl;
}

} // namespace

void InstallKolvarMessageWindows() {
    InstallKolvarMessageWindows(!KolvarHeadless());
}

void InstallKolvarMessageWindows(bool windowsWait) {
    TKolvarMessageHandlers h;
    if (!windowsWait) {
        h.Window = [](TKolvarMessageKind, const std::string& melding, const std::string& details) {
            ToStderr(KolvarMessageText(melding, details));
        };
        h.Box = [](TKolvarBoxKind, const std::string& text) { ToStderr(text); };
        SetKolvarMessageHandlers(std::move(h));
        return;
    }
    h.Window = [](TKolvarMessageKind kind, const std::string& melding, const std::string& details) {
        if (kind == TKolvarMessageKind::Foutmelding)
            TKolvarFoutMeldingForm::ShowFoutmelding(melding, details);
        else
            TKolvarFoutMeldingForm::ShowMelding(melding, details);
    };
    h.Box = [](TKolvarBoxKind kind, const std::string& text) {
        QString title = QString::fromStdString(KolvarApplicationTitle());
        if (title.isEmpty())
            title = QGuiApplication::applicationDisplayName();
        QMessageBox box(kind == TKolvarBoxKind::Error ? QMessageBox::Critical
                                                      : QMessageBox::Information,
                        title, QString::fromStdString(text), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    SetKolvarMessageHandlers(std::move(h));
}
