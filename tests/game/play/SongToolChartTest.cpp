// songtool play on charts as charting tools, charters and attackers make them: each one it can
// play is played to its end, each one it cannot is refused with a message naming the file.
#include "beatmatch/SongWriter.h"
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int kBeat = 480;
const int kBar = 4 * kBeat;

// 120 beats a minute from tick 0: 500 ms a beat.
SongWriter Chart() {
    SongWriter w;
    w.Tempo(0, 120);
    w.TimeSig(0, 4, 4);
    return w;
}

// `n` short notes a beat apart on every difficulty from bar 1, fret by fret.
int Guitar(SongWriter &w, int n = 8, const char *name = "PART GUITAR") {
    int t = w.Part(name);
    for (int d = 0; d < 4; d++)
        for (int i = 0; i < n; i++) w.Gem(t, d, kBar + i * kBeat, 60, 1 << (i % 3));
    return t;
}

void End(SongWriter &w, int tick) { w.Text(w.Events(), tick, "[end]"); }

class SongToolChartTest : public testing::Test {
protected:
    void SetUp() override {
        mDir = testing::TempDir() + "/songtool_charts_" + std::to_string(getpid());
        ASSERT_EQ(system(("rm -rf '" + mDir + "' && mkdir -p '" + mDir + "'").c_str()), 0);
    }
    void TearDown() override { (void)!system(("rm -rf '" + mDir + "'").c_str()); }

    void Write(const std::string &name, const std::string &bytes) {
        std::ofstream(mDir + "/" + name, std::ios::binary) << bytes;
    }
    // songtool's exit status; its standard output and error in mOut.
    int Play(const std::string &args) {
        std::string cmd = "cd '" + mDir + "' && " + ORV_SONGTOOL + " play " + args + " 2>&1";
        mOut.clear();
        FILE *p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) mOut.append(buf, n);
        int rc = pclose(p);
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    bool Printed(const std::string &text) const { return mOut.find(text) != std::string::npos; }

    std::string mDir;
    std::string mOut;
};

TEST_F(SongToolChartTest, ChartsThatShouldPlayPlayToTheirEnd) {
    struct Case {
        std::string name;
        std::string bytes;
        // What it prints besides the result, "" for nothing more.
        std::string also;
    };
    std::vector<Case> cases;
    auto add = [&](const char *name, SongWriter &w, const char *also = "") {
        cases.push_back({name, w.Bytes(), also});
    };
    {
        // A mix whose channels a bare chart's stream lacks (a channel a part), one the
        // configuration does not declare, and texts that only look like mixes.
        SongWriter w = Chart();
        int t = Guitar(w);
        w.Text(t, kBar, "[mix 3 kit_pair]");
        w.Text(t, kBar + 2 * kBeat, "[mix 3 drums0]");
        w.Text(t, kBar + 3 * kBeat, "[mix 3]");
        w.Text(t, kBar + 4 * kBeat, "[mixer_on]");
        End(w, 4 * kBar);
        add("mixes", w, "Mix kit_pair names channel 1, which the song's stream does not have");
    }
    {
        SongWriter w = Chart();
        int t = Guitar(w);
        int copy = w.Part("PART GUITAR");
        w.Gem(copy, 3, kBar, 60, 1);
        End(w, 4 * kBar);
        add("twice.mid", w, "twice.mid: track 3 is a second \"PART GUITAR\" and is left out");
        (void)t;
    }
    {
        SongWriter w = Chart();
        Guitar(w);
        End(w, 4 * kBar);
        End(w, 5 * kBar);
        add("two ends", w);
    }
    {
        // Program and device names, and the tempo track's signature repeated in the part.
        SongWriter w = Chart();
        w.Midi().AddRaw(0, 0, {0xFF, 0x08, 3, 'g', 't', 'r'});
        int t = Guitar(w);
        w.Midi().AddRaw(t, 0, {0xFF, 0x09, 2, 'p', '1'});
        w.Midi().AddRaw(t, 0, {0xFF, 0x58, 4, 4, 2, 24, 8});
        w.Midi().AddRaw(t, kBar, {0xFF, 0x58, 4, 4, 2, 24, 8});
        w.Midi().AddRaw(t, kBar, {0xFF, 0x58, 4, 4, 2, 24, 8});
        End(w, 4 * kBar);
        add("charting tool", w);
    }
    {
        SongWriter w = Chart();
        int d = w.Part("PART DRUMS");
        for (int diff = 0; diff < 4; diff++)
            for (int i = 0; i < 8; i++) w.Gem(d, diff, kBar + i * kBeat, 60, 1 << (i % 5));
        w.DrumFill(d, kBar, kBar, 0x3);
        w.DrumFill(d, 2 * kBar, kBar, 0x1F);
        End(w, 4 * kBar);
        add("fills back to back", w);
    }
    for (size_t i = 0; i < cases.size(); i++) {
        const Case &c = cases[i];
        std::string file = c.name.find(".mid") != std::string::npos ? c.name : "chart" + std::to_string(i) + ".mid";
        Write(file, c.bytes);
        EXPECT_EQ(Play(file + " --autoplay"), 0) << c.name << ":\n" << mOut;
        EXPECT_TRUE(Printed("missed 0 deployed 0\nresult won\n")) << c.name << ":\n" << mOut;
        if (!c.also.empty()) {
            EXPECT_TRUE(Printed(c.also)) << c.name << ":\n" << mOut;
        }
    }
}

TEST_F(SongToolChartTest, AutoplayHitsGemsCloserThanItsError) {
    // 64 gems 60 ticks apart at 240 beats a minute: 31 ms.
    SongWriter w;
    w.Tempo(0, 240);
    int t = w.Part("PART GUITAR");
    for (int d = 0; d < 4; d++)
        for (int i = 0; i < 64; i++) w.Gem(t, d, kBar + i * 60, 30, 1 << (i % 5));
    End(w, 4 * kBar + 64 * 60);
    Write("dense.mid", w.Bytes());
    EXPECT_EQ(Play("dense.mid --autoplay"), 0) << mOut;
    EXPECT_TRUE(Printed("streak 64 hit 64 missed 0 deployed 0\n")) << mOut;
}

TEST_F(SongToolChartTest, ChartsThatCannotPlayAreRefusedNamingTheFile) {
    struct Case {
        std::string what;
        std::string bytes;
        std::string text;
    };
    std::vector<Case> cases;
    {
        SongWriter w;
        Guitar(w);
        cases.push_back({"no tempo", w.Bytes(), "its first track has no tempo event"});
    }
    {
        SongWriter w = Chart();
        w.Text(0, 0, "PART GUITAR", 3);
        w.Midi().AddNote(0, kBar, 60, 96);
        Guitar(w, 8, "PART BASS");
        cases.push_back({"a part in the tempo track", w.Bytes(), "is in track 1, the tempo track"});
    }
    for (const char *name : {"PART", "PARTY", "PARTY TIME"}) {
        SongWriter w = Chart();
        Guitar(w);
        w.Part(name);
        cases.push_back({name, w.Bytes(), std::string("the track \"") + name + "\" names no part"});
    }
    {
        SongWriter w = Chart();
        Guitar(w);
        std::string bytes = w.Bytes();
        cases.push_back({"cut short", bytes.substr(0, bytes.size() - 10), "runs past the end of the file\n("});
    }
    for (size_t i = 0; i < cases.size(); i++) {
        const Case &c = cases[i];
        std::string file = "refused" + std::to_string(i) + ".mid";
        Write(file, c.bytes);
        EXPECT_EQ(Play(file + " --autoplay"), 1) << c.what << ":\n" << mOut;
        EXPECT_TRUE(Printed("songtool: ")) << c.what << ":\n" << mOut;
        EXPECT_TRUE(Printed(file)) << c.what << ":\n" << mOut;
        EXPECT_TRUE(Printed(c.text)) << c.what << ":\n" << mOut;
    }
}

TEST_F(SongToolChartTest, PadsPlayFromThePlugAndAGuitarsWhammyCharges) {
    // One sustained gem in a star phrase from 2 s, ten beats long, then eight short gems from 8 s.
    SongWriter w = Chart();
    int t = w.Part("PART GUITAR");
    for (int d = 0; d < 4; d++) {
        w.Gem(t, d, 0, 60, 1);
        w.Gem(t, d, kBar, 10 * kBeat, 1);
        w.Phrase(t, d, kBar, 10 * kBeat);
        for (int i = 0; i < 8; i++) w.Gem(t, d, 4 * kBar + i * kBeat, 60, 1);
    }
    End(w, 7 * kBar);
    Write("whammy.mid", w.Bytes());
    // The gem at 0 is strummed in the first frames after the plug; the sustain is whammied,
    // star power is deployed by the tilt (L2) and doubles the eight gems after it.
    std::string lines = "0ms 0.0 hold r2\n20ms 0.0 hold r2 down\n60ms 0.0 hold\n"
                        "1950ms 0.0 hold r2\n2000ms 0.0 hold r2 down\n2050ms 0.0 hold r2\n";
    for (int ms = 2200; ms < 6500; ms += 100)
        lines += std::to_string(ms) + "ms 0.0 stick left 0 " + (ms % 200 ? "-0.4" : "-1") + "\n";
    lines += "6500ms 0.0 stick left 0 0\n6800ms 0.0 hold\n7000ms 0.0 hold l2\n7100ms 0.0 hold\n";
    for (int i = 0; i < 8; i++) {
        int ms = 8000 + i * 500;
        lines += std::to_string(ms - 50) + "ms 0.0 hold r2\n" + std::to_string(ms) + "ms 0.0 hold r2 down\n" +
                 std::to_string(ms + 50) + "ms 0.0 hold\n";
    }
    std::string scores[2];
    const char *models[2] = {"guitar", "dualshock2"};
    for (int m = 0; m < 2; m++) {
        Write(std::string(models[m]) + ".timeline", std::string("0ms 0.0 plug ") + models[m] + "\n" + lines);
        EXPECT_EQ(Play("whammy.mid --input " + std::string(models[m]) + ".timeline"), 0) << models[m] << ":\n" << mOut;
        EXPECT_TRUE(Printed(" hit 10 missed 0 deployed 1\n")) << models[m] << ":\n" << mOut;
        scores[m] = mOut.substr(0, mOut.find(" streak"));
    }
    // The same score on a guitar as on a pad.
    EXPECT_EQ(scores[0], scores[1]);
}

} // namespace
