#include "render_ps2/PsMovie.h"
#include "platform/ee/DmacHandlers.h"
#include "platform/gs/Dmac.h"
#include "platform/ipu/Ipu.h"
#include "render/Tex.h"

namespace {

int gHandleEndID = -1;

// The texture's lock flag for writing its pixels (beside reading, bits 0 and 1).
const int kLockWritePixels = 4;

} // namespace

void PsMovie::Init() {
    RegisterFactory(RndMovie::StaticClassName(), NewObject);
    if (gHandleEndID != -1) return;
    sceIpuInit();
    DisableDmac(kDmaFromIpu);
    gHandleEndID = AddDmacHandler(kDmaFromIpu, PsMovieDecode::HandleEnd, 0);
    EnableDmac(kDmaFromIpu);
}

void PsMovie::Terminate() {
    if (gHandleEndID == -1) return;
    DisableDmac(kDmaFromIpu);
    RemoveDmacHandler(kDmaFromIpu, gHandleEndID);
    gHandleEndID = -1;
}

bool PsMovie::Holding() { return gHandleEndID != -1; }

PsMovie::PsMovie() : mDecode(this) { mDecode.SetName(mName.c_str()); }

// The decode goes first: it waits for a frame still being written into the texture.
PsMovie::~PsMovie() { mDecode.DeactivateDecode(); }

void PsMovie::SetFile(const FilePath &path, bool stream) {
    RndMovie::SetFile(path, stream);
    mDecode.WaitIdle();
    mName = Name() && *Name() ? Name() : "movie";
    mDecode.SetName(mName.c_str());
    if (path.empty()) return;
    mDecode.SetFile(path, stream);
    SetTex(Tex());
}

void PsMovie::SetTex(RndTex *tex) {
    if (tex != Tex()) mDecode.WaitIdle();
    RndMovie::SetTex(tex);
    if (mDecode.Loaded() && tex) tex->SetBitmap(mDecode.Width(), mDecode.Height(), 16, RndTex::kMovie, false);
}

void PsMovie::SetFrame(float frame, float blend) {
    RndMovie::SetFrame(frame, blend);
    mDecode.SetFrame(frame, Loop());
}

void PsMovie::Replace(Orv::Object *from, Orv::Object *to) {
    Orv::Object::Replace(from, to);
    // Compared as the object the reference holds: the texture may be going away.
    if (!from || mTex.Target() != from) return;
    mDecode.WaitIdle();
    mTex = dynamic_cast<RndTex *>(to);
}

bool PsMovie::Ready() const {
    RndTex *tex = Tex();
    if (!tex || tex->GetType() != RndTex::kMovie || tex->Bpp() != 16) return false;
    if (tex->Width() != mDecode.Width() || tex->Height() != mDecode.Height()) return false;
    // A texture that refused the size has no pixels for the frames.
    const RndBitmap &bm = tex->Bitmap();
    return bm.Pixels() && bm.Width() == mDecode.Width() && bm.Height() == mDecode.Height() && bm.Bpp() == 16;
}

void *PsMovie::LockPixels(int width, int height) {
    if (!Ready()) return nullptr;
    RndTex *tex = Tex();
    tex->LockBitmap(mLock, kLockWritePixels);
    mTexLocked = true;
    void *pixels = mLock.Pixels();
    // Only the texture's own pixels: a copy made for the lock would be gone before the frame.
    bool fits = pixels && pixels == tex->Bitmap().Pixels() && mLock.Width() == width && mLock.Height() == height && mLock.Bpp() == 16 &&
                mLock.RowBytes() == width * 2;
    mLock.Reset();
    if (!fits) {
        UnlockPixels();
        return nullptr;
    }
    return pixels;
}

void PsMovie::UnlockPixels() {
    if (!mTexLocked) return;
    mTexLocked = false;
    if (RndTex *tex = Tex()) tex->UnlockBitmap();
}
