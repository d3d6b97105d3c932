/*
 * Feeds chosen channels of a mirror servo, some with signs or halves changed, into a second servo.
 * SyncBones turns the type's mappings into a block of destination channels and a parallel list of
 * raw source pointers; the setters and Load rerun it. Poll copies each source into the block,
 * applies its operation and blends the block into the destination. Because the pointers lead into
 * the mirror servo's sample, Poll first compares that sample with the one recorded at the last
 * build.
 */
#include "char/CharMirror.h"
#include "char/CharServoBone.h"
#include "math/Quat.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include <cstring>

CharMirror::CharMirror()
    : mServo(this), mMirrorServo(this), mSourceSample(nullptr), mSourceSize(0), mSourceChannels(0) {}

CharMirror::~CharMirror() {}

void CharMirror::SetServo(CharServoBone *servo) {
    if (servo == mServo.Ptr()) return;
    mServo = servo;
    SyncBones();
}

void CharMirror::SetMirrorServo(CharServoBone *servo) {
    if (servo == mMirrorServo.Ptr()) return;
    mMirrorServo = servo;
    SyncBones();
}

void CharMirror::SyncBones() {
    // Emptied before the early returns, so a missing servo, type or mappings array leaves an empty
    // block, which Poll takes as nothing to do.
    mBones.ClearBones();
    mOps.clear();
    mSourceSample = nullptr;
    mSourceSize = 0;
    mSourceChannels = 0;
    if (!mServo || !mMirrorServo || !TypeDef()) return;
    DataArray *mappings = TypeDef()->FindArray("mappings");
    if (!mappings) return;
    // A mapping whose source the mirror servo lacks is left out.
    std::vector<DataArray *> entries;
    std::vector<Symbol> dests;
    // Node 0 is the array's own tag, so the mappings start at 1.
    for (int i = 1; i < mappings->Size(); i++) {
        DataArray *e = mappings->Array(i);
        if (e->Size() < 2) continue;
        if (!mMirrorServo->FindPtr(e->Sym(1))) continue;
        entries.push_back(e);
        dests.push_back(e->Sym(0));
    }
    mBones.AddBones(dests);
    // The block may order its channels differently from the mappings, so each operation is matched
    // by name; when two mappings share a destination, the first wins.
    const std::vector<Symbol> &block = mBones.Bones();
    mOps.resize(block.size());
    for (size_t i = 0; i < block.size(); i++) {
        for (DataArray *e : entries) {
            if (e->Sym(0) != block[i]) continue;
            mOps[i].mSource = mMirrorServo->FindPtr(e->Sym(1));
            mOps[i].mOp = e->Size() >= 3 ? e->Sym(2) : Symbol();
            break;
        }
    }
    mSourceSample = mMirrorServo->Start(0);
    mSourceSize = mMirrorServo->TotalSize();
    mSourceChannels = mMirrorServo->Bones().size();
}

bool CharMirror::SourcesCurrent() const {
    return mMirrorServo && mMirrorServo->Start(0) == mSourceSample && mMirrorServo->TotalSize() == mSourceSize &&
           mMirrorServo->Bones().size() == mSourceChannels;
}

void CharMirror::Poll() {
    float w = Weight();
    if (w == 0) return;
    // A servo that went or reallocated its sample: rebuild before reading through old pointers.
    if (!mServo || !mMirrorServo) {
        if (mBones.TotalSize()) SyncBones();
        return;
    }
    if (!SourcesCurrent()) SyncBones();
    if (mBones.TotalSize() == 0) return;
    // At weight 0.25 the mapped channels are first cut to 0.75 of their value, then the ScaleAdd
    // at the end brings in a quarter of the block.
    mBones.ScaleDown(*mServo, 1 - w);
    static Symbol x("x"), xy("xy"), zw("zw"), mirror_x("mirror_x");
    // Counts on through all types in step with the block's channel order. It advances in the loop
    // header, so a channel skipped for want of a source does not shift the ones after it.
    size_t op = 0;
    for (int t = CharBones::TYPE_POS; t < CharBones::TYPE_END; t++) {
        char *out = mBones.Start(t);
        int n = mBones.Count(t + 1) - mBones.Count(t);
        int size = mBones.TypeSize(t);
        for (int k = 0; k < n; k++, op++, out += size) {
            const MirrorOp &m = mOps[op];
            if (!m.mSource) continue;
            memcpy(out, m.mSource, size);
            if (t == CharBones::TYPE_POS) {
                if (m.mOp == x) ((Vector3 *)out)->x *= -1;
            } else if (t == CharBones::TYPE_QUAT && !m.mOp.Null()) {
                Orv::Quat &q = *(Orv::Quat *)out;
                // A quaternion (1, 2, 3, 4) becomes (-1, -2, 3, 4) under xy, (1, 2, -3, -4) under
                // zw and (3, 4, 1, 2) under mirror_x; an unknown operation is reported and the
                // plain copy stays.
                if (m.mOp == xy) {
                    q.x = -q.x;
                    q.y = -q.y;
                } else if (m.mOp == zw) {
                    q.z = -q.z;
                    q.w = -q.w;
                } else if (m.mOp == mirror_x) {
                    q.Set(q.z, q.w, q.x, q.y);
                } else {
                    ORV_NOTIFY("Unknown operation %s", m.mOp.Str());
                }
            }
        }
    }
    mBones.ScaleAdd(*mServo, w);
}

void CharMirror::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    change.push_back(mServo.Target());
}

DataNode CharMirror::Handle(DataArray *msg, bool warn) {
    DataNode r = CharWeightable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharMirror::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol servo("servo"), mirror_servo("mirror_servo");
    Symbol name = path->Sym(0);
    bool isServo = name == servo;
    if ((isServo || name == mirror_servo) && path->Size() == 1) {
        if (op == kPropGet) {
            val = DataNode((Orv::Object *)(isServo ? mServo.Ptr() : mMirrorServo.Ptr()));
            return true;
        }
        if (op == kPropSet) {
            // An object of another type casts to null, which clears that servo and empties the
            // block.
            CharServoBone *s = dynamic_cast<CharServoBone *>(val.GetObj());
            if (isServo) {
                SetServo(s);
            } else {
                SetMirrorServo(s);
            }
            return true;
        }
    }
    return CharWeightable::SyncProperty(path, val, op);
}

void CharMirror::Save(BinStream &s) {
    s << MIRROR_REV;
    Orv::Object::Save(s);
    CharWeightable::Save(s);
    s << mMirrorServo << mServo;
}

void CharMirror::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    CharWeightable::Load(s);
    s >> mMirrorServo >> mServo;
    // Streaming fills the pointers without the setters, so the block has to be built here.
    SyncBones();
}

void CharMirror::Copy(const Orv::Object *from, Orv::CopyType type) {
    CharWeightable::Copy(from, type);
    const CharMirror *m = dynamic_cast<const CharMirror *>(from);
    if (!m) return;
    SetMirrorServo(m->mMirrorServo);
    SetServo(m->mServo);
}
