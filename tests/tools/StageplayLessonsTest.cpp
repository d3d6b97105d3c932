// The lessons and the credits in the game: a guitar's timeline plays the tuning, hammer-on and
// pull-off lessons to their ends and back to the front screen; the front screen's training
// button leads to the lessons and its about button to the credits, which roll their rows
// upwards with their music until Triangle leaves after the fade-out; the song list's preview
// is heard once the list is up. The front screen's timelines end their runs themselves.
#include "ToolTestSupport.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

class StageplayLessonsTest : public ToolTest {
protected:
    ToolResult Play(const char *screen, const char *timeline, int frames, std::vector<std::string> more = {},
                    std::function<bool(const std::string &)> keep = nullptr) {
        std::vector<std::string> args = {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-log_screens", "-pad",
                                         std::string(ORV_TEST_DATA_DIR) + "/demo/" + timeline};
        // No frame count: the timeline's quit ends the run.
        if (frames >= 0) args.insert(args.end(), {"-frames", std::to_string(frames)});
        if (screen) args.insert(args.end(), {"-screen", screen});
        args.insert(args.end(), more.begin(), more.end());
        ToolRunOptions options;
        options.timeoutSeconds = 300;
        options.keepOutLine = keep ? keep : [](const std::string &l) { return l.rfind("screen ", 0) == 0; };
        return Run("stageplay", args, options);
    }
    static std::vector<std::string> Screens(const std::string &out) {
        std::vector<std::string> names;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("screen ", 0) == 0) names.push_back(line.substr(7, line.find(" frame") - 7));
        return names;
    }
    // The WAV's 16-bit samples (both channels) from `fromS` to `toS` seconds, as their RMS.
    static double Rms(const std::string &wav, double fromS, double toS) {
        const size_t header = 44;
        const double rate = 48000;
        size_t a = header + 4 * (size_t)(fromS * rate), b = header + 4 * (size_t)(toS * rate);
        if (b > wav.size()) return -1;
        double sum = 0;
        for (size_t i = a; i + 1 < b; i += 2) {
            int16_t s = (int16_t)((uint8_t)wav[i] | (uint8_t)wav[i + 1] << 8);
            sum += (double)s * s;
        }
        return std::sqrt(sum / ((b - a) / 2));
    }
    // The WAV's power at `hz` from `fromS` to `toS` seconds (left channel, Goertzel).
    static double Power(const std::string &wav, double hz, double fromS, double toS) {
        const size_t header = 44;
        const double rate = 48000;
        size_t a = (size_t)(fromS * rate), b = (size_t)(toS * rate);
        if (header + 4 * b > wav.size()) return -1;
        double w = 2 * std::cos(2 * M_PI * hz / rate), s1 = 0, s2 = 0;
        for (size_t n = a; n < b; n++) {
            size_t i = header + 4 * n;
            int16_t x = (int16_t)((uint8_t)wav[i] | (uint8_t)wav[i + 1] << 8);
            double s0 = x + w * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - w * s1 * s2;
    }
    // The tuning strums of lessons.timeline, `shiftS` later in the WAV, and the step each must
    // sound: a fret's three steps rise, so a step out of turn shows as its neighbour's pitch
    // (the chord at 17.1 s buzzes).
    static void ExpectTuningSteps(const std::string &wav, double shiftS);
    static int LastFrame(const std::string &out) {
        size_t at = out.rfind("\nend ");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 5);
    }
};

void StageplayLessonsTest::ExpectTuningSteps(const std::string &wav, double shiftS) {
    struct Strum {
        double atS;
        double hz;
        double otherHz[2];
    };
    const Strum strums[] = {
        {13.1, 155, {160, 165}}, {13.9, 160, {155, 165}}, {14.7, 165, {155, 160}},
        {15.5, 207, {213, 220}}, {16.3, 213, {207, 220}}, {17.9, 220, {207, 213}},
        {18.7, 276, {285, 294}}, {19.5, 285, {276, 294}}, {20.3, 294, {276, 285}},
        {21.1, 368, {380, 392}}, {21.9, 380, {368, 392}}, {22.7, 392, {368, 380}},
        {23.5, 492, {507, 523}}, {24.3, 507, {492, 523}}, {25.1, 523, {492, 507}},
    };
    for (const Strum &s : strums) {
        double at = s.atS + shiftS, from = at + 0.05, to = at + 0.55;
        double p = Power(wav, s.hz, from, to);
        ASSERT_GE(p, 0) << "the WAV ends before " << at << " s";
        EXPECT_GT(p, 4 * Power(wav, s.hz, at - 0.55, at - 0.05)) << s.hz << " Hz starts at " << at << " s";
        for (double other : s.otherHz)
            EXPECT_GT(p, 4 * Power(wav, other, from, to)) << s.hz << " Hz over " << other << " Hz at " << at << " s";
    }
}

TEST_F(StageplayLessonsTest, AGuitarPlaysTheThreeLessonsToTheirEnd) {
    ToolResult r = Play("tutorial_screen", "lessons.timeline", 2700, {"-audio_out", Path("tutorial.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Screens(r.out), (std::vector<std::string>{"tutorial_screen", "front_screen"}));
    ExpectTuningSteps(ToolReadAll(Path("tutorial.wav")), 0);
}

// From the front screen: training (below about) leads to the lessons; the tuning and the
// hammer-ons are played and the run ends by itself, the two lessons on the card with its
// career. Its tuning steps come 1.52 s later than on the screen entered straight.
TEST_F(StageplayLessonsTest, TrainingOnTheFrontScreenPlaysTwoLessonsAndEndsTheRun) {
    const std::string card = Path("card");
    ToolResult career = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-memcard", card,
                                          "-autoplay", "-frames", "3200", "-pad",
                                          std::string(ORV_TEST_DATA_DIR) + "/demo/career.timeline"});
    ASSERT_EQ(career.code, 0) << career.err;
    auto keep = [](const std::string &l) { return l.rfind("screen ", 0) == 0 || l.rfind("end ", 0) == 0; };
    ToolResult r = Play(nullptr, "tutorial.timeline", -1, {"-memcard", card, "-audio_out", Path("tutorial.wav")}, keep);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Screens(r.out), (std::vector<std::string>{"front_screen", "tutorial_screen"}));
    int last = LastFrame(r.out);
    EXPECT_GT(last, 1850) << "the hammer-ons end at about frame 1650";
    EXPECT_LT(last, 2000) << "the quit at 41 s";
    ToolResult show = Run("careertool", {"show", card});
    ASSERT_EQ(show.code, 0) << show.err;
    EXPECT_NE(show.out.find("profile 0 Rockers cash 230 last_difficulty 0 tutorials 2\n"), std::string::npos)
        << show.out;
    ExpectTuningSteps(ToolReadAll(Path("tutorial.wav")), 1.52);
}

// A card with a band on it (career.timeline's first song saved), then the lessons entered
// straight: each lesson done goes onto the card with that career, so a run stopped after the
// hammer-ons has saved two and a whole run three. A card without a career gets no save made
// of nothing.
TEST_F(StageplayLessonsTest, TheLessonsDoneAreSavedWithTheCardsCareer) {
    const std::string card = Path("card"), data = Path("card/STAGEPLAY/data");
    ToolResult empty = Play("tutorial_screen", "lessons.timeline", 2700, {"-memcard", card});
    ASSERT_EQ(empty.code, 0) << empty.err;
    EXPECT_EQ(ToolReadAll(data), "") << "no career on the card, nothing saved";
    ToolResult none = Run("careertool", {"show", card});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find(": no save on the card"), std::string::npos) << none.err;

    ToolResult career = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-memcard", card,
                                          "-autoplay", "-frames", "3200", "-pad",
                                          std::string(ORV_TEST_DATA_DIR) + "/demo/career.timeline"});
    ASSERT_EQ(career.code, 0) << career.err;
    ASSERT_EQ(system(("cp -r '" + card + "' '" + Path("card_career") + "'").c_str()), 0);
    struct Case {
        int frames;
        const char *tutorials;
    } cases[] = {{1950, " tutorials 2\n"}, {2700, " tutorials 3\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frames);
        ASSERT_EQ(system(("rm -rf '" + card + "' && cp -r '" + Path("card_career") + "' '" + card + "'").c_str()), 0);
        ToolResult r = Play("tutorial_screen", "lessons.timeline", c.frames, {"-memcard", card});
        ASSERT_EQ(r.code, 0) << r.err;
        ToolResult show = Run("careertool", {"show", data});
        ASSERT_EQ(show.code, 0) << show.err;
        EXPECT_NE(show.out.find("profile 0 Rockers cash "), std::string::npos) << show.out;
        EXPECT_NE(show.out.find(c.tutorials), std::string::npos) << show.out;
        EXPECT_NE(show.out.find("  song ashfall stars "), std::string::npos) << "the career's song stays";
    }
}

// About on the front screen rolls the credits (entered on frame 74, scrolling once the
// 1920 ms fade-in is over); Triangle at 21 s leaves after the fade-out and the run ends.
TEST_F(StageplayLessonsTest, TheCreditsRollUntilTriangleAndTheFadeOut) {
    // The rows' heights on frames 150 and 350.
    std::string frame;
    auto keep = [&frame](const std::string &l) {
        if (l.rfind("begin ", 0) == 0) frame = l;
        return l.rfind("screen ", 0) == 0 || l.rfind("end ", 0) == 0 ||
               ((frame == "begin 150" || frame == "begin 350") && l.find("\"row.mat\"") != std::string::npos) ||
               l == "begin 150" || l == "begin 350";
    };
    ToolResult r = Play(nullptr, "credits.timeline", -1, {}, keep);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Screens(r.out), (std::vector<std::string>{"front_screen", "credits_screen", "front_screen"}));
    EXPECT_LT(LastFrame(r.out), 950) << "the quit at 24 s";
    size_t atFirst = r.out.find("begin 150\n"), atLater = r.out.find("begin 350\n");
    ASSERT_NE(atFirst, std::string::npos);
    ASSERT_NE(atLater, std::string::npos);
    std::string first = r.out.substr(atFirst + 10, r.out.find('\n', atFirst + 10) - atFirst - 10);
    std::string later = r.out.substr(atLater + 10, r.out.find('\n', atLater + 10) - atLater - 10);
    EXPECT_NE(first.find("row.mat"), std::string::npos) << first;
    EXPECT_NE(first, later) << "the list has moved";
}

TEST_F(StageplayLessonsTest, TheSongListsPreviewIsHeardOnceTheListIsUp) {
    ToolResult r = Play(nullptr, "preview.timeline", -1, {"-audio_out", Path("preview.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Screens(r.out), (std::vector<std::string>{"front_screen", "quickplay_screen"}));
    std::string wav = ToolReadAll(Path("preview.wav"));
    EXPECT_LT(Rms(wav, 5, 9), 10) << "the front screen is silent";
    EXPECT_GT(Rms(wav, 14, 19), 500) << "the first song's excerpt";
    EXPECT_GT(Rms(wav, 24, 29), 500) << "the second's after the cross-fade";
}

} // namespace
