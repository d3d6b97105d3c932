// careertool: the career's songs, built from their seeds, played headless and finished in the
// career, the career's totals and its song list; co-op; a song that is not the career's.
#include "ToolTestSupport.h"
#include <iterator>

namespace {

class CareerToolTest : public ToolTest {
protected:
    // Puts the play command before the caller's arguments and allows 300 seconds, since whole
    // songs are played.
    ToolResult Play(std::vector<std::string> args) {
        args.insert(args.begin(), "play");
        ToolRunOptions options;
        options.timeoutSeconds = 300;
        return Run("careertool", args, options);
    }
    // Collects the lines that start with the prefix, in output order. An empty prefix matches
    // every line, and a last line without a line break is still included.
    static std::vector<std::string> Lines(const std::string &out, const char *prefix) {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
            at = end == std::string::npos ? out.size() : end + 1;
        }
        return lines;
    }
    // Returns the word after a name: in "finish ashfall gold 1" the field gold gives "1". The name
    // needs a space on both sides, so a line's first word cannot be asked for. A missing field
    // gives "?", which keeps it apart from the "-" the tool prints.
    static std::string Field(const std::string &line, const std::string &name) {
        size_t at = line.find(" " + name + " ");
        if (at == std::string::npos) return "?";
        at += name.size() + 2;
        // Only the text up to the next space is taken, so a value of several words is cut to its
        // first. At the end of the line the length is huge and substr stops at the end.
        return line.substr(at, line.find(' ', at) - at);
    }
};

} // namespace

TEST_F(CareerToolTest, TheFirstVenuePlayedOpensTheSecond) {
    ToolResult r = Play({"ashfall", "lanternlight", "brickwork", "nightcrawl", "copperhead", "--autoplay", "--difficulty",
                         "1", "--list"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> finishes = Lines(r.out, "finish ");
    // Must stop the test on a wrong count, since fixed positions up to 4 are read below.
    ASSERT_EQ(finishes.size(), 5u) << r.out;
    for (const std::string &f : finishes) {
        EXPECT_EQ(Field(f, "gold"), "1") << f;
        EXPECT_EQ(Field(f, "changed"), "1") << f;
    }
    // The fourth song opens nothing; the fifth names the new venue and raises the status to 1.
    EXPECT_EQ(Field(finishes[3], "venue"), "-");
    EXPECT_EQ(Field(finishes[4], "venue"), "theater");
    EXPECT_EQ(Field(finishes[4], "status"), "1");
    std::vector<std::string> career = Lines(r.out, "career ");
    ASSERT_EQ(career.size(), 1u);
    EXPECT_EQ(Field(career[0], "status"), "1");
    EXPECT_NE(career[0].find(" songs_beat 5 of 15"), std::string::npos) << career[0];
    // The second venue's songs are left out while the first is the configured one.
    std::vector<std::string> rows = Lines(r.out, "row ");
    ASSERT_EQ(rows.size(), 5u) << r.out;
    const char *kSongs[] = {"ashfall", "lanternlight", "brickwork", "nightcrawl", "copperhead"};
    for (size_t i = 0; i < rows.size(); i++) {
        // The space after the song's name makes the match exact, and the row number must agree
        // with the order of the list.
        EXPECT_EQ(rows[i].rfind("row " + std::to_string(i) + " " + kSongs[i] + " ", 0), 0u) << rows[i];
        EXPECT_EQ(Field(rows[i], "check"), "1") << rows[i];
        EXPECT_EQ(Field(rows[i], "active"), "1") << rows[i];
        EXPECT_EQ(Field(rows[i], "stars"), "-") << rows[i];
    }
    // The header has several words, so it is searched for as text rather than read with Field.
    // Only the first row of the venue carries it; the next one shows "-".
    EXPECT_NE(rows[0].find(" header The Dive Bar stars "), std::string::npos) << rows[0];
    EXPECT_EQ(Field(rows[1], "header"), "-");
}

TEST_F(CareerToolTest, CoopRecordsTheBandsSongs) {
    ToolResult r = Play({"ashfall", "--autoplay", "--mode", "multi_coop", "--difficulty", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The song's name is part of the prefix, so the count also shows that this song finished
    // exactly once.
    std::vector<std::string> finishes = Lines(r.out, "finish ashfall ");
    ASSERT_EQ(finishes.size(), 1u) << r.out;
    EXPECT_EQ(Field(finishes[0], "changed"), "1");
    EXPECT_EQ(Field(finishes[0], "gold"), "1");
    EXPECT_EQ(Field(finishes[0], "venue"), "-");
    // Field gives "?" when the score is missing, which would pass here too; the check only rules
    // out a score of zero.
    EXPECT_NE(Field(finishes[0], "score"), "0");
    // The profile's career is untouched by the band's.
    EXPECT_NE(r.out.find("career cash 0 status 0 songs_beat 0 of 15"), std::string::npos) << r.out;
}

TEST_F(CareerToolTest, ASongOutsideTheSongListEndsWithOne) {
    // The good song comes first: it still finishes and prints its line, and the unknown one then
    // ends the run with code 1.
    ToolResult r = Play({"ashfall", "no_such_song", "--autoplay"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.out, "finish ").size(), 1u) << r.out;
    EXPECT_NE(r.err.find("careertool: "), std::string::npos) << r.err;
}

TEST_F(CareerToolTest, ASaveCarriesTheCareerFromRunToRun) {
    // The first run names the profile and creates the save; the second gives only the save, so the
    // profile and the first song must come from it.
    ToolResult r = Play({"ashfall", "--autoplay", "--profile", "Alma", "--save", "card.dat"});
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(Path("card.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 138240);
    // Kept so that the score shown from the save can be compared with the one the run printed.
    std::string ashfall = Field(Lines(r.out, "finish ashfall ")[0], "score");
    r = Play({"lanternlight", "--autoplay", "--save", "card.dat"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("songs_beat 2 of 15"), std::string::npos) << r.out;

    r = Run("careertool", {"show", "card.dat"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out, "");
    std::vector<std::string> shown;
    for (const std::string &l : lines) {
        // Keeps the version, profile and faceoff lines and the indented ones under a profile, so
        // other output does not disturb the fixed positions below.
        if (l.rfind("version", 0) == 0 || l.rfind("profile", 0) == 0 || l.rfind("  ", 0) == 0 || l.rfind("faceoff", 0) == 0)
            shown.push_back(l);
    }
    // Six lines: version, profile, difficulty, two songs and faceoff.
    ASSERT_EQ(shown.size(), 6u) << r.out;
    EXPECT_EQ(shown[0], "version 13");
    EXPECT_EQ(shown[1].rfind("profile 0 Alma cash ", 0), 0u) << shown[1];
    // Neither run gave a difficulty, so both songs were recorded under 3.
    EXPECT_EQ(shown[2].rfind("  difficulty 3 status 0 songs_beat 2 of 15 ", 0), 0u) << shown[2];
    EXPECT_EQ(shown[3], "  song ashfall stars 5 score " + ashfall + " gold 1");
    // Only the start is compared, as the second song's score was not kept.
    EXPECT_EQ(shown[4].rfind("  song lanternlight stars ", 0), 0u) << shown[4];
    EXPECT_EQ(shown[5], "faceoff 0");
}

TEST_F(CareerToolTest, WhatIsNoSaveIsAnErrorAndStaysAsItWas) {
    const struct {
        const char *what;
        // A std::string with explicit lengths, because the bytes contain zeros that would end a C
        // string. The damaged case is 9 chosen bytes padded to 138240, the size of a real save, so
        // its size alone does not give it away.
        std::string bytes;
    } kCases[] = {
        {"short", std::string(1000, '\0')},
        // A version 13 record whose first profile's name claims more than a record holds.
        {"damaged", std::string("\x0d\0\0\0\0\xff\xff\0\0", 9) + std::string(138240 - 9, '\0')},
    };
    for (const auto &c : kCases) {
        {
            FILE *f = fopen(Path("bad.dat").c_str(), "wb");
            ASSERT_TRUE(f);
            fwrite(c.bytes.data(), 1, c.bytes.size(), f);
            fclose(f);
        }
        ToolResult r = Run("careertool", {"show", "bad.dat"});
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_NE(r.err.find("careertool: "), std::string::npos) << c.what << r.err;
        // A run that would write its result to the save must fail as well, not replace the
        // unreadable file with a fresh career.
        r = Play({"ashfall", "--autoplay", "--save", "bad.dat"});
        EXPECT_EQ(r.code, 1) << c.what;
        std::ifstream in(Path("bad.dat"), std::ios::binary);
        // Compares every byte, so a file that was cut, padded or partly rewritten would fail here.
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), c.bytes) << c.what;
    }
}
