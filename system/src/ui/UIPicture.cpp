/*
 * Draws an image file on a mesh copied from the class's shared UI resource. Update copies the
 * template mesh that the type names, SetTex starts reading the image, and Poll moves the finished
 * read into the picture's own texture. Drawing needs both halves: mReady says the mesh has a
 * material, and a null mLoader says no read is pending. The mesh gets its position and the
 * material its texture just before use.
 */
#include "ui/UIPicture.h"
#include "obj/DataFilePath.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "os/Debug.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "ui/BitmapLoader.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "utl/BinStream.h"
#include "utl/File.h"
#include "utl/MakeString.h"

void UIPicture::Init() {
    TheUI.InitResources(StaticClassName());
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
}

// The mesh and texture belong to the picture for its whole life; later updates only change their
// contents.
UIPicture::UIPicture() : mMesh(nullptr), mTex(nullptr), mLoader(nullptr), mReady(false), mWarned(false), mDefaulting(false) {
    mMesh = Orv::Object::New<RndMesh>();
    ORV_ASSERT(mMesh);
    mTex = Orv::Object::New<RndTex>();
    ORV_ASSERT(mTex);
    if (!mMesh || !mTex) TheDebug.Fail("UIPicture: no mesh or texture class");
}

UIPicture::~UIPicture() {
    // Must come before the deletes, since a finished read is still put into mTex here.
    FinishLoading();
    delete mTex;
    delete mMesh;
}

void UIPicture::Copy(const Orv::Object *from, Orv::CopyType type) {
    // A null source fails the cast too and is reported as "(null)".
    if (!dynamic_cast<const UIPicture *>(from))
        TheDebug.Fail(MakeString("Can't copy %s into UIPicture", from ? from->ClassName().Str() : "(null)"));
    UIComponent::Copy(from, type);
}

void UIPicture::SetTypeDef(DataArray *def) {
    static Symbol tex_file("tex_file");
    UIComponent::SetTypeDef(def);
    ORV_ASSERT(TypeDef());
    if (!TypeDef()) return;
    DataArray *file = TypeDef()->FindArray(tex_file, false);
    // Element 0 is the tag, so a file name needs a size of at least 2. It is relative to the
    // folder of the script that holds the entry.
    if (file && file->Size() > 1) SetTex(FilePath(FileGetPath(file->File().Str()), file->Str(1)));
}

void UIPicture::SetTex(const FilePath &file) {
    // Settles the earlier read first: a finished one goes into the texture, an unfinished one is
    // cancelled. So at most one read is pending per picture.
    FinishLoading();
    NotifyNotOnDisc(file.c_str());
    Loader *l = TheLoadMgr.AddLoader(file, true);
    mLoader = dynamic_cast<FileLoader *>(l);
    ORV_ASSERT(mLoader);
    // Not an image the load manager reads as a file: nothing to wait for.
    if (!mLoader) delete l;
}

void UIPicture::FinishLoading() {
    if (!mLoader) return;
    FileLoader *l = mLoader;
    // Cleared first, so the picture no longer counts as loading, whichever branch follows.
    mLoader = nullptr;
    if (l->IsLoaded()) {
        mTex->SetBitmap(l);
    } else {
        // Cancels the read; the texture keeps its image.
        delete l;
    }
}

void UIPicture::Poll() {
    UIComponent::Poll();
    if (mLoader && mLoader->IsLoaded()) FinishLoading();
}

void UIPicture::Exit() {
    UIComponent::Exit();
    // Polling may stop after the exit, so the read is not left pending: an image that isn't ready
    // by now is dropped.
    FinishLoading();
}

void UIPicture::Update() {
    static Symbol mesh("mesh"), def("default");
    if (!TypeDef()) {
        // Loads the class's default type, whose SetTypeDef comes back here; a class without one
        // would come back here for ever.
        if (mDefaulting) return;
        mDefaulting = true;
        SetType(def);
        mDefaulting = false;
        return;
    }
    // Cleared up front, so each early return below leaves the picture undrawn and without
    // collision instead of using the mesh of an earlier type.
    mReady = false;
    UIResource *r = Resource();
    RndDir *dir = r ? r->Dir() : nullptr;
    if (!dir) {
        // mWarned is shared with the material notice below, so a picture reports only the first of
        // these problems, however often Update runs.
        if (!mWarned) TheDebug.Notify(MakeString("%s: no UI resource to draw with", PathName(this)));
        mWarned = true;
        return;
    }
    DataArray *entry = TypeDef()->FindArray(mesh, false);
    const char *name = entry && entry->Size() > 1 ? entry->Str(1) : "";
    RndMesh *tmpl = dir->Find<RndMesh>(name, false);
    if (!tmpl) TheDebug.Fail(MakeString("Could not find %s", name));
    mMesh->Copy(tmpl, Orv::kCopyInstance);
    if (!mMesh->Mat()) {
        if (!mWarned) TheDebug.Notify(MakeString("%s: template %s has no material", PathName(this), name));
        mWarned = true;
        return;
    }
    mReady = true;
    SyncMat();
}

// Run at each draw, so a material that was given another texture in the meantime gets this
// picture's back. It is marked dirty only when the texture really changes.
bool UIPicture::SyncMat() {
    RndMat *mat = mReady ? mMesh->Mat() : nullptr;
    if (!mat) return false;
    if (mat->DiffuseTex() != mTex) {
        mat->SetDiffuseTex(mTex);
        mat->SetDirty(RndMat::kDirtyOther);
    }
    return true;
}

void UIPicture::SyncMesh() { mMesh->SetWorldXfm(WorldXfm()); }

void UIPicture::DrawShowing(DrawType type) {
    // While a new image is being read nothing is drawn, not even the old image.
    if (mLoader || !SyncMat()) return;
    SyncMesh();
    mMesh->Draw(type);
}

// Doesn't look at mLoader, so a picture can be hit while its image is still loading. A hit is
// reported as the picture, not as its inner mesh.
RndDrawable *UIPicture::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    if (!mReady) return nullptr;
    SyncMesh();
    return mMesh->Collide(seg, dist, plane) ? this : nullptr;
}

int UIPicture::CollidePlane(const Plane &plane) {
    // Nothing to collide with: wholly on neither side.
    if (!mReady) return 0;
    SyncMesh();
    return mMesh->CollidePlane(plane);
}

DataNode UIPicture::Handle(DataArray *msg, bool warn) {
    static Symbol set_tex("set_tex");
    Symbol m = msg->Sym(1);
    if (m == set_tex) {
        FilePath file(FilePath::sRoot.c_str(), msg->Str(2));
        // Scripts name images inside the data only.
        if (!DataPathWithin(FileRoot(), file.c_str())) {
            DataRefusePath(file.c_str());
            // A refused path also answers 0, as a handled message, and the current image stays.
            return DataNode(0);
        }
        SetTex(file);
        return DataNode(0);
    }
    DataNode r = UIComponent::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool UIPicture::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return UIComponent::SyncProperty(path, val, op);
}

void UIPicture::Save(BinStream &s) {
    s << REV;
    UIComponent::Save(s);
}

void UIPicture::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void UIPicture::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    // A newer record is refused before the base class reads its part. PostLoad then finds mRefused
    // set and skips the update and the wait.
    if (rev > REV) {
        TheDebug.Notify("Can't load new UIPicture");
        mRefused = true;
        return;
    }
    UIComponent::PreLoad(s);
}

void UIPicture::PostLoad(BinStream &s) {
    UIComponent::PostLoad(s);
    if (mRefused) return;
    Update();
    // A scene's loader waits behind the image; a record read on its own waits here.
    if (mLoader) TheLoadMgr.PollUntilLoaded(mLoader);
    FinishLoading();
}
