/*
 * Drives the global TheLoadMgr with loaders that do no reading of their own, so that queue order,
 * the time allowed per Poll and the choice of factory can be checked exactly. Each poll of a
 * StepLoader puts its path in gLog, and the tests read that log to see who was polled and how
 * often. The fixture starts the data system and the manager, sets a period of 10 ms, and deletes
 * the loaders it owns before checking that the manager knows none. The last test runs FileLoader
 * on real files in a temporary folder.
 */
#include "obj/LoadMgr.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "platform/ee/ClockControl.h"
#include "support/Capture.h"
#include "obj/Loader.h"
#include "obj/LoaderFile.h"
#include "utl/Mem.h"
#include "utl/Str.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gLog;

// Loaded after a number of polls; each poll is logged and may take virtual time.
class StepLoader : public Loader {
public:
    // steps is the number of polls until IsLoaded turns true; with msPerStep at 0 the clock is
    // left alone.
    StepLoader(const char *path, int steps, bool front, int msPerStep = 0)
        : Loader(FilePath(path), front), mLeft(steps), mMs(msPerStep) {}
    virtual bool IsLoaded() { return mLeft <= 0; }
    virtual void PollLoading() {
        gLog.push_back(mPath.c_str());
        // Time moves just by this call, so the number of steps that fit in a period doesn't depend
        // on the machine.
        if (mMs) ClockAdvance(ClockMsToCycles(mMs));
        if (mLeft > 0) mLeft--;
    }

private:
    int mLeft;
    int mMs;
};

// Deletes itself on its last step, as proxy loaders do.
class SelfDeletingLoader : public StepLoader {
public:
    // gone must outlive the loader, which writes through it on its last step.
    SelfDeletingLoader(const char *path, bool *gone) : StepLoader(path, 1, true), mGone(gone) {}
    virtual void PollLoading() {
        StepLoader::PollLoading();
        *mGone = true;
        // Must stay last: mGone is a member, so the flag has to be set before the object goes.
        delete this;
    }

private:
    bool *mGone;
};

// The two factories differ in step count, 1 against 2, so the growth of gLog tells which one was
// used.
Loader *NewTiny(const FilePath &f, bool front) { return new StepLoader(f.c_str(), 1, front); }
Loader *NewNamed(const FilePath &f, bool front) { return new StepLoader(f.c_str(), 2, front); }

class LoadMgrTest : public testing::Test {
protected:
    void SetUp() override {
        DataInit();
        TheLoadMgr.Init();
        gLog.clear();
        // SetPeriod returns the period it replaces, kept here so that TearDown can put it back.
        mOldPeriod = TheLoadMgr.SetPeriod(10.0f);
    }
    void TearDown() override {
        // Left to the fixture's destructor, the loaders would go only after the check below and
        // after DataTerminate.
        mLoaders.clear();
        EXPECT_TRUE(TheLoadMgr.Loaders().empty());
        TheLoadMgr.SetPeriod(mOldPeriod);
        DataTerminate();
    }
    // The fixture owns the loader and the caller just borrows it. A loader that deletes itself
    // must not be made here, or it would be deleted twice.
    StepLoader *Make(const char *path, int steps, bool front = false, int ms = 0) {
        StepLoader *l = new StepLoader(path, steps, front, ms);
        mLoaders.emplace_back(l);
        return l;
    }
    // Executes the first node of the text, which must be a command. The result is taken before the
    // parsed array is released.
    DataNode Run(const char *text) {
        DataArray *a = DataReadString(text);
        DataNode r = a->Node(0).Command(a)->Execute();
        a->Release();
        return r;
    }
    std::vector<std::unique_ptr<Loader>> mLoaders;
    float mOldPeriod;
};

TEST_F(LoadMgrTest, PollRespectsThePeriod) {
    TheLoadMgr.Poll();
    EXPECT_TRUE(gLog.empty());

    // 3 ms a step against 10 ms: the step that passes the period is the last of the frame.
    Make("a.x", 100, false, 3);
    TheLoadMgr.Poll();
    // The steps end at 3, 6, 9 and 12 ms: at 9 there is still time left, so a fourth one runs.
    EXPECT_EQ(gLog.size(), 4u);

    gLog.clear();
    // The script call returns the old period. A period of 0 stops polling altogether.
    EXPECT_EQ(Run("{set_loader_period 0}").Float(), 10.0f);
    TheLoadMgr.Poll();
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(Run("{set_loader_period 25}").Float(), 0.0f);
    TheLoadMgr.Poll();
    // Eight steps end at 24 ms, still under 25, so a ninth runs and ends at 27.
    EXPECT_EQ(gLog.size(), 9u);

    // One step longer than the period still runs.
    gLog.clear();
    // a.x has had 13 of its 100 steps and would still be ahead of slow.x in the queue.
    mLoaders.clear();
    Make("slow.x", 100, false, 40);
    TheLoadMgr.Poll();
    EXPECT_EQ(gLog.size(), 1u);
}

TEST_F(LoadMgrTest, LoadersAreFinishedInQueueOrder) {
    StepLoader *a = Make("a.x", 2);
    StepLoader *b = Make("b.x", 1);
    // a is ahead of b, so waiting for b first takes both of a's steps.
    TheLoadMgr.PollUntilLoaded(b);
    std::vector<std::string> want = {"a.x", "a.x", "b.x"};
    EXPECT_EQ(gLog, want);
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_TRUE(TheLoadMgr.Loading().empty());
    // Loaded loaders stay known.
    EXPECT_EQ(TheLoadMgr.Loaders().size(), 2u);
    EXPECT_EQ(TheLoadMgr.Period(), 10.0f);

    gLog.clear();
    Make("c.x", 1);
    // Being added at the front puts d ahead of c, so the wait ends without polling c, which is the
    // one left in Loading.
    StepLoader *d = Make("d.x", 1, true);
    TheLoadMgr.PollUntilLoaded(d);
    EXPECT_EQ(gLog, std::vector<std::string>{"d.x"});
    EXPECT_EQ(TheLoadMgr.Loading().size(), 1u);
}

TEST_F(LoadMgrTest, ALoaderMayDeleteItselfWhileWaitedFor) {
    bool gone = false;
    Loader *l = new SelfDeletingLoader("self.x", &gone);
    // l dangles after this call, so what follows looks just at the flag and the manager's list.
    TheLoadMgr.PollUntilLoaded(l);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(TheLoadMgr.Loading().empty());

    gone = false;
    new SelfDeletingLoader("self2.x", &gone);
    TheLoadMgr.Poll();
    EXPECT_TRUE(gone);
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
}

TEST_F(LoadMgrTest, FactoriesByWholeNameThenExtension) {
    TheLoadMgr.RegisterFactory("tinyext", NewTiny);
    TheLoadMgr.RegisterFactory("special.tinyext", NewNamed);
    EXPECT_EQ(TheLoadMgr.AddLoader(FilePath(""), false), nullptr);
    EXPECT_EQ(TheLoadMgr.AddLoader(FilePath("x.unknownext"), false), nullptr);

    // Both factories fit this name; two logged polls show that the whole name won. They also show
    // that GetLoader, given true, finishes the load before it returns.
    Loader *named = TheLoadMgr.GetLoader(FilePath("special.tinyext"), true);
    ASSERT_NE(named, nullptr);
    mLoaders.emplace_back(named);
    EXPECT_EQ(gLog.size(), 2u);
    EXPECT_TRUE(named->IsLoaded());
    // Found again, not made again.
    EXPECT_EQ(TheLoadMgr.GetLoader(FilePath("special.tinyext"), true), named);
    EXPECT_EQ(gLog.size(), 2u);

    Loader *other = TheLoadMgr.GetLoader(FilePath("other.tinyext"), true);
    ASSERT_NE(other, nullptr);
    mLoaders.emplace_back(other);
    // One more poll, 2 + 1, so this name went by its extension.
    EXPECT_EQ(gLog.size(), 3u);

    CaptureDebug notes;
    // With false GetLoader only looks for an existing loader and stays silent, even for an
    // extension nobody registered.
    EXPECT_EQ(TheLoadMgr.GetLoader(FilePath("none.tinyext"), false), nullptr);
    EXPECT_EQ(TheLoadMgr.GetLoader(FilePath("x.unknownext"), false), nullptr);
    EXPECT_EQ(notes.Text(), "");
    EXPECT_EQ(TheLoadMgr.GetLoader(FilePath("x.unknownext"), true), nullptr);
    EXPECT_NE(notes.Text().find("Don't recognize file x.unknownext"), std::string::npos);
}

TEST_F(LoadMgrTest, EditModeIsMirroredInTheScript) {
    EXPECT_EQ(DataVariable("edit_mode")->Int(), 0);
    EXPECT_EQ(Run("{set_edit_mode 1}").Int(), 0);
    EXPECT_TRUE(TheLoadMgr.EditMode());
    EXPECT_EQ(DataVariable("edit_mode")->Int(), 1);
    // The first check of this test expects 0, so the global mode is put back.
    Run("{set_edit_mode 0}");
    EXPECT_FALSE(TheLoadMgr.EditMode());
}

TEST_F(LoadMgrTest, FileLoaderReadsWholeFiles) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/orv_loadmgr_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/tex.bmp";
    std::ofstream(path, std::ios::binary) << "0123456789";

    FileLoader *l = new FileLoader(FilePath(path.c_str()), path.c_str(), false);
    TheLoadMgr.PollUntilLoaded(l);
    ASSERT_TRUE(l->IsLoaded());
    ASSERT_EQ(l->Size(), 10);
    // The length is given, so no terminating zero is needed after the file's bytes.
    EXPECT_EQ(std::string((char *)l->Buffer(), 10), "0123456789");
    // Once loaded the buffer is the caller's.
    void *buf = l->Buffer();
    delete l;
    MemFree(buf);

    // Deleted while its read is in flight, it frees what it read into.
    delete new FileLoader(FilePath(path.c_str()), path.c_str(), false);

    CaptureDebug notes;
    std::string missing = std::string(dir) + "/missing.bmp";
    // The note comes from the constructor, so the capture has to be in place before it. A missing
    // file counts as loaded at once, with no size and no buffer.
    FileLoader *none = new FileLoader(FilePath(missing.c_str()), missing.c_str(), false);
    EXPECT_TRUE(none->IsLoaded());
    EXPECT_EQ(none->Size(), 0);
    EXPECT_EQ(none->Buffer(), nullptr);
    EXPECT_NE(notes.Text().find("Could not load: " + missing), std::string::npos);
    delete none;
    std::filesystem::remove_all(dir);
}

}
