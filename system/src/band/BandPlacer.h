#pragma once
#include "band/BandTypes.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include "utl/Str.h"
#include <string>

class RndDir;

// A marker that shows another scene (its proxy) at its own place: the proxy hangs under the
// placer through a placement transform that puts the proxy's named center object on the
// placer. The character-select screen hands each slot's placer its character every frame.
class BandPlacer : public RndDrawable, public RndTransformable {
    BAND_DECLARE_OBJECT(BandPlacer, "BandPlacer")
public:
    static const int PLACER_REV = 2;

    BandPlacer();
    virtual ~BandPlacer();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void DrawShowing(DrawType type) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }
    void Replace(Orv::Object *from, Orv::Object *to) override { RndTransformable::Replace(from, to); }

    void SetProxyDir(RndDir *dir);

    RndDir *Proxy() const { return mProxy; }
    const char *Center() const { return mCenter.c_str(); }
    void SetCenter(const char *c) { mCenter = c; }
    RndTransformable *Placement() const { return mPlacement; }

private:
    // Tells a placement problem once until the message changes.
    void Warn(const std::string &msg);

    ObjOwnerPtr<RndDir> mProxy;
    String mCenter;
    RndTransformable *mPlacement;
    std::string mLastWarning;
};
