// facetool: a song's sung notes become viseme curves with their keys at the stated times, a
// description becomes a face graph, and a file the kit refuses is refused with its reason.
#include "ToolTestSupport.h"
#include <cmath>
#include <map>
#include <sstream>

namespace {

// Has facetool build files from short texts and reads them back with its own dump command, so the
// checks are made mostly on printed text. Curves turns an animation's dump into keys by node for
// the two tests that look at curves; the graph test compares the dump as it stands. The steps form
// a chain, midibuild to voc to dump, where each reads the file the one before wrote, so an exit
// code is asserted before the next step relies on it.
struct Key {
    // Seconds from the song's start, and the curve's value there, from 0 at rest to 1 at full in
    // the keys expected below.
    float t, v;
};

// The curves of an animation's dump, by node.
std::map<std::string, std::vector<Key>> Curves(const std::string &dump, std::string &head) {
    // Sorted by node name, so the order in which the dump lists its curves is not checked.
    std::map<std::string, std::vector<Key>> curves;
    std::istringstream in(dump);
    // Kept across lines because a key line does not name its curve: it belongs to the last curve
    // line read.
    std::string line, current;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string word;
        w >> word;
        if (word == "anim") head = line;
        // Indexing after the comma creates the entry at once, so a curve without keys still counts
        // in size().
        if (word == "curve") w >> current, curves[current];
        if (word == "key") {
            Key k;
            w >> k.t >> k.v;
            curves[current].push_back(k);
        }
    }
    return curves;
}

class FaceToolTest : public ToolTest {};

TEST_F(FaceToolTest, VocMakesEachSungNotesVowelAndConsonantKeysAtTheirTimes) {
    // At 120 beats a minute from measure 1 (2.0 s): "ma" for a beat, "oh" for half a beat, and a
    // note shorter than the vowel's ramp carrying "oh" on.
    WriteText(Path("three.dta"), "(three (tempo (0 120)) (time_sig (0 4 4)) (sections (0 verse)) (end 3)\n"
                                 " (parts (VOCALS (lines (1 (0 1 60 \"ma\") (2 0.5 62 \"oh\") (3 0.05 64 \"+\"))))))");
    WriteText(Path("phonemes.dta"), "(phonemes (vowels (aa \"a\") (oh \"o\" \"oh\")) (consonants (mbp \"m\")) "
                                    "(default_vowel aa))");
    ASSERT_EQ(Run("midibuild", {"three.dta", "three.mid"}).code, 0);
    ToolResult voc = Run("facetool", {"voc", "three.mid", "three.voc", "-phonemes", "phonemes.dta"});
    ASSERT_EQ(voc.code, 0) << voc.err;
    ToolResult dump = Run("facetool", {"dump", "three.voc"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    std::string head;
    auto curves = Curves(dump.out, head);
    // The animation holds the rest a tenth of a second past the last key.
    EXPECT_EQ(head, "anim three 1.92 3.705 curves 3");
    // A beat is 0.5 s, so the notes span 2.0 to 2.5, 3.0 to 3.25 and 3.5 to 3.525 s. The consonant
    // peaks 0.04 s before its note and is gone as it starts. A vowel climbs for 0.06 s, holds to
    // the note's end and falls for 0.08 s. The last note ends after 0.025 s, so its climb stops at
    // 0.025 / 0.06 and it has three keys, not four.
    const std::map<std::string, std::vector<Key>> expected = {
        {"mbp", {{1.92f, 0}, {1.96f, 1}, {2.0f, 0}}},
        {"aa", {{2.0f, 0}, {2.06f, 1}, {2.5f, 1}, {2.58f, 0}}},
        {"oh", {{3.0f, 0}, {3.06f, 1}, {3.25f, 1}, {3.33f, 0}, {3.5f, 0}, {3.525f, 0.025f / 0.06f}, {3.605f, 0}}},
    };
    ASSERT_EQ(curves.size(), expected.size()) << dump.out;
    for (const auto &e : expected) {
        SCOPED_TRACE(e.first);
        // A missing node would be inserted here as an empty list, which the size check below then
        // catches before anything is indexed.
        const std::vector<Key> &got = curves[e.first];
        ASSERT_EQ(got.size(), e.second.size()) << dump.out;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i].t, e.second[i].t, 1e-4) << i;
            EXPECT_NEAR(got[i].v, e.second[i].v, 1e-4) << i;
        }
    }
    // Curves drops what follows the node's name, so the kind and the count are checked in the raw
    // text: 4 keys of the held note and 3 of the short one share the curve.
    EXPECT_NE(dump.out.find("curve oh linear keys 7\n"), std::string::npos);
}

TEST_F(FaceToolTest, GraphWritesTheDescriptionAndABadOneLeavesTheOldFile) {
    WriteText(Path("face.dta"), "(face_graph (nodes (aa bone_pose 0 1) (tilt combiner -1 1)) (links (tilt aa 2 0.5)))");
    ASSERT_EQ(Run("facetool", {"graph", "face.dta", "face.fac"}).code, 0);
    ToolResult dump = Run("facetool", {"dump", "face.fac"});
    EXPECT_EQ(dump.code, 0);
    EXPECT_EQ(dump.out, "graph nodes 2 links 1\nnode 0 bone_pose aa 0 1\nnode 1 combiner tilt -1 1\nlink tilt aa 2 0.5\n");
    // The bytes and not the dump, so that any rewriting of the file shows.
    std::string good = ToolReadAll(Path("face.fac"));
    // Each description breaks one rule; the cycle's nodes and links, for one, are all well formed
    // and known, so only the loop is left to refuse.
    const struct {
        const char *desc;
        const char *error;
    } bad[] = {
        {"(face_graph (nodes (aa bone_pose 0 1) (b combiner 0 1)) (links (aa b 1 0) (b aa 1 0)))", "the links form a cycle"},
        {"(face_graph (nodes (aa pose 0 1)))", "the kind pose is neither combiner nor bone_pose"},
        {"(face_graph (nodes (aa bone_pose 0 1)) (links (aa jaw 1 0)))", "unknown node \"jaw\""},
        {"(face_graph)", "Couldn't find 'nodes'"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.desc);
        WriteText(Path("bad.dta"), b.desc);
        // Every bad run is aimed at the good file's own name. The status is 1, for refused
        // content, where a bad command line gives 2.
        EXPECT_RUN(Run("facetool", {"graph", "bad.dta", "face.fac"}), 1, b.error);
        EXPECT_EQ(ToolReadAll(Path("face.fac")), good);
    }
}

TEST_F(FaceToolTest, DumpListsTheDemoSongsCurvesAndRefusesACutFile) {
    std::string voc = std::string(ORV_TEST_BUILT_DATA_DIR) + "/songs/demo/demo.voc";
    ToolResult dump = Run("facetool", {"dump", voc});
    ASSERT_EQ(dump.code, 0) << dump.err;
    std::string head;
    auto curves = Curves(dump.out, head);
    // The singing starts at measure 4, 8.0 s, its first consonant 80 ms before.
    EXPECT_EQ(head.rfind("anim demo 7.92 ", 0), 0u) << head;
    // Uses count, since indexing would add the vowel it is asking about.
    for (const char *vowel : {"aa", "ee", "ih", "oh", "oo"}) EXPECT_TRUE(curves.count(vowel)) << vowel;
    std::string bytes = ToolReadAll(voc);
    // The front half still says what kind of file it is, so the refusal is about the payload's
    // length; the four bytes of the next case are not recognised at all.
    WriteText(Path("cut.voc"), bytes.substr(0, bytes.size() / 2));
    EXPECT_RUN(Run("facetool", {"dump", "cut.voc"}), 1, "cut.voc: animation payload length");
    WriteText(Path("song.mid"), "MThd");
    EXPECT_RUN(Run("facetool", {"dump", "song.mid"}), 1, "not a face graph file");
    EXPECT_RUN(Run("facetool", {"dump", "none.voc"}), 1, "cannot open none.voc");
    // The song is there and only the phoneme file is missing, so no output may be left behind.
    EXPECT_RUN(Run("facetool", {"voc", ORV_DEMO_SONG, "x.voc", "-phonemes", "none.dta"}), 1, "none.dta");
    EXPECT_FALSE(Exists(Path("x.voc")));
}

} // namespace
