#include "render/Anim.h"
#include "render/Utl.h"
#include "utl/Fail.h"

AnimTask::AnimTask(RndAnimatable *anim, float start, float end, float framesPerUnit, bool loop, float blend)
    : mAnim(this), mAnimTarget(this), mBlendTask(this), mBlendingOut(false), mLastTime(0), mBlendPeriod(blend),
      mMin(start < end ? start : end), mMax(start < end ? end : start), mScale(start < end ? framesPerUnit : -framesPerUnit),
      mOffset(start), mLoop(loop) {
    ORV_ASSERT(anim);
    if (!anim) return;
    // The newest task on the same target, found before this one refers to it.
    Orv::Object *target = anim->AnimTarget();
    if (target) {
        for (ObjRef *ref : target->Refs()) {
            AnimTask *task = dynamic_cast<AnimTask *>(ref->RefOwner());
            if (task && task != this) {
                mBlendTask = task;
                break;
            }
        }
    }
    if (blend != 0 && mBlendTask) mBlendTask->mBlendingOut = true;
    // The animatable first: when it is its own target, its deletion reaches mAnimTarget before
    // mAnim, whose Replace deletes the task.
    mAnim = anim;
    mAnimTarget = target;
    anim->StartAnim();
}

AnimTask::~AnimTask() {
    AnimTask *blend = mBlendTask;
    mBlendTask = nullptr;
    delete blend;
}

void AnimTask::Replace(Orv::Object *from, Orv::Object *to) {
    if (to || from != mAnim.Target()) return;
    // The older task on the same animatable hears of the deletion itself.
    if (mBlendTask && mBlendTask->mAnim.Target() == from) mBlendTask = nullptr;
    delete this;
}

void AnimTask::Poll(float t) {
    float w = 1;
    if (mBlendPeriod == 0) {
        AnimTask *old = mBlendTask;
        mBlendTask = nullptr;
        delete old;
    } else {
        float r = t / mBlendPeriod;
        if (r >= 1) {
            AnimTask *old = mBlendTask;
            mBlendTask = nullptr;
            delete old;
            mBlendPeriod = 0;
        } else if (mBlendTask) {
            w = r;
        } else {
            // Each poll moves the target by the share of the blend time left that has passed.
            w = (t - mLastTime) / (mBlendPeriod - mLastTime);
            mLastTime = t;
        }
    }
    float f = t * mScale + mOffset;
    float g;
    if (mLoop) {
        g = LoopFrame(f, mMin, mMax);
    } else {
        g = f < mMin ? mMin : f > mMax ? mMax : f;
    }
    ORV_ASSERT(mAnim);
    if (!mAnim) return;
    mAnim->SetFrame(g, w);
    // The poll that passes the end still set the end frame.
    if (!mLoop && !mBlendingOut && mBlendPeriod == 0 && (f > mMax || f < mMin)) delete this;
}

float AnimTask::TimeUntilEnd() {
    if (!mAnim) return 0;
    float f = mAnim->Frame(), u = mAnim->FramesPerUnit();
    return mScale > 0 ? (mMax - f) / u : (f - mMin) / u;
}
