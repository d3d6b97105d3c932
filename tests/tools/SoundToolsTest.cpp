// sfxbuild as a user runs it: a file name made from data never leads out of its folder, and a
// bank whose samples are not all there is not written.
#include "ToolTestSupport.h"

namespace {

class SoundToolsTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_EQ(system(("mkdir -p '" + Path("data/sfx/wav") + "' && cp '" ORV_TEST_BUILT_DATA_DIR "/sfx/wav/chime.wav' '" +
                          Path("data/sfx/wav/") + "'")
                             .c_str()),
                  0);
        WriteText(Path("outside.wav"), ToolReadAll(Path("data/sfx/wav/chime.wav")));
    }
    // A bank of one effect, `sample` its sample's path, saved over an old bank.
    ToolResult Bank(const std::string &sample) {
        WriteText(Path("data/sfx/bank.dta"),
                  "(sfx (one (sample \"" + sample + "\") (volume 1) (pan 0) (transpose 0) (fx -1)))\n(loops)\n(sequences)\n");
        WriteText(Path("data/sfx/bank.pexa"), "the old bank");
        return Run("sfxbuild", {"bank", Path("data/sfx/bank.dta"), Path("data/sfx/bank.pexa"), "--data", Path("data")});
    }
};

} // namespace

TEST_F(SoundToolsTest, ABankWhoseSampleIsRefusedIsNotWritten) {
    const struct {
        const char *sample;
        const char *notice;
    } cases[] = {
        {"../../outside.wav", "Refusing"},
        {"", "sfx one: no sample file in \"\""},
        {"wav/", "sfx one: no sample file in \"wav/\""},
        {"wav/missing.wav", "missing.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sample);
        ToolResult r = Bank(c.sample);
        EXPECT_RUN(r, 1, c.notice);
        EXPECT_NE(r.err.find("is not whole"), std::string::npos) << r.err;
        EXPECT_EQ(ToolReadAll(Path("data/sfx/bank.pexa")), "the old bank");
    }
    // Its sample inside the data root: the bank is made.
    ToolResult good = Bank("wav/chime.wav");
    EXPECT_EQ(good.code, 0) << good.err;
    EXPECT_NE(ToolReadAll(Path("data/sfx/bank.pexa")), "the old bank");
}

TEST_F(SoundToolsTest, AToneNameThatWouldLeadOutOfItsFolderIsRefused) {
    WriteText(Path("tones.dta"), "(rate 8000)\n(tones\n   (../escaped (tone 440) (ms 10) (decay 5) (volume 0.5))\n"
                                 "   (fine (tone 440) (ms 10) (decay 5) (volume 0.5)))\n");
    ToolResult r = Run("sfxbuild", {"tones", Path("tones.dta"), Path("out/wav")});
    EXPECT_RUN(r, 1, "the tone \"../escaped\" cannot name a file");
    EXPECT_FALSE(Exists(Path("out/escaped.wav")));
    EXPECT_TRUE(Exists(Path("out/wav/fine.wav")));
}
