// careertool: the career's songs, built from their seeds, played headless and finished in the
// career, the career's totals and its song list; co-op; a song that is not the career's.
#include "ToolTestSupport.h"

namespace {

class CareerToolTest : public ToolTest {
protected:
    ToolResult Play(std::vector<std::string> args) {
        args.insert(args.begin(), "play");
        ToolRunOptions options;
        options.timeoutSeconds = 300;
        return Run("careertool", args, options);
    }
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
    static std::string Field(const std::string &line, const std::string &name) {
        size_t at = line.find(" " + name + " ");
        if (at == std::string::npos) return "?";
        at += name.size() + 2;
        return line.substr(at, line.find(' ', at) - at);
    }
};

} // namespace

TEST_F(CareerToolTest, TheFirstVenuePlayedOpensTheSecond) {
    ToolResult r = Play({"ashfall", "lanternlight", "brickwork", "nightcrawl", "copperhead", "--autoplay", "--difficulty",
                         "1", "--list"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> finishes = Lines(r.out, "finish ");
    ASSERT_EQ(finishes.size(), 5u) << r.out;
    for (const std::string &f : finishes) {
        EXPECT_EQ(Field(f, "gold"), "1") << f;
        EXPECT_EQ(Field(f, "changed"), "1") << f;
    }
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
        EXPECT_EQ(rows[i].rfind("row " + std::to_string(i) + " " + kSongs[i] + " ", 0), 0u) << rows[i];
        EXPECT_EQ(Field(rows[i], "check"), "1") << rows[i];
        EXPECT_EQ(Field(rows[i], "active"), "1") << rows[i];
        EXPECT_EQ(Field(rows[i], "stars"), "-") << rows[i];
    }
    EXPECT_NE(rows[0].find(" header The Dive Bar stars "), std::string::npos) << rows[0];
    EXPECT_EQ(Field(rows[1], "header"), "-");
}

TEST_F(CareerToolTest, CoopRecordsTheBandsSongs) {
    ToolResult r = Play({"ashfall", "--autoplay", "--mode", "multi_coop", "--difficulty", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> finishes = Lines(r.out, "finish ashfall ");
    ASSERT_EQ(finishes.size(), 1u) << r.out;
    EXPECT_EQ(Field(finishes[0], "changed"), "1");
    EXPECT_EQ(Field(finishes[0], "gold"), "1");
    EXPECT_EQ(Field(finishes[0], "venue"), "-");
    EXPECT_NE(Field(finishes[0], "score"), "0");
    // The profile's career is untouched by the band's.
    EXPECT_NE(r.out.find("career cash 0 status 0 songs_beat 0 of 15"), std::string::npos) << r.out;
}

TEST_F(CareerToolTest, ASongOutsideTheSongListEndsWithOne) {
    ToolResult r = Play({"ashfall", "no_such_song", "--autoplay"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.out, "finish ").size(), 1u) << r.out;
    EXPECT_NE(r.err.find("careertool: "), std::string::npos) << r.err;
}
