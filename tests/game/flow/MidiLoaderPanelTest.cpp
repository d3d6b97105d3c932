/*
 * Tests the panel that reads the current song's MIDI file into a buffer, from Load through polls
 * of the load manager to GetBuffer, FreeBuffer and Unload. TheMidiLoader points to the panel from
 * Load until Unload, so one panel must be unloaded before another loads. The song is a scratch
 * file that the game config is made to name.
 */
#include "game/play/PlayTestSupport.h"
#include "obj/LoadMgr.h"
#include "obj/ScriptTestSupport.h"
#include "support/Capture.h"

using namespace std::string_literals;

namespace {

class MidiLoaderPanelTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        mScratch.reset(new ScratchDir("midi_loader"));
        // The s suffix keeps all 8 bytes; as a plain C string the text would end at its first
        // zero.
        mScratch->Write("songs/chart.mid", "MThd\0\0\0\6"s);
        UseSong("songs/chart.mid");
    }
    void TearDown() override {
        mPanel.reset();
        mScratch.reset();
        PlayTest::TearDown();
    }
    void UseSong(const char *file) {
        TheGameConfig->SetSongData(Symbol("chart"),
                                   Parse(MakeString("(chart (song (midi_file \"%s\") (tracks ((guitar)))))", file))->Array(0));
    }
    bool LoadedWithin(int polls) {
        // Asking before each poll lets a panel with nothing to read pass at once, and the bound
        // turns a load that never ends into a failure instead of a hang.
        for (int i = 0; i < polls; i++) {
            if (mPanel->IsLoaded()) return true;
            TheLoadMgr.Poll();
        }
        return false;
    }
    std::unique_ptr<ScratchDir> mScratch;
    std::unique_ptr<MidiLoaderPanel> mPanel{new MidiLoaderPanel};
};

TEST_F(MidiLoaderPanelTest, TheSongsChartIsReadAndHandedOver) {
    EXPECT_TRUE(mPanel->IsLoaded()) << "nothing to read before Load";
    EXPECT_EQ(TheMidiLoader, nullptr);
    mPanel->Load();
    EXPECT_EQ(TheMidiLoader, mPanel.get());
    ASSERT_TRUE(LoadedWithin(100));
    void *buffer = nullptr;
    int size = 0;
    mPanel->GetBuffer(buffer, size);
    ASSERT_EQ(size, 8);
    EXPECT_EQ(memcmp(buffer, "MThd\0\0\0\6", 8), 0);
    // The song database frees it once parsed; again is harmless.
    mPanel->FreeBuffer();
    mPanel->FreeBuffer();
    EXPECT_FAILS_WITH(mPanel->GetBuffer(buffer, size), "mBuffer");
    // Unloaded, the next song's panel can load.
    mPanel->Unload();
    EXPECT_EQ(TheMidiLoader, nullptr);
    MidiLoaderPanel next;
    next.Load();
    EXPECT_EQ(TheMidiLoader, &next);
    next.Unload();
}

TEST_F(MidiLoaderPanelTest, LoadsThatCannotBeAreRefused) {
#ifdef ORV_DEBUG
    mPanel->Load();
    MidiLoaderPanel second;
    EXPECT_FAILS_WITH(second.Load(), "!TheMidiLoader");
    mPanel->Unload();
#endif
    // A chart that is not there stops the load, naming it.
    UseSong("songs/missing.mid");
    NoticeCatcher notices;
    mPanel->Load();
    // Load itself returns normally; the missing file is reported from the polling, and no buffer
    // is left behind.
    EXPECT_FAILS_WITH(LoadedWithin(100), "Could not read the song's MIDI file songs/missing.mid");
    EXPECT_FALSE(mPanel->HasBuffer());
    mPanel->Unload();
}

} // namespace
