/*
 * Shows another scene at this object's place by linking transforms: placer, then placement, then
 * proxy. SetProxyDir does the main work, attaching the proxy and working out the placement from
 * the center object it finds by name. Drawing then only forwards to the proxy, as its position
 * already follows the placer. The center's name is saved with the placer, while the proxy is
 * supplied at run time.
 */
#include "band/BandPlacer.h"
#include "math/Mtx.h"
#include "obj/Data.h"
#include "obj/LoadMgr.h"
#include "os/Debug.h"
#include "render/Dir.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <cmath>

namespace {
int gRev;
}

// The placement starts as identity, so a proxy without a named center has its own origin on the
// placer.
BandPlacer::BandPlacer() : mProxy(this), mPlacement(Orv::Object::New<RndTransformable>()) {
    ORV_ASSERT(mPlacement);
    mPlacement->SetTransParent(this, false);
    mPlacement->SetDirty();
    Transform id;
    id.m.Identity();
    id.v.Set(0, 0, 0);
    mPlacement->SetLocalXfm(id);
}

BandPlacer::~BandPlacer() {
    // The constructor made the placement, so the placer deletes it.
    delete mPlacement;
    mProxy = nullptr;
}

// Only the latest message is remembered, so a repeated problem is told once, but two problems that
// alternate are told each time.
void BandPlacer::Warn(const std::string &msg) {
    // As much of it as the last one kept is compared.
    std::string cut = msg.substr(0, 255);
    if (cut == mLastWarning) return;
    mLastWarning = cut;
    TheDebug.Notify(cut.c_str());
}

// Detaches the old proxy before taking the new one; null just detaches. When no center is named,
// or it is missing or cannot be inverted, the placement keeps its last transform and the proxy is
// attached all the same.
void BandPlacer::SetProxyDir(RndDir *dir) {
    if (mProxy) mProxy->SetTransParent(nullptr, false);
    mProxy = dir;
    if (!mProxy) return;
    if (!mCenter.empty()) {
        RndTransformable *center = mProxy->Find<RndTransformable>(mCenter.c_str(), false);
        if (center) {
            const Transform &c = center->LocalXfm();
            float det = Determinant(c.m);
            // Both tests are needed: a NaN determinant does not compare equal to 0.
            if (det == 0 || !std::isfinite(det)) {
                // A flattened center has no inverse: the last placement stays.
                Warn(MakeString("%s center %s in %s has no inverse", PathName(this), mCenter.c_str(),
                                PathName(mProxy.Ptr())));
            } else {
                Transform inv;
                Invert(c.m, inv.m);
                // The inverse translation is the negated position carried through the inverse
                // matrix. For a center at (0, 0, 10) scaled by 2, inv.m scales by 0.5 and inv.v is
                // (0, 0, -5), so the center's height becomes 10 * 0.5 - 5 = 0, right on the
                // placer.
                Vector3 p = -c.v;
                inv.v = inv.m.x * p.x + inv.m.y * p.y + inv.m.z * p.z;
                mPlacement->SetDirty();
                mPlacement->SetLocalXfm(inv);
            }
        } else {
            Warn(MakeString("%s Could not find center %s in %s", PathName(this), mCenter.c_str(),
                            PathName(mProxy.Ptr())));
        }
    }
    mProxy->SetTransParent(mPlacement, false);
}

void BandPlacer::DrawShowing(DrawType type) {
    // Other draw types stop here, so the proxy and the edit-mode marker appear in the normal pass
    // only.
    if (type != kDrawNormal) return;
    if (TheLoadMgr.EditMode()) {
        UtilDrawBox(WorldXfm(), Box(Vector3(-6, -3, 0), Vector3(6, 3, 60)), Orv::Color(1, 0, 0, 1), true);
        UtilDrawString(Name() ? Name() : "", WorldXfm().v, Orv::Color(1, 1, 1, 1));
    }
    if (mProxy) mProxy->RndDrawable::Draw(kDrawNormal);
}

DataNode BandPlacer::Handle(DataArray *msg, bool warn) {
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = RndTransformable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool BandPlacer::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol proxy("proxy"), center("center");
    if (path->Size() >= 1 && path->Type(0) == kDataSymbol) {
        Symbol name = path->Sym(0);
        if (name == proxy) {
            if (op == kPropSet) {
                // A value that holds no object, or one that is not an RndDir, becomes null and
                // detaches the current proxy.
                Orv::Object *o = val.Type() == kDataObject ? val.GetObj() : nullptr;
                SetProxyDir(dynamic_cast<RndDir *>(o));
            } else {
                val = DataNode((Orv::Object *)mProxy.Ptr());
            }
            return true;
        }
        if (name == center) {
            // Stores the name only. The placement is worked out again at the next SetProxyDir.
            if (op == kPropSet) mCenter = val.Str();
            else val = DataNode(mCenter.c_str());
            return true;
        }
    }
    if (RndTransformable::SyncProperty(path, val, op)) return true;
    return RndDrawable::SyncProperty(path, val, op);
}

void BandPlacer::Save(BinStream &s) {
    s << PLACER_REV;
    Orv::Object::Save(s);
    RndDrawable::Save(s);
    RndTransformable::Save(s);
    s << mCenter;
}

void BandPlacer::Load(BinStream &s) {
    s >> gRev;
    if (gRev > PLACER_REV) gRev = PLACER_REV;
    if (gRev >= 1) Orv::Object::Load(s);
    RndDrawable::Load(s);
    RndTransformable::Load(s);
    // Revision 0 has no Object part and carries its type as a symbol after the two bases. Revision
    // 1 begins with the Object part, and revision 2 adds the center's name.
    if (gRev == 0) {
        Symbol type;
        s >> type;
        SetType(type);
    }
    if (gRev >= 2) {
        s >> mCenter;
    } else {
        mCenter = "";
    }
}

void BandPlacer::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndDrawable::Copy(from, type);
    RndTransformable::Copy(from, type);
    if (const BandPlacer *p = dynamic_cast<const BandPlacer *>(from)) {
        SetProxyDir(p->mProxy);
        mCenter = p->mCenter;
    }
}
