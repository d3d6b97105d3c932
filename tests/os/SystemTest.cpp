/*
 * Tests the system's start-up, frame poll and shutdown, then its configuration lookups, language
 * choice, platform symbols and clock. The start-up tests run through EXPECT_FRESH, which gives
 * each body a child process; the body notes what is wrong in a Problems object, and RunFresh turns
 * that into the child's stderr text and exit code. The later tests need no full start-up, so they
 * run in the test process on fixtures that install a small configuration tree or set the virtual
 * clock, and put the console settings back afterwards.
 */
#include "utl/Rand.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "obj/AutoTimer.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/Frame.h"
#include "os/HostToolChild.h"
#include "os/Platform.h"
#include "os/PlatformDateTime.h"
#include "os/PlatformLanguage.h"
#include "os/System.h"
#include "os/ThreadCall.h"
#include "platform/ee/CdvdControl.h"
#include "platform/ee/ClockControl.h"
#include "platform/ee/KernelControl.h"
#include "platform/ee/ScfControl.h"
#include "platform/gs/GsVideo.h"
#include "platform/host/HostIoControl.h"
#include "platform/iop/IopBootControl.h"
#include "platform/iop/IopModulesControl.h"
#include "platform/ClockTestSupport.h"
#include "support/Failure.h"
#include "obj/Locale.h"
#include "utl/Mem.h"
#include "utl/Option.h"
#include "utl/Str.h"
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What a test run in a process of its own found wrong, one line per problem.
class Problems {
public:
    // A failed gtest expectation inside a death test's child does not reach the parent, so the
    // bodies report here instead. A failed check does not stop the body, and one run can list
    // several problems.
    void Check(bool ok, const std::string &what) {
        if (!ok) mText += what + "\n";
    }
    void Same(const std::string &got, const std::string &want, const std::string &what) {
        if (got != want) mText += what + ": got [" + got + "], wanted [" + want + "]\n";
    }
    // Empty text means success; RunFresh derives the exit code from it.
    const std::string &Text() const { return mText; }

private:
    std::string mText;
};

// The system starts once per process and its shutdown frees the symbol table, so each start-up
// runs in a process of its own; the body answers what went wrong.
void RunFresh(const std::function<void(Problems &)> &body) {
    Problems p;
    String out;
    // Debug output is collected so that an unexpected exit can be reported along with what was
    // printed before it.
    TheDebug.SetReflect(&out);
    try {
        body(p);
    } catch (const DebugExit &e) {
        p.Check(false, "unexpected exit " + std::to_string(e.Code()) + ": " + out.c_str());
    } catch (const DebugFailure &f) {
        p.Check(false, std::string("unexpected failure: ") + f.what());
    }
    fputs(p.Text().c_str(), stderr);
    fflush(stderr);
    // _exit skips static destructors and exit handlers, which would otherwise run against a system
    // that may be half shut down. It flushes no streams either, hence the fflush before it.
    _exit(p.Text().empty() ? 0 : 1);
}

// The "threadsafe" style starts the test program anew for the child, so no state of earlier tests
// leaks in. The pattern "^$" demands an empty stderr, and on failure gtest shows the problem lines
// found there. The variadic parameter lets a lambda body contain commas.
#define EXPECT_FRESH(...)                                                     \
    do {                                                                      \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                       \
        EXPECT_EXIT(RunFresh(__VA_ARGS__), testing::ExitedWithCode(0), "^$"); \
    } while (0)

// Creates the missing parent folders first, as an ofstream does not make them.
void Write(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// A data folder of the test's own, the working folder while the body runs.
std::string EnterDataFolder(const char *name) {
    // The process number is that of the child, so start-up tests running side by side do not share
    // a folder.
    std::string dir = "/tmp/orv_system_" + std::string(name) + "_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    return dir;
}

const char kTestConfig[] =
    "#define LANGUAGES ((eng fre))\n"
    "(system\n"
    "   (main_dir 64 1024)\n"
    "   (language (remap (eng fre)) (force ''))\n"
    "   (iop_modules (\"iop/sio2man.irx\") (\"iop/nosuch.irx\") (\"iop/mcserv.irx\" 0) (\"iop/padman.irx\" \"a\"))\n"
    "   (multitap (disable 0)) (keyboard (disable 0))\n"
    "   (init {set $init_ran {+ 1 $init_ran}} {set $seen_cfg {size $syscfg}}))\n"
    "(joypad (disable 0) (deadzone 20) (threshold 0.5) (hold_ms 500) (repeat_ms 100) (ignore)\n"
    "   (controllers (zb_guitar (detect (type 2) (stick 0 X -1.0))) (pad (detect))))\n"
    "(mem (check_consistency 0) (enable_tracking 0) (disable_mgr 0) (ps2_clamp_32 0) (track_stl 0)\n"
    "   (pool (big_hunk 65536)) (arena_size 8388608) (heaps (main (size 6291456))))\n"
    "(objects)\n"
    "(disable_cheats 0) (quick_cheats (left) (right) (keyboard)) (long_cheats)\n"
    "(math (sin_table_size 16) (bsp_pos_tol 0.01) (bsp_dir_tol 0.9) (bsp_max_depth 8)\n"
    "   (bsp_max_candidates 8) (bsp_check_scale 1))\n"
    "(timer frame (budget 16.5) poll)\n"
    "(locale \"eng/words.dta\")\n"
    "(deep (one (two (three (four 4)))))\n"
    "#ifdef 2DBUG\n(debug_macro 1)\n#endif\n"
    "#ifdef QV_EE\n#ifdef _SHIP\n(ship_macro 1)\n#endif\n#endif\n"
    "#ifdef EXTRA\n(extra_macro 1)\n#endif\n";

// The same key has a different text in each language, so the string that TheLocale returns tells
// which file was loaded.
void WriteTestData() {
    Write("config/test.dta", kTestConfig);
    Write("config/eng/words.dta", "(hello \"Hello\")\n");
    Write("config/fre/words.dta", "(hello \"Bonjour\")\n");
}

std::vector<std::string> gExitOrder;
// Together with EarlyExit this notes both the order of the exit callbacks and whether the system
// was still up when each one ran.
void LateExit() { gExitOrder.push_back(SystemInitialized() ? "late, system up" : "late, system down"); }
void EarlyExit() { gExitOrder.push_back(SystemInitialized() ? "early, system up" : "early, system down"); }

std::vector<std::string> gCalls;
int WorkerCall() { return 7; }
// The "?" marks a result delivered while the system was not up, which makes the comparison with
// "done 7" fail.
void WorkerDone(int result) { gCalls.push_back("done " + std::to_string(result) + (SystemInitialized() ? "" : "?")); }

// The system's part of a frame, then a field's wait in which the worker thread runs.
void Frame() {
    SystemPoll();
    // The sleep gives up the processor for one NTSC field. Without it the worker would get no time
    // between the polls, and its result could not be delivered.
    EeSleepCycles(GsFieldCycles(kGsVideoNtsc, 1));
}

TEST(SystemInitTest, StartsFromTheConfigurationAndShutsDownThroughTheExitCallbacks) {
    EXPECT_FRESH([](Problems &p) {
        std::string dir = EnterDataFolder("init");
        WriteTestData();
        // The console's clock: 2006-03-04 05:06:07 UTC when the machine started.
        CdvdSetVirtualStart(1141448767 - (time_t)(ClockCycles() / kEeClockHz));
        IopSetBusyAnswers(3, 2);
        // Added before SystemInit, so it runs after the system's own shutdown: callbacks run from
        // the last added to the first. LateExit is added after SystemInit and therefore still
        // finds the system up.
        TheDebug.AddExitCallback(EarlyExit);
        bool flag = false;
        // The option has to be registered before SystemInit, which goes through the arguments. It
        // removes "-define", its value and "-test_flag", leaving just the program name.
        SystemOptions().AddBool("test_flag", flag, true);
        char *argv[] = {(char *)"prog", (char *)"-define", (char *)"EXTRA", (char *)"-test_flag"};
        SystemInit(4, argv, "config/test.dta");
        TheDebug.AddExitCallback(LateExit);

        p.Check(SystemInitialized(), "initialised");
        p.Check(flag, "the option processor ran");
        p.Check(gSystemArgs.size() == 1 && std::string(gSystemArgs[0]) == "prog", "options consumed");
        // The configuration, its macros and its script.
        DataArray *root = SystemConfig();
#ifdef ORV_DEBUG
        // The two builds define opposite macros: a debug build sees debug_macro and no ship_macro,
        // the other build the reverse.
        p.Check(root->FindArray(Symbol("debug_macro"), false) && !root->FindArray(Symbol("ship_macro"), false),
                "2DBUG defined");
#else
        p.Check(!root->FindArray(Symbol("debug_macro"), false) && root->FindArray(Symbol("ship_macro"), false),
                "QV_EE and _SHIP defined");
#endif
        p.Check(root->FindArray(Symbol("extra_macro"), false) != nullptr, "the -define macro defined");
        // An array found by key keeps that key as node 0, so (three (four 4)) has the size 2.
        p.Same(std::to_string(SystemConfig(Symbol("deep"), Symbol("one"), Symbol("two"), Symbol("three"))->Size()),
               "2", "four keys");
        // The script adds 1 to a variable that starts out unset, so a second run would leave 2.
        p.Same(std::to_string(DataVariable(Symbol("init_ran"))->Int()), "1", "init script ran once");
        // The script stored the size of $syscfg. The sizes can agree only if the variable already
        // held the whole configuration when the script ran.
        p.Check(DataVariable(Symbol("seen_cfg"))->Int() == SystemConfig()->Size(), "syscfg set before init");
        // The services, in the order they need each other.
        p.Same(std::to_string(IopRebootCount()), "1", "one reboot, retried until accepted");
        p.Same(IopRebootImage(), "host0:iop/ioprp300.img", "reboot image");
        // The section lists four modules but three attempts are expected: sio2man, nosuch and
        // padman. The mcserv entry, with its 0, is not among them.
        const std::vector<IopLoadRecord> &loads = IopLoadRecords();
        p.Same(std::to_string(loads.size()), "3", "modules tried after the reboot");
        // A wrong count is already reported above; the guard keeps the indexing below from running
        // past the records.
        if (loads.size() == 3) {
            p.Check(loads[0].result > 0 && loads[1].result < 0 && loads[2].result > 0, "the failing module is reported, the rest load");
            // The explicit length of 2 keeps the terminating zero in the comparison, since each
            // argument is passed with its terminator.
            p.Same(loads[2].args, std::string("a\0", 2), "module arguments");
        }
        ThreadParam self = {};
        ReferThreadStatus(GetThreadId(), &self);
        // In the EE kernel a larger number means a lower priority.
        p.Same(std::to_string(self.currentPriority), "2", "main thread lowered");
        p.Check(MemNumHeaps() == 1 || MemNumHeaps() == 0, "heaps from the mem section");
        p.Check(ObjectDir::sMainDir != nullptr, "main directory");
        // 16.5 has an exact float value, so comparing with == is sound here.
        p.Check(AutoTimer::GetTimer(Symbol("frame")) && AutoTimer::GetTimer(Symbol("frame"))->Budget() == 16.5f,
                "named timers");
        // Language: the console says eng, the configuration remaps it.
        p.Same(SystemLanguage().Str(), "fre", "remapped language");
        const char *hello = TheLocale.Localize(Symbol("hello"), false);
        p.Same(hello ? hello : "(none)", "Bonjour", "localised strings of the language");
        p.Same(std::to_string(DataVariable(Symbol("gfx_mode"))->Int()), "0", "graphics mode");
        p.Same(std::to_string(DataVariable(Symbol("app_child"))->Int()), "0", "no tool child");
        // The seed came from the clock's time of day: 05:06:07.
        Rand expected(7 + 60 * 6 + 3600 * 5);
        // The seed is 7 + 360 + 18000 = 18367. This must be the first number drawn since start-up,
        // because it is compared with the first one from a fresh generator; a draw added earlier
        // in the body would break the match.
        p.Same(std::to_string(RandomInt()), std::to_string(expected.Int()), "seed from the clock");
        DateTime now = {};
        GetDateAndTime(now);
        p.Same(std::to_string(now.mHour) + ":" + std::to_string(now.mMin), "5:6", "date and time");

        // One poll per frame delivers the worker's results.
        ThreadCall(WorkerCall, WorkerDone);
        // The worker runs in the wait at the end of a frame, so its result can be delivered by the
        // poll of a later frame at the earliest. Three frames leave room for that.
        for (int i = 0; i < 3; i++) Frame();
        p.Same(gCalls.size() == 1 ? gCalls[0] : "", "done 7", "worker call completed in a poll");
        // The tasks are the frame's, polled after its game: the system's poll leaves them.
        float seconds = TheTaskMgr.Seconds();
        // This Frame is the local one, with SystemPoll and a wait, and must leave the task time
        // alone. RunFrame below is the full frame and must move it on.
        Frame();
        p.Check(TheTaskMgr.Seconds() == seconds, "no task poll");
        RunFrame();
        p.Check(TheTaskMgr.Seconds() > seconds, "task poll");

        // The line in the message is that of the array searched, here the system section, not of
        // the key that is missing.
        p.Same(std::to_string(FailureText([] { SystemConfig(Symbol("system"), Symbol("nosuch")); }).find(
                   "Couldn't find 'nosuch' in array (file config/test.dta, line 2)") != std::string::npos),
               "1", "failure text of a missing key");
        try {
            // Exit runs the callbacks and then arrives here as a DebugExit exception, so the body
            // can go on and inspect what the shutdown left behind.
            TheDebug.Exit(0);
        } catch (const DebugExit &) {
        }
        p.Check(!SystemInitialized(), "terminated");
        // The symbol table is gone: no symbol is kept, and names are no longer localised.
        p.Check(SystemLanguage().Null(), "the language symbol let go");
        const char *name = "ui/eng/x.dta";
        // This compares pointers, not text: the path itself must come back, as the null buffer
        // leaves no room for a changed copy.
        p.Check(FileLocalize(name, nullptr) == name, "no language is applied after the shutdown");
        std::string order;
        for (const std::string &s : gExitOrder) order += s + "; ";
        p.Same(order, "late, system up; early, system down; ", "exit callbacks from the last added");
        p.Check(gSystemArgs.empty(), "arguments emptied");
        std::filesystem::remove_all(dir);
    });
}

TEST(SystemInitTest, HostConfigReadsTheConfigurationFromTheHostWhileFilesComeFromTheDisc) {
    EXPECT_FRESH([](Problems &p) {
        std::string dir = EnterDataFolder("hostcfg");
        WriteTestData();
        // The disc holds its archive header but no configuration.
        std::string disc = dir + "/disc";
        // An empty archive: version 3, no parts, one name byte, one empty slot, no files.
        Write(disc + "/gen/main.hdr", std::string("\3\0\0\0" "\0\0\0\0" "\0\0\0\0" "\1\0\0\0" "\0"
                                                  "\1\0\0\0" "\0\0\0\0" "\0\0\0\0", 29));
        HostIoSetDiscRoot(disc.c_str());
        CdvdSetDiskType(SCECdPS2DVD);
        // Scripts on the disc are in their cached form: this test's language needs none.
        std::string config = kTestConfig;
        // The searched text must match kTestConfig to the letter. If the locale line there
        // changes, find returns npos and replace throws out_of_range.
        config.replace(config.find("(locale \"eng/words.dta\")"), strlen("(locale \"eng/words.dta\")"), "(locale)");
        Write("config/host.dta", config);
        char *argv[] = {(char *)"prog", (char *)"-host_config"};
        SystemInit(2, argv, "config/host.dta");
        p.Check(gHostConfig, "host_config set");
        p.Check(UsingCD(), "files still come from the disc");
        p.Same(std::to_string(CdvdMediaMode()), std::to_string(SCECdDVD), "DVD media");
        // The switch covers the configuration and the modules alone: the reboot image still comes
        // from the disc, while the first module below loads from host0.
        p.Same(IopRebootImage(), "cdrom0:\\IOP\\IOPRP300.IMG;1", "reboot image from the disc");
        p.Check(!IopLoadRecords().empty() && IopLoadRecords()[0].path == "host0:iop/sio2man.irx",
                "modules from the host");
        char name[256];
        FileQualifiedFilename(name, sizeof(name), "config/other.dta");
        // A disc path gets the device prefix, capitals, backslashes and the ";1" version suffix of
        // ISO 9660 names.
        p.Same(name, "cdrom0:\\CONFIG\\OTHER.DTA;1", "later files from the disc");
        std::filesystem::remove_all(dir);
    });
}

TEST(SystemInitTest, ADiscWithoutItsArchiveHeaderFallsBackToHostFiles) {
    EXPECT_FRESH([](Problems &p) {
        std::string dir = EnterDataFolder("nodisc");
        WriteTestData();
        HostIoSetDiscRoot((dir + "/empty_disc").c_str());
        CdvdSetDiskType(SCECdPS2CD);
        // Runs this one step of the start-up alone, without a SystemInit. The folder empty_disc is
        // never created, so no header can be found, yet the disc type is still recognised as CD.
        IOPandCDInit();
        p.Check(!UsingCD(), "host files");
        p.Same(std::to_string(CdvdMediaMode()), std::to_string(SCECdCD), "CD media");
        std::filesystem::remove_all(dir);
    });
}

TEST(SystemInitTest, AConfigurationThatCannotBeReadFails) {
    EXPECT_FRESH([](Problems &p) {
        std::string dir = EnterDataFolder("nocfg");
        char *argv[] = {(char *)"prog"};
        // No test data is written, so the configuration file does not exist. A debug build stops
        // at an assertion, another build at the plain failure message, hence the two expected
        // texts.
        std::string text = FailureText([&] { SystemInit(1, argv, "config/missing.dta"); });
#ifdef ORV_DEBUG
        p.Check(text.find("Error: gSystemConfig") != std::string::npos, "assertion: " + text);
#else
        p.Check(text.find("No system configuration is loaded") != std::string::npos, "failure: " + text);
#endif
        std::filesystem::remove_all(dir);
    });
}

TEST(SystemInitTest, TheGamesConfigurationBootsPollsAndShutsDown) {
    EXPECT_FRESH([](Problems &p) {
        // Three parent steps lead from tests/os/SystemTest.cpp to the folder that holds tests,
        // where data lies beside it.
        std::string data = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data";
        p.Check(chdir(data.c_str()) == 0, "data folder " + data);
        String out;
        TheDebug.SetReflect(&out);
        // Taken before SystemInit, so the upper limit below also covers the start-up: five frames
        // wait five fields, and everything else together must take less than one more.
        uint64_t start = ClockCycles();
        char *argv[] = {(char *)"stageplay"};
        SystemInit(1, argv, "config/kt2.dta");
        for (int i = 0; i < 5; i++) Frame();
        uint64_t took = ClockCycles() - start;
        uint64_t field = GsFieldCycles(kGsVideoNtsc, 1);
        p.Check(took >= 5 * field && took < 6 * field, "frames in virtual time");
        p.Same(SystemLanguage().Str(), "eng", "language");
        p.Check(TheLocale.Table() && TheLocale.Table()->Size() > 0, "localised strings");
        int loaded = 0;
        // The comparison yields 0 or 1, so the sum counts the modules that loaded; it must equal
        // the number of records.
        for (const IopLoadRecord &r : IopLoadRecords()) loaded += r.result > 0;
        p.Same(std::to_string(loaded), std::to_string(IopLoadRecords().size()), "every listed module loads");
        p.Check(loaded > 0, "modules listed");
        p.Check(AutoTimer::GetTimer(Symbol("poll")) != nullptr, "timers");
#ifdef ORV_DEBUG
        p.Check(std::string(out.c_str()).find("System up (debug configuration)") != std::string::npos,
                "init script: " + std::string(out.c_str()));
#endif
        try {
            TheDebug.Exit(0);
        } catch (const DebugExit &) {
        }
        // This body redirected the debug output to its own String, which goes out of scope at the
        // end, so the pointer to it must be withdrawn first.
        TheDebug.SetReflect(nullptr);
        p.Check(!SystemInitialized(), "shut down");
    });
}

// The lookups and the language need only a configuration tree and the script core.
class SystemConfigTest : public testing::Test {
protected:
    void SetUp() override {
        DataInit();
        ScfSetDevelopment();
    }
    // The order matters: the configuration is detached first, then the trees are released, and the
    // script core that they were built with goes last.
    void TearDown() override {
        SetSystemConfig(nullptr);
        for (DataArray *a : mParsed) a->Release();
        DataTerminate();
        ScfSetDevelopment();
    }
    // The macro holds the array of languages as its node 0.
    void SetLanguages(const char *list) {
        // The parsed text is an outer array whose node 0 is the list, the same shape that the
        // doubled parentheses give in kTestConfig. The release gives up this function's reference;
        // the macro stays usable until it is cleared.
        DataArray *a = DataReadString(list);
        DataSetMacro(Symbol("LANGUAGES"), a);
        a->Release();
    }
    void Use(const char *text) {
        DataArray *a = DataReadString(text);
        // The trees are kept until TearDown, so a test may call Use repeatedly and the tree it
        // replaces remains valid.
        mParsed.push_back(a);
        SetSystemConfig(a);
    }
    std::vector<DataArray *> mParsed;
};

TEST_F(SystemConfigTest, LookupsWalkDownTheTreeAndEveryKeyIsRequired) {
    Use("(a (b (c (d 4)))) (x 1)");
    EXPECT_EQ(SystemConfig(Symbol("x"))->Int(1), 1);
    EXPECT_EQ(SystemConfig(Symbol("a"), Symbol("b"))->Size(), 2);
    EXPECT_EQ(SystemConfig(Symbol("a"), Symbol("b"), Symbol("c"))->Size(), 2);
    EXPECT_EQ(SystemConfig(Symbol("a"), Symbol("b"), Symbol("c"), Symbol("d"))->Int(1), 4);
    struct Case {
        std::function<void()> lookup;
        const char *text;
    } cases[] = {
        {[] { SystemConfig(Symbol("nope")); }, "Couldn't find 'nope' in array (file <unnamed>, line 1)"},
        {[] { SystemConfig(Symbol("a"), Symbol("nope")); }, "Couldn't find 'nope' in array (file <unnamed>, line 1)"},
        {[] { SystemConfig(Symbol("a"), Symbol("b"), Symbol("zz")); }, "Couldn't find 'zz'"},
        {[] { SystemConfig(Symbol("nope"), Symbol("b"), Symbol("c"), Symbol("d")); }, "Couldn't find 'nope'"},
    };
    // The message names the first key that is missing. In the last case that is 'nope', and the
    // keys after it no longer matter.
    for (const Case &c : cases) EXPECT_NE(FailureText(c.lookup).find(c.text), std::string::npos) << c.text;
    SetSystemConfig(nullptr);
    EXPECT_FAILS_WITH(SystemConfig(), "No system configuration is loaded");
}

TEST_F(SystemConfigTest, TheLanguageIsTheConsolesRemappedOrForced) {
    SetLanguages("(eng fre deu jpn)");
    struct Case {
        int console;
        const char *section;
        const char *language;
    } cases[] = {
        {SCE_ENGLISH_LANGUAGE, "(language)", "eng"},
        {SCE_GERMAN_LANGUAGE, "(language (remap (deu fre)))", "fre"},
        {SCE_ENGLISH_LANGUAGE, "(language (remap (deu fre)))", "eng"},
        {SCE_JAPANESE_LANGUAGE, "(language (force ''))", "jpn"},
        {SCE_JAPANESE_LANGUAGE, "(language (remap (jpn deu)) (force eng))", "eng"},
        {7, "(language)", "eng"},
    };
    for (const Case &c : cases) {
        std::string text = std::string("(system ") + c.section + ") (locale)";
        Use(text.c_str());
        // A retail console reports the language code given here. A remap applies only to the
        // language it names, so English stays eng under (deu fre). A forced language wins over a
        // remap, an empty one forces nothing, and code 7 ends as eng.
        ScfSetRetail(c.console, 0, false);
        LanguageInit();
        EXPECT_STREQ(SystemLanguage().Str(), c.language) << c.section << " console " << c.console;
    }
    // The macro belongs to the script core and not to the fixture's trees, so the test clears it
    // itself.
    DataSetMacro(Symbol("LANGUAGES"), nullptr);
}

TEST_F(SystemConfigTest, AMissingLanguageSectionFails) {
    Use("(system (main_dir 1 1))");
    EXPECT_FAILS_WITH(LanguageInit(), "Couldn't find 'language' in array");
}

TEST_F(SystemConfigTest, ADevelopmentKitTakesTheLanguageItIsAskedFor) {
    struct Case {
        const char *ask;
        const char *answer;
        int code;
    } cases[] = {{"jpn", "jpn", 0}, {"eng", "eng", 1}, {"fre", "fre", 2}, {"esl", "esl", 3},
                 {"deu", "deu", 4}, {"ita", "ita", 5}, {"xyz", "eng", 1}};
    for (const Case &c : cases) {
        EXPECT_STREQ(TrySetLanguage(Symbol(c.ask)).Str(), c.answer);
        // The record handed to the console is checked as well as the answer: "xyz" is not known,
        // so both fall back to English, "eng" and code 1.
        const sceScfT10kConfig &rec = ScfLastConfig();
        EXPECT_EQ(rec.language, c.code) << c.ask;
        EXPECT_EQ(rec.timeZone, -300);
        EXPECT_EQ(rec.setting3, 80);
    }
    ScfSetRetail(SCE_ITALIAN_LANGUAGE, 60, false);
    // Asked for French, a retail console set to Italian still answers "ita".
    EXPECT_STREQ(TrySetLanguage(Symbol("fre")).Str(), "ita") << "a retail console keeps its own";
}

TEST_F(SystemConfigTest, OnlySupportedLanguagesReloadTheStrings) {
    Use("(locale)");
    SetLanguages("(eng ita)");
    SetSystemLanguage(Symbol("ita"));
    EXPECT_STREQ(SystemLanguage().Str(), "ita");
    EXPECT_NE(TheLocale.Table(), nullptr);
    // The same language again reloads nothing.
    TheLocale.Terminate();
    // The strings were just dropped by hand, so a reload would bring a table back; the null table
    // below proves that none took place.
    SetSystemLanguage(Symbol("ita"));
    EXPECT_EQ(TheLocale.Table(), nullptr);
    String notes;
    // The previous output target is saved and put back, as notes is a local String.
    TextStream *old = TheDebug.Reflect();
    TheDebug.SetReflect(&notes);
    SetSystemLanguage(Symbol("klingon"));
    TheDebug.SetReflect(old);
    // An unsupported language leaves the current one in place and is reported in the debug output.
    EXPECT_STREQ(SystemLanguage().Str(), "ita");
    EXPECT_NE(std::string(notes.c_str()).find("Unsupported language: klingon"), std::string::npos);
    DataRegisterFunc(Symbol("system_language"), DataSystemLanguage);
    DataArray *call = DataReadString("{system_language}");
    EXPECT_STREQ(call->Node(0).Evaluate().Sym().Str(), "ita");
    call->Release();
    // Sets English again for the tests that follow. It comes before the macro is cleared because a
    // language is accepted only while LANGUAGES lists it.
    SetSystemLanguage(Symbol("eng"));
    DataSetMacro(Symbol("LANGUAGES"), nullptr);
}

TEST_F(SystemConfigTest, PlatformSymbolsAndTheGraphicsMode) {
    EXPECT_TRUE(PlatformSymbol(kPlatformNone).Null());
    EXPECT_STREQ(PlatformSymbol(kPlatformPS2).Str(), "ps2");
    EXPECT_STREQ(PlatformSymbol(kPlatformXBox).Str(), "xbox");
    EXPECT_STREQ(PlatformSymbol(kPlatformPC).Str(), "pc");
    // One value above the range and one below; both must fail with the same assertion.
    for (int outside : {9, -1}) EXPECT_FAILS_WITH(PlatformSymbol(outside), "Error: platform >= kPlatformNone");
    SetGfxMode(kGfxModeAlt);
    EXPECT_EQ(GetGfxMode(), kGfxModeAlt);
    EXPECT_EQ(DataVariable(Symbol("gfx_mode"))->Int(), 1);
    char buf[256];
    // The alternative graphics mode swaps the path's "og" folder for "ng"; the normal mode below
    // leaves the path as it is.
    EXPECT_STREQ(FileLocalize("ui/og/x.pexa", buf), "ui/ng/x.pexa");
    SetGfxMode(kGfxModeNormal);
    EXPECT_STREQ(FileLocalize("ui/og/x.pexa", buf), "ui/og/x.pexa");
}

class DateTimeTest : public testing::Test {
protected:
    void SetUp() override {
        // Whole seconds of machine time, so the clock reads exact dates.
        ClockAdvance(kEeClockHz - ClockCycles() % kEeClockHz);
        // -300 minutes puts the console five hours behind UTC.
        ScfSetRetail(SCE_ENGLISH_LANGUAGE, -300, false);
    }
    void TearDown() override {
        CdvdSetClockFails(false);
        ScfSetDevelopment();
    }
    // The virtual start is the moment the machine was switched on, so the seconds already run are
    // taken off. With 12 s on the clock the start is utc - 12, and the clock now reads utc.
    void StartAt(time_t utc) { CdvdSetVirtualStart(utc - (time_t)(ClockCycles() / kEeClockHz)); }
    static std::string Text(const DateTime &d) {
        // mYear counts from 1900 and mMonth from 0: 105 and 11 print as 2005-12.
        return MakeString("%04d-%02d-%02d %02d:%02d:%02d", d.mYear + 1900, d.mMonth + 1, d.mDay, d.mHour, d.mMin,
                          d.mSec);
    }
};

TEST_F(DateTimeTest, TheClockIsReadOnceAndMovedOnByTheTimer) {
    // 2005-12-31 23:30:00 UTC; the console is five hours behind.
    StartAt(1136071800);
    // The clock is read here and not again, so StartAt has to come first.
    DateTimeInit();
    DateTime d = {};
    GetDateAndTime(d);
    EXPECT_EQ(Text(d), "2005-12-31 18:30:00");
    struct Step {
        uint64_t seconds;
        const char *date;
    } steps[] = {{3600, "2005-12-31 19:30:00"}, {5 * 3600 + 59, "2006-01-01 00:30:59"}, {1, "2006-01-01 00:31:00"}};
    // The steps add up: 18:30 plus one hour is 19:30, and five hours and 59 seconds more cross
    // midnight into the new year, which tests the carry through day, month and year.
    for (const Step &s : steps) {
        // Polled each second of the way, as each frame polls it.
        for (uint64_t i = 0; i < s.seconds; i++) {
            ClockAdvance(kEeClockHz);
            DateTimePoll();
        }
        GetDateAndTime(d);
        EXPECT_EQ(Text(d), s.date);
    }
}

TEST_F(DateTimeTest, WithoutAClockTheDateStartsAtTheEpoch) {
    CdvdSetClockFails(true);
    DateTimeInit();
    for (int i = 0; i < 9; i++) {
        ClockAdvance(10 * kEeClockHz);
        DateTimePoll();
    }
    DateTime d = {};
    GetDateAndTime(d);
    // Nine steps of 10 s make 90 s, or 00:01:30. The zone of -300 minutes is not applied to this
    // fallback; with it the date would fall in 1969.
    EXPECT_EQ(Text(d), "1970-01-01 00:01:30");
}

} // namespace
