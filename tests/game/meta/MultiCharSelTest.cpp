// Two players' character select: stepping round the navigator past the other player's
// character, freezing on Cross and thawing on Triangle, the messages the script hears and their
// order, the first indices on entering, and the outfit verbs.
#include "ChoosingRig.h"
#include "game/meta/CharsysPanel.h"
#include "game/meta/MultiCharSelPanel.h"

namespace {

class MultiCharSelTest : public ChoosingTest {
protected:
    void SetUp() override {
        ChoosingTest::SetUp();
        CharsysPanel *charsys = Make<CharsysPanel>("char_multi");
        charsys->SetTypeDef(Parse("((load_order axel_a axel_b) (num_placers 2))")->Array(0));
    }
    MultiCharSelPanel *Up(const char *navigator, const char *outfit0, const char *outfit1) {
        Player(0)->SetCharacter(Symbol(outfit0), false);
        Player(1)->SetCharacter(Symbol(outfit1), false);
        MultiCharSelPanel *p = Make<MultiCharSelPanel>(MakeString("sel%d", mMade++));
        p->SetTypeDef(Parse(MakeString("((char_navigator %s))", navigator))->Array(0));
        p->CheckLoad();
        p->CheckIsLoaded();
        p->Enter();
        mCatcher.Take();
        return p;
    }
    static PlayerConfig *Player(int i) { return TheGameConfig->GetPlayerConfig(i); }
    int mMade = 0;
};

} // namespace

TEST_F(MultiCharSelTest, PlayersStepRoundPastEachOtherAndFreezeOnCross) {
    MultiCharSelPanel *p = Up("(axel judy izzy grim)", "axel_a", "judy_b");
    EXPECT_EQ(p->Charsys()->Name(), std::string("char_multi"));
    const struct {
        int button;
        int pad;
        int answer;  // -1: unhandled
        int index0, index1;
        Lines told;
    } kSteps[] = {
        // Down from axel skips judy, player 1's.
        {kJoypadDDown, 0, 1, 2, 1, {"multi_char_scroll 0"}},
        {kJoypadDUp, 0, 1, 0, 1, {"multi_char_scroll 0"}},
        // Round the ends both ways.
        {kJoypadDUp, 0, 1, 3, 1, {"multi_char_scroll 0"}},
        {kJoypadDDown, 0, 1, 0, 1, {"multi_char_scroll 0"}},
        {kJoypadCross, 0, 1, 0, 1, {"multi_char_selected 0"}},
        // Frozen: Cross, up and down are swallowed; the other player goes on.
        {kJoypadCross, 0, 1, 0, 1, {}},
        {kJoypadDDown, 0, 1, 0, 1, {}},
        {kJoypadDUp, 1, 1, 0, 3, {"multi_char_scroll 1"}},
        {kJoypadTriangle, 0, 1, 0, 3, {"deselect_char 0"}},
        {kJoypadTriangle, 0, -1, 0, 3, {}},
        {kJoypadSquare, 1, -1, 0, 3, {}},
        // A third pad has no state here.
        {kJoypadDDown, 2, -1, 0, 3, {}},
    };
    for (const auto &c : kSteps) {
        SCOPED_TRACE(MakeString("button %d pad %d", c.button, c.pad));
        DataNode r = p->Handle(ButtonDownMsg(c.button, c.pad), false);
        if (c.answer < 0) EXPECT_EQ(r.Type(), kDataUnhandled);
        else EXPECT_EQ(r.Int(), c.answer);
        EXPECT_EQ(p->CharIndex(0), c.index0);
        EXPECT_EQ(p->CharIndex(1), c.index1);
        EXPECT_EQ(mCatcher.Take(), c.told);
    }
    // Every step set the player's character, its first outfit; the guitar stayed.
    EXPECT_STREQ(Player(0)->GetOutfit().Str(), "axel_a");
    EXPECT_STREQ(Player(1)->GetOutfit().Str(), "grim_a");
    EXPECT_FALSE(p->Frozen(0));
    EXPECT_EQ(Send(p, "(set_frozen 0 1)").Int(), 0);
    EXPECT_TRUE(p->Frozen(0));
    p->Exit();
    EXPECT_EQ(p->Charsys(), nullptr);
}

TEST_F(MultiCharSelTest, WithNoOtherChoiceTheCharacterStaysAndNothingIsTold) {
    MultiCharSelPanel *p = Up("(axel judy)", "axel_a", "judy_a");
    for (int b : {kJoypadDDown, kJoypadDUp}) {
        EXPECT_EQ(p->Handle(ButtonDownMsg(b, 0), false).Int(), 1);
        EXPECT_EQ(p->CharIndex(0), 0);
        EXPECT_TRUE(mCatcher.Take().empty());
    }
    EXPECT_EQ(p->CharNavigate(true, 0).Type(), kDataUnhandled);
    // An empty navigator: nothing to step to, nothing told, the indices as they were.
    MultiCharSelPanel *empty = Up("()", "axel_a", "judy_a");
    EXPECT_EQ(empty->Handle(ButtonDownMsg(kJoypadDDown, 0), false).Int(), 1);
    EXPECT_EQ(empty->CharIndex(0), 0);
    EXPECT_EQ(empty->CharIndex(1), 1);
    EXPECT_TRUE(mCatcher.Take().empty());
}

TEST_F(MultiCharSelTest, EnteringFindsTheConfiguredCharactersAndKeepsTwoApart) {
    const struct {
        const char *navigator;
        const char *outfit0, *outfit1;
        int index0, index1;
    } kCases[] = {
        {"(axel judy izzy grim)", "grim_b", "judy_a", 3, 1},
        // Player 1's character is not in the list: its index stays, and where it meets player
        // 0's the next entry round the list is taken, never one past the end.
        {"(izzy axel)", "axel_a", "grim_a", 1, 0},
        {"(izzy judy axel)", "judy_a", "grim_a", 1, 2},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.navigator);
        MultiCharSelPanel *p = Up(c.navigator, c.outfit0, c.outfit1);
        EXPECT_EQ(Send(p, "(get_char_idx 0)").Int(), c.index0);
        EXPECT_EQ(Send(p, "(get_char_idx 1)").Int(), c.index1);
    }
}

TEST_F(MultiCharSelTest, OutfitVerbsAndPlayerChecks) {
    MultiCharSelPanel *p = Up("(axel judy)", "axel_a", "judy_a");
    EXPECT_EQ(Send(p, "(num_outfits axel)").Int(), 2);
    EXPECT_EQ(Send(p, "(num_outfits nobody)").Int(), 1);
    EXPECT_STREQ(Send(p, "(get_outfit judy 1)").Str(), "judy_b");
    NoticeCatcher notices;
    EXPECT_EQ(Send(p, "(get_char_idx 2)").Int(), 0);
    EXPECT_EQ(Send(p, "(set_frozen -1 1)").Int(), 0);
    EXPECT_EQ(notices.Notices().size(), 2u);
    delete Main()->Find<CharsysPanel>("char_multi");
    p->Exit();
    EXPECT_FAILS_WITH(p->Enter(), "Could not find char_multi");
}

// Characters the career has not sold yet are stepped over, and count no outfits.
TEST_F(MultiCharSelTest, LockedCharactersAreSteppedOver) {
    StartCareer("judy", "izzy_b");
    ASSERT_FALSE(TheCampaign->IsItemUnlocked(Symbol("judy")));
    MultiCharSelPanel *p = Up("(axel judy izzy grim)", "axel_a", "grim_a");
    EXPECT_EQ(p->Handle(ButtonDownMsg(kJoypadDDown, 0), false).Int(), 1);
    EXPECT_EQ(p->CharIndex(0), 2);
    EXPECT_STREQ(Player(0)->GetOutfit().Str(), "izzy_a");
    EXPECT_EQ(p->Handle(ButtonDownMsg(kJoypadDUp, 0), false).Int(), 1);
    EXPECT_EQ(p->CharIndex(0), 0);
    EXPECT_EQ(Send(p, "(num_outfits izzy)").Int(), 1);
    EXPECT_EQ(Send(p, "(num_outfits axel)").Int(), 2);
}
