/*
 * Plays a chain of clips in which a newer entry fades in over the ones behind it. The constructor
 * picks the start frame, the delay and the first blend fraction. Evaluate() then works from the
 * oldest entry to the newest, since a waiting entry counts its delay down by the step its older
 * neighbour has just taken. ScaleAdd() walks the other way, each entry passing on the weight it
 * does not use. An entry that reaches full blend destroys those behind it.
 */
#include "char/CharClipDriver.h"
#include "char/CharClip.h"
#include "math/Trig.h"
#include "obj/ObjectDir.h"
#include "utl/Mem.h"
#include "utl/Rand.h"
#include <cmath>

namespace {

const float kPi = 3.1415927f;
const float kHalfPi = 1.5707964f;
// Every slot of the pool holds one entry whole.
const int kSlotBytes = (int)sizeof(CharClipDriver);
static_assert(sizeof(CharClipDriver) <= 128, "an entry fits a pool slot");

// x mod m in [0, m).
float Mod(float x, float m) {
    // fmodf keeps the sign of x, so a negative remainder is moved up: Mod(-1, 4) is -1 + 4 = 3.
    float r = fmodf(x, m);
    return r < 0 ? r + m : r;
}

}

const float CharClipDriver::kNoStart = 1e30f;

void *CharClipDriver::operator new(size_t bytes) { return PoolAlloc(kSlotBytes, (int)bytes, "CharClipDriver"); }

void CharClipDriver::operator delete(void *mem) {
    if (mem) PoolFree(kSlotBytes, mem);
}

CharClipDriver::CharClipDriver(ObjectDir *character, CharClip *clip, int flags, CharClipDriver *older, float start,
                               float delay)
    : mPlayFlags(clip->PlayFlags()), mBlendWidth(clip->BlendWidth()), mSpeed(1), mDelay(0), mFrame(0), mDFrame(0),
      mAppliedDFrame(0), mBlendFrac(0), mLastWeight(0), mClip(clip), mOlder(older), mCharacter(character),
      mNextEventFrame(-1e30f), mNextEventIndex(-1) {
    // Each mode field of flags replaces the clip's own as a whole, but only when it has a bit set;
    // a field of 0 keeps the clip's default.
    for (int mask : {(int)CharClip::kPlayBlendMask, (int)CharClip::kPlayLoopMask, (int)CharClip::kPlayBeatAlignMask}) {
        if (flags & mask) mPlayFlags = (mPlayFlags & ~mask) | (flags & mask);
    }
    // A negative width blends at once, like 0.
    if (!(mBlendWidth > 0)) mBlendWidth = 0;
    // Queued clips that never began are dropped.
    while (mOlder && mOlder->mBlendFrac == 0) mOlder = mOlder->Destroy();
    SetNextEvent();
    // Runs as the entry is made, even if the clip then has to wait out a delay.
    mClip->EnterEvent().Execute(mClip, mCharacter);
    if (start == kNoStart) {
        if ((mPlayFlags & CharClip::kPlayBlendMask) == CharClip::kPlayCut) DestroyOlder();
        if (mOlder) {
            CharGraphNode n = mOlder->mClip->FindNode(mClip, mOlder->mFrame, mPlayFlags);
            // With the older clip at frame 10 and a node whose curBeat is 14 and nextBeat 2, this
            // clip waits 4 frames of the older one and starts at its own frame 2.
            mFrame = n.nextBeat;
            mBlendFrac = 0;
            mDelay = n.curBeat - mOlder->mFrame;
        } else {
            mFrame = mClip->StartFrame();
            mBlendFrac = 1;
            mDelay = 0;
        }
    } else {
        mFrame = start;
        mDelay = delay;
        mBlendFrac = 0;
    }
    // A fraction above 0 keeps a newer entry's constructor from dropping this one as never begun.
    if ((mPlayFlags & CharClip::kPlayBlendMask) == CharClip::kPlayNowStarted) mBlendFrac = 1e-6f;
    if (mBlendFrac == 1 && mClip->Range() > 0) {
        // Varies the start within the first half of the clip: for frames 0 to 16 and r = 3, len is
        // 8 and mFrame becomes 3.
        float r = RandomFloat(0, mClip->Range());
        float s = mClip->StartFrame();
        float len = (s + mClip->EndFrame()) * 0.5f - s;
        mFrame = s + (len != 0 ? Mod(mFrame + r - s, len) : 0);
    }
    mLastWeight = 0;
}

CharClipDriver::CharClipDriver(const CharClipDriver &from, ObjectDir *character)
    : mPlayFlags(from.mPlayFlags), mBlendWidth(from.mBlendWidth), mSpeed(from.mSpeed), mDelay(from.mDelay),
      mFrame(from.mFrame), mDFrame(from.mDFrame), mAppliedDFrame(from.mAppliedDFrame), mBlendFrac(from.mBlendFrac),
      mLastWeight(from.mLastWeight), mClip(from.mClip), mOlder(nullptr), mCharacter(character),
      mNextEventFrame(from.mNextEventFrame), mNextEventIndex(from.mNextEventIndex) {
    if (from.mOlder) mOlder = new CharClipDriver(*from.mOlder, character);
}

CharClipDriver::~CharClipDriver() {
    mClip->ExitEvent().Execute(mClip, mCharacter);
    // Iteratively, so that a long chain does not recurse as deep.
    while (mOlder) mOlder = mOlder->Destroy();
}

CharClipDriver *CharClipDriver::Destroy() {
    CharClipDriver *older = mOlder;
    // Unlinked first, or the destructor would take the rest of the chain down with this entry.
    mOlder = nullptr;
    delete this;
    return older;
}

void CharClipDriver::DestroyOlder() {
    while (mOlder) mOlder = mOlder->Destroy();
}

float CharClipDriver::Ease() const { return 0.5f - 0.5f * Sine(mBlendFrac * kPi + kHalfPi); }

float CharClipDriver::AlignToFrame(float beat) const {
    // With a period of 4, beat 10 and frame 7, Mod() gives 3, more than half a period, so the
    // result is -1: frame 6 is one whole period behind the beat.
    int period = (mPlayFlags >> 12) & 0xF;
    if (period == 0 || mSpeed != 1 || (mPlayFlags & CharClip::kPlayLoopMask) == CharClip::kPlayWrap) return 0;
    float p = (float)period;
    float d = Mod(beat - mFrame, p);
    if (d > p / 2) d -= p;
    return d;
}

void CharClipDriver::SetNextEvent() {
    std::vector<CharClip::FrameEvent> &events = mClip->FrameEvents();
    if (events.empty()) return;
    mNextEventIndex++;
    if (mNextEventIndex < 0 || mNextEventIndex >= (int)events.size()) mNextEventIndex = 0;
    mNextEventFrame = events[mNextEventIndex].mFrame;
}

float CharClipDriver::Evaluate(float beat, float dbeat, float dseconds) {
    float olderWeight = mOlder ? mOlder->Evaluate(beat, dbeat, dseconds) : 0;
    if (mOlder) {
        mDelay -= mOlder->mAppliedDFrame;
    } else {
        mDelay -= (mPlayFlags & CharClip::kPlaySeconds) ? dseconds : dbeat;
    }
    if (mDelay >= 0) {
        mAppliedDFrame = 0;
        mDFrame = 0;
    } else {
        float f0 = mFrame;
        if (!(mPlayFlags & CharClip::kPlayHoldFrame)) {
            mDFrame = (mPlayFlags & CharClip::kPlaySeconds) ? mSpeed * dseconds * mClip->FramesPerSec() : mSpeed * dbeat;
        }
        mFrame += mDFrame;
        float a = AlignToFrame(beat);
        mFrame += a;
        // A newer entry counts its delay by this sum, whereas ScaleAdd() passes on mDFrame alone,
        // so the alignment jump does not count as clip motion.
        mAppliedDFrame = mDFrame + a;
        std::vector<CharClip::FrameEvent> &events = mClip->FrameEvents();
        if (!events.empty() && f0 < mNextEventFrame && mNextEventFrame < mFrame) {
            // The index wraps round, so stopping at first lets an event fire at most once per
            // step.
            int first = mNextEventIndex;
            do {
                events[mNextEventIndex].Execute(mClip, mCharacter);
                SetNextEvent();
            } while (mNextEventIndex != first && f0 < mNextEventFrame && mNextEventFrame < mFrame);
        }
        if (mBlendFrac < 1) {
            if (mBlendWidth == 0) {
                mBlendFrac = 1;
            } else {
                // A held frame takes no step of its own, so its blend advances by beats.
                float step = (mPlayFlags & CharClip::kPlayHoldFrame) ? dbeat : mDFrame;
                mBlendFrac += step / mBlendWidth;
            }
            // Bounded both ways, whatever the step.
            if (!(mBlendFrac <= 1)) mBlendFrac = 1;
            if (mBlendFrac < 0) mBlendFrac = 0;
        }
    }
    if (mBlendFrac == 1 && mOlder) DestroyOlder();
    if ((mPlayFlags & CharClip::kPlayLoopMask) == CharClip::kPlayWrap && mFrame - mClip->EndFrame() > 0) {
        // The overshoot is carried over: with start 0 and end 16, frame 17.5 goes on at 1.5.
        mFrame = mClip->StartFrame() + (mFrame - mClip->EndFrame()) + AlignToFrame(beat);
    }
    float w = Ease();
    return w + (1 - w) * olderWeight;
}

void CharClipDriver::ScaleAdd(CharBones &bones, float weight) {
    if (weight == 0) return;
    // With weight 1 and an eased blend of 0.25, this clip gets 0.25 and the older entries share
    // 0.75.
    float mine = weight * Ease();
    mLastWeight = mine;
    mClip->ScaleAdd(bones, mine, mFrame, mDFrame);
    if (mOlder) mOlder->ScaleAdd(bones, weight - mine);
}
