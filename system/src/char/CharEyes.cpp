/*
 * Aims a set of eyes at a target that this object owns and moves about in front of the head. Poll
 * measures how far the head's forward axis has turned from the target and decides when a new look
 * is due; NextLook places the target, points the eyes at it and sets the time window for the next
 * look. Enter resets that state, so the first Poll with a head looks at once.
 */
#include "char/CharEyes.h"
#include "char/Character.h"
#include "math/Color.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "obj/TaskMgr.h"
#include "render/Graph.h"
#include "utl/BinStream.h"
#include <algorithm>
#include <cmath>

namespace {

const float kRadToDeg = 57.2957764f;
const float kGlanceAngle = 35.0f;
const float kLookAhead = 240.0f;
const float kTurnLead = 45.0f;
const float kNeverLooked = -1e30f;

}

CharEyes::CharEyes()
    : mEyes(this), mInterests(this), mEarliest(kNeverLooked), mLatest(kNeverLooked),
      mLookTarget(Orv::Object::New<RndTransformable>()), mRightLid(this), mLastHeadFwd(0, 0, 0), mPrevAngle(0),
      mAngleRate(0) {
    ORV_ASSERT(mLookTarget);
    if (!mLookTarget) mLookTarget = new RndTransformable;
}

CharEyes::~CharEyes() {
    // The eyes' handles on the target go before it does.
    for (CharLookAt *eye : mEyes) {
        // An eye that has since been aimed at something else keeps its destination.
        if (eye && eye->Dest() == mLookTarget) eye->SetDest(nullptr);
    }
    delete mLookTarget;
}

// The head is the transform parent of the first eye's source; the other eyes are not asked. Null
// when any link is absent.
RndTransformable *CharEyes::GetHead() const {
    if (mEyes.empty()) return nullptr;
    CharLookAt *first = *mEyes.begin();
    RndTransformable *source = first ? first->Source() : nullptr;
    return source ? source->TransParent() : nullptr;
}

void CharEyes::Enter() {
    mLastHeadFwd.Set(0, 0, 0);
    mPrevAngle = 0;
    mAngleRate = 0;
    mLatest = mEarliest = kNeverLooked;
    if (RndTransformable *head = GetHead()) mLastHeadFwd = head->WorldXfm().m.y;
}

void CharEyes::Poll() {
    if (mEyes.empty()) return;
    RndTransformable *head = GetHead();
    if (!head) return;
    const Transform &h = head->WorldXfm();
    Vector3 dir;
    Normalize(mLookTarget->WorldXfm().v - h.v, dir);
    // Rounding can push the dot product just past 1, where acosf gives NaN.
    float k = std::min(1.0f, std::max(-1.0f, Dot(dir, h.m.y)));
    float angle = acosf(k) * kRadToDeg;
    float now = TheTaskMgr.Seconds();
    // A running average of the change per poll, not per second: from a rate of 0, an angle going
    // from 30 to 34 gives 0.4.
    mAngleRate += (angle - mPrevAngle - mAngleRate) * 0.1f;
    // A look lasts at most 4 seconds, but may end after 1 if the target is over 35 degrees off and
    // still drifting away.
    if (now > mLatest || (now > mEarliest && angle > kGlanceAngle && mAngleRate > 0)) {
        NextLook();
        mAngleRate = 0;
    }
    mPrevAngle = angle;
    // Stored after NextLook, which needs the previous poll's direction to see which way the head
    // is turning.
    mLastHeadFwd = head->WorldXfm().m.y;
}

void CharEyes::NextLook() {
    RndTransformable *head = GetHead();
    if (!head) return;
    const Transform &h = head->WorldXfm();
    Vector3 y = h.m.y;
    // Leads the turn: half a degree since the last poll gives a sideways lean of about 0.39, or 21
    // degrees. The limit, tan of 25 degrees, is about 0.47.
    Vector3 u = (y - mLastHeadFwd) * kTurnLead;
    float limit = tanf(0.436332315f);
    float len = Length(u);
    if (len > limit) u *= limit / len;
    Vector3 d = (y + u) * kLookAhead;
    Vector3 target = h.v + d;
    if (mParent) {
        float floor = mParent->WorldXfm().v.z;
        float below = target.z - h.v.z;
        // A look line level with the head never meets the floor.
        if (target.z < floor && below != 0) {
            // Shortens the look line to end on the floor without changing its direction: head at
            // 60, floor at 0 and target at -60 give a factor of 0.5.
            d *= (floor - h.v.z) / below;
            target = h.v + d;
        }
    }
    mLookTarget->SetDirty();
    // A world position written as a local one, which holds while the look target has no parent.
    mLookTarget->LocalXfm().v = target;
    mLookTarget->SetDirty();
    for (CharLookAt *eye : mEyes) {
        if (eye) eye->SetDest(mLookTarget);
    }
    float now = TheTaskMgr.Seconds();
    mEarliest = now + 1;
    mLatest = now + 4;
}

void CharEyes::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &) {
    for (RndTransformable *t : mInterests) {
        if (t && mParent && t->Dir() == mParent) changedBy.push_back(t);
    }
    if (!mEyes.empty()) changedBy.push_back(GetHead());
}

#ifdef ORV_DEBUG
void CharEyes::Highlight() {
    RndGraph *g = RndGraph::GetOneFrame();
    if (!g) return;
    for (CharLookAt *eye : mEyes) {
        RndTransformable *s = eye ? eye->Source() : nullptr;
        if (!s) continue;
        const Transform &w = s->WorldXfm();
        g->AddLine(w.v, w.v + w.m.y * 3, Orv::Color(1, 0, 0, 1));
    }
}
#else
void CharEyes::Highlight() {}
#endif

DataNode CharEyes::Handle(DataArray *msg, bool warn) { return Orv::Object::Handle(msg, warn); }

bool CharEyes::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol eyes("eyes"), right_lid("right_lid"), interests("interests");
    Symbol name = path->Sym(0);
    if (name == eyes) return PropSync(mEyes, val, path, 1, op);
    if (name == right_lid) return PropSync(mRightLid, val, path, 1, op);
    if (name == interests) return PropSync(mInterests, val, path, 1, op);
    return false;
}

void CharEyes::Save(BinStream &s) {
    s << EYES_REV;
    Orv::Object::Save(s);
    s << mEyes << mRightLid;
}

void CharEyes::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    s >> mEyes;
    // Older records end before the lid, which then keeps its present value.
    if (rev >= 3) s >> mRightLid;
}

void CharEyes::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const CharEyes *e = dynamic_cast<const CharEyes *>(from);
    if (!e) return;
    mEyes = e->mEyes;
    mInterests = e->mInterests;
    // The look times carry over, but each object keeps its own look target, because each
    // destructor deletes one.
    mLastHeadFwd = e->mLastHeadFwd;
    mEarliest = e->mEarliest;
    mLatest = e->mLatest;
    mRightLid = e->mRightLid.Ptr();
}
