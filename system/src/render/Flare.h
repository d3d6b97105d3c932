#pragma once
#include "math/Vec.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "render/Rnd.h"
#include "render/Trans.h"

class RndMat;

// A lens flare: a screen-aligned rectangle drawn with a material where the origin of its world
// transform projects, fading in over a number of drawn frames while that point is visible and
// out while it is hidden. Visibility is the renderer's depth test of the one point: each draw
// queues a test and reads the answer of the previous frame's, so a flare lags by a frame. It
// can also dim with camera depth, grow as it faces the camera, take the environment's ambient
// tint and turn its texture with its screen position.
class RndFlare : public RndTransformable, public RndDrawable {
    ORV_CLASSNAME(Flare)
    ORV_SETTYPE(Flare)
    ORV_NEWOBJECT(RndFlare)
public:
    static const int FLARE_REV = 4;

    RndFlare();
    // A queued test must not outlive its flare.
    virtual ~RndFlare();

    RndMat *Mat() const override;
    void DrawShowing(DrawType type) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // One frame of the flare; without the test it shows whatever its point's visibility.
    void DrawFlare(bool test);
    void SetMat(RndMat *mat);
    // Below 1 is 1; a full flare stays full, any other step scales by the whole ratio.
    void SetSteps(int n);

    // The back end's answer to the last test, cleared by the renderer's TestPoint.
    bool Visible() const { return mVisible; }
    void SetVisible(bool b) { mVisible = b; }
    bool Disabled() const { return mDisabled; }
    void SetDisabled(bool b) { mDisabled = b; }
    const Vector2 &Size() const { return mSize; }
    void SetSize(const Vector2 &s) { mSize = s; }
    const Vector2 &Range() const { return mRange; }
    void SetRange(const Vector2 &r) { mRange = r; }
    int Steps() const { return mSteps; }
    int Step() const { return mStep; }

private:
    bool mDisabled;
    bool mVisible;
    Vector2 mSize;
    ObjPtr<RndMat> mMat;
    Vector2 mRange;
    int mSteps;
    int mStep;
};
