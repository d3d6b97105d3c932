/*
 * Blends pose meshes into one target mesh and keeps the settings of that blend in scene records.
 * SetFrame does the work: it checks the target with TargetWritable, gets the weights of the poses
 * after the first from InterpWeight, sums the poses into the target's vertices and syncs it.
 * Script messages edit the same poses through PoseAt. Load sets gRev before it reads the poses,
 * since the pose reader is handed no revision of its own.
 */
#include "render/Morph.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Mesh.h"
#include "render/MeshAnim.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>

namespace {

// The revision of the record being read, for the pose reader.
int gRev = RndMorph::MORPH_REV;

}

BinStream &operator<<(BinStream &s, const RndMorph::Pose &p) {
    s << p.mesh << p.weightKeys;
    return s;
}

// Before revision 2 each key was four floats, value first and frame last, hence 16 bytes a key.
BinStream &operator>>(BinStream &s, RndMorph::Pose &p) {
    s >> p.mesh;
    if (gRev >= 2) {
        s >> p.weightKeys;
        return s;
    }
    // The first weight keys carried two more values, read past.
    int n = ReadKeyCount(s, 16);
    p.weightKeys.resize(n);
    for (int i = 0; i < n; i++) {
        float skip;
        s >> p.weightKeys[i].value >> skip >> skip >> p.weightKeys[i].frame;
        // The key at i may be only partly read, so it is dropped and the i complete ones before it
        // stay.
        if (s.Fail()) {
            p.weightKeys.resize(i);
            break;
        }
    }
    return s;
}

RndMorph::RndMorph() : mPoses(this), mTarget(this), mNormals(false), mSpline(false), mIntensity(1) {}

float RndMorph::InterpWeight(const Keys<float, float> &keys, float frame) const {
    if (keys.empty()) return 0;
    KeyPlace at = keys.Place(frame);
    float p = keys[at.prev].value, n = keys[at.next].value, r = at.r;
    if (!mSpline) return p + (n - p) * r;
    if (p == 0 && n == 0) return 0;
    // Eases in and out: no slope at either key.
    float a = 2 * p - 2 * n;
    // With p = 0, n = 1 and r = 0.25, a is -2 and the result 0.15625, against 0.25 on the straight
    // line. At r = 1 the two terms leave -a/2, which brings p exactly to n.
    return (a * r + a * -3.0f * 0.5f) * r * r + p;
}

// Compares geometry owners rather than mesh pointers, so a pose that only shares the target's
// geometry is caught too. SetFrame overwrites the target while it reads the poses, so shared
// vertices would feed half-made results back into the sum.
bool RndMorph::TargetWritable(RndMesh *target) {
    if (!AnimatedMeshMutable(target)) return false;
    RndMesh *geom = target->GeometryOwner();
    for (Pose &p : mPoses) {
        RndMesh *mesh = p.mesh;
        if (mesh && mesh->GeometryOwner() == geom) {
            AnimatedMeshNotice(
                MakeString("Mesh %s is animated but is one of its own poses.\n", target->Name() ? target->Name() : ""));
            return false;
        }
    }
    return true;
}

// A blend below 1 mixes the poses into what the target already holds: at 0.25 the old positions
// keep 0.75 of themselves and each pose's weight is quartered. The frame is stored even when there
// is nothing to deform.
void RndMorph::SetFrame(float frame, float blend) {
    mFrame = frame;
    RndMesh *target = mTarget;
    if (!target || mPoses.empty() || !TargetWritable(target)) return;
    RndMesh::VertVector &verts = target->Verts();
    if (blend != 1) {
        float keep = 1 - blend;
        for (RndMesh::Vert &v : verts) {
            v.pos *= keep;
            if (mNormals) v.norm *= keep;
        }
    }
    // While this is false the vertices still hold an earlier result, so the first pose that counts
    // must overwrite them and later ones add.
    bool written = blend != 1;
    float rest = 1;
    // Runs down to the base so that rest is final when pose 0 is reached: weights of 0.3 and 0.5
    // leave it 0.2, while 0.8 and 0.6 leave it -0.4, so the sum is still 1. A pose without a mesh
    // is passed over before its weight is taken from rest.
    for (int i = (int)mPoses.size() - 1; i >= 0; i--) {
        Pose &pose = mPoses[i];
        RndMesh *mesh = pose.mesh;
        if (!mesh) continue;
        float w;
        if (i > 0) {
            w = InterpWeight(pose.weightKeys, frame) * mIntensity;
            rest -= w;
        } else {
            w = rest;
        }
        if (w == 0) continue;
        w *= blend;
        const RndMesh::VertVector &from = mesh->Verts();
        // The meshes may differ in vertex count; this pose touches only the indices both have.
        int n = std::min(verts.size(), from.size());
        if (!written) {
            for (int j = 0; j < n; j++) {
                verts[j].pos = from[j].pos * w;
                if (mNormals) verts[j].norm = from[j].norm * w;
            }
            written = true;
        } else {
            for (int j = 0; j < n; j++) {
                verts[j].pos += from[j].pos * w;
                if (mNormals) verts[j].norm += from[j].norm * w;
            }
        }
    }
    if (mNormals) {
        for (RndMesh::Vert &v : verts) {
            float l = std::sqrt(v.norm.x * v.norm.x + v.norm.y * v.norm.y + v.norm.z * v.norm.z);
            // A zero normal has no direction to keep.
            if (l > 0) v.norm *= 1 / l;
        }
    }
    target->Sync(RndMesh::kSyncPos);
}

RndMorph::Pose *RndMorph::PoseAt(DataArray *msg) {
    int i = msg->Int(2);
    if (i >= 0 && i < (int)mPoses.size()) return &mPoses[i];
    TheDebug.Notify(MakeString("%s: %s: no pose %d of %d", PathName(this), msg->Sym(1).Str(), i, (int)mPoses.size()));
    return nullptr;
}

DataNode RndMorph::Handle(DataArray *msg, bool warn) {
    static Symbol set_target("set_target"), set_pose_weight("set_pose_weight"), set_pose_mesh("set_pose_mesh"),
        set_intensity("set_intensity"), set_num_poses("set_num_poses"), pose_mesh("pose_mesh");
    Symbol m = msg->Sym(1);
    if (m == set_target) {
        SetTarget(dynamic_cast<RndMesh *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == set_pose_weight) {
        Pose *p = PoseAt(msg);
        if (!p) return DataNode(0);
        float frame = msg->Float(3), weight = msg->Float(4);
        Keys<float, float> &keys = p->weightKeys;
        // The first key of exactly that frame, wherever the look-up would land.
        for (Key<float> &k : keys) {
            if (k.frame == frame) {
                k.value = weight;
                return DataNode(0);
            }
        }
        keys.Add(weight, frame, false);
        return DataNode(0);
    }
    if (m == set_pose_mesh) {
        Pose *p = PoseAt(msg);
        if (p) p->mesh = dynamic_cast<RndMesh *>(msg->GetObj(3));
        return DataNode(0);
    }
    if (m == pose_mesh) {
        Pose *p = PoseAt(msg);
        RndMesh *mesh = p ? p->mesh.Ptr() : nullptr;
        return DataNode(static_cast<Orv::Object *>(mesh));
    }
    if (m == set_intensity) {
        mIntensity = msg->Float(2);
        return DataNode(0);
    }
    if (m == set_num_poses) {
        int n = msg->Int(2);
        if (n < 0) {
            TheDebug.Notify(MakeString("%s: set_num_poses %d", PathName(this), n));
        } else {
            mPoses.Resize(n);
        }
        return DataNode(0);
    }
    // The bases are asked with the warning off, so the caller's warn counts only once both have
    // passed the message up.
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndMorph::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndAnimatable::SyncProperty(path, val, op);
}

// Load reads in this same order; a new field needs a higher MORPH_REV and a matching test there,
// or existing records are misread.
void RndMorph::Save(BinStream &s) {
    s << MORPH_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    s << (int)mPoses.size();
    for (const Pose &p : mPoses) s << p;
    s << mTarget << mNormals << mSpline << mIntensity;
}

// Revision 1 brought the normal and spline flags, 2 the present key layout, 3 the intensity and 4
// the object's own part. Fields a record lacks keep the values they had before.
void RndMorph::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > MORPH_REV) {
        TheDebug.Notify(MakeString("Can't load new Morph"));
        return;
    }
    gRev = rev;
    if (rev >= 4) Orv::Object::Load(s);
    RndAnimatable::Load(s);
    // Each pose takes its name's length and its key count at least.
    mPoses.Resize(ReadKeyCount(s, 8));
    for (size_t i = 0; i < mPoses.size() && !s.Fail(); i++) s >> mPoses[i];
    s >> mTarget;
    if (rev >= 1) s >> mNormals >> mSpline;
    if (rev >= 3) s >> mIntensity;
    // Poses read outside a Load take the current layout again.
    gRev = MORPH_REV;
}

void RndMorph::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndMorph *m = dynamic_cast<const RndMorph *>(from);
    ORV_ASSERT(m);
    if (!m) return;
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    if (m == this) return;
    mPoses = m->mPoses;
    mTarget = m->mTarget;
    mNormals = m->mNormals;
    mSpline = m->mSpline;
    mIntensity = m->mIntensity;
}
