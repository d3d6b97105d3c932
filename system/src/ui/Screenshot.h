#pragma once
#include "render/Draw.h"
#include "utl/FilePath.h"

class RndMat;
class RndTex;

// A reference picture over the whole screen for lining up a UI scene in the editor; outside
// the load manager's edit mode it loads and draws nothing.
class Screenshot : public RndDrawable {
    ORV_DECLARE_OBJECT(Screenshot)
public:
    static const int SCREENSHOT_REV = 1;

    Screenshot();
    virtual ~Screenshot();

    void Sync();
    void DrawShowing(DrawType type) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    const FilePath &TexPath() const { return mTexPath; }
    RndTex *Tex() const { return mTex; }
    RndMat *Mat() const override { return mMat; }

private:
    FilePath mTexPath;
    RndTex *mTex;
    RndMat *mMat;
};
