#pragma once
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "obj/Object.h"
#include <cstddef>

class GroupSeq;
class RandomGroupSeq;
class Sequence;
class Sfx;
class SfxInst;
class SfxSeq;
class WaitSeq;

// One play of a sequence. Nameless and in no directory; an object so that the references
// groups hold to it clear when its sequence deletes it.
// Object is a plain base, not a virtual one: references to it convert its pointer while it
// is being destroyed, which only a plain base allows.
class SeqInst : public Orv::Object {
public:
    explicit SeqInst(Sequence *owner);
    virtual ~SeqInst() {}

    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;
    virtual void SetVolume(float db) = 0;
    virtual void SetPan(float pan) = 0;
    virtual void SetTranspose(float semitones) = 0;
    virtual void Poll() {}

    void Start();
    bool Started() const { return mStarted; }
    Sequence *Owner() const { return mOwner; }

protected:
    virtual void StartImpl() = 0;

    Sequence *mOwner;
    bool mStarted;
};

// Instances come from the size-class pools under their class names.
#define ORV_SEQINST_POOL                                  \
public:                                                   \
    static void *operator new(size_t bytes);              \
    static void operator delete(void *mem, size_t bytes);

class SfxSeqInst : public SeqInst {
    ORV_SEQINST_POOL
public:
    // Draws the volume, then the transpose, then the pan.
    explicit SfxSeqInst(SfxSeq *seq);
    virtual ~SfxSeqInst();
    virtual void Stop() override;
    virtual bool IsRunning() override;
    // While playing, the sound's value is the drawn one plus this.
    virtual void SetVolume(float db) override;
    virtual void SetPan(float pan) override;
    virtual void SetTranspose(float semitones) override;

    SfxInst *Playing() const { return mSfxInst; }

protected:
    virtual void StartImpl() override;

private:
    ObjPtr<Sfx> mSfx;
    // Owned.
    ObjPtr<SfxInst> mSfxInst;
    float mRandVolume;
    float mVolume;
    float mRandPan;
    float mPan;
    float mRandTranspose;
    float mTranspose;
};

class WaitSeqInst : public SeqInst {
    ORV_SEQINST_POOL
public:
    explicit WaitSeqInst(WaitSeq *seq);
    virtual void Stop() override { mEndMs = -1; }
    virtual bool IsRunning() override;
    virtual void SetVolume(float) override {}
    virtual void SetPan(float) override {}
    virtual void SetTranspose(float) override {}

    float WaitMs() const { return mWaitMs; }

protected:
    virtual void StartImpl() override;

private:
    float mWaitMs;
    float mEndMs;
};

// One instance per child of the group, in the group's order; an entry is null when the child
// made none or its instance has gone. The entries are owned.
class GroupSeqInst : public SeqInst {
public:
    typedef ObjVector<ObjPtr<SeqInst>> ChildInsts;

    explicit GroupSeqInst(GroupSeq *seq);
    virtual ~GroupSeqInst();
    // Passed on unchanged to every child instance.
    virtual void SetVolume(float db) override;
    virtual void SetPan(float pan) override;
    virtual void SetTranspose(float semitones) override;

    ChildInsts &Children() { return mChildInsts; }

protected:
    // The first entry from `i` on that holds a running instance, or the end.
    size_t SkipDone(size_t i);

    ChildInsts mChildInsts;
};

class SerialGroupSeqInst : public GroupSeqInst {
    ORV_SEQINST_POOL
public:
    explicit SerialGroupSeqInst(GroupSeq *seq);
    virtual void Stop() override;
    virtual bool IsRunning() override { return mCurrent < mChildInsts.size(); }
    virtual void Poll() override;

protected:
    virtual void StartImpl() override;

private:
    size_t mCurrent;
};

class ParallelGroupSeqInst : public GroupSeqInst {
    ORV_SEQINST_POOL
public:
    explicit ParallelGroupSeqInst(GroupSeq *seq);
    virtual void Stop() override;
    virtual bool IsRunning() override { return mCurrent < mChildInsts.size(); }
    virtual void Poll() override { mCurrent = SkipDone(mCurrent); }

protected:
    virtual void StartImpl() override;

private:
    size_t mCurrent;
};

class RandomGroupSeqInst : public GroupSeqInst {
    ORV_SEQINST_POOL
public:
    explicit RandomGroupSeqInst(RandomGroupSeq *seq);
    virtual void Stop() override;
    virtual bool IsRunning() override { return mCurrent < mPlaying.size(); }
    virtual void Poll() override;

    // The chosen instances, in the children's order.
    const ObjVector<ObjPtr<SeqInst>> &Chosen() const { return mPlaying; }

protected:
    virtual void StartImpl() override;

private:
    int mNumSimul;
    ObjVector<ObjPtr<SeqInst>> mPlaying;
    size_t mCurrent;
};
