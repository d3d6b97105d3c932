// Textures: their kinds, sizes and the bitmaps they hold, and their script face.
#include "render/Tex.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cstring>

namespace {

// Each later test overwrites msg, so the last failure is the one reported: 1028 in normal mode is
// no multiple of 8, yet the message is about exceeding 1024. Zero is accepted, which allows an
// empty texture.
const char *CheckDim(int dim, RndTex::Type type, bool powerOf2) {
    if (dim == 0) return nullptr;
    const char *msg = nullptr;
    if (type == RndTex::kMovie) {
        if (dim % 16) msg = "%s: dimensions not multiple of 16";
    } else if (dim % 8) {
        msg = "%s: dimensions not multiple of 8";
    }
    if (GetGfxMode() == kGfxModeNormal) {
        if (dim > 1024) msg = "%s: dimensions greater than 1024";
    } else if (dim > 2048) {
        msg = "%s: dimensions greater than 2048";
    }
    // A power of two shares no bits with the number below it: 64 & 63 is 0, while 48 & 47 is 32.
    if (powerOf2 && (dim < 0 || (dim & (dim - 1)))) msg = "%s: dimensions are not power-of-2";
    return msg;
}

}

RndTex::RndTex() : mMipMapK(-8.0f), mType(kRegular), mWidth(0), mHeight(0), mBpp(32), mNumMips(0) {}

RndTex::~RndTex() { mBitmap.Reset(); }

// Both references are in-out: bpp is left alone for kPlatformNone and PS2, and an unlisted
// platform changes neither, so callers must set them beforehand.
void RndTex::PlatformBppOrder(const char *file, int &bpp, int &order, bool translucent) {
    switch (TheLoadMgr.GetPlatform()) {
    case kPlatformNone: order = RndBitmap::kARGB; break;
    case kPlatformPS2: order = RndBitmap::kABGR_GS; break;
    case kPlatformXBox:
    case kPlatformPC: {
        bool xbox = TheLoadMgr.GetPlatform() == kPlatformXBox;
        // Recognised by file name alone, and ahead of the translucency test. Callers that pass
        // null never take this branch.
        if (file && strstr(file, "_norm")) {
            order = xbox ? RndBitmap::kDXTNormal : RndBitmap::kARGB;
            bpp = xbox ? 8 : 24;
        } else if (translucent) {
            order = RndBitmap::kDXT5;
            bpp = 8;
        } else {
            order = RndBitmap::kDXT1;
            bpp = 4;
        }
        break;
    }
    default: break;
    }
}

// A bad height hides a bad width, and a bad depth hides both. The limits on total bytes and mip
// count apply only in normal graphics mode.
const char *RndTex::CheckSize(int width, int height, int bpp, int mips, Type type, bool powerOf2) {
    const char *msg = CheckDim(width, type, powerOf2);
    if (const char *h = CheckDim(height, type, powerOf2)) msg = h;
    if (bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) msg = "%s: invalid bpp";
    if (GetGfxMode() != kGfxModeNormal || msg) return msg;
    int64_t bytes = ((int64_t)width * height * bpp) >> 3;
    // 1024x1024 at 4 bpp is 524,288 bytes and just fails, although each dimension passes by
    // itself.
    if (bytes > 0x7FFF0) return "%s: size over 524,272 bytes";
    if (bytes % 16) return "%s: size not multiple of 16 bytes";
    if (mips >= 7) return "%s: more than 6 mip levels";
    return nullptr;
}

// Zero counts as a power of two here, so an empty texture passes.
bool RndTex::PowerOf2() const {
    return !(mWidth & (mWidth - 1)) && !(mHeight & (mHeight - 1)) && mWidth >= 0 && mHeight >= 0;
}

void RndTex::SetBitmap(int width, int height, int bpp, Type type, bool mips) {
    PresyncBitmap();
    mWidth = width;
    mHeight = height;
    mBpp = bpp;
    mType = type;
    mFile = FilePath(FilePath::sRoot.c_str(), "");
    mNumMips = 0;
    mBitmap.Reset();
    // The size and depth asked for are ignored, and so is CheckSize: a frame buffer matches the
    // screen. The test is on a bit, so the combined kind 24 comes here too.
    if (type & kFrameBuffer) {
        mWidth = TheRnd->ScreenWidth();
        mHeight = TheRnd->ScreenHeight();
        mBpp = TheRnd->ScreenBpp();
    } else if (const char *msg = CheckSize(width, height, bpp, 0, type, false)) {
        TheDebug.Notify(MakeString(msg, Name()));
    } else if (type & kRendered) {
        // Depths of 4 and 8 become 16, and 24 becomes 32. kShadowMap, being 64 + 2, also has the
        // kRendered bit and takes this path, which allocates no bitmap here.
        if (mBpp % 16) mBpp = mBpp < 32 ? 16 : 32;
        if (mips) {
            // Counts levels while both sides are over 16: 256x128 counts at 256x128, 128x64 and
            // 64x32, then stops at 32x16, giving 3.
            for (int w = width, h = height; w >= 17 && h >= 17; w >>= 1, h >>= 1) mNumMips++;
        }
    } else if (type != kMovie) {
        // A separate copy, so mBpp keeps the depth asked for while the bitmap gets the platform's.
        // On PC, 32 asked for is stored as DXT5 at 8.
        int bitmapBpp = mBpp, order = 0;
        PlatformBppOrder(nullptr, bitmapBpp, order, true);
        mBitmap.Create(width, height, 0, bitmapBpp, order, nullptr, nullptr, nullptr);
        if (mips) {
            mBitmap.GenerateMips();
            mNumMips = mBitmap.NumMips();
        }
    }
    SyncBitmap();
}

void RndTex::SetBitmap(const RndBitmap &bm) {
    PresyncBitmap();
    mWidth = bm.Width();
    mHeight = bm.Height();
    mBpp = bm.Bpp();
    mType = kRegular;
    mFile = FilePath(FilePath::sRoot.c_str(), "");
    mNumMips = bm.NumMips();
    if (const char *msg = CheckSize(mWidth, mHeight, mBpp, mNumMips, kRegular, false)) {
        // The size fields keep the refused bitmap's values, but no pixels are held.
        TheDebug.Notify(MakeString(msg, Name()));
        mBitmap.Reset();
    } else {
        int bpp = mBpp, order = 0;
        PlatformBppOrder(nullptr, bpp, order, bm.IsTranslucent());
        mBitmap.Create(bm, bpp, order, nullptr);
    }
    SyncBitmap();
}

void RndTex::SetBitmap(FileLoader *loader) {
    PresyncBitmap();
    mType = kRegular;
    void *buffer = nullptr;
    int bytes = 0;
    if (loader) {
        mFile = loader->LoaderFile();
        // Blocks until the load ends. The path, buffer and size must all be taken before the
        // loader is deleted below.
        TheLoadMgr.PollUntilLoaded(loader);
        if (loader->IsLoaded()) {
            buffer = loader->Buffer();
            bytes = loader->Size();
        }
        delete loader;
    } else {
        mFile = FilePath(FilePath::sRoot.c_str(), "");
    }
    // An image that is not a whole bitmap record leaves the texture empty.
    if (!buffer || !mBitmap.Create(buffer, bytes)) {
        // The buffer outlives the loader, so a failed Create has to free it here. On success it
        // stays with the bitmap.
        if (buffer) MemFree(buffer);
        mBitmap.Reset();
    }
    // Taken from the bitmap after either outcome, so the fields agree with what is held.
    mWidth = mBitmap.Width();
    mHeight = mBitmap.Height();
    mBpp = mBitmap.Bpp();
    mNumMips = mBitmap.NumMips();
    SyncBitmap();
}

void RndTex::SetBitmap(const FilePath &file) {
    Loader *loader = TheLoadMgr.GetLoader(file, true);
    SetBitmap(dynamic_cast<FileLoader *>(loader));
}

void RndTex::LockBitmap(RndBitmap &bm, int flags) {
    // DXT pixels are packed in blocks and cannot be addressed one by one, hence the decoded copy.
    // Changes made to that copy do not reach the texture.
    if (mBitmap.Order() & RndBitmap::kDXT_MASK) {
        bm.Create(mBitmap, 32, RndBitmap::kARGB, nullptr);
        return;
    }
    bm.Create(mBitmap.Width(), mBitmap.Height(), mBitmap.RowBytes(), mBitmap.Bpp(), mBitmap.Order(),
              mBitmap.Palette(), mBitmap.Pixels(), nullptr);
}

void RndTex::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const RndTex *t = dynamic_cast<const RndTex *>(from);
    if (!t) return;
    // A merge never changes the kind of texture: if the kinds differ, nothing beyond the base part
    // is taken. A merge also keeps this texture's own mip-map bias.
    if (type == Orv::kCopyMerge && t->mType != mType) return;
    if (type != Orv::kCopyMerge) mMipMapK = t->mMipMapK;
    PresyncBitmap();
    mType = t->mType;
    mWidth = t->mWidth;
    mHeight = t->mHeight;
    mBpp = t->mBpp;
    mFile = t->mFile;
    mNumMips = t->mNumMips;
    // Uses the source's own depth and order, so nothing is converted for the platform.
    mBitmap.Create(t->mBitmap, t->mBitmap.Bpp(), t->mBitmap.Order(), nullptr);
    SyncBitmap();
}

DataNode RndTex::Handle(DataArray *msg, bool warn) {
    static Symbol set_bitmap("set_bitmap"), set_rendered("set_rendered"), file_path("file_path"),
        set_file_path("set_file_path"), size_kb("size_kb");
    Symbol m = msg->Sym(1);
    if (m == set_bitmap) {
        // Three elements are the target, the message and a path. The longer form needs width,
        // height, depth, kind and mips in elements 2 to 6.
        if (msg->Size() == 3) {
            SetBitmap(FilePath(FilePath::sRoot.c_str(), msg->Str(2)));
        } else {
            SetBitmap(msg->Int(2), msg->Int(3), msg->Int(4), (Type)msg->Int(5), msg->Int(6) > 0);
        }
        return DataNode(0);
    }
    if (m == set_rendered) {
        // Rebuilds at the present size, dropping the old pixels and file path. The mip test is
        // evaluated before SetBitmap zeroes mNumMips.
        SetBitmap(mWidth, mHeight, mBpp, msg->Int(2) ? kRendered : kRegular, mNumMips != 0);
        return DataNode(0);
    }
    if (m == file_path) return DataNode(mFile.c_str());
    if (m == set_file_path) {
        // Changes only the recorded path; no image is loaded.
        mFile = FilePath(FilePath::sRoot.c_str(), msg->Str(2));
        return DataNode(0);
    }
    // 8192 is 8 bits times 1024 bytes, so 256x256 at 32 bpp gives 256. Mip levels are not counted.
    if (m == size_kb) return DataNode((int)(((int64_t)mWidth * mHeight * mBpp) / 8192));
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndTex::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol width("width"), height("height"), bpp("bpp");
    // These three can only be read here; any other operation on them goes to the base class.
    if (op == kPropGet && path->Size() == 1) {
        Symbol name = path->Sym(0);
        if (name == width) {
            val = DataNode(mWidth);
            return true;
        }
        if (name == height) {
            val = DataNode(mHeight);
            return true;
        }
        if (name == bpp) {
            val = DataNode(mBpp);
            return true;
        }
    }
    return Orv::Object::SyncProperty(path, val, op);
}
