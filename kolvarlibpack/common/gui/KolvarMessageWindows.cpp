/*
 * Decides at installation whether messages open windows or go to standard error, and registers the
 * matching set of handlers. The form without an argument asks the platform name and passes the
 * answer on.
 */
#include "KolvarMessageWindows.h"

#include "KolvarMessages.h"
#include "frmfoutmelding.h"

#include <QGuiApplication>
#include <QMessageBox>

bool KolvarHeadless() {
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

void InstallKolvarMessageWindows() {
    InstallKolvarMessageWindows(!KolvarHeadless());
}

void InstallKolvarMessageWindows(bool windowsWait) {
    if (!windowsWait) {
        SetKolvarMessageHandlers(KolvarStderrMessageHandlers());
        return;
    }
    TKolvarMessageHandlers h;
    h.Window = [](TKolvarMessageKind kind, const std::string& melding, const std::string& details) {
        if (kind == TKolvarMessageKind::Foutmelding)
            TKolvarFoutMeldingForm::ShowFoutmelding(melding, details);
        else
            TKolvarFoutMeldingForm::ShowMelding(melding, details);
    };
    h.Box = [](TKolvarBoxKind kind, const std::string& text) {
        // Read for each box, so a title set after installation still shows.
        QString title = QString::fromStdString(KolvarApplicationTitle());
        if (title.isEmpty())
            title = QGuiApplication::applicationDisplayName();
        QMessageBox box(kind == TKolvarBoxKind::Error ? QMessageBox::Critical
                                                      : QMessageBox::Information,
                        title, QString::fromStdString(text), QMessageBox::Ok);
        // Without this Qt may take a text containing tags for rich text and hide part of it.
        box.setTextFormat(Qt::PlainText);
        // Blocks the caller until the box is closed.
        box.exec();
    };
    SetKolvarMessageHandlers(std::move(h));
}
