#pragma once
// Settings, finders and a fixed clock for the report tests.

#include "KolvarPageModel.h"
#include "KolvarTestPrinter.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The settings of the article report.
inline TReportSettings ArticleReportSettings() {
    TReportSettings s;
    s.PrinterPaperName = "A4";
    s.Applicatienaam = "Fenlo";
    s.Overzichtnaam = "Afwijkende artikelen";
    s.Selectie = {"Gemuteerde artikelen met een afwijkende prijs"};
    s.Sortering = {"Verkoop omschrijving"};
    s.DirectPrint = true;
    s.ReportStyle = rpsSelecSort;
    return s;
}

inline void ArticleColumns(TPageModel& m) {
    m.KolomTitel("Nummer", 0);
    m.KolomTitel("Verkoop omschrijving", 15);
    m.KolomTitel("Verkoop eenheid", 92);
    m.KolomTitelRechts("Inkoopprijs", 163);
    m.KolomTitelRechts("Afwijkendeprijs", 190);
}

inline void FixedClock(TPageModel& m) {
    m.Clock = [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 31)); };
}

// Items of a page, optionally of one kind.
inline std::vector<const TPaintItem*> ItemsOn(const TPageModel& m, int page, int kind = -1) {
    std::vector<const TPaintItem*> out;
    for (int i = 0; i < m.Items.Count(); ++i)
        if (m.Items[i].Pagina == page && (kind < 0 || m.Items[i].Soort == kind))
            out.push_back(&m.Items[i]);
    return out;
}

// The text item with this text on the page; fails the test when there is none.
inline const TPaintItem& TextOn(const TPageModel& m, int page, const std::string& text) {
    for (const TPaintItem* it : ItemsOn(m, page))
        if ((it->Soort == pkTekstLinks || it->Soort == pkTekstRechts) && it->Tekst == text)
            return *it;
    ADD_FAILURE() << "no text '" << text << "' on page " << page;
    static const TPaintItem none;
    return none;
}

inline std::vector<double> LineYs(const TPageModel& m, int page) {
    std::vector<double> ys;
    for (const TPaintItem* it : ItemsOn(m, page, pkLijn))
        ys.push_back(it->Y1);
    return ys;
}

constexpr double kMm = 1e-9;
