/*
 * Reads stream files of both layouts through the reader factory and compares each channel's blocks
 * with an encoding made by the test itself. Reading holds one run: Open or OpenFile gets the
 * reader and makes a ring per channel, Attach hands the rings over, and Poll or ToEnd moves data
 * through them into mGot. Rings must be attached before the first poll. Further tests cover jumps,
 * the conversion between milliseconds and bytes, refused files, and the writer that turns WAVs
 * into VGS images.
 */
#include "ConsoleSynthSupport.h"
#include "audio/Adpcm.h"
#include "audio/SampleConvert.h"
#include "audio/Stream.h"
#include "audio/SynthFile.h"
#include "audio/VAGFileReader_New.h"
#include "audio/VAGFileReader_Old.h"
#include "audio/VAGReaderFactory.h"
#include "utl/StreamingBuffer.h"
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

typedef std::vector<uint8_t> Bytes;

// A reader made by the factory, its rings and what it placed in each.
class Reading {
public:
    // The factory over a memory image; false when no reader came.
    bool Open(const std::vector<char> &image, float startMs = 0, int ringBytes = 1 << 20) {
        // The copy keeps the bytes alive for as long as this object, since the factory is given
        // only their address.
        mImage = image;
        mFactory.Init(mImage.data(), (int)mImage.size(), startMs);
        return Take(ringBytes);
    }
    bool OpenFile(const char *name, float startMs = 0, int ringBytes = 1 << 20) {
        mFactory.Init(name, startMs);
        return Take(ringBytes);
    }
    // Rings of their own sizes, per channel.
    void SetRing(int channel, int bytes) {
        // Call this after Open, which sets the number of rings, and before Attach: replacing a
        // ring frees the old one, and an attached reader would still point to it.
        mRings[channel].reset(new StreamingBuffer(bytes));
        mReaderRings[channel] = mRings[channel].get();
    }
    void Attach() {
        // The reader gets plain pointers; the rings stay owned here.
        for (size_t c = 0; c < mRings.size(); c++) mReader->SetBuffer((int)c, mRings[c].get());
    }
    // Polls, emptying the rings into `mGot` after each poll when asked.
    void Poll(int times = 1, bool drain = true) {
        for (int i = 0; i < times; i++) {
            mReader->Poll();
            if (drain) Drain();
        }
    }
    // Polls until nothing moves for a while.
    void ToEnd(int most = 100000) {
        // Counts polls in a row that change neither the position nor the bytes received. One such
        // poll is not yet the end, as a read can be under way, so four are asked for. `most`
        // bounds the loop for a reader that loops for ever.
        int still = 0;
        for (int i = 0; i < most && still < 4; i++) {
            int before = mReader->DataPos();
            size_t got = Total();
            Poll();
            still = mReader->DataPos() == before && Total() == got ? still + 1 : 0;
        }
    }
    // Appends what is waiting to the channel's bytes so far, so mGot grows into the whole channel
    // and the rings have room again.
    void Drain() {
        for (size_t c = 0; c < mRings.size(); c++) {
            int n = mRings[c]->BytesReadable();
            size_t at = mGot[c].size();
            mGot[c].resize(at + n);
            if (n) mRings[c]->ReadTo(mGot[c].data() + at, n, true);
        }
    }
    size_t Total() const {
        size_t n = 0;
        for (const Bytes &b : mGot) n += b.size();
        return n;
    }

    VAGReaderFactory mFactory;
    std::unique_ptr<VAGFileReader> mReader;
    std::vector<std::unique_ptr<StreamingBuffer>> mRings;
    std::vector<StreamingBuffer *> mReaderRings;
    std::vector<Bytes> mGot;

private:
    // Takes ownership of the factory's reader and starts afresh with empty rings, one for each
    // channel the header names. The new rings are not attached yet, which leaves room for SetRing.
    bool Take(int ringBytes) {
        if (!mFactory.IsReady()) return false;
        mReader.reset(mFactory.GetReader());
        int n = mReader->GetNumChannels();
        mRings.clear();
        for (int c = 0; c < n; c++) mRings.emplace_back(new StreamingBuffer(ringBytes));
        mReaderRings.assign(n, nullptr);
        mGot.assign(n, Bytes());
        return true;
    }
    std::vector<char> mImage;
};

// A block's 16 bytes out of a channel's blocks.
Bytes Block(const Bytes &blocks, size_t index) { return Bytes(blocks.begin() + index * 16, blocks.begin() + index * 16 + 16); }

// The older layout of channels at one rate: per row one 8 KB chunk of each channel, byte 1 of a
// chunk's first block saying whether more follow.
std::vector<char> OldImage(const std::vector<VgsChannel> &channels, std::vector<Bytes> &expected) {
    // 512 blocks of 16 bytes make the 8,192 bytes of a chunk.
    const int kChunkBlocks = 512;
    std::vector<Bytes> blocks;
    int most = 0;
    for (const VgsChannel &c : channels) {
        blocks.push_back(AdpcmEncode(c.mPcm.data(), (int)c.mPcm.size()));
        most = std::max(most, (int)blocks.back().size() / 16);
    }
    // Rounds up, so a partly filled last chunk still gets its row: 394 blocks take one row, 513
    // take two.
    int rows = (most + kChunkBlocks - 1) / kChunkBlocks;
    std::vector<char> out(16, 0);
    // The header is four 32-bit words: channel count, the one rate shared by the channels, blocks
    // in the longest channel, and zero.
    int32_t header[4] = {(int32_t)channels.size(), channels[0].mRate, most, 0};
    memcpy(out.data(), header, 16);
    expected.assign(channels.size(), Bytes());
    for (int r = 0; r < rows; r++) {
        for (size_t c = 0; c < channels.size(); c++) {
            // Starts as zeros, so a channel that ends early is padded to the full chunk.
            Bytes chunk(8192, 0);
            size_t from = (size_t)r * 8192;
            if (from < blocks[c].size())
                memcpy(chunk.data(), blocks[c].data() + from, std::min<size_t>(8192, blocks[c].size() - from));
            chunk[1] = r + 1 < rows ? 2 : 0;
            out.insert(out.end(), chunk.begin(), chunk.end());
            // The chunk is already in the image, so from here it is changed only into what the
            // reader should deliver: the channel number in byte 1 of each block, in place of the
            // mark for more chunks, and 0x80 added on the very last block.
            for (int b = 0; b < kChunkBlocks; b++) chunk[b * 16 + 1] = (uint8_t)c;
            if (r + 1 == rows) chunk[511 * 16 + 1] |= 0x80;
            expected[c].insert(expected[c].end(), chunk.begin(), chunk.end());
        }
    }
    return out;
}

class StreamFileTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        UseConfig(ConsoleSynthConfig().c_str());
    }
};

TEST_F(StreamFileTest, AFileSndtoolWroteReadsBackChannelByChannel) {
    char cwd[1024];
    std::string old = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
    // The file names below are relative to the data directory. The old directory is put back at
    // the end for the tests that follow.
    ASSERT_EQ(chdir(ORV_BUILD_DATA_DIR), 0);
    std::vector<VgsChannel> parts;
    for (const char *wav : {"music/wav/menu_left.wav", "music/wav/menu_right.wav"}) {
        std::vector<char> bytes;
        ASSERT_TRUE(SynthReadFile(wav, bytes)) << wav;
        std::string err;
        // Each call adds its channels to `parts`, so the left file becomes channel 0 and the right
        // one channel 1.
        ASSERT_TRUE(WavChannels(bytes.data(), (int)bytes.size(), parts, err)) << err;
    }
    Reading r;
    ASSERT_TRUE(r.OpenFile("music/menu.vgs"));
    ASSERT_EQ(r.mReader->GetNumChannels(), 2);
    r.Attach();
    r.ToEnd();
    for (int c = 0; c < 2; c++) {
        EXPECT_EQ(r.mReader->GetSampleRate(c), 22050);
        EXPECT_EQ(r.mGot[c], VgsChannelBlocks(parts[c], c)) << "channel " << c;
    }
    // The whole file: four seconds, its last blocks marked.
    EXPECT_NEAR(r.mReader->GetFilePos(), 4000, 2);
    EXPECT_FLOAT_EQ(r.mReader->GetFilePos(), r.mReader->GetFileLength());
    // Fifteen bytes from the end is byte 1 of the last 16-byte block, where 0x80 marks the end of
    // the channel.
    EXPECT_EQ(r.mGot[0][r.mGot[0].size() - 15] & 0x80, 0x80);
    EXPECT_EQ(chdir(old.c_str()), 0);
}

TEST_F(StreamFileTest, TheHeadersRatesCountTheChannelsUpToTheFirstZero) {
    struct Case {
        int rates;
        int channels;
    } cases[] = {{1, 1}, {4, 4}, {15, 15}};
    for (const Case &c : cases) {
        std::vector<char> image = ToneVgs(c.rates, 100);
        Reading r;
        ASSERT_TRUE(r.Open(image));
        EXPECT_EQ(r.mReader->GetNumChannels(), c.channels);
        // A block turns 28 samples into 16 bytes, so a channel takes 22050 * 16 / 28 = 12,600
        // bytes a second. The division is done for one channel before multiplying, which matters
        // at rates where it leaves a remainder.
        EXPECT_EQ(r.mReader->GetDataRate(), c.channels * (22050 * 16 / 28));
    }
    // A zero in entry 4 ends the list there, whatever follows.
    std::vector<char> image = ToneVgs(6, 100);
    // Header entries are 8 bytes each from byte 8, so entry 4 starts at byte 40; entries 0 to 3
    // remain.
    memset(image.data() + 8 + 8 * 4, 0, 4);
    Reading r;
    ASSERT_TRUE(r.Open(image));
    EXPECT_EQ(r.mReader->GetNumChannels(), 4);
}

TEST_F(StreamFileTest, StartingPartWayInSkipsToTheNextBlockOfChannelZero) {
    std::vector<VgsChannel> parts;
    for (int c = 0; c < 4; c++) parts.push_back(ToneChannel(200.0 + 100 * c, 3000, 32000));
    std::vector<char> image;
    std::string err;
    ASSERT_TRUE(VgsImage(parts, image, err));
    Reading r;
    ASSERT_TRUE(r.Open(image, 2000));
    r.Attach();
    // 2 s at 4 x 18,285 bytes a second: block 9,142, the third of its time slice.
    int pos = r.mReader->MsToBytes(2000);
    // 2 * 73,140 = 146,280, rounded down to a whole block of 16 bytes.
    EXPECT_EQ(pos, 146272);
    EXPECT_EQ(r.mReader->DataPos(), pos);
    // A read, then its blocks.
    r.Poll(2);
    // The two blocks before the next slice are discarded.
    ASSERT_FALSE(r.mGot[0].empty());
    for (int c = 0; c < 4; c++) {
        Bytes blocks = VgsChannelBlocks(parts[c], c);
        ASSERT_GE(r.mGot[c].size(), 16u);
        // Block 9,142 is 4 * 2,285 + 2, inside slice 2,285. Delivery starts at slice 2,286 for all
        // four, as starting at once would put channels 0 and 1 a block ahead of 2 and 3.
        EXPECT_EQ(Block(r.mGot[c], 0), Block(blocks, 2286)) << "channel " << c;
    }
}

TEST_F(StreamFileTest, APartialLastReadPlacesOnlyItsBlocks) {
    // 3,000 blocks: the last read is short and lands at the end of the buffer.
    std::vector<char> image = ToneVgs(2, 2000);
    // Guards the test itself: with a multiple of 8,192 bytes no read would be short and nothing
    // would be shown.
    ASSERT_NE((image.size() - 128) % 8192, 0u);
    Reading r;
    ASSERT_TRUE(r.Open(image));
    r.Attach();
    r.ToEnd();
    std::vector<VgsChannel> parts = {ToneChannel(220, 2000), ToneChannel(440, 2000)};
    for (int c = 0; c < 2; c++) EXPECT_EQ(r.mGot[c], VgsChannelBlocks(parts[c], c));
}

TEST_F(StreamFileTest, AJumpFromTheEndToTheStartLoopsWithoutTheLastSlice) {
    std::vector<VgsChannel> parts = {ToneChannel(220, 300), ToneChannel(330, 300)};
    std::vector<char> image;
    std::string err;
    ASSERT_TRUE(VgsImage(parts, image, err));
    Bytes blocks0 = VgsChannelBlocks(parts[0], 0);
    size_t n = blocks0.size() / 16;
    Reading r;
    ASSERT_TRUE(r.Open(image));
    r.Attach();
    // No file name means that the jump stays within this file.
    r.mReader->SetJump(Stream::kStreamEnd, 0, nullptr);
    // Round twice and a bit.
    for (int i = 0; i < 100 && r.mGot[0].size() < (2 * n + 5) * 16; i++) r.Poll();
    ASSERT_GE(r.mGot[0].size(), (2 * n + 5) * 16);
    for (size_t b = 0; b < 2 * n + 5; b++) {
        // 300 ms give 237 blocks, of which 236 repeat: block 236 received is block 0 again. The
        // last block, which carries the end mark, is left out of each round.
        size_t src = b % (n - 1);
        ASSERT_EQ(Block(r.mGot[0], b), Block(blocks0, src)) << "block " << b;
    }
    EXPECT_TRUE(r.mReader->JumpActive());
}

TEST_F(StreamFileTest, AJumpToASecondFileSwitchesOnceAndEnds) {
    ScratchDir dir("vgsjump");
    std::vector<VgsChannel> first = {ToneChannel(220, 1000)}, second = {ToneChannel(550, 1000)};
    std::vector<char> a, b;
    std::string err;
    ASSERT_TRUE(VgsImage(first, a, err));
    ASSERT_TRUE(VgsImage(second, b, err));
    dir.Write("first.vgs", std::string(a.begin(), a.end()));
    dir.Write("second.vgs", std::string(b.begin(), b.end()));
    Reading r;
    ASSERT_TRUE(r.OpenFile("first.vgs"));
    r.Attach();
    r.mReader->SetJump(500, 250, "second");
    r.ToEnd();
    // A jump to another file is used up once taken, unlike the loop within one file, which stays
    // active.
    EXPECT_FALSE(r.mReader->JumpActive());
    Bytes firstBlocks = VgsChannelBlocks(first[0], 0), secondBlocks = VgsChannelBlocks(second[0], 0);
    // At 12,600 bytes a second, 500 ms is byte 6,300, so block 393, and 250 ms is byte 3,150, so
    // block 196. One reader can convert both because the two files have the same rate.
    int from = r.mReader->MsToBytes(500) / 16, to = r.mReader->MsToBytes(250) / 16;
    Bytes expected(firstBlocks.begin(), firstBlocks.begin() + from * 16);
    expected.insert(expected.end(), secondBlocks.begin() + to * 16, secondBlocks.end());
    EXPECT_EQ(r.mGot[0], expected);
}

TEST_F(StreamFileTest, AJumpFileThatIsMissingLoopsWithinTheFileWithAWarning) {
    CaptureDebug debug;
    std::vector<char> image = ToneVgs(1, 1000);
    Reading r;
    ASSERT_TRUE(r.Open(image));
    r.mReader->SetJump(500, 0, "no_such_file");
    // The warning comes from SetJump itself, before any poll.
    EXPECT_NE(debug.Text().find("WARNING: VAGFileReader: couldn't read no_such_file\n"), std::string::npos);
    EXPECT_TRUE(r.mReader->JumpActive());
}

TEST_F(StreamFileTest, AFullRingStopsPlacementAndLaterBlocksWait) {
    std::vector<char> image = ToneVgs(2, 500);
    Reading r;
    ASSERT_TRUE(r.Open(image));
    // Room for a single block, so channel 1 is full after its first.
    r.SetRing(1, 16);
    r.Attach();
    r.Poll(3, false);
    // Channel 0's first two blocks, channel 1's first; channel 1's second block would not fit.
    EXPECT_EQ(r.mRings[0]->BytesReadable(), 32);
    EXPECT_EQ(r.mRings[1]->BytesReadable(), 16);
    // Three blocks are placed and the fourth, channel 1's, waits. Channel 0 has room for more but
    // must wait too, because blocks are placed in file order.
    EXPECT_EQ(r.mReader->DataPos(), 48);
    r.Drain();
    r.Poll(1, false);
    EXPECT_EQ(r.mRings[0]->BytesReadable(), 16);
    // The emptied ring takes the waiting block, then channel 0 gets its next one; channel 1 is
    // full again, so 48 + 2 * 16 = 80.
    EXPECT_EQ(r.mReader->DataPos(), 80);
}

TEST_F(StreamFileTest, TheOlderLayoutDeliversChunksAndMarksTheLastBlock) {
    std::vector<VgsChannel> parts = {ToneChannel(220, 500), ToneChannel(330, 500)};
    std::vector<Bytes> expected;
    std::vector<char> image = OldImage(parts, expected);
    Reading r;
    ASSERT_TRUE(r.Open(image));
    EXPECT_EQ(r.mReader->GetNumChannels(), 2);
    EXPECT_TRUE(dynamic_cast<VAGFileReader_Old *>(r.mReader.get()));
    r.Attach();
    r.ToEnd();
    for (int c = 0; c < 2; c++) EXPECT_EQ(r.mGot[c], expected[c]) << "channel " << c;
    // The end mark 0x80 together with channel number 1.
    EXPECT_EQ(r.mGot[1][r.mGot[1].size() - 15], 0x81);
    EXPECT_FLOAT_EQ(r.mReader->GetFilePos(), r.mReader->GetFileLength());
    // Positions are within one channel: a second is a channel's bytes of a second.
    EXPECT_EQ(r.mReader->MsToBytes(1000), 12592);
    // The end is each channel's length: 394 blocks.
    EXPECT_EQ(r.mReader->MsToBytes(Stream::kStreamEnd), 394 * 16);
}

TEST_F(StreamFileTest, PositionsConvertBothWaysAndCountBackFromTheEnd) {
    std::vector<char> image = ToneVgs(2, 3000);
    Reading r;
    ASSERT_TRUE(r.Open(image));
    // Two channels at 22,050 Hz: 25,200 bytes a second.
    EXPECT_EQ(r.mReader->MsToBytes(1000), 25200);
    // 252 bytes, rounded down to 15 blocks.
    EXPECT_EQ(r.mReader->MsToBytes(10), 240);
    // kStreamEnd is a tiny negative number, but it is not taken as a time before the end: this
    // layout answers with a marker value instead of a position.
    EXPECT_EQ(r.mReader->MsToBytes(Stream::kStreamEnd), VAGFileReader::kJumpFromEnd);
    int data = (int)image.size() - 128;
    // Negative times count back from the end of the data, which begins after the 128-byte header,
    // and round down to a block as well.
    EXPECT_EQ(r.mReader->MsToBytes(-1000), (data - 25200) & ~15);
    EXPECT_NEAR(r.mReader->GetFileLength(), data * 1000.0 / 25200, 0.01);
}

TEST_F(StreamFileTest, ALongSongsPositionsPassThirtyTwoBits) {
    // Ten minutes of one 48 kHz channel: 16 MB of blocks, positions x 1000 beyond 2^32.
    const int kRate = 48000;
    const int kBlocks = 600 * kRate / 28;
    // The zeros serve as valid content: byte 1 of each block reads as channel 0 with no end mark,
    // and the zero after the first rate ends the channel list.
    std::vector<char> image(128 + (size_t)kBlocks * 16, 0);
    memcpy(image.data(), "VgS!", 4);
    int32_t version = 2, rate = kRate;
    memcpy(image.data() + 4, &version, 4);
    memcpy(image.data() + 8, &rate, 4);
    Reading r;
    ASSERT_TRUE(r.Open(image));
    // Whole-number division on purpose, to match the reader's rate: 27,428 and not 27,428.57. That
    // is why the file measures about 600,012 ms and the position below can exceed 600,000.
    double dataRate = kRate * 16 / 28;
    EXPECT_NEAR(r.mReader->GetFileLength(), kBlocks * 16.0 * 1000 / dataRate, 1);
    EXPECT_EQ(r.mReader->MsToBytes(590000), (int)(590.0 * dataRate) & ~15);
    r.Attach();
    r.ToEnd();
    EXPECT_GT(r.mReader->GetFilePos(), 600000);
    EXPECT_FLOAT_EQ(r.mReader->GetFilePos(), r.mReader->GetFileLength());
    EXPECT_EQ(r.mGot[0].size(), (size_t)kBlocks * 16);
}

// `failure` need only be a part of the message, and `what` names the case when a check fails.
struct RefusedCase {
    const char *what;
    std::vector<char> image;
    const char *failure;
};

TEST_F(StreamFileTest, FilesOfNeitherLayoutAreRefused) {
    std::vector<char> good = ToneVgs(2, 100);
    std::vector<char> version = good, noChannels = good, badRate = good, shortHeader(good.begin(), good.begin() + 60);
    // Each bad image differs from a good one in one place, so only the named check can be the
    // cause. Byte 4 is the low byte of the version, byte 8 the first channel's rate and byte 16
    // the second's.
    version[4] = 3;
    memset(noChannels.data() + 8, 0, 4);
    int32_t rate = 500;
    memcpy(badRate.data() + 16, &rate, 4);
    std::vector<Bytes> expected;
    std::vector<char> old = OldImage({ToneChannel(220, 200)}, expected);
    std::vector<char> tooManyChannels = old, cutOld(old.begin(), old.end() - 100), noise(9000, 0x37);
    // The low byte of the channel count, raised to 16.
    tooManyChannels[0] = 16;
    RefusedCase cases[] = {
        {"version 3", version, "unknown VGS version.\n"},
        {"no channels", noChannels, "(memory) is no stream file: its header names no channel"},
        {"a rate of 500", badRate, "its channel 1 plays at 500 Hz"},
        {"60 bytes", shortHeader, "its 60 bytes do not hold a VGS header"},
        {"16 channels", tooManyChannels, "no VGS magic, and no header of the older layout (16 channels"},
        {"cut short", cutOld, "no header of the older layout"},
        {"noise", noise, "no header of the older layout"},
        {"3 bytes", std::vector<char>(3, 1), "no header of the older layout"},
    };
    for (RefusedCase &c : cases) {
        Reading r;
        EXPECT_FAILS_WITH(r.Open(c.image), c.failure);
        // Refused for good: no reader comes later.
        EXPECT_FALSE(r.mFactory.IsReady()) << c.what;
    }
}

TEST_F(StreamFileTest, AMissingFileFails) {
    VAGReaderFactory factory;
    EXPECT_FAILS_WITH(factory.Init("nowhere/none.vgs", 0), "\nFile not found:\nnowhere/none.vgs");
}

TEST_F(StreamFileTest, BlocksWithAnImpossibleChannelAreSkippedWithAWarning) {
    std::vector<char> image = ToneVgs(1, 100);
    // Byte 1 of the second block, its channel number; the file has only channel 0.
    image[128 + 16 + 1] = 9;
    CaptureDebug debug;
    Reading r;
    ASSERT_TRUE(r.Open(image));
    r.Attach();
    r.ToEnd();
    EXPECT_NE(debug.Text().find("WARNING: VGS Block with bad channel ID (9)\n"), std::string::npos);
    // Just the one bad block is missing: reading goes on with the block after it.
    EXPECT_EQ(r.mGot[0].size(), image.size() - 128 - 16);
}

TEST(VgsWriterTest, AStereoWavGivesTwoChannelsAndOtherWavsAreRefused) {
    std::vector<int16_t> frames;
    // Left rises and right falls, so swapped or mixed channels would show in the sign of the last
    // sample.
    for (int i = 0; i < 100; i++) {
        frames.push_back((int16_t)(i * 10));
        frames.push_back((int16_t)(-i * 10));
    }
    std::vector<char> wav = WavImage(frames.data(), 100, 2, 32000);
    std::vector<VgsChannel> channels;
    std::string err;
    ASSERT_TRUE(WavChannels(wav.data(), (int)wav.size(), channels, err)) << err;
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[1].mRate, 32000);
    EXPECT_EQ(channels[0].mPcm[99], 990);
    EXPECT_EQ(channels[1].mPcm[99], -990);
    // Cut inside its data, or no WAV at all: refused with the reason.
    std::vector<char> cut(wav.begin(), wav.end() - 40);
    EXPECT_FALSE(WavChannels(cut.data(), (int)cut.size(), channels, err));
    // The 444 bytes are a 44-byte header and 100 frames of 4 bytes; 40 fewer leave 404.
    EXPECT_NE(err.find("does not fit in the 404 bytes of the file"), std::string::npos) << err;
    EXPECT_FALSE(WavChannels("VgS!", 4, channels, err));
    // Neither refused call added or removed a channel.
    EXPECT_EQ(channels.size(), 2u);
}

TEST(VgsWriterTest, BlocksAreInterleavedInTimeOrderWithChannelZeroFirst) {
    // Channel 1 at half the rate: its blocks start every other slice of channel 0.
    std::vector<VgsChannel> parts = {ToneChannel(220, 100, 22050), ToneChannel(220, 100, 11025)};
    std::vector<char> image;
    std::string err;
    ASSERT_TRUE(VgsImage(parts, image, err)) << err;
    std::string order;
    // The mask takes the end mark off the channel number.
    for (size_t at = 128; at < 128 + 16 * 9; at += 16) order += (char)('0' + (image[at + 1] & 0x7F));
    // Slice by slice this is 01, 0, 01, 0, 01, 0: a block of channel 1 lasts as long as two of
    // channel 0.
    EXPECT_EQ(order, "010010010");
    int32_t blocks;
    // Byte 12 is the second half of channel 0's header entry, its block count: 2,205 samples need
    // 79 blocks.
    memcpy(&blocks, image.data() + 12, 4);
    EXPECT_EQ(blocks, AdpcmBlocks(2205));
}

TEST(VgsWriterTest, WhatAStreamFileCannotHoldIsRefused) {
    std::vector<char> image;
    std::string err;
    EXPECT_FALSE(VgsImage({}, image, err));
    EXPECT_EQ(err, "a VGS file holds 1 to 15 channels, not 0");
    // One channel over the limit of 15.
    EXPECT_FALSE(VgsImage(std::vector<VgsChannel>(16, ToneChannel(220, 10)), image, err));
    EXPECT_FALSE(VgsImage({ToneChannel(220, 10, 500)}, image, err));
    EXPECT_EQ(err, "channel 0 plays at 500 Hz, outside 1000 to 192000");
    VgsChannel empty;
    // Given a valid rate, so that the missing samples are what is refused.
    empty.mRate = 22050;
    EXPECT_FALSE(VgsImage({ToneChannel(220, 10), empty}, image, err));
    EXPECT_EQ(err, "channel 1 has no samples");
}

} // namespace
