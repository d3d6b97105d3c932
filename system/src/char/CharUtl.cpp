/*
 * Finds bones by name and works out where clips carry a character and its feet. ClipPredict
 * follows the facing channels alone and keeps the last values read, so a Predict call has to
 * precede its Next form. ClipBonePredict poses a whole skeleton instead, and its WorldXfm answers
 * for the frame last given to Predict. The foot functions step a ClipBonePredict through a clip,
 * while the saver and the reset work directly on a directory's transformables.
 */
#include "char/CharUtl.h"
#include "char/CharBonesMeshes.h"
#include "char/CharClip.h"
#include "char/CharClipSet.h"
#include "math/Geo.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjUtl.h"
#include <cmath>
#include "obj/ObjectDir.h"
#include "render/Trans.h"
#include <cstring>

namespace {

const int kBoneNameSize = 256;
const float kPi = 3.1415927f;
const float kHalfPi = 1.5707964f;

// Wraps an angle to [-pi, pi). fmodf keeps the sign of its input, so a negative remainder needs pi
// added and any other needs it taken off: 4 gives 0.858, then -2.283.
float Normalize(float x) {
    float r = fmodf(x + kPi, 2 * kPi);
    return r < 0 ? r + kPi : r - kPi;
}

Vector3 TurnZ(const Vector3 &v, float t) {
    float c = Sine(t + kHalfPi), s = Sine(t);
    return Vector3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

bool IsBone(RndTransformable *t) { return !strncmp(t->Name(), "bone_", 5); }

}

RndTransformable *CharUtlFindBone(const char *name, ObjectDir *dir) {
    if (!name || !dir) return nullptr;
    const char *dot = strchr(name, '.');
    // "bone_hand.rotz" has a base of 9 characters and is tried as "bone_hand.trans", then
    // "bone_hand.mesh". The copy below brings no terminator; strcpy adds it with the suffix.
    size_t base = dot ? (size_t)(dot - name) : strlen(name);
    // The longer suffix must fit with the terminator.
    if (base + sizeof(".trans") > (size_t)kBoneNameSize) return nullptr;
    char buf[kBoneNameSize];
    memcpy(buf, name, base);
    for (const char *suffix : {".trans", ".mesh"}) {
        strcpy(buf + base, suffix);
        if (RndTransformable *t = dynamic_cast<RndTransformable *>(dir->FindObject(buf, false))) return t;
    }
    return nullptr;
}

ClipPredict::ClipPredict(CharClip *clip, const Vector3 &pos, float angle)
    : mPos(pos), mAng(angle), mClip(nullptr), mAngChannel(nullptr), mPosChannel(nullptr), mLastPos(0, 0, 0),
      mLastAng(0) {
    SetClip(clip);
}

void ClipPredict::SetClip(CharClip *clip) {
    // A switch keeps the place and facing, which lets a prediction run on through several clips.
    // The last channel values still belong to the old clip, so the next call must be Predict or
    // PredictDeltaPos, not a Next form.
    if (clip == mClip) return;
    static Symbol facingPos("bone_facing.pos"), facingRot("bone_facing.rotz");
    mClip = clip;
    mAngChannel = clip ? clip->GetChannel(facingRot) : nullptr;
    mPosChannel = clip ? clip->GetChannel(facingPos) : nullptr;
}

Vector3 ClipPredict::EvalPos(float frame) {
    // Stays zero without a position channel, so such a clip turns the character on the spot.
    alignas(16) float v[4] = {0, 0, 0, 0};
    if (mPosChannel) mClip->EvaluateChannel(v, mPosChannel, frame);
    return Vector3(v[0], v[1], v[2]);
}

float ClipPredict::EvalAng(float frame) {
    float a = 0;
    if (mAngChannel) mClip->EvaluateChannel(&a, mAngChannel, frame);
    return a;
}

void ClipPredict::Predict(float from, float to) {
    if (!Valid()) return;
    mLastPos = EvalPos(from);
    mLastAng = EvalAng(from);
    PredictNext(to);
}

void ClipPredict::PredictNext(float frame) {
    if (!Valid()) return;
    Vector3 p0 = mLastPos;
    float a0 = mLastAng;
    Vector3 p1 = EvalPos(frame);
    float a1 = EvalAng(frame);
    mLastPos = p1;
    mLastAng = a1;
    // The displacement is in the clip's axes, so it is turned by the difference between the
    // character's facing and the clip's. If the clip faces 0 and moves (0, 10, 0), a character
    // facing pi/2 moves (-10, 0, 0). This uses the facing from before the step, so mAng is updated
    // afterwards.
    mPos = mPos + TurnZ(p1 - p0, Normalize(mAng - a0));
    // The inner wrap takes the short way round: a channel going from 3.1 to -3.1 counts as a turn
    // of about 0.083, not -6.2.
    mAng = Normalize(mAng + Normalize(a1 - a0));
}

void ClipPredict::PredictDeltaPos(float from, float to) {
    if (!Valid()) return;
    mLastPos = EvalPos(from);
    PredictDeltaPosNext(to);
}

void ClipPredict::PredictDeltaPosNext(float frame) {
    if (!Valid()) return;
    Vector3 p = EvalPos(frame);
    // Replaces mPos instead of adding to it, so a caller wanting a path length must sum the
    // pieces.
    mPos = p - mLastPos;
    mLastPos = p;
}

void MoveToFacing(Transform &xfm, const float *angle, const Vector3 *pos) {
    if (angle) {
        Orv::Matrix3 m;
        RotateAboutZ(xfm.m, *angle, m);
        xfm.m = m;
        xfm.v = TurnZ(xfm.v, *angle);
        // Rebuilds three perpendicular unit axes, with y keeping its direction, so rounding from
        // the turn does not remain in the matrix.
        Normalize(xfm.m.y, xfm.m.y);
        Cross(xfm.m.y, xfm.m.z, xfm.m.x);
        Normalize(xfm.m.x, xfm.m.x);
        Cross(xfm.m.x, xfm.m.y, xfm.m.z);
    }
    if (pos) xfm.v = xfm.v + *pos;
}

CharUtlBoneSaver::CharUtlBoneSaver(ObjectDir *dir) : mDir(dir) {
    for (ObjDirItr<RndTransformable> t(dir, true); t; ++t) {
        if (!IsBone(t)) continue;
        mBones.push_back(t);
        mXfms.push_back(t->LocalXfm());
    }
}

CharUtlBoneSaver::~CharUtlBoneSaver() {
    // Only the bones saved get their transforms back, whatever came or went meanwhile.
    size_t n = 0;
    for (ObjDirItr<RndTransformable> t(mDir, true); t; ++t) {
        if (!IsBone(t)) continue;
        // Saved pointers are compared but not followed, so a bone deleted meanwhile does no harm
        // here. The search resumes after the last match, which relies on the directory listing its
        // bones in the same order as when they were saved.
        for (size_t i = n; i < mBones.size(); i++) {
            if (mBones[i] != (RndTransformable *)t) continue;
            t->SetLocalXfm(mXfms[i]);
            n = i + 1;
            break;
        }
    }
}

void CharUtlResetTransform(ObjectDir *dir) {
    for (ObjDirItr<RndTransformable> t(dir, true); t; ++t) {
        // Children keep their local transforms and so follow their root to the origin.
        if (t->TransParent()) continue;
        Transform x;
        x.Reset();
        t->SetLocalXfm(x);
    }
}

ClipBonePredict::ClipBonePredict(const char **bones, CharClipSet *set)
    : mPose(new CharBonesMeshes), mFacingPos(nullptr), mFacingAng(nullptr) {
    mBaseXfm.Reset();
    mFacingXfm.Reset();
    // Two predictors on one set at once each get a name of their own.
    if (set) mPose->SetName(NextName("tmp_bones", set), set);
    if (set) set->StuffBones(*mPose);
    mBones.reserve(30);
    // Bones not found are pushed as null too, so indices match the caller's list, which ends with
    // a null pointer.
    for (const char **b = bones; b && *b; b++) mBones.push_back(CharUtlFindBone(*b, set));
    mFacingPos = (const Vector3 *)mPose->FindPtr(Symbol("bone_facing.pos"));
    mFacingAng = (const float *)mPose->FindPtr(Symbol("bone_facing.rotz"));
}

ClipBonePredict::~ClipBonePredict() { delete mPose; }

void ClipBonePredict::Predict(CharClip *clip, float frame) {
    // Scaling to 0 first removes the previous frame's pose before this one is added at full
    // weight. The facing pointers lead into the pose, so they are read only after this.
    clip->ScaleDown(*mPose, 0);
    clip->ScaleAdd(*mPose, 1, frame, frame - clip->StartFrame());
    mPose->PoseMeshes();
    mFacingXfm.Reset();
    if (mFacingPos) MoveToFacing(mFacingXfm, mFacingAng, mFacingPos);
    Transform t;
    Multiply(mFacingXfm, mBaseXfm, t);
    mFacingXfm = t;
}

bool ClipBonePredict::WorldXfm(int bone, Transform &out) {
    if (bone < 0 || bone >= (int)mBones.size() || !mBones[bone]) return false;
    Multiply(mBones[bone]->WorldXfm(), mFacingXfm, out);
    return true;
}

void CharUtlFootExtent(CharClip *clip, Box &box, float &maxDistance, float step, bool relative) {
    if (!clip || !(step > 0)) return;
    static const char *kFeet[] = {"bone_R-toe", "bone_R-ankle", "bone_L-toe", "bone_L-ankle", nullptr};
    ClipBonePredict p(kFeet, clip->GetCharClipSet());
    // With the inverse of the first frame's facing as base, the clip starts at the origin facing
    // 0, and the extent is measured from there.
    if (relative) {
        p.Predict(clip, clip->StartFrame());
        Transform inv;
        Invert(p.mFacingXfm, inv);
        p.mBaseXfm = inv;
    }
    for (float f = clip->StartFrame(); f < clip->EndFrame(); f += step) {
        p.Predict(clip, f);
        for (int foot = 0; foot < 2; foot++) {
            Transform toe, ankle;
            // Feet without bones are skipped.
            if (!p.WorldXfm(foot * 2, toe) || !p.WorldXfm(foot * 2 + 1, ankle)) continue;
            // A foot counts as touching while its toe is lower than 2; its ankle is then taken in
            // as well.
            if (!(toe.v.z < 2.0f)) continue;
            for (Vector3 v : {toe.v, ankle.v}) {
                v.z = 0;
                box.GrowToContain(v, false);
                maxDistance = std::max(maxDistance, sqrtf(v.x * v.x + v.y * v.y));
            }
        }
    }
}

int CharUtlFootsteps(ClipBonePredict &predictor, CharClip *clip, std::vector<Transform> &steps) {
    steps.clear();
    float f = ceilf(clip->StartFrame());
    // Even frames use bone 0 and odd ones bone 1: a clip starting at 2.3 begins at frame 3 with
    // bone 1. The alternation goes on past a missing bone, so each bone keeps its own frames.
    int k = (int)lroundf(f) & 1;
    int first = k;
    for (; f < clip->EndFrame(); f += 1) {
        predictor.Predict(clip, f);
        Transform t;
        // A missing bone leaves no step.
        if (predictor.WorldXfm(k, t)) steps.push_back(t);
        k = 1 - k;
    }
    return first;
}
