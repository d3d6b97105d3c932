#pragma once
#include "obj/Object.h"
#include "render/Bitmap.h"
#include "utl/FilePath.h"

class FileLoader;

// A texture: its size, depth and kind, the image file it comes from, its mip-map bias and,
// for kinds with pixels on the main processor's side, the bitmap holding them. Every change of
// the pixels or the size is bracketed by PresyncBitmap and SyncBitmap, so that a back end can
// drop its video-memory copy first and build it again after.
class RndTex : public virtual Orv::Object {
    ORV_CLASSNAME(Tex)
    ORV_SETTYPE(Tex)
    ORV_NEWOBJECT(RndTex)
public:
    // Bits, which some callers combine; 24 is the other of the two frame buffers.
    enum Type : int { kRegular = 1, kRendered = 2, kMovie = 4, kFrameBuffer = 8, kShadowMap = 66 };
    static const int TEX_REV = 10;

    RndTex();
    virtual ~RndTex();

    virtual void SetMipMapK(float k) { mMipMapK = k; }
    // A view over the pixels, or a decoded 32-bpp copy of DXT ones.
    virtual void LockBitmap(RndBitmap &bm, int flags);
    virtual void UnlockBitmap() {}
    virtual void PresyncBitmap() {}
    virtual void SyncBitmap() {}

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // An empty texture of a kind.
    void SetBitmap(int width, int height, int bpp, Type type, bool mips);
    // A regular texture from a bitmap, converted for the platform.
    void SetBitmap(const RndBitmap &bm);
    // The loader's image (a bitmap record), the loader deleted; null makes an empty texture.
    void SetBitmap(FileLoader *loader);
    void SetBitmap(const FilePath &file);

    // The depth and bitmap order the load manager's platform wants.
    static void PlatformBppOrder(const char *file, int &bpp, int &order, bool translucent);
    // Null when the size is acceptable, else a message with one "%s" for the texture's name.
    static const char *CheckSize(int width, int height, int bpp, int mips, Type type, bool powerOf2);
    bool PowerOf2() const;

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int Bpp() const { return mBpp; }
    Type GetType() const { return mType; }
    float MipMapK() const { return mMipMapK; }
    int NumMips() const { return mNumMips; }
    const FilePath &File() const { return mFile; }
    const RndBitmap &Bitmap() const { return mBitmap; }

protected:
    RndBitmap mBitmap;
    float mMipMapK;
    Type mType;
    int mWidth;
    int mHeight;
    int mBpp;
    FilePath mFile;
    int mNumMips;
};
