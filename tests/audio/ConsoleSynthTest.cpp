#include "ConsoleSynthSupport.h"
#include "audio/StreamEE.h"
#include "audio/SynthFile.h"
#include <memory>
#include <unistd.h>

namespace {

// The built data is the data root, as when the game runs from it.
class BuiltDataTest : public ConsoleSynthTest {
protected:
    void SetUp() override {
        char cwd[1024];
        mOldDir = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        ASSERT_EQ(chdir(ORV_BUILD_DATA_DIR), 0) << ORV_BUILD_DATA_DIR;
        ConsoleSynthTest::SetUp();
    }
    void TearDown() override {
        ConsoleSynthTest::TearDown();
        EXPECT_EQ(chdir(mOldDir.c_str()), 0);
    }
    std::string mOldDir;
};

// Each channel's blocks in a VGS image, in file order.
std::vector<std::vector<uint8_t>> ChannelsOf(const std::vector<char> &file, int channels) {
    std::vector<std::vector<uint8_t>> out(channels);
    for (size_t at = 128; at + 16 <= file.size(); at += 16) {
        int c = file[at + 1] & 0x7F;
        if (c < channels) out[c].insert(out[c].end(), file.begin() + at, file.begin() + at + 16);
    }
    return out;
}

TEST_F(BuiltDataTest, TheConsoleSynthStreamsTheMenuMusicInChunksAndShutsDownByTheHandshake) {
    Start();
    // The first poll sends the batch; it lands while the next frame waits.
    Frames(2);
    // The configuration is the first message the module sees.
    ASSERT_FALSE(Module().mMessages.empty());
    EXPECT_EQ(Module().mMessages[0].mOp, kOpIOP_Init);
    EXPECT_EQ(std::vector<int32_t>(Module().mConfig, Module().mConfig + 6), (std::vector<int32_t>{2, 48, 12, 24, 0, 250}));
    EXPECT_TRUE(Module().mFailures.empty());

    std::vector<char> file;
    ASSERT_TRUE(SynthReadFile("music/menu.vgs", file));
    std::unique_ptr<Stream> stream(TheSynth->NewStream("music/menu", 0, 0));
    StreamEE *ee = dynamic_cast<StreamEE *>(stream.get());
    ASSERT_TRUE(ee);
    ASSERT_TRUE(FramesUntil([&] { return stream->IsReady(); }));
    EXPECT_EQ(stream->GetNumChannels(), 2);
    stream->Play();
    ASSERT_TRUE(FramesUntil([&] { return ee->GetState() == StreamEE::kIdle; }, 400));
    // Four seconds of music; the clock followed the module's reports and runs on.
    EXPECT_NEAR(stream->GetTime(), 4000, 150);

    FakeStream *played = Module().FindStream(ee->ID());
    ASSERT_TRUE(played);
    std::vector<std::vector<uint8_t>> expected = ChannelsOf(file, 2);
    for (int c = 0; c < 2; c++) {
        const FakeChannel &ch = played->mChannels[c];
        EXPECT_EQ(ch.mRate, 22050);
        EXPECT_EQ(ch.mReceived, expected[c]) << "channel " << c;
        EXPECT_GT(ch.mChunks.size(), 10u);
        for (int n : ch.mChunks) EXPECT_LE(n, StreamEE::kMaxSendBytes);
    }
    stream.reset();
    SynthTerminate();
    EXPECT_FALSE(ThePs2Synth);
    EXPECT_EQ(Module().mTerminates, 1);
    EXPECT_EQ(Module().mMessages.back().mOp, kOpIOP_Terminate);
    EXPECT_TRUE(Module().mFailures.empty());
}

} // namespace
