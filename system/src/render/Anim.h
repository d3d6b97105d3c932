#pragma once
#include "obj/ObjRef_p.h"
#include "obj/Object.h"
#include "obj/Task.h"
#include <list>

class AnimTask;

// Something whose state is a function of a frame: it keeps the frame last set and a rate, which
// picks the task clock it plays on and the frames one unit of that clock holds. Tasks, groups,
// directories and scripts drive every animatable through SetFrame.
class RndAnimatable : public virtual Orv::Object {
    ORV_CLASSNAME(Anim)
    ORV_SETTYPE(Anim)
public:
    enum Rate { k30_fps = 0, k480_fpb = 1, k30_fps_ui = 2, k1_fpb = 3, kNumRates = 4 };
    static const int ANIMATABLE_REV = 4;

    RndAnimatable();
    virtual ~RndAnimatable() {}

    virtual bool Loop() { return false; }
    // A task has taken the animatable over.
    virtual void StartAnim() {}
    // blend, 0 to 1, is the weight with which the values at the frame replace the current ones.
    virtual void SetFrame(float frame, float blend) { mFrame = frame; }
    virtual float StartFrame() { return 0; }
    virtual float EndFrame() { return 0; }
    virtual Orv::Object *AnimTarget() { return this; }
    virtual void SetKey(float frame) {}
    virtual void ListAnimChildren(std::list<RndAnimatable *> &children) {}

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    Task::Units Units() const;
    float FramesPerUnit() const;
    // The whole animation on its own clock, looping as Loop says; with wait it starts when the
    // task now playing the same target ends.
    AnimTask *Animate(float blend, bool wait, float delay);
    // From start to end once, starting now; period 0 plays at the clock's standard rate.
    AnimTask *Animate(float start, float end, Task::Units units, float period, float blend);
    // Deletes every task that refers to this animatable.
    void StopAnimation();

    float Frame() const { return mFrame; }
    int Rate() const { return mRate; }
    // A rate outside the table is refused with a notice; false then.
    bool SetRate(int rate);

protected:
    DataNode OnAnimate(DataArray *msg);

    float mFrame;
    int mRate;

private:
    void LoadOldFilter(BinStream &s);
};

// Plays an animatable over time on one of the task clocks: clock time maps linearly onto frames,
// clamped (ending past the range) or wrapped, blending in from whatever animated the same target
// before it.
class AnimTask : public Task {
    ORV_CLASSNAME(AnimTask)
public:
    AnimTask(RndAnimatable *anim, float start, float end, float framesPerUnit, bool loop, float blend);
    virtual ~AnimTask();
    void Replace(Orv::Object *from, Orv::Object *to) override;
    void Poll(float time) override;

    // Clock units until the end frame, at the animatable's own rate.
    float TimeUntilEnd();

    RndAnimatable *Anim() const { return mAnim; }
    Orv::Object *AnimTargetObj() const { return mAnimTarget; }
    AnimTask *BlendTask() const { return mBlendTask; }
    bool BlendingOut() const { return mBlendingOut; }
    float BlendPeriod() const { return mBlendPeriod; }
    float Min() const { return mMin; }
    float Max() const { return mMax; }
    float Scale() const { return mScale; }
    float Offset() const { return mOffset; }
    bool Looping() const { return mLoop; }

private:
    ObjOwnerPtr<RndAnimatable> mAnim;
    ObjPtr<Orv::Object> mAnimTarget;
    ObjPtr<AnimTask> mBlendTask;
    bool mBlendingOut;
    float mLastTime;
    float mBlendPeriod;
    float mMin;
    float mMax;
    float mScale;
    float mOffset;
    bool mLoop;
};
