/*
 * Draws a directory, the proxy, into an output texture, and only when something has marked the
 * texture stale. Changing the proxy, the texture or the frame sets the dirty flag; the next normal
 * draw renders through a private camera and clears it. Animation calls are passed on to the proxy.
 */
#include "render/RenderedTex.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

RndRenderedTex::RndRenderedTex()
    : mDirty(true), mOutputTexture(this), mProxy(this), mCam(nullptr), mRendering(false) {
    // This camera is owned here and deleted by the destructor. Having its own lets the object
    // redirect drawing to the texture without altering the proxy's camera.
    mCam = dynamic_cast<RndCam *>(Orv::Object::NewObject(RndCam::StaticClassName()));
}

RndRenderedTex::~RndRenderedTex() { delete mCam; }

void RndRenderedTex::SetProxy(RndDir *dir) {
    mProxy = dir;
    mDirty = true;
}

void RndRenderedTex::SetOutputTexture(RndTex *tex) {
    mOutputTexture = tex;
    mDirty = true;
}

void RndRenderedTex::DrawShowing(DrawType type) {
    // mRendering stops recursion when drawing the proxy leads back to this object.
    if (type != kDrawNormal || mRendering) return;
    RndDir *proxy = mProxy;
    RndTex *tex = mOutputTexture;
    if (!mDirty || !proxy || !tex || !mCam) {
        // Clearing the flag with a piece absent loses nothing when a setter supplies it later, as
        // the setters raise it again.
        mDirty = false;
        return;
    }
    if (RndCam *cam = dynamic_cast<RndCam *>(proxy->CurCam())) {
        mCam->Copy(cam, Orv::kCopyInstance);
    } else {
        // With no camera from the proxy, the default camera's settings are used, seen from the
        // proxy's viewport.
        if (TheRnd->DefaultCam()) mCam->Copy(TheRnd->DefaultCam(), Orv::kCopyInstance);
        mCam->SetLocalXfm(proxy->CurViewport().mXfm);
    }
    // The texture is converted to a render target at its present size and depth, and only if it is
    // not one yet.
    if (!(tex->GetType() & RndTex::kRendered))
        tex->SetBitmap(tex->Width(), tex->Height(), tex->Bpp(), RndTex::kRendered, false);
    // Remembered so that the camera in use before this draw is current again afterwards.
    RndCam *prev = RndCam::sCurrent;
    // Set after the copies above, so that a copied setting cannot replace the target.
    mCam->SetTargetTex(tex);
    mCam->Select();
    mRendering = true;
    proxy->Draw(type);
    mRendering = false;
    if (prev) prev->Select();
    else RndCam::sCurrent = nullptr;
    mDirty = false;
}

void RndRenderedTex::ListDrawChildren(std::list<RndDrawable *> &children) {
    if (RndDir *p = mProxy) children.push_back(p);
}

void RndRenderedTex::SetFrame(float frame, float blend) {
    RndDir *p = mProxy;
    if (!p) return;
    p->SetFrame(frame, blend);
    // The proxy's contents may have moved, so the texture has to be drawn again.
    mDirty = true;
}

float RndRenderedTex::StartFrame() {
    RndDir *p = mProxy;
    return p ? p->StartFrame() : 0;
}

float RndRenderedTex::EndFrame() {
    RndDir *p = mProxy;
    return p ? p->EndFrame() : 0;
}

void RndRenderedTex::ListAnimChildren(std::list<RndAnimatable *> &children) {
    if (RndDir *p = mProxy) children.push_back(p);
}

DataNode RndRenderedTex::Handle(DataArray *msg, bool warn) {
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndDrawable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndRenderedTex::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol proxy("proxy"), output_texture("output_texture");
    Symbol name = path->Sym(0);
    if (name == proxy || name == output_texture) {
        bool ok = name == proxy ? PropSync(mProxy, val, path, 1, op) : PropSync(mOutputTexture, val, path, 1, op);
        // PropSync writes the pointers without going through the setters, so the flag is raised
        // here for operations that can change them.
        if (ok && op != kPropGet && op != kPropSize) mDirty = true;
        return ok;
    }
    if (RndDrawable::SyncProperty(path, val, op)) return true;
    return Orv::Object::SyncProperty(path, val, op);
}

void RndRenderedTex::Save(BinStream &s) {
    s << RENDEREDTEX_REV;
    Orv::Object::Save(s);
    s << mProxy << mOutputTexture;
}

void RndRenderedTex::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > RENDEREDTEX_REV) {
        DebugFail("Can't load new RndRenderedTex");
        return;
    }
    Orv::Object::Load(s);
    // Revision 0 has a file name in place of the proxy reference. It is read and dropped to reach
    // the texture, and the proxy stays as it was.
    if (rev < 1) {
        char file[256];
        s.ReadString(file, sizeof(file));
    } else {
        s >> mProxy;
    }
    s >> mOutputTexture;
    mDirty = true;
}

void RndRenderedTex::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    if (const RndRenderedTex *r = dynamic_cast<const RndRenderedTex *>(from)) {
        // Both objects then refer to the same proxy and texture; each keeps its own camera.
        mProxy = r->mProxy.Ptr();
        mOutputTexture = r->mOutputTexture.Ptr();
    }
    mDirty = true;
}
