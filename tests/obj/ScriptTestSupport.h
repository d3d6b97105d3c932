#pragma once
// Shared by the script tests: the script core started per test, parsing and running text,
// capturing debug output, and a scratch folder that is the working folder while a test runs.
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/Str.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Releases an array at the end of the scope.
class ArrayRef {
public:
    explicit ArrayRef(DataArray *a = nullptr) : mArray(a) {}
    ~ArrayRef() {
        if (mArray) mArray->Release();
    }
    ArrayRef(const ArrayRef &) = delete;
    ArrayRef &operator=(const ArrayRef &) = delete;
    DataArray *operator->() const { return mArray; }
    DataArray *Get() const { return mArray; }

private:
    DataArray *mArray;
};

inline std::string Printed(const DataNode &n, bool quote = true) {
    String s;
    n.Print(s, quote);
    return s.c_str();
}

inline std::string Printed(const DataArray *a) {
    String s;
    a->Print(s, kDataArray, false);
    return s.c_str();
}

class ScriptTest : public testing::Test {
protected:
    void SetUp() override { DataInit(); }
    void TearDown() override { DataTerminate(); }

    // The text's array; the test owns it through the returned holder's scope.
    DataArray *Parse(const char *text) {
        DataArray *a = DataReadString(text);
        mParsed.push_back(a);
        return a;
    }
    // Runs the text's top-level commands in order and gives the last one's value.
    DataNode Run(const char *text) {
        DataArray *a = Parse(text);
        return a ? a->RunCommands(0) : DataNode();
    }
    DataNode &Var(const char *name) { return *DataVariable(name); }

    ~ScriptTest() override {
        for (DataArray *a : mParsed) {
            if (a) a->Release();
        }
    }

private:
    std::vector<DataArray *> mParsed;
};

// A scratch folder with a lower-case name (script paths are lower-cased), made the working
// folder, so relative paths stay inside the data root.
class ScratchDir {
public:
    explicit ScratchDir(const char *name) {
        char cwd[1024];
        mOldDir = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        mDir = std::string("/tmp/orv_") + name + "_" + std::to_string(getpid());
        std::string cmd = "rm -rf '" + mDir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot clear " << mDir;
        mkdir(mDir.c_str(), 0777);
        if (chdir(mDir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << mDir;
    }
    ~ScratchDir() {
        if (chdir(mOldDir.c_str()) != 0) ADD_FAILURE() << "cannot leave " << mDir;
        std::string cmd = "rm -rf '" + mDir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << mDir;
    }
    const std::string &Path() const { return mDir; }

    void Write(const std::string &name, const std::string &text) const {
        std::string path = mDir + "/" + name;
        size_t slash = path.rfind('/');
        std::string cmd = "mkdir -p '" + path.substr(0, slash) + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make the folder of " << path;
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f) << path;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

private:
    std::string mDir;
    std::string mOldDir;
};
