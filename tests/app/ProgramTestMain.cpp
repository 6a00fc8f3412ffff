// The built program runs as a child process: it inherits the temporary folders.
#include "RunLog.h"
#include "UserFoldersGuard.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    UserFoldersGuard folders;
    ::testing::InitGoogleTest(&argc, argv);
    if (!folders.Redirected({TRunLog::Folder()}))
        return 1;
    const int failed = RUN_ALL_TESTS();
    return folders.Untouched() ? failed : 1;
}
