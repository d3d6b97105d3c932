// The store panel's prices and the statistics list's columns: each section's share of notes
// hit in its player's plain, best or worst column, the no-notes text, and the single-player
// layout.
#include "CareerRig.h"
#include "game/meta/StatsProvider.h"
#include "game/meta/StorePanel.h"
#include "game/play/Stats.h"

namespace {

// Expected rows are read by position: slot 0 is the section name, slots 1 to 3 the first player's
// plain, best and worst columns, slots 4 to 6 the second's. A share stands in one column per
// player, so a misplaced bar in the string means a different column.
class StoreStatsTest : public CareerTest {
protected:
    void SetUp() override {
        mExtraLang = "(eg_percent_format \"%d%\") (stat_section_no_notes \"-none-\") (intro \"Intro\") "
                     "(verse \"Verse\") (solo \"Solo\") (outro \"Outro\")";
        CareerTest::SetUp();
    }
    // Pairs are hits first, then gems. Names wrap after four, so a fifth pair would be a second
    // intro.
    static Stats Sections(std::initializer_list<std::pair<int, int>> hitsOfGems) {
        Stats s;
        const char *names[] = {"intro", "verse", "solo", "outro"};
        int i = 0;
        for (auto [hits, gems] : hitsOfGems) s.mSectionStats.push_back({Symbol(names[i++ % 4]), hits, gems});
        return s;
    }
    // Each row's slots 0 to 6, joined by "|".
    static std::vector<std::string> Rows(const StatsProvider &p) {
        std::vector<std::string> rows;
        for (int d = 0; d < p.NumData(); d++) {
            std::string row;
            for (int slot = 0; slot <= 6; slot++) row += std::string(slot ? "|" : "") + p.Text(d, d, slot);
            rows.push_back(row);
        }
        return rows;
    }
};

} // namespace

TEST_F(StoreStatsTest, PricesFromTheStoreSection) {
    UseCareer("(store\n   (song (st1 100) (st2 200))\n   (guitar (flyer 300) (bass_shop 250))\n   (skin (flyer_red 50))",
              "(store (song (st1 (price 100))) (guitar (a (price 300)) (b (price 120)) (c (price 900))) "
              "(skin (s (price 75))) (nothing)");
    StorePanel panel;
    // The guitar items cost 300, 120 and 900, hence 120 and 900. An empty section gives 10000000
    // as low cost and 0 as high cost, so there the low exceeds the high.
    const struct {
        const char *msg;
        int answer;
    } kCases[] = {
        {"(x price guitar b)", 120},  {"(x low_cost guitar)", 120}, {"(x high_cost guitar)", 900},
        {"(x low_cost skin)", 75},    {"(x high_cost skin)", 75},   {"(x low_cost nothing)", 10000000},
        {"(x high_cost nothing)", 0},
    };
    for (const auto &c : kCases) EXPECT_EQ(panel.Handle(Parse(c.msg)->Array(0), true).Int(), c.answer) << c.msg;
    EXPECT_FAILS_WITH(panel.Price(Symbol("guitar"), Symbol("zz")), "zz");
}

TEST_F(StoreStatsTest, SectionsInPlainBestAndWorstColumns) {
    // The section with 0 gems stays out of the ranking; taken as 0% it would displace Outro's 60%
    // as worst.
    Stats one = Sections({{80, 100}, {95, 100}, {0, 0}, {60, 100}});
    // 5 of 10 and 10 of 20 tie at 50%: shares are compared, not counts.
    Stats two = Sections({{5, 10}, {5, 10}, {0, 0}, {10, 20}});
    StatsProvider p;
    EXPECT_EQ(p.NumData(), 0);
    p.SetStats(&one, &two, true);
    EXPECT_EQ(p.NumData(), 4);
    EXPECT_EQ(p.Handle(Parse("(x num_data)")->Array(0), true).Int(), 4);
    // All of player 2's sections with notes are equal: each is best, none is worst.
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"Intro|80%||||50%|", "Verse||95%|||50%|", "Solo|-none-|||-none-||",
                                                 "Outro|||60%||50%|"}));
    // With the flag false, the lone player's columns are slots 4 to 6.
    p.SetStats(&one, nullptr, false);
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"Intro||||80%||", "Verse|||||95%|", "Solo||||-none-||",
                                                 "Outro||||||60%"}));
    EXPECT_EQ(p.Mat(0, 0, 1), nullptr);
    int best, worst;
    // Shares are truncated, not rounded: 2 of 3 is 66.7% and gives 66.
    StatsProvider::GetBestWorstSection(Sections({{1, 3}, {2, 3}}), best, worst);
    EXPECT_EQ(best, 66);
    EXPECT_EQ(worst, 33);
}
