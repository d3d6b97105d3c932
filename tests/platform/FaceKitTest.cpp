// The facial kit stand-in: its files refused where they are bad, the tick's curves, registers,
// links, clamps and order, play, stop and end, calls out of order, and every block given back.
#include "platform/facekit/FaceFx.h"
#include "platform/facekit/FaceFxControl.h"
#include "platform/facekit/FaceFxFiles.h"
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace OC3Ent::Face;

namespace {

// The fault handler is a plain function with no user pointer, so the texts go to a global. Each is
// copied into a string, and SetUp empties the list.
std::vector<std::string> gFaults;
void RecordFault(const char *text) { gFaults.push_back(text); }

// jaw and smile poses, a lip combiner that feeds the jaw, and a tilt register that feeds the
// smile through the lip: listed after what they feed, so only the links give the order.
FkGraphDesc SmallGraph() {
    FkGraphDesc g;
    // A node is its kind, name, minimum, maximum and bones; kind 1 is a bone pose and kind 0 a
    // combiner, as the dump test shows.
    g.nodes = {{1, "jaw", 0, 1, {{"bone_jaw", {0, 0, 1}, {1, 0, 0, 0}}}},
               {1, "smile", 0, 1, {}},
               {0, "lip", -1, 1, {}},
               {0, "tilt", -1, 1, {}}};
    // A link is from, to, slope and offset: the lip gets 2 * tilt, and the jaw gets 0.5 * lip +
    // 0.25. Even with the lip at 0, the offset opens the jaw by 0.25.
    g.links = {{"lip", "jaw", 0.5f, 0.25f}, {"tilt", "lip", 2, 0}};
    return g;
}

FkAnimDesc SmallAnim() {
    FkAnimDesc a;
    a.name = "song";
    a.start = 1;
    a.end = 3;
    // The second field is the interpolation: 1 is linear, so the jaw is 0.5 at time 1.5, and 0
    // holds a key's value until the next key. The curve "nobody" names a node that the graph
    // lacks, and ticks have to pass over it.
    a.curves = {{"jaw", 1, {{1, 0}, {2, 1}}}, {"smile", 0, {{1, 0.2f}, {2, 0.6f}}}, {"nobody", 1, {{1, 1}}}};
    return a;
}

// Lowest byte first, whatever the host's byte order: 2 becomes the bytes 2, 0, 0, 0.
std::string Le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; i++) s += (char)(v >> (8 * i) & 0xFF);
    return s;
}

// A file with a correct 12-byte header of magic, version and payload length, so that a bad payload
// gets past the header checks and reaches the check it is meant for.
std::string File(const char magic[4], const std::string &payload) {
    return std::string(magic, 4) + Le32(kFkVersion) + Le32((uint32_t)payload.size()) + payload;
}

class FaceKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        gFaults.clear();
        // The reset takes the kit back to before its start-up, so FxSDKStartup has to follow it.
        // The handler goes in between, so that a fault during start-up is recorded too.
        FaceFxReset();
        mOldHandler = FaceFxSetFaultHandler(RecordFault);
        FxSDKStartup();
    }
    void TearDown() override { FaceFxSetFaultHandler(mOldHandler); }

    // An archive over the bytes, as the lip-sync servo opens one.
    static std::unique_ptr<FxArchive> Open(const std::string &bytes) {
        // Where a caller passes a temporary string, its bytes last to the end of the full
        // expression, which covers the Serialize call made on the archive there.
        FxArchiveStoreMemory *store = FxArchiveStoreMemory::Create((const FxByte *)bytes.data(), bytes.size());
        return std::unique_ptr<FxArchive>(new FxArchive(store, FxArchive::AM_Load));
    }

    // An actor of the small graph with the jaw's reference bone linked, and an instance playing
    // the small animation.
    void Build() {
        // The order matters: Link works on the graph's poses and the list's reference bones, so
        // both must be in place before it, and the animation must be added before Play can find
        // it. A failed assertion here leaves just this helper, not the test that called it.
        mActor = new FxActor;
        mActor->GetFaceGraph().Serialize(*Open(FkWriteGraph(SmallGraph())));
        FxBone bone;
        bone.SetName(FxName("bone_jaw"));
        mActor->GetMasterBoneList().AddRefBone(bone);
        mActor->AddRegister(FxName("tilt"));
        // "smile" is a register as well as a node with a curve, which lets a test combine the two;
        // "tilt" has no curve or link of its own.
        mActor->AddRegister(FxName("smile"));
        mActor->GetMasterBoneList().Link(mActor->GetFaceGraph());
        FxAnim anim;
        anim.Serialize(*Open(FkWriteAnim(SmallAnim())));
        mActor->AddAnim(FxAnimGroup::Default, anim);
        mInst = new FxActorInstance(mActor);
        ASSERT_TRUE(mInst->GetAnimPlayer().Play(FxName("song"), FxAnimGroup::Default));
    }
    void Free() {
        // The instance was built on the actor, so it goes first.
        delete mInst;
        delete mActor;
        mInst = nullptr;
        mActor = nullptr;
    }
    // The node must exist, since the result of FindNode is used without a check.
    float Value(const char *node) { return mActor->GetFaceGraph().FindNode(FxName(node))->GetValue(); }
    std::vector<std::pair<std::string, float>> Active() {
        FxArray<FxMasterBoneList::ActivePose> poses;
        // Poses can be asked for only between BeginFrame and EndFrame. Names and weights are
        // copied out, so the result stays valid after later ticks and after Free.
        mInst->BeginFrame();
        mActor->GetMasterBoneList().GetActivePoses(poses);
        mInst->EndFrame();
        std::vector<std::pair<std::string, float>> out;
        for (const auto &p : poses) out.push_back({p.node->GetName().GetAsCstr(), p.weight});
        return out;
    }

    FaceFxFaultFunc *mOldHandler = nullptr;
    FxActor *mActor = nullptr;
    FxActorInstance *mInst = nullptr;
};

TEST_F(FaceKitTest, FilesReadBackAsWrittenAndDumpInTheirLines) {
    std::string err;
    FkGraphDesc g;
    std::string bytes = FkWriteGraph(SmallGraph());
    ASSERT_TRUE(FkReadGraph((const uint8_t *)bytes.data(), bytes.size(), g, err)) << err;
    EXPECT_EQ(FkDumpGraph(g), "graph nodes 4 links 2\n"
                              "node 0 bone_pose jaw 0 1\n"
                              "node 1 bone_pose smile 0 1\n"
                              "node 2 combiner lip -1 1\n"
                              "node 3 combiner tilt -1 1\n"
                              "link lip jaw 0.5 0.25\n"
                              "link tilt lip 2 0\n");
    // The dump leaves the bones out, so they are checked in the description itself.
    ASSERT_EQ(g.nodes[0].bones.size(), 1u);
    EXPECT_EQ(g.nodes[0].bones[0].name, "bone_jaw");
    EXPECT_EQ(g.nodes[0].bones[0].pos[2], 1);
    FkAnimDesc a;
    bytes = FkWriteAnim(SmallAnim());
    ASSERT_TRUE(FkReadAnim((const uint8_t *)bytes.data(), bytes.size(), a, err)) << err;
    // rfind with position 0 finds the text at the very start or not at all, so this tests a
    // prefix; the third curve follows it.
    EXPECT_EQ(FkDumpAnim(a).rfind("anim song 1 3 curves 3\ncurve jaw linear keys 2\nkey 1 0\nkey 2 1\n", 0), 0u);
    EXPECT_NE(FkDumpAnim(a).find("curve smile hold keys 2\nkey 1 0.2\nkey 2 0.6\n"), std::string::npos);
}

TEST_F(FaceKitTest, BadFilesMakeTheArchiveInvalid) {
    // Starts from the good graph and breaks one thing. The writer puts out a bad description as it
    // stands, so the refusal has to come from the reader.
    auto graph = [](std::function<void(FkGraphDesc &)> edit) {
        FkGraphDesc g = SmallGraph();
        edit(g);
        return FkWriteGraph(g);
    };
    auto anim = [](std::function<void(FkAnimDesc &)> edit) {
        FkAnimDesc a = SmallAnim();
        edit(a);
        return FkWriteAnim(a);
    };
    std::string good = FkWriteGraph(SmallGraph());
    std::string nan = graph([](FkGraphDesc &g) { g.links[0].slope = NAN; });
    // Bytes 4 to 7 of a file are its version, so the "version" case swaps just those. "cut" and
    // "longer" change the size but not the length in the header. In "name past the payload" one
    // node claims a name of 99 bytes while 12 follow. The "cycle" case adds jaw to tilt, which
    // closes the ring tilt, lip, jaw.
    const struct {
        const char *what;
        std::string bytes;
        const char *error;
    } cases[] = {
        {"empty", "", "no \"FKGF\" or \"FKAN\" header"},
        {"bad magic", "FKGX" + good.substr(4), "no \"FKGF\" or \"FKAN\" header"},
        {"version", good.substr(0, 4) + Le32(2) + good.substr(8), "face graph version 2 is not 1"},
        {"cut", good.substr(0, good.size() - 1), "payload length"},
        {"longer", good + "x", "payload length"},
        {"bytes after the links", File(kFkGraphMagic, Le32(0) + Le32(0) + "x"), "1 bytes follow the links"},
        {"node count past the payload", File(kFkGraphMagic, Le32(1000000)), "node count 1000000 runs past"},
        {"name past the payload", File(kFkGraphMagic, Le32(1) + std::string(1, '\0') + Le32(99) + std::string(12, 'a')),
         "node name of 99 bytes runs past"},
        {"kind", graph([](FkGraphDesc &g) { g.nodes[2].kind = 7; }), "node 2 has the kind 7"},
        {"no name", graph([](FkGraphDesc &g) { g.nodes[1].name = ""; }), "node 1 has no name"},
        {"name with a space", graph([](FkGraphDesc &g) { g.nodes[1].name = "a b"; }), "node 1 has no name, or one"},
        {"repeated name", graph([](FkGraphDesc &g) { g.nodes[1].name = "jaw"; }), "node 1 \"jaw\" repeats a name"},
        {"minimum above maximum", graph([](FkGraphDesc &g) { g.nodes[2].min = 2; }), "minimum 2 above its maximum 1"},
        {"unknown node", graph([](FkGraphDesc &g) { g.links[1].from = "neck"; }), "unknown node \"neck\""},
        {"link to itself", graph([](FkGraphDesc &g) { g.links[1].to = "tilt"; }), "joins \"tilt\" to itself"},
        {"cycle", graph([](FkGraphDesc &g) { g.links.push_back({"jaw", "tilt", 1, 0}); }), "the links form a cycle"},
        {"not a number", nan, "link slope is not a finite number"},
        {"falling key", anim([](FkAnimDesc &a) { a.curves[0].keys[1].time = 0.5f; }), "key 1 at 0.5 falls before"},
        {"interpolation", anim([](FkAnimDesc &a) { a.curves[1].interp = 2; }), "has the interpolation 2"},
        {"start after end", anim([](FkAnimDesc &a) { a.start = 4; }), "starts at 4, after its end 3"},
        {"curve count past the payload", File(kFkAnimMagic, Le32(1) + "a" + std::string(8, '\0') + Le32(5)),
         "curve count 5 runs past"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto arc = Open(c.bytes);
        EXPECT_FALSE(arc->IsValid());
        // A part of the message is enough, as some messages say more than the table quotes.
        EXPECT_NE(std::string(arc->GetError()).find(c.error), std::string::npos) << arc->GetError();
        // A refused file builds nothing: the graph and the animation stay empty.
        FxActor actor;
        actor.GetFaceGraph().Serialize(*arc);
        EXPECT_EQ(actor.GetFaceGraph().GetNumNodes(), 0u);
        FxAnim a;
        a.Serialize(*arc);
        EXPECT_EQ(a.GetNumCurves(), 0u);
        EXPECT_TRUE(a.GetName().IsNull());
    }
    // A bad file is reported through IsValid and GetError, never through the fault handler, even
    // when it is serialized from.
    EXPECT_TRUE(gFaults.empty());
}

TEST_F(FaceKitTest, TickSumsCurvesThenLinksInOrderThenRegistersThenClamps) {
    Build();
    const struct {
        float t;
        float tilt;
        FxRegisterOp op;
        float jaw, smile, lip;
    } cases[] = {
        // jaw = curve + 0.5 lip + 0.25; lip = 2 tilt, clamped to [-1, 1]; smile's curve holds.
        {1.5f, 0, RO_Replace, 0.5f + 0.25f, 0.2f, 0},
        {1.5f, 0.25f, RO_Replace, 0.5f + 0.25f + 0.25f, 0.2f, 0.5f},
        {1.25f, 2, RO_Replace, 1, 0.2f, 1},
        {2.5f, -0.5f, RO_Replace, 0.5f * 0 + 1 - 0.5f + 0.25f, 0.6f, -1},
        {2.0f, 0.1f, RO_Add, 1, 0.6f, 0.2f},
    };
    // The cases share one instance, and their times go back as well as forward: a tick takes the
    // time it is given and adds nothing up.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.t);
        // RO_Add works on the node's own sum for the tick, not on the register's last value. In
        // the last case tilt is 0 + 0.1, which makes the lip 0.2, although the case before had set
        // -0.5.
        ASSERT_TRUE(mInst->SetRegister(FxName("tilt"), c.tilt, c.op, 0));
        mInst->Tick(0, c.t);
        EXPECT_FLOAT_EQ(Value("lip"), c.lip);
        // The table holds the jaw's sum before its clamp where that is handier, so the maximum is
        // applied here.
        EXPECT_FLOAT_EQ(Value("jaw"), std::min(1.0f, c.jaw));
        EXPECT_FLOAT_EQ(Value("smile"), c.smile);
    }
    // A register keeps its value: multiplying the smile's curve tick after tick by the same 0.5.
    ASSERT_TRUE(mInst->SetRegister(FxName("smile"), 0.5f, RO_Multiply, 0));
    for (int i = 0; i < 2; i++) {
        mInst->Tick(0, 2.0f);
        // The curve gives 0.6, and half of it is 0.3 on both ticks. Were the node's last value
        // carried over, the second tick would give 0.15.
        EXPECT_FLOAT_EQ(Value("smile"), 0.3f);
    }
    ASSERT_TRUE(mInst->SetRegister(FxName("smile"), 5, RO_Replace, 0));
    mInst->Tick(0, 2.0f);
    // The register's 5 comes out as 1, so the clamp follows the registers.
    EXPECT_FLOAT_EQ(Value("smile"), 1);
    // Only registered names and the three operations take.
    EXPECT_FALSE(mInst->SetRegister(FxName("lip"), 1, RO_Replace, 0));
    EXPECT_FALSE(mInst->SetRegister(FxName("tilt"), 1, (FxRegisterOp)5, 0));
    Free();
}

TEST_F(FaceKitTest, ALinkSumThatIsNoNumberClampsToTheMinimum) {
    FkGraphDesc g;
    // Sources held at 2, whose slopes run past the largest float each way: infinity less
    // infinity.
    g.nodes = {{0, "up", 2, 2, {}}, {0, "down", 2, 2, {}}, {1, "pose", 0.125f, 1, {}}};
    g.links = {{"up", "pose", 3e38f, 0}, {"down", "pose", -3e38f, 0}};
    FxActor actor;
    actor.GetFaceGraph().Serialize(*Open(FkWriteGraph(g)));
    FxActorInstance inst(&actor);
    inst.Tick(0, 0);
    EXPECT_EQ(actor.GetFaceGraph().FindNode(FxName("pose"))->GetValue(), 0.125f);
}

TEST_F(FaceKitTest, ActivePosesAreTheLinkedPosesNotAtZeroInNodeOrder) {
    Build();
    mInst->Tick(0, 1.0f);
    // At the start the jaw's curve is 0 but its link's offset opens it; the smile holds 0.2.
    EXPECT_EQ(Active(), (std::vector<std::pair<std::string, float>>{{"jaw", 0.25f}, {"smile", 0.2f}}));
    // The lip becomes 2 * -0.25 = -0.5, and the jaw 0.5 * -0.5 + 0.25 = 0, exactly zero; the smile
    // is replaced by 0. With both poses at zero none is active.
    mInst->SetRegister(FxName("tilt"), -0.25f, RO_Replace, 0);
    mInst->SetRegister(FxName("smile"), 0, RO_Replace, 0);
    mInst->Tick(0, 1.0f);
    EXPECT_TRUE(Active().empty());
    // A pose added after Link is no active pose.
    FxBonePoseNode *late = new FxBonePoseNode;
    late->SetName(FxName("late"));
    ASSERT_TRUE(mActor->GetFaceGraph().AddNode(late));
    mActor->AddRegister(FxName("late"));
    mInst->SetRegister(FxName("late"), 1, RO_Replace, 0);
    mInst->Tick(0, 1.0f);
    EXPECT_FLOAT_EQ(Value("late"), 1);
    // The node has the value 1 and is still left out, because the list knows the poses it found at
    // Link.
    EXPECT_TRUE(Active().empty());
    Free();
}

TEST_F(FaceKitTest, PlayStopAndEnd) {
    Build();
    FxAnimPlayer &player = mInst->GetAnimPlayer();
    EXPECT_TRUE(player.IsPlaying());
    mInst->Tick(0, 3.0f);
    // The end time itself still belongs to the animation, and after its last key at 2 the jaw's
    // curve keeps the value 1.
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_FLOAT_EQ(Value("jaw"), 1);
    // Past its end the animation stops and its curves no longer count.
    mInst->Tick(0, 3.01f);
    EXPECT_FALSE(player.IsPlaying());
    // With the curve gone, the link's offset is what remains.
    EXPECT_FLOAT_EQ(Value("jaw"), 0.25f);
    EXPECT_TRUE(player.Play(FxName("song"), FxAnimGroup::Default));
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.Play(FxName("other"), FxAnimGroup::Default));
    EXPECT_FALSE(player.Play(FxName("song"), FxName("Other group")));
    EXPECT_FALSE(player.IsPlaying());
    // An animation added again under its name replaces the one an instance plays.
    EXPECT_TRUE(player.Play(FxName("song"), FxAnimGroup::Default));
    FkAnimDesc longer = SmallAnim();
    longer.end = 10;
    FxAnim anim;
    anim.Serialize(*Open(FkWriteAnim(longer)));
    mActor->AddAnim(FxAnimGroup::Default, anim);
    EXPECT_EQ(mActor->GetNumAnims(), 1u);
    // Time 5 lies past the old end of 3 but before the new end of 10, so playing on proves that
    // the instance uses the replacement without a new call to Play.
    mInst->Tick(0, 5);
    EXPECT_TRUE(player.IsPlaying());
    Free();
}

TEST_F(FaceKitTest, MasterBoneListKeepsBonesInCallOrderAndClientIndicesExactly) {
    FxMasterBoneList list;
    for (const char *name : {"bone_lip", "bone_jaw"}) {
        FxBone b;
        b.SetName(FxName(name));
        b.SetPos(FxVec3(1, 2, 3));
        list.AddRefBone(b);
        // The index can be set only after the bone is added, as it goes by position. The value has
        // its top bit set, so any narrowing or range check on the way would change it.
        list.SetRefBoneClientIndex(list.GetNumRefBones() - 1, (FxInt32)0xFFFF0003u);
    }
    ASSERT_EQ(list.GetNumRefBones(), 2u);
    EXPECT_STREQ(list.GetRefBone(1).GetName().GetAsCstr(), "bone_jaw");
    // The rotation was never set, so a new bone starts with w at 1.
    EXPECT_EQ(list.GetRefBone(1).GetRot().w, 1);
    EXPECT_EQ((uint32_t)list.GetRefBoneClientIndex(1), 0xFFFF0003u);
    list.Clear();
    EXPECT_EQ(list.GetNumRefBones(), 0u);
    // Names compare by their text.
    EXPECT_EQ(FxName("bone_jaw"), FxName(FxString("bone_jaw")));
    EXPECT_NE(FxName("bone_jaw"), FxName::NullName);
    EXPECT_STREQ(FxName("bone_jaw").GetAsString().GetData(), "bone_jaw");
}

TEST_F(FaceKitTest, CallsOutOfOrderFailNamingThem) {
    Build();
    FxArray<FxMasterBoneList::ActivePose> poses;
    FxMasterBoneList unlinked;
    FxBonePoseNode node;
    // The calls run in table order on the same actor. The case that clears the graph has to stay
    // last, since the others would find no nodes after it. A case that opens a frame also closes
    // it, and one EndFrame is enough after the doubled BeginFrame.
    const struct {
        const char *fault;
        std::function<void()> call;
    } cases[] = {
        {"FaceFX: FxMasterBoneList::GetActivePoses: outside an instance's frame",
         [&] { mActor->GetMasterBoneList().GetActivePoses(poses); }},
        {"FaceFX: FxMasterBoneList::GetActivePoses: the list was never linked", [&] {
             mInst->BeginFrame();
             unlinked.GetActivePoses(poses);
             mInst->EndFrame();
         }},
        {"FaceFX: FxActorInstance::BeginFrame: the frame was begun already", [&] {
             mInst->BeginFrame();
             mInst->BeginFrame();
             mInst->EndFrame();
         }},
        {"FaceFX: FxActorInstance::EndFrame: no frame was begun", [&] { mInst->EndFrame(); }},
        {"FaceFX: FxActorInstance::Tick: inside a frame", [&] {
             mInst->BeginFrame();
             mInst->Tick(0, 1);
             mInst->EndFrame();
         }},
        {"FaceFX: FxMasterBoneList::SetRefBoneClientIndex: reference bone 5 of 1",
         [&] { mActor->GetMasterBoneList().SetRefBoneClientIndex(5, 1); }},
        {"FaceFX: FxBonePoseNode::RemoveBone: bone 0 of 0", [&] { node.RemoveBone(0); }},
        {"FaceFX: FxMasterBoneList::GetActivePoses: the face graph lost its nodes after Link", [&] {
             mActor->GetFaceGraph().Clear();
             mInst->BeginFrame();
             mActor->GetMasterBoneList().GetActivePoses(poses);
             mInst->EndFrame();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        gFaults.clear();
        c.call();
        // Exactly one fault for each case: the calls around the wrong one must pass without
        // complaint.
        ASSERT_EQ(gFaults.size(), 1u);
        EXPECT_EQ(gFaults[0].compare(0, strlen(c.fault), c.fault), 0) << gFaults[0];
    }
    EXPECT_TRUE(poses.empty());
    Free();

    // Before its start-up every call fails, counted.
    FaceFxReset();
    gFaults.clear();
    FxActor *early = new FxActor;
    delete early;
    // The new and the delete count as one call each.
    EXPECT_EQ(FaceFxRecorded().callsBeforeStartup, 2);
    ASSERT_FALSE(gFaults.empty());
    EXPECT_EQ(gFaults[0], "FaceFX: FxAllocate: called before FxSDKStartup");
    // Started again because the list, the node and the array declared above are destroyed after
    // this line.
    FxSDKStartup();
}

TEST_F(FaceKitTest, EveryBlockComesBackWhenTheActorAndInstanceGo) {
    // The kit may hold blocks of its own after start-up, so the counts are compared with a
    // baseline and not with zero.
    long before = FaceFxRecorded().LiveBlocks();
    size_t bytes = FaceFxRecorded().liveBytes;
    Build();
    EXPECT_GT(FaceFxRecorded().LiveBlocks(), before);
    for (int i = 0; i < 3; i++) {
        mInst->Tick(0, 1.5f);
        Active();
    }
    FxString s("text");
    FxString copy = s;
    copy = FxString("other");
    Free();
    // The two strings hold different texts by now, so each accounts for one block; the actor and
    // the instance have left none.
    EXPECT_EQ(FaceFxRecorded().LiveBlocks(), before + 2);
    // An empty string holds no block, so assigning one gives the old text's block back.
    s = FxString();
    copy = FxString();
    EXPECT_EQ(FaceFxRecorded().LiveBlocks(), before);
    EXPECT_EQ(FaceFxRecorded().liveBytes, bytes);
    // A second node of a name already taken is refused and freed.
    {
        // The inner scope destroys the graph, and with it the node it accepted, before the last
        // count. The refused node must not be deleted here, since AddNode has freed it already.
        FxFaceGraph graph;
        FxCombinerNode *a = new FxCombinerNode, *b = new FxCombinerNode;
        a->SetName(FxName("n"));
        b->SetName(FxName("n"));
        EXPECT_TRUE(graph.AddNode(a));
        EXPECT_FALSE(graph.AddNode(b));
        EXPECT_EQ(graph.GetNumNodes(), 1u);
    }
    EXPECT_EQ(FaceFxRecorded().LiveBlocks(), before);
}

} // namespace
