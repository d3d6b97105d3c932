/*
 * Loads a picture from a path into a texture and material of its own and draws it over the whole
 * screen. Copying, loading and changing the path all end in Sync, which rebuilds both objects.
 * Outside edit mode the path is still kept and saved, but no picture is made.
 */
#include "ui/Screenshot.h"
#include "obj/LoadMgr.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

Screenshot::Screenshot() : mTex(nullptr), mMat(nullptr) {}

Screenshot::~Screenshot() {
    delete mTex;
    delete mMat;
}

void Screenshot::Sync() {
    if (!TheLoadMgr.EditMode()) return;
    delete mTex;
    // Nulled after the delete, so a failure further on cannot leave a dangling pointer for the
    // destructor or the next Sync to delete again.
    mTex = nullptr;
    delete mMat;
    mMat = nullptr;
    mTex = Orv::Object::New<RndTex>();
    if (!mTex) TheDebug.Fail("Screenshot: no texture class");
    mTex->SetBitmap(mTexPath);
    mMat = Orv::Object::New<RndMat>();
    if (!mMat) TheDebug.Fail("Screenshot: no material class");
    mMat->SetZMode(RndMat::kZModeDisable);
    mMat->SetDiffuseTex(mTex);
    mMat->SetDirty(RndMat::kDirtyAll);
}

void Screenshot::DrawShowing(DrawType type) {
    if (type != kDrawNormal || !TheLoadMgr.EditMode() || !mMat || !TheRnd) return;
    Orv::Rect r(0, 0, (float)TheRnd->ScreenWidth(), (float)TheRnd->ScreenHeight());
    TheRnd->DrawRect(r, Orv::Color(0, 0, 0, 1), mMat, nullptr, nullptr);
}

void Screenshot::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndDrawable::Copy(from, type);
    const Screenshot *s = dynamic_cast<const Screenshot *>(from);
    // A merge keeps this object's own path, and the Sync below then rebuilds the picture from
    // that.
    if (s && type != Orv::kCopyMerge) mTexPath = s->mTexPath;
    Sync();
}

DataNode Screenshot::Handle(DataArray *msg, bool warn) {
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool Screenshot::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol tex_path("tex_path");
    if (path->Sym(0) == tex_path) {
        bool ok = PropSync(mTexPath, val, path, 1, op);
        // Reading the value or its size leaves the path alone, so the reload is skipped for those.
        if (op != kPropGet && op != kPropSize) Sync();
        return ok;
    }
    return RndDrawable::SyncProperty(path, val, op);
}

void Screenshot::Save(BinStream &s) {
    s << SCREENSHOT_REV;
    Orv::Object::Save(s);
    RndDrawable::Save(s);
    s << mTexPath;
}

void Screenshot::Load(BinStream &s) {
    int rev;
    s >> rev;
    // A newer record is refused before its body is read, which leaves the path and the picture as
    // they were.
    if (rev > SCREENSHOT_REV) {
        TheDebug.Notify("Can't load new Screenshot");
        return;
    }
    Orv::Object::Load(s);
    RndDrawable::Load(s);
    s >> mTexPath;
    Sync();
}
