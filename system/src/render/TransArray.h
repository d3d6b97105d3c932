#pragma once
#include "math/Key.h"
#include "math/Mtx.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "render/Anim.h"
#include "render/Trans.h"

class RndTransAnim;

// How a transform array places its targets: Update sets each target's local transform to the
// layout's transform for its index, followed by the array's world transform.
class TransLayout {
public:
    virtual ~TransLayout() {}
    virtual void Update(float frame, const Transform &xfm, ObjPtrList<RndTransformable> &targets);
    // Evaluates the layout's key tracks.
    virtual void SetFrame(float frame) = 0;
    virtual float EndFrame() = 0;
    virtual void MakeTransform(int index, int count, Transform &out) = 0;
};

// Rows along y and columns along x, centred on the origin; targets past rows × cols go on in
// further rows.
class GridLayout : public TransLayout {
public:
    GridLayout();
    void SetFrame(float frame) override;
    float EndFrame() override;
    void MakeTransform(int index, int count, Transform &out) override;
    static float AxisPos(int index, int count, float spacing);

    int mRows;
    int mCols;
    float mRowSpacing;
    float mColSpacing;
    Keys<float, float> mRowKeys;
    Keys<float, float> mColKeys;
    Keys<float, float> mRowSpacingKeys;
    Keys<float, float> mColSpacingKeys;
};

// A circle in the x-y plane: index 0 on +y, the rest clockwise seen from +z.
class RingLayout : public TransLayout {
public:
    RingLayout();
    void SetFrame(float frame) override;
    float EndFrame() override;
    void MakeTransform(int index, int count, Transform &out) override;

    float mRadius;
    bool mRotate;
    bool mInvertOrder;
    Keys<float, float> mRadiusKeys;
};

// Poses sampled along a transform animation, evenly from start towards end.
class TnmLayout : public TransLayout {
public:
    explicit TnmLayout(Orv::Object *owner);
    void SetFrame(float frame) override;
    float EndFrame() override;
    void MakeTransform(int index, int count, Transform &out) override;

    ObjPtr<RndTransAnim> mTransAnim;
    float mStart;
    float mEnd;
    float mOffset;
    Keys<float, float> mOffsetKeys;
};

// Places its targets in a grid, a ring or along a transform animation, relative to its own
// world transform, each time its frame is set. The type ("grid", "ring", "trans_anim") picks
// the layout; the array keeps all three, so switching keeps each one's settings.
class RndTransArray : public RndAnimatable, public RndTransformable {
    ORV_CLASSNAME(TransArray)
    ORV_SETTYPE(TransArray)
    ORV_NEWOBJECT(RndTransArray)
public:
    static const int REV = 0;

    RndTransArray();
    virtual ~RndTransArray();

    void SetFrame(float frame, float blend) override;
    float EndFrame() override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void SetTypeDef(DataArray *def) override;
    void Highlight() override { RndTransformable::Highlight(); }

    void UpdateLayout();

    ObjPtrList<RndTransformable> &Targets() { return mTargets; }
    TransLayout *Layout() const { return mLayout; }
    GridLayout &Grid() { return *mGrid; }
    RingLayout &Ring() { return *mRing; }
    TnmLayout &Tnm() { return *mTnm; }

private:
    ObjPtrList<RndTransformable> mTargets;
    TransLayout *mLayout;
    GridLayout *mGrid;
    RingLayout *mRing;
    TnmLayout *mTnm;
};
