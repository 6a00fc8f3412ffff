/*
 * Asks Qt for the names on each call and hands them on as UTF-8, in Qt's order.
 */
#include "KolvarPrinterList.h"

#include <QPrinterInfo>

std::vector<std::string> TKolvarQtPrinterList::PrinterNames() const {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        names.push_back(n.toStdString());
    return names;
}

int FindPrinterIndex(const std::string& name) {
    return FindPrinterIndex(name, TKolvarQtPrinterList());
}
