/*
 * Exercises one player's difficulty, track type, character outfit and guitar choices, through
 * script messages as well as direct calls. The fixture installs a configuration with its own small
 * lists of characters and guitars, resets the player data and fetches player 0. Send wraps a verb
 * and up to two arguments in a message to that player and hands back the answer, so a test can set
 * by script and read by method, or the other way round. The tests separate three outcomes: a
 * choice taken, a choice replaced by a fallback, and a failure with a known text.
 */
#include "game/play/PlayTestSupport.h"
#include "support/Capture.h"

namespace {

// Two characters, four guitars (one for the bass), the skins of each.
const char *kChoices = R"(
#define DIFF_SYMBOLS (easy medium hard expert)
(characters
   (axel (axel_punk) (axel_suit) (axel_tux))
   (izzy (izzy_rock))
   (grim (grim_robe)))
(guitars
   (flying_v (type guitar) (skins (default (mat "v.mat") (outfit v_default)) (sunburst (mat "vs.mat") (outfit v_sun))))
   (les_paul (type guitar) (skins (cherry (mat "lp.mat") (outfit lp_cherry))))
   (bass_musicman (type bass) (skins (default (mat "b.mat") (outfit b_default))))
   (scythe (type guitar) (skins (bone (mat "s.mat") (outfit s_bone)))))
)";

class PlayerConfigTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // The joined text is a temporary that dies at the end of this statement, so nothing may
        // keep this pointer once UseConfig returns.
        UseConfig((MatcherConfig(kPlayBeatmatcher) + kPlaySections + kOptionsSound + kChoices).c_str());
        // Runs after UseConfig so that the defaults come from the lists above: axel in axel_punk
        // with the flying_v.
        TheGameConfig->ResetPlayerData();
        mPc = TheGameConfig->GetPlayerConfig(0);
    }
    // An argument of type kDataUnhandled means no argument, which lets a test pass 0 as a real
    // value. The handler finds the object in node 0, the verb in node 1 and the arguments from
    // node 2 on.
    DataNode Send(const char *verb, const DataNode &a = DataNode(kDataUnhandled, 0),
                  const DataNode &b = DataNode(kDataUnhandled, 0)) {
        std::vector<DataNode> args;
        if (a.Type() != kDataUnhandled) args.push_back(a);
        if (b.Type() != kDataUnhandled) args.push_back(b);
        // Two fixed nodes plus the arguments: set_guitar with a guitar and a skin makes a message
        // of four.
        DataArray *m = new DataArray(2 + (int)args.size());
        m->Node(0) = DataNode((Orv::Object *)mPc);
        m->Node(1) = DataNode(Symbol(verb));
        for (size_t i = 0; i < args.size(); i++) m->Node(2 + (int)i) = args[i];
        // The answer is held in a local because the message it came from is released before
        // returning.
        DataNode r = mPc->Handle(m, true);
        m->Release();
        return r;
    }
    PlayerConfig *mPc = nullptr;
};

TEST_F(PlayerConfigTest, DifficultyAndTrackTypeByNumberOrSymbol) {
    struct Case {
        const char *verb;
        DataNode arg;
        const char *intGetter;
        const char *symGetter;
        int index;
        const char *sym;
    } cases[] = {
        {"set_difficulty", DataNode(2), "get_difficulty", "get_difficulty_sym", 2, "hard"},
        {"set_difficulty", DataNode(Symbol("expert")), "get_difficulty", "get_difficulty_sym", 3, "expert"},
        {"set_difficulty", DataNode(0), "get_difficulty", "get_difficulty_sym", 0, "easy"},
        {"set_track_type", DataNode(0), "get_track_type", "get_track_sym", 0, "bass"},
        {"set_track_type", DataNode(Symbol("rhythm")), "get_track_type", "get_track_sym", 1, "rhythm"},
    };
    // Whichever form the argument had, both getters must agree: the number 2 reads back as 2 and
    // hard, the symbol expert as 3 and expert. An accepted setter answers 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sym);
        EXPECT_EQ(Send(c.verb, c.arg).Int(), 1);
        EXPECT_EQ(Send(c.intGetter).Int(), c.index);
        EXPECT_EQ(Send(c.symGetter).Sym(), Symbol(c.sym));
    }
    // The game configuration answers for its players.
    EXPECT_EQ(TheGameConfig->GetTrackSym(0), Symbol("rhythm"));
    // The cases share one player and run in table order, so easy is left over from the third case
    // and rhythm from the fifth. Reordering the table changes both answers.
    EXPECT_EQ(TheGameConfig->GetDifficultySym(0), Symbol("easy"));
}

TEST_F(PlayerConfigTest, RefusedDifficultiesAndTracksChangeNothing) {
    mPc->SetDifficulty(kDifficultyHard);
    mPc->SetTrackType(Symbol("guitar"));
    // Three kinds of refusal: a number outside the range (4 is one past expert, -1 is below easy),
    // a symbol no list holds, and a node of the wrong type. The last includes the string "guitar",
    // which is refused although the symbol guitar is valid.
    struct Case {
        const char *verb;
        DataNode arg;
        const char *failure;
    } cases[] = {
        {"set_difficulty", DataNode(4), "( 0) <= (d) && (d) < ( kNumDifficulties)"},
        {"set_difficulty", DataNode(-1), "( 0) <= (d) && (d) < ( kNumDifficulties)"},
        {"set_difficulty", DataNode(Symbol("insane")), "unknown difficulty insane"},
        {"set_difficulty", DataNode(1.5f), "bad difficulty arg"},
        {"set_track_type", DataNode(3), "( 0) <= (t) && (t) < ( kNumTrackTypes)"},
        {"set_track_type", DataNode(Symbol("banjo")), "unknown track banjo"},
        {"set_track_type", DataNode("guitar"), "bad track arg"},
    };
    // The settings are compared after each refusal, so a setter that writes before it checks is
    // caught at its own case.
    for (const Case &c : cases) {
        EXPECT_FAILS_WITH(Send(c.verb, c.arg), c.failure);
        EXPECT_EQ(mPc->GetDifficulty(), kDifficultyHard);
        EXPECT_EQ(mPc->GetTrackSym(), Symbol("guitar"));
    }
}

TEST_F(PlayerConfigTest, OutfitsBelongToTheirCharacters) {
    // The first character in its first outfit, with the first guitar it may play.
    EXPECT_EQ(mPc->GetCharacter(), Symbol("axel"));
    EXPECT_EQ(mPc->GetOutfit(), Symbol("axel_punk"));
    EXPECT_EQ(mPc->GetGuitar(), Symbol("flying_v"));
    EXPECT_EQ(mPc->GetGuitarSkin(), Symbol("default"));
    // Axel has outfits 0 to 2. Index 7 lands on the last one, axel_tux, instead of failing, and
    // the closing 0 shows that the first can still be chosen afterwards.
    struct Case {
        int index;
        const char *outfit;
    } cases[] = {{1, "axel_suit"}, {2, "axel_tux"}, {7, "axel_tux"}, {0, "axel_punk"}};
    for (const Case &c : cases) {
        EXPECT_EQ(Send("set_outfit_index", DataNode(c.index)).Sym(), Symbol(c.outfit)) << c.index;
    }
    // The argument names an outfit, and the character follows from its owner: izzy_rock selects
    // izzy, at outfit index 0.
    Send("set_character", DataNode(Symbol("izzy_rock")));
    EXPECT_EQ(Send("get_character").Sym(), Symbol("izzy"));
    EXPECT_EQ(Send("get_character_outfit").Sym(), Symbol("izzy_rock"));
    EXPECT_EQ(Send("get_outfit_index").Int(), 0);
    int index = -1;
    // The static lookups have no fallback: an outfit without an owner and an unknown character
    // both fail.
    EXPECT_FAILS_WITH(PlayerConfig::CharacterOfOutfit(Symbol("nobody_at_all"), index), "false");
    EXPECT_FAILS_WITH(PlayerConfig::GetOutfit(Symbol("nobody"), 0), "false");
}

TEST_F(PlayerConfigTest, GuitarsFallBackToWhatTheCharacterMayPlay) {
    mPc->SetGuitar(Symbol("les_paul"), Symbol("default"));
    EXPECT_EQ(Send("get_guitar").Sym(), Symbol("les_paul"));
    // "default" is the guitar's first skin, whatever it is called.
    EXPECT_EQ(Send("get_guitar_skin").Sym(), Symbol("cherry"));
    Send("set_guitar", DataNode(Symbol("flying_v")), DataNode(Symbol("sunburst")));
    EXPECT_EQ(mPc->GetGuitarSkin(), Symbol("sunburst"));
    // Both counts are 2, for the default and sunburst skins of the flying_v.
    EXPECT_EQ(Send("get_num_skins").Int(), 2);
    EXPECT_EQ(Send("get_total_num_skins").Int(), 2);
    // The index always takes the guitar's first skin; the bass is not a guitar's.
    Send("set_guitar_index", DataNode(2));
    // Index 2 is the scythe because the bass, third in the text, is not counted: flying_v 0,
    // les_paul 1, scythe 2.
    EXPECT_EQ(mPc->GetGuitar(), Symbol("scythe"));
    EXPECT_EQ(mPc->GetGuitarSkin(), Symbol("bone"));
    {
        NoticeCatcher notices;
        Send("set_guitar", DataNode(Symbol("ukulele")), DataNode(Symbol("default")));
        // Must stop the test when no notice came, since the next line reads element 0.
        ASSERT_EQ(notices.Notices().size(), 1u);
        EXPECT_NE(notices.Notices()[0].find("ukulele not found, using flying_v with default"), std::string::npos);
    }
    EXPECT_EQ(mPc->GetGuitar(), Symbol("flying_v"));
    // An unknown guitar is replaced with a notice, but a known guitar with another guitar's skin
    // is a failure: cherry belongs to the les_paul.
    EXPECT_FAILS_WITH(mPc->SetGuitar(Symbol("flying_v"), Symbol("cherry")), "mGuitarProv.IsValidSkin(mGuitar, skin)");
    EXPECT_EQ(Send("get_guitar_desc", DataNode(Symbol("les_paul"))).Sym(), Symbol("les_paul_desc"));
    EXPECT_EQ(Send("get_guitar_skin_desc", DataNode(Symbol("cherry"))).Sym(), Symbol("cherry_desc"));
}

TEST_F(PlayerConfigTest, ACharacterChangeChecksTheGuitarWhenAsked) {
    mPc->SetGuitar(Symbol("les_paul"), Symbol("cherry"));
    // Three elements never revalidate; the guitar is checked when next read against the list it
    // was checked against last.
    Send("set_character", DataNode(Symbol("grim_robe")));
    // Still axel's list: the three guitars without the bass, which is why the les_paul survives
    // the change to grim.
    EXPECT_EQ(mPc->GetGuitarProvider()->NumData(), 3);
    EXPECT_EQ(mPc->GetGuitar(), Symbol("les_paul"));
    // With the flag, the character's own list: this one plays one guitar.
    Send("set_character", DataNode(Symbol("grim_robe")), DataNode(1));
    EXPECT_EQ(mPc->GetGuitarProvider()->NumData(), 1);
    EXPECT_EQ(mPc->GetGuitar(), Symbol("scythe"));
    // The skin has to change along with the guitar, as cherry is no skin of the scythe; bone is
    // its first.
    EXPECT_EQ(mPc->GetGuitarSkin(), Symbol("bone"));
}

TEST_F(PlayerConfigTest, ACopyHoldsTheSameChoicesAndObjects) {
    mPc->SetDifficulty(kDifficultyExpert);
    mPc->SetCharacter(Symbol("izzy_rock"), true);
    mPc->SetProperty(Symbol("autoplay"), DataNode(1));
    Track track;
    mPc->SetTrack(&track);
    PlayerConfig copy(*mPc);
    EXPECT_EQ(copy.GetDifficulty(), kDifficultyExpert);
    EXPECT_EQ(copy.GetOutfit(), Symbol("izzy_rock"));
    EXPECT_TRUE(copy.GetAutoplay());
    EXPECT_EQ(copy.GetTrack(), &track);
    // Clearing the original shows that the copy has a pointer of its own. It also matters because
    // the player outlives this test's local track and must not keep pointing at it.
    mPc->SetTrack(nullptr);
    EXPECT_EQ(copy.GetTrack(), &track);
}

} // namespace
