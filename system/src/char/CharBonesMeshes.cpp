/*
 * Binds pose channels to transformables and moves values both ways. ReallocateInternal, run when
 * the channel list changes, looks up one transformable per channel, in the same order as mBones,
 * and fills the block from their local transforms. PoseMeshes writes the block back, in an order
 * where later steps build on earlier ones. Channels without a bone point at a dummy this object
 * owns, and Replace falls back to it when a bone is deleted.
 */
#include "char/CharBonesMeshes.h"
#include "char/CharUtl.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "os/Debug.h"
#include "render/Trans.h"
#include <cstring>
#include <string>

namespace {

const float kHalfPi = 1.5707964f;

// A turn of angle a about one axis, replacing the rotation; the rows' fourth floats stay.
void SetAxis(Orv::Matrix3 &m, int axis, float a) {
    // The cosine is a sine taken a quarter turn ahead. At 90 degrees about the last axis the rows
    // become x = (0, 1, 0) and y = (-1, 0, 0).
    float c = Sine(a + kHalfPi), s = Sine(a);
    switch (axis) {
    case 0:
        m.x.Set(1, 0, 0);
        m.y.Set(0, c, s);
        m.z.Set(0, -s, c);
        break;
    case 1:
        m.x.Set(c, 0, -s);
        m.y.Set(0, 1, 0);
        m.z.Set(s, 0, c);
        break;
    default:
        m.x.Set(c, s, 0);
        m.y.Set(-s, c, 0);
        m.z.Set(0, 0, 1);
        break;
    }
}

}

CharBonesMeshes::CharBonesMeshes() : mMeshes(this), mDummyMesh(nullptr), mDeltaCycle(0) {
    static Symbol trans("Trans");
    mDummyMesh = dynamic_cast<RndTransformable *>(Orv::Object::NewObject(trans));
}

CharBonesMeshes::~CharBonesMeshes() {
    // Entries may refer to the dummy, so they are dropped before it is deleted.
    mMeshes.clear();
    delete mDummyMesh;
}

void CharBonesMeshes::ReallocateInternal() {
    CharBonesAlloc::ReallocateInternal();
    int n = (int)mBones.size();
    mMeshes.Resize(n);
    std::string missing;
    for (int i = 0; i < n; i++) {
        const char *name = mBones[i].Str();
        RndTransformable *t = CharUtlFindBone(name, Dir());
        if (!t) {
            t = mDummyMesh;
            // Eleven characters are compared, so a name that merely starts with bone_facing also
            // takes the dummy without being reported.
            if (strncmp(name, "bone_facing", 11) != 0) {
                missing += name;
                missing += ", ";
            }
        }
        mMeshes[i] = t;
    }
    if (!missing.empty()) {
        std::string line = std::string("NOTIFY: ") + PathName(this) + " missing bones for " + missing + " attaching dummy.\n";
        TheDebug.Print(line.c_str());
    }
    if (n == 0 || !mStart[0]) return;
    for (int t = 0; t < TYPE_END; t++) {
        char *p = mStart[t];
        int size = TypeSize(t);
        for (int i = mCounts[t]; i < mCounts[t + 1]; i++, p += size) {
            RndTransformable *bone = mMeshes[i];
            if (!bone) continue;
            const Transform &x = bone->LocalXfm();
            switch (t) {
            case TYPE_POS:
                memcpy(p, &x.v, 16);
                break;
            case TYPE_SCALE: {
                Vector3 s;
                MakeScale(x.m, s);
                memcpy(p, &s, 16);
                break;
            }
            case TYPE_QUAT: {
                Orv::Quat q;
                q.Set(x.m);
                memcpy(p, &q, 16);
                break;
            }
            case TYPE_ROTX:
                *(float *)p = GetXAngle(x.m);
                break;
            case TYPE_ROTY:
                *(float *)p = GetYAngle(x.m);
                break;
            case TYPE_ROTZ:
                *(float *)p = GetZAngle(x.m);
                break;
            // Delta channels start at zero, meaning no turn, because PoseMeshes applies them on
            // top of the bone's rotation.
            default:
                *(float *)p = 0;
                break;
            }
        }
    }
}

void CharBonesMeshes::PoseMeshes() {
    if (mBones.empty() || !mStart[0]) return;
    char *p = mStart[TYPE_POS];
    for (int i = mCounts[TYPE_POS]; i < mCounts[TYPE_SCALE]; i++, p += 16) {
        RndTransformable *bone = mMeshes[i];
        if (!bone) continue;
        memcpy(&bone->LocalXfm().v, p, 16);
        bone->SetDirty();
    }
    p = mStart[TYPE_QUAT];
    for (int i = mCounts[TYPE_QUAT]; i < mCounts[TYPE_ROTX]; i++, p += 16) {
        RndTransformable *bone = mMeshes[i];
        if (!bone) continue;
        Orv::Quat &q = *(Orv::Quat *)p;
        // Sums built by ScaleAdd are not unit length. The result goes back into the block, so the
        // stored sample changes too.
        Normalize(q, q);
        MakeRotMatrix(q, bone->LocalXfm().m);
        bone->SetDirty();
    }
    for (int t = TYPE_ROTX; t <= TYPE_ROTZ; t++) {
        p = mStart[t];
        for (int i = mCounts[t]; i < mCounts[t + 1]; i++, p += 4) {
            RndTransformable *bone = mMeshes[i];
            if (!bone) continue;
            // This overwrites the whole rotation, so on a bone with several such channels the last
            // one handled wins: rotz over roty, rotx and quat.
            SetAxis(bone->LocalXfm().m, t - TYPE_ROTX, *(float *)p);
            bone->SetDirty();
        }
    }
    int deltas = mCounts[TYPE_END] - mCounts[TYPE_DROTX];
    if (deltas > 0) {
        // Moves on one delta channel a call: with three, the index runs 1, 2, 0, 1. Testing with
        // >= also brings it back into range after the channel list shrinks.
        if (++mDeltaCycle >= deltas) mDeltaCycle = 0;
        int selected = mCounts[TYPE_DROTX] + mDeltaCycle;
        for (int t = TYPE_DROTX; t < TYPE_END; t++) {
            p = mStart[t];
            for (int i = mCounts[t]; i < mCounts[t + 1]; i++, p += 4) {
                RndTransformable *bone = mMeshes[i];
                if (!bone) continue;
                Orv::Matrix3 &m = bone->LocalXfm().m;
                float a = *(float *)p;
                if (t == TYPE_DROTX) {
                    RotateAboutX(m, a, m);
                } else if (t == TYPE_DROTY) {
                    RotateAboutY(m, a, m);
                } else {
                    RotateAboutZ(m, a, m);
                }
                if (i == selected) {
                    // Deltas accumulate drift: one bone a call is made orthonormal again.
                    Normalize(m.y, m.y);
                    // y keeps its direction, x is rebuilt perpendicular to y and z, and z from the
                    // new pair. Scale held in the rows is lost here, and the pass below restores
                    // it for bones with a scale channel.
                    Cross(m.y, m.z, m.x);
                    Normalize(m.x, m.x);
                    Cross(m.x, m.y, m.z);
                }
                bone->SetDirty();
            }
        }
    }
    // Scale comes last because the rotation passes rewrite the rows. Each row is multiplied by
    // wanted over present scale: 2 over 1 doubles it, and 2 over 2 on the next call leaves it, so
    // calls do not compound. A present scale of zero is skipped to avoid the division.
    p = mStart[TYPE_SCALE];
    for (int i = mCounts[TYPE_SCALE]; i < mCounts[TYPE_QUAT]; i++, p += 16) {
        RndTransformable *bone = mMeshes[i];
        if (!bone) continue;
        Orv::Matrix3 &m = bone->LocalXfm().m;
        const Vector3 &want = *(const Vector3 *)p;
        Vector3 have;
        MakeScale(m, have);
        for (int k = 0; k < 3; k++) {
            if (have[k] != 0) m[k] *= want[k] / have[k];
        }
        bone->SetDirty();
    }
}

void CharBonesMeshes::StuffMeshes(std::list<Orv::Object *> &out) const {
    for (const ObjOwnerPtr<RndTransformable> &m : mMeshes) out.push_back(m.Target());
}

void CharBonesMeshes::Replace(Orv::Object *from, Orv::Object *to) {
    Orv::Object::Replace(from, to);
    if (from == mDummyMesh) return;
    // A replacement moves one entry per reference told; a deletion moves every entry on the
    // bone at once (a bone with several channels has several, and one re-pointed while the bone
    // is deleted leaves that deletion's list untold).
    for (ObjOwnerPtr<RndTransformable> &m : mMeshes) {
        if (m.Target() != from) continue;
        // A new object that is not a transformable casts to null, and the entry then takes the
        // dummy like a deleted bone's.
        m = to ? dynamic_cast<RndTransformable *>(to) : nullptr;
        if (!m.Ptr()) m = mDummyMesh;
        if (to) return;
    }
}
