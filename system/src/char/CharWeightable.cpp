/*
 * Stores a weight together with a handle to the weightable whose weight counts in its place.
 * Setting, replacing, copying and loading all end with the handle on some weightable, falling back
 * to the object itself, because Weight() reads through it without a test.
 */
#include "char/CharWeightable.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSync_p.h"

void CharWeightable::SetWeightOwner(Orv::Object *owner) {
    CharWeightable *w = dynamic_cast<CharWeightable *>(owner);
    mWeightOwner = w ? w : this;
}

void CharWeightable::Replace(Orv::Object *from, Orv::Object *to) {
    // When the owner is replaced by null or by something that is no weightable, the object follows
    // itself again.
    if (mWeightOwner.Target() == from) SetWeightOwner(to);
}

DataNode CharWeightable::Handle(DataArray *msg, bool warn) { return Orv::Object::Handle(msg, warn); }

bool CharWeightable::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol weight("weight"), weight_owner("weight_owner");
    Symbol name = path->Sym(0);
    // This is the object's own weight: with 0.3 here and an owner at 0.8 the property reads 0.3
    // while Weight() gives 0.8.
    if (name == weight) return PropSync(mWeight, val, path, 1, op);
    if (name == weight_owner && path->Size() == 1) {
        if (op == kPropGet) {
            val = DataNode((Orv::Object *)mWeightOwner.Ptr());
            return true;
        }
        if (op == kPropSet) {
            SetWeightOwner(val.GetObj());
            return true;
        }
    }
    return Orv::Object::SyncProperty(path, val, op);
}

void CharWeightable::Save(BinStream &s) {
    s << WEIGHTABLE_REV;
    s << mWeight;
    s << mWeightOwner;
}

void CharWeightable::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const CharWeightable *w = dynamic_cast<const CharWeightable *>(from);
    if (!w) return;
    if (type == Orv::kCopyInstance) {
        // A source that follows itself becomes the copy's owner, so the copy fades with it from
        // then on.
        SetWeightOwner(w->mWeightOwner.Ptr() == w ? const_cast<CharWeightable *>(w) : w->mWeightOwner.Ptr());
    } else {
        mWeightOwner = this;
        mWeight = w->Weight();
    }
}

void CharWeightable::Load(BinStream &s) {
    int rev;
    s >> rev;
    s >> mWeight;
    if (rev >= 2) {
        s >> mWeightOwner;
        // A name that finds no weightable leaves the handle empty: follow ourselves.
        if (!mWeightOwner.Ptr()) mWeightOwner = this;
    } else {
        // Revision 1 stored the weight alone.
        mWeightOwner = this;
    }
}
