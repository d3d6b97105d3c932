// The singer sings the demo song: chartool run poses its face from the song's lip sync through
// the facial kit, its jaw at rest outside the notes, each sung note's vowel showing at its
// middle, an expression fading in over its time, and the mouth seen open and shut.
#include "PngPicture.h"
#include "ToolTestSupport.h"
#include <cmath>
#include <map>
#include <regex>
#include <sstream>

namespace {

// The jaw's x angle in the face clip set's rest.
const float kJawRest = 0;
// The vowel's fall after a note (the consonant leading into it leaves the jaw be).
const float kFallOut = 0.080f;
// The song's clock is its audio's, read once a frame: a frame's slack either side.
const float kClockSlack = 1.0f / 60;

std::string Frame(int i) {
    char name[32];
    snprintf(name, sizeof(name), "frame_%05d.png", i);
    return name;
}

struct Note {
    float start, end;
    std::string syllable;
};

// A list of (MEASURE V...) entries of the song's source, by measure.
std::map<int, std::vector<float>> ByMeasure(const std::string &text, const char *key) {
    std::map<int, std::vector<float>> out;
    size_t at = text.find(std::string("(") + key + " ");
    if (at == std::string::npos) return out;
    std::string list = text.substr(at, text.find('\n', at) - at);
    const std::regex entry("\\((\\d+)((?: [\\d.]+)+)\\)");
    for (std::sregex_iterator it(list.begin(), list.end(), entry), end; it != end; ++it) {
        std::istringstream v((*it)[2]);
        float f;
        while (v >> f) out[std::stoi((*it)[1])].push_back(f);
    }
    return out;
}

// The demo song's vocal notes from its source: (MEASURE (BEAT BEATS PITCH "SYLLABLE") ...), in
// seconds by its tempo and time signatures (each changing at a measure).
std::vector<Note> DemoNotes() {
    std::string text = ToolReadAll(std::string(ORV_TEST_DATA_DIR) + "/songs/demo/demo.dta");
    auto tempo = ByMeasure(text, "tempo"), sig = ByMeasure(text, "time_sig");
    auto at = [&](const std::map<int, std::vector<float>> &m, int measure) { return (--m.upper_bound(measure))->second; };
    auto seconds = [&](int measure, float beat) {
        float t = 0;
        for (int m = 0; m < measure; m++) t += at(sig, m)[0] * 60 / at(tempo, m)[0];
        return t + beat * 60 / at(tempo, measure)[0];
    };
    size_t vocals = text.find("(VOCALS");
    std::vector<Note> notes;
    if (vocals == std::string::npos || tempo.empty() || sig.empty()) return notes;
    std::istringstream in(text.substr(vocals));
    std::string line;
    const std::regex lineRe("^\\s*\\((\\d+) (.*)\\)\\s*\\)*$"), noteRe("\\(([\\d.]+) ([\\d.]+) \\d+ \"([^\"]*)\"\\)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, lineRe)) continue;
        int measure = std::stoi(m[1]);
        std::string rest = m[2];
        for (std::sregex_iterator it(rest.begin(), rest.end(), noteRe), end; it != end; ++it) {
            float beat = std::stof((*it)[1]), beats = std::stof((*it)[2]);
            notes.push_back({seconds(measure, beat), seconds(measure, beat + beats), (*it)[3]});
        }
    }
    return notes;
}

// Each sung syllable's vowel by the face's phoneme table.
const std::map<std::string, std::string> kVowels = {
    {"We", "ee"},   {"play", "ee"},   {"loud", "oo"},  {"un", "oo"},    {"der", "ee"},   {"lights", "ih"},
    {"the", "ee"},  {"room", "oo"},   {"sings", "ih"}, {"a", "aa"},     {"long", "oh"},  {"hands", "aa"},
    {"on", "oh"},   {"strings", "ih"}, {"feet", "ee"}, {"stage", "aa"}, {"hold", "oh"},  {"beat", "ee"},
    {"all", "aa"},  {"night", "ih"},  {"oh", "oh"},    {"sing", "ih"},  {"it", "ih"},    {"true", "oo"},
    {"move", "oh"}, {"to", "oh"},     {"you", "oo"},   {"fast", "aa"},  {"and", "aa"},   {"free", "ee"},
    {"floor", "oo"}, {"shakes", "aa"}, {"one", "oh"},  {"more", "oh"},  {"time", "ih"},  {"for", "oh"},
    {"me", "ee"}};

struct Frames {
    std::map<int, float> jaw;
    // The song's time at each frame.
    std::map<int, float> seconds;
    std::map<int, std::map<std::string, float>> poses;
};

Frames Parse(const std::string &out) {
    Frames f;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        int frame;
        std::string kind;
        if (!(w >> frame >> kind)) continue;
        if (kind == "bone_jaw.rotx") {
            w >> f.jaw[frame];
        } else if (kind == "seconds") {
            w >> f.seconds[frame];
        } else if (kind == "pose") {
            std::string servo, name;
            float weight;
            if (w >> servo >> name >> weight) f.poses[frame][name] = weight;
        }
    }
    return f;
}

class SingerTest : public ToolTest {
protected:
    ToolResult Sing(std::vector<std::string> more) {
        std::vector<std::string> args = {"run", "char/test/singer.pexa", "-song", "demo", "-print", "bone_jaw.rotx",
                                          "-print", "seconds", "-print_poses", "-rnd", "null"};
        args.insert(args.end(), more.begin(), more.end());
        ToolRunOptions o;
        o.timeoutSeconds = 300 * kToolSlowdown;
        // Only the jaw and the poses: the renderer's log goes to standard error with -print.
        o.keepOutLine = [](const std::string &l) { return l.find(" pose ") != std::string::npos || l.find(" bone_jaw") != std::string::npos ||
                                              l.find(" seconds ") != std::string::npos; };
        return Run("chartool", args, o);
    }
};

TEST_F(SingerTest, TheJawRestsOutsideTheNotesAndEachNotesVowelShowsAtItsMiddle) {
    std::vector<Note> notes = DemoNotes();
    ASSERT_FALSE(notes.empty());
    EXPECT_FLOAT_EQ(notes.front().start, 8.0f);
    ToolResult r = Sing({"-frames", "3600"});
    ASSERT_EQ(r.code, 0) << r.err;
    Frames f = Parse(r.out);
    ASSERT_EQ(f.jaw.size(), 3600u) << r.err;
    int rests = 0;
    for (int frame = 0; frame < 3600; frame++) {
        float t = f.seconds[frame];
        bool sung = false;
        for (const Note &n : notes) sung = sung || (t > n.start - kClockSlack && t < n.end + kFallOut + kClockSlack);
        if (sung) continue;
        rests++;
        EXPECT_NEAR(f.jaw[frame], kJawRest, 1e-5) << "frame " << frame;
    }
    EXPECT_GT(rests, 480 + 600);
    for (const Note &n : notes) {
        SCOPED_TRACE(n.syllable + " at " + std::to_string(n.start));
        auto v = kVowels.find(n.syllable);
        ASSERT_NE(v, kVowels.end());
        // The first frame at the note's middle on the song's clock.
        int middle = 0;
        while (middle < 3599 && f.seconds[middle] < (n.start + n.end) / 2) middle++;
        EXPECT_GT(f.poses[middle][v->second], 0.5f) << "frame " << middle;
        // The vowel opens the jaw from its rest.
        EXPECT_LT(f.jaw[middle], kJawRest - 0.05f) << "frame " << middle;
    }
}

TEST_F(SingerTest, AnExpressionFadesInOverItsTime) {
    ToolResult r = Sing({"-frames", "640", "-msg", "600", "face.lipsync", "(do_expression smile 0.5)"});
    ASSERT_EQ(r.code, 0) << r.err;
    Frames f = Parse(r.out);
    for (int frame = 590; frame < 640; frame++) {
        float expected = frame <= 600 ? 0 : std::min(1.0f, (frame - 600) / 30.0f);
        auto &poses = f.poses[frame];
        float got = poses.count("smile") ? poses["smile"] : 0;
        EXPECT_NEAR(got, expected, 2e-3) << "frame " << frame;
    }
}

TEST_F(SingerTest, ASongWithoutLipSyncIsSaidAndTheFaceKeepsStill) {
    // A career song: it plays, but has no lip sync.
    ToolResult r = Run("chartool", {"run", "char/test/singer.pexa", "-song", "ashfall", "-frames", "3", "-print",
                                    "bone_jaw.rotx", "-print_poses"});
    EXPECT_RUN(r, 0, "no lip sync songs/ashfall/ashfall.voc");
    EXPECT_EQ(r.out.find(" pose "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 bone_jaw.rotx"), std::string::npos) << r.out;
    // A name that is no song's is refused before anything runs.
    for (const char *bad : {"", "../demo"}) {
        r = Run("chartool", {"run", "char/test/singer.pexa", "-song", bad});
        EXPECT_NE(r.code, 0) << bad;
        EXPECT_NE(r.err.find("not a song's name"), std::string::npos) << r.err;
    }
}

// The runs of mouth-dark pixels (the lips and the inside of the mouth) down the face's middle,
// from the upper lip to the chin: one while the lips meet, two with skin between them once the
// jaw drops.
int MouthRuns(const Picture &p) {
    int runs = 0;
    bool dark = false;
    for (int y = p.h / 2; y < p.h * 3 / 4; y++) {
        const unsigned char *px = p.Px(p.w / 2, y);
        bool d = px[0] < 130 && px[1] < 60 && px[2] < 60;
        if (d && !dark) runs++;
        dark = d;
    }
    return runs;
}

TEST_F(SingerTest, TheMouthIsSeenOpenOnASungVowelAndShutAtARest) {
    // The song's sixty frames a second: frame 450 (7.5 s) before the first note, frame 852
    // (14.2 s) inside the "a" of measure 7, whose vowel opens the jaw the most. The console shows
    // each picture a few frames after it is drawn: the rest's is a few files on, the vowel's the last.
    ToolResult r = Run("chartool", {"run", "char/test/singer.pexa", "-song", "demo", "-frames", "853",
                                    "-print", "bone_jaw.rotx", "-video_out", Path("sing")},
                       [] {
                           ToolRunOptions o;
                           o.timeoutSeconds = 300 * kToolSlowdown;
                           return o;
                       }());
    ASSERT_EQ(r.code, 0) << r.err;
    Frames f = Parse(r.out);
    ASSERT_NEAR(f.jaw[450], kJawRest, 1e-5);
    ASSERT_LT(f.jaw[852], kJawRest - 0.3f);
    // The song's loading frames show no picture: the files are numbered by the console's frames.
    std::vector<std::string> files;
    for (int i = 1; i < 1200; i++) {
        if (Exists(Path("sing/" + Frame(i)))) files.push_back(Path("sing/" + Frame(i)));
    }
    ASSERT_GE(files.size(), 853u);
    // Well inside the rest before the first note (frame 480), whatever the loading took.
    for (int i = 461; i <= 465; i++) {
        std::string file = Path("sing/" + Frame(i));
        Picture rest = ReadPng(file);
        ASSERT_FALSE(rest.rgb.empty()) << file;
        EXPECT_EQ(MouthRuns(rest), 1) << file;
    }
    Picture open = ReadPng(files.back());
    ASSERT_FALSE(open.rgb.empty());
    EXPECT_EQ(MouthRuns(open), 2) << files.back();
}

} // namespace
