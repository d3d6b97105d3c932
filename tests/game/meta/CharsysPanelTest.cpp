// The character panel: the cache's priorities as the player scrolls either way, loading one file
// at a time and at most six, eviction of the least important, one unload a frame on the way out,
// the task clocks on the panel's own timer, the doors, events and environments of the shown
// characters, and the slot verbs' checks.
#include "ChoosingRig.h"
#include "char/Character.h"
#include "game/meta/CharsysPanel.h"
#include "math/Rot.h"
#include "render/Env.h"

namespace {

class CharsysPanelTest : public ChoosingTest {
protected:
    CharsysPanel *MakePanel(const char *order, int slots = 1) {
        CharsysPanel *p = Make<CharsysPanel>("char_multi");
        p->SetTypeDef(Parse(MakeString("((load_order %s) (num_placers %d))", order, slots))->Array(0));
        return p;
    }
    // The cache's priorities, "outfit:priority" for the wanted ones.
    static std::string Wanted(const CharsysPanel *p) {
        std::string out;
        for (int i = 0; i < p->NumModels(); i++) {
            const CharsysPanel::CacheModel &m = p->Model(i);
            if (m.Priority() == CharsysPanel::kUnwanted) continue;
            out += std::string(out.empty() ? "" : " ") + m.Name().Str() + ":" + std::to_string(m.Priority());
        }
        return out;
    }
    static std::string Loaded(const CharsysPanel *p) {
        std::string out;
        for (int i = 0; i < p->NumModels(); i++)
            if (p->Model(i).Loaded()) out += std::string(out.empty() ? "" : " ") + p->Model(i).Name().Str();
        return out;
    }
    static int NumLoading(const CharsysPanel *p) {
        int n = 0;
        for (int i = 0; i < p->NumModels(); i++) n += p->Model(i).IsLoading();
        return n;
    }
    // char/OUTFIT/og/OUTFIT_ui.pexa: a character with its character.env and a door bone turned
    // `door` radians about z.
    void WriteCharacter(const char *outfit, float door = 0.5f) {
        std::string folder = std::string("char/") + outfit + "/og";
        mkdir("char", 0777);
        mkdir((std::string("char/") + outfit).c_str(), 0777);
        mkdir(folder.c_str(), 0777);
        Character *c = new Character;
        c->SetName(MakeString("%s_ui.pexa", outfit), c);
        Orv::Object::New<RndEnviron>()->SetName("character.env", c);
        RndMesh *bone = Square("bone_door.mesh", c, 1);
        Transform xfm = bone->LocalXfm();
        MakeRotMatrix(Vector3(0, 0, door), xfm.m);
        bone->SetLocalXfm(xfm);
        ASSERT_TRUE(DirLoader::SaveObjects((folder + "/" + outfit + "_ui.pexa").c_str(), c));
        delete c;
    }
    void Frame(CharsysPanel *p) {
        TheLoadMgr.Poll();
        p->Poll();
    }
    // Polls until nothing loads (at most `frames` polls).
    void SettleLoads(CharsysPanel *p, int frames = 200) {
        for (int i = 0; i < frames; i++) {
            Frame(p);
            if (!NumLoading(p)) Frame(p);
            if (!NumLoading(p)) return;
        }
    }
    void Up(CharsysPanel *p) {
        p->CheckLoad();
        ASSERT_TRUE(p->CheckIsLoaded());
        p->Enter();
    }
    static void AdvanceMs(float ms) { ClockAdvance((uint64_t)(ms / Timer::sDoubleCycles2Ms)); }
};

const char *kSeven = "(axel_a axel_b judy_a judy_b izzy_a izzy_b grim_a grim_b eddie_a eddie_b clive_a clive_b xav_a xav_b)";

} // namespace

TEST_F(CharsysPanelTest, TheShownOutfitsAndTheirNeighboursInTheScrollingDirectionComeFirst) {
    CharsysPanel *p = MakePanel(kSeven);
    EXPECT_EQ(Wanted(p), "");
    const struct {
        const char *outfit;
        int changed;
        int direction;
        const char *wanted;
    } kSteps[] = {
        // Forward from nothing: the sibling, the next character's two outfits, the one behind,
        // and four more ahead.
        {"judy_a", 1, 1, "axel_a:5 judy_a:0 judy_b:1 izzy_a:2 izzy_b:4 grim_a:3 eddie_a:6 clive_a:9 xav_a:12"},
        {"judy_a", 0, 1, "axel_a:5 judy_a:0 judy_b:1 izzy_a:2 izzy_b:4 grim_a:3 eddie_a:6 clive_a:9 xav_a:12"},
        // Back the shorter way round.
        {"axel_a", 1, -1, "axel_a:0 axel_b:1 judy_a:5 izzy_a:12 grim_a:9 eddie_a:6 clive_a:3 xav_a:2 xav_b:4"},
        // The other outfit of the same character is the same distance either way: a tie goes back.
        {"axel_b", 1, 1, "axel_a:1 axel_b:0 judy_a:2 judy_b:4 izzy_a:3 grim_a:6 eddie_a:9 clive_a:12 xav_a:5"},
    };
    for (const auto &c : kSteps) {
        SCOPED_TRACE(c.outfit);
        EXPECT_EQ(Send(p, MakeString("(show_char 0 %s)", c.outfit)).Int(), c.changed);
        EXPECT_EQ(p->Slot(0).mDirection, c.direction);
        EXPECT_EQ(Wanted(p), c.wanted);
    }
    // An excluded outfit is never wanted; its character is still reached through the other.
    Send(p, "(set_exclusions (judy_a))");
    EXPECT_FALSE(p->ValidChar(Symbol("judy_a")));
    Send(p, "(show_char 0 axel_a)");
    EXPECT_EQ(p->Slot(0).mDirection, -1);
    EXPECT_EQ(Wanted(p), "axel_a:0 axel_b:1 izzy_a:12 grim_a:9 eddie_a:6 clive_a:3 xav_a:2 xav_b:4");
}

TEST_F(CharsysPanelTest, ShortAndEmptyLoadOrdersSetNoMoreThanTheyHold) {
    CharsysPanel *one = MakePanel("(grim_a)");
    Send(one, "(show_char 0 grim_a)");
    EXPECT_EQ(Wanted(one), "grim_a:0");
    delete one;
    // Nothing to step through: no direction to find and no next character.
    CharsysPanel *none = MakePanel("()");
    EXPECT_EQ(none->FindDirection(Symbol("axel_a"), Symbol("judy_a")), 1);
    Symbol c("x");
    EXPECT_EQ(none->NextCharacter(0, 1, c), 0);
    EXPECT_TRUE(c.Null());
    EXPECT_EQ(Send(none, "(show_char 0 axel_a)").Int(), 1);
    EXPECT_EQ(Wanted(none), "");
    EXPECT_EQ(none->GetChar(Symbol("axel_a")), nullptr);
    delete none;
    // One character only: no other to step to.
    CharsysPanel *alone = MakePanel("(axel_a axel_b)");
    EXPECT_EQ(alone->NextCharacter(0, 1, c), 0);
    EXPECT_TRUE(c.Null());
    Send(alone, "(show_char 0 axel_b)");
    EXPECT_EQ(Wanted(alone), "axel_a:1 axel_b:0");
}

TEST_F(CharsysPanelTest, SlotVerbsOutOfRangeAreToldAndDoNothing) {
    CharsysPanel *p = MakePanel(kSeven, 2);
    BandPlacer *placer = Make<BandPlacer>("placer");
    NoticeCatcher notices;
    for (const char *msg : {"(show_char 2 axel_a)", "(show_char -1 axel_a)", "(set_placer 5 placer)", "(set_door 2)",
                            "(set_env 9)", "(char_event 3 wave)", "(is_char_loaded 2)"})
        EXPECT_EQ(Send(p, msg).Int(), 0) << msg;
    EXPECT_EQ(Send(p, "(get_char 7)").GetObj(), nullptr);
    EXPECT_EQ(notices.Notices().size(), 8u);
    EXPECT_TRUE(p->Slot(0).mName.Null());
    Send(p, "(set_placer 1 placer)");
    EXPECT_EQ(p->Slot(1).mPlacer.Ptr(), placer);
    Send(p, "(set_placer 1)");
    EXPECT_EQ(p->Slot(1).mPlacer.Ptr(), nullptr);
    // Slot 0 without a placer counts as loaded.
    EXPECT_EQ(Send(p, "(are_chars_loaded)").Int(), 1);
}

TEST_F(CharsysPanelTest, AWaitingEventSurvivesOnlyAChangeToTheSameCharacter) {
    const struct {
        const char *from;
        const char *to;
        bool kept;
    } kCases[] = {{"", "axel_a", false}, {"axel_a", "axel_b", true}, {"axel_a", "judy_a", false}, {"axel_b", "axel_b", true}};
    for (const auto &c : kCases) {
        CharModel m(nullptr);
        m.mName = Symbol(c.from);
        m.SetEvent(Symbol("wave"));
        m.SetEvent(Symbol("bow"));
        EXPECT_STREQ(m.mEvent.Str(), "wave") << "the first waiting event stays";
        m.SetName(Symbol(c.to));
        EXPECT_EQ(!m.mEvent.Null(), c.kept) << c.from << " to " << c.to;
    }
}

TEST_F(CharsysPanelTest, SixLoadOneAtATimeAndTheLeastImportantMakesRoom) {
    const char *outfits[] = {"axel_a", "axel_b", "judy_a", "judy_b", "izzy_a", "izzy_b", "grim_a", "grim_b"};
    for (const char *o : outfits) WriteCharacter(o);
    CharsysPanel *p = MakePanel("(axel_a axel_b judy_a judy_b izzy_a izzy_b grim_a grim_b)");
    Up(p);
    // Nothing shown: nothing wanted, and nothing loads though there is room.
    SettleLoads(p, 5);
    EXPECT_EQ(Loaded(p), "");
    Send(p, "(show_char 0 axel_a)");
    EXPECT_EQ(Wanted(p), "axel_a:0 axel_b:1 judy_a:2 judy_b:4 izzy_a:3 grim_a:5");
    // In order of importance, never two at once.
    Lines order;
    for (int i = 0; i < 400 && order.size() < 6; i++) {
        std::string before = Loaded(p);
        Frame(p);
        EXPECT_LE(NumLoading(p), 1);
        for (int m = 0; m < p->NumModels(); m++) {
            const char *name = p->Model(m).Name().Str();
            if (p->Model(m).Loaded() && (" " + before + " ").find(std::string(" ") + name + " ") == std::string::npos)
                order.push_back(name);
        }
    }
    EXPECT_EQ(order, (Lines{"axel_a", "axel_b", "judy_a", "izzy_a", "judy_b", "grim_a"}));
    SettleLoads(p);
    EXPECT_EQ(Loaded(p), "axel_a axel_b judy_a judy_b izzy_a grim_a") << "unwanted ones never load";

    // Scrolling back to izzy_b (the shorter way): it is wanted most, and of the two loaded
    // entries no longer wanted the earlier goes, in the same poll that starts izzy_b.
    Send(p, "(show_char 0 izzy_b)");
    EXPECT_EQ(p->Slot(0).mDirection, -1);
    EXPECT_EQ(Wanted(p), "axel_a:3 judy_a:2 judy_b:4 izzy_a:1 izzy_b:0 grim_a:5");
    Frame(p);
    EXPECT_EQ(Loaded(p), "axel_a judy_a judy_b izzy_a grim_a");
    EXPECT_TRUE(p->Model(5).IsLoading());
    SettleLoads(p);
    EXPECT_EQ(Loaded(p), "axel_a judy_a judy_b izzy_a izzy_b grim_a");

    // Going down: one character unloaded a frame, the exit running until the last is gone.
    p->Exit();
    int frames = 0;
    while (p->Exiting() && frames < 20) {
        Frame(p);
        frames++;
    }
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(Loaded(p), "");
    p->CheckUnload();
}

TEST_F(CharsysPanelTest, AShownCharacterIsPlacedLitPolledAndToldItsEvent) {
    WriteCharacter("axel_a", 0.25f);
    WriteCharacter("axel_b", 0.75f);
    CharsysPanel *p = MakePanel("(axel_a axel_b)");
    BandPlacer *placer = Make<BandPlacer>("placer");
    RndMesh *door = Square("door.mesh", Main(), 1);
    RndEnviron *stage = Make<RndEnviron>("stage.env");
    Send(p, "(set_placer 0 placer)");
    Send(p, "(set_door 0 door.mesh)");
    Send(p, "(show_char 0 axel_a)");
    Up(p);
    EXPECT_EQ(Send(p, "(are_chars_loaded)").Int(), 0);
    AdvanceMs(250);
    Frame(p);
    // The task clocks run from the panel's timer, restarted on entering.
    EXPECT_NEAR(TheTaskMgr.Seconds(), 0.25f, 0.01f);
    EXPECT_EQ(placer->Proxy(), nullptr) << "nothing to show while loading";
    SettleLoads(p);
    Character *axel = dynamic_cast<Character *>(Send(p, "(get_char 0)").GetObj());
    ASSERT_NE(axel, nullptr);
    axel->SetTypeDef(Parse("((wave {ui_log axel wave}))")->Array(0));
    Send(p, "(char_event 0 wave)");
    TakeScriptLog();
    Frame(p);
    EXPECT_EQ(placer->Proxy(), axel);
    EXPECT_EQ(TakeScriptLog(), Lines{"axel wave"});
    Frame(p);
    EXPECT_TRUE(TakeScriptLog().empty()) << "an event is told once";
    EXPECT_EQ(axel->Env(), axel->Find<RndEnviron>("character.env"));
    Vector3 euler;
    MakeEuler(door->LocalXfm().m, euler);
    EXPECT_NEAR(euler.x, 1.5707964f, 1e-3f);
    EXPECT_NEAR(euler.z, 0.25f, 1e-3f);
    Send(p, "(set_env 0 stage.env)");
    Frame(p);
    EXPECT_EQ(axel->Env(), stage);
    EXPECT_EQ(Send(p, "(are_chars_loaded)").Int(), 1);
    // The placer goes with the exit; the characters follow, one a frame.
    p->Exit();
    EXPECT_EQ(p->Slot(0).mPlacer.Ptr(), nullptr);
    while (p->Exiting()) Frame(p);
    EXPECT_EQ(placer->Proxy(), nullptr);
}

// A locked outfit is no choice of a plain panel (never wanted, never loaded); a store panel
// shows it under its own plain light, whatever the slot's environment, and an unlocked one
// under the slot's.
TEST_F(CharsysPanelTest, OnlyAStoreShowsALockedOutfitAndUnderItsOwnLight) {
    StartCareer("none", "axel_b");
    WriteCharacter("axel_a");
    WriteCharacter("axel_b");
    CharsysPanel *plain = MakePanel("(axel_a axel_b)");
    Send(plain, "(show_char 0 axel_b)");
    Up(plain);
    EXPECT_EQ(Wanted(plain), "");
    SettleLoads(plain);
    EXPECT_EQ(Loaded(plain), "");

    CharsysPanel *store = Make<CharsysPanel>("store_chars");
    store->SetTypeDef(Parse("((load_order axel_a axel_b) (num_placers 2) (store 1))")->Array(0));
    BandPlacer *left = Make<BandPlacer>("left"), *right = Make<BandPlacer>("right");
    RndEnviron *stage = Make<RndEnviron>("stage.env");
    Send(store, "(set_placer 0 left)");
    Send(store, "(set_placer 1 right)");
    Send(store, "(set_env 0 stage.env)");
    Send(store, "(set_env 1 stage.env)");
    Send(store, "(show_char 0 axel_b)");
    Send(store, "(show_char 1 axel_a)");
    Up(store);
    EXPECT_EQ(Wanted(store), "axel_a:0 axel_b:0");
    SettleLoads(store);
    Frame(store);
    Character *locked = dynamic_cast<Character *>(Send(store, "(get_char 0)").GetObj());
    Character *open = dynamic_cast<Character *>(Send(store, "(get_char 1)").GetObj());
    ASSERT_NE(locked, nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(left->Proxy(), locked);
    EXPECT_EQ(right->Proxy(), open);
    EXPECT_NE(locked->Env(), stage);
    EXPECT_NE(locked->Env(), locked->Find<RndEnviron>("character.env"));
    EXPECT_NE(locked->Env(), nullptr);
    EXPECT_EQ(open->Env(), stage);
    store->Exit();
    while (store->Exiting()) Frame(store);
}
