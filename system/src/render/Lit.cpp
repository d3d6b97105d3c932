/*
 * Keeps a light's colour, range, type and two preset flags, and moves them through records, copies
 * and script properties. Loading branches on the record's revision, skipping fields no longer kept
 * and leaving newer ones at their present values. Property writes to type, range and colour go
 * through the setters, and the remaining names pass to the transform base.
 */
#include "render/Lit.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

namespace {

// Fields older records kept and nothing reads any more.
void Skip(BinStream &s, int words) {
    for (int i = 0; i < words; i++) {
        int unused;
        s >> unused;
    }
}

}

RndLight::RndLight()
    : mColor(1, 1, 1, 1), mRange(1000), mType(kDirectional), mAnimateColorFromPreset(true),
      mAnimatePositionFromPreset(true) {}

// Starts from the present colour, so a channel that UnpackColor does not write keeps its value.
void RndLight::SetColor(int packed) {
    Orv::Color c = mColor;
    UnpackColor(packed, c);
    SetColor(c);
}

void RndLight::Save(BinStream &s) {
    s << LIGHT_REV;
    Orv::Object::Save(s);
    RndTransformable::Save(s);
    s << mColor << mRange << (int)mType;
    s << mAnimateColorFromPreset << mAnimatePositionFromPreset;
}

void RndLight::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > LIGHT_REV) {
        TheDebug.Notify(MakeString("Can't load new Light"));
        return;
    }
    if (rev >= 4) Orv::Object::Load(s);
    RndTransformable::Load(s);
    s >> mColor;
    // The skips must stay in record order: a record of revision 0 or 1 has ten dropped words
    // before the range and three after it, revision 2 two and three.
    if (rev < 2) Skip(s, 8);
    if (rev < 3) Skip(s, 2);
    s >> mRange;
    if (rev < 3) Skip(s, 3);
    // A revision 0 record has no type, so the light keeps the one it has.
    if (rev >= 1) {
        int type;
        s >> type;
        mType = (Type)type;
    }
    if (rev >= 6) s >> mAnimateColorFromPreset >> mAnimatePositionFromPreset;
}

void RndLight::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndLight *l = dynamic_cast<const RndLight *>(from);
    ORV_ASSERT(l);
    Orv::Object::Copy(from, type);
    RndTransformable::Copy(from, type);
    if (!l) return;
    mColor = l->mColor;
    mType = l->mType;
    mAnimateColorFromPreset = l->mAnimateColorFromPreset;
    mAnimatePositionFromPreset = l->mAnimatePositionFromPreset;
    // A merge leaves this light's own range in place.
    if (type != Orv::kCopyMerge) mRange = l->mRange;
}

DataNode RndLight::Handle(DataArray *msg, bool warn) {
    DataNode r = RndTransformable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndLight::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol animate_color_from_preset("animate_color_from_preset"),
        animate_position_from_preset("animate_position_from_preset"), type("type"), range("range"), color("color");
    Symbol name = path->Sym(0);
    if (name == animate_color_from_preset) return PropSyncFlag(mAnimateColorFromPreset, val, path, 1, op);
    if (name == animate_position_from_preset) return PropSyncFlag(mAnimatePositionFromPreset, val, path, 1, op);
    if (name == type) {
        // Synced through a local so that a write reaches the light by its setter, and a read
        // changes nothing.
        int t = mType;
        PropSync(t, val, path, 1, op);
        if (op != kPropGet) SetLightType((Type)t);
        return true;
    }
    if (name == range) {
        float r = mRange;
        PropSync(r, val, path, 1, op);
        if (op != kPropGet) SetRange(r);
        return true;
    }
    if (name == color) {
        // Scripts see the colour as one packed integer, so the path cannot go on to a single
        // channel.
        ORV_ASSERT(path->Size() == 1 && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode(PackColor(mColor));
        } else {
            SetColor(val.Int());
        }
        return true;
    }
    return RndTransformable::SyncProperty(path, val, op);
}
