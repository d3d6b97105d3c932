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

void PsMovie::SetName(const char *name) {
    mDecode.WaitIdle();
    mName = name ? name : "";
    mDecode.SetName(mName.c_str());
}

void PsMovie::SetFile(const FilePath &path, bool stream) {
    mDecode.SetFile(path, stream);
    SetTex(mTex);
}

void PsMovie::SetTex(RndTex *tex) {
    if (tex != mTex) mDecode.WaitIdle();
    mTex = tex;
    if (mDecode.Loaded() && mTex) mTex->SetBitmap(mDecode.Width(), mDecode.Height(), 16, RndTex::kMovie, false);
}

void PsMovie::SetFrame(float frame, float, bool loop) {
    mFrame = frame;
    mDecode.SetFrame(frame, loop);
}

void PsMovie::Replace(RndTex *from, RndTex *to) {
    if (!from || from != mTex) return;
    mDecode.WaitIdle();
    mTex = to;
}

bool PsMovie::Ready() const {
    if (!mTex || mTex->GetType() != RndTex::kMovie || mTex->Bpp() != 16) return false;
    if (mTex->Width() != mDecode.Width() || mTex->Height() != mDecode.Height()) return false;
    // A texture that refused the size has no pixels for the frames.
    const RndBitmap &bm = mTex->Bitmap();
    return bm.Pixels() && bm.Width() == mDecode.Width() && bm.Height() == mDecode.Height() && bm.Bpp() == 16;
}

void *PsMovie::LockPixels(int width, int height) {
    if (!Ready()) return nullptr;
    mTex->LockBitmap(mLock, kLockWritePixels);
    mTexLocked = true;
    void *pixels = mLock.Pixels();
    // Only the texture's own pixels: a copy made for the lock would be gone before the frame.
    bool fits = pixels && pixels == mTex->Bitmap().Pixels() && mLock.Width() == width && mLock.Height() == height && mLock.Bpp() == 16 &&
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
    if (mTex) mTex->UnlockBitmap();
}
