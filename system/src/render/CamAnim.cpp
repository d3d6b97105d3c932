/*
 * Plays a key track of vertical fields of view onto a camera and records new keys from it.
 * SetFrame, EndFrame and SetKey reach the track through Owner(), so animations with the same keys
 * owner play and edit the same keys. Load, Copy and Replace settle who that owner is, falling back
 * to the animation itself.
 */
#include "render/CamAnim.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Utl.h"
#include "utl/MakeString.h"

RndCamAnim::RndCamAnim() : mCam(this), mKeysOwner(this, this) {}

Orv::Object *RndCamAnim::AnimTarget() {
    RndCam *cam = mCam;
    return cam;
}

void RndCamAnim::SetFrame(float frame, float blend) {
    mFrame = frame;
    RndCam *cam = mCam;
    if (!cam) return;
    float fov;
    // fov has no value until At fills it, so a false return has to leave before it is used.
    if (!Owner()->mFovKeys.At(frame, fov)) return;
    // Blending starts from the camera's present view: from 1.0 toward a key of 2.0, a blend of
    // 0.25 gives (2.0 - 1.0) * 0.25 + 1.0 = 1.25.
    if (blend != 1) fov = (fov - cam->YFov()) * blend + cam->YFov();
    cam->SetFrustum(cam->NearPlane(), cam->FarPlane(), fov);
}

float RndCamAnim::EndFrame() { return Owner()->mFovKeys.LastFrame(); }

void RndCamAnim::SetKey(float frame) {
    RndCam *cam = mCam;
    if (cam) Owner()->mFovKeys.Add(cam->YFov(), frame, true);
}

void RndCamAnim::Replace(Orv::Object *from, Orv::Object *to) {
    if (from != mKeysOwner.Target()) return;
    RndCamAnim *other = dynamic_cast<RndCamAnim *>(to);
    // Takes the replacement's own keys owner, not the replacement, so sharing stays one step deep.
    // An object of another class makes this animation its own owner again.
    RndCamAnim *owner = other ? other->KeysOwner() : nullptr;
    mKeysOwner = owner ? owner : this;
}

DataNode RndCamAnim::Handle(DataArray *msg, bool warn) {
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndCamAnim::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndAnimatable::SyncProperty(path, val, op);
}

void RndCamAnim::Save(BinStream &s) {
    s << CAMANIM_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    s << mCam << mFovKeys << mKeysOwner;
}

void RndCamAnim::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > CAMANIM_REV) {
        TheDebug.Notify(MakeString("Can't load new CamAnim"));
        return;
    }
    if (rev >= 1) Orv::Object::Load(s);
    RndAnimatable::Load(s);
    s >> mCam >> mFovKeys >> mKeysOwner;
    if (!mKeysOwner) mKeysOwner = this;
    // Older fields of view were for a 4:3 width.
    if (rev < 2) {
        // Only the keys read from this record are converted, not those of a shared owner.
        for (Key<float> &k : mFovKeys) k.value = ConvertFov(k.value, 0.75f);
    }
}

void RndCamAnim::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    const RndCamAnim *a = dynamic_cast<const RndCamAnim *>(from);
    if (!a) return;
    mCam = a->mCam;
    const RndCamAnim *owner = a->mKeysOwner ? a->mKeysOwner.Ptr() : a;
    // An instance shares the source's keys owner; a merge does so only if the source was itself
    // sharing.
    if (type == Orv::kCopyInstance || (type == Orv::kCopyMerge && owner != a)) {
        mKeysOwner = const_cast<RndCamAnim *>(owner);
        return;
    }
    // Read before the owner changes: the source may be this animation's own keys owner.
    Keys<float, float> keys = owner->mFovKeys;
    mKeysOwner = this;
    mFovKeys = keys;
}
