/*
 * Shows another scene's directory at the proxy's own transform. A load starts from the type or
 * from a script and runs either inside mDir, when shared, or through mOwnLoader. Poll or PostLoad
 * then hands the finished directory to mDir and looks up main_trans in it. Drawing and colliding
 * first move that directory to the proxy, then pass the call on to it.
 */
#include "ui/UIProxy.h"
#include "obj/DataFilePath.h"
#include "obj/DirLoader.h"
#include "obj/DirLoaderPath.h"
#include "obj/LoadMgr.h"
#include "os/Debug.h"
#include "render/Dir.h"
#include "render/Utl.h"
#include "ui/UIManager.h"
#include "utl/BinStream.h"
#include "utl/File.h"
#include "utl/MakeString.h"

void UIProxy::Init() { Orv::Object::RegisterFactory(StaticClassName(), NewObject); }

UIProxy::UIProxy() : mOwnLoader(nullptr), mMainTrans(nullptr), mDrawing(false) {}

UIProxy::~UIProxy() { DropDir(); }

bool UIProxy::Pending() const { return mOwnLoader || mDir.Loader(); }

// mMainTrans points into the directory, so it is cleared before mDir lets the directory go. An
// unfinished load of its own is cancelled by deleting its loader.
void UIProxy::DropDir() {
    mMainTrans = nullptr;
    if (mOwnLoader) {
        // A finished loader belongs to its directory.
        if (!mOwnLoader->IsLoaded()) delete mOwnLoader;
        mOwnLoader = nullptr;
    }
    mDir = nullptr;
}

// Serves both kinds of load: a shared one is completed inside mDir, while the proxy's own is moved
// from mOwnLoader to mDir. Without `wait`, a load still running is left as it is for a later call.
void UIProxy::FinishLoad(bool wait) {
    if (mDir.Loader() && (wait || mDir.Loader()->IsLoaded())) mDir.PostLoad();
    if (!mOwnLoader) return;
    if (wait) TheLoadMgr.PollUntilLoaded(mOwnLoader);
    if (!mOwnLoader->IsLoaded()) return;
    DirLoader *l = mOwnLoader;
    // Cleared before the directory is taken, so Pending turns false and DropDir no longer sees
    // this loader.
    mOwnLoader = nullptr;
    RndDir *dir = dynamic_cast<RndDir *>(l->Dir());
    // A failed load leaves its loader to no one.
    if (!l->Dir()) delete l;
    mDir = dir;
}

void UIProxy::SetTypeDef(DataArray *def) {
    static Symbol file("file");
    UIComponent::SetTypeDef(def);
    DropDir();
    if (!TypeDef()) return;
    DataArray *entry = TypeDef()->FindArray(file, true);
    // The path is relative to the data file that holds the type's entry, not to the running
    // program's root.
    FilePath path(FileGetPath(entry->File().Str()), entry->Str(1));
    mDir.LoadFile(path, true);
    // A scene being read finishes the load at its post-load.
    if (mLoading) return;
    // Outside a scene load the call blocks, because main_trans and the sphere are worked out from
    // the directory just below.
    FinishLoad(true);
    UpdateMainTrans();
    UpdateSphere();
}

// Only starts the load. The old scene is gone at once, and the proxy draws nothing until Poll or
// PostLoad has taken the new one.
void UIProxy::SetProxyDir(const FilePath &file, bool share) {
    DropDir();
    if (share) {
        mDir.LoadFile(file, true);
        return;
    }
    // Refused with its own notice.
    if (file.empty() || !SceneDataPathOk(file.c_str())) return;
    Loader *l = TheLoadMgr.AddLoader(file, true);
    mOwnLoader = dynamic_cast<DirLoader *>(l);
    if (!mOwnLoader) {
        delete l;
        TheDebug.Notify(MakeString("Couldn't load %s", file.c_str()));
    }
}

// Has to run again after each change of mDir, since the pointer belongs to the directory it was
// found in. Without an entry it stays null and SyncDir moves the whole directory.
void UIProxy::UpdateMainTrans() {
    static Symbol main_trans("main_trans");
    mMainTrans = nullptr;
    DataArray *entry = TypeDef() ? TypeDef()->FindArray(main_trans, false) : nullptr;
    if (!entry || entry->Size() < 2) return;
    if (!mDir) {
        TheDebug.Notify(MakeString("%s Couldn't load main_trans", PathName(this)));
        return;
    }
    const char *name = entry->Str(1);
    mMainTrans = mDir->Find<RndTransformable>(name, false);
    if (!mMainTrans) TheDebug.Fail(MakeString("Could not find %s", name));
}

void UIProxy::Poll() {
    UIComponent::Poll();
    if (mLoading || !Pending()) return;
    // Pending was true, so when mOwnLoader is null mDir must have a loader to ask.
    bool done = mOwnLoader ? mOwnLoader->IsLoaded() : mDir.Loader()->IsLoaded();
    if (!done) return;
    FinishLoad(false);
    UpdateMainTrans();
}

// Runs before each draw and collision, because another proxy sharing the directory may have placed
// it elsewhere since.
void UIProxy::SyncDir() {
    RndTransformable *t = mMainTrans ? mMainTrans : static_cast<RndTransformable *>(mDir);
    if (t) t->SetWorldXfm(WorldXfm());
}

void UIProxy::DrawShowing(DrawType type) {
    RndDrawable::DrawShowing(type);
    if (!mDir || mDrawing) return;
    // If the scene contains this proxy, the nested call finds mDrawing set and returns, which ends
    // the recursion.
    mDrawing = true;
    SyncDir();
    mDir->DrawShowing(type);
    mDrawing = false;
}

RndDrawable *UIProxy::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    if (!mDir || mDrawing) return nullptr;
    mDrawing = true;
    SyncDir();
    RndDrawable *hit = mDir->CollideShowing(seg, dist, plane);
    mDrawing = false;
    // A hit on something inside the scene is reported as a hit on the proxy; dist and plane are
    // left as the inner call set them.
    return hit ? this : nullptr;
}

int UIProxy::CollidePlane(const Plane &plane) {
    if (!mDir || mDrawing) return -1;
    mDrawing = true;
    SyncDir();
    int r = mDir->CollidePlane(plane);
    mDrawing = false;
    return r;
}

DataNode UIProxy::Handle(DataArray *msg, bool warn) {
    static Symbol set_proxy_dir("set_proxy_dir");
    if (msg->Sym(1) == set_proxy_dir) {
        FilePath file(FilePath::sRoot.c_str(), msg->Str(2));
        // The fourth node is optional: without it, or with 0, the proxy reads a copy of its own.
        // The reply comes back before the load is done.
        SetProxyDir(file, msg->Size() > 3 && msg->Int(3) != 0);
        return DataNode(0);
    }
    DataNode r = UIComponent::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool UIProxy::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return UIComponent::SyncProperty(path, val, op);
}

void UIProxy::Copy(const Orv::Object *from, Orv::CopyType type) {
    if (!dynamic_cast<const UIProxy *>(from))
        TheDebug.Fail(MakeString("Can't copy %s into UIProxy", from ? from->ClassName().Str() : "(null)"));
    UIComponent::Copy(from, type);
}

void UIProxy::Save(BinStream &s) {
    s << REV;
    UIComponent::Save(s);
}

void UIProxy::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void UIProxy::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        TheDebug.Notify("Can't load new UIProxy");
        // Nothing past the revision is read from a newer stream, and PostLoad sees mRefused and
        // skips the directory's setup.
        mRefused = true;
        return;
    }
    UIComponent::PreLoad(s);
}

void UIProxy::PostLoad(BinStream &s) {
    // The load begun by SetTypeDef during the read is completed here, so that UpdateMainTrans has
    // a directory to search.
    FinishLoad(true);
    UIComponent::PostLoad(s);
    if (mRefused) return;
    UpdateMainTrans();
    UpdateSphere();
}
