/*
 * Tests the Debug service: failures, try regions, exit callbacks, modal reports, the log file,
 * assertions and stack traces. Most tests use the fixture's own Debug object, whose output goes to
 * mOut and whose exits arrive as a DebugExit exception, so a fatal failure can be checked as an
 * exit code. The callbacks are plain functions, so they reach that object through gDebug and leave
 * their traces in gModalCalls and gEvents, which setup clears. The last test ends a real process
 * in a child.
 */
#include "os/Debug.h"
#include "os/System.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/TextStream.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Keeps a copy of the text, because the pointer given to a callback belongs to the caller's
// buffer.
struct ModalCall {
    bool fail;
    std::string text;
};

std::vector<ModalCall> gModalCalls;
std::vector<std::string> gEvents;
// Points at the fixture's object while a test runs and is null between tests.
Debug *gDebug = nullptr;

void RecordModal(bool &fail, char *text) { gModalCalls.push_back({fail, text}); }

// Turns a failure into a notification, and tries to fail again while the report is shown.
void SoftenModal(bool &fail, char *text) {
    gModalCalls.push_back({fail, text});
    // This nested failure has to be dropped: were it reported, the callback would be entered
    // again.
    gDebug->Fail("failure inside the report");
    // Clearing the flag is what makes the outer Fail return instead of ending the program.
    fail = false;
}

void ExitA() { gEvents.push_back("A"); }
// Changes the callback list while an exit is running through it.
void ExitB() {
    gEvents.push_back("B");
    gDebug->RemoveExitCallback(ExitA);
    gDebug->AddExitCallback(ExitA);
}
void ExitC() { gEvents.push_back("C"); }

// Binary mode keeps the "\r\n" line ends of the log visible to the test.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string TempPath(const char *name) {
    return testing::TempDir() + "debugtest_" + std::to_string(getpid()) + "_" + name;
}

class DebugTest : public testing::Test {
protected:
    void SetUp() override {
        mSavedArgs = gSystemArgs;
        gSystemArgs = {"prog"};
        gModalCalls.clear();
        gEvents.clear();
        gDebug = &mDebug;
        mDebug.SetReflect(&mOut);
    }
    void TearDown() override {
        gSystemArgs = mSavedArgs;
        gDebug = nullptr;
    }
    void InitWith(std::vector<const char *> args) {
        gSystemArgs = args;
        mDebug.Init();
    }
    // Gives -1 when the work returns without exiting, so a failure that did not end the program
    // cannot pass for an exit code.
    int ExitCodeOf(void (*work)(Debug &)) {
        try {
            work(mDebug);
        } catch (const DebugExit &e) {
            return e.Code();
        }
        return -1;
    }

    std::vector<const char *> mSavedArgs;
    // Declared before mDebug and so destroyed after it; the stream outlives the object that writes
    // to it.
    TextCapture mOut;
    Debug mDebug;
};

TEST_F(DebugTest, FailInsideTryRegionHandsBackTextAndDropsOneLevel) {
    mDebug.SetModalCallback(RecordModal);
    mDebug.SetTry(true);
    mDebug.SetTry(true);
    try {
        // Fail leaves by an exception and closes one level, so the count goes from 2 to 1 and no
        // modal report is shown.
        mDebug.Fail("bad thing");
        ADD_FAILURE() << "Fail returned inside a try region";
    } catch (const DebugFailure &f) {
        EXPECT_STREQ(f.what(), "bad thing");
    }
    EXPECT_EQ(mDebug.TryCount(), 1);
    EXPECT_TRUE(gModalCalls.empty());

    // Closing more regions than were opened leaves no phantom region behind.
    mDebug.SetTry(false);
    // The count is already 0 here and must stay there. Had it gone below, a later SetTry(true)
    // would not open a region.
    mDebug.SetTry(false);
    EXPECT_EQ(mDebug.TryCount(), 0);
    EXPECT_EQ(ExitCodeOf([](Debug &d) { d.Fail("now fatal"); }), 1);
}

TEST_F(DebugTest, DebugTryCatchesTheInnermostRegion) {
    std::string inner, outer;
    bool outerOk = DebugTry(
        [&] {
            // The inner failure ends only the inner region: the count drops from 2 to 1, and the
            // outer call still succeeds with an empty text.
            EXPECT_FALSE(DebugTry([] { TheDebug.Fail("inner failure"); }, &inner));
            EXPECT_EQ(TheDebug.TryCount(), 1);
        },
        &outer);
    EXPECT_TRUE(outerOk);
    EXPECT_EQ(inner, "inner failure");
    EXPECT_EQ(outer, "");
    EXPECT_EQ(TheDebug.TryCount(), 0);

    // The inner region that succeeds must close only its own level, or the failure after it would
    // be fatal.
    EXPECT_FALSE(DebugTry([&] { DebugTry([] {}); TheDebug.Fail("outer failure"); }, &outer));
    EXPECT_EQ(outer, "outer failure");
    EXPECT_EQ(TheDebug.TryCount(), 0);
}

TEST_F(DebugTest, NoTryMakesFailuresInsideTryRegionsFatal) {
    InitWith({"prog", "-no_try"});
    // Init takes the option it knows out of the arguments.
    EXPECT_EQ(gSystemArgs, std::vector<const char *>{"prog"});
    mDebug.SetModalCallback(RecordModal);
    mDebug.SetTry(true);
    EXPECT_EQ(mDebug.TryCount(), 0);
    EXPECT_EQ(ExitCodeOf([](Debug &d) { d.Fail("boom"); }), 1);
    ASSERT_EQ(gModalCalls.size(), 1u);
    EXPECT_TRUE(gModalCalls[0].fail);
    // A search from the back limited to position 0 is a test for "begins with"; debug builds add a
    // stack trace after the message.
    EXPECT_EQ(gModalCalls[0].text.rfind("boom", 0), 0u);

    // The intercepted exit leaves the service able to report the next failure.
    EXPECT_EQ(ExitCodeOf([](Debug &d) { d.Fail("again"); }), 1);
    EXPECT_EQ(gModalCalls.size(), 2u);
}

TEST_F(DebugTest, ExitRunsCallbacksLastAddedFirstAndEmptiesTheList) {
    mDebug.AddExitCallback(ExitA);
    mDebug.AddExitCallback(ExitB);
    mDebug.AddExitCallback(ExitC);
    // ExitB removes and re-adds ExitA while the list runs: the run is not disturbed.
    EXPECT_EQ(ExitCodeOf([](Debug &d) { d.Exit(7); }), 7);
    // A runs once although B took it out and added it again, and nothing is left for the next
    // exit.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"C", "B", "A"}));

    gEvents.clear();
    EXPECT_EQ(ExitCodeOf([](Debug &d) { d.Exit(0); }), 0);
    EXPECT_TRUE(gEvents.empty());

    // Outside an exit, removal takes every entry equal to the function.
    mDebug.AddExitCallback(ExitA);
    mDebug.AddExitCallback(ExitC);
    mDebug.AddExitCallback(ExitA);
    // The list is A, C, A at this point; both A entries go, so the exit runs C alone.
    mDebug.RemoveExitCallback(ExitA);
    EXPECT_EQ(ExitCodeOf([](Debug &d) { d.Exit(2); }), 2);
    EXPECT_EQ(gEvents, std::vector<std::string>{"C"});
}

TEST_F(DebugTest, ModalCallbackThatClearsFailTurnsFailureIntoNotification) {
    mDebug.SetModalCallback(SoftenModal);
    mDebug.Fail("recoverable");
    ASSERT_EQ(gModalCalls.size(), 1u) << "a failure inside the report must be dropped";
    EXPECT_TRUE(gModalCalls[0].fail);
    EXPECT_EQ(gModalCalls[0].text.rfind("recoverable", 0), 0u);
#ifdef ORV_DEBUG
    EXPECT_NE(gModalCalls[0].text.find("\n\nStack Trace"), std::string::npos);
#endif

    // The service is not left "failing": the next failure is reported too.
    mDebug.Fail("second");
    EXPECT_EQ(gModalCalls.size(), 2u);

    mDebug.SetModalCallback(RecordModal);
    mDebug.Notify("just so you know");
    ASSERT_EQ(gModalCalls.size(), 3u);
    EXPECT_FALSE(gModalCalls[2].fail);
    // A notification carries the bare message, so the whole text can be compared, unlike a
    // failure's.
    EXPECT_EQ(gModalCalls[2].text, "just so you know");
}

TEST_F(DebugTest, NoModalPrintsReportsAndRefusesCallbacks) {
    InitWith({"prog", "-no_modal"});
    // With the option set the callback is not installed, and reports are printed with a prefix
    // that tells their kind.
    EXPECT_EQ(mDebug.SetModalCallback(RecordModal), nullptr);
    mDebug.Notify("hello");
    EXPECT_EQ(mOut.mText, "NOTIFY: hello\n");
    EXPECT_TRUE(gModalCalls.empty());

    mOut.mText.clear();
    EXPECT_EQ(ExitCodeOf([](Debug &d) { d.Fail("bad"); }), 1);
    EXPECT_EQ(mOut.mText.rfind("FAIL: bad", 0), 0u) << mOut.mText;
    EXPECT_EQ(mOut.mText.back(), '\n');
#ifdef ORV_DEBUG
    EXPECT_NE(mOut.mText.find("\n\nStack Trace"), std::string::npos);
#endif
}

TEST_F(DebugTest, ReportsLongerThanTheBufferAreCut) {
    mDebug.SetModalCallback(RecordModal);
    std::string huge(10000, 'x');
    mDebug.Notify(huge.c_str());
    ASSERT_EQ(gModalCalls.size(), 1u);
    // A report is cut so that kCallbackRoom characters stay free for a callback to add text in the
    // same buffer, with one more for the terminator.
    const size_t limit = Debug::kTextSize - Debug::kCallbackRoom - 1;
    EXPECT_EQ(gModalCalls[0].text, huge.substr(0, limit));

    mDebug.SetModalCallback(SoftenModal);
    mDebug.Fail(huge.c_str());
    ASSERT_EQ(gModalCalls.size(), 2u);
    // For a failure the message alone uses up the limit, so the total stays the same in debug
    // builds too.
    EXPECT_EQ(gModalCalls[1].text.size(), limit);
}

TEST_F(DebugTest, DefaultModalEndsTheTextByKind) {
    struct Case {
        bool fail;
        const char *expected;
    } cases[] = {
        {true, "boom\n\n-- Program ended --\n\n"},
        {false, "boom\n\n-- Press any button to continue --\n\n"},
    };
    TextCapture out;
    TextStream *saved = TheDebug.Reflect();
    TheDebug.SetReflect(&out);
    for (const Case &c : cases) {
        out.mText.clear();
        // DebugModal adds its ending to the text in place, so it needs a buffer of the full
        // kTextSize.
        char text[Debug::kTextSize] = "boom";
        bool fail = c.fail;
        DebugModal(fail, text);
        EXPECT_EQ(out.mText, c.expected);
    }
    // A full buffer stays terminated inside its size.
    char full[Debug::kTextSize + 1];
    memset(full, 'y', sizeof(full));
    full[Debug::kTextSize - 1] = '\0';
    full[Debug::kTextSize] = 'Z';
    bool fail = true;
    DebugModal(fail, full);
    EXPECT_EQ(full[Debug::kTextSize], 'Z');
    EXPECT_EQ(strlen(full), (size_t)Debug::kTextSize - 1);
    TheDebug.SetReflect(saved);
}

TEST_F(DebugTest, LogTakesTheOutputWhileOpen) {
    std::string path = TempPath("log.txt");
    // The path is read as the option's value, and both words leave the arguments.
    InitWith({"prog", "-log", path.c_str()});
    EXPECT_EQ(gSystemArgs, std::vector<const char *>{"prog"});
    mDebug.Print("one\ntwo");
    // Opened from the command line, the log is flushed after every print.
    EXPECT_EQ(ReadFile(path), "one\r\ntwo");
    // While the log is open the text goes to the file instead of the reflect stream, not to both.
    EXPECT_EQ(mOut.mText, "");

    mDebug.StopLog();
    mDebug.Print("after");
    EXPECT_EQ(mOut.mText, "after");
    EXPECT_EQ(ReadFile(path), "one\r\ntwo");
    remove(path.c_str());
}

TEST_F(DebugTest, LogThatCannotOpenIsNotifiedAndStaysOff) {
    mDebug.SetModalCallback(RecordModal);
    const char *path = "/nonexistent-dir/sub/x.log";
    mDebug.StartLog(path, true);
    ASSERT_EQ(gModalCalls.size(), 1u);
    EXPECT_FALSE(gModalCalls[0].fail);
    // A log that does not open is a notification and not a failure, so the program runs on with
    // its usual output.
    EXPECT_EQ(gModalCalls[0].text, std::string("Couldn't open log ") + path);
    mDebug.Print("still here");
    EXPECT_EQ(mOut.mText, "still here");
}

// A log whose file cannot take its text (a full disc) hands the text back to the console, says
// so, and the program's exit status shows it.
TEST_F(DebugTest, ALogThatCannotBeWrittenHandsItsTextBack) {
    mDebug.SetModalCallback(RecordModal);
    // With flushing the write error can show at the first print; without it the text may sit in a
    // buffer until the log stops. Both ways must give the same outcome.
    for (bool flush : {false, true}) {
        SCOPED_TRACE(flush);
        gModalCalls.clear();
        mOut.mText.clear();
        mDebug.StartLog("/dev/full", flush);
        mDebug.Print("first line\n");
        mDebug.Print("second\n");
        mDebug.StopLog();
        EXPECT_NE(mOut.mText.find("first line\nsecond\n"), std::string::npos) << mOut.mText;
        EXPECT_TRUE(mDebug.LogLost());
        bool told = false;
        // Other reports may have been recorded as well, so the message is searched for and not
        // expected at a fixed place.
        for (const ModalCall &c : gModalCalls) told = told || c.text == "Couldn't write log /dev/full";
        EXPECT_TRUE(told);
        mDebug.Print("after");
        EXPECT_EQ(mOut.mText.substr(mOut.mText.size() - 5), "after");
    }
    // A report larger than the file layer's buffer: nothing of it is lost either.
    mOut.mText.clear();
    mDebug.StartLog("/dev/full", false);
    std::string line(100, 'x');
    // 400 lines of 102 to 104 characters make 41490 bytes. The lines looked for below include the
    // first and the last.
    for (int i = 0; i < 400; i++) mDebug.Print((line + std::to_string(i) + "\n").c_str());
    mDebug.StopLog();
    for (int i : {0, 163, 399}) EXPECT_NE(mOut.mText.find(line + std::to_string(i) + "\n"), std::string::npos) << i;
    // An exit asked for with 0 ends with 1 because log text was lost.
    EXPECT_EQ(ExitCodeOf([](Debug &d) { d.Exit(0); }), 1);
}

TEST_F(DebugTest, AssertionsReportFileLineAndCondition) {
    // The assertion has to stay on the line directly after this one, or the expected line number
    // is wrong. The same holds for the second use further down.
    int line = __LINE__ + 1;
    std::string text = FailureText([] { ORV_ASSERT(1 + 1 == 3); });
#ifdef ORV_DEBUG
    EXPECT_EQ(text, "File: DebugTest.cpp Line: " + std::to_string(line) + " Error: 1 + 1 == 3\n");
#else
    EXPECT_EQ(text, "");
#endif
    EXPECT_EQ(FailureText([] { ORV_ASSERT(2 + 2 == 4); }), "");

    // The always-on check reports the same way in every configuration and gives false.
    bool result = true;
    line = __LINE__ + 1;
    text = FailureText([&] { result = ORV_CHECK(gSystemArgs.size() > 5); });
    EXPECT_EQ(text, "File: DebugTest.cpp Line: " + std::to_string(line) +
                        " Error: gSystemArgs.size() > 5\n");
    // A check that holds gives true and leaves the try region without a failure.
    EXPECT_TRUE(DebugTry([&] { result = ORV_CHECK(!gSystemArgs.empty()); }));
    EXPECT_TRUE(result);
}

TEST(FileNameOnlyTest, StripsTheDirectory) {
    struct Case {
        const char *path;
        const char *name;
    } cases[] = {
        {"/a/b/c.cpp", "c.cpp"}, {"c.cpp", "c.cpp"}, {"a\\b\\c.cpp", "c.cpp"},
        {"dir/", ""},            {"", ""},
    };
    // Both kinds of slash separate directories, and a path that ends in one gives an empty name.
    for (const Case &c : cases) EXPECT_STREQ(FileNameOnly(c.path), c.name) << c.path;
}

TEST(AppendTextTest, NeverWritesPastTheBuffer) {
    char buf[8] = "ab";
    // Eight bytes hold seven characters and the terminator, so "ab" takes only "cdefg". The second
    // call finds no room and changes nothing.
    AppendText(buf, 8, "cdefghijk");
    EXPECT_STREQ(buf, "abcdefg");
    AppendText(buf, 8, "more");
    EXPECT_STREQ(buf, "abcdefg");
}

__attribute__((noinline)) void TraceInto(unsigned long *out, int max) { getStackTrace(out, max); }
// Both helpers are kept out of line so that the trace has frames to find. The empty asm after the
// call stops it from becoming a tail call, which would remove this function's frame.
__attribute__((noinline)) void TraceDeeper(unsigned long *out, int max) {
    TraceInto(out, max);
    asm volatile("");
}

TEST(StackTraceTest, WritesAtMostMaxMinusOneSitesAndAZero) {
    for (int max : {1, 2, 3}) {
        // One element more than max, filled with a marker, shows whether anything is written past
        // the end. With max 1 there is room for the closing zero only.
        std::vector<unsigned long> out(max + 1, 0xdeadUL);
        TraceDeeper(out.data(), max);
        for (int i = 0; i < max - 1; i++) EXPECT_NE(out[i], 0u) << "max " << max << " entry " << i;
        EXPECT_EQ(out[max - 1], 0u) << "max " << max;
        EXPECT_EQ(out[max], 0xdeadUL) << "max " << max;
    }
    unsigned long all[50];
    TraceDeeper(all, 50);
    int n = 0;
    while (n < 50 && all[n]) n++;
    // With 50 entries the trace ends by itself, so the zero comes before the array is full.
    EXPECT_GT(n, 1);
    EXPECT_LT(n, 50);
}

TEST(StackTraceTest, AppendsOneLinePerFrame) {
    char buf[Debug::kTextSize] = "msg";
    AppendStackTrace(buf, sizeof(buf));
    std::string text = buf;
    ASSERT_EQ(text.rfind("msg\n\nStack Trace\n   ", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');

    char small[33];
    // The buffer is said to be 32 bytes long, and the byte behind it is the guard. The trace is
    // longer than that, so it is cut at 31 characters and a terminator.
    memset(small, 'Z', sizeof(small));
    small[0] = '\0';
    AppendStackTrace(small, 32);
    EXPECT_EQ(small[32], 'Z');
    EXPECT_EQ(strlen(small), 31u);
}

// Writes to stderr because the exit test matches its pattern against what the child process prints
// there.
void SayBye() { fprintf(stderr, "bye from exit callback\n"); }

TEST(DebugDeathTest, ExitEndsTheProcessWithItsCodeAfterTheCallbacks) {
    // The statement runs in a child process, so the real exit, the changed exit mode and the added
    // callback do not touch the tests in this one.
    EXPECT_EXIT(
        {
            Debug::SetExitThrows(false);
            TheDebug.AddExitCallback(SayBye);
            TheDebug.Exit(3);
        },
        testing::ExitedWithCode(3), "bye from exit callback");
}

} // namespace
