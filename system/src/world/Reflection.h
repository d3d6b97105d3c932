#pragma once
#include "obj/ObjPtrList.h"
#include "render/Draw.h"
#include "render/Trans.h"

class RndCam;

// A mirrored second drawing of a list of drawables, for a reflecting floor: the plane is the
// local x-y plane of its world transform and the mirrored heights are scaled by the vertical
// stretch. Characters are told before and after they are drawn for it; afterwards the camera is
// restored and the depth cleared, so what is drawn next is not hidden by the reflection.
class WorldReflection : public RndDrawable, public RndTransformable {
    ORV_DECLARE_OBJECT(WorldReflection)
public:
    static const int REV = 1;

    WorldReflection();
    virtual ~WorldReflection();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void DrawShowing(DrawType type) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }

    ObjPtrList<RndDrawable> &Draws() { return mDraws; }
    float VerticalStretch() const { return mVerticalStretch; }
    RndCam *ReflectCam() const { return mCam; }

private:
    ObjPtrList<RndDrawable> mDraws;
    float mVerticalStretch;
    RndCam *mCam;
};
