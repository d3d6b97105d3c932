#pragma once
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "render/Poll.h"
#include "render/Trans.h"

class ObjectDir;
class Sfx;
class SfxInst;

// A scene object that keeps one instance of a sound effect playing while its listener (the
// camera, usually) is within the outer radius: the volume falls off linearly in dB from the
// inner to the outer radius, and the pan is the emitter's direction as the listener sees it
// (ahead 0, right 2, left -2, behind 4). It is a renderer object, placed and polled with its
// scene, which is why the renderer rather than the synth registers it; it draws nothing in the
// game, and in edit mode shows an icon and, when highlighted, its two radii.
class SynthEmitter : public RndTransformable, public RndDrawable, public RndPollable {
    ORV_CLASSNAME(SynthEmitter)
    ORV_SETTYPE(SynthEmitter)
    ORV_NEWOBJECT(SynthEmitter)
public:
    static const int kRev = 3;
    // The icon's scene file, under the file-system root.
    static constexpr const char *kIconFile = "run/test/emitter.pexa";

    SynthEmitter();
    virtual ~SynthEmitter();
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void Poll() override;
    void DrawShowing(DrawType type) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    void Highlight() override;

    // Registers the class.
    static void Init();
    // The icon, loaded once in edit mode (which it requires) and kept for the run.
    static ObjectDir *CheckLoadResources();

    Sfx *GetSfx() const { return mSfx; }
    void SetSfx(Sfx *sfx);
    RndTransformable *Listener() const { return mListener; }
    void SetListener(RndTransformable *listener);
    bool Enabled() const { return mEnabled; }
    void SetEnabled(bool enabled);
    SfxInst *Playing() const { return mInst; }

    float mInnerRadius;
    float mOuterRadius;
    // dB.
    float mInnerVolume;
    float mOuterVolume;

private:
    void StopPlaying();
    // The icon placed where the emitter is, or null outside edit mode.
    ObjectDir *PlacedIcon();

    ObjPtr<Sfx> mSfx;
    // Owned.
    ObjPtr<SfxInst> mInst;
    ObjPtr<RndTransformable> mListener;
    bool mEnabled;
};

// The emitter's volume at distance d.
float EmitterVolume(float d, float innerRadius, float outerRadius, float innerVolume, float outerVolume);
// The pan of a point in the listener's frame (+y ahead, +x right).
float EmitterPan(const Vector3 &p);
