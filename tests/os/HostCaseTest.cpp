#include "os/File.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The engine folds every path to lower case; files on this host keep their case.
TEST(HostCaseTest, LowerCasedPathsReachMixedCaseFiles) {
    char tmpl[] = "/tmp/OrvCaseXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    ASSERT_EQ(mkdir((root + "/Data").c_str(), 0755), 0);
    FILE *f = fopen((root + "/Data/Config.DTA").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("abc", f);
    fclose(f);

    std::string lower = FileMakePath(root.c_str(), "Data/Config.DTA");
    ASSERT_NE(lower, root + "/Data/Config.DTA");
    File *file = NewFile(lower.c_str(), FILE_OPEN_READ);
    ASSERT_NE(file, nullptr);
    char buf[4] = {};
    EXPECT_EQ(file->Read(buf, 3), 3);
    EXPECT_STREQ(buf, "abc");
    delete file;

    // A new file is created under the existing folder, whatever case the folder has.
    std::string out = FileMakePath(root.c_str(), "Data/new.txt");
    File *w = NewFile(out.c_str(), kFileOpenWrite);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Write("x", 1), 1);
    delete w;
    struct stat st;
    EXPECT_EQ(stat((root + "/Data/new.txt").c_str(), &st), 0);

    unlink((root + "/Data/new.txt").c_str());
    unlink((root + "/Data/Config.DTA").c_str());
    rmdir((root + "/Data").c_str());
    rmdir(root.c_str());
}

} // namespace
