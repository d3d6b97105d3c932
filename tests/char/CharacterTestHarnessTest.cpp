// The character's test harness: its clock and metronome, the clips it plays through their
// transition nodes, its beat editor, its clip list and default parts, and the load pose.
// The bench exists in the debug configuration only.
#ifdef ORV_DEBUG
#include "CharTestSupport.h"
#include "char/CharClipDriver.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharServoBone.h"
#include "char/CharacterTest.h"
#include "obj/LoadMgr.h"
#include "support/Capture.h"
#include "utl/FilePath.h"
#include "utl/MakeString.h"
#include "render/Group.h"
#include <cmath>

namespace {

class HarnessTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mRoot.reset(new FilePathRootScope(DATA_OUT));
        TheLoadMgr.SetEditMode(true);
        mChar = OwnCharacter("dude");
        mDrv = Make<CharDriver>("main.drv", mChar);
        mSet = new CharClipSet;
        mSet->SetName("clips.pexa", mSet);
        mDrv->SetClips(mSet);
        mA = Clip("a", 0, 4);
        mB = Clip("b", 0, 8);
    }
    void TearDown() override {
        // The driver's hold on the set is its last: letting go deletes it.
        if (mDrv) mDrv->SetClips(nullptr);
        TheLoadMgr.SetEditMode(false);
        mRoot.reset();
        CharTest::TearDown();
    }
    CharClip *Clip(const char *name, float start, float end) {
        CharClipSamples *c = new CharClipSamples;
        c->SetName(name, mSet);
        c->SetRange(start, end, 30);
        return c;
    }
    CharacterTest *T() { return mChar->Test(); }
    void Set(const char *prop, const DataNode &v) {
        DataArray *path = new DataArray(2);
        path->Node(0) = DataNode(Symbol("CharacterTesting"));
        path->Node(1) = DataNode(Symbol(prop));
        mChar->SetProperty(path, v);
        path->Release();
    }
    DataNode Get(const char *prop) {
        DataArray *path = new DataArray(2);
        path->Node(0) = DataNode(Symbol("CharacterTesting"));
        path->Node(1) = DataNode(Symbol(prop));
        DataNode v = *mChar->Property(path, true);
        path->Release();
        return v;
    }
    void Nodes(int n) {
        for (int i = 0; i < n; i++) CharClip::AddNode(mA->GetNodeDesc(mB), 1.0f + i, 0.5f + i);
    }
    std::unique_ptr<FilePathRootScope> mRoot;
    Character *mChar = nullptr;
    CharDriver *mDrv = nullptr;
    CharClipSet *mSet = nullptr;
    CharClip *mA = nullptr, *mB = nullptr;
};

TEST_F(HarnessTest, GameTimeRunsItsOwnBeatAndClicksOnEachWholeBeat) {
    Set("driver", DataNode((Orv::Object *)mDrv));
    Set("clip1", DataNode((Orv::Object *)mA));
    // Clip 1 sets the tempo from its rate; the bench's is asked for after.
    EXPECT_FLOAT_EQ(T()->Bpm(), 1800);
    Set("bpm", DataNode(120.0f));
    struct Step {
        bool metronome;
        float seconds;
        float beat;
        int clicks;
    } steps[] = {{true, 0.5f, 1, 1}, {true, 0.25f, 1.5f, 0}, {true, 0.25f, 2, 1}, {false, 0.5f, 3, 0},
                     // A jump over several beats begins no single one.
                     {true, 1.5f, 6, 0}, {true, 0.5f, 7, 1}};
    for (const Step &s : steps) {
        Set("metronome", DataNode(s.metronome ? 1 : 0));
        float beat = 0, deltaBeat = 0, seconds = s.seconds;
        int before = CharacterTest::sClicks;
        T()->Poll(beat, beat, deltaBeat, seconds);
        EXPECT_FLOAT_EQ(beat, s.beat);
        EXPECT_FLOAT_EQ(deltaBeat, s.seconds * 2);
        // Only a frame that begins exactly one whole beat clicks.
        EXPECT_EQ(CharacterTest::sClicks - before, s.clicks) << s.beat;
    }
    // The first poll played clip 1.
    ASSERT_NE(mDrv->First(), nullptr);
    EXPECT_EQ(mDrv->First()->mClip, mA);
}

TEST_F(HarnessTest, OutsideEditModeOrWithoutADriverThePollLeavesTheTimes) {
    Set("clip1", DataNode((Orv::Object *)mA));
    float beat = 7, deltaBeat = 0.25f, seconds = 0.5f;
    T()->Poll(beat, beat, deltaBeat, seconds);
    EXPECT_FLOAT_EQ(beat, 7);
    // Without a driver clip 1 is dropped.
    EXPECT_EQ(T()->Clip1(), nullptr);
    Set("driver", DataNode((Orv::Object *)mDrv));
    Set("clip1", DataNode((Orv::Object *)mA));
    TheLoadMgr.SetEditMode(false);
    T()->Poll(beat, beat, deltaBeat, seconds);
    EXPECT_FLOAT_EQ(beat, 7);
    EXPECT_EQ(mDrv->First(), nullptr);
}

TEST_F(HarnessTest, ScrubbingBackRestartsTheClips) {
    Set("driver", DataNode((Orv::Object *)mDrv));
    Set("clip1", DataNode((Orv::Object *)mA));
    Set("game_time", DataNode(0));
    float beat = 0, deltaBeat = 0, seconds = 0;
    mChar->SetFrame(2, 1);
    T()->Poll(beat, beat, deltaBeat, seconds);
    EXPECT_FLOAT_EQ(beat, 2);
    CharClipDriver *first = mDrv->First();
    ASSERT_NE(first, nullptr);
    first->mFrame = 2;
    mChar->SetFrame(3, 1);
    T()->Poll(beat, beat, deltaBeat, seconds);
    EXPECT_FLOAT_EQ(deltaBeat, 1);
    EXPECT_FLOAT_EQ(seconds, 1.0f / 30);
    EXPECT_EQ(mDrv->First(), first);
    mChar->SetFrame(1, 1);
    T()->Poll(beat, beat, deltaBeat, seconds);
    // Back in time: clip 1 played anew from its start.
    ASSERT_NE(mDrv->First(), nullptr);
    EXPECT_FLOAT_EQ(mDrv->First()->mFrame, 0);
}

TEST_F(HarnessTest, CyclingTakesEachNodeInTurnAndSyncStartsAgain) {
    Nodes(3);
    Set("driver", DataNode((Orv::Object *)mDrv));
    Set("clip1", DataNode((Orv::Object *)mA));
    Set("clip2", DataNode((Orv::Object *)mB));
    Set("cycle_transition", DataNode(1));
    const float enter[] = {0.5f, 1.5f, 2.5f, 0.5f};
    for (float e : enter) {
        T()->PlayNew();
        ASSERT_EQ(mDrv->First()->mClip, mB);
        EXPECT_FLOAT_EQ(mDrv->First()->mFrame, e);
        EXPECT_FLOAT_EQ(mDrv->First()->mDelay, e + 0.5f);
        mDrv->First()->mBlendFrac = 1;
    }
    T()->Sync();
    T()->PlayNew();
    EXPECT_FLOAT_EQ(mDrv->First()->mFrame, 0.5f);
    // The beat track covers both clips.
    EXPECT_FLOAT_EQ(mChar->StartFrame(), 0);
    EXPECT_FLOAT_EQ(mChar->EndFrame(), 12);
}

TEST_F(HarnessTest, TheTransitionIndexIsBroughtIntoTheNodes) {
    Set("driver", DataNode((Orv::Object *)mDrv));
    Set("clip1", DataNode((Orv::Object *)mA));
    Set("clip2", DataNode((Orv::Object *)mB));
    Set("cycle_transition", DataNode(0));
    struct Case {
        int nodes, index, expect;
    } cases[] = {{2, 5, 1}, {2, 1, 1}, {2, 0, 0}, {0, 3, 0}, {3, -4, 0}};
    for (const Case &c : cases) {
        mA->RemoveNodeDesc(mB);
        Nodes(c.nodes);
        Set("transition", DataNode(c.index));
        EXPECT_EQ(Get("transition").Int(), c.expect) << c.nodes << " " << c.index;
    }
    // Fewer nodes than the index since the last Sync: the play takes the last one.
    mA->RemoveNodeDesc(mB);
    Nodes(3);
    Set("transition", DataNode(2));
    mA->RemoveNodeDesc(mB);
    Nodes(1);
    T()->PlayNew();
    EXPECT_FLOAT_EQ(mDrv->First()->mFrame, 0.5f);
    // Without clip 2 the index is 0.
    Set("clip2", DataNode((Orv::Object *)nullptr));
    EXPECT_EQ(Get("transition").Int(), 0);
}

TEST_F(HarnessTest, TheBeatEditorMovesWrapsShiftsAndStretches) {
    mA->SetRange(0.5f, 4.5f, 30);
    Set("driver", DataNode((Orv::Object *)mDrv));
    Set("clip1", DataNode((Orv::Object *)mA));
    Set("edit_beat_track", DataNode(1));
    ASSERT_NE(T()->GetBeatEditor(), nullptr);
    BeatEditor *e = T()->GetBeatEditor();
    EXPECT_FLOAT_EQ(e->mCurrent, 1);
    struct Case {
        int by;
        float current;
    } moves[] = {{2, 3}, {1, 4}, {1, 1}, {-1, 4}, {-3, 1}};
    for (const Case &m : moves) {
        Set("move", DataNode(m.by));
        EXPECT_FLOAT_EQ(e->mCurrent, m.current) << m.by;
    }
    // At the anchor a stretch only shifts, by n/64.
    Set("stretch", DataNode(16));
    EXPECT_FLOAT_EQ(mA->StartFrame(), 0.25f);
    EXPECT_FLOAT_EQ(mA->EndFrame(), 4.25f);
    EXPECT_FLOAT_EQ(mA->FramesPerSec(), 30);
    Set("restore", DataNode(0));
    EXPECT_FLOAT_EQ(mA->StartFrame(), 0.5f);
    // Away from the anchor it scales the clip about the anchor.
    Set("move", DataNode(2));
    Set("stretch", DataNode(64));
    float scale = 2.0f / 3;
    EXPECT_FLOAT_EQ(mA->EndFrame() - mA->StartFrame(), 4 * scale);
    EXPECT_FLOAT_EQ(mA->StartFrame(), 1 + (0.5f - 1) * scale);
    EXPECT_FLOAT_EQ(mA->FramesPerSec(), 30 * scale);
    EXPECT_TRUE(e->mModified);
    Set("restore", DataNode(0));
    Set("shift", DataNode(0.5f));
    EXPECT_FLOAT_EQ(mA->StartFrame(), 0);
    EXPECT_FLOAT_EQ(mChar->EndFrame(), 4);
    Set("edit_beat_track", DataNode(0));
    EXPECT_EQ(Get("edit_beat_track").Int(), 0);
}

TEST_F(HarnessTest, WithoutClipOneTheEditorsPropertiesChangeNothing) {
    for (const char *p : {"move", "shift", "stretch", "set_anchor", "restore"}) Set(p, DataNode(3));
    T()->SyncBeatTrack();
    T()->Walk();
    EXPECT_EQ(T()->GetBeatEditor(), nullptr);
    EXPECT_FLOAT_EQ(mA->StartFrame(), 0);
    EXPECT_FLOAT_EQ(T()->BeatTrackEnd(), 100);
    NoticeCatcher notices;
    Set("save", DataNode(1));
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("No CharClipSet to save!"), std::string::npos);
}

TEST_F(HarnessTest, TestClipsListsTheSetByNameAfterANullObject) {
    CharClip *c = Clip("B_upper", 0, 1);
    DataArray *msg = DataReadString("(dude test_clips)")->Array(0);
    DataNode r = mChar->Handle(msg, true);
    ASSERT_EQ(r.Type(), kDataArray);
    // Without a driver: only the null object.
    EXPECT_EQ(r.Array()->Size(), 1);
    EXPECT_EQ(r.Array()->Node(0).GetObj(), nullptr);
    Set("driver", DataNode((Orv::Object *)mDrv));
    r = mChar->Handle(msg, true);
    ASSERT_EQ(r.Array()->Size(), 4);
    const char *names[] = {"B_upper", "a", "b"};
    for (int i = 0; i < 3; i++) EXPECT_STREQ(r.Array()->Node(i + 1).GetObj()->Name(), names[i]);
    (void)c;
}

TEST_F(HarnessTest, AddDefaultsMakesTheDriverAndServoOnce) {
    Character *bare = OwnCharacter("bare");
    RndTransformable *hand = Bone("bone_L-hand.trans", bare, Vector3(1, 0, 0));
    Bone("bone_L-foreTwist2.trans", bare, Vector3(0.5f, 0, 0));
    DataArray *msg = DataReadString("(bare add_defaults)")->Array(0);
    bare->Handle(msg, true);
    ASSERT_NE(bare->Driver(), nullptr);
    EXPECT_STREQ(bare->Driver()->Name(), "main.drv");
    ASSERT_NE(bare->BoneServo(), nullptr);
    EXPECT_STREQ(bare->BoneServo()->Name(), "bone.servo");
    // The left forearm's twist, whose bones exist; the right's and the upper arms' are missing.
    Orv::Object *twist = bare->FindObject("foreTwist_L.ik", false);
    ASSERT_NE(twist, nullptr);
    EXPECT_EQ(twist->Property(Symbol("hand"), true)->GetObj(), hand);
    EXPECT_FLOAT_EQ(twist->Property(Symbol("offset"), true)->Float(), 90);
    EXPECT_EQ(bare->FindObject("foreTwist_R.ik", false), nullptr);
    EXPECT_EQ(bare->FindObject("upperTwist_L.ik", false), nullptr);
    // Again: nothing more.
    CharDriver *d = bare->Driver();
    bare->Handle(msg, true);
    EXPECT_EQ(bare->Driver(), d);
}

TEST_F(HarnessTest, TheLoadPoseIsRecordedOnceAndRestored) {
    RndTransformable *b = Bone("bone_a.trans", mChar, Vector3(1, 2, 3));
    Bone("camera.trans", mChar, Vector3(4, 4, 4));
    T()->GrabLoadPose();
    // Its bones and the character itself.
    EXPECT_EQ(T()->LoadPose().size(), 2u);
    Transform moved;
    moved.Reset();
    moved.v.Set(9, 9, 9);
    b->SetLocalXfm(moved);
    T()->GrabLoadPose();
    EXPECT_EQ(T()->LoadPose().size(), 2u);
    Set("restore_pose", DataNode(1));
    EXPECT_EQ(b->LocalXfm().v, Vector3(1, 2, 3));
    // Outside edit mode the pose stays as it is.
    b->SetLocalXfm(moved);
    TheLoadMgr.SetEditMode(false);
    T()->SetLoadPose();
    EXPECT_EQ(b->LocalXfm().v, Vector3(9, 9, 9));
}

TEST_F(HarnessTest, AForcedLevelOfDetailIsClampedToTheLevels) {
    for (int i = 0; i < 3; i++) {
        RndGroup *g = Make<RndGroup>(MakeString("lod%d.grp", i), mChar);
        mChar->Lods().Resize(i + 1);
        mChar->Lods()[i].mScreenSize = 0;
        mChar->Lods()[i].mGroup = g;
    }
    struct Case {
        bool force;
        int lod, drawn;
    } cases[] = {{true, 1, 1}, {true, 7, 2}, {true, -3, 0}, {false, 2, 0}};
    for (const Case &c : cases) {
        Set("force_lod", DataNode(c.force ? 1 : 0));
        Set("lod", DataNode(c.lod));
        mChar->DrawShowing(RndDrawable::kDrawNormal);
        EXPECT_EQ(mChar->CurLod(), c.drawn) << c.force << " " << c.lod;
    }
}

} // namespace
#endif
