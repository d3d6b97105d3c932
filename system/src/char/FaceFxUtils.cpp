/*
 * Turns the first clip of a clip set into the kit's reference skeleton and its viseme bone poses,
 * and later mixes the visemes the kit reports as active back into a character's bone block.
 * SetupMasterBoneList has to run before SetupFaceGraphPoses, which reads the channel indices
 * packed into the reference bones. SetupFaceGraphPoses stores a viseme's frame number as its
 * node's client value, and SetBones reads that number back to find the frame to add. The per-frame
 * path therefore uses node numbers and weights, not the kit bones' transforms.
 */
#include "char/FaceFxUtils.h"
#include "char/CharBones.h"
#include "char/CharBonesMeshes.h"
#include "char/CharClip.h"
#include "char/CharClipSet.h"
#include "math/Quat.h"
#include "math/Rot.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "render/Trans.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <string>

using namespace OC3Ent::Face;

int FaceFxUtils::sInFaceFxStudio = 0;

namespace {

const unsigned kNone = 0xFFFF;

// A debug assertion; the final build leaves out what fails it and goes on.
#define Expect(cond, msg) ((cond) ? true : (ORV_ASSERT_MSG(false, msg), false))

// A channel's bone: its name up to the first dot.
std::string BoneName(Symbol channel) {
    // Both jaw.pos and jaw.quat give jaw, which is how two channels meet in one kit bone. A name
    // without a dot is used whole.
    const char *s = channel.Str();
    const char *dot = strchr(s, '.');
    return dot ? std::string(s, dot - s) : std::string(s);
}

// The kinds of channel a kit bone holds: a position and a rotation.
bool KitChannel(CharBones::Type t) { return t == CharBones::TYPE_POS || (t >= CharBones::TYPE_QUAT && t <= CharBones::TYPE_ROTZ); }

// The first clip of the set, the one whose frames are the visemes.
CharClip *VisemeClip(CharClipSet *clips) {
    if (!Expect(clips && !clips->Clips().empty(), "visemeClips->Clips().size() != 0")) return nullptr;
    CharClip *clip = clips->Clips()[0];
    if (!Expect(clip, "visemeClip")) return nullptr;
    return clip;
}

// Copies the bytes instead of casting the pointer, so p need not be aligned for a float.
float ReadFloat(const void *p) {
    float f;
    memcpy(&f, p, sizeof(f));
    return f;
}

} // namespace

// The type in the channel's name decides how the bytes at FindPtr are read. In a compressed block
// a rotation is made of 16-bit integers scaled by a unit, while a position is read as three floats
// either way.
bool FaceFxUtils::SetFxBone(FxBone &bone, const CharBones &block, Symbol channel) {
    const char *p = (const char *)block.FindPtr(channel);
    if (!p) return false;
    bool packed = block.Compression() != 0;
    switch (CharBones::FindType(channel.Str())) {
    case CharBones::TYPE_POS:
        bone.SetPos(FxVec3(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8)));
        return true;
    case CharBones::TYPE_QUAT: {
        float q[4];
        for (int i = 0; i < 4; i++) {
            if (packed) {
                short s;
                memcpy(&s, p + 2 * i, 2);
                q[i] = s * CharBones::kQuatUnit;
            } else {
                q[i] = ReadFloat(p + 4 * i);
            }
        }
        // The block holds a quaternion as x, y, z, w, but FxQuat takes w first.
        bone.SetRot(FxQuat(q[3], q[0], q[1], q[2]));
        return true;
    }
    case CharBones::TYPE_ROTX:
    case CharBones::TYPE_ROTY:
    case CharBones::TYPE_ROTZ: {
        float a;
        if (packed) {
            short s;
            memcpy(&s, p, 2);
            a = s * CharBones::kAngleUnit;
        } else {
            a = ReadFloat(p);
        }
        int axis = CharBones::FindType(channel.Str()) - CharBones::TYPE_ROTX;
        Vector3 euler(axis == 0 ? a : 0, axis == 1 ? a : 0, axis == 2 ? a : 0);
        Orv::Quat q;
        q.Set(euler);
        bone.SetRot(FxQuat(q.w, q.x, q.y, q.z));
        return true;
    }
    default:
        ORV_ASSERT_MSG(false, "false");
        return false;
    }
}

// The value is written as plain floats, so the buffer needs room for three for a position, four
// for a quaternion and one for a single angle.
bool FaceFxUtils::SetChannelFromFxBone(Symbol channel, void *value, const FxBone &delta) {
    float *v = (float *)value;
    const FxVec3 &p = delta.GetPos();
    const FxQuat &q = delta.GetRot();
    float w = q.w, x = q.x, y = q.y, z = q.z;
    switch (CharBones::FindType(channel.Str())) {
    case CharBones::TYPE_POS:
        v[0] = p.x;
        v[1] = p.y;
        v[2] = p.z;
        return true;
    case CharBones::TYPE_QUAT:
        v[0] = x;
        v[1] = y;
        v[2] = z;
        v[3] = w;
        return true;
    // A quarter turn about x has w = x = 0.7071 and y = z = 0, so this becomes atan2f(1, 0), about
    // 1.571 radians.
    case CharBones::TYPE_ROTX:
        *v = atan2f(2 * (w * x - y * z), 1 - 2 * (x * x + z * z));
        return true;
    case CharBones::TYPE_ROTY:
        // A rotation a little off unit length stays a number.
        *v = asinf(std::max(-1.0f, std::min(1.0f, 2 * (x * y + z * w))));
        return true;
    case CharBones::TYPE_ROTZ:
        *v = atan2f(2 * (w * y - x * z), 1 - 2 * (y * y + z * z));
        return true;
    default:
        ORV_ASSERT_MSG(false, "false");
        return false;
    }
}

// Poses a block with frame 0 of the viseme clip and gathers its channels by bone name into the
// actor's reference bones. The actor's old list is cleared only after the checks on the clip and
// its channels have passed.
void FaceFxUtils::SetupMasterBoneList(FxActor *actor, CharClipSet *clips) {
    CharClip *visemeClip = VisemeClip(clips);
    if (!visemeClip) return;
    std::list<Symbol> names;
    clips->StuffBones(names);
    if (!Expect(!names.empty(), "!bones.empty()")) return;
    CharBonesAlloc block;
    block.AddBones(names);
    visemeClip->ScaleDown(block, 0);
    visemeClip->ScaleAdd(block, 1, 0, 0);
    // By bone name, so the list comes out in name order.
    std::map<std::string, std::pair<unsigned, FxBone>> bones;
    for (Symbol name : names) {
        std::string bone = BoneName(name);
        int index = block.FindIndex(name);
        // A channel that cannot be packed or held is left out of the kit bone.
        if (!Expect(index != -1, "animBoneIndex != -1")) continue;
        // The index must fit in 16 bits, and 0xFFFF is refused too because it stands for no
        // channel.
        if (!Expect(!(index & 0xFFFF0000) && (unsigned)index != kNone, "!(animBoneIndex & 0xFFFF0000)")) continue;
        if (!KitChannel(CharBones::FindType(name.Str()))) {
            ORV_ASSERT_MSG(false, "false");
            continue;
        }
        auto it = bones.find(bone);
        if (it == bones.end()) {
            it = bones.emplace(bone, std::make_pair(0xFFFF0000u | (unsigned)index, FxBone())).first;
            it->second.second.SetName(FxName(bone.c_str()));
        } else {
            unsigned &packed = it->second.first;
            // A filled high half means the bone already has its two channels. A third is skipped
            // before its value can reach the kit bone.
            if (!Expect((packed & 0xFFFF0000u) == 0xFFFF0000u, "( indexAndBone.first & 0xFFFF0000 ) == 0xFFFF0000"))
                continue;
            // With first channel 5 and second channel 9, 0xFFFF0005 becomes 0x00090005.
            packed = (packed & 0xFFFFu) | ((unsigned)index << 16);
        }
        SetFxBone(it->second.second, block, name);
    }
    FxMasterBoneList &list = actor->GetMasterBoneList();
    list.Clear();
    for (auto &b : bones) {
        list.AddRefBone(b.second.second);
        list.SetRefBoneClientIndex(list.GetNumRefBones() - 1, (FxInt32)b.second.first);
    }
}

// Makes one bone pose node per viseme name, the name at position i taking frame i of the clip. The
// set must be the one given to SetupMasterBoneList, since the packed indices count channels in
// that set's order.
void FaceFxUtils::SetupFaceGraphPoses(FxActor *actor, CharClipSet *clips, DataArray *visemes, IFaceGraphNodeAdder *adder) {
    CharClip *visemeClip = VisemeClip(clips);
    if (!visemeClip || !visemes) return;
    CharBonesAlloc block;
    clips->StuffBones(block);
    const std::vector<Symbol> &channels = block.Bones();
    FxFaceGraph &graph = actor->GetFaceGraph();
    const FxMasterBoneList &list = actor->GetMasterBoneList();
    for (int i = 0; i < visemes->Size(); i++) {
        visemeClip->ScaleDown(block, 0);
        visemeClip->ScaleAdd(block, 1, (float)i, 0);
        FxName name(visemes->Str(i));
        FxBonePoseNode *node = nullptr;
        // A node already in the graph under this name is reused and only its bones are replaced. A
        // node of another kind is reported and left alone, so that viseme gets no pose.
        if (FxFaceGraphNode *found = graph.FindNode(name)) {
            node = dynamic_cast<FxBonePoseNode *>(found);
            if (!node) {
                ORV_NOTIFY("%s: face graph node %s is no bone pose", clips->Name(), name.GetAsCstr());
                continue;
            }
            while (node->GetNumBones() > 0) node->RemoveBone(0);
        } else {
            node = new FxBonePoseNode;
            node->SetName(name);
            // The adder takes the new node over. Without one the graph does, and a node it refuses
            // is deleted here.
            if (adder) {
                adder->AddNode(node);
            } else if (!graph.AddNode(node)) {
                delete node;
                continue;
            }
        }
        node->SetClientValue((FxUInt32)i);
        for (FxSize j = 0; j < list.GetNumRefBones(); j++) {
            // The client index was stored as a signed number, so it is made unsigned before the
            // shift, which would otherwise drag the sign bit down into the high half.
            unsigned packed = (unsigned)list.GetRefBoneClientIndex(j);
            unsigned low = packed & 0xFFFF, high = packed >> 16;
            if (low >= channels.size()) continue;
            FxBone bone;
            bone.SetName(FxName(BoneName(channels[low]).c_str()));
            SetFxBone(bone, block, channels[low]);
            if (high != kNone && high < channels.size()) SetFxBone(bone, block, channels[high]);
            node->AddBone(bone);
        }
    }
}

void FaceFxUtils::SetRegisters(const ObjVector<FaceFxLipSyncServo::RegisterMap> &maps, FxActorInstance *inst) {
    if (!inst) return;
    for (const FaceFxLipSyncServo::RegisterMap &m : maps) {
        const RndTransformable *t = m.trans.Ptr();
        if (!t) continue;
        const Orv::Matrix3 &rot = t->LocalXfm().m;
        float value = m.op == 0 ? GetXAngle(rot) : m.op == 1 ? GetYAngle(rot) : m.op == 2 ? GetZAngle(rot) : 0.0f;
        inst->SetRegister(m.reg, value, RO_Replace, 0);
    }
}

// Runs each frame: the viseme frames are summed by weight, the leftover weight is given to the
// quaternions, and the neutral pose is applied last on top of that result. The clip set must not
// be null.
void FaceFxUtils::SetBones(const FxMasterBoneList &bones, CharClipSet *clips, CharBonesMeshes &block) {
    // One array for every servo, grown once and reused each frame.
    static FxArray<FxMasterBoneList::ActivePose> sPoses;
    sPoses.clear();
    bones.GetActivePoses(sPoses);
    CharClip *visemes = clips->Find<CharClip>("visemes", false);
    if (!visemes) ORV_FAIL("Could not find %s", "visemes");
    CharClip *neutral = clips->Find<CharClip>("neutral", false);
    if (!neutral) ORV_FAIL("Could not find %s", "neutral");
    if (!visemes || !neutral) return;
    visemes->ScaleDown(block, 0);
    float remaining = 1;
    for (const FxMasterBoneList::ActivePose &pose : sPoses) {
        // A pose the bridge did not make, or one past the visemes, has no frame to add.
        if (!pose.node || !pose.node->HasClientValue()) continue;
        float frame = (float)pose.node->GetClientValue();
        if (frame > visemes->EndFrame()) continue;
        visemes->ScaleAdd(block, pose.weight, frame, 0);
        // The absolute value counts, so a weight of -0.2 uses up as much as 0.2. Poses skipped
        // above use nothing, and their share stays with the identity.
        remaining -= std::fabs(pose.weight);
    }
    // The weight left goes to the identity rotation.
    int first = block.Count(CharBones::TYPE_QUAT), n = block.Count(CharBones::TYPE_QUAT + 1) - first;
    char *q = block.Start(CharBones::TYPE_QUAT);
    if (q && n > 0) {
        int size = block.TypeSize(CharBones::TYPE_QUAT);
        for (int i = 0; i < n; i++) {
            // Steps to w, the fourth element: 12 bytes in for a 16-byte quaternion, 6 bytes in for
            // an 8-byte one.
            char *w = q + (size_t)i * size + 3 * (size / 4);
            if (block.Compression()) {
                short s;
                memcpy(&s, w, 2);
                float v = s * CharBones::kQuatUnit;
                // A quaternion and its negative are the same rotation, so the identity is added on
                // the side w is already on. With 0.3 left, 0.5 becomes 0.8 and -0.5 becomes -0.8.
                v = v < 0 ? v - remaining : v + remaining;
                s = CharBones::EncodeQuat(v);
                memcpy(w, &s, 2);
            } else {
                float v = ReadFloat(w);
                v = v < 0 ? v - remaining : v + remaining;
                memcpy(w, &v, 4);
            }
        }
    }
    neutral->Rotate(block, neutral->StartFrame());
}
