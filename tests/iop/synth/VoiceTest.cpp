/*
 * Drives sound chip voices through acquire, start, stop, pause and release, and checks what
 * reaches the chip. Start and Stop change pending key-on and key-off masks and VoicePoll moves
 * those on, so tests read the masks between polls and the chip's registers through sceSdGetParam.
 * Voices obtained with Take are remembered by the fixture, which hands back those still acquired
 * before the module itself is torn down.
 */
#include "ModuleTestSupport.h"
#include "platform/ee/ClockControl.h"
#include <vector>

namespace {

using namespace SynthIop;

class VoiceTest : public ModuleTest {
protected:
    // Tests release some voices themselves and may reacquire them through the same pointer, so
    // Acquired decides at the end which are still owed a Release.
    void TearDown() override {
        for (Voice *v : mHeld)
            if (v->Acquired()) v->Release();
        ModuleTest::TearDown();
    }
    Voice *Take() {
        Voice *v = Voice::Acquire();
        // Null means no voice was free; it is kept out so that TearDown can dereference every
        // entry.
        if (v) mHeld.push_back(v);
        return v;
    }
    int Entry(const Voice *v) const { return v->Core() * Voice::kVoicesPerCore + v->Index(); }
    std::vector<Voice *> mHeld;
};

TEST_F(VoiceTest, KeyOnsAndKeyOffsOfOnePollNeverMeetInOneWrite) {
    Voice *v = Take();
    ASSERT_TRUE(v);
    uint32_t bit = 1u << v->Index();
    // Started and stopped before the poll: nothing reaches the chip.
    v->Start();
    v->Stop();
    EXPECT_EQ(VoiceKeyOns(v->Core()), 0u);
    EXPECT_EQ(VoiceKeyOffs(v->Core()), 0u);
    // Playing, then stopped and started again: the key-off now, the key-on a poll later.
    v->Start();
    VoicePoll();
    v->Stop();
    v->Start();
    EXPECT_EQ(VoiceKeyOffs(v->Core()), bit);
    EXPECT_EQ(VoiceKeyOns(v->Core()), 0u);
    EXPECT_EQ(VoiceNextKeyOns(v->Core()), bit);
    EXPECT_TRUE(v->IsPlaying()) << "a deferred start is a sound about to play";
    // This poll promotes the deferred mask: the bit leaves the next key-ons and becomes a current
    // one.
    VoicePoll();
    EXPECT_EQ(VoiceKeyOffs(v->Core()), 0u);
    EXPECT_EQ(VoiceKeyOns(v->Core()), bit);
    VoicePoll();
    EXPECT_EQ(VoiceKeyOns(v->Core()), 0u);
}

TEST_F(VoiceTest, AReleasedVoiceIsNeverKeyedOnForItsLastOwner) {
    static const uint8_t kLoop[16] = {0x00, 0x07};
    Spu2WriteRam(0x10000, kLoop, sizeof(kLoop));
    Voice *v = Take();
    v->SetStartAddr(0x10000);
    v->SetPitch(4096);
    v->Start();
    VoicePoll();
    // Restarted behind its key-off, then given up before either reached the chip.
    v->Stop();
    v->Start();
    v->Release();
    EXPECT_EQ(VoiceNextKeyOns(v->Core()), 0u);
    // The first poll carries the key-off; the second is where a surviving deferred key-on would
    // show.
    VoicePoll();
    VoicePoll();
    ClockAdvance(kEeClockHz / 10);
    // Bit 0 is the core and the voice index starts at bit 1, so core 1, index 3 gives 7.
    unsigned short sel = (unsigned short)(v->Core() | v->Index() << 1);
    EXPECT_EQ(Iop::sceSdGetParam(sel | Iop::kSdVoiceEnvx), 0) << "released to silence, not keyed on again";
}

TEST_F(VoiceTest, VoicesGoByAgeAndWithTheChainOnlyCore1s) {
    std::vector<Voice *> all;
    for (int i = 0; i < Voice::kNumVoices; i++) all.push_back(Take());
    for (int i = 0; i < Voice::kNumVoices; i++) ASSERT_EQ(Entry(all[i]), i) << "never-used voices in table order";
    EXPECT_EQ(Voice::Acquire(), nullptr);
    all[30]->Release();
    EXPECT_EQ(Voice::Acquire(), all[30]);
    // Released 7 then 3: the one released first is older, so it comes back first.
    all[7]->Release();
    all[3]->Release();
    EXPECT_EQ(Voice::Acquire(), all[7]);
    EXPECT_EQ(Voice::Acquire(), all[3]);

    // With the chain on, a voice without a core is one of core 1's.
    for (int i = 0; i < 24; i++) all[i]->Release();
    FXSetChain(true);
    EXPECT_EQ(Voice::Acquire(), nullptr) << "core 0's free voices are not handed out";
    all[40]->Release();
    EXPECT_EQ(Voice::Acquire(), all[40]);
    // Naming a core overrides the chain's restriction; entry 0 was released first of the 24.
    EXPECT_EQ(Voice::Acquire(0), all[0]);
    FXSetChain(false);
}

struct PanCase {
    int16_t volume, pan, left, right;
};

// Pan is an angle, 127 units to an eighth of a turn: 0 splits evenly, 127 is fully right, and 508
// is half the circle, which negates both sides.
TEST_F(VoiceTest, PansGoRoundTheCircleWithConstantPower) {
    const PanCase cases[] = {
        {0x7fff, 0, 23130, 23130}, {0x7fff, -127, 32767, 0},     {0x7fff, 127, 0, 32767},
        {0x7fff, 254, -23129, 23130}, {0x7fff, -254, 23130, -23129}, {0x7fff, 508, -23129, -23129},
        {0, 64, 0, 0},             {16384, 0, 11565, 11565},
    };
    for (const PanCase &c : cases) {
        VolumePan vp = {c.volume, c.pan};
        EXPECT_EQ(vp.Left(), c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(vp.Right(), c.right) << c.volume << " " << c.pan;
    }
    VolumePan half = {16384, 10}, full = {0x7fff, -3}, out;
    // Volumes multiply as fractions of 0x7fff and pans add: 10 - 3 = 7.
    Multiply(half, full, out);
    EXPECT_EQ(out.mVolume, 16384);
    EXPECT_EQ(out.mPan, 7);
}

TEST_F(VoiceTest, APausedVoiceKeepsWhatIsSetAndWritesItOnResume) {
    Voice *v = Take();
    unsigned short sel = (unsigned short)(v->Core() | v->Index() << 1);
    VolumePan loud = {0x7fff, -127};
    v->SetPitch(2048);
    v->Pause(true);
    v->SetVolumePan(loud);
    v->SetPitch(1000);
    EXPECT_EQ(Iop::sceSdGetParam(sel | Iop::kSdVoiceVolL), 0);
    EXPECT_EQ(Iop::sceSdGetParam(sel | Iop::kSdVoicePitch), 0);
    v->Pause(false);
    // 32767 as the chip's 15-bit volume.
    EXPECT_EQ(Iop::sceSdGetParam(sel | Iop::kSdVoiceVolL), 0x3fff);
    EXPECT_EQ(Iop::sceSdGetParam(sel | Iop::kSdVoiceVolR), 0);
    EXPECT_EQ(Iop::sceSdGetParam(sel | Iop::kSdVoicePitch), 1000);
    // The far side's negative volume keeps its sign bit.
    VolumePan behind = {0x7fff, 254};
    v->SetVolumePan(behind);
    // The cast to unsigned comes before the shift: -23129 becomes 42407, then 21203, with the sign
    // now in bit 14.
    EXPECT_EQ(Iop::sceSdGetParam(sel | Iop::kSdVoiceVolL), (uint16_t)(int16_t)-23129 >> 1);
}

TEST_F(VoiceTest, MisuseStopsTheModule) {
    Voice *v = Take();
    EXPECT_HALTS_WITH(v->SetStartAddr(0x10008), "(addr & 0xf) == 0");
    v->Release();
    EXPECT_HALTS_WITH(v->Start(), "mAcquired");
    EXPECT_HALTS_WITH(Voice::Acquire(2), "core == 0 || core == 1");
}

} // namespace
