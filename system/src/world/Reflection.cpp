/*
 * Draws the listed objects a second time through a private camera placed so that they appear
 * mirrored, while the objects themselves stay where they are. DrawShowing copies the current
 * camera, moves the copy by the inverse of the mirror transform and selects the original again at
 * the end. The other methods carry messages, properties, copies and saved data through the base
 * classes.
 */
#include "world/Reflection.h"
#include "char/Character.h"
#include "obj/Msg.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Rnd.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

WorldReflection::WorldReflection() : mDraws(this), mVerticalStretch(1.0f), mCam(nullptr) {
    mCam = dynamic_cast<RndCam *>(Orv::Object::NewObject(RndCam::StaticClassName()));
    if (mCam && ObjectDir::sMainDir) mCam->SetName("", ObjectDir::sMainDir);
}

WorldReflection::~WorldReflection() { delete mCam; }

void WorldReflection::DrawShowing(DrawType type) {
    RndCam *cur = RndCam::sCurrent;
    if (!cur || !mCam) return;
    mCam->Copy(cur, Orv::kCopyFull);
    const Transform &T = WorldXfm();
    // R takes a world point into the plane's space, flips and stretches z there, and brings it
    // back; M is its inverse. With the plane at height 0 and a stretch of 2, R sends height z to
    // -2z, so M moves a camera from height 10 to -5.
    Transform inv, S, TS, R, M;
    FastInvert(T, inv);
    S.Reset();
    S.m.z.Set(0, 0, -mVerticalStretch);
    Multiply(inv, S, TS);
    Multiply(TS, T, R);
    // R holds a flip and a stretch as well as rotation, so its matrix gets the general inverse.
    Invert(R.m, M.m);
    Vector3 neg = R.v * -1.0f;
    Multiply(neg, M.m, M.v);
    mCam->SetDirty();
    Multiply(cur->WorldXfm(), M, mCam->LocalXfm());
    mCam->Select();
    static Message start(Symbol("start_reflect")), end(Symbol("end_reflect"));
    for (RndDrawable *d : mDraws) {
        if (!d) continue;
        Character *c = dynamic_cast<Character *>(d);
        if (c) c->Handle(start, false);
        d->Draw(type);
        if (c) c->Handle(end, false);
    }
    cur->Select();
    if (TheRnd) TheRnd->ClearZBuffer();
}

DataNode WorldReflection::Handle(DataArray *msg, bool warn) {
    DataNode r = RndTransformable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndDrawable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", msg->Sym(1));
    return r;
}

bool WorldReflection::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol vertical_stretch("vertical_stretch"), draws("draws");
    Symbol name = path->Sym(0);
    if (name == vertical_stretch) return PropSync(mVerticalStretch, val, path, 1, op);
    if (name == draws) return PropSync(mDraws, val, path, 1, op);
    if (RndTransformable::SyncProperty(path, val, op)) return true;
    return RndDrawable::SyncProperty(path, val, op);
}

void WorldReflection::Save(BinStream &s) {
    s << REV;
    Orv::Object::Save(s);
    RndTransformable::Save(s);
    RndDrawable::Save(s);
    s << mVerticalStretch << mDraws;
}

void WorldReflection::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    RndTransformable::Load(s);
    RndDrawable::Load(s);
    // Fields must be read in the order Save writes them.
    s >> mVerticalStretch >> mDraws;
}

void WorldReflection::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndTransformable::Copy(from, type);
    RndDrawable::Copy(from, type);
    const WorldReflection *f = dynamic_cast<const WorldReflection *>(from);
    if (!f || f == this) return;
    mVerticalStretch = f->mVerticalStretch;
    mDraws = f->mDraws;
}
