// GUI tests need one application object for the whole run.
#include "UserFoldersGuard.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    UserFoldersGuard folders;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    if (!folders.Redirected())
        return 1;
    const int failed = RUN_ALL_TESTS();
    return folders.Untouched() ? failed : 1;
}
