#pragma once
#include "obj/Object.h"
#include "render/Bitmap.h"
#include "utl/FilePath.h"

// Six square images, one per cube face, for environment mapping. The faces load from their
// own files (or, in cached mode, from the record) and form a cube only when all six agree in
// size, depth, order and mips; Update tells a back end through Reset or Sync.
class RndCubeTex : public virtual Orv::Object {
    ORV_CLASSNAME(CubeTex)
    ORV_SETTYPE(CubeTex)
    ORV_NEWOBJECT(RndCubeTex)
public:
    enum CubeFace { kCubeFaceRight = 0, kCubeFaceLeft, kCubeFaceTop, kCubeFaceBottom, kCubeFaceFront, kCubeFaceBack };
    static const int kNumFaces = 6;
    static const int CUBETEX_REV = 1;

    RndCubeTex();
    virtual ~RndCubeTex();
    // A back end drops its form, or builds it.
    virtual void Reset() {}
    virtual void Sync() {}

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    void SetBitmap(CubeFace face, const FilePath &file);
    void Update();

    int Width() const { return mWidth; }
    int Bpp() const { return mBpp; }
    int NumMips() const { return mNumMips; }
    const FilePath &File(CubeFace face) const { return mFiles[face]; }
    const RndBitmap &Bitmap(CubeFace face) const { return mBitmaps[face]; }

protected:
    int mWidth;
    int mBpp;
    int mNumMips;
    FilePath mFiles[kNumFaces];
    RndBitmap mBitmaps[kNumFaces];
};
