/*
 * Walks a character along waypoints with a chain of clips: a turn, a walk repeated as often as
 * needed, and a stop. Start collects the points and has PlanPath choose the clips: FindBestTurn
 * picks the opening, a table of whole-frame steps measures the walk, and FindBestStop cuts the
 * chain where the stop fits. Poll then queues the clips on the driver one ahead, and RegulateWalk
 * corrects heading and stride towards the plan. When the stop is over, the servo gets the final
 * waypoint. Live walks are linked in a list so that a departing clip can cancel plans using it.
 */
#include "char/CharWalk.h"
#include "char/CharClip.h"
#include "char/CharClipDriver.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharServoBone.h"
#include "char/CharUtl.h"
#include "char/Character.h"
#include "char/Waypoint.h"
#include "math/Rot.h"
#include "obj/Data.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include <algorithm>
#include <cmath>

namespace {

const float kPi = 3.1415927f;
// Starts the searches for a lowest score, and negated it is FindStartFrame's sign of failure.
const float kBig = 1e30f;

float N(float x) {
    float r = fmodf(x + kPi, 2 * kPi);
    return r < 0 ? r + kPi : r - kPi;
}

Vector3 Times(const Vector3 &v, float k) { return Vector3(v.x * k, v.y * k, v.z * k); }

// All the bits asked for must be set, so flags of 0 accept any clip.
bool HasFlags(CharClip *c, int flags) { return (c->Flags() & flags) == flags; }

// Rounded half away from zero.
int Round(float x) { return (int)(x < 0 ? x - 0.5f : x + 0.5f); }

}

// The signed angle at o from a to b about z, positive when counterclockwise, taken from the sine.
// Lengths are raised to at least 5, which damps the angle for points close to o: perpendicular
// arms of 10 give pi/2, but arms of 1 give only 0.04. The clamp keeps rounding from pushing asinf
// out of its domain.
float AngleBetween(const Vector3 &o, const Vector3 &a, const Vector3 &b) {
    Vector3 u = a - o, v = b - o, c;
    Cross(u, v, c);
    float s = c.z / (std::max(Length(u), 5.0f) * std::max(Length(v), 5.0f));
    s = s > 1 ? 1 : (s < -1 ? -1 : s);
    return asinf(s);
}

CharWalk::CharWalk()
    : mPathRadius(12.0f), mFinalWaypoint(this), mFinalAngle(0), mFinalRadius(0), mState(kIdle), mNextClip(0),
      mCurSegment(0), mStepCount(0), mProgress(0), mStopStep(0), mCorrection(0), mH(0), mPrevWalk(nullptr),
      mNextWalk(sWalks) {
    // New walks go to the head of the list; the destructor unlinks them, moving the head if
    // needed.
    if (sWalks) sWalks->mPrevWalk = this;
    sWalks = this;
}

CharWalk::~CharWalk() {
    if (mPrevWalk) mPrevWalk->mNextWalk = mNextWalk;
    else sWalks = mNextWalk;
    if (mNextWalk) mNextWalk->mPrevWalk = mPrevWalk;
}

CharWalk *CharWalk::sWalks = nullptr;

// Drops the whole plan, as a chain without one of its clips cannot be followed. The clip is only
// compared, and the driver is left alone.
void CharWalk::ClipGone(CharClip *clip) {
    if (!IsWalkClip(clip)) return;
    mClips.clear();
    mPoints.clear();
    mState = kIdle;
}

void CharWalk::ClipGoneEverywhere(CharClip *clip) {
    for (CharWalk *w = sWalks; w; w = w->mNextWalk) w->ClipGone(clip);
}

CharDriver *CharWalk::Driver() const { return mParent ? mParent->Driver() : nullptr; }

CharServoBone *CharWalk::Servo() const { return mParent ? mParent->BoneServo() : nullptr; }

CharClipGroup *CharWalk::Group(const char *name) const {
    CharDriver *d = Driver();
    CharClipSet *set = d ? d->Clips() : nullptr;
    CharClipGroup *g = set ? set->Find<CharClipGroup>(name, false) : nullptr;
    // Callers have to expect null and give up their plan or estimate.
    if (!g) ORV_FAIL("Could not find %s", name);
    return g;
}

void CharWalk::PollDeps(std::list<Orv::Object *> &, std::list<Orv::Object *> &change) {
    change.push_back(Driver());
    change.push_back(Servo());
}

void CharWalk::Reset() {
    CharDriver *d = Driver();
    if (mState != kIdle && d) {
        CharClipDriver *head = d->First();
        // A walk clip that is queued but has not begun to blend in would still start after the
        // walk is dropped, so it is removed from the driver. This must come before mClips is
        // cleared, because IsWalkClip searches it.
        if (head && head->mBlendFrac == 0 && head->mOlder && IsWalkClip(head->mClip)) d->DeleteUnplaying();
    }
    mClips.clear();
    mPoints.clear();
    mState = kIdle;
}

void CharWalk::Enter() {
    Reset();
    CharPollable::Enter();
}

bool CharWalk::IsWalkClip(CharClip *clip) const {
    for (const WalkClip &w : mClips) {
        if (w.clip == clip) return true;
    }
    return false;
}

// How far d lies outside the final radius on either side. With a radius of 10, 14 gives 4, -13
// gives 3, and anything between -10 and 10 gives 0.
float CharWalk::DistErr(float d) const {
    float r = mFinalRadius;
    if (d > r) return d - r;
    if (d < -r) return -r - d;
    return 0;
}

// Makes point i the one being walked to; the direction runs from the point before it. An index
// without such a pair leaves a zero direction.
void CharWalk::SetWaypoint(int i) {
    mCurSegment = i;
    mSegmentDir.Set(0, 0, 0);
    if (i <= 0 || i >= (int)mPoints.size()) return;
    Vector3 d = mPoints[i] - mPoints[i - 1];
    float len = Length(d);
    // A zero-length segment has no direction rather than a NaN one.
    if (len > 0) mSegmentDir = Times(d, 1 / len);
}

float CharWalk::FindStartFrame(ClipPredict &p, float offset) {
    CharClip *clip = p.Clip();
    Vector3 start = p.mPos;
    float end = clip->EndFrame();
    // Walks the stop backwards from its end in whole frames until it is 6 units from where it
    // ends. Each frame is a whole number plus offset: an end of 10 and an offset of 0.5 give 7.5,
    // then 6.5. The predictor is left at the place and facing found, which callers read.
    float f = floorf(end - 2.2f - offset) + offset;
    p.Predict(end, f);
    while (DistanceSquared(p.mPos, start) < 36.0f) {
        f -= 1;
        p.PredictNext(f);
        if (!(f > clip->StartFrame() + offset)) {
            ORV_FAIL("Can't find start frame for %s", clip->Name());
            return -kBig;
        }
    }
    return f;
}

bool CharWalk::FindBestTurn(int mode, int walkFlags, int turnFlags) {
    CharDriver *d = Driver();
    CharClipGroup *walkGroup = Group("walk_walk");
    if (!walkGroup) return false;
    CharClip *w = walkGroup->FindClip(walkFlags);
    if (!w) {
        ORV_NOTIFY("Found no walk, walkflags %d", walkFlags);
        return false;
    }
    // Clips are taken to change over half-way through a blend. Predictions therefore run the old
    // clip to its leaving frame plus mH and take up the new one at its entering frame plus mH.
    mH = w->BlendWidth() * 0.5f;
    const Vector3 target = mPoints[1];
    RndTransformable *self = mParent;
    Vector3 startPos = self->WorldXfm().v;
    float startAng = GetZAngle(self->LocalXfm().m);
    float best = kBig;
    WalkClip bestTurn{}, bestWalk{};
    Vector3 bestP1;
    // With something playing, only the turn group is searched and the turn must be reachable from
    // the current clip. With nothing playing, any clip of the set with the right flags may open
    // the walk, from its start frame.
    CharClipDriver *e = d->FirstPlaying();
    std::vector<CharClip *> candidates;
    if (e) {
        CharClipGroup *turns = Group("walk_turn");
        if (!turns) return false;
        for (int i = 0; i < turns->NumClips(); i++) candidates.push_back(turns->Clip(i));
    } else if (d->Clips()) {
        candidates = d->Clips()->Clips();
    }
    for (CharClip *c : candidates) {
        if (!c || !HasFlags(c, turnFlags)) continue;
        ClipPredict p(c, startPos, startAng);
        // A turn without facing channels predicts nothing to choose by.
        if (!p.Valid()) continue;
        CharGraphNode n1{0, c->StartFrame()};
        Vector3 p0 = startPos;
        if (e) {
            n1 = e->mClip->FindNode(c, e->mFrame, mode);
            p.SetClip(e->mClip);
            // Runs the current clip up to the changeover first, since the character keeps moving
            // until then. Changing the clip afterwards keeps the place and facing reached.
            p.Predict(e->mFrame, n1.curBeat + mH);
            p0 = p.mPos;
            p.SetClip(c);
        }
        const CharGraphNode *n2 = c->FindLastNode(w, n1.nextBeat);
        if (!n2) continue;
        p.Predict(n1.nextBeat + mH, n2->curBeat + mH);
        Vector3 p1 = p.mPos;
        // The turn must not carry the character away from the first waypoint.
        if (DistanceSquared(p0, target) < DistanceSquared(p1, target)) continue;
        ClipPredict q(w, Vector3(0, 0, 0), 0);
        q.Predict(n2->nextBeat + mH, n2->nextBeat + mH + 1);
        Vector3 v = target - p1;
        // Compares the facing after the turn with the one that would make the walk's first frame
        // head for the waypoint. For a walk moving straight along y and a waypoint towards -x, the
        // facing needed is pi/2, so a turn ending at 1.4 is off by 0.17.
        float err = fabsf(N(p.mAng - (atan2f(q.mPos.x, q.mPos.y) - q.mAng - atan2f(v.x, v.y))));
        if (err < best) {
            best = err;
            // The leaving frame belongs to the clip before: here the one now playing, and in the
            // walk's entry the turn.
            bestTurn = WalkClip{c, n1.nextBeat, e ? n1.curBeat : 0};
            bestWalk = WalkClip{w, n2->nextBeat, n2->curBeat};
            bestP1 = p1;
        }
    }
    if (best == kBig) return false;
    mClips.push_back(bestTurn);
    mClips.push_back(bestWalk);
    // The path now begins where the turn ends, so lengths measured later leave out the turn.
    mPoints[0] = bestP1;
    return true;
}

bool CharWalk::PlanPath(int mode, int walkFlags, int turnFlags, int stopFlags) {
    if (!FindBestTurn(mode, walkFlags, turnFlags)) return false;
    CharClip *w = mClips[1].clip;
    float enter = mClips[1].enterFrame;
    const CharGraphNode *loop = w->FindLastNode(w, enter);
    if (!loop) {
        ORV_NOTIFY("Walk: %s has no loop back to itself start from %.3f, punting", w->Name(), enter);
        return false;
    }
    const float loopEnter = loop->nextBeat, loopLeave = loop->curBeat;
    float pathLength = 0;
    for (size_t i = 1; i < mPoints.size(); i++) pathLength += Distance(mPoints[i], mPoints[i - 1]);

    ClipPredict q(w, Vector3(0, 0, 0), 0);
    int cycle = 1;
    // Step frames are whole numbers plus mH, which lets FindBestStop compare their parity with a
    // stop's.
    float f = ceilf(enter) + mH;
    q.PredictDeltaPos(enter + mH, f);
    float distance = 0;
    mStepCount = 0;
    for (;;) {
        distance += Length(q.mPos);
        // A walk that never gets far enough would pass the table: the plan fails instead.
        if (mStepCount >= kMaxSteps) {
            ORV_NOTIFY("Walk: %s needs more than %d steps for %.3f, punting", w->Name(), (int)kMaxSteps, pathLength);
            return false;
        }
        // Recorded before the length test, so the last step lies beyond the end of the path.
        mSteps[mStepCount++] = Step{cycle, f, distance};
        if (distance > pathLength) break;
        f += 1;
        if (f <= loopLeave + mH) {
            q.PredictDeltaPosNext(f);
        } else {
            q.PredictDeltaPosNext(loopLeave + mH);
            distance += Length(q.mPos);
            cycle++;
            if (cycle >= (int)mClips.size()) mClips.push_back(WalkClip{w, loopEnter, loopLeave});
            // The overshoot is carried into the next cycle. With mH 0.5, a loop leaving at 8 and
            // entering at 0, frame 9.5 becomes 1.5; the distance up to 8.5 has been added already.
            f = loopEnter + mH + (f - (loopLeave + mH));
            q.PredictDeltaPos(loopEnter + mH, f);
        }
    }
    return FindBestStop(pathLength, stopFlags);
}

bool CharWalk::FindBestStop(float pathLength, int stopFlags) {
    // From here on this is the index of the last step, not a count.
    mStepCount = mStepCount - 1;
    int n = (int)mPoints.size();
    float last = Distance(mPoints[n - 1], mPoints[n - 2]);
    float before = pathLength - last;
    float best = kBig;
    CharClip *w = mClips[1].clip;
    CharClipGroup *stops = Group("walk_stop");
    if (!stops) return false;
    CharClip *bestClip = nullptr;
    float bestStart = 0, bestErr = 0;
    int bestStep = 0;
    Vector3 bestQ;
    for (int i = 0; i < stops->NumClips(); i++) {
        CharClip *s = stops->Clip(i);
        if (!s || !HasFlags(s, stopFlags)) continue;
        // Each stop is laid so that it ends on the final waypoint with the final facing. Going
        // back to its start frame then tells where the walk must hand over.
        ClipPredict sp(s, mPoints[n - 1], mFinalAngle);
        if (!sp.Valid()) continue;
        float fs = FindStartFrame(sp, mH);
        if (fs == -kBig) continue;
        Vector3 q = sp.mPos;
        Vector3 v = q - mPoints[n - 2];
        // The handover must lie closer to the point before than the final waypoint does, or the
        // stop does not fit the last segment.
        if (last * last <= LengthSquared(v)) continue;
        int k = mStepCount;
        // Walk and stop must change over on frames of the same parity. One step back corrects a
        // mismatch, and moving by two from there on keeps it.
        if ((Round(fs - mH) & 1) != (Round(mSteps[k].frame - mH) & 1)) k--;
        if (k < 0) continue;
        float need = before + Length(v);
        while (k >= 2 && mSteps[k].distance >= need) k -= 2;
        ClipPredict wp(w, Vector3(0, 0, 0), 0);
        wp.Predict(mSteps[k].frame - 1, mSteps[k].frame);
        float angErr = fabsf(N(wp.mAng + atan2f(wp.mPos.x, wp.mPos.y) - atan2f(v.x, v.y) - sp.mAng));
        // Having gone back to a step short of the distance needed where there is one, this
        // compares it with the next of the same parity and keeps whichever misses the final radius
        // by less. Past the table the error is made huge.
        float e0 = mSteps[k].distance - need;
        float e1 = k + 2 <= mStepCount ? mSteps[k + 2].distance - need : kBig - need;
        float e = e0;
        if (DistErr(e1) < DistErr(e0)) {
            k += 2;
            e = e1;
        }
        // Weighs distance against angle: 3 units beyond the radius are free, each further one
        // costs as much as 5 degrees. A miss of 5 scores 10, the same as a facing 10 degrees off.
        float score = std::max(0.0f, DistErr(e) - 3.0f) * 5.0f + angErr * 57.295776f;
        if (score < best) {
            best = score;
            bestClip = s;
            bestStart = fs - mH;
            bestStep = k;
            bestQ = q;
            bestErr = e;
        }
    }
    if (!bestClip) return false;
    mStopStep = bestStep;
    mFinalPos = mPoints[n - 1];
    mPoints[n - 1] = bestQ;
    // The part of the miss that the radius allows is accepted by sliding both the handover and the
    // final place along the last segment. With a radius of 10 and a miss of 14, they move 10, and
    // the other 4 are left to the stride correction.
    float e = std::max(-mFinalRadius, std::min(mFinalRadius, bestErr));
    SetWaypoint(n - 1);
    mPoints[n - 1] = mPoints[n - 1] + Times(mSegmentDir, e);
    mFinalPos = mFinalPos + Times(mSegmentDir, e);
    const Step &at = mSteps[mStopStep];
    // Drops walk cycles planned beyond the chosen step, then puts the stop right after the cycle
    // it leaves from.
    mClips.resize(at.clipIndex + 1);
    mClips.push_back(WalkClip{bestClip, bestStart, at.frame - mH});
    return true;
}

// Moves index and frame on through the planned chain, taking the predictor along. With mH 0.5, a
// leaving frame of 8 and an entering frame of 2, one frame from 8.0 passes 8.5 by 0.5 and arrives
// at 3.0 in the next clip.
void CharWalk::ForwardPredict(ClipPredict &p, float frames, int &index, float &frame) {
    if (mParent) mParent->SetDirty();
    float old = frame;
    frame += frames;
    int last = (int)mClips.size() - 1;
    while (index < last && mClips[index + 1].leaveFrame + mH < frame) {
        float leave = mClips[index + 1].leaveFrame + mH;
        p.SetClip(mClips[index].clip);
        p.Predict(old, leave);
        float over = frame - leave;
        index++;
        old = mClips[index].enterFrame + mH;
        frame = old + over;
    }
    p.SetClip(mClips[index].clip);
    p.Predict(old, frame);
}

// Where the character ought to be at that frame. Before the last segment this is simply the
// waypoint ahead; on it, the plan is run backwards from the final place, through the stop and the
// cycles after index, so that the stop ends where it should.
void CharWalk::BackPredict(Vector3 &out, int index, float frame) {
    int lastSeg = (int)mPoints.size() - 1;
    if (mCurSegment != lastSeg) {
        out = mPoints[mCurSegment];
        return;
    }
    int last = (int)mClips.size() - 1;
    ClipPredict p(mClips[last].clip, mFinalPos, mFinalAngle);
    if (index >= last) {
        p.Predict(mClips[last].clip->EndFrame(), frame);
    } else {
        p.Predict(mClips[last].clip->EndFrame(), mClips[last].enterFrame + mH);
        for (int i = last - 1; i > index; i--) {
            p.SetClip(mClips[i].clip);
            p.Predict(mClips[i + 1].leaveFrame + mH, mClips[i].enterFrame + mH);
        }
        p.SetClip(mClips[index].clip);
        p.Predict(mClips[index + 1].leaveFrame + mH, frame);
    }
    out = p.mPos;
}

void CharWalk::RegulateWalk() {
    if (!mParent || !(mParent->DeltaBeat() > 0)) return;
    float dbeat = mParent->DeltaBeat();
    if (CharServoBone *servo = Servo()) servo->SetRegulate(nullptr);
    CharDriver *d = Driver();
    CharClipDriver *e = d ? d->MostPlaying() : nullptr;
    if (!e) return;
    int last = (int)mClips.size() - 1;
    // Poll stays one clip ahead, so the clip playing is two before the next to queue. The turn at
    // index 0 and the stop at the end are left as authored; only the walk cycles between them are
    // steered.
    int i = std::min(mNextClip - 2, last);
    if (!(i > 0) || e->mClip != mClips[i].clip || i == last) return;
    RndTransformable *self = mParent;
    Transform &c = self->LocalXfm();
    Vector3 pos = c.v;
    ClipPredict p(mClips[i].clip, pos, GetZAngle(c.m));
    int index = i;
    float frame = e->mFrame;
    ForwardPredict(p, 1, index, frame);
    Vector3 fwd = p.mPos;
    Vector3 back;
    BackPredict(back, index, frame);
    int lastSeg = (int)mPoints.size() - 1;
    // A waypoint counts as reached once the place one frame ahead is level with it or past it
    // along the segment.
    if (mCurSegment != lastSeg && Dot(fwd - back, mSegmentDir) >= 0) {
        SetWaypoint(mCurSegment + 1);
    }
    const Vector3 &q = mPoints[mCurSegment - 1];
    // Splits the target into a point on the segment and a sideways offset. An offset beyond the
    // path radius is cut to it and the excess goes forward: with a radius of 12, an offset of 20
    // becomes 12 to the side and 8 further along.
    Vector3 x = q + Times(mSegmentDir, Dot(back - q, mSegmentDir));
    Vector3 off = back - x;
    float offLen = Length(off);
    if (offLen > mPathRadius) {
        x = x + Times(mSegmentDir, offLen - mPathRadius);
        back = x + Times(off, mPathRadius / offLen);
    }
    Orv::Matrix3 r;
    // Turns the predicted heading towards the target. The scaling by elapsed beats spreads the
    // turn over a beat, whatever the poll rate.
    RotateAboutZ(c.m, -AngleBetween(pos, back, fwd) * dbeat, r);
    c.m = r;
    if (mProgress < mStopStep) {
        const Step &s = mSteps[mProgress];
        if (s.clipIndex < i || (s.clipIndex == i && s.frame < e->mFrame)) {
            // On passing a planned step, the distance still to go is compared with the plan's, and
            // the difference is shared among the steps left. 110 to go against 100 planned, with 5
            // steps left, adds 2 per beat. Dividing by at least 2 keeps the last step from taking
            // it all at once.
            float planned = mSteps[mStopStep].distance - s.distance;
            float actual = Distance(pos, mPoints[mCurSegment]);
            for (int j = mCurSegment + 1; j <= lastSeg; j++) actual += Distance(mPoints[j], mPoints[j - 1]);
            float stepsLeft = (float)(mStopStep - mProgress);
            ORV_ASSERT_MSG(stepsLeft > 0, "beatsLeft > 0");
            mCorrection = (actual - planned) / std::max(stepsLeft, 2.0f);
            mProgress++;
        }
    }
    if (mCorrection != 0) {
        Vector3 dm = fwd - pos;
        float len = Length(dm);
        // A positive correction lengthens the stride along the direction of travel, a negative one
        // shortens it.
        if (len > 0) c.v = c.v + Times(dm, mCorrection * dbeat / len);
    }
    self->SetDirty();
}

void CharWalk::Start(const std::vector<Waypoint *> &path, int mode, int walkFlags, int turnFlags, int stopFlags) {
    ORV_ASSERT_MSG(!Walking(), "!Walking()");
    if (!mClips.empty()) {
        ORV_NOTIFY("Starting walk, but clips are not empty!");
        mClips.clear();
    }
    if (!mPoints.empty()) {
        ORV_NOTIFY("Starting walk, but waypoints are not empty!");
        mPoints.clear();
    }
    mState = kIdle;
    if (!mParent || !Driver() || path.empty()) return;
    for (Waypoint *w : path) {
        // Checked before any point is stored, so a refused path leaves nothing behind for the next
        // Start.
        if (!w) return;
    }
    RndTransformable *self = mParent;
    mPoints.push_back(self->WorldXfm().v);
    for (Waypoint *w : path) mPoints.push_back(w->WorldXfm().v);
    Waypoint *final = path.back();
    mFinalWaypoint = final;
    mFinalAngle = GetZAngle(final->WorldXfm().m);
    mFinalRadius = std::max(final->Radius(), final->YRadius());
    if (!PlanPath(mode, walkFlags, turnFlags, stopFlags)) {
        Reset();
        return;
    }
    mNextClip = 0;
    mProgress = 0;
    // Must follow the planning, which moves the first and last points and leaves the last segment
    // as the current one.
    SetWaypoint(1);
    mCorrection = 0;
    if (CharServoBone *servo = Servo()) {
        servo->SetRegulate(nullptr);
        servo->SetMoveSelf(true);
    }
    mState = kWalking;
}

// Stays false after Start until the driver mostly plays a clip of the plan; before that the
// character is still in its earlier clip.
bool CharWalk::ActuallyWalking() const {
    if (mState == kIdle || mClips.empty()) return false;
    CharDriver *d = Driver();
    CharClipDriver *e = d ? d->MostPlaying() : nullptr;
    int i = std::min(mNextClip - 2, (int)mClips.size() - 1);
    return e && i >= 0 && e->mClip == mClips[i].clip;
}

void CharWalk::Poll() {
    CharDriver *d = Driver();
    if (!d) return;
    if (mState == kWalking) {
        CharClipDriver *e = d->MostPlaying();
        // Queues the next clip when the walk has just started, when nothing is playing, or when
        // nothing waits behind the clip that is.
        if (!(mNextClip != 0 && e && d->Before(e))) {
            if (mNextClip < (int)mClips.size()) {
                const WalkClip &w = mClips[mNextClip];
                if (e) {
                    // The last argument is the time left until the current clip's leaving frame:
                    // leaving at 8 while at 6.5 gives 1.5.
                    d->Play(w.clip, 0, w.enterFrame, w.leaveFrame - e->mFrame);
                } else {
                    d->Play(w.clip, CharClip::kPlayCut, kBig, 0);
                }
            } else {
                mState = kStopping;
            }
            mNextClip++;
        }
        RegulateWalk();
    } else if (mState == kStopping) {
        // While the stop plays, this call only keeps the servo from regulating, as the last clip
        // is not steered. Once it has given way, the servo takes over at the final waypoint.
        if (!mClips.empty() && d->FirstPlayingClip() == mClips.back().clip) {
            RegulateWalk();
        } else {
            Waypoint *final = mFinalWaypoint;
            Reset();
            if (CharServoBone *servo = Servo()) servo->SetRegulate(final);
        }
    }
}

// Returns the longest turn plus the longest stop in frames, and sets framesPerDistance from the
// slowest walk, so the two together lean towards a long estimate. A walk of 8 frames over 160
// units gives 0.05, or 50 frames for 1000 units. Both are 0 when a group is missing.
float CharWalk::Estimator(float &framesPerDistance) {
    framesPerDistance = 0;
    CharClipGroup *walks = Group("walk_walk");
    CharClipGroup *turns = Group("walk_turn");
    CharClipGroup *stops = Group("walk_stop");
    if (!walks || !turns || !stops) return 0;
    for (int i = 0; i < walks->NumClips(); i++) {
        CharClip *c = walks->Clip(i);
        if (!c) continue;
        ClipPredict p(c, Vector3(0, 0, 0), 0);
        if (!p.Valid()) continue;
        p.PredictDeltaPos(c->StartFrame(), c->EndFrame());
        float len = Length(p.mPos);
        // A walk that goes nowhere says nothing about pace.
        if (!(len > 0)) continue;
        framesPerDistance = std::max(framesPerDistance, (c->EndFrame() - c->StartFrame()) / len);
    }
    float turn = 0, stop = 0;
    for (int i = 0; i < turns->NumClips(); i++) {
        if (CharClip *c = turns->Clip(i)) turn = std::max(turn, c->EndFrame() - c->StartFrame());
    }
    for (int i = 0; i < stops->NumClips(); i++) {
        if (CharClip *c = stops->Clip(i)) stop = std::max(stop, c->EndFrame() - c->StartFrame());
    }
    return turn + stop;
}

DataNode CharWalk::Handle(DataArray *msg, bool warn) {
    // Both bases are asked without a warning, so an unknown message is reported once, at the end.
    DataNode r = CharPollable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharWalk::SyncProperty(DataArray *, DataNode &, PropOp) { return false; }

// A walk in progress is not stored; a loaded object has no plan from the stream.
void CharWalk::Save(BinStream &s) {
    s << WALK_REV;
    Orv::Object::Save(s);
}

void CharWalk::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
}

void CharWalk::Copy(const Orv::Object *from, Orv::CopyType type) { Orv::Object::Copy(from, type); }

void CharWalk::SetTypeDef(DataArray *def) {
    // A definition has to contain path_radius, as the result is used unchecked. Without a
    // definition the radius keeps its present value, 12 from construction.
    if (def) mPathRadius = def->FindArray("path_radius")->Float(1);
    Orv::Object::SetTypeDef(def);
}
