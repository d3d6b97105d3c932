#pragma once
#include "math/Color.h"
#include "math/Rect.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"

class RndMat;

// Fills a rectangle of the screen, in fractions of the screen or of the current camera's
// screen rectangle, with a colour and an optional material: fades, bars and tints.
class RndScreenMask : public RndDrawable {
    ORV_CLASSNAME(ScreenMask)
    ORV_SETTYPE(ScreenMask)
    ORV_NEWOBJECT(RndScreenMask)
public:
    static const int SCREENMASK_REV = 2;

    RndScreenMask();
    virtual ~RndScreenMask() {}

    void DrawShowing(DrawType type) override;
    void Highlight() override {}

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    void SetMat(RndMat *mat);
    RndMat *GetMat() const;
    const Orv::Color &Color() const { return mColor; }
    void SetColor(const Orv::Color &c) { mColor = c; }
    const Orv::Rect &ScreenRect() const { return mRect; }
    void SetScreenRect(const Orv::Rect &r) { mRect = r; }
    bool UseCamRect() const { return mUseCamRect; }
    void SetUseCamRect(bool b) { mUseCamRect = b; }

private:
    ObjPtr<RndMat> mMat;
    Orv::Color mColor;
    Orv::Rect mRect;
    bool mUseCamRect;
};

// Kept only to read an older scene object: its record goes into a material of its name and
// the shader then deletes itself.
class RndShader : public virtual Orv::Object {
    ORV_CLASSNAME(Shader)
    ORV_SETTYPE(Shader)
    ORV_NEWOBJECT(RndShader)
public:
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *, DataNode &, PropOp) override { return false; }
    void Save(BinStream &) override {}
    void Copy(const Orv::Object *, Orv::CopyType) override {}
    void Load(BinStream &s) override {
        PreLoad(s);
        PostLoad(s);
    }
    void PreLoad(BinStream &) override {}
    // Deletes this object: the caller must not touch it afterwards.
    void PostLoad(BinStream &s) override;
};
