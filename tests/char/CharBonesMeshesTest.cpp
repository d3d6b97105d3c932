/*
 * These tests bind named animation channels to the bones of a directory and check the transforms
 * that posing writes. AddBones looks up a bone for each channel and fills the channel's value from
 * the bone's current pose, so bones have to exist before Bind is called. Tests then write values
 * through FindPtr and call PoseMeshes, which carries them into the bones' local transforms.
 * Channels without a bone share one dummy.
 */
#include "CharTestSupport.h"
#include "char/CharBonesMeshes.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "support/Capture.h"
#include <cmath>

namespace {

class CharBonesMeshesTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        TrigTableTerminate();
        TrigTableInitSize(4096);
    }
    // A pose of the channels bound in the main directory.
    CharBonesMeshes *Bind(std::initializer_list<const char *> names) {
        CharBonesMeshes *b = Make<CharBonesMeshes>("pose");
        std::vector<Symbol> v;
        for (const char *n : names) v.push_back(Symbol(n));
        b->AddBones(v);
        return b;
    }
    static bool Near(const Vector3 &a, const Vector3 &b, float e = 1e-3f) {
        return std::fabs(a.x - b.x) < e && std::fabs(a.y - b.y) < e && std::fabs(a.z - b.z) < e;
    }
};

TEST_F(CharBonesMeshesTest, ChannelsBindToTheirBones) {
    // A channel finds its bone by the part of the name before the suffix, whatever the bone's own
    // extension: a.pos reaches a.trans and b.rotz reaches b.mesh.
    RndTransformable *trans = Bone("a.trans", Main(), Vector3(1, 2, 3));
    RndMesh *mesh = Make<RndMesh>("b.mesh");
    CaptureDebug capture;
    CharBonesMeshes *p = Bind({"a.pos", "a.quat", "b.rotz", "c.pos", "c.quat", "bone_facing.pos", "bone_facing.rotz"});
    EXPECT_EQ(p->Mesh(p->FindIndex(Symbol("a.pos"))), trans);
    EXPECT_EQ(p->Mesh(p->FindIndex(Symbol("a.quat"))), trans);
    EXPECT_EQ(p->Mesh(p->FindIndex(Symbol("b.rotz"))), mesh);
    for (const char *n : {"c.pos", "c.quat", "bone_facing.pos", "bone_facing.rotz"}) {
        EXPECT_EQ(p->Mesh(p->FindIndex(Symbol(n))), p->DummyMesh()) << n;
    }
    // The bone_facing channels get the dummy as well but are left out of the notice; it names the
    // two c channels alone.
    EXPECT_EQ(capture.Text(), "NOTIFY: main/pose missing bones for c.pos, c.quat,  attaching dummy.\n");
    // The binding starts from the bones' pose.
    EXPECT_EQ(*(Vector3 *)p->FindPtr(Symbol("a.pos")), Vector3(1, 2, 3));
    EXPECT_EQ(*(Orv::Quat *)p->FindPtr(Symbol("a.quat")), Orv::Quat(0, 0, 0, 1));
    std::list<Orv::Object *> meshes;
    p->StuffMeshes(meshes);
    // The list has an entry per channel, so the shared bone and the dummy are repeated in it.
    EXPECT_EQ(meshes.size(), 7u);
    // A bone deleted or replaced: its channels follow.
    delete mesh;
    EXPECT_EQ(p->Mesh(p->FindIndex(Symbol("b.rotz"))), p->DummyMesh());
    RndTransformable *other = Bone("other.trans", Main(), Vector3(0, 0, 0));
    // One call moves one channel: a.pos goes to the new bone while a.quat stays on the old one
    // until the second call.
    p->Replace(trans, other);
    EXPECT_EQ(p->Mesh(p->FindIndex(Symbol("a.pos"))), other);
    EXPECT_EQ(p->Mesh(p->FindIndex(Symbol("a.quat"))), trans);
    p->Replace(trans, other);
    EXPECT_EQ(p->Mesh(p->FindIndex(Symbol("a.quat"))), other);
    // Posing an unchanged block leaves the bones where they were.
    other->LocalXfm().v.Set(4, 5, 6);
    // Binding again reads the bone's position of (4, 5, 6) into the channels, so posing straight
    // afterwards writes the same values back.
    p->ClearBones();
    std::vector<Symbol> again{Symbol("other.pos"), Symbol("other.quat")};
    p->AddBones(again);
    p->PoseMeshes();
    EXPECT_EQ(other->LocalXfm().v, Vector3(4, 5, 6));
    EXPECT_TRUE(Near(other->LocalXfm().m.x, Vector3(1, 0, 0)));
}

TEST_F(CharBonesMeshesTest, PosingWritesEachTypeScaleLast) {
    RndTransformable *a = Bone("a.trans", Main(), Vector3());
    RndTransformable *b = Bone("b.trans", Main(), Vector3());
    RndTransformable *c = Bone("c.trans", Main(), Vector3());
    CharBonesMeshes *p = Bind({"a.quat", "a.scale", "b.rotz", "c.rotx", "c.roty"});
    *(Orv::Quat *)p->FindPtr(Symbol("a.quat")) = Orv::Quat(0, 0, 0, 2);
    *(Vector3 *)p->FindPtr(Symbol("a.scale")) = Vector3(2, 2, 2);
    *(float *)p->FindPtr(Symbol("b.rotz")) = 1.5707964f;
    *(float *)p->FindPtr(Symbol("c.rotx")) = 0.3f;
    *(float *)p->FindPtr(Symbol("c.roty")) = 1.5707964f;
    p->PoseMeshes();
    // The quaternion was set with length 2; posing normalises it in the block itself, not just in
    // the bone's matrix. Left at that length it would distort the rows that the scale is then
    // applied to.
    EXPECT_EQ(*(Orv::Quat *)p->FindPtr(Symbol("a.quat")), Orv::Quat(0, 0, 0, 1));
    EXPECT_TRUE(Near(a->LocalXfm().m.x, Vector3(2, 0, 0)));
    EXPECT_TRUE(Near(a->LocalXfm().m.z, Vector3(0, 0, 2)));
    // The same scale again: the rows keep their length.
    p->PoseMeshes();
    // The rotation is written afresh before scaling, so a second pose gives rows of length 2 and
    // not 4.
    EXPECT_TRUE(Near(a->LocalXfm().m.y, Vector3(0, 2, 0)));
    // Rows hold the bone's axes: after a quarter turn about z the x axis points along y, and the y
    // axis along negative x.
    EXPECT_TRUE(Near(b->LocalXfm().m.x, Vector3(0, 1, 0)));
    EXPECT_TRUE(Near(b->LocalXfm().m.y, Vector3(-1, 0, 0)));
    EXPECT_TRUE(Near(b->LocalXfm().m.z, Vector3(0, 0, 1)));
    // The last angle written wins: a quarter turn about y.
    EXPECT_TRUE(Near(c->LocalXfm().m.x, Vector3(0, 0, -1)));
    EXPECT_TRUE(Near(c->LocalXfm().m.z, Vector3(1, 0, 0)));
}

TEST_F(CharBonesMeshesTest, DeltasAccumulateAndAreMadeOrthonormalInTurn) {
    RndTransformable *a = Bone("a.trans", Main(), Vector3());
    RndTransformable *b = Bone("b.trans", Main(), Vector3());
    RndTransformable *c = Bone("c.trans", Main(), Vector3());
    CharBonesMeshes *p = Bind({"a.drotx", "b.droty", "c.drotz"});
    EXPECT_EQ(*(float *)p->FindPtr(Symbol("a.drotx")), 0);
    // The channels start at zero and are set once to an eighth turn. PoseMeshes adds them to the
    // bones' rotation at each call, so nothing is rewritten inside the loop.
    for (const char *n : {"a.drotx", "b.droty", "c.drotz"}) *(float *)p->FindPtr(Symbol(n)) = 0.7853982f;
    std::vector<int> cycle;
    for (int i = 0; i < 4; i++) {
        p->PoseMeshes();
        cycle.push_back(p->DeltaCycle());
    }
    // The counter steps by one per pose and wraps after 2, with three delta channels bound.
    EXPECT_EQ(cycle, (std::vector<int>{1, 2, 0, 1}));
    // Four eighth turns each: a half turn about each bone's own axis.
    EXPECT_TRUE(Near(a->LocalXfm().m.y, Vector3(0, -1, 0)));
    EXPECT_TRUE(Near(a->LocalXfm().m.x, Vector3(1, 0, 0)));
    EXPECT_TRUE(Near(b->LocalXfm().m.x, Vector3(-1, 0, 0)));
    EXPECT_TRUE(Near(b->LocalXfm().m.y, Vector3(0, 1, 0)));
    EXPECT_TRUE(Near(c->LocalXfm().m.x, Vector3(-1, 0, 0)));
    EXPECT_TRUE(Near(c->LocalXfm().m.z, Vector3(0, 0, 1)));
}

} // namespace
