/*
 * Checks the screen scaling, waiting and printer lookup helpers against a running Qt application,
 * using the real screen, event queue and printer list. The timer tests need that application's
 * event loop to deliver their callbacks.
 */
#include "KolvarPrinterList.h"
#include "KolvarProcs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPrinterInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(ScaleDPI, UsesThePrimaryScreen) {
    EXPECT_EQ(ScreenPixelsPerInch(), 96); // the offscreen platform's resolution
    EXPECT_EQ(ScaleDPI(314), 209);
    EXPECT_EQ(ScaleDPI(32), 21);
}

TEST(Delay, HandlesPendingEventsWhileWaiting) {
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    Delay(40);
    EXPECT_TRUE(fired);
    EXPECT_GE(clock.elapsed(), 40);
}

TEST(Delay, ZeroReturnsAtOnceWithoutHandlingEvents) {
    bool fired = false;
    // The callback writes to a local variable, so the timer has to be delivered by processEvents
    // below before this test returns.
    QTimer::singleShot(0, [&fired] { fired = true; });
    Delay(0);
    EXPECT_FALSE(fired);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}

TEST(FindPrinterIndex, FindsInstalledPrintersIgnoringCase) {
    // The names depend on the machine; with no printers installed the loop simply runs zero times.
    const QStringList names = QPrinterInfo::availablePrinterNames();
    EXPECT_EQ(FindPrinterIndex("[Standaard printer]"), -1);
    EXPECT_EQ(FindPrinterIndex("Geen printer met deze naam"), -1);
    for (int i = 0; i < names.size(); ++i) {
        int first = i;
        for (int j = 0; j < i; ++j)
            if (names[j].compare(names[i], Qt::CaseInsensitive) == 0)
                first = j;
        EXPECT_EQ(FindPrinterIndex(names[i].toLower().toStdString()), first)
            << names[i].toStdString();
    }
}

} // namespace
