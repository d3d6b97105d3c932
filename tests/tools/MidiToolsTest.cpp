// The tools that read songs (miditool, songtool, stembuild): a file the reader refuses is said in
// a charter's words before the engine's own, a part is named the same way in each, and a part
// without notes says so.
#include "ToolTestSupport.h"

namespace {

// A standard MIDI file of format 1, made track by track.
class Smf {
public:
    Smf &Track(const std::string &name, std::vector<std::string> events = {}) {
        std::string t = Delta(0) + Meta(3, name);
        for (const std::string &e : events) t += e;
        t += Delta(0) + "\xff\x2f" + std::string(1, '\0');
        mTracks.push_back(t);
        return *this;
    }
    // Tempo 120 at tick 0.
    Smf &Tempo() { return Track("tempo", {Delta(0) + std::string("\xff\x51\x03\x07\xa1\x20", 6)}); }
    // Four notes of one difficulty's first fret (expert: 96), a beat apart.
    static std::vector<std::string> Notes(int note = 96) {
        std::vector<std::string> e;
        for (int i = 0; i < 4; i++) {
            e.push_back(Delta(480) + std::string("\x90", 1) + (char)note + "\x64");
            e.push_back(Delta(120) + std::string("\x80", 1) + (char)note + std::string(1, '\0'));
        }
        return e;
    }
    std::string Bytes() const {
        std::string s = "MThd" + Be32(6) + Be16(1) + Be16((int)mTracks.size()) + Be16(480);
        for (const std::string &t : mTracks) s += "MTrk" + Be32((int)t.size()) + t;
        return s;
    }

private:
    static std::string Be16(int v) { return std::string{(char)(v >> 8), (char)v}; }
    static std::string Be32(int v) { return Be16(v >> 16) + Be16(v); }
    static std::string Delta(int v) {
        std::string s(1, (char)(v & 0x7f));
        for (v >>= 7; v; v >>= 7) s.insert(s.begin(), (char)(0x80 | (v & 0x7f)));
        return s;
    }
    static std::string Meta(int type, const std::string &text) {
        return std::string("\xff", 1) + (char)type + Delta((int)text.size()) + text;
    }
    std::vector<std::string> mTracks;
};

class MidiToolsTest : public ToolTest {
protected:
    // Every tool that reads the song, with the exit status a refusal gives.
    std::vector<ToolResult> ReadAll(const std::string &file) {
        return {Run("miditool", {"dump", file}), Run("miditool", {"gems", file, "--part", "guitar"}),
                Run("songtool", {"play", file, "--autoplay"}), Run("stembuild", {file, Path("stems")})};
    }
};

} // namespace

TEST_F(MidiToolsTest, AFileTheReaderRefusesIsSaidInWordsAChartersUnderstands) {
    WriteText(Path("text.mid"), "hello, not a song at all\n");
    WriteText(Path("one.mid"), Smf().Track("PART GUITAR", Smf::Notes()).Bytes());
    const struct {
        const char *file;
        // Skip the dump: it reads any track order.
        bool dumps;
        const char *sentence;
        const char *engine;
    } cases[] = {
        {"text.mid", true, "text.mid is not a standard MIDI file (no MThd header)", "hdr.ID() == MidiChunkID::kMThd"},
        // The song reader names the fault itself; no engine text to keep.
        {"one.mid", false, "one.mid: the part \"PART GUITAR\" is in track 1, the tempo track; parts come after it",
         nullptr},
    };
    for (const auto &c : cases) {
        std::vector<ToolResult> runs = ReadAll(Path(c.file));
        for (size_t i = c.dumps ? 0 : 1; i < runs.size(); i++) {
            SCOPED_TRACE(std::string(c.file) + " run " + std::to_string(i));
            EXPECT_RUN(runs[i], 1, c.sentence);
            // The engine's own text stays, after the sentence.
            if (c.engine) {
                EXPECT_GT(runs[i].err.find(c.engine), runs[i].err.find(c.sentence)) << runs[i].err;
            }
        }
    }
    EXPECT_FALSE(Exists(Path("stems")));
}

TEST_F(MidiToolsTest, APartWithoutNotesSaysSo) {
    WriteText(Path("empty.mid"), Smf().Tempo().Track("PART GUITAR").Track("PART BASS", Smf::Notes()).Bytes());
    ToolResult gems = Run("miditool", {"gems", Path("empty.mid"), "--part", "guitar"});
    EXPECT_RUN(gems, 0, "\"PART GUITAR\" has no notes at expert");
    EXPECT_EQ(gems.out, "");
    EXPECT_RUN(Run("songtool", {"play", Path("empty.mid"), "--autoplay"}), 1, "the part guitar has no notes at expert");
    ToolResult stems = Run("stembuild", {Path("empty.mid"), Path("stems")});
    EXPECT_RUN(stems, 0, "\"PART GUITAR\" has no notes at expert: its stem is silent");
    EXPECT_TRUE(Exists(Path("stems/bass.wav")));
}

TEST_F(MidiToolsTest, APartAndADifficultyAreNamedTheSameWayInEveryTool) {
    // Drums at expert (lane 0 at 96) and easy (60).
    std::vector<std::string> drums = Smf::Notes(96), easy = Smf::Notes(60);
    drums.insert(drums.end(), easy.begin(), easy.end());
    WriteText(Path("song.mid"), Smf().Tempo().Track("PART DRUMS", drums).Bytes());
    std::string expert = Run("miditool", {"gems", Path("song.mid"), "--part", "DRUMS"}).out;
    ASSERT_NE(expert, "");
    for (const char *name : {"drums", "Drums", "drum", "DRUM"}) {
        ToolResult r = Run("miditool", {"gems", Path("song.mid"), "--part", name, "--difficulty", "Expert"});
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, expert) << name;
    }
    std::string byNumber = Run("miditool", {"gems", Path("song.mid"), "--part", "drum", "--difficulty", "0"}).out;
    EXPECT_NE(byNumber, expert);
    EXPECT_EQ(Run("miditool", {"gems", Path("song.mid"), "--part", "drum", "--difficulty", "easy"}).out, byNumber);
    EXPECT_RUN(Run("miditool", {"gems", Path("song.mid"), "--part", "keys"}), 1, "has no part keys (it has: DRUMS)");
    // songtool plays the same part by the same names.
    for (const char *name : {"drum", "DRUMS"}) {
        ToolResult r = Run("songtool", {"play", Path("song.mid"), "--part", name, "--difficulty", "easy", "--autoplay"});
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out.rfind("player 0 score ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(" hit 4 missed 0"), std::string::npos) << r.out;
    }
}

TEST_F(MidiToolsTest, APartNameThatWouldLeadOutOfTheStemsFolderIsRefused) {
    for (const char *part : {"../../escaped", "a/b", "a\\b", ".."}) {
        SCOPED_TRACE(part);
        Clean();
        mkdir(mDir.c_str(), 0777);
        WriteText(Path("song.mid"), Smf().Tempo().Track("PART GUITAR", Smf::Notes()).Track(std::string("PART ") + part, Smf::Notes()).Bytes());
        EXPECT_RUN(Run("stembuild", {Path("song.mid"), Path("out/stems")}), 1,
                   std::string("the track \"PART ") + part + "\" cannot name a stem");
        EXPECT_FALSE(Exists(Path("out")));
        EXPECT_FALSE(Exists(Path("escaped.wav")));
    }
}
