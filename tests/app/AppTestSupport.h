#pragma once
// The run in-process with its window (offscreen or on a display), on top of
// what RunTestSupport.h gives.

#include "Hoofdscherm.h"
#include "KolvarPrevForm.h"
#include "RunTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <vector>

// A run and its window, as the program makes them where there is a display. The
// window watches the run's progress from the start, so that stages called one by
// one are drawn as in a whole run.
struct RunAndWindow {
    explicit RunAndWindow(bool windowsWait = false) : Run(windowsWait), Window(Run) {
        Run.Progress().Watch(&Window);
    }
    TImportRun Run;
    THoofdscherm Window;
};

// Shows the window and processes events until the run is over; true when the
// window then closed itself, false when it stayed open (or the time ran out).
inline bool RunUntilClosed(THoofdscherm& w, int maxMs = 60000) {
    w.show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < maxMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (w.Run().Ended())
            return !w.isVisible();
    }
    return false;
}

// The preview windows on screen, as a trial run leaves them.
inline std::vector<TPrevForm*> VisiblePreviews() {
    std::vector<TPrevForm*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TPrevForm*>(w); f && f->isVisible())
            out.push_back(f);
    return out;
}
