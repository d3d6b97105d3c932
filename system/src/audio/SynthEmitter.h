#pragma once
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "obj/Object.h"

class Sfx;
class SfxInst;

// What the emitter needs of the scene it stands in, which the renderer (above this library)
// provides: where a scene object is. The renderer installs itself when it starts, and
// registers its transformable, drawable and pollable form of the emitter under the same class
// name, which writes the transform and drawable parts of the record (SaveScene, LoadScene),
// polls it with the scene and draws its icon in edit mode.
class SynthScene {
public:
    virtual ~SynthScene() {}
    // The object's world transform (rotation rows and position); false when it has none.
    virtual bool WorldXfm(Orv::Object *obj, Transform &out) = 0;
};

extern SynthScene *TheSynthScene;

// Keeps one instance of a sound effect playing while its listener is within the outer
// radius: the volume falls off linearly in dB from the inner to the outer radius, and the pan
// is the emitter's direction as the listener sees it (ahead 0, right 2, left -2, behind 4).
class SynthEmitter : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(SynthEmitter)
public:
    static const int kRev = 3;

    SynthEmitter();
    virtual ~SynthEmitter();
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    virtual void Save(BinStream &s) override;
    virtual void Copy(const Orv::Object *from, Orv::CopyType type) override;
    virtual void Load(BinStream &s) override;

    // Once a frame, from the scene's poll.
    void Poll();

    Sfx *GetSfx() const { return mSfx; }
    void SetSfx(Sfx *sfx);
    Orv::Object *Listener() const { return mListener; }
    void SetListener(Orv::Object *listener);
    bool Enabled() const { return mEnabled; }
    void SetEnabled(bool enabled);
    SfxInst *Playing() const { return mInst; }

    float mInnerRadius;
    float mOuterRadius;
    // dB.
    float mInnerVolume;
    float mOuterVolume;

protected:
    // The scene form's parts of the record, between the object header and the emitter's own
    // fields; nothing here.
    virtual void SaveScene(BinStream &s) {}
    virtual void LoadScene(BinStream &s) {}
    virtual void CopyScene(const Orv::Object *from, Orv::CopyType type) {}

private:
    void StopPlaying();

    ObjPtr<Sfx> mSfx;
    // Owned.
    ObjPtr<SfxInst> mInst;
    ObjPtr<Orv::Object> mListener;
    bool mEnabled;
};

// The emitter's volume at distance d.
float EmitterVolume(float d, float innerRadius, float outerRadius, float innerVolume, float outerVolume);
// The pan of a point in the listener's frame (+y ahead, +x right).
float EmitterPan(const Vector3 &p);
