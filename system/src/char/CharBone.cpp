/*
 * Describes which animation channels a bone takes part in: position, scale, one rotation type and
 * one delta rotation type. StuffBones turns those settings into channel names built from the
 * bone's own name. The settings are edited through SyncProperty and stored after the base class
 * data, so Save and Load must keep the same field order.
 */
#include "char/CharBone.h"
#include "obj/Data.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "render/Utl.h"
#include "utl/BinStream.h"

// TYPE_END stands for no channel, so a new bone names none.
CharBone::CharBone() : mPosition(false), mScale(false), mRotation(CharBones::TYPE_END), mDeltaRotation(CharBones::TYPE_END) {}

Symbol CharBone::ChannelName(CharBones::Type t) const {
    // Types outside the range give an empty symbol, TYPE_END included.
    if (t < 0 || t >= CharBones::TYPE_END) return Symbol();
    return CharBones::ChannelName(Name(), t);
}

void CharBone::StuffBones(std::list<Symbol> &bones) const {
    if (mPosition) bones.push_back(ChannelName(CharBones::TYPE_POS));
    if (mScale) bones.push_back(ChannelName(CharBones::TYPE_SCALE));
    // A type outside its own range names no channel rather than some other kind.
    if (IsRotation(mRotation)) bones.push_back(ChannelName((CharBones::Type)mRotation));
    if (IsDeltaRotation(mDeltaRotation)) bones.push_back(ChannelName((CharBones::Type)mDeltaRotation));
}

DataNode CharBone::Handle(DataArray *msg, bool warn) {
    // Both bases are asked with warnings off, so a message that one of them leaves unhandled can
    // still reach the next; only the last step gets the caller's warn.
    DataNode r = RndTransformable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharBone::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol position("position"), scale("scale"), rotation("rotation"), delta_rotation("delta_rotation");
    // Sym(0) is read only once the first path element is known to be a symbol.
    if (path->Type(0) != kDataSymbol) return false;
    Symbol name = path->Sym(0);
    if (name == position) return PropSync(mPosition, val, path, 1, op);
    if (name == scale) return PropSync(mScale, val, path, 1, op);
    if (name == rotation) return PropSync(mRotation, val, path, 1, op);
    if (name == delta_rotation) return PropSync(mDeltaRotation, val, path, 1, op);
    return false;
}

void CharBone::Save(BinStream &s) {
    s << CHAR_BONE_REV;
    Orv::Object::Save(s);
    RndTransformable::Save(s);
    // Flags are written as single bytes to match the unsigned char reads in Load.
    s << (unsigned char)(mPosition ? 1 : 0);
    s << (unsigned char)(mScale ? 1 : 0);
    s << mRotation << mDeltaRotation;
}

void CharBone::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndTransformable::Copy(from, type);
    const CharBone *b = dynamic_cast<const CharBone *>(from);
    if (!b) return;
    mPosition = b->mPosition;
    mScale = b->mScale;
    mRotation = b->mRotation;
    mDeltaRotation = b->mDeltaRotation;
}

void CharBone::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    RndTransformable::Load(s);
    // Records before revision 2 hold no scale byte, so scale keeps this 0 and loads as false.
    unsigned char pos, scale = 0;
    s >> pos;
    if (rev >= 2) s >> scale;
    mPosition = pos != 0;
    mScale = scale != 0;
    s >> mRotation >> mDeltaRotation;
    // The shift must come before the range checks below, which use today's numbering: a stored 2
    // becomes 3.
    if (rev < 2) {
        // Older records counted the types without the scale channel.
        mRotation++;
        mDeltaRotation++;
    }
    // A bad type is reported but kept as loaded; StuffBones then skips it.
    if (mRotation != CharBones::TYPE_END && !IsRotation(mRotation))
        ORV_NOTIFY("%s: rotation type %d names no channel", PathName(this), mRotation);
    if (mDeltaRotation != CharBones::TYPE_END && !IsDeltaRotation(mDeltaRotation))
        ORV_NOTIFY("%s: delta rotation type %d names no channel", PathName(this), mDeltaRotation);
}
