// The command line every tool reads: its options in both spellings, the engine's passed on with
// their values checked, and every bad line refused with its reason.
#include "tools/common/ToolArgs.h"
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A tool with one of each kind of option, as the tools declare theirs.
struct Line {
    // Stays null when no option sets it, which the case with no --config checks for; once set, it
    // points at text held in mStore.
    const char *config = nullptr;
    bool autoplay = false;
    // The starting value is also what a line without --frames must leave, as the "--" case expects
    // 1.
    int frames = 1;
    int difficulty = 3;
    std::vector<const char *> shows;
    std::vector<const char *> words;
    std::vector<char *> engine;
    ToolArgs args{"tool", "tool run FILE [--config FILE] [--frames N]\n"};

    // Declares the options on args and then parses, so each Line is meant for a single call; the
    // tests make a fresh one for every command line.
    ToolArgs::Result Parse(std::vector<std::string> line, std::string &reason) {
        // Kept in the member because the parsed options, words and engine arguments are bare
        // pointers that the tests read after this returns.
        mStore = line;
        // Goes in before any pointer is taken, since inserting shifts the strings and would leave
        // earlier pointers stale.
        mStore.insert(mStore.begin(), "tool");
        std::vector<char *> argv;
        for (std::string &s : mStore) argv.push_back(&s[0]);
        // The engine's line starts with the program name, and passed-on options follow it.
        engine = {argv[0]};
        // Exactly two words: "run" alone gives "missing FILE", and a third word is an unexpected
        // argument.
        args.Words(words, "COMMAND FILE", 2, 2);
        args.Text("--config|-c", config);
        args.Flag("--autoplay", autoplay);
        // Both ends are allowed: 0 and 100 pass, while -5 and 101 are refused.
        args.Int("--frames|-frames", 0, 100, frames);
        args.TextList("--show", shows);
        // The reason set here is only the tail; the parser puts the option and its value in front,
        // giving "--difficulty 5: not a difficulty".
        args.Custom("--difficulty", 1, [this](char **v, std::string &why) {
            if (ToolDifficulty(v[0], difficulty)) return true;
            why = "not a difficulty";
            return false;
        });
        // Only these two sets are handed on, so -audio is known here while -video and -pad are
        // unknown options.
        args.PassOn(engine, kToolSystemOptions | kToolAudioOptions);
        return args.Parse((int)argv.size(), argv.data(), 1, reason);
    }
    std::vector<std::string> mStore;
};

std::string Cwd() {
    char buf[4096];
    return getcwd(buf, sizeof(buf)) ? buf : "";
}

} // namespace

TEST(ToolArgsTest, BothSpellingsAndTheEqualsFormSetTheSameOption) {
    const struct {
        std::vector<std::string> line;
        const char *config;
        int frames;
    } cases[] = {
        {{"run", "f", "--config", "a.dta", "--frames", "7"}, "a.dta", 7},
        {{"run", "-c", "b.dta", "f", "-frames", "0"}, "b.dta", 0},
        {{"--config=c.dta", "--frames=100", "run", "f"}, "c.dta", 100},
        // After "--" a dash is a word.
        {{"run", "--", "-f"}, nullptr, 1},
    };
    for (const auto &c : cases) {
        Line l;
        std::string reason;
        ASSERT_EQ(l.Parse(c.line, reason), ToolArgs::kGo) << c.line[0] << ": " << reason;
        // Compares text, and a null matches only a null, so the last case proves that config was
        // left alone.
        EXPECT_STREQ(l.config, c.config);
        EXPECT_EQ(l.frames, c.frames);
        // In the "--" case the two words are "run" and "-f"; the marker itself is not counted.
        ASSERT_EQ(l.words.size(), 2u);
    }
}

TEST(ToolArgsTest, ABadLineIsRefusedWithItsReason) {
    const struct {
        std::vector<std::string> line;
        const char *reason;
    } cases[] = {
        {{"run", "f", "--frames"}, "--frames needs a value"},
        {{"run", "f", "--frames", "abc"}, "--frames abc: not a whole number from 0 to 100"},
        {{"run", "f", "--frames", "-5"}, "--frames -5: not a whole number from 0 to 100"},
        {{"run", "f", "--frames", "101"}, "--frames 101: not a whole number from 0 to 100"},
        {{"run", "f", "--difficulty", "5"}, "--difficulty 5: not a difficulty"},
        {{"run", "f", "--config", ""}, "--config \"\": an empty value"},
        {{"run", "f", "--autoplay=1"}, "--autoplay takes no value"},
        {{"run", "f", "--bogus"}, "unknown option --bogus"},
        {{"run", "f", "-bogus_option"}, "unknown option -bogus_option"},
        {{"run", "f", "g"}, "unexpected argument g"},
        {{"run"}, "missing FILE"},
        {{}, "missing COMMAND"},
        // The engine's and the machine's own, checked before the engine sees them.
        {{"run", "f", "-audio_out"}, "-audio_out needs a value"},
        {{"run", "f", "-log"}, "-log needs a value"},
        {{"run", "f", "-audio", "foo"}, "-audio foo: unknown (the one there is: sdl)"},
        // Options of a set the tool does not pass on are unknown to it.
        {{"run", "f", "-video", "sdl"}, "unknown option -video"},
        {{"run", "f", "-pad", "sdl"}, "unknown option -pad"},
    };
    for (const auto &c : cases) {
        Line l;
        std::string reason;
        // Labelled by the reason rather than the first word, because one case has an empty line
        // and no first word to print.
        EXPECT_EQ(l.Parse(c.line, reason), ToolArgs::kBad) << c.reason;
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(ToolArgsTest, HelpWinsWhereverItStands) {
    // The second line has a bad --frames value before -h and no FILE, yet help is still the
    // result.
    for (std::vector<std::string> line : {std::vector<std::string>{"--help"}, {"run", "--frames", "abc", "-h"}}) {
        Line l;
        std::string reason;
        EXPECT_EQ(l.Parse(line, reason), ToolArgs::kHelp) << line[0];
    }
}

TEST(ToolArgsTest, EngineOptionsPassOnWithTheirFilesNamedFromHere) {
    Line l;
    std::string reason;
    ASSERT_EQ(l.Parse({"run", "f", "-audio_out", "mix.wav", "-no_try", "-audio", "sdl", "-define", "X", "-log",
                       "/tmp/log.txt"},
                      reason),
              ToolArgs::kGo)
        << reason;
    // Copied into strings so that the comparison is of text, not of pointers.
    std::vector<std::string> passed(l.engine.begin(), l.engine.end());
    // A relative file name gains the current folder, an absolute one stays as it is, and values
    // that are not files, such as sdl and X, are untouched. The tool's own words, run and f, are
    // left out.
    EXPECT_EQ(passed, (std::vector<std::string>{"tool", "-audio_out", Cwd() + "/mix.wav", "-no_try", "-audio", "sdl",
                                                "-define", "X", "-log", "/tmp/log.txt"}));
    EXPECT_TRUE(l.shows.empty());
}

TEST(ToolArgsTest, DifficultiesGoByNumberOrName) {
    const struct {
        const char *text;
        int difficulty;
    } good[] = {{"0", 0}, {"3", 3}, {"easy", 0}, {"Medium", 1}, {"HARD", 2}, {"expert", 3}};
    for (const auto &c : good) {
        // Starts outside the valid range, so a result of 0 shows that the call really stored it.
        int d = -1;
        EXPECT_TRUE(ToolDifficulty(c.text, d)) << c.text;
        EXPECT_EQ(d, c.difficulty) << c.text;
    }
    // Just past each end of 0 to 3, empty, a name with extra letters, and a number that is not
    // whole.
    for (const char *bad : {"4", "-1", "", "expertly", "1.5"}) {
        int d = -1;
        EXPECT_FALSE(ToolDifficulty(bad, d)) << bad;
    }
}
