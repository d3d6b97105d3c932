// The lessons and the credits in the game: a guitar's timeline plays the tuning, hammer-on and
// pull-off lessons to their ends and back to the front screen; the credits roll their rows
// upwards with their music until Triangle leaves after the fade-out; the song list's preview
// is heard once the list is up.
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
        std::vector<std::string> args = {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-log_screens",
                                         "-frames", std::to_string(frames), "-pad",
                                         std::string(ORV_TEST_DATA_DIR) + "/demo/" + timeline};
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
};

TEST_F(StageplayLessonsTest, AGuitarPlaysTheThreeLessonsToTheirEnd) {
    ToolResult r = Play("tutorial_screen", "tutorial.timeline", 2700, {"-audio_out", Path("tutorial.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Screens(r.out), (std::vector<std::string>{"tutorial_screen", "front_screen"}));

    // The tuning strums of the timeline and the step each must sound: a fret's three steps
    // rise, so a step out of turn shows as its neighbour's pitch (the chord at 17.1 s buzzes).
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
    std::string wav = ToolReadAll(Path("tutorial.wav"));
    for (const Strum &s : strums) {
        double from = s.atS + 0.05, to = s.atS + 0.55;
        double p = Power(wav, s.hz, from, to);
        ASSERT_GE(p, 0) << "the WAV ends before " << s.atS << " s";
        EXPECT_GT(p, 4 * Power(wav, s.hz, s.atS - 0.55, s.atS - 0.05)) << s.hz << " Hz starts at " << s.atS << " s";
        for (double other : s.otherHz)
            EXPECT_GT(p, 4 * Power(wav, other, from, to)) << s.hz << " Hz over " << other << " Hz at " << s.atS << " s";
    }
}

// A card with a band on it (career.timeline's first song saved), then the lessons entered
// straight: each lesson done goes onto the card with that career, so a run stopped after the
// hammer-ons has saved two and a whole run three. A card without a career gets no save made
// of nothing.
TEST_F(StageplayLessonsTest, TheLessonsDoneAreSavedWithTheCardsCareer) {
    const std::string card = Path("card"), data = Path("card/STAGEPLAY/data");
    ToolResult empty = Play("tutorial_screen", "tutorial.timeline", 2700, {"-memcard", card});
    ASSERT_EQ(empty.code, 0) << empty.err;
    EXPECT_EQ(ToolReadAll(data), "") << "no career on the card, nothing saved";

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
        ToolResult r = Play("tutorial_screen", "tutorial.timeline", c.frames, {"-memcard", card});
        ASSERT_EQ(r.code, 0) << r.err;
        ToolResult show = Run("careertool", {"show", data});
        ASSERT_EQ(show.code, 0) << show.err;
        EXPECT_NE(show.out.find("profile 0 Rockers cash "), std::string::npos) << show.out;
        EXPECT_NE(show.out.find(c.tutorials), std::string::npos) << show.out;
        EXPECT_NE(show.out.find("  song ashfall stars "), std::string::npos) << "the career's song stays";
    }
}

TEST_F(StageplayLessonsTest, TheCreditsRollUntilTriangleAndTheFadeOut) {
    // The rows' heights on frames 100 and 300.
    std::string frame;
    auto keep = [&frame](const std::string &l) {
        if (l.rfind("begin ", 0) == 0) frame = l;
        return l.rfind("screen ", 0) == 0 ||
               ((frame == "begin 100" || frame == "begin 300") && l.find("\"row.mat\"") != std::string::npos) ||
               l == "begin 100" || l == "begin 300";
    };
    ToolResult r = Play("credits_screen", "credits.timeline", 900, {}, keep);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Screens(r.out), (std::vector<std::string>{"credits_screen", "front_screen"}));
    size_t at100 = r.out.find("begin 100\n"), at300 = r.out.find("begin 300\n");
    ASSERT_NE(at100, std::string::npos);
    ASSERT_NE(at300, std::string::npos);
    std::string first = r.out.substr(at100 + 10, r.out.find('\n', at100 + 10) - at100 - 10);
    std::string later = r.out.substr(at300 + 10, r.out.find('\n', at300 + 10) - at300 - 10);
    EXPECT_NE(first.find("row.mat"), std::string::npos) << first;
    EXPECT_NE(first, later) << "the list has moved";
}

TEST_F(StageplayLessonsTest, TheSongListsPreviewIsHeardOnceTheListIsUp) {
    ToolResult r = Play(nullptr, "preview.timeline", 1800, {"-audio_out", Path("preview.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Screens(r.out), (std::vector<std::string>{"front_screen", "quickplay_screen"}));
    std::string wav = ToolReadAll(Path("preview.wav"));
    EXPECT_LT(Rms(wav, 5, 9), 10) << "the front screen is silent";
    EXPECT_GT(Rms(wav, 14, 19), 500) << "the first song's excerpt";
    EXPECT_GT(Rms(wav, 24, 29), 500) << "the second's after the cross-fade";
}

} // namespace
