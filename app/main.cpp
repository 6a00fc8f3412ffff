// artikelen-inlezen: brings the Fenlo article table up to date with the supplier
// lists built into the program, then closes by itself.

#include "Hoofdscherm.h"
#include "KolvarMessageWindows.h"
#include "KolvarMessages.h"
#include "KolvarQtPrinter.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SetKolvarApplicationTitle("Artikelen inlezen");
    QApplication::setApplicationName("artikelen-inlezen");
    InstallKolvarMessageWindows();
    SetKolvarPrinter(std::make_shared<TKolvarQtPrinter>());

    THoofdscherm hoofdscherm;
    hoofdscherm.show();
    return app.exec();
}
