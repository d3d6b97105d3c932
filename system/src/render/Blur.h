#pragma once
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include <list>

#include "render/Mesh.h"
#include "render/Text.h"

// A motion trail: draws a text or a mesh, then again at a number of its earlier world
// transforms with falling opacity. One transform is kept every `rate` draws, up to `length`.
class RndBlur : public RndDrawable {
    ORV_CLASSNAME(Blur)
    ORV_SETTYPE(Blur)
    ORV_NEWOBJECT(RndBlur)
public:
    static const int BLUR_REV = 3;

    RndBlur();
    virtual ~RndBlur() {}

    void DrawShowing(DrawType type) override;
    void ListDrawChildren(std::list<RndDrawable *> &children) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    // Length and rate clamp as their messages do.
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // Below 0 is 0; the history is emptied.
    void SetLength(int n);
    // Below 1 is 1; the history is emptied.
    void SetRate(int n);
    void SetFalloff(float f) { mFalloff = f; }
    void SetMesh(RndMesh *m);
    void SetText(RndText *t);
    RndMesh *Mesh() const;
    RndText *Text() const;
    int Length() const { return mLength; }
    int Rate() const { return mRate; }
    float Falloff() const { return mFalloff; }
    const std::list<Transform> &History() const { return mHistory; }

private:
    ObjPtr<RndMesh> mMesh;
    ObjPtr<RndText> mText;
    int mLength;
    int mRate;
    float mFalloff;
    std::list<Transform> mHistory;
    int mCountdown;
};
