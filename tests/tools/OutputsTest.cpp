// The outputs a tool is asked for on its command line (-audio_out, -video_out, -dma_dump,
// --png): a tool ends with 0 only when each was written whole; one that could not be says which
// and why, with the reason of the call that failed, and ends with 1. Missing folders are made.
#include "ToolTestSupport.h"

namespace {

class OutputsTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        ToolResult r = Run("midibuild", {ORV_CHART_SOURCE, Path("chart.mid")});
        ASSERT_EQ(r.code, 0) << r.err;
        WriteText(Path("file"), "a file, not a folder");
    }
    ToolResult Play(const std::vector<std::string> &extra) {
        std::vector<std::string> args = {"play", Path("chart.mid"), "--autoplay"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run("songtool", args);
    }
    ToolResult Draw(const std::vector<std::string> &extra) {
        std::vector<std::string> args = {"draw", "--ps2", "--frames", "3"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run("rndtool", args);
    }
};

} // namespace

TEST_F(OutputsTest, AnAudioOutputThatCannotBeWrittenFailsTheRunWithItsReason) {
    // A path through a file: nothing can be made there.
    EXPECT_RUN(Play({"-audio_out", Path("file/mix.wav")}), 1, "-audio_out " + Path("file/mix.wav") + ": ");
    // A disk that fills up: the reason is the write's, not whatever came after it. A long chart
    // (220 s, 42 MB of mix) against files of at most 36 MB, room for the memory the machine maps.
    std::string chart = ToolReadAll(ORV_CHART_SOURCE);
    size_t end = chart.find("(end 5)");
    ASSERT_NE(end, std::string::npos);
    WriteText(Path("long.dta"), chart.replace(end, 7, "(end 110)"));
    ASSERT_EQ(Run("midibuild", {Path("long.dta"), Path("long.mid")}).code, 0);
    WriteText(Path("mix.wav"), "the old take");
    ToolRunOptions options;
    options.fileLimit = 36l << 20;
    ToolResult full = Run("songtool", {"play", Path("long.mid"), "--autoplay", "-audio_out", Path("mix.wav")}, options);
    EXPECT_RUN(full, 1, "cannot write the audio output " + Path("mix.wav") + ": File too large");
    EXPECT_EQ(ToolReadAll(Path("mix.wav")), "the old take");
    // The song itself was played and said so.
    EXPECT_NE(full.out.find("result won"), std::string::npos);
    // A missing folder is made, and the file is whole.
    ToolResult made = Play({"-audio_out", Path("new/dir/mix.wav")});
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(ToolReadAll(Path("new/dir/mix.wav")).compare(0, 4, "RIFF"), 0);
}

TEST_F(OutputsTest, PicturesThatCannotBeWrittenFailTheRun) {
    EXPECT_RUN(Draw({"-video_out", Path("file")}), 1, "-video_out " + Path("file") + ": " + Path("file") + " is not a folder");
    EXPECT_RUN(Draw({"--png", Path("file/last.png")}), 1, "--png " + Path("file/last.png"));
    // Missing folders are made for both.
    ToolResult made = Draw({"-video_out", Path("a/b/frames"), "--png", Path("c/d/last.png")});
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_TRUE(Exists(Path("a/b/frames/frame_00001.png")));
    EXPECT_TRUE(Exists(Path("c/d/last.png")));
}

TEST_F(OutputsTest, AChainThatNeverCameIsAMissingDump) {
    ToolResult r = Draw({"-dma_dump", Path("dumps/chain.dmad@1000")});
    EXPECT_RUN(r, 1, "-dma_dump " + Path("dumps/chain.dmad@1000") + ": the program sent ");
    EXPECT_NE(r.err.find("VIF1 chains, not 1000"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(Path("dumps/chain.dmad")));
    ToolResult saved = Draw({"-dma_dump", Path("dumps/chain.dmad@2")});
    EXPECT_EQ(saved.code, 0) << saved.err;
    EXPECT_TRUE(Exists(Path("dumps/chain.dmad")));
}

TEST_F(OutputsTest, ASceneFileAScriptSavesThatCannotBeWrittenFailsTheBuild) {
    // Through a file: nothing can be made there; the script runs on and the one beside it is saved.
    WriteText(Path("scene.dta"), "{new ObjectDir s}\n{set_this s}\n{save_objects \"file/s.pexa\" s}\n"
                                 "{save_objects \"s.pexa\" s}\n");
    for (const char *tool : {"rndtool", "uitool"}) {
        SCOPED_TRACE(tool);
        EXPECT_RUN(Run(tool, {"build", Path("scene.dta")}), 1, std::string(tool) + ": file/s.pexa was not written");
        EXPECT_TRUE(Exists(Path("s.pexa")));
        EXPECT_FALSE(Exists(Path("file/s.pexa")));
    }
}
