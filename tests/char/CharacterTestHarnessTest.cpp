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
#include "render/Cam.h"
#include "render/Graph.h"
#include "render/Group.h"
#include "render/NullRnd.h"
#include "audio/Sfx.h"
#include "audio/SynthSample.h"
#include "audio/WavCache.h"
#include "obj/DirLoader.h"
#include "obj/DirLoaderPath.h"
#include <fstream>
#include <iterator>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class HarnessTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        // The bench's scene holds the metronome's click, a sound read from its WAV file.
        SynthSample::Init();
        Orv::Object::RegisterFactory(Sfx::StaticClassName(), Sfx::NewObject);
        TheLoadMgr.RegisterFactory("wav", WavFactory);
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
    // The built clip sets load with the game's types of the character classes.
    void UseCharConfig() {
        std::ifstream in(DATA_OUT "/config/char.dta");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t from = text.find("(objects"), to = text.rfind(')');
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos && to > from);
        std::string config = RndTestConfig();
        config.replace(config.find("(objects"), 8, text.substr(from, to - from) + "\n");
        UseConfig(config.c_str());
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
    // The end-of-frame display shows the bench with a driver; one left without any shows none.
    EXPECT_EQ(CharacterTest::sDebugTest, T());
    Character *other = OwnCharacter("other");
    DataArray *read = DataReadString("(CharacterTesting driver)");
    other->SetProperty(read->Array(0), DataNode((Orv::Object *)nullptr));
    read->Release();
    EXPECT_EQ(CharacterTest::sDebugTest, nullptr);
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

// A camera 200 in front of the origin, looking along +y at the character.
RndCam *FrontCam(ObjectDir *dir) {
    RndCam *cam = Orv::Object::New<RndCam>();
    cam->SetName("front.cam", dir);
    cam->SetFrustum(10, 5000, 0.8f);
    Transform x;
    x.Reset();
    x.v.Set(0, -200, 30);
    cam->SetLocalXfm(x);
    cam->Select();
    return cam;
}

TEST_F(HarnessTest, TheSceneDrawingShowsTheShadowTheScreenSizeAndTheSphere) {
    RecordingRnd rnd;
    Rnd *old = TheRnd;
    TheRnd = &rnd;
    // The character stands 5 up: its shadow falls on the plane there.
    Transform at;
    at.Reset();
    at.v.Set(0, 0, 5);
    mChar->SetLocalXfm(at);
    RndTransformable *head = Bone("bone_head.trans", mChar, Vector3(0, 0, 60));
    RndTransformable *hip = Bone("bone_hip.trans", mChar, Vector3(3, 2, 30));
    RndMesh *rigid = Make<RndMesh>("rigid.mesh", mChar);
    rigid->SetTransParent(hip, false);
    TestDraw *probe = Make<TestDraw>("probe", mChar);
    RndGroup *shadow = Make<RndGroup>("shadow.grp", mChar);
    shadow->AddObject(rigid, nullptr);
    shadow->AddObject(probe, nullptr);
    mChar->SetShadow(shadow);
    mChar->SyncObjects();
    mChar->SetSphere(Sphere(Vector3(0, 0, 36), 40));
    RndCam *cam = FrontCam(mChar);

    // Nothing asked: nothing drawn.
    T()->Draw();
    EXPECT_EQ(probe->mDrawn, 0);
    EXPECT_TRUE(rnd.lines.empty());
    EXPECT_TRUE(rnd.texts.empty());

    Set("show_shadow", DataNode(1));
    Set("show_screen_size", DataNode(1));
    Set("show_bounding_sphere", DataNode(1));
    T()->Draw();
    // The shadow: the hip's point carried from the light at (24, 24, 96) through the head's
    // direction onto the floor under the character.
    EXPECT_EQ(probe->mDrawn, 1);
    ShadowBone *sb = dynamic_cast<ShadowBone *>(rigid->TransParent());
    ASSERT_NE(sb, nullptr);
    Vector3 dir = head->WorldXfm().v - Vector3(24, 24, 96);
    Normalize(dir, dir);
    Vector3 hipAt = hip->WorldXfm().v, floor = hipAt + dir * ((5 - hipAt.z) / dir.z), got;
    Multiply(Vector3(0, 0, 0), sb->WorldXfm(), got);
    EXPECT_NEAR(got.x, floor.x, 1e-3f);
    EXPECT_NEAR(got.y, floor.y, 1e-3f);
    EXPECT_NEAR(got.z, 5, 1e-3f);
    // The level and screen size, in white at the head: straight ahead, mid-screen.
    ASSERT_EQ(rnd.texts.size(), 1u);
    EXPECT_EQ(rnd.texts[0].text, std::string(MakeString("lod %d %.3f", mChar->CurLod(), mChar->ComputeScreenSize(cam))));
    EXPECT_GT(mChar->ComputeScreenSize(cam), 0);
    EXPECT_NEAR(rnd.texts[0].pos.x, 320, 0.5f);
    EXPECT_EQ(rnd.texts[0].c.g, 1);
    EXPECT_EQ(rnd.texts[0].c.b, 1);
    // The world sphere in green: every line's ends on it, around (0, 0, 41).
    ASSERT_FALSE(rnd.lines.empty());
    for (const RecordingRnd::L &l : rnd.lines) {
        EXPECT_EQ(l.c.r, 0);
        EXPECT_EQ(l.c.g, 1);
        EXPECT_NEAR(Distance(l.a, Vector3(0, 0, 41)), 40, 1e-2f);
        EXPECT_NEAR(Distance(l.b, Vector3(0, 0, 41)), 40, 1e-2f);
    }
    // The shadow is the editor's only; the rest draws in any mode.
    TheLoadMgr.SetEditMode(false);
    rnd.texts.clear();
    T()->Draw();
    EXPECT_EQ(probe->mDrawn, 1);
    EXPECT_EQ(rnd.texts.size(), 1u);
    TheLoadMgr.SetEditMode(true);
    TheRnd = old;
}

// The footsteps' "B" labels, drawn through a camera that sees the clips' ground.
std::vector<Vector3> LabelsB(RndGraph *graph) {
    RecordingRnd rnd;
    Rnd *old = TheRnd;
    TheRnd = &rnd;
    graph->Draw();
    TheRnd = old;
    std::vector<Vector3> at;
    for (const RecordingRnd::T &t : rnd.texts)
        if (t.text == "B") at.push_back(Vector3(t.pos.x, t.pos.y, 0));
    return at;
}

TEST_F(HarnessTest, AStopClipsFootstepsMarkWhereAWalkBeginsItAndTheOrigin) {
    UseCharConfig();
    ObjectDir *demo = DirLoader::LoadObjects(FilePath(DATA_OUT "/char/demo_char/clips.pexa"), nullptr, nullptr);
    ObjectDir *bench = DirLoader::LoadObjects(FilePath(DATA_OUT "/char/test/tools/clips.pexa"), nullptr, nullptr);
    ASSERT_TRUE(demo && bench);
    FrontCam(mChar);
    RndGraph graph(this);
    const struct {
        ObjectDir *set;
        const char *clip;
        // Besides the steps: a labelled step, the origin's label and its sphere.
        int extra, labels;
    } cases[] = {{demo, "stop_lf_a", 3, 2}, {demo, "stop_rf_a", 3, 2}, {demo, "walk_a", 0, 0},
                 // A stop that stands still has no place a walk would begin it: the origin only.
                 {bench, "stop", 2, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clip);
        CharClip *clip = c.set->Find<CharClip>(c.clip, false);
        ASSERT_NE(clip, nullptr);
        graph.Reset();
        int steps = DrawClipFeet(clip, &graph, 1, false);
        EXPECT_GT(steps, 0);
        EXPECT_EQ(graph.NumDrawables(), steps + c.extra);
        EXPECT_EQ(LabelsB(&graph).size(), (size_t)c.labels);
    }
    graph.Reset();
    delete demo;
    delete bench;
}

TEST_F(HarnessTest, ReloadingSharesASetStillHeldAndReadsAnUnheldOneAgain) {
    // A copy of the bench's clips of this process's own, so that it can go away.
    std::string file = std::string(DATA_OUT) + "/char/test/tools/reload_" + std::to_string(getpid()) + ".pexa";
    {
        std::ifstream in(DATA_OUT "/char/test/tools/clips.pexa", std::ios::binary);
        std::ofstream out(file, std::ios::binary);
        out << in.rdbuf();
        ASSERT_TRUE(in.good() && out.good());
    }
    UseCharConfig();
    SceneRootScope trusted(file.c_str());
    {
        // Held elsewhere too: the reload shares the loaded set.
        ObjDirPtr<CharClipSet> held;
        held.LoadFile(FilePath(file.c_str()), false);
        ASSERT_NE((CharClipSet *)held, nullptr);
        mDrv->SetClips(held);
        mSet = nullptr;
        Set("driver", DataNode((Orv::Object *)mDrv));
        Set("clip1", DataNode(held->FindObject("sway_a", false)));
        Set("clip2", DataNode(held->FindObject("sway_b", false)));
        ASSERT_NE(T()->Clip2(), nullptr);
        Set("reload_clips", DataNode(1));
        EXPECT_EQ(mDrv->Clips(), (CharClipSet *)held);
        EXPECT_EQ(T()->Clip1(), held->FindObject("sway_a", false));
        EXPECT_EQ(T()->Clip2(), held->FindObject("sway_b", false));
    }
    // Held by the driver alone: letting go frees it, and the file is read afresh.
    Set("reload_clips", DataNode(1));
    ASSERT_NE(mDrv->Clips(), nullptr);
    ASSERT_NE(T()->Clip1(), nullptr);
    ASSERT_NE(T()->Clip2(), nullptr);
    EXPECT_STREQ(T()->Clip1()->Name(), "sway_a");
    EXPECT_STREQ(T()->Clip2()->Name(), "sway_b");
    EXPECT_EQ(T()->Clip1()->GetCharClipSet(), mDrv->Clips());
    // The file gone: said, no set, and neither clip.
    unlink(file.c_str());
    NoticeCatcher notices;
    Set("reload_clips", DataNode(1));
    EXPECT_EQ(mDrv->Clips(), nullptr);
    EXPECT_EQ(T()->Clip1(), nullptr);
    EXPECT_EQ(T()->Clip2(), nullptr);
    bool said = false;
    for (const std::string &n : notices.Notices()) said |= n.find("Couldn't load " + file) != std::string::npos;
    EXPECT_TRUE(said);
}

} // namespace
#endif
