// Every tool's command line: --help answers on standard output, a bad line ends with 2, its
// reason and the usage, before the tool starts anything.
#include "ToolTestSupport.h"

namespace {

// Runs the tools with Run and judges them by exit code, standard output and standard error alone.
// One test walks kTools with a single argument; the other walks its own table of bad lines, so a
// tool added to kTools gets the help check at once but a refusal check only once a row names it.
// The file names in the rows are not created here, so a tool has to refuse the line before it
// tries to open them, or its reason would be a different one.
class CommandLineTest : public ToolTest {};

} // namespace

// The checks are EXPECT and not ASSERT, so one failing tool does not hide those after it; each
// message carries the tool's name because no trace is set here.
TEST_F(CommandLineTest, EveryToolPrintsItsUsageOnAskingAndEndsWithZero) {
    for (const ToolPath &t : kTools) {
        ToolResult r = Run(t.name, {"--help"});
        EXPECT_EQ(r.code, 0) << t.name << ": " << r.err;
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // or npos: a banner or even an empty line before the usage fails.
        EXPECT_EQ(r.out.rfind(std::string("usage: ") + t.name, 0), 0u) << t.name << ": " << r.out;
        // Asked-for help is an answer and not an error, so even a stray warning beside it counts
        // as a failure.
        EXPECT_EQ(r.err, "") << t.name;
    }
}

TEST_F(CommandLineTest, ABadLineEndsWithTwoItsReasonAndTheUsage) {
    const struct {
        const char *tool;
        // An empty list is a case of its own: symtool is run with no arguments at all and must
        // still name the word it lacks.
        std::vector<std::string> args;
        // Often only the telling part of the message, such as "give one" or "--rate 5", so the
        // wording around it can change without touching the row.
        const char *reason;
    } cases[] = {
        {"songtool", {"play", "demo", "--autoplay", "-audio_out"}, "-audio_out needs a value"},
        {"songtool", {"play", "demo", "-bogus_option"}, "unknown option -bogus_option"},
        {"songtool", {"play", "demo", "-audio", "foo"}, "-audio foo: unknown"},
        {"songtool", {"play", "demo", "--players", "0"}, "--players 0: not a whole number from 1 to 2"},
        {"songtool", {"play", "demo", "--difficulty", "5"}, "--difficulty 5: not a difficulty"},
        {"songtool", {"play", "demo", "--autoplay", "--input", "pads.timeline"}, "give one"},
        {"songtool", {"sing", "demo"}, "no command sing"},
        {"careertool", {"play"}, "missing SONG"},
        {"careertool", {"play", "ashfall", "--mode", "quickplay"}, "--mode quickplay: not a mode (career or multi_coop)"},
        {"careertool", {"play", "ashfall", "--difficulty", "4"}, "--difficulty 4: not a difficulty"},
        {"careertool", {"play", "ashfall", "--autoplay", "--input", "pads.timeline"}, "give one"},
        {"careertool", {"tour", "ashfall"}, "no command tour"},
        {"songgen", {"a", "1", "120", "12"}, "missing OUT.dta"},
        {"songgen", {"A-1", "1", "120", "12", "a.dta"}, "A-1: a name is lower-case letters, digits and _"},
        {"songgen", {"a", "1", "300", "12", "a.dta"}, "tempo 300: not from 60 to 240"},
        {"songgen", {"a", "1", "120", "41", "a.dta"}, "measures 41: not from 4 to 40"},
        {"boottest", {"-frames", "abc"}, "-frames abc: not a whole number"},
        {"boottest", {"--frames", "-5"}, "--frames -5: not a whole number"},
        {"boottest", {"-video", "bogus"}, "-video bogus: unknown (the one there is: sdl)"},
        {"boottest", {"-log"}, "-log needs a value"},
        {"rndtool", {"draw", "--frames", "abc"}, "--frames abc"},
        {"rndtool", {"draw", "-audio_out", "x.wav"}, "unknown option -audio_out"},
        {"rndtool", {"build"}, "missing SCRIPT"},
        {"rndtool", {"build", "scene.dta", "--ps2"}, "build takes no drawing options"},
        {"rndtool", {"build", "scene.dta", "--frame", "3"}, "build takes no drawing options"},
        {"rndtool", {"draw", "scene.kr", "--frame", "soon"}, "--frame soon: not a number"},
        {"rndtool", {"draw", "--cam", "cam"}, "--frame and --cam need a SCENE"},
        {"rndtool", {"movie"}, "missing PATH"},
        {"rndtool", {"movie", "intro.pss", "--frames", "3"}, "unknown option --frames"},
        {"rndtool", {"movie", "intro.pss", "-pad"}, "-pad needs a value"},
        {"streamplay", {"song.vgs", "-audio_out"}, "-audio_out needs a value"},
        {"streamplay", {"song.vgs", "--mute", "0", "1"}, "--mute needs 3 values"},
        {"miditool", {"gems", "song.mid", "--part", "guitar", "--difficulty", "5"}, "--difficulty 5"},
        {"miditool", {"gems", "song.mid"}, "gems needs --part NAME"},
        {"miditool", {"dump"}, "missing FILE"},
        {"arktool", {"build", "in"}, "missing OUT"},
        {"arktool", {"build", "in", "out", "--part-size", "0"}, "--part-size 0"},
        {"arktool", {"extract", "ark", "a.txt"}, "missing OUT"},
        {"dtatool", {"run", "f.dta", "-t", "abc"}, "-t abc: not a number of seconds"},
        {"dtatool", {"dtb", "f.dta"}, "missing OUT"},
        {"scenetool", {"list"}, "missing FILE"},
        {"sfxbuild", {"bank", "b.dta"}, "missing OUT"},
        {"sndtool", {"encode", "a.wav"}, "missing OUT"},
        {"stembuild", {"song.mid", "out", "--rate", "5"}, "--rate 5"},
        {"midibuild", {"song.dta"}, "missing OUT.mid"},
        {"dmatool", {"list", "d.dmad", "-E"}, "-E needs a value"},
        {"dmatool", {"list"}, "missing DUMP"},
        {"symtool", {}, "missing WORD"},
        {"stageplay", {"-rnd", "gl"}, "-rnd: only null"},
        {"stageplay", {"-frames", "x"}, "-frames x: not a whole number"},
        {"uitool", {"build"}, "missing SCRIPT"},
        {"uitool", {"draw"}, "no command draw"},
        {"uitool", {"screens", "x.dta"}, "unexpected argument x.dta"},
    };
    for (const auto &c : cases) {
        // The label is the tool and its last argument, and back() on an empty vector is undefined,
        // hence the test for symtool's row. Labels can repeat: "rndtool 3" stands for both the
        // build row and the movie row, which only the expected reason tells apart.
        SCOPED_TRACE(std::string(c.tool) + " " + (c.args.empty() ? "" : c.args.back()));
        ToolRunOptions options;
        // Nobody types: a tool that waited on its standard input would never end.
        options.openInput = true;
        // The limit is for one row and not for the whole table; with the input held open it is
        // what turns a waiting tool into a failed row.
        options.timeoutSeconds = 20;
        ToolResult r = Run(c.tool, c.args, options);
        EXPECT_RUN(r, 2, c.reason);
        // Looked for anywhere in the text, unlike the help's, since the reason is printed to the
        // same stream.
        EXPECT_NE(r.err.find(std::string("usage: ") + c.tool), std::string::npos) << r.err;
        // A refusal leaves standard output empty, so a script reading a tool's results never takes
        // the usage for data, and nothing was produced before the line was refused.
        EXPECT_EQ(r.out, "");
    }
}
