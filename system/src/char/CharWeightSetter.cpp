/*
 * Each poll takes the blend weight the driver evaluates for the flags and stores it as the
 * setter's own weight, where the weightables that name the setter as owner read it. The poll
 * dependencies match that flow: the driver changes the setter, and the setter changes those
 * followers. Records hold a revision, the object part, the weightable part, then driver and flags,
 * and must be read in that order.
 */
#include "char/CharWeightSetter.h"
#include "char/CharDriver.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"

void CharWeightSetter::Poll() {
    // Without a driver the weight keeps its last value.
    if (mDriver) SetWeight(mDriver->EvaluateFlags(mFlags));
}

void CharWeightSetter::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    changedBy.push_back(mDriver.Target());
    for (ObjRef *ref : Refs()) {
        // The setter also refers to itself while it is its own weight owner; it is left out so
        // that it never depends on itself.
        CharWeightable *w = dynamic_cast<CharWeightable *>(ref->RefOwner());
        if (w && w != this && w->WeightOwner() == this) change.push_back(w);
    }
}

DataNode CharWeightSetter::Handle(DataArray *msg, bool warn) {
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharWeightSetter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol driver("driver"), flags("flags");
    Symbol name = path->Sym(0);
    if (name == driver) return PropSync(mDriver, val, path, 1, op);
    if (name == flags) return PropSync(mFlags, val, path, 1, op);
    return CharWeightable::SyncProperty(path, val, op);
}

void CharWeightSetter::Save(BinStream &s) {
    s << WEIGHT_SETTER_REV;
    Orv::Object::Save(s);
    CharWeightable::Save(s);
    s << mDriver << mFlags;
}

void CharWeightSetter::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    if (rev >= 2) {
        CharWeightable::Load(s);
    } else {
        // Revision 1 has no weightable part, so the setter starts at full weight, following
        // itself.
        SetWeight(1);
        SetWeightOwner(this);
    }
    s >> mDriver >> mFlags;
    if (rev < 2) {
        // Older setters listed the weightables they drove.
        int n = ReadCount(s);
        for (int i = 0; i < n; i++) {
            char name[ObjStream::kNameSize];
            s.ReadString(name, sizeof(name));
            Orv::Object *found = ObjStream::FindRef(this, name);
            if (CharWeightable *w = dynamic_cast<CharWeightable *>(found)) {
                w->SetWeightOwner(this);
            } else if (*name && !found) {
                // An empty name is passed over without a report.
                ObjStream::ReportMissing(this, name);
            }
        }
    }
}

void CharWeightSetter::Copy(const Orv::Object *from, Orv::CopyType type) {
    CharWeightable::Copy(from, type);
    const CharWeightSetter *w = dynamic_cast<const CharWeightSetter *>(from);
    if (!w || w == this) return;
    mDriver = w->mDriver.Ptr();
    mFlags = w->mFlags;
}
