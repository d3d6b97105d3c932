/*
 * Plays a sound whose volume and pan follow the emitter's position relative to a listener. Poll
 * does the work: it moves the emitter into the listener's frame, creates mInst when there is none,
 * and updates its volume and pan, or deletes it beyond the outer radius. Changing the sound, the
 * listener or the enabled flag only deletes the instance, and the next Poll makes a new one if it
 * still should play. In edit mode all emitters share one icon directory, which is moved to the
 * emitter just before each draw or collision test.
 */
#include "render/SynthEmitter.h"
#include "audio/Sfx.h"
#include "audio/SfxInst.h"
#include "math/Color.h"
#include "math/Mtx.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "os/File.h"
#include "render/Utl.h"
#include "utl/FilePath.h"
#include <cmath>

namespace {

// One icon for every emitter, loaded at the first need.
ObjectDir *gIconDir = nullptr;

} // namespace

// Linear between the radii and not clamped beyond the outer one, where Poll has already stopped
// the sound. With the constructor's values (10, 100, 0, -40), a distance of 55 gives 0 + -40 * 45
// / 90 = -20 dB.
float EmitterVolume(float d, float innerRadius, float outerRadius, float innerVolume, float outerVolume) {
    // Not past the inner radius takes the inner branch, so equal radii never divide by 0.
    if (d > innerRadius) return innerVolume + (outerVolume - innerVolume) * (d - innerRadius) / (outerRadius - innerRadius);
    return innerVolume;
}

// The factor is 4/pi, so a full turn is 8 units. Behind and to the left, at (-1, -1), atan2f gives
// -3pi/4 and the pan is 2 + 3 = 5. Crossing the exact left, the value jumps between -2 and nearly
// 6, which are the same direction one turn apart.
float EmitterPan(const Vector3 &p) { return 2.0f - atan2f(p.y, p.x) * 1.2732395f; }

void SynthEmitter::Init() { RegisterFactory(StaticClassName(), NewObject); }

SynthEmitter::SynthEmitter()
    : mInnerRadius(10), mOuterRadius(100), mInnerVolume(0), mOuterVolume(-40), mSfx(this), mInst(this),
      mListener(this), mEnabled(true) {}

SynthEmitter::~SynthEmitter() { StopPlaying(); }

// Deleting null does nothing, so this may be called when no sound plays. Poll tests mInst
// afterwards, which relies on the ObjPtr clearing itself when its target is deleted.
void SynthEmitter::StopPlaying() { delete mInst.Ptr(); }

void SynthEmitter::SetSfx(Sfx *sfx) {
    mSfx = sfx;
    StopPlaying();
}

void SynthEmitter::SetListener(RndTransformable *listener) {
    mListener = listener;
    StopPlaying();
}

void SynthEmitter::SetEnabled(bool enabled) {
    mEnabled = enabled;
    StopPlaying();
}

void SynthEmitter::Poll() {
    // Returns without stopping anything; the setters, SyncProperty, Load and Copy have already
    // stopped the sound when one of these changed.
    if (!mSfx || !mListener || !mEnabled) return;
    Transform inverse;
    Invert(mListener->WorldXfm(), inverse);
    Vector3 p;
    Multiply(WorldXfm().v, inverse, p);
    float d = Length(p);
    if (d > mOuterRadius) {
        StopPlaying();
        return;
    }
    // Null on the first poll in range and after every StopPlaying. If MakeInst gives nothing, the
    // next poll tries again.
    bool fresh = !mInst;
    if (fresh) mInst = mSfx->MakeInst();
    if (!mInst) return;
    mInst->SetVolume(EmitterVolume(d, mInnerRadius, mOuterRadius, mInnerVolume, mOuterVolume));
    mInst->SetPan(EmitterPan(p));
    // Started only after volume and pan are set, so the sound does not begin at the wrong level.
    if (fresh) mInst->Start();
}

ObjectDir *SynthEmitter::CheckLoadResources() {
    ORV_ASSERT_MSG(TheLoadMgr.EditMode(), "TheLoadMgr.EditMode()");
    if (!gIconDir) {
        ObjectDir *dir = DirLoader::LoadObjects(FilePath(FileSystemRoot(), kIconFile), nullptr, nullptr);
        // A renderer directory: a scene directory that is itself drawable and transformable.
        if (dir && (!dynamic_cast<RndDrawable *>(dir) || !dynamic_cast<RndTransformable *>(dir))) {
            // Callers cast the icon to RndDrawable without a test, so a directory lacking either
            // base is refused here.
            delete dir;
            dir = nullptr;
        }
        // Stays null after a failed load, so the next call tries the file again.
        gIconDir = dir;
    }
    ORV_ASSERT_MSG(gIconDir, "gIconDir");
    return gIconDir;
}

ObjectDir *SynthEmitter::PlacedIcon() {
    if (!TheLoadMgr.EditMode()) return nullptr;
    ObjectDir *icon = CheckLoadResources();
    RndTransformable *t = dynamic_cast<RndTransformable *>(icon);
    if (!t) return nullptr;
    // The icon is shared, so this placement holds only until another emitter asks for it. Use the
    // result at once.
    t->SetLocalXfm(WorldXfm());
    return icon;
}

void SynthEmitter::DrawShowing(DrawType type) {
    ObjectDir *icon = PlacedIcon();
    if (!icon) return;
    dynamic_cast<RndDrawable *>(icon)->Draw(type);
    if (type != kDrawHighlight) return;
    const Vector3 &at = WorldXfm().v;
    // Red marks the inner radius and green the outer.
    UtilDrawSphere(at, mInnerRadius, Orv::Color(1, 0, 0, 1), 8);
    UtilDrawSphere(at, mOuterRadius, Orv::Color(0, 1, 0, 1), 8);
}

RndDrawable *SynthEmitter::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    ObjectDir *icon = PlacedIcon();
    if (!icon) return nullptr;
    // Reports the emitter and not the icon, so that a hit leads to the object that owns the
    // position.
    return dynamic_cast<RndDrawable *>(icon)->CollideShowing(seg, dist, plane) ? this : nullptr;
}

int SynthEmitter::CollidePlane(const Plane &plane) {
    ObjectDir *icon = PlacedIcon();
    return icon ? dynamic_cast<RndDrawable *>(icon)->CollidePlane(plane) : 0;
}

void SynthEmitter::Highlight() { RndDrawable::Draw(kDrawHighlight); }

bool SynthEmitter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol sfx("sfx"), listener("listener"), enabled("enabled"), outer_radius("outer_radius"),
        inner_radius("inner_radius"), outer_volume("outer_volume"), inner_volume("inner_volume");
    Symbol name = path->Sym(0);
    // Reading a property must not interrupt the sound.
    bool restart = !(op & (kPropGet | kPropSize));
    bool handled = true;
    if (name == sfx) {
        PropSync(mSfx, val, path, 1, op);
    } else if (name == listener) {
        PropSync(mListener, val, path, 1, op);
    } else if (name == enabled) {
        PropSync(mEnabled, val, path, 1, op);
    } else {
        // Poll passes the radii and volumes on each time, so changing them needs no new instance.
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
            // The bases are tried in turn, and the first to accept the property ends the search.
            handled = RndTransformable::SyncProperty(path, val, op) || RndDrawable::SyncProperty(path, val, op) ||
                      Orv::Object::SyncProperty(path, val, op);
        }
    }
    if (restart) StopPlaying();
    return handled;
}

void SynthEmitter::Save(BinStream &s) {
    s << kRev;
    Orv::Object::Save(s);
    RndTransformable::Save(s);
    RndDrawable::Save(s);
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
    RndTransformable::Load(s);
    RndDrawable::Load(s);
    s >> mSfx >> mListener >> mEnabled;
    // Revision 1 records have neither radii nor volumes, and revision 2 lacks the volumes; missing
    // values keep what the object already had.
    if (rev >= 2) s >> mOuterRadius >> mInnerRadius;
    if (rev >= 3) s >> mOuterVolume >> mInnerVolume;
    StopPlaying();
}

void SynthEmitter::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndTransformable::Copy(from, type);
    RndDrawable::Copy(from, type);
    const SynthEmitter *src = dynamic_cast<const SynthEmitter *>(from);
    if (!src) return;
    mSfx = src->mSfx.Ptr();
    mListener = src->mListener.Ptr();
    mEnabled = src->mEnabled;
    mInnerRadius = src->mInnerRadius;
    mOuterRadius = src->mOuterRadius;
    mInnerVolume = src->mInnerVolume;
    mOuterVolume = src->mOuterVolume;
    // The instance is not copied. The old one was made from the previous sound, so it goes, and
    // the next Poll makes this emitter's own.
    StopPlaying();
}

DataNode SynthEmitter::Handle(DataArray *msg, bool warn) {
    DataNode r = RndTransformable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}
