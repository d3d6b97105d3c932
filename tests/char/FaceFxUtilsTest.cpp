#include "CharTestSupport.h"
#include "char/CharBone.h"
#include "char/CharBonesMeshes.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/FaceFxUtils.h"
#include "math/Quat.h"
#include "obj/Data.h"
#include "support/Failure.h"
#include <cmath>
#include <list>

using namespace OC3Ent::Face;

namespace {

// A face: a brow that moves, a jaw that opens about x, a lip that moves and turns. The clip
// set's "neutral" holds the rest; "visemes" a frame per viseme.
class FaceFxUtilsTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mSet = new CharClipSet;
        mSet->SetName("face.pexa", mSet);
        Make<CharBone>("bone_brow.trans", mSet)->SetPosition(true);
        Make<CharBone>("bone_jaw.trans", mSet)->SetRotation(CharBones::TYPE_ROTX);
        CharBone *lip = Make<CharBone>("bone_lip.trans", mSet);
        lip->SetPosition(true);
        lip->SetRotation(CharBones::TYPE_QUAT);
        mSet->StuffBones(mChannels);
        std::vector<Symbol> channels(mChannels.begin(), mChannels.end());
        mNeutral = Clip("neutral", 2, channels);
        for (int i = 0; i < 2; i++) Pose(mNeutral, i, 0.05f, Orv::Quat(Vector3(0, 0, 1), 0.2f), 1);
        mVisemes = Clip("visemes", 3, channels);
        for (int i = 0; i < 3; i++) Pose(mVisemes, i, 0.1f * (i + 1), Orv::Quat(Vector3(1, 0, 0), 0.1f * (i + 1)), i + 2);
        mSet->SyncObjects();
        mActor = new FxActor;
    }
    void TearDown() override {
        delete mActor;
        delete mSet;
        CharTest::TearDown();
    }
    CharClipSamples *Clip(const char *name, int samples, const std::vector<Symbol> &channels) {
        CharClipSamples *c = new CharClipSamples;
        c->SetName(name, mSet);
        c->SetRange(0, (float)(samples - 1), 30);
        c->Full().Set(channels, samples, false);
        c->Allocate();
        return c;
    }
    // Sample i: the jaw open by `jaw`, the lip turned by `lip`, brow and lip moved up by `up`.
    static void Pose(CharClipSamples *c, int i, float jaw, const Orv::Quat &lip, float up) {
        CharBonesSamples &s = c->Full();
        char *at = s.RawData() + (size_t)i * s.TotalSize();
        *(float *)(at + s.FindOffset(Symbol("bone_jaw.rotx"))) = jaw;
        *(Orv::Quat *)(at + s.FindOffset(Symbol("bone_lip.quat"))) = lip;
        ((float *)(at + s.FindOffset(Symbol("bone_lip.pos"))))[2] = up;
        ((float *)(at + s.FindOffset(Symbol("bone_brow.pos"))))[2] = 2 * up;
    }
    int IndexOf(const char *channel) {
        CharBonesAlloc block;
        block.AddBones(mChannels);
        return block.FindIndex(Symbol(channel));
    }
    void Setup(const char *visemes = "(aa ee oh)") {
        FaceFxUtils::SetupMasterBoneList(mActor, mSet);
        DataArray *v = DataReadString(visemes);
        FaceFxUtils::SetupFaceGraphPoses(mActor, mSet, v->Array(0), nullptr);
        v->Release();
    }

    CharClipSet *mSet = nullptr;
    std::list<Symbol> mChannels;
    CharClipSamples *mNeutral = nullptr, *mVisemes = nullptr;
    FxActor *mActor = nullptr;
};

TEST_F(FaceFxUtilsTest, TheMasterBoneListPacksEachBonesChannelsInNameOrder) {
    FaceFxUtils::SetupMasterBoneList(mActor, mSet);
    const FxMasterBoneList &list = mActor->GetMasterBoneList();
    // The first clip of the set ("neutral", first by name) gives the rest pose.
    const struct {
        const char *bone;
        const char *first, *second;
    } bones[] = {{"bone_brow", "bone_brow.pos", nullptr},
                 {"bone_jaw", "bone_jaw.rotx", nullptr},
                 {"bone_lip", "bone_lip.pos", "bone_lip.quat"}};
    ASSERT_EQ(list.GetNumRefBones(), 3u);
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(bones[i].bone);
        const FxBone &b = list.GetRefBone(i);
        EXPECT_STREQ(b.GetName().GetAsCstr(), bones[i].bone);
        unsigned packed = (unsigned)list.GetRefBoneClientIndex(i);
        EXPECT_EQ(packed & 0xFFFF, (unsigned)IndexOf(bones[i].first));
        EXPECT_EQ(packed >> 16, bones[i].second ? (unsigned)IndexOf(bones[i].second) : 0xFFFFu);
    }
    // A position only keeps the kit's own rotation; an angle becomes a rotation about its axis.
    EXPECT_FLOAT_EQ(list.GetRefBone(0).GetPos().z, 2);
    EXPECT_FLOAT_EQ(list.GetRefBone(0).GetRot().w, 1);
    // The engine's own turns (its sine table) are what the kit is given.
    Orv::Quat jaw(Vector3(0.05f, 0, 0)), lip(Vector3(0, 0, 1), 0.2f);
    EXPECT_FLOAT_EQ(list.GetRefBone(1).GetRot().x, jaw.x);
    EXPECT_FLOAT_EQ(list.GetRefBone(1).GetRot().w, jaw.w);
    EXPECT_FLOAT_EQ(list.GetRefBone(2).GetPos().z, 1);
    EXPECT_FLOAT_EQ(list.GetRefBone(2).GetRot().z, lip.z);
    EXPECT_FLOAT_EQ(list.GetRefBone(2).GetRot().w, lip.w);
    // Set up again, the list is rebuilt, not added to.
    FaceFxUtils::SetupMasterBoneList(mActor, mSet);
    EXPECT_EQ(list.GetNumRefBones(), 3u);
}

TEST_F(FaceFxUtilsTest, EachVisemeIsABonePoseNodeCarryingItsFrame) {
    // A node of a viseme's name already in the graph is emptied and refilled, not doubled.
    FxBonePoseNode *ee = new FxBonePoseNode;
    ee->SetName(FxName("ee"));
    FxBone stray;
    stray.SetName(FxName("bone_stray"));
    ee->AddBone(stray);
    ASSERT_TRUE(mActor->GetFaceGraph().AddNode(ee));
    Setup();
    const FxFaceGraph &g = mActor->GetFaceGraph();
    EXPECT_EQ(g.GetNumNodes(), 3u);
    EXPECT_EQ(g.FindNode(FxName("ee")), ee);
    const char *names[] = {"aa", "ee", "oh"};
    for (unsigned i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        FxBonePoseNode *n = dynamic_cast<FxBonePoseNode *>(g.FindNode(FxName(names[i])));
        ASSERT_NE(n, nullptr);
        ASSERT_TRUE(n->HasClientValue());
        EXPECT_EQ(n->GetClientValue(), i);
        ASSERT_EQ(n->GetNumBones(), 3u);
        EXPECT_STREQ(n->GetBone(0).GetName().GetAsCstr(), "bone_brow");
        EXPECT_STREQ(n->GetBone(2).GetName().GetAsCstr(), "bone_lip");
    }
    // An adder takes the new nodes instead of the graph.
    struct Adder : IFaceGraphNodeAdder {
        std::vector<FxFaceGraphNode *> nodes;
        void AddNode(FxFaceGraphNode *n) override { nodes.push_back(n); }
    } adder;
    DataArray *v = DataReadString("(mbp aa)");
    FaceFxUtils::SetupFaceGraphPoses(mActor, mSet, v->Array(0), &adder);
    v->Release();
    ASSERT_EQ(adder.nodes.size(), 1u);
    EXPECT_STREQ(adder.nodes[0]->GetName().GetAsCstr(), "mbp");
    EXPECT_EQ(g.GetNumNodes(), 3u);
    delete adder.nodes[0];
}

TEST_F(FaceFxUtilsTest, KitBonesTakeAndGiveEachKindOfChannel) {
    CharBonesAlloc block;
    block.AddBones(std::vector<Symbol>{Symbol("a.pos"), Symbol("a.quat"), Symbol("a.rotx"), Symbol("a.roty"),
                                       Symbol("a.rotz"), Symbol("a.scale")});
    block.Zero();
    ((float *)block.FindPtr(Symbol("a.pos")))[1] = 4;
    *(Orv::Quat *)block.FindPtr(Symbol("a.quat")) = Orv::Quat(0.5f, 0.5f, 0.5f, 0.5f);
    *(float *)block.FindPtr(Symbol("a.rotx")) = 0.3f;
    *(float *)block.FindPtr(Symbol("a.roty")) = 0.4f;
    *(float *)block.FindPtr(Symbol("a.rotz")) = 0.5f;
    FxBone b;
    ASSERT_TRUE(FaceFxUtils::SetFxBone(b, block, Symbol("a.pos")));
    EXPECT_FLOAT_EQ(b.GetPos().y, 4);
    ASSERT_TRUE(FaceFxUtils::SetFxBone(b, block, Symbol("a.quat")));
    EXPECT_FLOAT_EQ(b.GetRot().w, 0.5f);
    // An angle is a rotation about its own axis, the kit's quaternion w first.
    const struct {
        const char *channel;
        float angle;
        int axis;
    } angles[] = {{"a.rotx", 0.3f, 0}, {"a.roty", 0.4f, 1}, {"a.rotz", 0.5f, 2}};
    for (const auto &a : angles) {
        SCOPED_TRACE(a.channel);
        ASSERT_TRUE(FaceFxUtils::SetFxBone(b, block, Symbol(a.channel)));
        const FxQuat &q = b.GetRot();
        Vector3 euler(a.axis == 0 ? a.angle : 0, a.axis == 1 ? a.angle : 0, a.axis == 2 ? a.angle : 0);
        Orv::Quat want(euler);
        float xyz[3] = {q.x, q.y, q.z}, other[3] = {want.x, want.y, want.z};
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(xyz[i], other[i]) << i;
        EXPECT_FLOAT_EQ(q.w, want.w);
        EXPECT_NEAR(xyz[a.axis], std::sin(a.angle / 2), 1e-3);
    }
    // Back from a kit delta: each channel reads its part of the bone.
    FxBone d;
    d.SetPos(FxVec3(1, 2, 3));
    float s = std::sin(0.25f), c = std::cos(0.25f);
    const struct {
        const char *channel;
        FxQuat rot;
        float want[4];
    } back[] = {
        {"a.pos", FxQuat(), {1, 2, 3, 0}},
        {"a.quat", FxQuat(c, s, 0, 0), {s, 0, 0, c}},
        {"a.rotx", FxQuat(c, s, 0, 0), {0.5f}},
        {"a.roty", FxQuat(c, 0, 0, s), {0.5f}},
        {"a.rotz", FxQuat(c, 0, s, 0), {0.5f}},
        // Just past unit length it stays a number.
        {"a.roty", FxQuat(0, 0.71f, 0.71f, 0), {1.5707964f}},
    };
    for (const auto &k : back) {
        SCOPED_TRACE(k.channel);
        d.SetRot(k.rot);
        float v[4] = {0, 0, 0, 0};
        ASSERT_TRUE(FaceFxUtils::SetChannelFromFxBone(Symbol(k.channel), v, d));
        for (int i = 0; i < 4; i++) EXPECT_NEAR(v[i], k.want[i], 1e-5) << i;
    }
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(FaceFxUtils::SetFxBone(b, block, Symbol("a.scale")), "false");
#else
    EXPECT_FALSE(FaceFxUtils::SetFxBone(b, block, Symbol("a.scale")));
#endif
}

TEST_F(FaceFxUtilsTest, AThirdChannelOfABoneIsRefused) {
    // With root motion the set adds bone_facing.pos and .rotz; a bone_facing of its own turns too.
    mSet->SetProperty(Symbol("move_self"), DataNode(1));
    Make<CharBone>("bone_facing.trans", mSet)->SetRotation(CharBones::TYPE_QUAT);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(FaceFxUtils::SetupMasterBoneList(mActor, mSet), "( indexAndBone.first & 0xFFFF0000 ) == 0xFFFF0000");
#else
    // The final build leaves it out: the bone keeps its first two.
    FaceFxUtils::SetupMasterBoneList(mActor, mSet);
    const FxMasterBoneList &list = mActor->GetMasterBoneList();
    bool found = false;
    for (FxSize i = 0; i < list.GetNumRefBones(); i++) {
        if (strcmp(list.GetRefBone(i).GetName().GetAsCstr(), "bone_facing")) continue;
        found = true;
        unsigned packed = (unsigned)list.GetRefBoneClientIndex(i);
        EXPECT_NE(packed >> 16, 0xFFFFu);
        EXPECT_NE(packed >> 16, (unsigned)IndexOf("bone_facing.quat"));
        EXPECT_NE(packed & 0xFFFF, (unsigned)IndexOf("bone_facing.quat"));
    }
    EXPECT_TRUE(found);
#endif
}

TEST_F(FaceFxUtilsTest, SetBonesWeightsTheVisemesOntoTheNeutralPose) {
    // uu has no frame of the visemes; stray is no viseme at all: both are passed over.
    Setup("(aa ee oh uu)");
    FxBonePoseNode *stray = new FxBonePoseNode;
    stray->SetName(FxName("stray"));
    ASSERT_TRUE(mActor->GetFaceGraph().AddNode(stray));
    for (const char *r : {"aa", "ee", "oh", "uu", "stray"}) mActor->AddRegister(FxName(r));
    FxMasterBoneList &list = mActor->GetMasterBoneList();
    list.Link(mActor->GetFaceGraph());
    FxActorInstance *inst = new FxActorInstance(mActor);
    CharBonesMeshes *block = Make<CharBonesMeshes>("pose");
    block->AddBones(std::vector<Symbol>(mChannels.begin(), mChannels.end()));
    // Viseme i opens the jaw by 0.1 (i + 1) and lifts the lip by i + 2, onto the rest's 0.05 and 1.
    const struct {
        float aa, ee;
        float jaw, lip;
    } cases[] = {
        {0, 0, 0.05f, 1},
        {1, 0, 0.15f, 3},
        {0.8f, 0.6f, 0.05f + 0.08f + 0.12f, 1 + 1.6f + 1.8f},
    };
    float t = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.aa + k.ee);
        inst->SetRegister(FxName("aa"), k.aa, RO_Replace, 0);
        inst->SetRegister(FxName("ee"), k.ee, RO_Replace, 0);
        inst->SetRegister(FxName("uu"), 0.5f, RO_Replace, 0);
        inst->SetRegister(FxName("stray"), 0.5f, RO_Replace, 0);
        inst->Tick(t, t);
        t += 1;
        inst->BeginFrame();
        FaceFxUtils::SetBones(list, mSet, *block);
        inst->EndFrame();
        EXPECT_NEAR(*(float *)block->FindPtr(Symbol("bone_jaw.rotx")), k.jaw, 1e-5);
        EXPECT_NEAR(((float *)block->FindPtr(Symbol("bone_lip.pos")))[2], k.lip, 1e-5);
        const Orv::Quat &q = *(const Orv::Quat *)block->FindPtr(Symbol("bone_lip.quat"));
        if (k.aa == 0 && k.ee == 0) {
            // Nothing active: the identity takes the whole weight, leaving the rest's turn.
            Orv::Quat rest(Vector3(0, 0, 1), 0.2f);
            EXPECT_NEAR(q.z, rest.z, 1e-6);
            EXPECT_NEAR(q.w, rest.w, 1e-6);
        } else if (k.ee == 0) {
            // The rest's turn about z after the first viseme's about x.
            Orv::Quat rest(Vector3(0, 0, 1), 0.2f), aa(Vector3(1, 0, 0), 0.1f);
            EXPECT_NEAR(q.x, rest.w * aa.x, 1e-5);
            EXPECT_NEAR(q.w, rest.w * aa.w, 1e-5);
        }
    }
    // Without its neutral clip the set cannot be posed.
    delete mNeutral;
    mSet->SyncObjects();
    inst->Tick(t, t);
    inst->BeginFrame();
    EXPECT_FAILS_WITH(FaceFxUtils::SetBones(list, mSet, *block), "Could not find neutral");
    inst->EndFrame();
    delete inst;
}

} // namespace
