// The writer: files the reader reads back event for event, and safe replacement of a file.
#include "MidiTestSupport.h"
#include "midi/MidiWriter.h"
#include "obj/ScriptTestSupport.h"
#include "os/File.h"
#include "support/Capture.h"
#include <fstream>
#include <gtest/gtest.h>

namespace {

MidiWriter SampleSong() {
    MidiWriter w;
    w.AddTempoBPM(0, 100);
    w.AddTempoBPM(3840, 150);
    w.AddTimeSig(0, 4, 4);
    w.AddTimeSig(7680, 7, 8);
    int t = w.AddTrack("PART GUITAR");
    w.AddNote(t, 0, 240, 60);
    w.AddNote(t, 0, 240, 62);
    w.AddNote(t, 240, 480, 61, 90, 3);
    w.AddText(t, 480, "[mix 1 solo]");
    w.AddMessage(t, 500, 0xC3, 12, 0);
    w.AddMessage(t, 500, 0xE3, 0, 64);
    w.AddRaw(t, 600, {0xF0, 2, 0x7E, 0xF7});
    return w;
}

}

TEST(MidiWriterTest, CopiesReadBackTheSameEvents) {
    // Plain, running status, and note-offs as note-ons of velocity 0: the reader sees one song.
    MidiWriter w = SampleSong();
    RecordingReceiver first;
    ReadBytes(w.Bytes(), first);
    w.SetRunningStatus(false);
    w.SetNoteOffAsNoteOn(true);
    RecordingReceiver plain;
    ReadBytes(w.Bytes(), plain);
    EXPECT_EQ(plain.mLines, first.mLines);

    MidiWriter copy;
    MidiCopier copier(copy);
    ReadBytes(w.Bytes(), copier);
    RecordingReceiver again;
    ReadBytes(copy.Bytes(), again);
    EXPECT_EQ(again.mLines, first.mLines);
}

TEST(MidiWriterTest, WriteFileReplacesThroughATemporaryFile) {
    ScratchDir dir("midiwriter");
    FileInit();
    MidiWriter w = SampleSong();
    ASSERT_TRUE(w.WriteFile("song.mid"));
    std::ifstream in(dir.Path() + "/song.mid", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, w.Bytes());
    std::ifstream tmp(dir.Path() + "/song.mid.tmp");
    EXPECT_FALSE(tmp.good());

    // A folder that does not exist: the old file is not touched.
    NoticeCatcher notices;
    EXPECT_FALSE(w.WriteFile("nowhere/song.mid"));
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Could not write nowhere/song.mid"), std::string::npos);
}
