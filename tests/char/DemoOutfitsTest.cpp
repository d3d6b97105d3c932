/*
 * Runs chartool's outfits command on the dressed demo character in a shell and checks the text it
 * prints and its exit status. Each test passes an argument string to Outfits, which returns the
 * output lines, and Has searches them where their position doesn't matter. The dressed character
 * and the config must already exist under DATA_OUT, since nothing here builds them.
 */
#include "ChartoolRun.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const char kDressed[] = DATA_OUT "/char/demo/demo_dressed.pexa";

// chartool outfits on the dressed demo character: its output lines and status.
std::vector<std::string> Outfits(const std::string &args, int *status) {
    // args goes in unquoted so that the shell splits it into separate options. Standard error is
    // dropped, so error text can't mix with the lines compared.
    return ShellLines(std::string(CHARTOOL_PATH) + " outfits " + kDressed + " " + args + " -c " DATA_OUT
                          "/config/kt2.dta 2>/dev/null",
                      status);
}

bool Has(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DemoOutfitsTest, TheCapTakesTheJacketAndKeepsLongHairOff) {
    int status = -1;
    std::vector<std::string> lines = Outfits("-outfit hat cap", &status);
    EXPECT_EQ(status, 0);
    // An ASSERT, because the four lines below index the vector directly.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "torso selected tee shown jacket desired jacket");
    EXPECT_EQ(lines[1], "legs selected jeans shown jeans desired NONE");
    EXPECT_EQ(lines[2], "hair selected long shown short desired NONE");
    EXPECT_EQ(lines[3], "hat selected cap shown cap desired NONE");
    // The desired variant's file and the outfit's own; the cap's mesh.
    for (const char *l : {"loaded torso jacket_blue_mesh", "loaded torso jacket_mesh", "loaded hair short_mesh",
                          "loaded hat cap_mesh", "loaded legs jeans_mesh"})
        EXPECT_TRUE(Has(lines, l)) << l;
    EXPECT_FALSE(Has(lines, "loaded hair long_mesh"));
}

TEST(DemoOutfitsTest, PicksInOrderAndUnknownNames) {
    // A null line marks a run that must fail. The vest alone is turned down yet still exits 0,
    // while a name that isn't known exits 1.
    const struct {
        const char *args;
        int status;
        const char *line;
    } cases[] = {
        // No file of its own: nothing loaded for the hat.
        {"", 0, "hat selected no_hat shown no_hat desired NONE"},
        // The shorts unhide the vest.
        {"-outfit legs shorts -outfit torso vest", 0, "torso selected vest shown vest desired NONE"},
        {"-outfit torso vest", 0, "torso selected tee shown tee desired NONE"},
        {"-outfit hat beanie", 0, "hair selected long shown short desired NONE"},
        {"-outfit gloves red", 1, nullptr},
        {"-outfit hat crown", 1, nullptr},
    };
    for (const auto &c : cases) {
        int status = -1;
        std::vector<std::string> lines = Outfits(c.args, &status);
        EXPECT_EQ(status, c.status) << c.args;
        if (c.line) {
            EXPECT_TRUE(Has(lines, c.line)) << c.args;
        }
        // A refused run must print no line at all on standard output, not a partial listing.
        if (!c.line) {
            EXPECT_TRUE(lines.empty()) << c.args;
        }
    }
}

} // namespace
