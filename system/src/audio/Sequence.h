#pragma once
#include "obj/ObjPtrList.h"
#include "audio/SynthPollable.h"

class SeqInst;
class Sfx;

// A composed, randomised sound: one of several recordings at a random pitch, a click, a pause
// and a second click, layers at once. Each play makes an instance that runs by itself; the
// sequence is polled while it has instances and deletes each one once it has finished.
// Volumes in dB, transposes in semitones, pans in the engine's units; each average has a
// spread, and a value is drawn uniformly within average +- spread (nothing is drawn for a
// spread of 0).
// Object is a plain base, not a virtual one: references to it convert its pointer while it
// is being destroyed, which only a plain base allows.
class Sequence : public Orv::Object, public SynthPollable {
public:
    static const int kRev = 1;

    Sequence();
    virtual ~Sequence();
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    virtual void Save(BinStream &s) override;
    virtual void Copy(const Orv::Object *from, Orv::CopyType type) override;
    virtual void Load(BinStream &s) override;
    virtual void SynthPoll() override;
    // A new instance or null.
    virtual SeqInst *MakeInstImpl() = 0;

    // The five factories.
    static void Init();

    // Listed and polled, not started; null when the sequence makes none.
    SeqInst *MakeInst();
    // The started instance, or null. Pan and transpose only when not 0; the volume always.
    SeqInst *Play(float volume, float pan, float transpose);
    // The instances are deleted by the next poll.
    void Stop();

    float GetAvgVolume() const { return mAvgVol; }
    void SetAvgVolume(float v) { mAvgVol = v; }
    float GetVolSpread() const { return mVolSpread; }
    void SetVolSpread(float v) { mVolSpread = v; }
    float GetAvgTranspose() const { return mAvgTranspose; }
    void SetAvgTranspose(float v) { mAvgTranspose = v; }
    float GetTransposeSpread() const { return mTransposeSpread; }
    float GetAvgPan() const { return mAvgPan; }
    void SetAvgPan(float v) { mAvgPan = v; }
    float GetPanSpread() const { return mPanSpread; }
    void SetPanSpread(float v) { mPanSpread = v; }
    const ObjPtrList<SeqInst> &Insts() const { return mInsts; }

protected:
    // Deletes every instance, running or not.
    void DeleteInsts();
    // The six values, without a revision.
    void LoadValues(BinStream &s);

private:
    ObjPtrList<SeqInst> mInsts;
    float mAvgVol;
    float mVolSpread;
    float mAvgTranspose;
    float mTransposeSpread;
    float mAvgPan;
    float mPanSpread;
};

// Plays one sound effect.
class SfxSeq : public Sequence {
    ORV_DECLARE_OBJECT(SfxSeq)
public:
    static const int kRev = 3;

    SfxSeq();
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    virtual void Save(BinStream &s) override;
    virtual void Copy(const Orv::Object *from, Orv::CopyType type) override;
    virtual void Load(BinStream &s) override;
    virtual SeqInst *MakeInstImpl() override;

    Sfx *GetSfx() const { return mSfx; }
    // Deletes every instance of the sequence, also those that groups hold.
    void SetSfx(Sfx *sfx);

private:
    ObjPtr<Sfx> mSfx;
};

// Waits a random time of the task manager's seconds clock.
class WaitSeq : public Sequence {
    ORV_DECLARE_OBJECT(WaitSeq)
public:
    static const int kRev = 2;

    WaitSeq();
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    virtual void Save(BinStream &s) override;
    virtual void Copy(const Orv::Object *from, Orv::CopyType type) override;
    virtual void Load(BinStream &s) override;
    virtual SeqInst *MakeInstImpl() override;

    float AvgWaitSeconds() const { return mAvgWaitSecs; }
    void SetAvgWaitSeconds(float secs) { mAvgWaitSecs = secs; }
    float WaitSpread() const { return mWaitSpread; }
    void SetWaitSpread(float secs) { mWaitSpread = secs; }

private:
    float mAvgWaitSecs;
    float mWaitSpread;
};

// An ordered list of child sequences (groups among them; one may appear more than once).
class GroupSeq : public Sequence {
public:
    static const int kRev = 3;

    GroupSeq();
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    virtual void Save(BinStream &s) override;
    virtual void Copy(const Orv::Object *from, Orv::CopyType type) override;
    virtual void Load(BinStream &s) override;

    ObjPtrList<Sequence> &Children() { return mChildren; }

    // True while the group is making an instance: a child that leads back to the group is
    // refused rather than instanced for ever.
    bool MakingInst() const { return mMakingInst; }
    void SetMakingInst(bool making) { mMakingInst = making; }

private:
    ObjPtrList<Sequence> mChildren;
    bool mMakingInst;
};

// num_simul children chosen at random, all at once.
class RandomGroupSeq : public GroupSeq {
    ORV_DECLARE_OBJECT(RandomGroupSeq)
public:
    static const int kRev = 1;

    RandomGroupSeq();
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    virtual void Save(BinStream &s) override;
    virtual void Copy(const Orv::Object *from, Orv::CopyType type) override;
    virtual void Load(BinStream &s) override;
    virtual SeqInst *MakeInstImpl() override;

    int GetNumSimul() const { return mNumSimul; }
    void SetNumSimul(int n) { mNumSimul = n; }

private:
    int mNumSimul;
};

// The children one after another.
class SerialGroupSeq : public GroupSeq {
    ORV_DECLARE_OBJECT(SerialGroupSeq)
public:
    static const int kRev = 1;
    virtual void Save(BinStream &s) override;
    virtual void Load(BinStream &s) override;
    virtual SeqInst *MakeInstImpl() override;
};

// Every child at once.
class ParallelGroupSeq : public GroupSeq {
    ORV_DECLARE_OBJECT(ParallelGroupSeq)
public:
    static const int kRev = 1;
    virtual void Save(BinStream &s) override;
    virtual void Load(BinStream &s) override;
    virtual SeqInst *MakeInstImpl() override;
};
