/*
 * Arranges a list of transformables in a grid, in a ring or along an animated path. SetFrame
 * stores the frame and calls UpdateLayout, which hands the array's world transform to the active
 * layout; that samples its own keys, then works out a pose for each target from its index and
 * writes it to the target's local transform. The type definition picks the active layout, but all
 * three exist for the array's whole life, so properties, saving and copying reach each of them.
 */
#include "render/TransArray.h"
#include "math/Trig.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/TransAnim.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>

namespace {

const float kPi = 3.14159274f;

void Identity(Transform &t) { t.Reset(); }

// A keyed count, truncated; kept within what a layout can count.
int Count(float v) {
    // The negated test also catches NaN, which becomes 0. The limits keep the cast within int's
    // range; between them 2.9 becomes 2 and -2.9 becomes -2.
    if (!(v > -1e9f)) return v != v ? 0 : -1000000000;
    return v < 1e9f ? (int)v : 1000000000;
}

}

void TransLayout::Update(float frame, const Transform &xfm, ObjPtrList<RndTransformable> &targets) {
    // The layout's keys have to be sampled before the loop, because MakeTransform reads the values
    // they set.
    SetFrame(frame);
    int n = targets.size(), i = 0;
    for (RndTransformable *target : targets) {
        Transform t;
        MakeTransform(i++, n, t);
        // This writes through the LocalXfm reference, which marks nothing, so SetDirty has to
        // follow.
        Multiply(t, xfm, target->LocalXfm());
        target->SetDirty();
    }
}

GridLayout::GridLayout() : mRows(5), mCols(5), mRowSpacing(50), mColSpacing(50) {}

void GridLayout::SetFrame(float frame) {
    float v;
    // v is used only when At reports a value; otherwise the count set before stays.
    if (mRowKeys.At(frame, v)) mRows = Count(v);
    if (mColKeys.At(frame, v)) mCols = Count(v);
    mRowSpacingKeys.At(frame, mRowSpacing);
    mColSpacingKeys.At(frame, mColSpacing);
}

float GridLayout::EndFrame() {
    return std::max(std::max(mRowKeys.LastFrame(), mColKeys.LastFrame()),
                    std::max(mRowSpacingKeys.LastFrame(), mColSpacingKeys.LastFrame()));
}

// Centres the positions on 0: 5 items 50 apart run from -100 to 100, and 4 items from -75 to 75.
float GridLayout::AxisPos(int index, int count, float spacing) {
    return (float)index * spacing - ((float)count - 1) * 0.5f * spacing;
}

void GridLayout::MakeTransform(int index, int count, Transform &out) {
    Identity(out);
    // An empty grid leaves the identity, putting targets at the array's own pose, and a zero
    // column count never reaches the division.
    if (mRows == 0 || mCols == 0) return;
    // Fills along x first. With 5 rows and 5 columns 50 apart, index 7 is column 2, row 1, at (0,
    // -50). Centring uses mRows, not the target count, so surplus targets run on past the last
    // row.
    int col = index % mCols;
    int row = (index - col) / mCols;
    out.v.Set(AxisPos(col, mCols, mColSpacing), AxisPos(row, mRows, mRowSpacing), 0);
}

RingLayout::RingLayout() : mRadius(50), mRotate(false), mInvertOrder(false) {}

void RingLayout::SetFrame(float frame) { mRadiusKeys.At(frame, mRadius); }

float RingLayout::EndFrame() { return mRadiusKeys.LastFrame(); }

void RingLayout::MakeTransform(int index, int count, Transform &out) {
    Identity(out);
    if (count <= 0) return;
    // With four targets, index 0 takes place 3 and index 3 takes place 0.
    if (mInvertOrder) index = count - index - 1;
    // Dividing by count, not count - 1, keeps the last target off the first. Four targets at
    // radius 50 stand a quarter turn apart, starting at (0, 50) and going on to (50, 0).
    float theta = 2 * ((float)index / (float)count) * kPi;
    out.v.Set(std::sin(theta) * mRadius, std::cos(theta) * mRadius, 0);
    if (mRotate) {
        // Sine a quarter turn ahead serves as the cosine.
        float s = Sine(theta), c = Sine(theta + kPi / 2);
        out.m.x.Set(c, s, 0);
        out.m.y.Set(-s, c, 0);
        out.m.z.Set(0, 0, 1);
    }
}

TnmLayout::TnmLayout(Orv::Object *owner) : mTransAnim(owner), mStart(0), mEnd(1), mOffset(0) {}

void TnmLayout::SetFrame(float frame) { mOffsetKeys.At(frame, mOffset); }

float TnmLayout::EndFrame() { return mOffsetKeys.LastFrame(); }

void TnmLayout::MakeTransform(int index, int count, Transform &out) {
    Identity(out);
    RndTransAnim *anim = mTransAnim;
    if (!anim || count <= 0) return;
    // With a start of 0, an end of 100 and no offset, four targets sample frames 0, 25, 50 and 75;
    // the end itself is not reached. Only the pose is asked for, so the animation's own
    // transformable does not move.
    anim->MakeTransform(mStart + (mEnd - mStart) * ((float)index / (float)count) + mOffset, out, true, 1.0f);
}

RndTransArray::RndTransArray()
    : mTargets(this), mLayout(nullptr), mGrid(new GridLayout), mRing(new RingLayout), mTnm(new TnmLayout(this)) {}

// mLayout only points at one of these three, so it is not deleted itself.
RndTransArray::~RndTransArray() {
    delete mGrid;
    delete mRing;
    delete mTnm;
}

// Clearing the layout first means that a missing definition or an unknown name leaves none, and
// updates then move nothing. A new choice shows at the next UpdateLayout, not here.
void RndTransArray::SetTypeDef(DataArray *def) {
    static Symbol grid("grid"), ring("ring"), trans_anim("trans_anim");
    Orv::Object::SetTypeDef(def);
    mLayout = nullptr;
    if (!def) return;
    Symbol type = def->Type(0) == kDataSymbol ? def->Sym(0) : Symbol();
    if (type == grid) {
        mLayout = mGrid;
    } else if (type == ring) {
        mLayout = mRing;
    } else if (type == trans_anim) {
        mLayout = mTnm;
    } else {
        TheDebug.Notify(MakeString("No layout for type %s\n", type));
    }
}

void RndTransArray::SetFrame(float frame, float blend) {
    mFrame = frame;
    UpdateLayout();
}

float RndTransArray::EndFrame() { return mLayout ? mLayout->EndFrame() : 0; }

// Movement of the array or its parents reaches the targets through this call, as their local
// transforms hold the result and not a link.
void RndTransArray::UpdateLayout() {
    if (mLayout) mLayout->Update(mFrame, WorldXfm(), mTargets);
}

DataNode RndTransArray::Handle(DataArray *msg, bool warn) {
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndTransformable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndTransArray::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol targets("targets"), rows("rows"), cols("cols"), row_spacing("row_spacing"), col_spacing("col_spacing"),
        row_keys("row_keys"), col_keys("col_keys"), row_spacing_keys("row_spacing_keys"),
        col_spacing_keys("col_spacing_keys"), radius("radius"), rotate("rotate"), invert_order("invert_order"),
        radius_keys("radius_keys"), trans_anim("trans_anim"), start("start"), end("end"), offset("offset"),
        offset_keys("offset_keys");
    // Layout values can be set whichever layout is active. Nothing is laid out again here, and the
    // active layout's keyed values are overwritten at its next update.
    Symbol name = path->Sym(0);
    if (name == targets) return PropSync(mTargets, val, path, 1, op);
    if (name == rows) return PropSync(mGrid->mRows, val, path, 1, op);
    if (name == cols) return PropSync(mGrid->mCols, val, path, 1, op);
    if (name == row_spacing) return PropSync(mGrid->mRowSpacing, val, path, 1, op);
    if (name == col_spacing) return PropSync(mGrid->mColSpacing, val, path, 1, op);
    if (name == row_keys) return PropSync(mGrid->mRowKeys, val, path, 1, op);
    if (name == col_keys) return PropSync(mGrid->mColKeys, val, path, 1, op);
    if (name == row_spacing_keys) return PropSync(mGrid->mRowSpacingKeys, val, path, 1, op);
    if (name == col_spacing_keys) return PropSync(mGrid->mColSpacingKeys, val, path, 1, op);
    if (name == radius) return PropSync(mRing->mRadius, val, path, 1, op);
    if (name == rotate) return PropSyncFlag(mRing->mRotate, val, path, 1, op);
    if (name == invert_order) return PropSyncFlag(mRing->mInvertOrder, val, path, 1, op);
    if (name == radius_keys) return PropSync(mRing->mRadiusKeys, val, path, 1, op);
    if (name == trans_anim) return PropSync(mTnm->mTransAnim, val, path, 1, op);
    if (name == start) return PropSync(mTnm->mStart, val, path, 1, op);
    if (name == end) return PropSync(mTnm->mEnd, val, path, 1, op);
    if (name == offset) return PropSync(mTnm->mOffset, val, path, 1, op);
    if (name == offset_keys) return PropSync(mTnm->mOffsetKeys, val, path, 1, op);
    return RndAnimatable::SyncProperty(path, val, op) || RndTransformable::SyncProperty(path, val, op) ||
           Orv::Object::SyncProperty(path, val, op);
}

// Load reads this same order, inactive layouts included, so both must change together.
void RndTransArray::Save(BinStream &s) {
    s << REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    RndTransformable::Save(s);
    s << mTargets;
    s << mGrid->mRows << mGrid->mCols << mGrid->mRowSpacing << mGrid->mColSpacing;
    s << mGrid->mRowKeys << mGrid->mColKeys << mGrid->mRowSpacingKeys << mGrid->mColSpacingKeys;
    s << mRing->mRadius << mRing->mRotate << mRing->mInvertOrder << mRing->mRadiusKeys;
    s << mTnm->mTransAnim << mTnm->mStart << mTnm->mEnd << mTnm->mOffset << mTnm->mOffsetKeys;
}

void RndTransArray::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        TheDebug.Notify(MakeString("RndTransArray: not forward compatible"));
        return;
    }
    Orv::Object::Load(s);
    RndAnimatable::Load(s);
    RndTransformable::Load(s);
    s >> mTargets;
    // Update uses the entries without a null test, and an empty one would also take up a place in
    // the layout.
    mTargets.remove(nullptr);
    s >> mGrid->mRows >> mGrid->mCols >> mGrid->mRowSpacing >> mGrid->mColSpacing;
    s >> mGrid->mRowKeys >> mGrid->mColKeys >> mGrid->mRowSpacingKeys >> mGrid->mColSpacingKeys;
    s >> mRing->mRadius >> mRing->mRotate >> mRing->mInvertOrder >> mRing->mRadiusKeys;
    s >> mTnm->mTransAnim >> mTnm->mStart >> mTnm->mEnd >> mTnm->mOffset >> mTnm->mOffsetKeys;
}

void RndTransArray::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndTransArray *a = dynamic_cast<const RndTransArray *>(from);
    ORV_ASSERT(a);
    if (!a || a == this) return;
    RndAnimatable::Copy(from, type);
    RndTransformable::Copy(from, type);
    // The layouts are copied by content, since each array deletes its own. mLayout is left alone
    // because the source's points into the source.
    mTargets = a->mTargets;
    // The path layout's animation stays held on this array's behalf.
    *mGrid = *a->mGrid;
    *mRing = *a->mRing;
    *mTnm = *a->mTnm;
}
