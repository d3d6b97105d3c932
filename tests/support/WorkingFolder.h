#pragma once
// The working folder moved for a test's life and back after it.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

class WorkingFolderScope {
public:
    explicit WorkingFolderScope(const char *dir) {
        char cwd[1024];
        EXPECT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        mOld = cwd;
        EXPECT_EQ(chdir(dir), 0) << dir;
    }
    ~WorkingFolderScope() { EXPECT_EQ(chdir(mOld.c_str()), 0); }
    // The folder the test started in.
    const std::string &Old() const { return mOld; }

private:
    std::string mOld;
};
