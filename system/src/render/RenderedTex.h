#pragma once
#include "obj/ObjRef_p.h"
#include "render/Anim.h"
#include "render/Draw.h"

class RndCam;
class RndDir;
class RndTex;

// A live picture of another scene on a surface: when the draw list reaches it and the picture
// is out of date, it draws its proxy directory through a camera of its own into the output
// texture. Its frame is the proxy's.
class RndRenderedTex : public RndDrawable, public RndAnimatable {
    ORV_CLASSNAME(RenderedTex)
    ORV_SETTYPE(RenderedTex)
    ORV_NEWOBJECT(RndRenderedTex)
public:
    static const int RENDEREDTEX_REV = 1;

    RndRenderedTex();
    virtual ~RndRenderedTex();

    void DrawShowing(DrawType type) override;
    void ListDrawChildren(std::list<RndDrawable *> &children) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }
    void SetFrame(float frame, float blend) override;
    float StartFrame() override;
    float EndFrame() override;
    void ListAnimChildren(std::list<RndAnimatable *> &children) override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    void SetProxy(RndDir *dir);
    void SetOutputTexture(RndTex *tex);
    RndDir *Proxy() const { return mProxy; }
    RndTex *OutputTexture() const { return mOutputTexture; }
    RndCam *Cam() const { return mCam; }
    bool Dirty() const { return mDirty; }

private:
    bool mDirty;
    ObjPtr<RndTex> mOutputTexture;
    ObjPtr<RndDir> mProxy;
    RndCam *mCam;
    // A proxy that holds this texture reaches it again while it renders.
    bool mRendering;
};
