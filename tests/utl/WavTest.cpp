/*
 * Checks how WaveFile reads a WAV file: its format fields, sample count, markers and errors. The
 * tests build files in memory by joining chunks from helpers such as Fmt, CueChunk and Label, wrap
 * them with Wave, and give the bytes to WaveFile through a ByteStream. Parsing happens in the
 * WaveFile constructor, so warnings and failures have to be captured around it, while sample data
 * is read later through WaveFileData.
 */
#include "RiffTestSupport.h"
#include "obj/ScriptTestSupport.h"
#include "support/Failure.h"
#include "utl/WavData.h"
#include "utl/WavFile.h"
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

// Flattens the markers to pairs of position and name in their stored order, so that one comparison
// checks order, positions and labels.
std::vector<std::pair<int, std::string>> Markers(const WaveFile &w) {
    std::vector<std::pair<int, std::string>> out;
    for (const WaveFileMarker &m : w.Markers()) out.push_back({m.mPosition, m.mName.c_str()});
    return out;
}

TEST(WavTest, FormatAndSampleFrames) {
    // 88200 bytes with a block align of 2 make 44100 sample frames, which at 44100 per second is
    // one second.
    Bytes samples(88200, 0);
    // A changing byte pattern, so that data read from a wrong offset would differ.
    for (size_t i = 0; i < samples.size(); i++) samples[i] = (char)(i * 7);
    ByteStream bs(Wave(Fmt(1, 1, 44100, 2, 16) + Chunk("fact", Le32(44100)) + Chunk("data", samples)));
    WaveFile wav(bs);
    EXPECT_EQ(wav.FormatTag(), 1);
    EXPECT_EQ(wav.NumChannels(), 1);
    EXPECT_EQ(wav.SamplesPerSec(), 44100);
    EXPECT_EQ(wav.AvgBytesPerSec(), 88200);
    EXPECT_EQ(wav.BlockAlign(), 2);
    EXPECT_EQ(wav.BitsPerSample(), 16);
    EXPECT_EQ(wav.NumSamples(), 44100);
    EXPECT_EQ(wav.NumMarkers(), 0);

    // The data can be read more than once, whole.
    for (int pass = 0; pass < 2; pass++) {
        // A new WaveFileData starts at the beginning of the samples, even after the previous pass
        // has read to the end.
        WaveFileData data(wav);
        // The buffer is 10 bytes longer than the data, so the read runs into the end and sets Eof;
        // only the bytes that exist are compared.
        Bytes got(samples.size() + 10, '#');
        data.Read(&got[0], (int)got.size());
        EXPECT_TRUE(data.Eof());
        EXPECT_EQ(got.substr(0, samples.size()), samples);
        EXPECT_EQ(&data.File(), &wav);
    }
}

TEST(WavTest, MarkersAreSortedWithTheirLabels) {
    // Cue points out of order, labels in yet another order, and an unrelated chunk in the list.
    Bytes adtl = List("LIST", "adtl", Label(7, "late") + Chunk("ltxt", Bytes(20, 'x')) + Label(3, "early") +
                                          Label(9, "middle"));
    // Each cue is an id and a position. Labels are joined to cues by id and the markers sorted by
    // position, which gives the ids 3, 9, 7. The list stands after the data chunk, so the labels
    // cannot be expected before it.
    Bytes body = Fmt(1, 1, 22050, 2, 16) + CueChunk({{7, 3000}, {3, 1000}, {9, 2000}}) +
                 Chunk("data", Bytes(8000, 0)) + adtl;
    ByteStream bs(Wave(body));
    WaveFile wav(bs);
    EXPECT_EQ(Markers(wav), (std::vector<std::pair<int, std::string>>{{1000, "early"}, {2000, "middle"}, {3000, "late"}}));
    EXPECT_EQ(wav.Markers()[0].mID, 3);
    EXPECT_EQ(wav.NumSamples(), 4000);
}

TEST(WavTest, EmptyCueChunkWarns) {
    CaptureDebug out;
    // A cue chunk without cues is accepted with a warning, not treated as an error.
    ByteStream bs(Wave(Fmt(1, 1, 8000, 2, 16) + CueChunk({}) + Chunk("data", "abcd")));
    WaveFile wav(bs);
    EXPECT_EQ(wav.NumMarkers(), 0);
    EXPECT_NE(out.Text().find("WARNING: WAV file has unnecessary \"cue \" chunk"), std::string::npos);
}

TEST(WavTest, CorruptFilesAreClearErrors) {
    Bytes fmt = Fmt(1, 1, 8000, 2, 16);
    Bytes data = Chunk("data", "abcd");
    Bytes labels = List("LIST", "adtl", Label(1, "one"));
    // Each case breaks one thing and names a piece of the expected message. Two label cases look
    // alike: one has 2 cues and 1 label, so the counts differ; the other has 1 of each, but the
    // cue's id is 2 and the label's is 1.
    const struct {
        const char *what;
        Bytes bytes;
        const char *failure;
    } cases[] = {
        {"no fmt", Wave(data), "chunk != null"},
        {"no data", Wave(fmt), "chunk != null"},
        {"short fmt", Wave(Chunk("fmt ", Le16(1) + Le16(1)) + data), "too short"},
        {"block align 0", Wave(Fmt(1, 0, 8000, 0, 16) + data), "block align is 0"},
        {"cues without adtl", Wave(fmt + CueChunk({{1, 10}}) + data), "no \"adtl\" list"},
        {"fewer labels than cues", Wave(fmt + CueChunk({{1, 10}, {2, 20}}) + data + labels), "but 1 \"labl\""},
        {"cue without its label", Wave(fmt + CueChunk({{2, 10}}) + data + labels), "has no label"},
        {"label shorter than its header",
         Wave(fmt + CueChunk({{1, 10}}) + data + List("LIST", "adtl", Chunk("labl", "ab"))), "shorter than its cue"},
        {"cue count past the file", Wave(fmt + Chunk("cue ", Le32(100000000) + Bytes(24, 0)) + data), "cannot hold"},
        {"negative cue count", Wave(fmt + Chunk("cue ", Le32(-5)) + data), "cannot hold"},
        {"data past the file", Wave(fmt + ChunkWithLength("data", 1 << 30, "abcd")), "runs past the end"},
    };
    for (auto &c : cases) {
        ByteStream bs(c.bytes);
        // The failure is caught while the constructor runs, and its text is returned for the
        // search below.
        std::string failure = FailureText([&] { WaveFile wav(bs); });
        EXPECT_NE(failure.find(c.failure), std::string::npos) << c.what << ": " << failure;
    }
}

TEST(WavTest, HugeFormatFieldsAreCheckedWithoutOverflow) {
    // 65535 channels of 65535 bits: their product does not fit an int.
    ByteStream bs(Wave(Fmt(1, 65535, 8000, 2, 65535) + Chunk("data", "abcd")));
    // 65535 * 65535 = 4294836225, above the int limit of 2147483647. An eighth of that is far from
    // the block align of 2, so the debug build reports the mismatch, while the other build accepts
    // the file.
    std::string failure = FailureText([&] { WaveFile wav(bs); });
#ifdef ORV_DEBUG
    EXPECT_NE(failure.find("mBlockAlign == mNumChannels * mBitsPerSample / 8"), std::string::npos) << failure;
#else
    EXPECT_EQ(failure, "");
#endif
}

// A file from a common tool, when the tool is at hand.
TEST(WavTest, ReadsAFileMadeBySox) {
    // A missing tool skips the test instead of failing it.
    if (system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    std::string path = "/tmp/orv_wavtest_" + std::to_string(getpid()) + ".wav";
    std::string cmd = "sox -n -r 22050 -c 1 -b 16 -e signed-integer '" + path + "' synth 0.5 sine 440 2>/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The bytes are already in memory, so the file can go before the checks, and a failed check
    // leaves nothing behind.
    remove(path.c_str());
    ByteStream bs(text.str());
    WaveFile wav(bs);
    EXPECT_EQ(wav.FormatTag(), 1);
    EXPECT_EQ(wav.NumChannels(), 1);
    EXPECT_EQ(wav.SamplesPerSec(), 22050);
    EXPECT_EQ(wav.BitsPerSample(), 16);
    // Half a second at 22050 samples per second.
    EXPECT_EQ(wav.NumSamples(), 11025);
    EXPECT_EQ(wav.NumMarkers(), 0);
}

}
