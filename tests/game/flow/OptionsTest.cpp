/*
 * Tests the options: the saved record in its four versions, volumes looked up in a table, the flag
 * that asks for a save, the progressive scan switch and the mapping of guitar buttons to menu
 * buttons. The fixture installs a small system config and the main directory before OptionsInit
 * makes the global TheOptions, and deletes that global before taking the rest down. Records are
 * composed field by field and read through OptionData::Load. The remap test sends button messages
 * through TheUI to a handler that offers them to TheOptions first and notes what comes out.
 */
#include "game/flow/OptionData.h"
#include "game/flow/Options.h"
#include "os/JoypadTestSupport.h"
#include "render/DisplayModes.h"
#include "render/Rnd.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "ui/UIManager.h"
#include "utl/BufStream.h"
#include "utl/MakeString.h"
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The slider has twelve entries, so volume indices run from 0 to 11: index 2 is -24, index 5 is
// -12 and index 11 is 0.5.
const char *kOptionsConfig = R"(
(system (main_dir 50 2048) (multitap (disable 0)) (keyboard (disable 0)))
(joypad
   (disable 0) (deadzone 20) (threshold 0.5) (hold_ms 500) (repeat_ms 100) (ignore)
   (controllers
      (zb_guitar (detect (type 2) (stick 0 X -1.0)))
      ; The other guitar's detection is the stand-in's pressure pad here.
      (zb_guitar_xbox (detect (type 3)))
      (dualshock (detect (type 2)))))
(sound
   (options_screen (slider -40 -30 -24 -20 -16 -12 -9 -6 -4 -2 -1 0.5))
   (master_volume -1)
   (master_volume_mono -4))
(objects (Object (types)))
)";

// A record written field by field, as a memory card would hold it.
class Record {
public:
    Record &Int(int v) { return Put(&v, 4); }
    Record &Float(float v) { return Put(&v, 4); }
    Record &Byte(unsigned char v) { return Put(&v, 1); }
    std::string mBytes;

private:
    // Bytes go in with the machine's own order and no padding, so a version 4 record is 4 + 1 + 1
    // + 12 + 1 + 1 + 4 = 24 bytes.
    Record &Put(const void *p, int n) {
        mBytes.append((const char *)p, n);
        return *this;
    }
};

// The second argument is the state before the load, so a test can tell a field the record set from
// one it left alone. The bytes are taken by value because the stream wants a writable pointer; for
// an empty string, &bytes[0] still points at the terminator.
OptionData Read(std::string bytes, OptionData into = OptionData()) {
    BufStream s(&bytes[0], (int)bytes.size(), true);
    into.Load(s);
    return into;
}

// The UI after the options: what the menus get, as "down B P".
class Menus : public Orv::Object {
public:
    DataNode Handle(DataArray *msg, bool warn) override {
        // Whatever TheOptions handles is not noted here, so an entry in mGot is a press that got
        // past it.
        DataNode r = TheOptions->Handle(msg, false);
        if (r.Type() != kDataUnhandled) return r;
        ButtonDownMsg m(msg);
        mGot.push_back("down " + std::to_string(m.GetButton()) + " " + std::to_string(m.GetPlayer()));
        return DataNode(0);
    }
    std::vector<std::string> mGot;
};

class OptionsTest : public testing::Test {
protected:
    void SetUp() override {
        DataInit();
        DataArray *config = DataReadString(kOptionsConfig);
        SetSystemConfig(config);
        config->Release();
        ObjectDir::Init();
        OptionsInit();
    }
    void TearDown() override {
        delete TheOptions;
        ObjectDir::sMainDir->DeleteObjects();
        SetSystemConfig(nullptr);
        DataTerminate();
    }
};

TEST_F(OptionsTest, EveryRecordVersionReads) {
    OptionData current;
    // These differ from every index in the records below, so the version 1 case shows that its 7,
    // 8 and 9 are read past and 3, 4 and 5 kept.
    current.mBandVolumeIdx = 3;
    current.mGuitarVolumeIdx = 4;
    current.mFxVolumeIdx = 5;
    // The fields run: version, the left-handed flags of players 0 and 1, the band, guitar and fx
    // indices, stereo, widescreen, sync offset. Version 3 alone gives the aspect as an integer
    // after the unused byte, 2 for wide and 1 for regular. A flag byte need not be 1 to count as
    // set: version 2's has a 2 for player 1.
    struct Case {
        const char *name;
        std::string bytes;
        bool lefty1, stereo, wide;
        int band, guitar, fx;
        float sync;
    } cases[] = {
        // Version 1 has the indices, but they are not its to set.
        {"v1", Record().Int(1).Byte(1).Byte(0).Int(7).Int(8).Int(9).Byte(0).Byte(1).Float(12.5f).mBytes, false, false,
         true, 3, 4, 5, 12.5f},
        {"v2", Record().Int(2).Byte(0).Byte(2).Int(7).Int(8).Int(9).Byte(1).Byte(0).Float(-3).mBytes, true, true, false,
         7, 8, 9, -3},
        // Version 3: a byte that means nothing, then the aspect.
        {"v3 wide", Record().Int(3).Byte(0).Byte(0).Int(1).Int(2).Int(3).Byte(1).Byte(9).Int(2).Float(40).mBytes,
         false, true, true, 1, 2, 3, 40},
        {"v3 regular", Record().Int(3).Byte(0).Byte(0).Int(1).Int(2).Int(3).Byte(1).Byte(9).Int(1).Float(0).mBytes,
         false, true, false, 1, 2, 3, 0},
        {"v4", Record().Int(4).Byte(0).Byte(1).Int(0).Int(11).Int(6).Byte(0).Byte(1).Float(7.25f).mBytes, true, false,
         true, 0, 11, 6, 7.25f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OptionData d = Read(c.bytes, current);
        EXPECT_EQ(d.mLefty[1], c.lefty1);
        EXPECT_EQ(d.mStereo, c.stereo);
        EXPECT_EQ(d.mWideScreen, c.wide);
        EXPECT_EQ(d.mBandVolumeIdx, c.band);
        EXPECT_EQ(d.mGuitarVolumeIdx, c.guitar);
        EXPECT_EQ(d.mFxVolumeIdx, c.fx);
        EXPECT_EQ(d.mSyncOffset, c.sync);
    }
}

TEST_F(OptionsTest, VersionFourIsTwentyFourBytesAndReadsBackEqual) {
    // Larger than a record, so Tell gives the size Save really wrote and not the end of the
    // buffer.
    char buf[64];
    {
        BufStream s(buf, sizeof(buf), true);
        OptionData().Save(s);
        ASSERT_EQ(s.Tell(), 24);
    }
    std::string defaults = Record().Int(4).Byte(0).Byte(0).Int(11).Int(11).Int(11).Byte(1).Byte(0).Float(0).mBytes;
    EXPECT_EQ(std::string(buf, 24), defaults);

    OptionData d;
    d.mLefty[0] = true;
    d.mBandVolumeIdx = 2;
    d.mGuitarVolumeIdx = 9;
    d.mFxVolumeIdx = 0;
    d.mStereo = false;
    d.mWideScreen = true;
    d.mSyncOffset = -17.5f;
    // Progressive scan is the display's: no save carries it.
    d.mProgressiveScan = true;
    BufStream out(buf, sizeof(buf), true);
    d.Save(out);
    // Only the 24 bytes written are passed on; the rest of the buffer is uninitialised.
    OptionData back = Read(std::string(buf, 24));
    EXPECT_TRUE(back.mLefty[0]);
    EXPECT_FALSE(back.mLefty[1]);
    EXPECT_EQ(back.mBandVolumeIdx, 2);
    EXPECT_EQ(back.mGuitarVolumeIdx, 9);
    EXPECT_EQ(back.mFxVolumeIdx, 0);
    EXPECT_FALSE(back.mStereo);
    EXPECT_TRUE(back.mWideScreen);
    EXPECT_EQ(back.mSyncOffset, -17.5f);
    EXPECT_FALSE(back.mProgressiveScan);
}

TEST_F(OptionsTest, ACardsBadRecordReadsAsDefaults) {
    // The guitar index 40 and the fx index -2 are both outside 0 to 11. Each becomes the default
    // 11 and not the nearest bound, so -2 does not turn into 0.
    std::string good = Record().Int(4).Byte(1).Byte(1).Int(3).Int(40).Int(-2).Byte(0).Byte(1).Float(5).mBytes;
    OptionData mended = Read(good);
    EXPECT_EQ(mended.mBandVolumeIdx, 3);
    EXPECT_EQ(mended.mGuitarVolumeIdx, OptionData::kMaxIdx);
    EXPECT_EQ(mended.mFxVolumeIdx, OptionData::kMaxIdx);
    EXPECT_TRUE(mended.mLefty[1]);
    // Neither value is a usable offset, and a NaN would also compare unequal to everything, so
    // both read as 0.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::string r = Record().Int(4).Byte(0).Byte(0).Int(1).Int(1).Int(1).Byte(1).Byte(0).Float(bad).mBytes;
        EXPECT_EQ(Read(r).mSyncOffset, 0.0f);
    }
    // Cut anywhere: every setting its default, whatever the record had before the cut.
    OptionData current;
    current.mFxVolumeIdx = 4;
    // The record has player 0 left-handed and band index 3, and the state before has fx index 4,
    // so either a half-applied record or a kept old setting would show at some cut from 0 to 23
    // bytes.
    for (size_t cut = 0; cut < good.size(); cut++) {
        OptionData d = Read(good.substr(0, cut), current);
        EXPECT_FALSE(d.mLefty[0]) << cut;
        EXPECT_EQ(d.mBandVolumeIdx, OptionData::kMaxIdx) << cut;
        EXPECT_EQ(d.mFxVolumeIdx, OptionData::kMaxIdx) << cut;
    }
    // What is read is safe for the table.
    TheOptions->Data() = mended;
    TheOptions->SyncVolumes();
    // Index 40 became 11, the last entry of the table; used as it was, it would lie far beyond the
    // twelve entries.
    EXPECT_FLOAT_EQ(TheOptions->GetGuitarVolume(), 0.5f);
}

TEST_F(OptionsTest, VolumesComeFromTheTableAndTheMasterFromStereo) {
    // A fresh OptionData has every volume at index 11, hence the table's last value.
    EXPECT_FLOAT_EQ(TheOptions->GetBandVolume(), 0.5f);
    TheOptions->SetProperty(Symbol("band_volume_idx"), DataNode(2));
    EXPECT_FLOAT_EQ(TheOptions->GetBandVolume(), -24);
    TheOptions->SetProperty(Symbol("fx_volume_idx"), DataNode(0));
    EXPECT_FLOAT_EQ(TheOptions->GetFxVolume(), -40);
    // A script's steps, through the object verbs (the options screen's sliders).
    EXPECT_EQ(TheOptions->Handle(Message(Symbol("set"), DataNode(Symbol("guitar_volume_idx")), DataNode(9)), true).Type(),
              kDataInt);
    EXPECT_FLOAT_EQ(TheOptions->GetGuitarVolume(), -2);
    EXPECT_EQ(TheOptions->Handle(Message(Symbol("get"), DataNode(Symbol("guitar_volume_idx"))), true).Int(), 9);
    TheOptions->Handle(Message(Symbol("set_mute_fx"), DataNode(1)), true);
    // Mute overrides the index, which is still 0 and would give -40.
    EXPECT_FLOAT_EQ(TheOptions->GetFxVolume(), -96);
    EXPECT_FLOAT_EQ(TheOptions->GetVolumeFromIdx(5), -12);
    // Stereo is on by default and takes master_volume; mono takes master_volume_mono.
    EXPECT_FLOAT_EQ(TheOptions->GetMasterVolume(), -1);
    TheOptions->SetStereo(false);
    EXPECT_FLOAT_EQ(TheOptions->GetMasterVolume(), -4);
    EXPECT_FAILS_WITH(TheOptions->GetLefty(2), "0 <= player && player < GameConfig::kMaxPlayers");
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(OptionsInit(), "TheOptions == NULL");
#endif
}

TEST_F(OptionsTest, OnlyAChangeMarksTheSave) {
    struct Case {
        const char *name;
        // False must set the default and true something else. Stereo is on by default, so its
        // setter inverts the argument.
        void (*set)(bool);
    } cases[] = {
        {"lefty", [](bool b) { TheOptions->SetLefty(1, b); }},
        {"stereo", [](bool b) { TheOptions->SetStereo(!b); }},
        {"widescreen", [](bool b) { TheOptions->SetWideScreen(b); }},
        {"sync", [](bool b) { TheOptions->SetSyncOffset(b ? 10.0f : 0.0f); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TheOptions->SetNeedsSave(false);
        // Setting the value already held must leave the flag clear.
        c.set(false);
        EXPECT_FALSE(TheOptions->NeedsSave());
        c.set(true);
        EXPECT_TRUE(TheOptions->NeedsSave());
    }
    TheOptions->SetNeedsSave(false);
    // The saved record has no progressive scan field, so changing it gives nothing to save.
    TheOptions->SetProgressiveScan(true);
    EXPECT_FALSE(TheOptions->NeedsSave());
    // SyncVolumes marks the save even though no index has changed here.
    TheOptions->SyncVolumes();
    EXPECT_TRUE(TheOptions->NeedsSave());
}

// The console's display modes as the options switch them: each reset, and the 480p flag.
class Modes : public RndDisplayModes {
public:
    Rnd *Renderer() const override { return mRnd; }
    bool Reset(int width, int height, int bpp, bool movieSync, bool progressive) override {
        mResets.push_back(MakeString("%dx%d %d %d %d", width, height, bpp, movieSync, progressive));
        mProgressive = progressive;
        return true;
    }
    bool Progressive() const override { return mProgressive; }
    // The options act on these modes only while this is the renderer in use; a test sets it to
    // null to make them another's.
    Rnd *mRnd = TheRnd;
    bool mProgressive = false;
    std::vector<std::string> mResets;
};

TEST_F(OptionsTest, ProgressiveScanSwitchesTheDisplayOfTheRendererInUse) {
    Modes modes;
    RndDisplayModes *old = TheRndDisplayModes;
    // The modes are a local object, so the old pointer has to be put back before the test ends.
    TheRndDisplayModes = &modes;
    TheOptions->SetProgressiveScan(true);
    TheOptions->SetProgressiveScan(false);
    // Turning it on asks for 640x448 progressive, and turning it off for 512 wide at the
    // renderer's own screen height. Both use 16 bits and no movie sync.
    EXPECT_EQ(modes.mResets, (std::vector<std::string>{"640x448 16 0 1", MakeString("512x%d 16 0 0", TheRnd->ScreenHeight())}));
    modes.mProgressive = true;
    // The option was last set to false; syncing takes over what the display reports, so get_pscan
    // answers 1.
    TheOptions->SyncVideoOptions();
    EXPECT_TRUE(TheOptions->Handle(Message(Symbol("get_pscan")), true).Int());

    // Display modes of a renderer not in use are left alone.
    modes.mRnd = nullptr;
    modes.mResets.clear();
    modes.mProgressive = false;
    TheOptions->SetProgressiveScan(true);
    // The display now reports false, but as its renderer is not in use the option is not read back
    // from it and stays on.
    TheOptions->SyncVideoOptions();
    EXPECT_TRUE(modes.mResets.empty());
    EXPECT_TRUE(TheOptions->Handle(Message(Symbol("get_pscan")), true).Int());
    TheRndDisplayModes = old;
}

class OptionsRemapTest : public OptionsTest {
protected:
    void SetUp() override {
        // The base fixture installs the config with the multitap and joypad sections, so it comes
        // before their inits.
        OptionsTest::SetUp();
        PadReset();
        MtapInit();
        JoypadInit();
        // Player 0 on a guitar, player 1 on the other guitar.
        PadPlug(0, 0, kPadModelGuitar);
        PadPlug(1, 0, kPadModelDualShock2, true);
        // At a sixtieth of a second each, 90 frames give the pads 1.5 seconds to be detected and
        // matched to a controller type.
        Frames(90);
        TheUI.SetFirstHandler(&mMenus);
    }
    void TearDown() override {
        // TheUI points at a member of this fixture, so it must drop the handler before the fixture
        // goes.
        TheUI.SetFirstHandler(nullptr);
        PadReset();
        MtapTerminate();
        OptionsTest::TearDown();
    }
    void Frames(int n) {
        for (int i = 0; i < n; i++) {
            RunFrame();
            ClockAdvance(kEeClockHz / 60);
        }
    }
    std::string Press(int button, int player) {
        mMenus.mGot.clear();
        TheUI.Handle(ButtonDownMsg(button, player), false);
        // Anything but exactly one press comes back as a count, such as "got 0", so a swallowed or
        // doubled press fails the comparison and says which it was.
        return mMenus.mGot.size() == 1 ? mMenus.mGot[0] : "got " + std::to_string(mMenus.mGot.size());
    }
    Menus mMenus;
};

TEST_F(OptionsRemapTest, GuitarsReachTheMenusAsTheirButtons) {
    ASSERT_TRUE(JoypadIsControllerType(0, Symbol("zb_guitar")));
    ASSERT_TRUE(JoypadIsControllerType(1, Symbol("zb_guitar_xbox")));
    // The two guitars have different layouts: button 7 becomes 7 on player 0's and 5 on player
    // 1's. Lefty swaps 12 and 14 and leaves the rest alone, so 1 still becomes 6 on player 0's
    // guitar.
    struct Case {
        int player, button;
        bool lefty;
        int menus;
    } cases[] = {
        {0, 1, false, 6}, {0, 5, false, 4}, {0, 4, false, 5}, {0, 6, false, 7}, {0, 7, false, 7},
        {0, 12, false, 12}, {0, 12, true, 14}, {0, 14, true, 12}, {0, 1, true, 6},
        {1, 7, false, 5}, {1, 5, false, 7}, {1, 1, false, 1}, {1, 14, true, 12},
    };
    for (const Case &c : cases) {
        TheOptions->SetLefty(c.player, c.lefty);
        EXPECT_EQ(Press(c.button, c.player), "down " + std::to_string(c.menus) + " " + std::to_string(c.player))
            << "player " << c.player << " button " << c.button << (c.lefty ? " lefty" : "");
    }
    // A plain pad is the menus' own layout, lefty or not.
    PadUnplug(1, 0);
    // Time passes with the port empty so that the guitar's removal is noticed before the new pad
    // is plugged in.
    Frames(90);
    PadPlug(1, 0, kPadModelDualShock, true);
    Frames(90);
    ASSERT_TRUE(JoypadIsControllerType(1, Symbol("dualshock")));
    EXPECT_EQ(Press(1, 1), "down 1 1");
    // Player 1 is still lefty from the last case, which on a guitar would turn 12 into 14.
    EXPECT_EQ(Press(12, 1), "down 12 1");
}

} // namespace
