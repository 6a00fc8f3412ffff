#include "RunLog.h"
#include "UndoJournal.h"
#include "UserFoldersGuard.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Before the application object, which reads the configuration folder.
    UserFoldersGuard folders;
    // Also when the build lists the tests without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!folders.Redirected({TRunLog::Folder()}))
        return 1;
    // Every run's undo file is held against the rows read back.
    TUndoJournal::CheckAfterValues = true;
    const int failed = RUN_ALL_TESTS();
    return folders.Untouched() ? failed : 1;
}
