// Report tests paint with real fonts: one application object for the run. The
// core's tests get a GUI application without widgets.
#ifdef KOLVAR_REPORT_WIDGETS
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#endif

#include "UserFoldersGuard.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The preview's file dialog keeps its settings in the configuration folder.
    UserFoldersGuard folders;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TTestApplication app(argc, argv);
    if (!folders.Redirected())
        return 1;
    const int failed = RUN_ALL_TESTS();
    return folders.Untouched() ? failed : 1;
}
