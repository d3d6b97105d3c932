// The lag calibration screen in the game: strums 30 ms after each of its clicks give an average
// within a frame of 30 ms, kept as the options' sync offset; no strums keep the offset. The
// options screen's sliders: a selected slider takes up and down, the focus moves otherwise. The
// two-player character select: each player steps past the other's character, both stand-ins are
// drawn, and each confirmed one is told its event. The guitar select: guitars and skins shown
// skinned in the display as the player steps, the last one taken. The co-op difficulty select:
// both players' choices told once both have chosen, and a withdrawal after.
#include "ToolTestSupport.h"
#include <cmath>
#include <cstdlib>

namespace {

class StageplayChoosingTest : public ToolTest {
protected:
    ToolResult Lag(std::vector<std::string> pad) {
        std::vector<std::string> args = {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-screen", "lag_screen",
                                         "-frames", "1200"};
        args.insert(args.end(), pad.begin(), pad.end());
        return Run("stageplay", args);
    }
    // The number after `key` on its line, NAN when there is none.
    static float After(const std::string &out, const std::string &key) {
        size_t at = out.find(key);
        return at == std::string::npos ? NAN : strtof(out.c_str() + at + key.size(), nullptr);
    }
};

TEST_F(StageplayChoosingTest, StrumsThirtyMillisecondsLateSetTheSyncOffset) {
    ToolResult r = Lag({"-pad", std::string(ORV_TEST_DATA_DIR) + "/demo/lag.timeline"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\n8 hits\n8 second-filtered hits\n"), std::string::npos) << r.out.substr(0, 2000);
    float avg = After(r.out, "\navg ");
    EXPECT_NEAR(avg, 30, 16.7f);
    EXPECT_NEAR(After(r.out, "sync offset "), avg, 0.01f);
}

// The clicks are heard where the panel takes its beats (30 ms before the timeline's strums):
// each second's loudest moment comes within two frames after its beat (the sound's own
// latency), and stands clear of the menu music under it.
TEST_F(StageplayChoosingTest, TheClicksAreHeardOnTheBeatsTheLagIsMeasuredAgainst) {
    ToolResult r = Lag({"-pad", std::string(ORV_TEST_DATA_DIR) + "/demo/lag.timeline", "-audio_out", Path("lag.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string wav = ToolReadAll(Path("lag.wav"));
    const size_t kHeader = 44;
    const double kRate = 48000;
    auto sample = [&](size_t i) {
        return std::abs((int)(int16_t)((uint8_t)wav[kHeader + 4 * i] | (uint8_t)wav[kHeader + 4 * i + 1] << 8));
    };
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        double strum = 10.11 + k;
        size_t from = (size_t)((strum - 0.6) * kRate), to = (size_t)((strum + 0.4) * kRate);
        ASSERT_LE(kHeader + 4 * to, wav.size());
        size_t loudest = from;
        for (size_t i = from; i < to; i++)
            if (sample(i) > sample(loudest)) loudest = i;
        double after = loudest / kRate - (strum - 0.030);
        EXPECT_GE(after, 0.0);
        EXPECT_LT(after, 2 / 60.0);
        int under = 0;
        for (size_t i = (size_t)((strum + 0.2) * kRate); i < to; i++) under = std::max(under, sample(i));
        EXPECT_GT(sample(loudest), under * 3 / 2);
    }
}

TEST_F(StageplayChoosingTest, NoStrumsAreTooFewAndKeepTheOffset) {
    ToolResult r = Lag({});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\n0 hits\n0 second-filtered hits\nlag -500 sync offset 0"), std::string::npos)
        << r.out.substr(0, 2000);
}

TEST_F(StageplayChoosingTest, TheOptionsSlidersStepOnlyWhileSelected) {
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-screen", "options_screen",
                                     "-frames", "900", "-ui_trace", "-pad",
                                     std::string(ORV_TEST_DATA_DIR) + "/demo/options.timeline"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> ui;
    size_t at = 0;
    while ((at = r.out.find(" ui ", at)) != std::string::npos) {
        size_t end = r.out.find('\n', at);
        std::string line = r.out.substr(at + 4, end - at - 4);
        if (line.rfind("transition_complete", 0) != 0 && line.rfind("screen_change", 0) != 0) ui.push_back(line);
        at = end;
    }
    EXPECT_EQ(ui, (std::vector<std::string>{"component_focus band.sld title options_sliders",
                                            "component_select_start band.sld 6 0", "slider_start_msg band.sld 10",
                                            "slider_select_cancel band.sld",
                                            "component_focus guitar.sld band.sld options_sliders",
                                            "component_focus band.sld guitar.sld options_sliders"}));
    // The step is kept in the options.
    EXPECT_NE(r.out.find("\noption band.sld 10 band_volume_idx 10\n"), std::string::npos);
}

TEST_F(StageplayChoosingTest, TwoPlayersChooseApartAndTheirCharactersAreToldTheirEvents) {
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-screen", "char_multi_screen",
                                     "-frames", "900", "-pad", std::string(ORV_TEST_DATA_DIR) + "/demo/coop_select.timeline"});
    ASSERT_EQ(r.code, 0) << r.err;
    size_t first = r.out.find("\nchar grim_hood wave\n");
    size_t chosen = r.out.find("\nchosen grim_hood axel_punk\n");
    size_t second = r.out.find("\nchar axel_punk wave\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(chosen, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, chosen);
    EXPECT_LT(chosen, second);
    // The last frame draws both players' characters.
    size_t last = r.out.rfind("\nbegin ");
    std::string frame = r.out.substr(last, r.out.find("\nend ", last) - last);
    size_t body = frame.find("mesh \"body.mesh\"");
    ASSERT_NE(body, std::string::npos);
    EXPECT_NE(frame.find("mesh \"body.mesh\"", body + 1), std::string::npos) << frame;
    // Each stands on its own placer, side by side, player 0 on the left.
    EXPECT_NE(frame.find("mesh \"body.mesh\" \"body.mat\" -120 0 -30\n"), std::string::npos) << frame;
    EXPECT_NE(frame.find("mesh \"body.mesh\" \"body.mat\" 120 0 -30\n"), std::string::npos) << frame;
}

TEST_F(StageplayChoosingTest, TheGuitarShownFollowsTheStepsAndCrossTakesIt) {
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-screen", "guitar_screen",
                                     "-frames", "900", "-pad", std::string(ORV_TEST_DATA_DIR) + "/demo/guitar_select.timeline"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\nguitar hollowbody hollowbody_black\n"), std::string::npos);
    // Each guitar shown in turn, skinned, in the order stepped to.
    std::vector<std::string> shown;
    size_t at = 0;
    const std::string key = "mesh \"guitar.mesh\" \"";
    while ((at = r.out.find(key, at)) != std::string::npos) {
        at += key.size();
        std::string mat = r.out.substr(at, r.out.find('"', at) - at);
        if (shown.empty() || shown.back() != mat) shown.push_back(mat);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"flying_v_default.mat", "les_paul_default.mat", "hollowbody_sunburst.mat",
                                              "hollowbody_black.mat"}));
    // Where the display's proxy stands.
    EXPECT_NE(r.out.find(key + "hollowbody_black.mat\" 0 0 -20\n"), std::string::npos);
}

TEST_F(StageplayChoosingTest, BothPlayersDifficultiesAreToldOnceBothHaveChosen) {
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-screen", "coop_select_screen",
                                     "-frames", "900", "-pad", std::string(ORV_TEST_DATA_DIR) + "/demo/coop_difficulty.timeline"});
    ASSERT_EQ(r.code, 0) << r.err;
    // In this order, between the frames' lines.
    size_t at = 0;
    for (const char *line : {"\nplayer 0 hard\n", "\nplayer 1 medium\n", "\nall ready\n", "\nnot ready\n"}) {
        at = r.out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }
    EXPECT_EQ(r.out.find("all ready"), r.out.rfind("all ready")) << "told once";
}

} // namespace
