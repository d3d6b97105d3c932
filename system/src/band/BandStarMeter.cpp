/*
 * Keeps a shown amount that chases a fed value and turns it, on each Poll, into frames and
 * visibility for the scene's groups and animations. SetValue, the property handler and loading
 * only store the target; after construction the shown amount moves in Poll, through PollDeltaMs
 * and ChaseValue, or drops to 0 in Reset. Engage flags arrive as messages from the enclosing
 * directory, which Enter subscribes to and Exit leaves. Loading is split: PreLoad pushes a
 * revision that PostLoad pops, so the two must run in matched pairs.
 */
#include "band/BandStarMeter.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Group.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>

namespace {
// Pushed for a refused record, so its PostLoad reads nothing.
const int kRefused = -1;
}

// A negative last poll time means there has been none, which sends the first PollDeltaMs to the
// clock's own delta.
BandStarMeter::BandStarMeter()
    : mValue(0), mDisplayed(0), mUsing(false), mMainGroup(this), mFillGroup(this), mReadyGroup(this),
      mEngageAnim1(this), mEngageAnim2(this), mEngaging1(false), mEngaging2(false), mReadyLevel(0.5f), mPlayer(-1), mLastPollSeconds(-1) {}

BandStarMeter::~BandStarMeter() {}

// Null when the meter is its own directory or the directory is no RndDir; Enter and Exit then
// leave the sinks alone.
RndDir *BandStarMeter::HudDir() const {
    RndDir *dir = dynamic_cast<RndDir *>(Dir());
    return dir && dir != this ? dir : nullptr;
}

void BandStarMeter::SetValue(float v) {
    // A value that is no number would keep the fill chasing it for ever.
    if (!std::isfinite(v)) {
        TheDebug.Notify(MakeString("%s: star power %g is no number", PathName(this), v));
        return;
    }
    ORV_ASSERT_MSG(0 <= v && v <= 1, "( 0) <= (v) && (v) <= ( 1)");
    // Only the target changes here; the shown amount catches up over the following polls.
    mValue = v;
}

// Both amounts go to 0 together, so the next Poll sees no movement and the old level does not
// drain away on screen. The ready level, the player and the last poll time are kept.
void BandStarMeter::Reset() {
    mValue = 0;
    mDisplayed = 0;
    mUsing = false;
    if (mReadyGroup) mReadyGroup->SetShowing(false);
    if (mFillGroup) mFillGroup->SetShowing(false);
    mEngaging1 = mEngaging2 = false;
}

// Call it once per poll: it stores the time it measured from, so a second call at the same song
// time returns 0.
float BandStarMeter::PollDeltaMs() {
    float now = TheTaskMgr.Seconds();
    float delta = mLastPollSeconds >= 0 ? now - mLastPollSeconds : TheTaskMgr.DeltaSeconds();
    mLastPollSeconds = now;
    return delta * 1000;
}

void BandStarMeter::ChaseValue(float target, float deltaMs) {
    // Song time can step backwards and give a negative delta; using its size keeps the amount
    // moving towards the target. A delta of 16 ms makes a step of 0.008.
    float step = kSpeed * std::fabs(deltaMs);
    // Clamping to the target prevents overshoot and makes the two amounts exactly equal on
    // arrival, which the inequality test in Poll relies on to stop.
    if (target < mDisplayed) {
        mDisplayed = std::max(mDisplayed - step, target);
    } else {
        mDisplayed = std::min(mDisplayed + step, target);
    }
}

// The caller must have checked mReadyGroup first, as Poll does.
void BandStarMeter::PollReadyGroup(float) {
    bool ready = mDisplayed >= mReadyLevel || mUsing;
    if (mReadyGroup->Showing() != ready) mReadyGroup->SetShowing(ready);
}

void BandStarMeter::Poll() {
    float seconds = TheTaskMgr.Seconds();
    float nowMs = seconds * 1000, deltaMs = PollDeltaMs(), frame = seconds * 30;
    // Taken before the chase, so the fill still shows on the poll that reaches the target and
    // hides on the next one.
    bool moving = mDisplayed != mValue;
    if (moving) ChaseValue(mValue, deltaMs);
    if (mFillGroup) {
        mFillGroup->SetShowing(moving && !mUsing);
        mFillGroup->SetFrame(frame, 1);
    }
    if (mReadyGroup) {
        PollReadyGroup(nowMs);
        mReadyGroup->SetFrame(frame, 1);
    }
    if (mMainGroup) mMainGroup->SetFrame(mDisplayed * 100, 1);
    // An idle animation is held at frame 0. A running one takes the frame of song time, 30 a
    // second, so an engage at 2.5 seconds joins it at frame 75 and not at its start.
    if (mEngageAnim1) mEngageAnim1->SetFrame(mEngaging1 || mUsing ? frame : 0, 1);
    if (mEngageAnim2) mEngageAnim2->SetFrame(mEngaging2 || mUsing ? frame : 0, 1);
    Trace();
}

void BandStarMeter::Trace() {
    if (!BandTracing(this)) return;
    // With no group to ask, the state is worked out from the amounts.
    bool fill = mFillGroup ? mFillGroup->Showing() : mDisplayed != mValue;
    bool ready = mReadyGroup ? mReadyGroup->Showing() : mDisplayed >= mReadyLevel || mUsing;
    bool engage = mEngaging1 || mEngaging2 || mUsing;
    BandTrace(mTraced, MakeString("band star %s fill %d ready %d engage %d shown %.2f", Name(), fill, ready, engage,
                                  mDisplayed));
}

void BandStarMeter::Enter() {
    RndDir::Enter();
    // Forgetting the last poll keeps the time spent outside from counting as one long step.
    mLastPollSeconds = -1;
    if (RndDir *hud = HudDir()) hud->AddSink(this, Symbol("sp_engage"));
}

void BandStarMeter::Exit() {
    RndDir::Exit();
    if (RndDir *hud = HudDir()) hud->RemoveSink(this);
}

// Element 2 picks the player, 0 the first and any other number the second; a positive element 3
// switches engaging on.
void BandStarMeter::OnEngage(DataArray *msg) {
    bool on = msg->Int(3) > 0;
    if (msg->Int(2) == 0) {
        mEngaging1 = on;
    } else {
        mEngaging2 = on;
    }
}

DataNode BandStarMeter::Handle(DataArray *msg, bool warn) {
    static Symbol sp_engage("sp_engage");
    if (msg->Sym(1) == sp_engage) {
        OnEngage(msg);
        return DataNode(0);
    }
    return RndDir::Handle(msg, warn);
}

bool BandStarMeter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol main_group("main_group"), ready_group("ready_group"), fill_group("fill_group"), value("value"),
        using_star_power("using_star_power"), player("player"), engage_anim_1("engage_anim_1"),
        engage_anim_2("engage_anim_2"), engaging_1("engaging_1"), engaging_2("engaging_2");
    Symbol name = path->Sym(0);
    if (name == main_group) return PropSync(mMainGroup, val, path, 1, op);
    if (name == ready_group) return PropSync(mReadyGroup, val, path, 1, op);
    if (name == fill_group) return PropSync(mFillGroup, val, path, 1, op);
    if (name == value) {
        if (op == kPropSet && !std::isfinite(val.Float())) {
            TheDebug.Notify(MakeString("%s: value %g is no number", PathName(this), val.Float()));
            return true;
        }
        return PropSync(mValue, val, path, 1, op);
    }
    if (name == using_star_power) return PropSyncFlag(mUsing, val, path, 1, op);
    if (name == player) return PropSync(mPlayer, val, path, 1, op);
    if (name == engage_anim_1) return PropSync(mEngageAnim1, val, path, 1, op);
    if (name == engage_anim_2) return PropSync(mEngageAnim2, val, path, 1, op);
    if (name == engaging_1) return PropSyncFlag(mEngaging1, val, path, 1, op);
    if (name == engaging_2) return PropSyncFlag(mEngaging2, val, path, 1, op);
    return RndDir::SyncProperty(path, val, op);
}

void BandStarMeter::Save(BinStream &s) {
    s << REV;
    if (OwnDir()) s << mMainGroup << mFillGroup << mReadyGroup << mEngageAnim1 << mEngageAnim2;
    s << mValue << mPlayer << (unsigned char)mEngaging1 << (unsigned char)mEngaging2;
    RndDir::Save(s);
}

void BandStarMeter::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        TheDebug.Notify("Can't load new BandStarMeter");
        sRevs.push_front(kRefused);
        return;
    }
    // The groups are read whatever OwnDir() says before revision 2, and from then on only under
    // the condition Save writes them. Revisions 2 and 3 hold no engage animations.
    if (rev < 2 || OwnDir()) {
        s >> mMainGroup >> mFillGroup >> mReadyGroup;
        if (rev >= 4) s >> mEngageAnim1 >> mEngageAnim2;
    }
    BandReadValue(s, mValue, gLoadingProxy);
    if (!std::isfinite(mValue)) mValue = 0;
    if (rev >= 3) BandReadValue(s, mPlayer, gLoadingProxy);
    if (rev >= 4) {
        // Both flags are read even for a proxy, which keeps its own, because the stream has to
        // move past them.
        bool e1 = BandReadBool(s), e2 = BandReadBool(s);
        if (!gLoadingProxy) mEngaging1 = e1, mEngaging2 = e2;
    }
    RndDir::PreLoad(s);
    sRevs.push_front(rev);
}

void BandStarMeter::PostLoad(BinStream &s) {
    if (sRevs.empty()) return;
    int rev = sRevs.front();
    sRevs.pop_front();
    if (rev == kRefused) return;
    RndDir::PostLoad(s);
}

void BandStarMeter::Copy(const Orv::Object *from, Orv::CopyType type) {
    RndDir::Copy(from, type);
    const BandStarMeter *m = dynamic_cast<const BandStarMeter *>(from);
    // For a merge or a source of another type, only the base's part is copied.
    if (!m || type == Orv::kCopyMerge) return;
    mMainGroup = m->mMainGroup.Ptr();
    mReadyGroup = m->mReadyGroup.Ptr();
    mFillGroup = m->mFillGroup.Ptr();
    // The shown amount, the in-use flag and the ready level are not copied: the copy chases this
    // value from wherever its own shown amount stands.
    mValue = m->mValue;
    mPlayer = m->mPlayer;
    mEngageAnim1 = m->mEngageAnim1.Ptr();
    mEngageAnim2 = m->mEngageAnim2.Ptr();
    mEngaging1 = m->mEngaging1;
    mEngaging2 = m->mEngaging2;
}
