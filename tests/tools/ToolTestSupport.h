/*
 * Runs the command line tools for the tests, each test in an empty folder of its own that is
 * removed afterwards. A fixture's Run looks the tool's name up in a table of paths taken from
 * macros and hands the path, arguments and options to ToolRun. The result goes back to the test,
 * which can check it with EXPECT_RUN. Relative paths given to a tool resolve in the test's folder
 * unless the options name another.
 */
#pragma once
// What the tool tests share: each tool's path, a folder of the test's own, and the checks on a
// run's exit status and what it said.
#include "ToolRun.h"
#include "support/FolderSnapshot.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct ToolPath {
    const char *name;
    const char *path;
};

inline const ToolPath kTools[] = {
    {"arktool", ORV_ARKTOOL},     {"boottest", ORV_BOOTTEST},   {"dmatool", ORV_DMATOOL},
    {"dtatool", ORV_DTATOOL},     {"midibuild", ORV_MIDIBUILD}, {"miditool", ORV_MIDITOOL},
    {"rndtool", ORV_RNDTOOL},     {"scenetool", ORV_SCENETOOL}, {"sfxbuild", ORV_SFXBUILD},
    {"sndtool", ORV_SNDTOOL},     {"songtool", ORV_SONGTOOL},   {"stembuild", ORV_STEMBUILD},
    {"streamplay", ORV_STREAMPLAY}, {"symtool", ORV_SYMTOOL},   {"stageplay", ORV_STAGEPLAY},
    {"uitool", ORV_UITOOL},       {"careertool", ORV_CAREERTOOL}, {"songgen", ORV_SONGGEN},
    {"facetool", ORV_FACETOOL},   {"worldtool", ORV_WORLDTOOL}, {"chartool", ORV_CHARTOOL},
};

inline std::string Tool(const std::string &name) {
    for (const ToolPath &t : kTools)
        if (name == t.name) return t.path;
    // This fails the test without leaving the function, which an ASSERT could not do here because
    // a value must be returned.
    ADD_FAILURE() << "no tool " << name;
    return name;
}

inline void WriteText(const std::string &path, const std::string &text) {
    // The stream is a temporary, so it is flushed and closed before the function returns and a
    // tool run next reads the whole text.
    std::ofstream(path, std::ios::binary) << text;
}

// The built data in `to` with one file (a path relative to the data folder) taken away, its
// files linked rather than copied.
inline void DataWithout(const std::string &to, const std::string &missing) {
    namespace fs = std::filesystem;
    fs::path from(ORV_TEST_BUILT_DATA_DIR);
    // The iterator gives a folder before its contents, so the folder already exists in `to` when
    // its files are linked.
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
        fs::path rel = fs::relative(it->path(), from), dest = fs::path(to) / rel;
        if (it->is_directory()) {
            fs::create_directories(dest);
        } else if (rel != missing) {
            std::error_code linked;
            // A hard link fails across file systems, hence the copy as a fallback. A linked file
            // shares its contents with the built data, so a test must not write into it.
            fs::create_hard_link(it->path(), dest, linked);
            if (linked) fs::copy_file(it->path(), dest);
        }
    }
}

inline bool Exists(const std::string &path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // existing.
    return lstat(path.c_str(), &st) == 0;
}

// The run ended with `code` and said `text` on standard error.
#define EXPECT_RUN(result, code_, text)                                                                 \
    do {                                                                                                \
        const ToolResult &r_ = (result);                                                                \
        EXPECT_FALSE(r_.timedOut) << "still running";                                                   \
        EXPECT_EQ(r_.code, code_) << r_.out << r_.err;                                                  \
        EXPECT_NE(r_.err.find(text), std::string::npos) << "no \"" << (text) << "\" in:\n" << r_.err;   \
    } while (0)

class ToolTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at once apart. The path must be set before
        // Clean, which uses it.
        mDir = testing::TempDir() + "orv_tools_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        Clean();
        mkdir(mDir.c_str(), 0777);
    }
    void TearDown() override { Clean(); }
    // Write permission comes back first, as rm cannot empty a folder that a test made read-only.
    void Clean() { (void)!system(("chmod -R u+w '" + mDir + "' 2>/dev/null; rm -rf '" + mDir + "'").c_str()); }
    std::string Path(const std::string &name) const { return mDir + "/" + name; }
    ToolResult Run(const std::string &tool, const std::vector<std::string> &args, ToolRunOptions options = ToolRunOptions()) {
        if (options.cwd.empty()) options.cwd = mDir;
        return ToolRun(Tool(tool), args, options);
    }
    std::string mDir;
};
