#pragma once
#include "obj/ObjPtrList.h"
#include "obj/ObjVector.h"
#include "audio/ADSR.h"
#include "audio/FXCore.h"
#include "audio/FaderGroup.h"
#include "audio/SynthPollable.h"

class SfxInst;
class SynthSample;

// One sample of a sound effect with the values its voice gets from the bank. A plain record
// held by value in the effect's vector; its sample reference belongs to the effect.
class SfxMap {
public:
    explicit SfxMap(Orv::Object *owner);

    // Releases the old sample and refers to the new one.
    void SetSample(SynthSample *sample);

    void Save(BinStream &s) const;
    // Reads the fields present in the revision of the Sfx record being read (sRev).
    void Load(BinStream &s);

    ObjPtr<SynthSample> mSample;
    // dB.
    float mVolume;
    float mPan;
    // Semitones.
    float mTranspose;
    FXCore mFXCore;
    ADSR mADSR;

    static int sRev;
};

BinStream &operator<<(BinStream &s, const SfxMap &map);
BinStream &operator>>(BinStream &s, SfxMap &map);
// "sample", "volume", "pan", "transpose", "fx_core" and "adsr" with the envelope's keys below.
bool PropSync(SfxMap &map, DataNode &val, DataArray *prop, int i, PropOp op);

// The sound that code and scripts play by name: a list of sample mappings, each starting one
// voice per play. Plays are fire-and-forget instances that the effect polls through the synth
// and deletes once their voices have ended. Its faders (the synth's master fader first, then
// its own "_default") reach every voice once a frame.
// Object is a plain base, not a virtual one: references to it convert its pointer while it
// is being destroyed, which only a plain base allows.
class Sfx : public Orv::Object, public SynthPollable {
    ORV_DECLARE_OBJECT(Sfx)
public:
    static const int kRev = 4;

    Sfx();
    virtual ~Sfx();
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    virtual void Save(BinStream &s) override;
    virtual void Copy(const Orv::Object *from, Orv::CopyType type) override;
    virtual void Load(BinStream &s) override;
    virtual void SynthPoll() override;

    // The factory, and a check of the 3D sound settings of the configuration.
    static void Init();

    ObjVector<SfxMap> &Maps() { return mMaps; }
    FaderGroup &Faders() { return mFaders; }
    const ObjPtrList<SfxInst> &Insts() const { return mInsts; }

    // A new instance, not started; the effect is polled from now on.
    SfxInst *MakeInst();
    // Pan and transpose only when not 0; the volume always.
    void Play(float volume, float pan, float transpose);
    // The instances stay listed until the next poll.
    void Stop();
    void Pause(bool pause);
    // True until the poll after the last instance ends.
    bool IsPlaying() const { return !mInsts.empty(); }

private:
    ObjVector<SfxMap> mMaps;
    FaderGroup mFaders;
    ObjPtrList<SfxInst> mInsts;
};
