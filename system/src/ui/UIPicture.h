#pragma once
#include "ui/UIComponent.h"
#include "utl/FilePath.h"

class FileLoader;
class RndMesh;
class RndTex;

// An image file shown on a copy of its type's template mesh, with a texture of its own read in
// the background. Pictures of a type share the template's material, so each points it at its
// own texture just before it draws.
class UIPicture : public UIComponent {
    ORV_DECLARE_OBJECT(UIPicture)
public:
    static const int REV = 0;

    UIPicture();
    virtual ~UIPicture();
    static void Init();

    void SetTex(const FilePath &file);
    // Takes a finished image, or cancels one still being read.
    void FinishLoading();
    void SyncMesh();

    void Update() override;
    void Poll() override;
    void Exit() override;
    void DrawShowing(DrawType type) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void SetTypeDef(DataArray *def) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    RndMesh *Mesh() const { return mMesh; }
    RndTex *Tex() const { return mTex; }
    bool Loading() const { return mLoader != nullptr; }
    // Whether the mesh came from a template with a material.
    bool Ready() const { return mReady; }

private:
    // The shared material pointed at this picture's texture; false when there is nothing to draw.
    bool SyncMat();

    RndMesh *mMesh;
    RndTex *mTex;
    FileLoader *mLoader;
    bool mReady;
    bool mWarned;
    bool mDefaulting;
};
