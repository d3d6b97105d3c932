#pragma once
#include "obj/Object.h"
#include <cstddef>
#include <vector>

class SampleInst;
class Sfx;

// One play of a sound effect: a voice for each of its mappings that gave one, in mapping
// order. Nameless and in no directory; an object so that references to it clear when the
// effect deletes it.
// Object is a plain base, not a virtual one: references to it convert its pointer while it
// is being destroyed, which only a plain base allows.
class SfxInst : public Orv::Object {
public:
    explicit SfxInst(Sfx *sfx);
    virtual ~SfxInst();

    // From the size-class pools.
    static void *operator new(size_t bytes);
    static void operator delete(void *mem, size_t bytes);

    // The pan and speed again on every voice, then each voice from its beginning.
    void Start();
    void Stop();
    void Pause(bool pause);
    // Some voice still plays.
    bool IsRunning() const;
    // dB.
    void SetVolume(float db);
    void SetFaderVolume(float db);
    void SetPan(float pan);
    void SetSpeed(float speed);
    void SetTranspose(float semitones);

    Sfx *GetSfx() const { return mSfx; }
    const std::vector<SampleInst *> &SampleInsts() const { return mSampleInsts; }
    float Pan() const { return mPan; }
    float Speed() const { return mSpeed; }

private:
    Sfx *mSfx;
    std::vector<SampleInst *> mSampleInsts;
    float mPan;
    float mSpeed;
};
