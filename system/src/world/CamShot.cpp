/*
 * Plays a camera shot: a row of keyframes, each held for a duration and then blended into the
 * next, applied to the camera of the world directory. CacheFrames turns durations into start
 * frames, GetKey finds the keyframes around a frame, and SetFrame poses the camera from them, so
 * any change to the keyframes has to be followed by CacheFrames. StartAnim resets the state of one
 * playing, after which SetFrame sends shot_started and shot_over once each. The rest edits shots
 * through messages and properties, and saves and loads them, including older revisions of the
 * format.
 */
#include "world/CamShot.h"
#include "math/Trig.h"
#include "obj/AutoTimer.h"
#include "obj/DataUtl.h"
#include "obj/LoadMgr.h"
#include "obj/Msg.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Draw.h"
#include "render/TransAnim.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"
#include "world/Crowd.h"
#include "world/Dir.h"
#include "world/Spotlight.h"
#include <algorithm>
#include <cmath>

namespace {

// Anything but the integer 0 turns the messages on, a value of another type included.
[[maybe_unused]] bool CameraSpew() {
    static DataNode *spew = DataVariable(Symbol("camera_spew"));
    return !(spew->Type() == kDataInt && spew->Int() == 0);
}

// A duration or blend as the timeline takes it: what is not a positive finite number is 0, so
// the keyframes' start frames never go backwards.
float Span(float x) { return std::isfinite(x) && x > 0 ? x : 0.0f; }

}

CamShot::CamShot()
    : mEnabled(true), mShown(false), mValid(true), mKeyframes(this), mLooping(false), mNearPlane(1.0f),
      mFarPlane(1000.0f), mUseDepthOfField(false), mFilter(0.9f), mClampHeight(-1.0f), mFadeTime(0),
      mSelectionWeight(1.0f), mPath(this), mPathEase(0), mHideList(this), mCrowd(this), mGlowSpot(this),
      mLastToFrame(nullptr), mDuration(0), mStartPending(true), mOverSent(false) {}

CamShot::~CamShot() {}

// Every shot gets the same object, created on the first call.
Orv::Object *CamShot::AnimTarget() {
    static Orv::Object *sTarget = Orv::Object::NewObject(Orv::Object::StaticClassName());
    return sTarget;
}

// Lays the keyframes end to end. Durations 30 and 10 with blends 10 and 5 give start frames 0 and
// 40 and a total of 55.
void CamShot::CacheFrames() {
    float t = 0;
    for (CamShotFrame &k : mKeyframes) {
        k.mFrame = t;
        t += Span(k.mDuration) + Span(k.mBlend);
    }
    mDuration = t;
    // This points into mKeyframes, whose storage may have moved, so it must not survive a change
    // of the keyframes.
    mLastToFrame = nullptr;
}

// Finds what to show at a frame. A null `from` means `to` is simply held; otherwise `r` runs from
// 0 to 1 across the blend between them. Both are null only when there are no keyframes.
void CamShot::GetKey(float frame, const CamShotFrame *&from, const CamShotFrame *&to, float &r) const {
    from = nullptr;
    to = nullptr;
    r = 1.0f;
    if (!ORV_CHECK_MSG(!mKeyframes.empty(), "!mKeyframes.empty()")) return;
    const CamShotFrame &first = mKeyframes.front(), &last = mKeyframes.back();
    // Written as a negation so that a NaN frame also lands on the first keyframe.
    if (!(frame > 0) || mDuration <= 0) {
        to = &first;
        return;
    }
    if (mLooping) {
        // Wraps into one pass: with a duration of 60, frame 130 becomes 10 and frame 60 becomes 0.
        frame = std::fmod(frame, mDuration);
        // An endless frame has no place in the loop.
        if (!std::isfinite(frame)) {
            to = &first;
            return;
        }
        float lastBlend = Span(last.mBlend);
        // In a loop the last keyframe blends back to the first. If it starts at 40 with duration
        // 10 and blend 10, frames up to 50 hold it and frame 55 gives r = (55 - 50) / 10 = 0.5.
        if (frame >= last.mFrame && lastBlend > 0) {
            float b = last.mFrame + Span(last.mDuration);
            if (frame <= b) {
                to = &last;
                return;
            }
            from = &last;
            to = &first;
            r = (frame - b) / lastBlend;
            return;
        }
    }
    // Without a loop, or with no closing blend, the last keyframe is held from its start on.
    if (frame >= last.mFrame) {
        to = &last;
        return;
    }
    // Binary search that keeps the start of `lo` at or before the frame and the start of `hi`
    // after it. This holds at the outset, because the frame is above 0, where the first keyframe
    // starts, and below the start of the last.
    int lo = 0, hi = (int)mKeyframes.size() - 1;
    while (lo + 1 < hi) {
        int mid = (lo + hi) / 2;
        if (frame == mKeyframes[mid].mFrame) {
            to = &mKeyframes[mid];
            return;
        }
        if (mKeyframes[mid].mFrame < frame) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    // Keyframes that take no time share a start frame: the last of them is the one held.
    while (lo + 1 < hi && mKeyframes[lo + 1].mFrame <= frame) lo++;
    if (!ORV_CHECK_MSG(frame >= mKeyframes[lo].mFrame && frame < mKeyframes[hi].mFrame,
                       "frame >= mKeyframes[before].mFrame && frame < mKeyframes[after].mFrame")) {
        to = &mKeyframes[lo];
        return;
    }
    const CamShotFrame &before = mKeyframes[lo];
    float b = before.mFrame + Span(before.mDuration);
    if (frame <= b) {
        to = &before;
        return;
    }
    // The next keyframe starts one blend after `b`, so a frame between the two implies a positive
    // blend. The check also guards the division below.
    float blend = Span(before.mBlend);
    if (!ORV_CHECK_MSG(blend > 0, "mKeyframes[before].mBlend > 0")) {
        to = &before;
        return;
    }
    from = &before;
    to = &mKeyframes[hi];
    r = (frame - b) / blend;
}

// Prepares a new playing. The script hears start_shot first, then the world gets the blur and the
// crowd, then the state left by an earlier playing is cleared before the first SetFrame.
void CamShot::StartAnim() {
    static Timer *timer = AutoTimer::GetTimer(Symbol("cam_switch"));
    AutoTimer t(timer);
    static Message start_shot(Symbol("start_shot"));
    SendSelf(start_shot);
    if (WorldDir *world = dynamic_cast<WorldDir *>(Dir())) {
        if (mFadeTime > 0) world->StartBlur(mFadeTime, mFadeTime, Units());
        world->SetCrowd(mCrowd);
    }
    mOverSent = false;
    mStartPending = true;
    // Forces the next SetFrame to update its target even if the shot restarts on the same
    // keyframe.
    mLastToFrame = nullptr;
    // Offsets, goals and velocities are cleared together; a leftover velocity or goal would set
    // the camera moving from the first frame.
    mShakeOffset.Zero();
    mShakeAngles.Zero();
    mShakeOffsetGoal.Zero();
    mShakeAnglesGoal.Zero();
    mShakeOffsetVel.Zero();
    mShakeAnglesVel.Zero();
    if (mDuration == 0 && TheLoadMgr.EditMode()) SetFrame(0, 1.0f);
    Set3DCrowd();
    // Edit mode leaves the listed objects visible; RestoreHiddenObjects makes the same exception.
    if (!TheLoadMgr.EditMode()) {
        for (RndDrawable *d : mHideList) {
            if (d) d->SetShowing(false);
        }
    }
}

// Poses the world's camera for a frame of the shot and sends the messages tied to its start and
// end. Without a camera or keyframes it sends nothing and mStartPending stays set, so shot_started
// waits for the first frame really posed.
void CamShot::SetFrame(float frame, float blend) {
    static Timer *timer = AutoTimer::GetTimer(Symbol("camera"));
    AutoTimer t(timer);
    mFrame = frame;
    WorldDir *world = dynamic_cast<WorldDir *>(Dir());
    RndCam *cam = world ? world->Cam() : nullptr;
    if (!cam) {
        // The flag is shared by all shots, so the notice appears once per run and not on every
        // frame.
        static bool sReported = false;
        if (!sReported) ORV_NOTIFY("Camera hasn't been set on world dir, or world dir doesn't exist");
        sReported = true;
        return;
    }
    if (mKeyframes.empty()) return;
    const CamShotFrame *from, *to;
    float r;
    GetKey(frame, from, to, r);
    if (!to) return;
    // A disabled shot keeps its targets up to date but leaves the camera alone and sends no
    // messages.
    if (!mEnabled) {
        to->UpdateTarget();
        if (from) from->UpdateTarget();
        return;
    }
    // The target is updated only when the destination keyframe changes, not on every frame.
    if (to != mLastToFrame) {
        to->UpdateTarget();
        mLastToFrame = to;
    }
    // With nothing to blend from, a shared placeholder frame stands in, and the weight of 1 goes
    // to `to`.
    if (!from) {
        static CamShotFrame *nullFrame = new CamShotFrame(nullptr);
        nullFrame->Interp(this, *to, 1.0f, blend, cam);
    } else {
        // Normally `from` had its update earlier, while it was the destination. If the first frame
        // shown falls inside a blend, it never was, so it is updated here.
        if (mStartPending) from->UpdateTarget();
        from->Interp(this, *to, r, blend, cam);
    }
    if (mStartPending) {
        static Message shot_started(Symbol("shot_started"));
        SendSelf(shot_started);
        mStartPending = false;
    }
    // Compares the frame before any wrapping, so a looping shot reports its end once, after the
    // first pass. A shot of zero duration reports it on its first frame.
    if (mDuration <= frame && !mOverSent) {
        static Message shot_over(Symbol("shot_over"));
        SendSelf(shot_over);
        mOverSent = true;
    }
}

// Asks the shot's script whether it may follow `previous`. An invalid shot is refused without
// asking.
bool CamShot::ShotOk(CamShot *previous) {
    if (!mValid) return false;
    static Symbol shot_ok("shot_ok");
    Message msg(shot_ok, DataNode(static_cast<Orv::Object *>(previous)));
    return ShotOk(msg);
}

bool CamShot::ShotOk(const Message &shotOk) {
    if (!mValid) return false;
    DataNode r = SendSelf(shotOk);
    // A shot whose script has no shot_ok handler is accepted.
    if (r.Type() == kDataUnhandled) return true;
    // A string is a refusal that carries its reason; any other handled answer is read as a number,
    // where 0 refuses.
    if (r.Type() == kDataString) {
#ifdef ORV_DEBUG
        if (CameraSpew()) TheDebug.Print(MakeString("Shot %s rejected: %s.\n", Name(), r.Str()));
#endif
        return false;
    }
    if (r.Int() != 0) return true;
#ifdef ORV_DEBUG
    if (CameraSpew()) TheDebug.Print(MakeString("Shot %s rejected: not ok.\n", Name()));
#endif
    return false;
}

void CamShot::RestoreHiddenObjects() {
    if (TheLoadMgr.EditMode()) return;
    for (RndDrawable *d : mHideList) {
        if (d) d->SetShowing(true);
    }
}

// Hands the chosen crowd members to the crowd. When Load could not yet compare stamps it left the
// expected one in mCrowdStamp; the comparison happens here once, and a mismatch drops the list. A
// value of -1 means nothing is waiting.
void CamShot::Set3DCrowd() {
    if (!mCrowd) return;
    if (mCrowdStamp >= 0 && mCrowdStamp != mCrowd->mModifyStamp) mCrowdChars.clear();
    mCrowdStamp = -1;
    mCrowd->Set3DCharList(mCrowdChars, this);
}

// Moves the camera shake one step per call. A random goal jumps now and then, and the offset and
// angles follow it like damped springs. `freq` is the chance of a jump in each call, and
// `maxAngle` is in degrees while the angles returned are in radians.
void CamShot::Shake(float freq, float amp, const Vector2 &maxAngle, Vector3 &offset, Vector3 &angles) {
    Vector2 lim(maxAngle.x * 0.017453292f, maxAngle.y * 0.017453292f);
    if (RandomFloat() < freq) {
        float theta = RandomFloat(0, 6.2831855f);
        float a = RandomFloat() * amp;
        // A quarter turn added to the angle makes the sine a cosine, so `c` and `s` give a random
        // direction.
        float c = Sine(theta + 1.5707964f), s = Sine(theta);
        mShakeOffsetGoal.x += c * a;
        mShakeOffsetGoal.y += c * a * 0.333f;
        mShakeOffsetGoal.z += s * a;
        mShakeAnglesGoal.x += RandomFloat(-lim.x, lim.x);
        mShakeAnglesGoal.y = 0;
        mShakeAnglesGoal.z += RandomFloat(-lim.y, lim.y);
    }
    float len = Length(mShakeOffsetGoal);
    // Folds an overshooting goal back inside the limit: with amp 1, a length of 1.3 becomes 2 -
    // 1.3 = 0.7.
    if (len > amp) mShakeOffsetGoal = mShakeOffsetGoal * ((2 * amp - len) / len);
    mShakeAnglesGoal.x = std::max(-lim.x, std::min(lim.x, mShakeAnglesGoal.x));
    mShakeAnglesGoal.z = std::max(-lim.y, std::min(lim.y, mShakeAnglesGoal.z));
    // Each step pulls 2% of the remaining way and keeps 90% of the speed. From rest towards a goal
    // of 1, the offset goes to 0.02 and then to 0.02 + 0.018 + 0.0196 = 0.0576.
    Vector3 step = (mShakeOffsetGoal - mShakeOffset) * 0.02f;
    mShakeOffset = mShakeOffset + mShakeOffsetVel + step;
    mShakeOffsetVel = (mShakeOffsetVel + step) * 0.9f;
    step = (mShakeAnglesGoal - mShakeAngles) * 0.02f;
    mShakeAngles = mShakeAngles + mShakeAnglesVel + step;
    mShakeAnglesVel = (mShakeAnglesVel + step) * 0.9f;
    offset = mShakeOffset;
    angles = mShakeAngles;
}

// Stores the camera's present pose in a keyframe, taking out in turn what the keyframe expresses
// separately: the target's place on the screen, the parent's transform and the start of the path.
// The timing does not change, so CacheFrames is not needed.
DataNode CamShot::OnSetPos(int index) {
    WorldDir *world = dynamic_cast<WorldDir *>(Dir());
    if (!world) {
        ORV_NOTIFY("WorldDir not found! Camera shots are only valid in a world dir.");
        return DataNode(0);
    }
    RndCam *cam = world->Cam();
    if (!cam) {
        ORV_NOTIFY("World camera has not been set up yet!");
        return DataNode(0);
    }
    if (!ORV_CHECK(index >= 0 && index < (int)mKeyframes.size())) return DataNode(0);
    CamShotFrame &k = mKeyframes[index];
    k.mOffsetXfm = cam->WorldXfm();
    Vector3 c = k.mOffsetXfm.v, y = k.mOffsetXfm.m.y;
    if (k.HasTargets()) {
        Vector3 t;
        k.GetCurrentTargetPosition(t);
        Vector2 s;
        cam->WorldToScreen(t, s);
        // Maps screen coordinates from 0..1 to -1..1 with the vertical axis turned over: (0.75,
        // 0.25) becomes (0.5, 0.5).
        k.mScreenOffset.Set((s.x - 0.5f) * 2, (s.y - 0.5f) * -2);
        // Keeps only the distance to the target along the view axis; the sideways part is held by
        // mScreenOffset. With the camera at the origin looking along y and the target at (3, 10,
        // 0), the stored position is (3, 0, 0).
        k.mOffsetXfm.v = t - y * Dot(t - c, y);
    } else {
        k.mScreenOffset.Set(0, 0);
    }
    k.mFieldOfView = cam->YFov();
    // Brings the pose into the parent's space by multiplying with the parent's inverse. If the
    // keyframe ignores the parent's rotation, that is replaced by the identity first, so only the
    // position is taken out.
    if (RndTransformable *p = k.mParent.Resolve()) {
        Transform P = p->WorldXfm();
        if (!k.mUseParentRotation) P.m.Identity();
        Transform inv;
        FastInvert(P.m, inv.m);
        Vector3 neg = P.v * -1.0f;
        Multiply(neg, inv.m, inv.v);
        Multiply(k.mOffsetXfm, inv, k.mOffsetXfm);
    }
    // With a path, the first keyframe is stored relative to the path's position at frame 0.
    if (index == 0 && mPath) {
        Transform at;
        at.Reset();
        mPath->MakeTransform(0, at, true, 1.0f);
        k.mOffsetXfm.v = k.mOffsetXfm.v - at.v;
    }
    return DataNode(0);
}

std::vector<std::pair<int, int>> CamShot::GetSelectedCrowd() { return std::vector<std::pair<int, int>>(); }

// The stored pairs pick members of the former crowd and mean nothing for another, so they are
// dropped.
void CamShot::OnCrowdChanged() {
    if (TheLoadMgr.EditMode()) ORV_NOTIFY("This will erase 3D crowd information for this shot.");
    mCrowdChars.clear();
}

// The message name is at index 1 and its arguments start at 2. What is not handled here goes to
// both base classes.
DataNode CamShot::Handle(DataArray *msg, bool warn) {
    static Symbol has_targets("has_targets"), set_pos("set_pos"), enable("enable"), set_3d_crowd("set_3d_crowd"),
        add_3d_crowd("add_3d_crowd"), clear_3d_crowd("clear_3d_crowd"), test_3d_crowd("test_3d_crowd");
    Symbol m = msg->Sym(1);
    if (m == has_targets) {
        int i = msg->Int(2);
        if (!ORV_CHECK(i >= 0 && i < (int)mKeyframes.size())) return DataNode(0);
        return DataNode(mKeyframes[i].HasTargets() ? 1 : 0);
    }
    if (m == set_pos) return OnSetPos(msg->Int(2));
    if (m == enable) {
        mEnabled = msg->Int(2) != 0;
        return DataNode(0);
    }
    // This form only stores the list; Set3DCrowd passes it to the crowd when the shot starts or on
    // test_3d_crowd.
    if (m == set_3d_crowd && msg->Size() > 2 && msg->Node(2).Type() == kDataArray) {
        // A list given by a script, ((ENTRY MEMBER) ...), as the tools build it.
        mCrowdChars.clear();
        DataArray *pairs = msg->Array(2);
        for (int i = 0; i < pairs->Size(); i++) {
            DataArray *p = pairs->Array(i);
            mCrowdChars.emplace_back(p->Int(0), p->Int(1));
        }
        return DataNode(0);
    }
    // Setting and clearing both empty the list, while adding keeps it; in each case the crowd then
    // receives the list as it stands.
    if (m == set_3d_crowd || m == add_3d_crowd || m == clear_3d_crowd) {
        // The editor's picks of crowd members come with the editor: none yet.
        if (m != add_3d_crowd) mCrowdChars.clear();
        if (!mCrowd) {
            ORV_NOTIFY("No crowd selected");
        } else {
            mCrowd->Set3DCharList(mCrowdChars, this);
        }
        return DataNode(0);
    }
    if (m == test_3d_crowd) {
        Set3DCrowd();
        return DataNode(0);
    }
    // The bases are asked without warning, so an unknown message is reported once, here, and only
    // if the caller wants it.
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}

bool CamShot::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol keyframes("keyframes"), looping("looping"), category("category"),
        selection_weight("selection_weight"), filter("filter"), clamp_height("clamp_height"), fade_time("fade_time"),
        near_plane("near_plane"), far_plane("far_plane"), duration("duration"),
        use_depth_of_field("use_depth_of_field"), path_("path"), path_ease("path_ease"), hide_list("hide_list"),
        glow_spot("glow_spot"), crowd("crowd");
    Symbol name = path->Sym(0);
    if (name == keyframes) {
        bool ret = PropSync(mKeyframes, val, path, 1, op);
        // A change may move the vector's storage or alter a duration, so start frames and
        // mLastToFrame are renewed. Reading a value or a size needs neither.
        if (ret && !(op & (kPropGet | kPropSize))) CacheFrames();
        return ret;
    }
    if (name == looping) return PropSync(mLooping, val, path, 1, op);
    if (name == category) return PropSync(mCategory, val, path, 1, op);
    if (name == selection_weight) return PropSync(mSelectionWeight, val, path, 1, op);
    if (name == filter) return PropSync(mFilter, val, path, 1, op);
    if (name == clamp_height) return PropSync(mClampHeight, val, path, 1, op);
    if (name == fade_time) return PropSync(mFadeTime, val, path, 1, op);
    if (name == near_plane) return PropSync(mNearPlane, val, path, 1, op);
    if (name == far_plane) return PropSync(mFarPlane, val, path, 1, op);
    // The duration is derived from the keyframes, so it can only be read here; other operations
    // fall through to the base class.
    if (name == duration && op == kPropGet) return PropSync(mDuration, val, path, 1, op);
    if (name == use_depth_of_field) return PropSync(mUseDepthOfField, val, path, 1, op);
    if (name == path_) return PropSync(mPath, val, path, 1, op);
    if (name == path_ease) return PropSync(mPathEase, val, path, 1, op);
    if (name == hide_list) return PropSync(mHideList, val, path, 1, op);
    if (name == glow_spot) return PropSync(mGlowSpot, val, path, 1, op);
    if (name == crowd) {
        bool ret = PropSync(mCrowd, val, path, 1, op);
        if (ret && !(op & (kPropGet | kPropSize))) OnCrowdChanged();
        return ret;
    }
    return RndAnimatable::SyncProperty(path, val, op);
}

// The order of the fields must match what Load reads for revision REV; a new field needs a higher
// revision and a matching test in Load.
void CamShot::Save(BinStream &s) {
    s << REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    s << (int)mKeyframes.size();
    for (const CamShotFrame &k : mKeyframes) k.Save(s);
    s << mLooping << mPathEase << mNearPlane << mFarPlane << mUseDepthOfField << mFilter << mClampHeight << mPath
      << mFadeTime << mCategory << mSelectionWeight;
    s << (int)mCrowdChars.size();
    for (const auto &c : mCrowdChars) s << c.first << c.second;
    // The crowd's stamp lets Load tell whether the saved pairs still fit the crowd; -1 stands for
    // no crowd.
    s << (mCrowd ? mCrowd->mModifyStamp : -1);
    s << mHideList << mCrowd << mGlowSpot;
}

// Reads the layout before revision 13, which had two poses and one move time instead of keyframes,
// and turns it into one or two keyframes.
void CamShot::LoadTwoPoses(BinStream &s, int rev) {
    float fovA, fovB;
    s >> fovA >> fovB;
    if (rev < 9) {
        fovA = ConvertFov(fovA, 0.75f);
        fovB = ConvertFov(fovB, 0.75f);
    }
    Transform poses[2];
    for (Transform &p : poses) {
        Vector3 *rows[4] = {&p.m.x, &p.m.y, &p.m.z, &p.v};
        for (Vector3 *r : rows) s >> r->x >> r->y >> r->z;
    }
    Vector2 offsets[2];
    for (Vector2 &o : offsets) s >> o.x >> o.y;
    float moveTime;
    s >> mPathEase >> moveTime >> mNearPlane >> mFarPlane >> mUseDepthOfField;
    float nearBlur = 0.0f, farBlur = 1.0f, focal = 0.9f;
    if (rev >= 10) s >> nearBlur >> farBlur >> focal;
    if (rev < 4) {
        unsigned char seconds;
        s >> seconds;
        mRate = seconds ? k30_fps : k480_fpb;
    }
    s >> mFilter;
    // The stored value is still read, to keep the place in the stream, but is replaced before
    // revision 7.
    if (rev < 7) mFilter = 0.9f;
    s >> mClampHeight;
    // Targets, parent and blur were stored once for the whole shot, so both keyframes are copied
    // from this one.
    CamShotFrame shared(this);
    int n = ReadCount(s);
    shared.mTargets.Resize(n);
    for (ShotTarget &t : shared.mTargets) {
        if (s.Fail()) break;
        t.Load(s);
    }
    shared.mParent.Load(s);
    if (rev >= 11) s >> shared.mUseParentRotation;
    shared.mNearBlurMultiplier = nearBlur;
    shared.mFarBlurMultiplier = farBlur;
    shared.mMaxFocalBlur = focal;
    // A shot that moves gets a first keyframe blending into the second over the move time. One
    // that does not move uses only the second pose.
    if (moveTime > 0) {
        CamShotFrame a(shared);
        a.mBlend = moveTime;
        a.mOffsetXfm = poses[0];
        a.mScreenOffset = offsets[0];
        a.mFieldOfView = fovA;
        mKeyframes.push_back(a);
    }
    CamShotFrame b(shared);
    b.mOffsetXfm = poses[1];
    b.mScreenOffset = offsets[1];
    b.mFieldOfView = fovB;
    mKeyframes.push_back(b);
}

void CamShot::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        ORV_NOTIFY("Can't load CamShot");
        return;
    }
    // Publishes the revision in a global while the nested parts load, and restores the former
    // value when Load ends, so one load inside another does not disturb it.
    struct RevScope {
        int old;
        explicit RevScope(int rev) : old(gCamShotRev) { gCamShotRev = rev; }
        ~RevScope() { gCamShotRev = old; }
    } scope(rev);
    // Revision 0 keeps its animation data further on, after the path, where it is read below.
    if (rev > 0) {
        Orv::Object::Load(s);
        RndAnimatable::Load(s);
    }
    if (rev >= 13) {
        int n = ReadCount(s);
        mKeyframes.Resize(n);
        for (CamShotFrame &k : mKeyframes) {
            if (s.Fail()) break;
            k.Load(s);
        }
        s >> mLooping >> mPathEase >> mNearPlane >> mFarPlane >> mUseDepthOfField >> mFilter >> mClampHeight;
    } else {
        LoadTwoPoses(s, rev);
    }
    s >> mPath;
    if (rev >= 2) s >> mFadeTime;
    if (rev >= 3) s >> mCategory >> mSelectionWeight;
    if (rev <= 0) RndAnimatable::Load(s);
    if (rev >= 5) {
        int n = ReadCount(s);
        mCrowdChars.clear();
        for (int i = 0; i < n && !s.Fail(); i++) {
            int a, b;
            s >> a >> b;
            mCrowdChars.emplace_back(a, b);
        }
    }
    int stamp = -1;
    if (rev >= 8) {
        s >> stamp;
    } else {
        // Lists older than revision 8 carry no stamp to check them against the crowd, so they are
        // read past and dropped.
        mCrowdChars.clear();
    }
    if (rev >= 6) {
        mHideList.clear();
        int n = ReadCount(s);
        for (int i = 0; i < n && !s.Fail(); i++) {
            char name[ObjStream::kNameSize];
            s.ReadString(name, sizeof(name));
            // Names that are empty, not found or not drawable are skipped, so the list may end up
            // shorter than the saved count.
            if (!*name || !Dir()) continue;
            if (RndDrawable *d = dynamic_cast<RndDrawable *>(ObjStream::FindRef(this, name))) mHideList.push_back(d);
        }
    }
    if (rev >= 12) {
        s >> mCrowd;
    } else {
        // Before revision 12 the shot did not name its crowd. It takes the first one found in its
        // directory, unless its hide_crowd property is a nonzero integer.
        DataNode *hide = Property(Symbol("hide_crowd"), false);
        bool hidden = hide && hide->Type() == kDataInt && hide->Int() != 0;
        if (!hidden && Dir()) {
            ObjDirItr<WorldCrowd> it(Dir(), true);
            if (it) mCrowd = (WorldCrowd *)it;
        }
    }
    if (rev >= 8) {
        // A crowd read after the shot has not its stamp yet: the check waits for the shot's start.
        if (mCrowd && mCrowd->mModifyStamp == 0 && stamp > 0) {
            mCrowdStamp = stamp;
        } else if (mCrowd ? stamp != mCrowd->mModifyStamp : stamp != -1) {
            // The crowd was changed since the shot was saved, or is missing, so the pairs could
            // pick the wrong members.
            mCrowdChars.clear();
        }
    }
    // These three values are not used, but must be read for the next fields to line up.
    if (rev == 14) {
        int skip[3];
        s >> skip[0] >> skip[1] >> skip[2];
    }
    // Revisions 16 and 17 held one shake for the whole shot; it is copied to every keyframe.
    if (rev == 16 || rev == 17) {
        float freq, amp;
        s >> freq >> amp;
        for (CamShotFrame &k : mKeyframes) {
            k.mShakeNoiseFreq = freq;
            k.mShakeNoiseAmp = amp;
        }
    }
    if (rev == 17) {
        float x, y;
        s >> x >> y;
        for (CamShotFrame &k : mKeyframes) k.mShakeMaxAngle.Set(x, y);
    }
    if (rev >= 20) s >> mGlowSpot;
    // Comes last, once the keyframes are complete whichever layout they were read from.
    CacheFrames();
}

void CamShot::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    const CamShot *f = dynamic_cast<const CamShot *>(from);
    // An object of another type gives only its base class data, and a copy onto itself stops here.
    if (!f || f == this) return;
    mKeyframes = f->mKeyframes;
    mPathEase = f->mPathEase;
    mNearPlane = f->mNearPlane;
    mFarPlane = f->mFarPlane;
    mUseDepthOfField = f->mUseDepthOfField;
    mFilter = f->mFilter;
    mClampHeight = f->mClampHeight;
    mPath = f->mPath.Ptr();
    mFadeTime = f->mFadeTime;
    mSelectionWeight = f->mSelectionWeight;
    mCategory = f->mCategory;
    mHideList = f->mHideList;
    mCrowdChars = f->mCrowdChars;
    mLooping = f->mLooping;
    mCrowd = f->mCrowd.Ptr();
    mGlowSpot = f->mGlowSpot.Ptr();
    // The copied keyframes replace the old ones, so the total duration and mLastToFrame must be
    // renewed. The shake state and the flags for pending messages remain this shot's own.
    CacheFrames();
}
