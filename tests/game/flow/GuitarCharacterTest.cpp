/*
 * Tests of the guitarist character, run against a small scene built in memory or, in a few cases,
 * against the band member loaded from the built data directory. The fixture puts up a song, an
 * event parser and a shared clip set; Make then builds a character over them and enters it, which
 * places its walks and blocks from the events already added. From there a test sends messages,
 * moves the clock with Step and reads back the mode, the driver's clip queue and the task list.
 * Song events and, as a rule, waypoints therefore go in before Make. Cases that need a new
 * character delete the last one first, while clock, events and waypoints carry over within a test.
 */
#include "game/play/PlayTestSupport.h"
#include "beatmatch/GameGem.h"
#include "beatmatch/MidiParser.h"
#include "char/CharActive.h"
#include "char/CharClipDriver.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharInit.h"
#include "char/CharServoBone.h"
#include "char/CharWalk.h"
#include "char/Waypoint.h"
#include "game/flow/GuitarCharacter.h"
#include "game/flow/GuitarTasks.h"
#include "band/BandTypes.h"
#include "math/Trig.h"
#include "obj/DataUtl.h"
#include "support/Capture.h"
#include "support/LengthSongDB.h"
#include "utl/FilePath.h"
#include "obj/DirLoader.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "char/CharUtl.h"
#include "utl/Rand.h"
#include <functional>

namespace {

// A hand child that the character switches with the player's playing.
class Hand : public CharActive, public virtual Orv::Object {};

// Each name becomes a group in the clip set, and its clips are named by the group and an index,
// "idle0" and "idle1". The tests rely on this when they tell by a clip's prefix which group it was
// drawn from.
const char *const kGroups[] = {"idle",       "normal",   "extreme",   "solo",       "bad",
                               "win",        "lose",     "win_finals", "win_idle",  "lose_idle",
                               "star_power", "sync_jump", "sync_wag", "sync_head_bang", "interact_stage",
                               "interact_right", "interact_back"};

// A guitarist that is its own directory, with a servo, a driver over a clip set of two clips of
// 30 frames (frames are beats) in each group, a walker, the guitar and pelvis bones, a song of
// 200 beats and the character events the test adds.
class GuitarCharacterTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        ObjectDir::sMainDir->Reserve(2000, 60000);
        // The bone servo's dummy bone.
        Orv::Object::RegisterFactory(RndTransformable::StaticClassName(), RndTransformable::NewObject);
        CharInit();
        TrigTableTerminate();
        TrigTableInitSize(4096);
        mDB.reset(new LengthSongDB(200));
        // TheSongDB is a plain pointer to what mDB owns, so TearDown clears it before the database
        // goes.
        TheSongDB = mDB.get();
        mParser = new MidiParser;
        // The name is what the "(parser char_events)" entry of the type text refers to. A type
        // text without that entry gives a character that takes no events from here.
        mParser->SetName("char_events", ObjectDir::sMainDir);
        mSet = new CharClipSet;
        mSet->SetName("clips.pexa", mSet);
        mSet->Reserve(128, 4096);
        // The drivers share it as they would a loaded file.
        mSetHold = mSet;
        for (const char *g : kGroups) {
            CharClipGroup *group = new CharClipGroup;
            group->SetName(g, mSet);
            for (int i = 0; i < 2; i++) group->AddClip(Clip(MakeString("%s%d", g, i)));
        }
        // The player's guitar is left as the scene has it.
        *DataVariable(Symbol("cheat_guitar")) = DataNode(Symbol("stock"));
        WalkClips();
        // The clock starts at zero together with mBeat. Step works out the time from mBeat alone,
        // so a test that sets the clock by hand has to keep the two in line if it goes on
        // stepping.
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetSecondsBeat(0, 0);
        mBeat = 0;
    }
    // The walker's clips: a walk of a unit a frame, a turn and a stop, for its estimate.
    void WalkClips() {
        // Clip lays the clip out with no bones at all, so the full samples are set and allocated a
        // second time here, now with the two facing channels.
        CharClip *walk = Clip("walk", 30);
        CharClipSamples *w = dynamic_cast<CharClipSamples *>(walk);
        std::vector<Symbol> names{Symbol("bone_facing.pos"), Symbol("bone_facing.rotz")};
        // Frames 0 to 30 inclusive need 31 samples, one more than the length.
        w->Full().Set(names, 31, false);
        w->Allocate();
        for (int i = 0; i <= 30; i++) {
            // Samples lie one after another, TotalSize bytes each, and a channel sits at its own
            // offset within a sample. Frame 12's position is thus at 12 * TotalSize plus the
            // offset of bone_facing.pos, and gets y = 12.
            char *at = w->Full().RawData() + i * w->Full().TotalSize();
            float *p = (float *)(at + w->Full().FindOffset(Symbol("bone_facing.pos")));
            p[0] = 0;
            p[1] = (float)i;
        }
        // Comes after the samples are written, as the clip's facing is taken from them.
        w->SyncFacing();
        const char *const groups[][2] = {{"walk_walk", "walk"}, {"walk_turn", nullptr}, {"walk_stop", nullptr}};
        // A null second name asks for a new clip of 10 frames named after the group, "walk_turn0"
        // or "walk_stop0". The walk group takes the clip filled above instead.
        for (const auto &g : groups) {
            CharClipGroup *group = new CharClipGroup;
            group->SetName(g[0], mSet);
            group->AddClip(g[1] ? walk : Clip(MakeString("%s0", g[0]), 10));
        }
    }
    // The order matters: the character goes before the clip set its driver plays from and before
    // the parser it takes events from. A test that has deleted its character must leave mChar null
    // or pointing at a new one, or it would be deleted twice.
    void TearDown() override {
        for (Waypoint *w : mPoints) delete w;
        mPoints.clear();
        delete mChar;
        mChar = nullptr;
        mSetHold = nullptr;
        delete mParser;
        TheSongDB = nullptr;
        mDB.reset();
        TrigTableTerminate();
        *DataVariable(Symbol("guitarist_debug")) = DataNode(0);
        *DataVariable(Symbol("cheat_guitar")) = DataNode(0);
        PlayTest::TearDown();
    }
    // Makes a clip without bones, since most tests care about names, lengths and flags and not
    // about poses. Naming it into mSet is what lets Find reach it later. The full and delta
    // samples get end + 1 entries, 31 for the usual 30 frames. Putting it in a group is left to
    // the caller.
    CharClip *Clip(const char *name, int end = 30) {
        CharClipSamples *c = new CharClipSamples;
        c->SetName(name, mSet);
        c->SetRange(0, (float)end, 30);
        c->SetBlendWidth(0);
        c->SetPlayFlags(CharClip::kPlayOnce);
        c->Full().Set({}, end + 1, false);
        c->One().Set({}, 1, false);
        c->Delta().Set({}, end + 1, false);
        c->Allocate();
        return c;
    }
    // The character with the type's text, entered.
    void Make(const char *type = "(interact_probs 0 0 0 0 0) (walk_delays 0 0 0 0 0) (max_walk_wait 2)"
                                 " (parser char_events)",
              bool enter = true) {
        // The old pointer is overwritten without a delete, so a test that calls Make again deletes
        // the last character first. The bones, servo, driver, walker and hand are named into the
        // character before SyncObjects, and the type text is set before Enter. With enter false a
        // test can still change the parts in between.
        mChar = new GuitarCharacter;
        mChar->SetName("guitarist0", mChar);
        mPelvis = Bone("bone_pelvis.trans", Vector3(0, 0, 30));
        mGuitar = Bone("bone_pos_guitar.trans", Vector3(0, 5, 30), mPelvis);
        CharServoBone *servo = new CharServoBone;
        servo->SetName("bone.servo", mChar);
        mDrv = new CharDriver;
        mDrv->SetName("main.drv", mChar);
        mWalk = new CharWalk;
        mWalk->SetName("walk.walk", mChar);
        mHand = new Hand;
        mHand->SetName("hand.act", mChar);
        mDrv->SetClips(mSet);
        // The servo has no bones of its own from the clips here, as they carry none, but the
        // driver is given one as in a full character.
        mDrv->SetBones(servo);
        mChar->SyncObjects();
        mChar->SetTypeDef(DataReadString(type));
        if (enter) mChar->Enter();
    }
    // Names the bone into the character and places it relative to its parent, which is the
    // character itself unless another is given. The guitar hangs from the pelvis, so its position
    // is an offset from the pelvis once Make is done with it.
    RndTransformable *Bone(const char *name, const Vector3 &pos, RndTransformable *parent = nullptr) {
        RndTransformable *t = new RndTransformable;
        t->SetName(name, mChar);
        Transform x;
        x.Reset();
        x.v = pos;
        t->SetLocalXfm(x);
        t->SetTransParent(parent ? parent : mChar, false);
        return t;
    }
    // The flags say what the point is for: in these tests 64 marks an ordinary stage spot, 128 the
    // solo spot and 2048 the end of the song. The point is kept in mPoints until TearDown and is
    // therefore still there for a second character made in the same test.
    Waypoint *Point(const char *name, float x, float y, int flags) {
        Waypoint *w = new Waypoint;
        w->SetName(name, ObjectDir::sMainDir);
        Transform t;
        t.Reset();
        t.v.Set(x, y, 0);
        w->SetLocalXfm(t);
        w->SetFlags(flags);
        w->SetRadius(4);
        mPoints.push_back(w);
        return w;
    }
    // Start and end of the event are the same beat, so it is a moment and not a span. The parser
    // hands out its list as const, hence the cast. Call it before Make if the event should shape
    // the tasks placed on entering.
    void Event(float beat, const char *what) {
        const_cast<DataEventList *>(mParser->Events())->AddEvent(DataEvent(beat, beat, DataNode(Symbol(what))));
    }
    DataNode Msg(const char *verb) { return mChar->Handle(Message(Symbol(verb)), true); }
    DataNode Msg(const char *verb, const DataNode &arg) { return mChar->Handle(Message(Symbol(verb), arg), true); }
    // Time runs at two beats a second, so the default half beat is a frame of 0.25 s. The clock is
    // set before the poll, which then sees the new time. Loop counts in the tests follow from
    // this: 200 steps are 100 beats, or 50 seconds.
    void Step(float dbeat = 0.5f) {
        mBeat += dbeat;
        TheTaskMgr.SetSecondsBeat(mBeat / 2, mBeat);
        mChar->Poll();
    }
    // "-" stands for no main group, which is the state after outro_complete.
    std::string Mode() const { return mChar->MainGroup() ? mChar->MainGroup()->Name() : "-"; }
    // The head of the driver's list is the clip queued last and need not be playing yet; older
    // ones follow through mOlder. Playing gives the clip that is actually running, so a queued
    // move shows up here first and there later.
    std::string Newest() const { return mDrv->First() ? mDrv->First()->mClip->Name() : "-"; }
    std::string Playing() const {
        CharClip *c = mDrv->FirstPlayingClip();
        return c ? c->Name() : "-";
    }
    // Turns the task list into text that can be compared in one go, in list order. A walk shows
    // its waypoint flags, span and priority; a task of no known kind is taken as a block and shows
    // its mask too. Star power and interactions give just their name, as their times depend on the
    // clips.
    std::vector<std::string> TaskKinds() const {
        std::vector<std::string> out;
        for (CharTaskMgr::Task *t : mChar->Tasks().Tasks()) {
            if (WalkTask *w = dynamic_cast<WalkTask *>(t)) {
                out.push_back(MakeString("walk%d %g-%g p%g", w->Flags(), t->mStart, t->mEnd, t->mPriority));
            } else if (dynamic_cast<StarPowerTask *>(t)) {
                out.push_back("star_power");
            } else if (dynamic_cast<InteractTask *>(t)) {
                out.push_back("interact");
            } else {
                // Ends beyond 1e20 are printed as 1e+30, so that an open end reads the same
                // whatever large number it holds.
                out.push_back(MakeString("block %g-%g p%g mask %x", t->mStart, t->mEnd > 1e20f ? 1e30f : t->mEnd,
                                         t->mPriority, t->mMask));
            }
        }
        return out;
    }

    // The test deletes the character and the parser by hand, while the database and the clip set
    // have holders. The driver, walker, hand and bone pointers are into the current character and
    // are good only until it is deleted.
    std::unique_ptr<LengthSongDB> mDB;
    MidiParser *mParser = nullptr;
    CharClipSet *mSet = nullptr;
    ObjDirPtr<CharClipSet> mSetHold;
    GuitarCharacter *mChar = nullptr;
    CharDriver *mDrv = nullptr;
    CharWalk *mWalk = nullptr;
    Hand *mHand = nullptr;
    RndTransformable *mPelvis = nullptr;
    RndTransformable *mGuitar = nullptr;
    std::vector<Waypoint *> mPoints;
    float mBeat = 0;
};

// The rows build on each other and must stay in order. wail_off ends the extreme mode but leaves a
// solo alone, and gtr_solo_off goes back to normal. An off message changes the main group without
// queueing a clip, so the newest clip stays the same; a message that starts a mode queues a clip
// from its group at once.
TEST_F(GuitarCharacterTest, ModesFollowTheMessagesAndTheirOffsOnlyEndTheirOwnMode) {
    Make();
    Step();
    EXPECT_EQ(Mode(), "idle");
    const struct {
        const char *msg;
        const char *mode;
        bool queued;
    } cases[] = {{"play", "normal", true},       {"wail_on", "extreme", true}, {"wail_off", "normal", false},
                 {"gtr_solo_on", "solo", true},  {"wail_off", "solo", false},  {"gtr_solo_off", "normal", false},
                 {"idle", "idle", true}};
    for (const auto &c : cases) {
        std::string before = Newest();
        EXPECT_EQ(Msg(c.msg).Int(), 0) << c.msg;
        EXPECT_EQ(Mode(), c.mode) << c.msg;
        if (c.queued) {
            EXPECT_EQ(Newest().compare(0, strlen(c.mode), c.mode), 0) << c.msg << " queued " << Newest();
        } else {
            EXPECT_EQ(Newest(), before) << c.msg;
        }
        Step();
    }
}

// With one player band_jump is queued, while the wag and the head bang are ignored; with two
// players all three are queued.
TEST_F(GuitarCharacterTest, SynchronisedMovesByPlayersAndNotDuringStarPower) {
    const struct {
        int players;
        const char *msg;
        const char *queued;
    } cases[] = {{1, "band_jump", "sync_jump"}, {1, "sync_wag", nullptr},          {1, "sync_head_bang", nullptr},
                 {2, "band_jump", "sync_jump"}, {2, "sync_wag", "sync_wag"},       {2, "sync_head_bang", "sync_head_bang"}};
    for (const auto &c : cases) {
        // Set before Make, so that the character is entered with the number of players of the
        // case.
        TheGameConfig->SetNumPlayers(c.players);
        Make();
        Step();
        std::string before = Newest();
        Msg(c.msg);
        if (c.queued) {
            EXPECT_EQ(Newest().compare(0, strlen(c.queued), c.queued), 0) << c.players << " " << c.msg << " " << Newest();
        } else {
            EXPECT_EQ(Newest(), before) << c.players << " " << c.msg;
        }
        delete mChar;
        mChar = nullptr;
    }
    TheGameConfig->SetNumPlayers(1);
    // Star power blending keeps the jump out; and a jump keeps star power out.
    Make();
    Step();
    mChar->StartStarPower();
    // The star power clip has to wait its turn behind the idle clip of 30 beats, so up to 80
    // half-beat steps are allowed.
    for (int i = 0; i < 80 && !mChar->PlayingStarPower(); i++) Step();
    ASSERT_TRUE(mChar->PlayingStarPower());
    std::string before = Newest();
    Msg("band_jump");
    EXPECT_EQ(Newest(), before);
    EXPECT_EQ(Msg("playing_starpower").Int(), 1);
    EXPECT_EQ(Msg("playing_far_starpower").Int(), 0);
}

TEST_F(GuitarCharacterTest, StarPowerTaskPlaysItsClipAndEndsTheFrameAfterItLeaves) {
    Make();
    Step();
    mChar->StartStarPower();
    // Two tasks: star power and the block that Enter places from the song's end at beat 200.
    ASSERT_EQ(TaskKinds().size(), 2u);
    EXPECT_EQ(TaskKinds()[0], "star_power");
    // A second call while it is queued adds nothing.
    mChar->StartStarPower();
    EXPECT_EQ(TaskKinds().size(), 2u);
    // The two indices record the first frame on which the star power clip plays and the first
    // later frame on which its task is gone from the head of the list. The block at the song's end
    // has no end of its own, so there is still an element 0 to read by then.
    int seenAt = -1, endedAt = -1;
    for (int i = 0; i < 400 && endedAt < 0; i++) {
        Step();
        bool playing = Playing().compare(0, 10, "star_power") == 0;
        bool queued = TaskKinds()[0] == "star_power";
        if (playing && seenAt < 0) seenAt = i;
        if (seenAt >= 0 && !queued) {
            endedAt = i;
            // Ended on the frame its clip stopped being first.
            EXPECT_FALSE(playing);
        }
    }
    EXPECT_GE(seenAt, 0);
    EXPECT_GT(endedAt, seenAt);
}

TEST_F(GuitarCharacterTest, TooLongAStarPowerMoveIsRefusedWithANotice) {
    CharClipGroup *g = mSet->Find<CharClipGroup>("star_power");
    // The clip is 3000 beats long against a song of 200, far longer than the group's other two of
    // 30.
    g->AddClip(Clip("star_power_long", 3000));
    while (g->Clip(g->Which())->LengthFrames() < 3000 || g->Which() < 0) g->GetClip();
    Make();
    Step();
    // The next drawn is the long one.
    g->SetWhich(1);
    CaptureDebug debug;
    mChar->StartStarPower();
    EXPECT_NE(debug.Text().find("StarPowerTask too long"), std::string::npos) << debug.Text();
    // What is left is the block at the song's end, so the refused move has not been queued.
    EXPECT_EQ(TaskKinds().size(), 1u);
}

// While a clip flagged as special has any weight in the driver, StartStarPower adds no task. The
// loop steps until the jump begins to blend in, and the assertion after it makes sure the refusal
// is really put to the test.
TEST_F(GuitarCharacterTest, StarPowerWaitsOutASpecialMoveBlending) {
    Make();
    Step();
    Msg("band_jump");
    for (int i = 0; i < 80 && mDrv->EvaluateFlags(GuitarCharacter::kSpecial) == 0; i++) Step();
    ASSERT_GT(mDrv->EvaluateFlags(GuitarCharacter::kSpecial), 0);
    mChar->StartStarPower();
    EXPECT_EQ(TaskKinds().size(), 1u);
}

// The drop happens on the one frame that would carry the clip's delay past 4 beats. With frames of
// half a beat, 4.2 and 4.4 are inside that frame, 6 is too early and 3.9 is already past it.
// Excitement levels 0 and 1 count as unhappy here, while level 3 keeps the clip at the same 4.2.
TEST_F(GuitarCharacterTest, AQueuedInteractionIsDroppedFourBeatsAheadOnlyWhileTheCrowdIsUnhappy) {
    const struct {
        int level;
        float delay;
        bool dropped;
    } cases[] = {{1, 4.2f, true}, {0, 4.4f, true}, {3, 4.2f, false}, {1, 6, false}, {1, 3.9f, false}};
    for (const auto &c : cases) {
        Make();
        Step();
        TheGame->SetExcitementLevel(c.level);
        CharClip *clip = mSet->Find<CharClip>("interact_stage0");
        mDrv->Play(clip, 4, 1e30f, 0);
        ASSERT_FALSE(mDrv->Starved());
        // Half a beat a frame: the check comes before the driver's own step.
        mBeat += 0.5f;
        TheTaskMgr.SetSecondsBeat(mBeat / 2, mBeat);
        // Written directly so that the poll sees exactly the delay of the case, whatever Play
        // worked out.
        mDrv->First()->mDelay = c.delay;
        mChar->Poll();
        bool present = false;
        // The whole queue is searched, as a clip queued behind or ahead of it may have changed its
        // place.
        for (CharClipDriver *e = mDrv->First(); e; e = e->mOlder) present |= e->mClip == clip;
        EXPECT_EQ(!present, c.dropped) << c.level << " " << c.delay;
        delete mChar;
        mChar = nullptr;
    }
}

// A plain clip is a beat a frame. One with flag 0x200 runs in seconds: 30 frames are one second,
// which is 2 beats at this tempo. Half tempo doubles the result, so 30 plain frames give 60 and 15
// frames in seconds give 0.5 s, 1 beat, doubled to 2. A negative frame count gives 0.
TEST_F(GuitarCharacterTest, ClipLengthsInBeatsBySecondsClipsAndHalfTempo) {
    CharClip *beats = Clip("beats_clip");
    CharClip *seconds = Clip("seconds_clip");
    seconds->SetPlayFlags(CharClip::kPlayOnce | 0x200);
    const struct {
        bool halfTempo;
        CharClip *clip;
        float frames;
        float length;
    } cases[] = {{false, beats, 30, 30}, {false, seconds, 30, 2}, {false, seconds, -5, 0}, {true, beats, 30, 60},
                 {true, seconds, 15, 2}};
    for (const auto &c : cases) {
        // The parser outlives the characters, so a half_tempo from an earlier row would otherwise
        // still count.
        const_cast<DataEventList *>(mParser->Events())->Clear();
        if (c.halfTempo) Event(0, "half_tempo");
        Make();
        // Ten beats at five seconds keeps the two beats a second that the expected lengths assume.
        TheTaskMgr.SetSecondsBeat(5, 10);
        EXPECT_FLOAT_EQ(mChar->ClipLength(c.clip, c.frames), c.length) << c.halfTempo << " " << c.clip->Name() << " " << c.frames;
        delete mChar;
        mChar = nullptr;
    }
}

// The mask has a bit for each player, and bit 0 is this guitarist's: 1 and 3 leave the hands on, 2
// turns them off even though they are enabled. A mask of 0 names nobody and leaves the decision to
// EnableHands alone.
TEST_F(GuitarCharacterTest, HandsFollowTheHitsAndTheActivePlayers) {
    Make();
    const struct {
        int mask;
        bool hands;
        bool active;
    } cases[] = {{0, true, true}, {0, false, false}, {2, true, false}, {2, false, false}, {1, true, true}, {3, true, true}};
    for (const auto &c : cases) {
        Msg("active_players_changed", DataNode(c.mask));
        mChar->EnableHands(c.hands);
        Step();
        EXPECT_EQ(mHand->Active(), c.active) << c.mask << " " << c.hands;
    }
}

// Takes the conditions one at a time: no spot, then a spot, then a second player, then no walker.
// The spot made for the second character is still there for the ones after it, so each later
// failure has a single cause.
TEST_F(GuitarCharacterTest, WalksNeedStageSpotsOnePlayerAndAWalker) {
    Make();
    EXPECT_FALSE(mChar->WalksEnabled());
    delete mChar;
    Point("spot_a", 0, 0, 64);
    Make();
    EXPECT_TRUE(mChar->WalksEnabled());
    delete mChar;
    TheGameConfig->SetNumPlayers(2);
    Make();
    EXPECT_FALSE(mChar->WalksEnabled());
    delete mChar;
    TheGameConfig->SetNumPlayers(1);
    // Left unentered so that the walker can be taken away before Enter looks for it.
    Make("(interact_probs 0 0 0 0 0) (walk_delays 0 0 0 0 0) (max_walk_wait 2) (parser char_events)", false);
    delete mWalk;
    mChar->Enter();
    EXPECT_FALSE(mChar->WalksEnabled());
}

// A pair is a range from which Enter draws the delay of that excitement level, so equal ends give
// an exact value. A plain 0 means no walks at that level and is kept as 1e30.
TEST_F(GuitarCharacterTest, WalkDelaysPerLevelAndTheFirstWalkComesEarly) {
    Point("spot_a", 0, 0, 64);
    Make("(interact_probs 0 0 0 0 0) (walk_delays (10 10) (20 30) 0 (5 5) (1 1)) (max_walk_wait 2) (parser char_events)");
    const float expected[][2] = {{10, 10}, {20, 30}, {1e30f, 1e30f}, {5, 5}, {1, 1}};
    for (int i = 0; i < 5; i++) {
        EXPECT_GE(mChar->DelayAt(i), expected[i][0]) << i;
        EXPECT_LE(mChar->DelayAt(i), expected[i][1]) << i;
    }
    // The clock base is in seconds and starts 15 before the song, which makes the first walk come
    // 15 seconds sooner.
    EXPECT_EQ(mChar->WalkClockBase(), -15);
    // The time left is base plus delay less the present time: at level 0 that is -15 + 10 - 0 =
    // -5, a walk already due. Levels outside 0 to 4 never walk, and are answered with 1e30 without
    // reading past the table.
    const struct {
        int level;
        float toNext;
    } levels[] = {{0, 10 - 15}, {3, 5 - 15}, {2, 1e30f}, {7, 1e30f}, {-1, 1e30f}};
    for (const auto &l : levels) {
        TheGame->SetExcitementLevel(l.level);
        EXPECT_FLOAT_EQ(mChar->TimeToNextWalk(), l.toNext) << l.level;
    }
}

// Tables are expected to have five levels. A shorter one is reported with the number it has, and
// the levels it lacks get a delay of 1e30.
TEST_F(GuitarCharacterTest, ShortTablesAreToldAndMissingLevelsNeverWalkOrInteract) {
    Point("spot_a", 0, 0, 64);
    CaptureDebug debug;
    Make("(interact_probs 0 1) (walk_delays (3 3)) (max_walk_wait 2) (parser char_events)");
    EXPECT_NE(debug.Text().find("interact_probs has 2 levels"), std::string::npos) << debug.Text();
    EXPECT_NE(debug.Text().find("walk_delays has 1 levels"), std::string::npos) << debug.Text();
    EXPECT_EQ(mChar->DelayAt(0), 3);
    for (int i = 1; i < 5; i++) EXPECT_EQ(mChar->DelayAt(i), 1e30f) << i;
}

// A walk is given the time that the longest route to its goal would take, so it can start from
// whichever spot the character is at. spot_b reaches the solo point only through spot_a, 30 + 40
// units, and spot_a reaches the end only through spot_b, 30 + 30 units.
TEST_F(GuitarCharacterTest, SoloAndEndWalksArePlacedFromTheLongestPaths) {
    Waypoint *a = Point("spot_a", 0, 0, 64);
    Waypoint *b = Point("spot_b", 30, 0, 64);
    Waypoint *solo = Point("solo", 0, 40, 128);
    Waypoint *end = Point("end", 60, 0, 2048);
    a->Connect(b);
    b->Connect(a);
    a->Connect(solo);
    b->Connect(end);
    solo->Connect(a);
    Event(100, "solo_on");
    Event(120, "solo_off");
    Make();
    float perUnit = 0;
    float fixed = mWalk->Estimator(perUnit);
    ASSERT_GT(perUnit, 0);
    // The 2 is max_walk_wait from the default type text, and changes with it.
    float base = fixed + 2;
    EXPECT_FLOAT_EQ(mChar->NormalWalkLength(), Waypoint::LongestPath(64, 64) * perUnit + base);
    float soloLen = Waypoint::LongestPath(64, 128) * perUnit + base;
    float endLen = Waypoint::LongestPath(64, 2048) * perUnit + base;
    // The solo walk ends 4 beats after solo_off, 120 + 4 = 124. It starts early enough to arrive
    // by beat 100, as the end walk does for beat 200.
    std::vector<std::string> expected{MakeString("walk128 %g-%g p2", 100 - soloLen, 124.0f),
                                      MakeString("walk2048 %g-%g p4", 200 - endLen, 200.0f), "block 200-1e+30 p4 mask ffffffff"};
    EXPECT_EQ(TaskKinds(), expected);
}

// There is no point with flag 128 or 2048, so the solo and the song's end become blocks and not
// walks. A solo without solo_off runs to the song's end at 200. A second solo_on at 110 is
// reported and the solo still starts at 100. The solo's mask lacks bit 0, the one that star power
// needs.
TEST_F(GuitarCharacterTest, SoloFaultsOfTheSongDataAreToldAndEndWithTheSong) {
    Point("spot_a", 0, 0, 64);
    const struct {
        std::vector<std::pair<float, const char *>> events;
        const char *notice;
        std::vector<std::string> tasks;
    } cases[] = {
        {{{100, "solo_on"}, {120, "solo_off"}}, nullptr, {"block 100-124 p2 mask fffffffe", "block 200-1e+30 p4 mask ffffffff"}},
        {{{100, "solo_on"}}, "has no solo_off", {"block 100-200 p2 mask fffffffe", "block 200-1e+30 p4 mask ffffffff"}},
        {{{100, "solo_on"}, {110, "solo_on"}, {120, "solo_off"}},
         "still on",
         {"block 100-124 p2 mask fffffffe", "block 200-1e+30 p4 mask ffffffff"}},
    };
    for (const auto &c : cases) {
        const_cast<DataEventList *>(mParser->Events())->Clear();
        for (const auto &e : c.events) Event(e.first, e.second);
        CaptureDebug debug;
        Make();
        if (c.notice) {
            EXPECT_NE(debug.Text().find(c.notice), std::string::npos) << debug.Text();
        }
        EXPECT_EQ(TaskKinds(), c.tasks);
        delete mChar;
        mChar = nullptr;
    }
}

// At beat 6 there is no time left to walk there. The position is read right after Make, without a
// step, so entering alone has moved the character.
TEST_F(GuitarCharacterTest, AnEarlySoloTeleportsToTheSoloSpot) {
    Point("spot_a", 0, 0, 64);
    Point("solo", 20, 40, 128);
    Event(6, "solo_on");
    Event(30, "solo_off");
    Make();
    Vector3 at = mChar->WorldXfm().v;
    EXPECT_FLOAT_EQ(at.x, 20);
    EXPECT_FLOAT_EQ(at.y, 40);
}

// A random walk that would overlap a fixed one is refused, and the fixed one takes over the
// refused start instead: the solo moves from 50 to 40 and the end walk from 150 to 140. Only the
// end walk is also forced by this.
TEST_F(GuitarCharacterTest, WalkTaskConflictsPullTheSoloForwardAndForceTheEndWalk) {
    Point("spot_a", 0, 0, 64);
    Make();
    CharTaskMgr &tasks = mChar->Tasks();
    // Removes what Enter placed, so that the only conflicts are those between the tasks added
    // here.
    tasks.Clear();
    WalkTask *solo = new WalkTask(mChar, 128, 50, 80, 2);
    WalkTask *end = new WalkTask(mChar, 2048, 150, 200, 4);
    ASSERT_TRUE(tasks.AddTask(solo, true));
    ASSERT_TRUE(tasks.AddTask(end, true));
    EXPECT_FALSE(tasks.AddTask(new WalkTask(mChar, 64, 40, 60, 1), true));
    EXPECT_EQ(solo->mStart, 40);
    EXPECT_FALSE(end->Force());
    EXPECT_FALSE(tasks.AddTask(new WalkTask(mChar, 64, 140, 160, 1), true));
    EXPECT_EQ(end->mStart, 140);
    EXPECT_TRUE(end->Force());
    // Once the walker rests, a random walk ends at once; the others let bit 0 go.
    WalkTask random(mChar, 64, 10, 20, 1);
    random.OnPoll();
    EXPECT_EQ(random.mEnd, 10);
    solo->OnPoll();
    EXPECT_EQ(solo->mEnd, 80);
    EXPECT_EQ(solo->mMask, ~1u);
    // So star power may overlap it, not a walk.
    EXPECT_EQ(tasks.Viable(new WalkTask(mChar, 64, 45, 50, 1)), -1);
}

// The demo band member as the build makes it, loaded as a guitarist.
GuitarCharacter *LoadDemoGuitarist() {
    // The loader creates objects by their class name, so the classes in the file have to be
    // registered before loading.
    Orv::Object::RegisterFactory(GuitarCharacter::StaticClassName(), GuitarCharacter::NewObject);
    Orv::Object::RegisterFactory(RndMesh::StaticClassName(), RndMesh::NewObject);
    Orv::Object::RegisterFactory(RndMat::StaticClassName(), RndMat::NewObject);
    Orv::Object::RegisterFactory(RndGroup::StaticClassName(), RndGroup::NewObject);
    ObjectDir *dir = DirLoader::LoadObjects(FilePath(FilePath::sRoot.c_str(), "char/demo_guitarist/og/demo_guitarist.pexa"), nullptr, nullptr);
    return dynamic_cast<GuitarCharacter *>(dir);
}

TEST_F(GuitarCharacterTest, AWalkEndingOutOfIdleIsToldAndTheWalkerReset) {
    FilePathRootScope root(ORV_BUILT_DATA_DIR);
    // A walk of a few strides of the band member's 8 units.
    Point("spot_a", 0, 0, 64);
    Waypoint *b = Point("spot_b", 0, 12, 64);
    GuitarCharacter *g = LoadDemoGuitarist();
    ASSERT_NE(g, nullptr);
    g->SetTypeDef(DataReadString("(interact_probs 0 0 0 0 0) (walk_delays 0 0 0 0 0) (max_walk_wait 2)"));
    g->Enter();
    // The walker is started directly, not through a task, to have it still walking when the
    // separate task below ends.
    g->Walker()->Start({b}, 3, 0, 0, 0);
    ASSERT_EQ(g->Walker()->State(), CharWalk::kWalking);
    // A task of its own that the manager does not know, so that OnEnd runs at exactly this point.
    WalkTask t(g, 64, 0, 10, 1);
    float before = g->WalkClockBase();
    TheTaskMgr.SetSecondsBeat(3, 6);
    CaptureDebug debug;
    // Ending while the walker is in state 1, walking, is reported, and the walker is put back to
    // idle. The walk clock then starts again from the present 3 seconds.
    t.OnEnd();
    EXPECT_NE(debug.Text().find("Bad walking state 1"), std::string::npos) << debug.Text();
    EXPECT_EQ(g->Walker()->State(), CharWalk::kIdle);
    // New delays drawn from now.
    EXPECT_NE(g->WalkClockBase(), before);
    EXPECT_EQ(g->WalkClockBase(), 3);
    delete g;
}

// The displacement is judged in the axes of the end point. If its share along x is at least that
// along y the walk is sideways, 512 towards +x and 256 towards -x; (10, 10) is such a tie.
// Otherwise it is 1024 forward or 2048 backward. Levels up to 2 add 0x1000 and levels 3 and 4 add
// 0x2000. A low random number, 0.1 here, turns a sideways walk's first flag into 1024 and leaves
// the second at 512.
TEST(GuitarWalkFlagsTest, SidewaysOrAlongTheEndsFacingAtTheExcitementsPace) {
    Transform straight;
    straight.Reset();
    // The end faces -x: its x axis is +y.
    Transform turned;
    turned.Reset();
    // With x along +y and y along -x, a move of (0, 10) is sideways for this end, and one of (10,
    // 0) goes straight backward.
    turned.m.x.Set(0, 1, 0);
    turned.m.y.Set(-1, 0, 0);
    const struct {
        Vector3 d;
        bool turnedEnd;
        int level;
        float random;
        int p, q, r;
    } cases[] = {
        {Vector3(10, 0, 0), false, 0, 0.5f, 512 + 0x1000, 512, 0},
        {Vector3(-10, 0, 0), false, 3, 0.5f, 256 + 0x2000, 256, 0},
        {Vector3(10, 0, 0), false, 2, 0.1f, 1024 + 0x1000, 512, 0},
        {Vector3(10, 10, 0), false, 4, 0.5f, 512 + 0x2000, 512, 0},
        {Vector3(4, 10, 0), false, 2, 0.1f, 1024 + 0x1000, 0, 1024},
        {Vector3(0, -10, 0), false, 4, 0.5f, 2048 + 0x2000, 2048, 2048},
        {Vector3(0, 10, 0), true, 1, 0.5f, 512 + 0x1000, 512, 0},
        {Vector3(10, 0, 0), true, 1, 0.5f, 2048 + 0x1000, 2048, 2048},
    };
    for (const auto &c : cases) {
        // Started at -1, which no case expects, so an output that is not written would show.
        int p = -1, q = -1, r = -1;
        WalkTask::PathFlags(c.d, c.turnedEnd ? turned : straight, c.level, c.random, p, q, r);
        EXPECT_EQ(p, c.p) << c.d.x << " " << c.d.y << " " << c.turnedEnd;
        EXPECT_EQ(q, c.q) << c.d.x << " " << c.d.y << " " << c.turnedEnd;
        EXPECT_EQ(r, c.r) << c.d.x << " " << c.d.y << " " << c.turnedEnd;
    }
}

TEST_F(GuitarCharacterTest, WhileWalkingNeitherAModeClipNorASyncMoveIsQueued) {
    FilePathRootScope root(ORV_BUILT_DATA_DIR);
    // A walk of a few strides of the band member's 8 units.
    Point("spot_a", 0, 0, 64);
    Waypoint *b = Point("spot_b", 0, 12, 64);
    GuitarCharacter *g = LoadDemoGuitarist();
    ASSERT_NE(g, nullptr);
    g->SetTypeDef(DataReadString("(interact_probs 0 0 0 0 0) (walk_delays 0 0 0 0 0) (max_walk_wait 2)"));
    g->Enter();
    g->Walker()->Start({b}, 3, 0, 0, 0);
    ASSERT_EQ(g->Walker()->State(), CharWalk::kWalking);
    // The walker's turn under way.
    TheTaskMgr.SetSecondsBeat(0.25f, 0.5f);
    g->Poll();
    ASSERT_EQ(g->Walker()->State(), CharWalk::kWalking);
    // Does what Newest does, but for the loaded character, as mDrv belongs to one made by Make.
    auto newest = [g] { return std::string(g->Driver()->First() ? g->Driver()->First()->mClip->Name() : "-"); };
    std::string before = newest();
    // Makes sure there is a clip to compare with; two empty queues would be equal as well.
    EXPECT_NE(before, "-");
    for (const char *msg : {"play", "band_jump", "wail_on"}) {
        g->Handle(Message(Symbol(msg)), true);
        EXPECT_EQ(newest(), before) << msg;
    }
    // The messages still change the mode during the walk, only the clip is held back: wail_on
    // after play leaves the group at extreme.
    EXPECT_EQ(g->MainGroup()->Name(), std::string("extreme"));
    delete g;
}

// A win starts its clip 0.75 s after the message, a loss at once. With one player the outro is
// reported when it is over; with two the character goes on to the idle that matches, win_idle or
// lose_idle, and does not report.
TEST_F(GuitarCharacterTest, GameOverSequences) {
    const struct {
        const char *group;
        int players;
        float delay;
        bool won;
        int winIdle;
    } cases[] = {{"win", 1, 0.75f, true, 0}, {"lose", 1, 0, false, 0}, {"win_finals", 1, 0.75f, true, 0},
                 {"win", 2, 0.75f, true, 1}, {"lose", 2, 0, false, 1}};
    for (const auto &c : cases) {
        TheGameConfig->SetNumPlayers(c.players);
        Make();
        Step();
        // Drops what was logged while the character was made, so the count below covers just this
        // ending.
        PlayLog().clear();
        Msg("set_game_over", DataNode(c.group));
        EXPECT_EQ(mChar->Won(), c.won) << c.group;
        EXPECT_EQ(mChar->WinIdleState(), c.winIdle) << c.group;
        // Compared with the present time and not a fixed number, as the clock runs on from case to
        // case.
        EXPECT_FLOAT_EQ(mChar->WinLoseStart(), TheTaskMgr.Seconds() + c.delay) << c.group;
        // Polls of 0.25 s.
        std::string first;
        for (int i = 0; i < 4; i++) {
            Step();
            if (Newest().compare(0, strlen(c.group), c.group) == 0 && first.empty()) first = MakeString("%d", i);
        }
        // Polls come 0.25, 0.5 and 0.75 s after the message, so a win is first seen on the third,
        // index 2, and a loss on the first, index 0.
        EXPECT_EQ(first, c.delay > 0 ? "2" : "0") << c.group;
        std::string idleGroup = c.won ? "win_idle" : "lose_idle";
        bool idleQueued = false;
        // A hundred beats, enough for the 30 beats of the win or lose clip to run out and an idle
        // to follow.
        for (int i = 0; i < 200; i++) {
            Step();
            if (Newest().compare(0, idleGroup.size(), idleGroup) == 0) idleQueued = true;
        }
        EXPECT_EQ(idleQueued, c.winIdle != 0) << c.group;
        // The panel takes the first report of its life.
        if (&c == &cases[0]) {
            EXPECT_EQ(std::count(PlayLog().begin(), PlayLog().end(), std::string("game: game_outro_complete")), 1);
        }
        EXPECT_EQ(mChar->OutroReported(), c.winIdle == 0) << c.group;
        delete mChar;
        mChar = nullptr;
    }
    TheGameConfig->SetNumPlayers(1);
}

TEST_F(GuitarCharacterTest, ADroppedGuitarStaysWhereItFellAndOutroCompleteStopsThePoll) {
    // Two players are needed, since with one there is no idle after the outcome and the state
    // stays 0.
    TheGameConfig->SetNumPlayers(2);
    Make();
    // The guitar on the floor, by the pelvis.
    Transform low;
    low.Reset();
    // Relative to the pelvis at height 30, which puts the guitar at height 5.
    low.v = Vector3(0, 5, -25);
    mGuitar->SetLocalXfm(low);
    Step();
    Msg("set_game_over", DataNode("lose"));
    for (int i = 0; i < 200 && !mChar->FrozenGuitar(); i++) Step();
    ASSERT_EQ(mChar->FrozenGuitar(), mGuitar);
    EXPECT_EQ(mChar->WinIdleState(), 3);
    Vector3 held = mGuitar->WorldXfm().v;
    Transform moved = mPelvis->LocalXfm();
    // Without the freeze the guitar, a child of the pelvis, would move 40 along x with it.
    moved.v.x += 40;
    mPelvis->SetLocalXfm(moved);
    Step();
    EXPECT_FLOAT_EQ(mGuitar->WorldXfm().v.x, held.x);
    Msg("outro_complete");
    EXPECT_EQ(Mode(), "-");
    // After outro_complete the poll no longer advances the driver, so the frame stays put over two
    // more steps.
    float frame = mDrv->FirstPlaying()->mFrame;
    Step();
    Step();
    EXPECT_EQ(mDrv->FirstPlaying()->mFrame, frame);
}

// The guitar counts as dropped by the character's own size: the checks' limits are for a
// figure 72 units tall, the demo band member stands 8 tall, and a venue may scale either.
TEST_F(GuitarCharacterTest, ADroppedGuitarIsMeasuredInTheCharactersOwnSize) {
    const struct {
        float scale;
        float tall;  // the figure's bones from the floor up; 0 for none measured
        Vector3 guitar, pelvis;
        bool dropped;
    } cases[] = {
        {1, 0, Vector3(0, 5, 36), Vector3(0, 0, 36), false},  // held at the hips
        {1, 0, Vector3(0, 5, 6), Vector3(0, 0, 36), true},    // on the floor
        {1, 0, Vector3(0, 80, 36), Vector3(0, 0, 36), true},  // thrown away
        {0.1f, 0, Vector3(0, 0.5f, 3.6f), Vector3(0, 0, 3.6f), false},
        {0.1f, 0, Vector3(0, 0.5f, 0.6f), Vector3(0, 0, 3.6f), true},
        {0.1f, 0, Vector3(0, 8, 3.6f), Vector3(0, 0, 3.6f), true},
        {1, 8, Vector3(0, 0.5f, 4), Vector3(0, 0, 4), false},
        {1, 8, Vector3(0, 0.5f, 0.3f), Vector3(0, 0, 4), true},
        {1, 8, Vector3(0, 9, 4), Vector3(0, 0, 4), true},
        {1, 72, Vector3(0, 5, 36), Vector3(0, 0, 36), false},
        {1, 72, Vector3(0, 5, 6), Vector3(0, 0, 36), true},
    };
    for (const auto &c : cases) {
        Make();
        if (c.tall > 0) {
            Bone("bone_head.trans", Vector3(0, 0, c.tall));
            Bone("bone_L-toe.trans", Vector3(0, 0, 0));
            // Only the figure's bones, as a built character's sphere is.
            Transform x = mPelvis->LocalXfm();
            // The pelvis is put at half the height and the guitar a sixteenth of it away, 4 and
            // 0.5 for a figure of 8. At the places Make gives them they would stretch the sphere
            // beyond the figure.
            x.v.z = c.tall / 2;
            mPelvis->SetLocalXfm(x);
            Transform g = mGuitar->LocalXfm();
            g.v.Set(0, c.tall / 16, 0);
            mGuitar->SetLocalXfm(g);
            mChar->CalcBoundingSphere();
        }
        Transform x;
        x.Reset();
        // The same factor on all three axes, with no rotation.
        x.m.x.x = x.m.y.y = x.m.z.z = c.scale;
        mChar->SetLocalXfm(x);
        EXPECT_EQ(mChar->GuitarDropped(c.guitar, c.pelvis), c.dropped)
            << c.scale << " " << c.tall << " " << c.guitar.y << " " << c.guitar.z;
        delete mChar;
        mChar = nullptr;
    }
}

// The guitarist draws from a stream of its own: the shared generator (which the venue's shot
// picks use) draws the same with or without a guitarist walking and interacting, and the
// guitarist's own choices repeat from one Enter to the next.
TEST_F(GuitarCharacterTest, TheGuitaristsDrawsLeaveTheSharedGeneratorAlone) {
    Point("spot_a", 0, 0, 64)->SetProperty(Symbol("clip_group"), DataNode("interact_stage"));
    Point("spot_b", 30, 0, 64);
    const char *type = "(interact_probs 0.5 0.5 0.5 0.5 0.5) (walk_delays (1 9) (1 9) (1 9) (1 9) (1 9))"
                       " (max_walk_wait 2) (parser char_events)";
    SeedRand(77);
    int alone = RandomInt();
    SeedRand(77);
    Make(type);
    float delay = mChar->DelayAt(2);
    Msg("play");
    for (int i = 0; i < 100; i++) Step();
    EXPECT_EQ(RandomInt(), alone);
    // Entering again starts the character's own stream over, so the delay drawn from the range 1
    // to 9 comes out the same.
    mChar->Enter();
    EXPECT_EQ(mChar->DelayAt(2), delay);
}

// A spot's clip_group property names the group to interact with. The probabilities of 1 make an
// interaction certain when it is allowed, and the walk delays of 0 keep the character from walking
// away.
TEST_F(GuitarCharacterTest, InteractionsAtASpotOnceAndNotBeforeAnIdle) {
    Waypoint *spot = Point("spot_a", 0, 0, 64);
    spot->SetProperty(Symbol("clip_group"), DataNode("interact_stage"));
    Make("(interact_probs 1 1 1 1 1) (walk_delays 0 0 0 0 0) (max_walk_wait 2) (parser char_events)");
    TheGame->SetExcitementLevel(3);
    int interactions = 0;
    bool was = false;
    for (int i = 0; i < 300; i++) {
        Step();
        bool is = Newest().compare(0, 14, "interact_stage") == 0;
        // Counts the frames on which an interaction clip becomes the newest, not those on which it
        // stays so.
        if (is && !was) interactions++;
        was = is;
    }
    EXPECT_EQ(interactions, 1);
    ASSERT_EQ(mChar->InteractionsDone().size(), 1u);
    EXPECT_EQ(mChar->InteractionsDone()[0], Symbol("interact_stage"));
    delete mChar;
    mChar = nullptr;
    // An idle coming before it would end keeps it out.
    mBeat = 0;
    TheTaskMgr.SetSecondsBeat(0, 0);
    Event(20, "idle");
    Make("(interact_probs 1 1 1 1 1) (walk_delays 0 0 0 0 0) (max_walk_wait 2) (parser char_events)");
    // The clip lasts 30 beats and the idle comes at 20, so the constructor gives the task a
    // negative priority. It is not handed to the manager, and the test deletes it.
    InteractTask *t = new InteractTask(mChar, Symbol("interact_stage"), 1);
    EXPECT_LT(t->mPriority, 0);
    delete t;
}

// A function's static, so that the trace callback can reach the lines without capturing anything.
// The lines stay from one use to the next, hence the clear at the start of the test.
std::vector<std::string> &Traced() {
    static std::vector<std::string> sLines;
    return sLines;
}

TEST_F(GuitarCharacterTest, TheTraceTellsModesClipsTasksAndTheEnd) {
    Traced().clear();
    BandSetTrace([](const char *line) { Traced().push_back(line); });
    Make();
    Step();
    Msg("play");
    mChar->StartStarPower();
    // A hundred beats let the star power clip start and finish, so that its task is traced both at
    // its start and at its end.
    for (int i = 0; i < 200; i++) Step();
    Msg("set_game_over", DataNode("win"));
    for (int i = 0; i < 300; i++) Step();
    // Tracing stops before the checks, while the character is still alive, so its removal in
    // TearDown adds no lines.
    BandSetTrace(nullptr);
    // Compares only the start of a line, since a clip's line goes on with its index, as in "clip
    // idle0".
    auto has = [](const std::string &prefix) {
        for (const std::string &l : Traced())
            if (l.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    };
    for (const char *line : {"guitar guitarist0 mode idle", "guitar guitarist0 mode normal", "guitar guitarist0 clip idle",
                             "guitar guitarist0 clip star_power", "guitar guitarist0 task start star_power",
                             "guitar guitarist0 task end star_power", "guitar guitarist0 game_over win",
                             "guitar guitarist0 clip win", "guitar guitarist0 outro_complete"}) {
        EXPECT_TRUE(has(line)) << line;
    }
    // The whole line is compared here: although 300 more polls follow the win, the end may be
    // traced once only.
    EXPECT_EQ(std::count(Traced().begin(), Traced().end(), std::string("guitar guitarist0 outro_complete")), 1);
}

TEST_F(GuitarCharacterTest, TheDemoGuitaristLoadsAsAGuitaristWithItsGroupsOfKnownLengths) {
    FilePathRootScope root(ORV_BUILT_DATA_DIR);
    // Set up before loading, so that complaints about classes that can't be made are caught and
    // checked at the end.
    CaptureDebug debug;
    GuitarCharacter *g = LoadDemoGuitarist();
    ASSERT_NE(g, nullptr);
    for (const char *b : {"bone_pelvis", "bone_pos_guitar"}) EXPECT_NE(CharUtlFindBone(b, g), nullptr) << b;
    ASSERT_NE(g->Driver(), nullptr);
    ASSERT_NE(g->Walker(), nullptr);
    CharClipSet *set = g->Driver()->Clips();
    ASSERT_NE(set, nullptr);
    const struct {
        const char *group;
        float frames;
    } lengths[] = {{"idle", 16}, {"normal", 8}, {"extreme", 4}, {"solo", 8}, {"bad", 8}, {"win", 16}, {"lose", 16},
                   {"win_finals", 24}, {"win_idle", 8}, {"lose_idle", 8}, {"star_power", 4}, {"sync_jump", 4},
                   {"sync_wag", 4}, {"sync_head_bang", 4}, {"interact_stage", 8}, {"interact_right", 8},
                   {"interact_back", 8}};
    for (const auto &l : lengths) {
        CharClipGroup *group = set->Find<CharClipGroup>(l.group, false);
        ASSERT_NE(group, nullptr) << l.group;
        ASSERT_EQ(group->NumClips(), 2) << l.group;
        EXPECT_EQ(group->Clip(0)->LengthFrames(), l.frames) << l.group;
        // In each group the second clip is twice as long as the first: idle has 16 and 32 frames,
        // star_power 4 and 8.
        EXPECT_EQ(group->Clip(1)->LengthFrames(), 2 * l.frames) << l.group;
    }
    float perUnit = 0;
    // The estimate needs the loaded walk clips; both the fixed part and the time per unit have to
    // come out positive for walks to be planned.
    EXPECT_GT(g->Walker()->Estimator(perUnit), 0);
    EXPECT_GT(perUnit, 0);
    g->SetTypeDef(DataReadString("(interact_probs 0 0 0 0 0) (walk_delays 0 0 0 0 0) (max_walk_wait 2)"));
    g->Enter();
    EXPECT_EQ(g->MainGroup()->Name(), std::string("idle"));
    EXPECT_EQ(debug.Text().find("Can't make"), std::string::npos) << debug.Text();
    delete g;
}

} // namespace
