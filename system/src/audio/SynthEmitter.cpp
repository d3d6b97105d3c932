/*
 * Places one sound instance around a listener: Poll takes the emitter's position into the
 * listener's frame, then turns its length into a volume and its direction into a pan. Poll is also
 * where the instance is made and started. The setters, Load, Copy and a property write to the
 * sound, listener or enabled flag change fields and delete the instance, so the next Poll within
 * range builds a new one from the new values.
 */
#include "audio/SynthEmitter.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "audio/Sfx.h"
#include "audio/SfxInst.h"
#include <cmath>

SynthScene *TheSynthScene = nullptr;

// Linear in d, with no clamp past the outer radius, because Poll stops the sound there. With radii
// 10 and 100 and volumes 0 and -40, d = 55 gives 0 - 40 * 45 / 90 = -20 dB.
float EmitterVolume(float d, float innerRadius, float outerRadius, float innerVolume, float outerVolume) {
    // Not past the inner radius takes the inner branch, so equal radii never divide by 0.
    if (d > innerRadius) return innerVolume + (outerVolume - innerVolume) * (d - innerRadius) / (outerRadius - innerRadius);
    return innerVolume;
}

// The factor is 4 / pi, so a quarter turn is 2 and a full turn 8. The seam lies at due left: that
// point gives -2, while one slightly behind it gives almost 6, the same direction a full turn on.
float EmitterPan(const Vector3 &p) { return 2.0f - atan2f(p.y, p.x) * 1.2732395f; }

SynthEmitter::SynthEmitter()
    : mInnerRadius(10), mOuterRadius(100), mInnerVolume(0), mOuterVolume(-40), mSfx(this), mInst(this),
      mListener(this), mEnabled(true) {}

SynthEmitter::~SynthEmitter() { StopPlaying(); }

// Deleting null does nothing, so this may be called with no sound playing. Poll makes a new
// instance when mInst reads null, which counts on the ObjPtr letting go of an object that is
// deleted.
void SynthEmitter::StopPlaying() { delete mInst.Ptr(); }

void SynthEmitter::SetSfx(Sfx *sfx) {
    mSfx = sfx;
    StopPlaying();
}

void SynthEmitter::SetListener(Orv::Object *listener) {
    mListener = listener;
    StopPlaying();
}

void SynthEmitter::SetEnabled(bool enabled) {
    mEnabled = enabled;
    StopPlaying();
}

void SynthEmitter::Poll() {
    if (!mSfx || !mListener || !mEnabled) return;
    Transform listener, emitter;
    if (!TheSynthScene || !TheSynthScene->WorldXfm(mListener, listener) || !TheSynthScene->WorldXfm(this, emitter))
        return;
    Transform inverse;
    Invert(listener, inverse);
    Vector3 p;
    Multiply(emitter.v, inverse, p);
    float d = Length(p);
    // Exactly at the outer radius the sound still plays, at the outer volume.
    if (d > mOuterRadius) {
        StopPlaying();
        return;
    }
    // A new instance gets its volume and pan before Start, so it is never heard unplaced.
    bool fresh = !mInst;
    if (fresh) mInst = mSfx->MakeInst();
    mInst->SetVolume(EmitterVolume(d, mInnerRadius, mOuterRadius, mInnerVolume, mOuterVolume));
    mInst->SetPan(EmitterPan(p));
    if (fresh) mInst->Start();
}

bool SynthEmitter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol sfx("sfx"), listener("listener"), enabled("enabled"), outer_radius("outer_radius"),
        inner_radius("inner_radius"), outer_volume("outer_volume"), inner_volume("inner_volume");
    Symbol name = path->Sym(0);
    bool restart = !(op & (kPropGet | kPropSize));
    bool handled = true;
    if (name == sfx) {
        PropSync(mSfx, val, path, 1, op);
    } else if (name == listener) {
        PropSync(mListener, val, path, 1, op);
    } else if (name == enabled) {
        PropSync(mEnabled, val, path, 1, op);
    } else {
        // Poll reads the radii and volumes anew each time, so a write to them takes effect without
        // restarting the sound.
        restart = false;
        if (name == outer_radius) {
            PropSync(mOuterRadius, val, path, 1, op);
        } else if (name == inner_radius) {
            PropSync(mInnerRadius, val, path, 1, op);
        } else if (name == outer_volume) {
            PropSync(mOuterVolume, val, path, 1, op);
        } else if (name == inner_volume) {
            PropSync(mInnerVolume, val, path, 1, op);
        } else {
            handled = Orv::Object::SyncProperty(path, val, op);
        }
    }
    if (restart) StopPlaying();
    return handled;
}

void SynthEmitter::Save(BinStream &s) {
    // Load reads in this same order, outer before inner; a new field goes at the end with a higher
    // kRev.
    s << kRev;
    Orv::Object::Save(s);
    SaveScene(s);
    s << mSfx << mListener << mEnabled << mOuterRadius << mInnerRadius << mOuterVolume << mInnerVolume;
}

void SynthEmitter::Load(BinStream &s) {
    int rev = 0;
    s >> rev;
    if (rev > kRev) {
        TheDebug.Notify("Can't load new SynthEmitter");
        return;
    }
    Orv::Object::Load(s);
    LoadScene(s);
    s >> mSfx >> mListener >> mEnabled;
    // Older records lack these fields, and the emitter then keeps the values it had: a rev 1
    // record loaded into a new emitter leaves radii 10 and 100.
    if (rev >= 2) s >> mOuterRadius >> mInnerRadius;
    if (rev >= 3) s >> mOuterVolume >> mInnerVolume;
    StopPlaying();
}

void SynthEmitter::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    CopyScene(from, type);
    const SynthEmitter *src = dynamic_cast<const SynthEmitter *>(from);
    if (!src) return;
    // The instance is not copied, since each emitter owns its own.
    mSfx = src->mSfx.Ptr();
    mListener = src->mListener.Ptr();
    mEnabled = src->mEnabled;
    mInnerRadius = src->mInnerRadius;
    mOuterRadius = src->mOuterRadius;
    mInnerVolume = src->mInnerVolume;
    mOuterVolume = src->mOuterVolume;
    StopPlaying();
}

DataNode SynthEmitter::Handle(DataArray *msg, bool warn) { return Orv::Object::Handle(msg, warn); }
