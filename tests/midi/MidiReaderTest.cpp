// Reading standard MIDI files: event order within a tick, running status, the maps, the
// division, skipped tracks and every kind of corrupt file.
#include "MidiTestSupport.h"
#include "midi/MidiWriter.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include <gtest/gtest.h>

namespace {

typedef std::vector<unsigned char> Bytes;

// Builds a chunk as a four-character id, the length as four bytes with the highest first, and the
// body. A six-byte body gets the length 00 00 00 06.
std::string Chunk(const char *id, const Bytes &body, int lengthDelta = 0) {
    std::string s(id, 4);
    unsigned int len = (unsigned int)body.size() + lengthDelta;
    s += (char)(len >> 24);
    s += (char)(len >> 16);
    s += (char)(len >> 8);
    s += (char)len;
    s.append(body.begin(), body.end());
    return s;
}

std::string Header(int format, int tracks, int division) {
    // The division takes two bytes, high one first: 480 is 0x01E0, written as 1 and 0xE0.
    return Chunk("MThd", {0, (unsigned char)format, (unsigned char)(tracks >> 8), (unsigned char)tracks,
                          (unsigned char)(division >> 8), (unsigned char)division});
}

// A delta of 0, the tempo meta event and its three-byte value 0x07A120: 500000 microseconds per
// quarter note, which is 120 bpm.
const Bytes kTempo120 = {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20};
const Bytes kEnd = {0, 0xFF, 0x2F, 0};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// A tempo track and one more track holding `body`.
std::string TwoTracks(const Bytes &body, int division = 480) {
    // The end-of-track event is added here, so bodies leave it out. The body's track is number 1
    // in the receiver's lines but track 2 in error messages, which count from one.
    return Header(1, 2, division) + Chunk("MTrk", Cat({kTempo120, kEnd})) + Chunk("MTrk", Cat({body, kEnd}));
}

std::vector<std::string> Read(const std::string &bytes) {
    RecordingReceiver r;
    ReadBytes(bytes, r);
    return r.mLines;
}

bool Has(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Returns -1 for a missing line, which would compare as earlier than any other, so callers check
// for it before comparing positions.
int IndexOf(const std::vector<std::string> &lines, const std::string &line) {
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : (int)(it - lines.begin());
}

}

TEST(MidiReaderTest, DeliversTracksAndEventsInOrder) {
    // At tick 0 a note-on comes before a lyric and a note-off of another key in the file.
    Bytes body = {0, 0xFF, 0x03, 4, 'P', 'A', 'R', 'T',   // track name
                  0, 0x90, 60, 100,                        // note-on 60
                  0, 0xFF, 0x05, 2, 'l', 'a',              // lyric at tick 0
                  0, 0x80, 61, 0,                          // note-off 61
                  100, 0x90, 60, 0,                        // velocity 0: a note-off
                  0, 62, 90};                              // running status: note-on 62
    std::vector<std::string> lines = Read(TwoTracks(body));
    // At tick 0 the texts come first, then the note-off, then the note-on, although the file has
    // the note-on before the lyric. The velocity 0 note-on arrives as status 80, and the last
    // event reuses status 90 from the one before it.
    std::vector<std::string> expect = {"track 0", "0 tempo 500000", "maps", "end", "track 1", "0 text 3 PART",
                                       "0 text 5 la", "0 msg 80 61 0", "0 msg 90 60 100", "100 msg 80 60 0",
                                       "100 msg 90 62 90", "end", "all"};
    EXPECT_EQ(lines, expect);
}

TEST(MidiReaderTest, OffBeforeOnWhateverTheFileOrder) {
    // The second note-on of key 64 precedes the other events of tick 10 in the file but must be
    // delivered last, or the note-off would end the new note. The program change has a single data
    // byte, so its line shows 0 for the second.
    Bytes body = {0, 0x90, 64, 100, 10, 0x90, 64, 100, 0, 0x80, 64, 0, 0, 0xB0, 7, 90, 0, 0xC0, 5};
    std::vector<std::string> lines = Read(TwoTracks(body));
    int off = IndexOf(lines, "10 msg 80 64 0"), cc = IndexOf(lines, "10 msg b0 7 90"),
        pc = IndexOf(lines, "10 msg c0 5 0"), on = IndexOf(lines, "10 msg 90 64 100");
    ASSERT_TRUE(off >= 0 && cc >= 0 && pc >= 0 && on >= 0);
    EXPECT_LT(off, cc);
    EXPECT_LT(cc, pc);
    EXPECT_LT(pc, on);
}

TEST(MidiReaderTest, RunningStatusContinuesAcrossMetaAndSysEx) {
    // The keys 61 and 62 follow their deltas with no status byte, so 0x91 must survive the text
    // event and the system-exclusive block. The deltas of 10 add up to ticks 10 and 20.
    Bytes body = {0, 0x91, 60, 100, 0, 0xFF, 0x01, 1, 'x', 10, 61, 100, 0, 0xF0, 3, 0x90, 0xFF, 0xF7, 10, 62, 100};
    std::vector<std::string> lines = Read(TwoTracks(body));
    EXPECT_TRUE(Has(lines, "10 msg 91 61 100"));
    // The system-exclusive bytes, status-like or not, are skipped by the length.
    EXPECT_TRUE(Has(lines, "20 msg 91 62 100"));
}

TEST(MidiReaderTest, SkipsSequenceNumbersProgramAndDeviceNamesAndSequencerData) {
    // The sequencer data holds a 0x90 that must not be taken for a status. The note arrives
    // correctly at tick 5 only if each skipped event was passed by exactly its length.
    Bytes body = {0, 0xFF, 0x00, 2, 0, 1, 0, 0xFF, 0x7F, 3, 0x41, 0x90, 0x10, 0, 0xFF, 0x08, 3, 'g', 't', 'r',
                  0, 0xFF, 0x09, 2, 'p', '1', 5, 0x90, 60, 1};
    std::vector<std::string> lines = Read(TwoTracks(body));
    EXPECT_TRUE(Has(lines, "5 msg 90 60 1"));
    EXPECT_EQ(lines.back(), "all");
}

TEST(MidiReaderTest, ScalesTheDivisionTo480) {
    // At 96 ticks per quarter note, 96 file ticks are one quarter note, hence 480.
    Bytes body = {0x60, 0x90, 60, 100};  // 96 file ticks
    std::vector<std::string> lines = Read(TwoTracks(body, 96));
    EXPECT_TRUE(Has(lines, "480 msg 90 60 100"));
}

TEST(MidiReaderTest, OneTrackOffersNoMaps) {
    // This is the same tempo track as in TwoTracks, but no track follows it, so the expected lines
    // have no "maps".
    std::string file = Header(1, 1, 480) + Chunk("MTrk", Cat({kTempo120, kEnd}));
    std::vector<std::string> lines = Read(file);
    EXPECT_EQ(lines, (std::vector<std::string>{"track 0", "0 tempo 500000", "end", "all"}));
}

TEST(MidiReaderTest, NoTracksReadsNothing) {
    EXPECT_EQ(Read(Header(1, 0, 480)), (std::vector<std::string>{"all"}));
}

TEST(MidiReaderTest, AcceptedMapsCarryTempoAndSignatures) {
    MidiWriter w;
    w.AddTempoBPM(0, 120);
    w.AddTempoBPM(1920, 60);
    w.AddTimeSig(0, 4, 4);
    // Mid-measure: the 3/4 starts with measure 1, at tick 1920.
    w.AddTimeSig(2400, 3, 4);
    w.AddTrack("x");
    RecordingReceiver r;
    ReadBytes(w.Bytes(), r);
    ASSERT_TRUE(r.mTempo && r.mMeasures);
    // Four quarter notes at 120 bpm take 2000 ms; the next 480 ticks at 60 bpm add 1000 ms.
    EXPECT_FLOAT_EQ(r.mTempo->TickToTime(1920), 2000);
    EXPECT_FLOAT_EQ(r.mTempo->TickToTime(2400), 3000);
    int m, b, t;
    // Measure 0 is 4/4 and ends at 1920. Measure 1 is 3/4 and lasts 1440 ticks, so 3360 is the
    // start of measure 2, counted from zero. The receiver is still told the signature at its file
    // tick, 2400.
    r.mMeasures->TickToMeasureBeatTick(1920 + 1440, m, b, t);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(Has(r.mLines, "2400 sig 3/4"));
}

TEST(MidiReaderTest, ASignatureRepeatedWhereItIsInForceIsNoChange) {
    // 4/4, then 3/4 from measure 2, both repeated by the next track as charting tools copy them.
    const Bytes sigs = {0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0x9E, 0x00, 0xFF, 0x58, 4, 3, 2, 24, 8};
    // The second signature has a delta of 0, which puts two equal ones on the same tick of one
    // track.
    const Bytes again = {0x9E, 0x00, 0xFF, 0x58, 4, 3, 2, 24, 8, 0, 0xFF, 0x58, 4, 3, 2, 24, 8};
    std::string file = Header(1, 2, 480) + Chunk("MTrk", Cat({kTempo120, sigs, kEnd})) +
                       Chunk("MTrk", Cat({{0, 0xFF, 0x58, 4, 4, 2, 24, 8}, again, kEnd}));
    RecordingReceiver r;
    EXPECT_EQ(FailureText([&] { ReadBytes(file, r); }), "");
    ASSERT_TRUE(r.mMeasures);
    ASSERT_EQ(r.mMeasures->GetNumTimeSignaturePoints(), 2);
    EXPECT_EQ(r.mMeasures->GetTimeSignaturePoint(1).mMeasure, 2);
    EXPECT_EQ(r.mMeasures->GetTimeSignaturePoint(1).mNumerator, 3);
    // The receivers still hear every event.
    EXPECT_EQ(std::count(r.mLines.begin(), r.mLines.end(), "3840 sig 3/4"), 3);
}

TEST(MidiReaderTest, RefusedMapsAreTheReadersToFree) {
    RecordingReceiver r;
    // OnAcceptMaps then returns before storing either pointer, so the receiver's destructor has no
    // maps to free.
    r.mAccept = false;
    ReadBytes(TwoTracks({}), r);
    EXPECT_TRUE(Has(r.mLines, "maps"));
    EXPECT_EQ(r.mTempo, nullptr);
}

TEST(MidiReaderTest, SkippingATrackGoesOnWithTheNext) {
    Bytes named = {0, 0xFF, 0x03, 1, 'a', 0, 0x90, 60, 100};
    std::string file = Header(1, 3, 480) + Chunk("MTrk", Cat({kTempo120, kEnd})) + Chunk("MTrk", Cat({named, kEnd})) +
                       Chunk("MTrk", Cat({{0, 0x90, 70, 100}, kEnd}));
    RecordingReceiver r;
    // The receiver asks for the skip from inside OnText. Texts precede notes on a tick, so the
    // note at tick 0 of the same track is already suppressed.
    r.mSkipAt = "a";
    ReadBytes(file, r);
    EXPECT_FALSE(Has(r.mLines, "0 msg 90 60 100"));
    EXPECT_TRUE(Has(r.mLines, "0 msg 90 70 100"));
    EXPECT_EQ(r.mLines.back(), "all");
}

TEST(MidiReaderTest, ChunkEndingWithoutEndOfTrackEndsTheTrack) {
    // The last chunk stops right after its note, with no end-of-track event; its length alone ends
    // the track.
    std::string file = Header(1, 2, 480) + Chunk("MTrk", Cat({kTempo120, kEnd})) + Chunk("MTrk", {0, 0x90, 60, 100});
    std::vector<std::string> lines = Read(file);
    EXPECT_TRUE(Has(lines, "0 msg 90 60 100"));
    EXPECT_EQ(lines.back(), "all");
}

TEST(MidiReaderTest, CorruptFilesAreRefusedWithAClearMessage) {
    // Dropping six bytes from the end removes the end-of-track event and two bytes of the
    // note-off, while the chunk still declares its full length.
    std::string good = TwoTracks({0, 0x90, 60, 100, 10, 0x80, 60, 0});
    struct Case {
        const char *what;
        std::string bytes;
        const char *text;
    };
    // Each text is a piece of the expected failure, often the condition that did not hold. 0xFF
    // 0xFF 0xFF 0x7F is 0x0FFFFFFF, one past the largest accepted number, and the endless one
    // needs a fifth byte. In the last case the delta 0x0FFFFFFE is itself accepted, but at
    // division 1 each file tick becomes 480, which carries it past an int's range.
    const Case cases[] = {
        {"empty", "", "is truncated"},
        {"cut in the header", good.substr(0, 10), "is truncated"},
        {"cut in a track", good.substr(0, good.size() - 6), "runs past the end of the file"},
        {"missing track", Header(1, 3, 480) + Chunk("MTrk", Cat({kTempo120, kEnd})), "is truncated"},
        {"not a MIDI file", "RIFF" + good.substr(4), "hdr.ID() == MidiChunkID::kMThd"},
        {"long header", Chunk("MThd", {0, 1, 0, 1, 1, 0xE0, 0}) + Chunk("MTrk", kEnd), "hdr.Length() == 6"},
        {"format 0", Header(0, 1, 480) + Chunk("MTrk", kEnd), "Type 0 SMF not supported"},
        {"format 3", Header(3, 1, 480) + Chunk("MTrk", kEnd), "format <= 2"},
        {"SMPTE division", Header(1, 1, 0xE728) + Chunk("MTrk", kEnd), "!(mTicksPerQuarter & 0x8000)"},
        {"division 0", Header(1, 1, 0) + Chunk("MTrk", kEnd), "division of 0"},
        {"zero tempo", Header(1, 1, 480) + Chunk("MTrk", Cat({{0, 0xFF, 0x51, 3, 0, 0, 0}, kEnd})), "Tempo of 0"},
        {"tempo not at 0", Header(1, 1, 480) + Chunk("MTrk", Cat({{5, 0xFF, 0x51, 3, 7, 0xA1, 0x20}, kEnd})),
         "tick == 0"},
        {"two tempos on a tick", Header(1, 1, 480) + Chunk("MTrk", Cat({kTempo120, kTempo120, kEnd})),
         "tick > mTempoPoints.back().mTick"},
        {"not a track", Header(1, 1, 480) + Chunk("MTrX", kEnd), "trackHdr.ID() == MidiChunkID::kMTrk"},
        {"meta past the chunk", TwoTracks({0, 0xFF, 0x01, 40, 'a'}), "runs past the end of track 2"},
        {"sysex past the chunk", TwoTracks({0, 0xF0, 0x7F, 1}), "runs past the end of track 2"},
        {"message past the chunk", Header(1, 1, 480) + Chunk("MTrk", {0, 0x90, 60}), "runs past the end of track 1"},
        {"unknown meta", TwoTracks({0, 0xFF, 0x60, 0}), "don't know how to parse meta event 96"},
        {"unknown system event", TwoTracks({0, 0xF2, 1, 2}), "don't know how to parse system event 242"},
        {"data without status", TwoTracks({0, 60, 100}), "MidiIsStatus(status)"},
        {"status as data", TwoTracks({0, 0x90, 60, 0x90}), "Bad data byte"},
        {"endless number", TwoTracks({0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), "variable-length"},
        {"huge number", TwoTracks({0xFF, 0xFF, 0xFF, 0x7F}), "mValue < 0x0fffffff"},
        {"past the last tick", TwoTracks({0xFF, 0xFF, 0xFF, 0x7E, 0xFF, 0xFF, 0xFF, 0x7E}, 1), "past the last tick"},
    };
    for (const Case &c : cases) {
        // A refused read may already have delivered events, so each case gets a receiver of its
        // own.
        RecordingReceiver r;
        std::string err = FailureText([&] { ReadBytes(c.bytes, r); });
        EXPECT_NE(err.find(c.text), std::string::npos) << c.what << ": " << err;
        // The file is named.
        EXPECT_NE(err.find("test.mid"), std::string::npos) << c.what << ": " << err;
    }
}

// Both the message and the position line after it count tracks from one. In the missing-track case
// the header promises three and one is present, so the failure belongs to track 2.
TEST(MidiReaderTest, ARefusalNumbersTheTrackOneWay) {
    std::string good = TwoTracks({0, 0x90, 60, 100, 10, 0x80, 60, 0});
    const struct {
        const char *what;
        std::string bytes;
        const char *text;
    } cases[] = {
        {"cut in a track", good.substr(0, good.size() - 6),
         "Track 2 of test.mid runs past the end of the file\n(test.mid, track 2)"},
        {"missing track", Header(1, 3, 480) + Chunk("MTrk", Cat({kTempo120, kEnd})), "truncated\n(test.mid, track 2)"},
        {"bad event", TwoTracks({0, 0xF2, 1, 2}), "event 242\n(test.mid, track 2)"},
        {"bad track header", Header(1, 2, 480) + Chunk("MTrk", Cat({kTempo120, kEnd})) + Chunk("MTrX", kEnd),
         "MidiChunkID::kMTrk\n\n(test.mid, track 2)"},
    };
    for (const auto &c : cases) {
        RecordingReceiver r;
        std::string err = FailureText([&] { ReadBytes(c.bytes, r); });
        EXPECT_NE(err.find(c.text), std::string::npos) << c.what << ": " << err;
    }
}

TEST(MidiReaderTest, ReceiverErrorsNameTrackPositionAndFile) {
    // Reports an error from two callbacks: one with a tick, which is shown as a position, and one
    // with -1, which leaves the position out.
    struct Complainer : public RecordingReceiver {
        virtual void OnMidiMessage(int tick, unsigned char, unsigned char, unsigned char) { Error("odd note", tick); }
        virtual void OnEndOfTrack() { Error("done", -1); }
    } r;
    CaptureDebug capture;
    // The delta 0x83 0x60 is 3 * 128 + 96 = 480 ticks, one quarter note, hence the position
    // 1:2:000. The name in brackets comes from the track name event.
    ReadBytes(TwoTracks({0, 0xFF, 0x03, 3, 'b', 'a', 's', 0x83, 0x60, 0x90, 60, 100}), r);
    EXPECT_NE(capture.Text().find("NOTIFY: Track 2 (bas) at 1:2:000:odd note (test.mid)\n"), std::string::npos)
        << capture.Text();
    EXPECT_NE(capture.Text().find("NOTIFY: Track 2 (bas): done\n (test.mid)\n"), std::string::npos);
}

TEST(MidiReaderTest, TickFormat) {
    MeasureMap m;
    // The map counts measures from zero, so 3/4 begins at tick 1920, while TickFormat prints
    // measures and beats from one.
    m.AddTimeSignature(1, 3, 4);
    EXPECT_STREQ(TickFormat(-1, m).c_str(), "negative tick");
    EXPECT_STREQ(TickFormat(0, m).c_str(), "1:1:000");
    // The third measure starts at 1920 + 1440; the remaining 485 ticks are one beat and 5 ticks.
    EXPECT_STREQ(TickFormat(1920 + 1440 + 485, m).c_str(), "3:2:005");
}
