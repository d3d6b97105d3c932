/*
 * Shows a value on a needle that moves towards it at a fixed speed, and plays one of four
 * animations chosen by level. SetValue and the value property set the target; Poll closes the gap
 * by the time passed, sets the needle's frame and advances the current state's animation. Enter
 * puts the needle on the target at once. PreLoad and PostLoad share a stack of revisions, so each
 * PreLoad must be matched by one PostLoad.
 */
#include "band/CrowdMeter.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Group.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>

namespace {
const int kRefused = -1;
}

CrowdMeter::CrowdMeter()
    : mDisplayed(0.5f), mValue(0.5f), mNeedle(this), mWarningAnim(this), mRedAnim(this), mYellowAnim(this),
      mGreenAnim(this), mWarningLevel(0.1f), mLastPollSeconds(-1) {}

CrowdMeter::~CrowdMeter() {}

void CrowdMeter::SetValue(float v) {
    // A value that is no number would keep the needle chasing it for ever.
    if (!std::isfinite(v)) {
        TheDebug.Notify(MakeString("%s: crowd value %g is no number", PathName(this), v));
        return;
    }
    mValue = v;
}

// The first poll after Enter has no earlier time and takes the task manager's delta; later ones
// measure from the last poll, so 12 s to 12.5 s gives 500.
float CrowdMeter::PollDeltaMs() {
    float now = TheTaskMgr.Seconds();
    float delta = mLastPollSeconds >= 0 ? now - mLastPollSeconds : TheTaskMgr.DeltaSeconds();
    mLastPollSeconds = now;
    return delta * 1000;
}

void CrowdMeter::ChaseValue(float target, float deltaMs) {
    // Clamping ends the chase exactly on the target, which Poll's comparison relies on: from 0.5
    // towards 0.45 with a step of 0.1 gives 0.45, not 0.4.
    float step = kSpeed * std::fabs(deltaMs);
    if (target < mDisplayed) {
        mDisplayed = std::max(mDisplayed - step, target);
    } else {
        mDisplayed = std::min(mDisplayed + step, target);
    }
}

// Warning is judged on the true value, so it starts before the needle gets there; the colours
// follow the needle.
CrowdMeter::State CrowdMeter::CurrentState() const {
    if (mValue < mWarningLevel) return kWarning;
    if (mDisplayed < kRedBelow) return kRed;
    if (mDisplayed < kYellowBelow) return kYellow;
    return kGreen;
}

void CrowdMeter::Poll() {
    // Taken even while the needle rests, or the next chase would count the idle time and jump.
    float deltaMs = PollDeltaMs();
    if (mDisplayed != mValue) {
        ChaseValue(mValue, deltaMs);
        if (mNeedle) mNeedle->SetFrame(mDisplayed * 100, 1);
    }
    State state = CurrentState();
    // The order must match the State values, which serve as the index.
    RndAnimatable *anims[] = {mWarningAnim, mRedAnim, mYellowAnim, mGreenAnim};
    if (RndAnimatable *a = anims[state]) a->SetFrame(TheTaskMgr.Seconds() * 30, 1);
    if (BandTracing(this)) {
        static const char *const kNames[] = {"warning", "red", "yellow", "green"};
        BandTrace(mTraced, MakeString("band crowd %s state %s", Name(), kNames[state]));
    }
}

void CrowdMeter::Enter() {
    RndDir::Enter();
    mLastPollSeconds = -1;
    mDisplayed = mValue;
    if (mNeedle) mNeedle->SetFrame(mValue * 100, 1);
}

DataNode CrowdMeter::Handle(DataArray *msg, bool warn) {
    static Symbol set_value("set_value");
    if (msg->Sym(1) == set_value) {
        SetValue(msg->Float(2));
        return DataNode(0);
    }
    return RndDir::Handle(msg, warn);
}

bool CrowdMeter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol value("value"), needle_anim("needle_anim"), warning_anim("warning_anim"), red_anim("red_anim"),
        yellow_anim("yellow_anim"), green_anim("green_anim");
    Symbol name = path->Sym(0);
    if (name == value) {
        // SetValue gives the notice and keeps the old value.
        if (op == kPropSet && !std::isfinite(val.Float())) {
            SetValue(val.Float());
            return true;
        }
        return PropSync(mValue, val, path, 1, op);
    }
    if (name == needle_anim) return PropSync(mNeedle, val, path, 1, op);
    if (name == warning_anim) return PropSync(mWarningAnim, val, path, 1, op);
    if (name == red_anim) return PropSync(mRedAnim, val, path, 1, op);
    if (name == yellow_anim) return PropSync(mYellowAnim, val, path, 1, op);
    if (name == green_anim) return PropSync(mGreenAnim, val, path, 1, op);
    return RndDir::SyncProperty(path, val, op);
}

void CrowdMeter::Save(BinStream &s) {
    s << REV << mValue;
    if (OwnDir()) s << mWarningAnim << mRedAnim << mYellowAnim << mGreenAnim << mNeedle;
    RndDir::Save(s);
}

void CrowdMeter::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        TheDebug.Notify("Can't load new CrowdMeter");
        // Nothing more is read, but the mark gives PostLoad an entry to pop and tells it to skip
        // the base as well.
        sRevs.push_front(kRefused);
        return;
    }
    // From revision 2 on, these fields precede the base's data; older streams hold them after it,
    // for PostLoad to read. Revision 2 has no yellow or green animation, so both take the red one.
    if (rev >= 2) {
        BandReadValue(s, mValue, gLoadingProxy);
        if (!std::isfinite(mValue)) mValue = 0.5f;
        if (OwnDir()) {
            s >> mWarningAnim >> mRedAnim;
            if (rev >= 3) {
                s >> mYellowAnim >> mGreenAnim;
            } else {
                mYellowAnim = mRedAnim.Ptr();
                mGreenAnim = mRedAnim.Ptr();
            }
            s >> mNeedle;
        }
    }
    RndDir::PreLoad(s);
    sRevs.push_front(rev);
}

void CrowdMeter::PostLoad(BinStream &s) {
    if (sRevs.empty()) return;
    int rev = sRevs.front();
    // Popped before the base call, so that a meter loaded within it would find its own entry on
    // top.
    sRevs.pop_front();
    if (rev == kRefused) return;
    RndDir::PostLoad(s);
    if (rev >= 2) return;
    s >> mValue;
    if (!std::isfinite(mValue)) mValue = 0.5f;
    s >> mWarningAnim >> mRedAnim >> mNeedle;
    mYellowAnim = mRedAnim.Ptr();
    mGreenAnim = mRedAnim.Ptr();
}

void CrowdMeter::Copy(const Orv::Object *from, Orv::CopyType type) {
    RndDir::Copy(from, type);
    const CrowdMeter *m = dynamic_cast<const CrowdMeter *>(from);
    // A merge keeps this meter's own value and animations.
    if (!m || type == Orv::kCopyMerge) return;
    mValue = m->mValue;
    mWarningAnim = m->mWarningAnim.Ptr();
    mYellowAnim = m->mYellowAnim.Ptr();
    mRedAnim = m->mRedAnim.Ptr();
    mGreenAnim = m->mGreenAnim.Ptr();
    mNeedle = m->mNeedle.Ptr();
}
