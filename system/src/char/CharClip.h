#pragma once
#include "obj/Object.h"

// An animation clip as the character's start-up and commands see it: a frame range and its
// rate. This form holds only those; the clips' samples come with the clip library.
class CharClip : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(CharClip)
public:
    CharClip() : mStartFrame(0), mEndFrame(0), mFramesPerSec(30) {}
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;

    float StartFrame() const { return mStartFrame; }
    float EndFrame() const { return mEndFrame; }
    float FramesPerSec() const { return mFramesPerSec; }
    void SetRange(float start, float end, float fps) {
        mStartFrame = start;
        mEndFrame = end;
        mFramesPerSec = fps;
    }

private:
    float mStartFrame;
    float mEndFrame;
    float mFramesPerSec;
};
