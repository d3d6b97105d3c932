/*
 * Plays lighting keyframes onto the spotlights, environments and lights of a directory. SetFrameEx
 * turns a frame, or in manual mode the queued steps, into a target keyframe, a source and a
 * weight. ApplyState then copies the target into the working state, AnimateState mixes the source
 * back in, and Animate pushes the result to the objects. Object lists, working state and keyframe
 * entries are parallel arrays matched by index, so an object must be added to or removed from all
 * of them together. CacheFrames has to run after the keyframes' timing or entries change, since
 * GetKey and the blending rely on the start frames and change flags it derives.
 */
#include "world/LightPreset.h"
#include "obj/AutoTimer.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "obj/PropSyncRefs.h"
#include "obj/PropSync_p.h"
#include "obj/TaskMgr.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "world/Dir.h"
#include "world/EventTrigger.h"
#include "world/Spotlight.h"
#include <algorithm>
#include <cmath>

// True while a Load is running; the guard object at the top of Load sets and clears it.
bool LightPreset::sLoading = false;
// Revision of the record being read. It is static and each Load overwrites it, so it describes the
// latest record, not a particular preset.
int LightPreset::gRev = 0;
// Pairs of keyframe step and the beat it is due on, oldest first. The queue is static: all presets
// share it, and the one that plays in manual mode consumes it.
std::vector<std::pair<int, float>> LightPreset::sManualEvents;

namespace {

// Keyframe durations and fades are in frames while the task clock is in beats; this converts
// between them.
const float kFramesPerBeat = 480.0f;
// A blend share below this counts as zero, so the work for it is skipped.
const float kTiny = 1.1920929e-07f;

// Whether a preset may write to the object. Null counts as not driven, which lets callers test
// empty slots with the same call.
bool Driven(RndEnviron *e) { return e && e->AnimateFromPreset(); }
// One of the two permissions is enough, so a light that takes only colour or only position is
// still driven.
bool Driven(RndLight *l) { return l && (l->AnimateColorFromPreset() || l->AnimatePositionFromPreset()); }
bool Driven(Spotlight *s) { return s && s->AnimateFromPreset(); }

// Index of the first slot that refers to obj, or -1. The same index is then valid in the matching
// state and keyframe entry lists.
template <class T> int IndexOf(const std::vector<ObjOwnerPtr<T>> &v, const Orv::Object *obj) {
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i].Target() == obj) return (int)i;
    }
    return -1;
}

template <class T> void SaveNames(BinStream &s, const std::vector<ObjOwnerPtr<T>> &v) {
    s << (int)v.size();
    for (const auto &p : v) s << ObjStream::RefName(p.Ptr());
}

// Appends one slot per stored name, even when the name is empty, is not found or belongs to
// another type. Such a slot is null, and it has to exist because the keyframe entries are matched
// by position; dropping it here would shift the entries behind it to the wrong objects. Load
// prunes null slots later together with their entries.
template <class T> void LoadNames(BinStream &s, LightPreset *owner, std::vector<ObjOwnerPtr<T>> &v) {
    int n;
    s >> n;
    if (n < 0 || n > 100000) ORV_FAIL("Bad lighting object count %d", n);
    ObjectDir *dir = owner->Dir();
    for (int i = 0; i < n; i++) {
        char name[ObjStream::kNameSize];
        s.ReadString(name, sizeof(name));
        T *obj = dir && *name ? dynamic_cast<T *>(dir->FindObject(name, false)) : nullptr;
        v.push_back(ObjOwnerPtr<T>(owner, obj));
    }
}

// An entry the keyframe before lacks counts as changed.
template <class T> void Flag(const std::vector<T> &prev, const std::vector<T> &cur, std::vector<bool> &flags) {
    flags.assign(cur.size(), false);
    for (size_t j = 0; j < cur.size(); j++) flags[j] = j >= prev.size() || prev[j] != cur[j];
}

}

bool PropSync(LightPreset::Keyframe &k, DataNode &val, DataArray *prop, int i, PropOp op) {
    return k.SyncProperty(prop, val, i, op);
}

LightPreset::LightPreset()
    : mLooping(false), mMinExcitement(0), mMaxExcitement(4), mTrigger(this), mFadeIn(0), mManual(false),
      mLocked(false), mLastKey(-1), mLastWeight(-1), mStartBeat(0), mManualFadeStart(0), mManualKey(0),
      mManualPrevKey(-1), mManualFadeLength(0), mEndFrame(0) {}

LightPreset::~LightPreset() { Clear(); }

void LightPreset::Clear() {
    mKeyframes.clear();
    mSpotlights.clear();
    mEnvironments.clear();
    mLights.clear();
    KeyframesEdited();
}

// Forgets which keyframe and weight the working state was built from. No real target or weight is
// -1, so the next SetFrameEx that reaches a keyframe rebuilds the state instead of reusing it.
void LightPreset::KeyframesEdited() {
    mLastKey = -1;
    mLastWeight = -1;
    ClampManual();
}

// Brings the manual indices back into range after keyframes were removed. With 2 keyframes left, a
// manual key of 5 becomes 1. A previous key of -1 means there is nothing to fade from and is kept.
void LightPreset::ClampManual() {
    int n = (int)mKeyframes.size();
    if (n == 0) {
        mManualKey = 0;
        mManualPrevKey = -1;
        return;
    }
    mManualKey = std::min(std::max(mManualKey, 0), n - 1);
    if (mManualPrevKey >= n) mManualPrevKey = n - 1;
}

// Null when the preset's directory is not a WorldDir.
Orv::Object *LightPreset::AnimTarget() const { return dynamic_cast<WorldDir *>(Dir()); }

// Lays the keyframes end to end, each taking its duration plus its fade-out. Durations 480 and 240
// with fades 240 and 0 give start frames 0 and 720 and an end frame of 960. It also marks which
// entries differ from the preceding keyframe, so that blending can leave the equal ones alone.
void LightPreset::CacheFrames() {
    float total = 0;
    size_t n = mKeyframes.size();
    for (size_t i = 0; i < n; i++) {
        Keyframe &k = mKeyframes[i];
        k.mFrame = total;
        total += k.duration + k.mFadeOutTime;
        k.mSpotlightChanged.assign(k.mSpotlightEntries.size(), false);
        k.mEnvironmentChanged.assign(k.mEnvironmentEntries.size(), false);
        k.mLightChanged.assign(k.mLightEntries.size(), false);
        // Without looping the first keyframe has no predecessor and its flags stay false; with
        // looping its predecessor is the last keyframe.
        if (i == 0 && !mLooping) continue;
        const Keyframe &p = mKeyframes[i == 0 ? n - 1 : i - 1];
        Flag(p.mSpotlightEntries, k.mSpotlightEntries, k.mSpotlightChanged);
        Flag(p.mEnvironmentEntries, k.mEnvironmentEntries, k.mEnvironmentChanged);
        Flag(p.mLightEntries, k.mLightEntries, k.mLightChanged);
    }
    mEndFrame = total;
}

// Finds the keyframe shown at a frame. During a hold, before is -1, after is the held keyframe and
// weight is 1; during a fade, before gives way to after and weight is the share of after. A frame
// at or below zero, or a total length of zero, yields keyframe 0.
void LightPreset::GetKey(float frame, int &before, int &after, float &weight) const {
    before = -1;
    after = 0;
    weight = 1;
    int n = (int)mKeyframes.size();
    if (frame <= 0 || mEndFrame <= 0 || n == 0) return;
    const Keyframe &last = mKeyframes[n - 1];
    if (mLooping) {
        // mEndFrame is above zero here because of the early return, so the division is valid.
        frame = std::fmod(frame, mEndFrame);
        if (last.mFrame <= frame) {
            float hold = last.mFrame + last.duration;
            if (last.mFadeOutTime <= 0 || frame <= hold) {
                // The last keyframe is still holding, or has no fade-out to divide by.
                after = n - 1;
            } else {
                // The last keyframe's fade-out leads back to the first. With it starting at 720,
                // holding 480 and fading 240, frame 1320 is 120 frames past the hold's end at
                // 1200, so weight is 0.5.
                before = n - 1;
                after = 0;
                weight = (frame - hold) / last.mFadeOutTime;
            }
            return;
        }
    } else if (last.mFrame <= frame) {
        after = n - 1;
        return;
    }
    // Binary search for the last keyframe starting at or before frame. The frame lies before the
    // last keyframe's start here, which implies at least two keyframes, so hi is a valid index and
    // ends up as lo + 1.
    int lo = 0, hi = n - 1;
    while (lo + 1 < hi) {
        int mid = (lo + hi) / 2;
        if (frame == mKeyframes[mid].mFrame) {
            after = mid;
            return;
        }
        if (mKeyframes[mid].mFrame < frame) lo = mid;
        else hi = mid;
    }
    float hold = mKeyframes[lo].mFrame + mKeyframes[lo].duration;
    if (frame <= hold || !(mKeyframes[lo].mFadeOutTime > 0)) {
        after = lo;
        return;
    }
    before = lo;
    after = hi;
    // For a keyframe at 0 with duration 480 and fade 240, frame 600 gives (600 - 480) / 240 = 0.5.
    weight = (frame - hold) / mKeyframes[lo].mFadeOutTime;
}

// Queues a manual step to be complete four beats from now. The lead time lets SetFrameEx start the
// fade early enough to end on the due beat.
void LightPreset::QueueStep(int step) { sManualEvents.push_back(std::make_pair(step, TheTaskMgr.Beat() + 4.0f)); }

// Moves the manual key by step, or back to the first keyframe when step is 0. The old key and the
// current frame are kept as the start of the fade; the caller sets the fade's length.
void LightPreset::AdvanceManual(int step) {
    ORV_ASSERT_MSG(mManual, "mManual");
    int n = (int)mKeyframes.size();
    if (n == 0) return;
    if (step == 0 && mManualKey == 0) return;
    mManualFadeStart = mFrame;
    mManualPrevKey = mManualKey;
    int key = step ? mManualKey + step : 0;
    // The remainder of a negative number is negative in C++, hence the added n: with 3 keyframes,
    // stepping -1 from key 0 gives -1 + 3 = 2. Without looping the key stops at either end.
    if (mLooping) key = ((key % n) + n) % n;
    else key = std::min(std::max(key, 0), n - 1);
    mManualKey = key;
}

// Resets manual playback to the first keyframe with no fade pending and invalidates the cached
// state. The recorded beat lets SetFrameEx discard steps that were due before this start.
void LightPreset::StartAnim() {
    mManualKey = 0;
    mManualFadeStart = 0;
    mManualFadeLength = 0;
    mManualPrevKey = -1;
    mStartBeat = TheTaskMgr.Beat();
    mLastWeight = -1;
    mLastKey = -1;
    // Fired outright: its enable and wait events are for the venue's own events, not a start.
    if (EventTrigger *t = dynamic_cast<EventTrigger *>(mTrigger.Ptr())) t->Trigger();
}

// Shows the lighting for a frame, pushed to the objects at strength blend. With skip set, nothing
// is pushed when target and weight are the same as last time; otherwise the unchanged state is
// pushed again.
void LightPreset::SetFrameEx(float frame, float blend, bool skip) {
    static Timer *timer = AutoTimer::GetTimer(Symbol("light"));
    AutoTimer at(timer);
    mFrame = frame;
    // In the editor, spotlights may have appeared in the directory since the last pass. They are
    // added before the keyframes are used below, so that the lists are parallel by then.
    if (frame == 0 && TheLoadMgr.EditMode()) SyncNewSpotlights();
    int n = (int)mKeyframes.size();
    if (n == 0) return;
    int target, source = -1;
    float w;
    if (!mManual) {
        GetKey(frame, source, target, w);
    } else {
        // The keyframe list may have shrunk since the key was set, and target is used as an index
        // right below.
        ClampManual();
        target = mManualKey;
        w = 1;
        while (!sManualEvents.empty() && sManualEvents.front().second <= mStartBeat) sManualEvents.erase(sManualEvents.begin());
        // At most one queued step is started per call. It starts once the current keyframe's
        // fade-out, in beats, reaches the due beat: a step queued at beat 10 is due at 14, and a
        // fade of 960 frames is 2 beats, so it starts at beat 12.
        if (!sManualEvents.empty()) {
            int step = sManualEvents.front().first;
            float due = sManualEvents.front().second;
            float fade = mKeyframes[target].mFadeOutTime / kFramesPerBeat;
            float now = TheTaskMgr.Beat();
            if (due - fade <= now) {
                AdvanceManual(step);
                now = TheTaskMgr.Beat();
                // The fade lasts from now to the due beat, not for the keyframe's full fade-out. A
                // fade of 6 beats on a step queued 4 beats ahead starts at once and is squeezed
                // into 4 beats, 1920 frames. A step already overdue gets length 0 and switches at
                // once.
                mManualFadeLength = now < due ? (due - now) * kFramesPerBeat : 0;
                sManualEvents.erase(sManualEvents.begin());
                target = mManualKey;
            }
        }
        if (mManualPrevKey != -1) {
            source = mManualPrevKey;
            w = mManualFadeLength > 0 ? (frame - mManualFadeStart) / mManualFadeLength : 1;
            // The frame can lie past the fade's end, or before its start if playback jumped back.
            w = std::min(std::max(w, 0.0f), 1.0f);
        }
    }
    if (target < 0 || target >= n) return;
    // Exact comparison is enough: a held keyframe yields a weight of exactly 1 on each call, so
    // the state is not rebuilt during a hold.
    if (!(target == mLastKey && w == mLastWeight)) {
        ApplyState(mKeyframes[target]);
        // The state starts out as the target, so the share passed on is what is left of the
        // source: a weight of 0.25 mixes in 0.75 of it.
        if (source >= 0 && source < n) AnimateState(mKeyframes[source], mKeyframes[target], 1 - w);
        mLastKey = target;
        mLastWeight = w;
    } else if (skip) {
        return;
    }
    Animate(blend);
}

void LightPreset::ApplyState(const Keyframe &k) {
    mSpotlightState = k.mSpotlightEntries;
    mEnvironmentState = k.mEnvironmentEntries;
    mLightState = k.mLightEntries;
}

// Mixes share t of the older keyframe into the working state, which must already hold the newer
// one from ApplyState. Entries not flagged as changed keep the target's value.
void LightPreset::AnimateState(const Keyframe &from, const Keyframe &to, float t) {
    if (t < kTiny) return;
    for (size_t i = 0; i < mSpotlightState.size() && i < from.mSpotlightEntries.size() && i < mSpotlights.size(); i++) {
        // Blending a spotlight entry needs the spotlight itself, so an empty slot is passed over;
        // the two loops below need only the entries.
        if (Changed(to.mSpotlightChanged, i) && mSpotlights[i].Ptr())
            mSpotlightState[i].Animate(mSpotlights[i], from.mSpotlightEntries[i], t);
    }
    for (size_t i = 0; i < mEnvironmentState.size() && i < from.mEnvironmentEntries.size(); i++) {
        if (Changed(to.mEnvironmentChanged, i)) mEnvironmentState[i].Animate(from.mEnvironmentEntries[i], t);
    }
    for (size_t i = 0; i < mLightState.size() && i < from.mLightEntries.size(); i++) {
        if (Changed(to.mLightChanged, i)) mLightState[i].Animate(from.mLightEntries[i], t);
    }
}

// Writes the working state to the objects. The driven test is made on each call, so an object that
// stops accepting preset values is left alone without being removed from the lists.
void LightPreset::Animate(float blend) {
    if (blend < kTiny) return;
    ORV_ASSERT(mSpotlights.size() == mSpotlightState.size());
    ORV_ASSERT(mEnvironments.size() == mEnvironmentState.size());
    ORV_ASSERT(mLights.size() == mLightState.size());
    for (size_t i = 0; i < mSpotlights.size() && i < mSpotlightState.size(); i++) {
        if (Driven(mSpotlights[i].Ptr())) mSpotlights[i]->AnimateFromPreset(mSpotlightState[i], blend);
    }
    for (size_t i = 0; i < mEnvironments.size() && i < mEnvironmentState.size(); i++) {
        if (Driven(mEnvironments[i].Ptr())) AnimateEnvFromPreset(mEnvironments[i], mEnvironmentState[i], blend);
    }
    for (size_t i = 0; i < mLights.size() && i < mLightState.size(); i++) {
        if (Driven(mLights[i].Ptr())) AnimateLightFromPreset(mLights[i], mLightState[i], blend);
    }
}

// Records the objects' present look into the keyframe. Entries of empty slots keep their old
// values.
void LightPreset::SetKeyframe(Keyframe &k) {
    for (size_t i = 0; i < k.mSpotlightEntries.size() && i < mSpotlights.size(); i++) {
        if (mSpotlights[i].Ptr()) mSpotlights[i]->FillPresetData(k.mSpotlightEntries[i], -1);
    }
    for (size_t i = 0; i < k.mEnvironmentEntries.size() && i < mEnvironments.size(); i++) {
        if (mEnvironments[i].Ptr()) FillEnvPresetData(mEnvironments[i], k.mEnvironmentEntries[i]);
    }
    for (size_t i = 0; i < k.mLightEntries.size() && i < mLights.size(); i++) {
        if (mLights[i].Ptr()) FillLightPresetData(mLights[i], k.mLightEntries[i]);
    }
}

// Records one spotlight into all keyframes at once; mask is handed on to select what is written. A
// spotlight the preset does not list is ignored.
void LightPreset::SetSpotlight(Spotlight *s, int mask) {
    int i = IndexOf(mSpotlights, s);
    if (i < 0) return;
    for (Keyframe &k : mKeyframes) {
        if (i < (int)k.mSpotlightEntries.size()) s->FillPresetData(k.mSpotlightEntries[i], mask);
    }
}

// Appends a spotlight and gives the same entry to each keyframe and to the working state, keeping
// the lists parallel. With dark set it starts at zero intensity and colour, so that a newly found
// spotlight does not light up in existing keyframes.
void LightPreset::AddSpotlight(Spotlight *s, bool dark) {
    mSpotlights.push_back(ObjOwnerPtr<Spotlight>(this, s));
    SpotlightEntry e(this);
    s->FillPresetData(e, -1);
    if (dark) {
        e.mIntensity = 0;
        e.mColor = 0;
    }
    for (Keyframe &k : mKeyframes) {
        // The object was appended above, so each keyframe must be exactly one entry short at this
        // point.
        ORV_ASSERT(k.mSpotlightEntries.size() + 1 == mSpotlights.size());
        k.mSpotlightEntries.push_back(e);
    }
    mSpotlightState.push_back(e);
}

void LightPreset::AddEnvironment(RndEnviron *env) {
    mEnvironments.push_back(ObjOwnerPtr<RndEnviron>(this, env));
    EnvironmentEntry e;
    FillEnvPresetData(env, e);
    for (Keyframe &k : mKeyframes) {
        ORV_ASSERT(k.mEnvironmentEntries.size() + 1 == mEnvironments.size());
        k.mEnvironmentEntries.push_back(e);
    }
    mEnvironmentState.push_back(e);
}

void LightPreset::AddLight(RndLight *l) {
    mLights.push_back(ObjOwnerPtr<RndLight>(this, l));
    EnvLightEntry e;
    FillLightPresetData(l, e);
    for (Keyframe &k : mKeyframes) {
        ORV_ASSERT(k.mLightEntries.size() + 1 == mLights.size());
        k.mLightEntries.push_back(e);
    }
    mLightState.push_back(e);
}

namespace {

template <class E> void EraseAt(std::vector<E> &v, int i) {
    if (i >= 0 && i < (int)v.size()) v.erase(v.begin() + i);
}

// The elements whose mark is set, in order; those past the marks stay.
template <class E> void KeepMarked(std::vector<E> &v, const std::vector<bool> &keep) {
    size_t out = 0;
    for (size_t i = 0; i < v.size(); i++) {
        // An index past the marks is kept. Marks {1, 0, 1} on {a, b, c} leave {a, c}.
        if (i < keep.size() && !keep[i]) continue;
        if (out != i) v[out] = v[i];
        out++;
    }
    v.erase(v.begin() + out, v.end());
}

}

// Removes the spotlight's slot and the entry at the same index in the working state and each
// keyframe. Erasing just one of them would hand later spotlights their neighbour's values.
void LightPreset::RemoveSpotlight(int i) {
    if (i < 0 || i >= (int)mSpotlights.size()) return;
    for (Keyframe &k : mKeyframes) EraseAt(k.mSpotlightEntries, i);
    EraseAt(mSpotlightState, i);
    mSpotlights.erase(mSpotlights.begin() + i);
}

void LightPreset::RemoveEnvironment(int i) {
    if (i < 0 || i >= (int)mEnvironments.size()) return;
    for (Keyframe &k : mKeyframes) EraseAt(k.mEnvironmentEntries, i);
    EraseAt(mEnvironmentState, i);
    mEnvironments.erase(mEnvironments.begin() + i);
}

void LightPreset::RemoveLight(int i) {
    if (i < 0 || i >= (int)mLights.size()) return;
    for (Keyframe &k : mKeyframes) EraseAt(k.mLightEntries, i);
    EraseAt(mLightState, i);
    mLights.erase(mLights.begin() + i);
}

// Adds spotlights of the directory that are not yet listed, dark in all keyframes.
void LightPreset::SyncNewSpotlights() {
    for (ObjDirItr<Spotlight> it(Dir(), true); it; ++it) {
        if (IndexOf(mSpotlights, *it) < 0) AddSpotlight(*it, true);
    }
}

// Lists all spotlights and environments of the directory, plus the lights those environments use,
// with their present look as the entry. A light is found only through an environment; one shared
// by several is added once, since the lookup finds it the second time.
void LightPreset::SyncKeyframeTargets() {
    for (ObjDirItr<Spotlight> it(Dir(), true); it; ++it) {
        if (IndexOf(mSpotlights, *it) < 0) AddSpotlight(*it, false);
    }
    for (ObjDirItr<RndEnviron> it(Dir(), true); it; ++it) {
        RndEnviron *env = *it;
        if (IndexOf(mEnvironments, env) < 0) AddEnvironment(env);
        for (RndLight *l : env->Lights()) {
            if (l && IndexOf(mLights, l) < 0) AddLight(l);
        }
    }
}

// Follows an object being exchanged or deleted. A replacement takes over the slot and its keyframe
// entries; a null one removes both. A replacement of the wrong type leaves an empty slot, which
// the other methods pass over.
void LightPreset::Replace(Orv::Object *from, Orv::Object *to) {
    RndAnimatable::Replace(from, to);
    int i;
    if ((i = IndexOf(mSpotlights, from)) >= 0) {
        if (!to) RemoveSpotlight(i);
        else mSpotlights[i] = dynamic_cast<Spotlight *>(to);
    } else if ((i = IndexOf(mEnvironments, from)) >= 0) {
        if (!to) RemoveEnvironment(i);
        else mEnvironments[i] = dynamic_cast<RndEnviron *>(to);
    } else if ((i = IndexOf(mLights, from)) >= 0) {
        if (!to) RemoveLight(i);
        else mLights[i] = dynamic_cast<RndLight *>(to);
    }
}

// Checks each keyframe's entry lists against the working state, which must already be sized to the
// object lists.
void LightPreset::MatchKeyframes() {
    Keyframe working(this);
    working.mSpotlightEntries = mSpotlightState;
    working.mEnvironmentEntries = mEnvironmentState;
    working.mLightEntries = mLightState;
    for (size_t i = 0; i < mKeyframes.size(); i++) {
        if (mKeyframes[i].MatchLists(working))
            ORV_NOTIFY("%s: keyframe %d does not match the preset's objects", Name(), (int)i);
    }
}

// Answers set_keyframe and view_keyframe itself; argument 2 is the keyframe index, and one out of
// range does nothing. Other messages go to the base handlers with their warnings off, so that an
// unhandled one is reported once, here.
DataNode LightPreset::Handle(DataArray *msg, bool warn) {
    static Symbol set_keyframe("set_keyframe"), view_keyframe("view_keyframe");
    Symbol m = msg->Sym(1);
    if (m == set_keyframe || m == view_keyframe) {
        int i = msg->Int(2);
        if (i < 0 || i >= (int)mKeyframes.size()) return DataNode(0);
        if (m == set_keyframe) {
            // Objects not yet listed need entries before the present look can be recorded.
            SyncKeyframeTargets();
            SetKeyframe(mKeyframes[i]);
        }
        ApplyState(mKeyframes[i]);
        Animate(1.0f);
        return DataNode(0);
    }
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", msg->Sym(1));
    return r;
}

bool LightPreset::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol keyframes("keyframes"), looping("looping"), category("category"), adjectives("adjectives"),
        trigger("trigger"), fade_in("fade_in"), min_excitement("min_excitement"), max_excitement("max_excitement"),
        manual("manual"), locked("locked");
    Symbol name = path->Sym(0);
    if (name == keyframes) {
        bool ret = PropSyncDetail::SyncRecords(mKeyframes, val, path, 1, op, [this] { return Keyframe(this); });
        // Reads leave the keyframes as they were; any other operation may change their number,
        // timing or entries, so cached playback state and start frames are renewed.
        if (ret && !(op & (kPropGet | kPropSize))) {
            KeyframesEdited();
            CacheFrames();
        }
        return ret;
    }
    if (name == looping || name == manual || name == locked) {
        bool &flag = name == looping ? mLooping : name == manual ? mManual : mLocked;
        ORV_ASSERT_MSG(path->Size() == 1 && op <= kPropInsert, "i == prop->Size() && op <= kPropInsert");
        if (op == kPropGet) val = DataNode(flag ? 1 : 0);
        else flag = val.Int() > 0;
        return true;
    }
    if (name == category) {
        if (op == kPropGet) val = DataNode(mCategory);
        else mCategory = Symbol(val.ForceSym());
        return true;
    }
    if (name == adjectives) return PropSync(mAdjectives, val, path, 1, op);
    if (name == trigger) return PropSync(mTrigger, val, path, 1, op);
    if (name == fade_in) return PropSync(mFadeIn, val, path, 1, op);
    if (name == min_excitement) return PropSync(mMinExcitement, val, path, 1, op);
    if (name == max_excitement) return PropSync(mMaxExcitement, val, path, 1, op);
    return RndAnimatable::SyncProperty(path, val, op);
}

// Writes the fields in the order in which Load reads them for the current revision. A change to
// the layout needs a new REV and a matching branch in Load.
void LightPreset::Save(BinStream &s) {
    s << REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    s << (int)mKeyframes.size();
    for (const Keyframe &k : mKeyframes) k.Save(s);
    SaveNames(s, mSpotlights);
    SaveNames(s, mEnvironments);
    SaveNames(s, mLights);
    s << mLooping << mCategory;
    s << (int)mAdjectives.size();
    for (Symbol a : mAdjectives) s << a;
    s << mTrigger << mFadeIn << mMinExcitement << mMaxExcitement << mManual << mLocked;
}

void LightPreset::Load(BinStream &s) {
    // A scope guard, so that the flag is also cleared on the early return for a newer revision.
    struct Loading {
        Loading() { LightPreset::sLoading = true; }
        ~Loading() { LightPreset::sLoading = false; }
    } loading;
    Clear();
    s >> gRev;
    if (gRev > REV) {
        ORV_NOTIFY("LightPreset not forward-compatable");
        return;
    }
    Orv::Object::Load(s);
    RndAnimatable::Load(s);
    int n;
    s >> n;
    if (n < 0 || n > 100000) ORV_FAIL("Bad keyframe count %d", n);
    for (int i = 0; i < n; i++) {
        mKeyframes.push_back(Keyframe(this));
        mKeyframes.back().Load(s);
        // Tested after each keyframe, so a truncated record is noticed at once and not after up to
        // 100000 bogus ones.
        if (s.Fail()) ORV_FAIL("LightPreset record ends early");
    }
    LoadNames(s, this, mSpotlights);
    LoadNames(s, this, mEnvironments);
    LoadNames(s, this, mLights);
    if (gRev < 5) {
        bool obsolete;
        s >> obsolete;
        if (obsolete) {
            // The old extra keyframe is read only to move the stream past it.
            Keyframe k(this);
            k.Load(s);
        }
    }
    s >> mLooping >> mCategory;
    int adj;
    s >> adj;
    if (adj < 0 || adj > 100000) ORV_FAIL("Bad adjective count %d", adj);
    mAdjectives.clear();
    for (int i = 0; i < adj; i++) {
        Symbol a;
        s >> a;
        mAdjectives.push_back(a);
    }
    // Older records hold text where the trigger reference is now. It is reported, not converted,
    // and mTrigger is left unchanged.
    if (gRev >= 7) {
        s >> mTrigger;
    } else {
        String text;
        s >> text;
        if (text.c_str()[0]) ORV_NOTIFY("%s: %s", Name(), text.c_str());
    }
    if (gRev < 5) {
        String text;
        s >> text;
    }
    s >> mFadeIn;
    if (gRev >= 1) s >> mMinExcitement;
    // Records without a maximum get a range of one value, the minimum.
    if (gRev >= 3) s >> mMaxExcitement;
    else mMaxExcitement = mMinExcitement;
    if (gRev >= 4) s >> mManual >> mLocked;
    // The states are placeholders of the right length, needed by MatchKeyframes and filled when a
    // keyframe is first applied.
    mSpotlightState.assign(mSpotlights.size(), SpotlightEntry(this));
    mEnvironmentState.assign(mEnvironments.size(), EnvironmentEntry());
    mLightState.assign(mLights.size(), EnvLightEntry());
    MatchKeyframes();
    // In one pass over each list: a long record pruned entry by entry takes quadratic time.
    std::vector<bool> keep;
    // Marks the objects that are still driven and tells whether any is not. Null slots left by
    // LoadNames are unmarked too. The marks are complete before any list shrinks, so they can be
    // applied to entries, state and objects alike.
    auto marks = [&keep](const auto &objects) {
        keep.assign(objects.size(), false);
        bool all = true;
        for (size_t i = 0; i < objects.size(); i++) all &= keep[i] = Driven(objects[i].Ptr());
        return !all;
    };
    if (marks(mSpotlights)) {
        for (Keyframe &k : mKeyframes) KeepMarked(k.mSpotlightEntries, keep);
        KeepMarked(mSpotlightState, keep);
        KeepMarked(mSpotlights, keep);
    }
    if (marks(mEnvironments)) {
        for (Keyframe &k : mKeyframes) KeepMarked(k.mEnvironmentEntries, keep);
        KeepMarked(mEnvironmentState, keep);
        KeepMarked(mEnvironments, keep);
    }
    if (marks(mLights)) {
        for (Keyframe &k : mKeyframes) KeepMarked(k.mLightEntries, keep);
        KeepMarked(mLightState, keep);
        KeepMarked(mLights, keep);
    }
    SyncNewSpotlights();
    // Comes last because the change flags are taken per entry index, which the pruning and adding
    // above shift.
    CacheFrames();
}

void LightPreset::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    const LightPreset *f = dynamic_cast<const LightPreset *>(from);
    // Copying onto itself must stop here, as Clear would wipe the source.
    if (!f || f == this) return;
    Clear();
    for (const Keyframe &k : f->mKeyframes) {
        mKeyframes.push_back(k);
        // The copied keyframe still points to the source preset.
        mKeyframes.back().mPreset = this;
        // The entries' targets are held on this preset's behalf, not the source's.
        std::vector<SpotlightEntry> mine;
        for (const SpotlightEntry &e : k.mSpotlightEntries) {
            mine.push_back(SpotlightEntry(this));
            mine.back() = e;
        }
        mKeyframes.back().mSpotlightEntries.swap(mine);
    }
    for (const auto &p : f->mSpotlights) mSpotlights.push_back(ObjOwnerPtr<Spotlight>(this, p.Ptr()));
    for (const auto &p : f->mEnvironments) mEnvironments.push_back(ObjOwnerPtr<RndEnviron>(this, p.Ptr()));
    for (const auto &p : f->mLights) mLights.push_back(ObjOwnerPtr<RndLight>(this, p.Ptr()));
    // Only the sizes matter here: Clear has reset the last key, so the next SetFrameEx fills the
    // state from a keyframe.
    mSpotlightState.assign(mSpotlights.size(), SpotlightEntry(this));
    mEnvironmentState.assign(mEnvironments.size(), EnvironmentEntry());
    mLightState.assign(mLights.size(), EnvLightEntry());
    mLooping = f->mLooping;
    mCategory = f->mCategory;
    mAdjectives = f->mAdjectives;
    mTrigger = f->mTrigger.Ptr();
    mFadeIn = f->mFadeIn;
    mMinExcitement = f->mMinExcitement;
    mMaxExcitement = f->mMaxExcitement;
    mManual = f->mManual;
    mLocked = f->mLocked;
    CacheFrames();
}
