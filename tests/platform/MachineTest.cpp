/*
 * Checks that one PowerOn undoes changes made to many devices, that faults raised in different
 * parts arrive at a single hook, that StartOutputs removes its own options from the command line,
 * and that the flag for a person at the pads follows the list of pad sources. The machine is one
 * shared object behind TheMachine(), so the fixture powers it on before and after each test and
 * lends it a recording hook meanwhile. The hook fills gFaults, which the tests read once they have
 * acted. Three of the tests walk a table of cases, with lambdas where a case needs its own action.
 */
#include "platform/Machine.h"
#include "platform/ee/CdvdControl.h"
#include "platform/ee/ClockControl.h"
#include "platform/ee/Kernel.h"
#include "platform/ee/ScfControl.h"
#include "platform/ee/Timer0.h"
#include "platform/facekit/FaceFx.h"
#include "platform/gs/Gif.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/Regs.h"
#include "platform/gs/Vif.h"
#include "platform/kbd/KbdDevice.h"
#include "platform/mc/McDevice.h"
#include "platform/pad/Pad.h"
#include "platform/pad/PadDevice.h"
#include "platform/sif/SifRpc.h"
#include "platform/spu2/Spu2.h"
#include "platform/vu1/Vu1.h"
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gFaults;
// The hook gets the text and no context argument, so the list has to be global. Each text is
// copied into a std::string and does not depend on the caller's buffer.
void RecordFault(const char *text) { gFaults.push_back(text); }

class MachineTest : public testing::Test {
protected:
    void SetUp() override {
        gFaults.clear();
        // The hook goes in after the power-on, so a report made by this first reset does not count
        // against the test.
        TheMachine().PowerOn();
        mOld = TheMachine().SetFaultHook(RecordFault);
    }
    void TearDown() override {
        // The former hook is back before the last power-on, so reports from that reset no longer
        // reach gFaults.
        TheMachine().SetFaultHook(mOld);
        TheMachine().PowerOn();
    }
    MachineFaultFunc *mOld = nullptr;
};

// Each device changed away from its power-on state, and what shows it is back there.
struct DeviceCase {
    const char *device;
    // Must leave atPowerOn false, or the test fails before it gets to the reset.
    std::function<void()> change;
    std::function<bool()> atPowerOn;
};

// All changes are made before the first check and a single PowerOn follows, so the devices must be
// restored together and not one at a time.
TEST_F(MachineTest, PowerOnPutsEveryDeviceBack) {
    Machine &m = TheMachine();
    const DeviceCase cases[] = {
        {"GS video", [] { sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FIELD); },
         [&] { return !m.Gs().VideoRunning(); }},
        {"GS memory", [&] { m.Gs().Mem().WritePixel(PSMCT32, 0, 1, 1, 1, 0x80112233); },
         [&] { return m.Gs().Mem().ReadPixel(PSMCT32, 0, 1, 1, 1) == 0; }},
        {"GIF", [&] { m.Gif().SetPath3Masked(true); }, [&] { return !m.Gif().Path3Masked(); }},
        {"VIF1", [&] { m.Vif(1).mRow[0] = 7; }, [&] { return m.Vif(1).mRow[0] == 0; }},
        {"VU1 memory", [&] { m.Vu(1).Word(3)[0] = 0x1234; }, [&] { return m.Vu(1).Word(3)[0] == 0; }},
        {"timer 0", [] { RegWrite(T0_MODE, T_MODE_CUE); }, [] { return (RegRead(T0_MODE) & T_MODE_CUE) == 0; }},
        {"sound RAM",
         [] {
             const char b = 0x5a;
             Spu2WriteRam(0x1000, &b, 1);
         },
         [] {
             // Starts at 1, so a read that stores nothing is not taken for cleared memory.
             char b = 1;
             Spu2ReadRam(0x1000, &b, 1);
             return b == 0;
         }},
        {"pads", [] { PadPlug(1, 0, kPadModelDualShock2, true); }, [] { return PadModelAt(1, 0) == kPadModelNone; }},
        {"keyboard", [] { KbdSetConnected(true); }, [] { return !KbdConnected(); }},
        {"memory cards", [] { McInsertCard(0, 0, "machine_test"); }, [] { return McCardFolder(0, 0).empty(); }},
        {"disc", [] { CdvdSetDiskType(SCECdPS2DVD); }, [] { return sceCdGetDiskType() == SCECdNODISC; }},
        {"system settings", [] { ScfSetRetail(SCE_FRENCH_LANGUAGE, 60, true); },
         [] { return sceScfGetLanguage() == SCE_ENGLISH_LANGUAGE && sceScfGetTimeZone() == 0 && !sceScfGetSummerTime(); }},
    };
    for (const DeviceCase &c : cases) c.change();
    // Without this pass a change that had no effect would make the check after PowerOn succeed for
    // nothing.
    for (const DeviceCase &c : cases) EXPECT_FALSE(c.atPowerOn()) << c.device << " did not change";
    m.PowerOn();
    for (const DeviceCase &c : cases) EXPECT_TRUE(c.atPowerOn()) << c.device;
    // Nothing a reset finds is reported.
    EXPECT_TRUE(gFaults.empty());
}

// Each row must cause exactly one report that begins with the row's text.
TEST_F(MachineTest, EveryStandInReportsToTheOneHookNamingItself) {
    const struct {
        const char *source;
        std::function<void()> fault;
        const char *text;
    } cases[] = {
        {"a device", [] { RegRead(0x10001234); }, "RegRead: no device register at 0x10001234"},
        {"the link",
         [] {
             // The zeroed queue counts as thread 0's, while the loop is called from the test's own
             // thread; that mismatch is the fault.
             sceSifQueueData queue = {};
             sceSifRpcLoop(&queue);
         },
         "SIF: the request loop of thread 0's queue runs on another thread"},
        {"the kernel",
         [] {
             // The count starts at zero and nobody signals, so the wait can't end: it has to fail
             // with -1 instead of hanging.
             SemaParam p = {};
             p.maxCount = 1;
             int s = CreateSema(&p);
             EXPECT_EQ(WaitSema(s), -1);
             DeleteSema(s);
         },
         "Kernel: "},
        {"the facial kit",
         [] {
             OC3Ent::Face::FxSDKStartup();
             // A new node has no bones, so even index 0 is out of range, hence "bone 0 of 0".
             OC3Ent::Face::FxBonePoseNode node;
             node.RemoveBone(0);
         },
         "FaceFX: FxBonePoseNode::RemoveBone: bone 0 of 0"},
    };
    for (const auto &c : cases) {
        gFaults.clear();
        c.fault();
        ASSERT_EQ(gFaults.size(), 1u) << c.source;
        // Compares only the first strlen(c.text) characters; the kernel's row thus fixes its
        // prefix and leaves the rest of the message open.
        EXPECT_EQ(gFaults[0].compare(0, strlen(c.text), c.text), 0) << c.source << ": " << gFaults[0];
    }
}

// The first row goes in with argc 6 and comes back with 4: "-video" and "gl" are gone, while "-x",
// "1" and "rest" keep their order.
TEST_F(MachineTest, TheCommandLineLosesTheOptionsItWires) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> left;
        MachineNote::Kind kind;
        std::string note;
    } cases[] = {
        {{"prog", "-x", "1", "-video", "gl", "rest"}, {"prog", "-x", "1", "rest"}, MachineNote::kNotice,
         "-video gl: the only video output is \"sdl\""},
        {{"prog", "-dma_dump", "chain.dmad@0", "-t"}, {"prog", "-t"}, MachineNote::kError,
         "-dma_dump chain.dmad@0: the chain number after @ must be a whole number from 1"},
        {{"prog", "-pad", "no/such.timeline"}, {"prog"}, MachineNote::kError, "no/such.timeline"},
        // An option without its value is dropped with nothing started.
        {{"prog", "-pad"}, {"prog"}, MachineNote::kNotice, ""},
    };
    for (const auto &c : cases) {
        // The table is const and argv needs writable characters, so the pointers go into this
        // copy, which must not be resized while argv is in use.
        std::vector<std::string> store = c.args;
        std::vector<char *> argv;
        for (std::string &a : store) argv.push_back(&a[0]);
        // The closing null is not counted in argc. After options are removed it must again stand
        // right behind the last argument, which the check of argv[argc] proves.
        argv.push_back(nullptr);
        int argc = (int)store.size();
        std::vector<MachineNote> notes;
        TheMachine().StartOutputs(argc, argv.data(), notes);
        std::vector<std::string> left(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(left, c.left) << c.args[1];
        EXPECT_EQ(argv[argc], nullptr);
        // An empty note means that none is expected; the row's kind is then not looked at.
        if (c.note.empty()) {
            EXPECT_TRUE(notes.empty()) << c.args[1];
            continue;
        }
        ASSERT_EQ(notes.size(), 1u) << c.args[1];
        EXPECT_EQ(notes[0].kind, c.kind);
        EXPECT_NE(notes[0].text.find(c.note), std::string::npos) << notes[0].text;
    }
}

// The program asks the pad stand-in nothing: it reads who holds the pads, which the stand-in keeps
// as its sources change.
TEST_F(MachineTest, APersonIsAtThePadsOnlyWhileAHostControllerIsASource) {
    struct Person : PadSource {
        void Update(uint64_t) override {}
        bool Interactive() const override { return true; }
    };
    // Keeps the base class's Interactive, so it is a source that does not count as a person.
    struct Script : PadSource {
        void Update(uint64_t) override {}
    };
    EXPECT_FALSE(PadPersonPresent());
    Script *script = new Script;
    PadAddSource(script);
    EXPECT_FALSE(PadPersonPresent());
    Person *person = new Person;
    // The script is still a source here: one interactive source among several is enough.
    PadAddSource(person);
    EXPECT_TRUE(PadPersonPresent());
    PadRemoveSource(person);
    EXPECT_FALSE(PadPersonPresent());
    // This person is not removed by hand, so PowerOn itself has to clear the flag.
    PadAddSource(new Person);
    TheMachine().PowerOn();
    EXPECT_FALSE(PadPersonPresent());
}

}
