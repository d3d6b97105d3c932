/*
 * Holds the state of a lighting environment and moves it between streams, copies, properties and
 * messages. The light list refers to lights that live elsewhere, and AddLight keeps a light from
 * being listed twice. Load accepts revisions 0 to ENVIRON_REV and branches wherever the layout
 * differs, while Save writes only the newest. The static sCurrent is shared by all environments,
 * set by Select and cleared here when the current one is destroyed.
 */
#include "render/Env.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Draw.h"
#include "render/Lit.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

RndEnviron *RndEnviron::sCurrent = nullptr;

RndEnviron::RndEnviron()
    : mLights(this), mAmbientColor(0, 0, 0, 1), mFogEnable(false), mFogStart(0), mFogEnd(1), mFogColor(1, 1, 1, 1),
      mFadeOut(false), mFadeStart(0), mFadeEnd(1000), mAnimateFromPreset(true) {}

RndEnviron::~RndEnviron() {
    // Without this, code that reads sCurrent after the deletion would follow a dangling pointer.
    if (sCurrent == this) sCurrent = nullptr;
}

void RndEnviron::AddLight(RndLight *light) {
    ORV_ASSERT(light);
    if (!light) return;
    if (mLights.find(light) != mLights.end()) {
        TheDebug.Notify(MakeString("%s already in %s", light->Name(), Name()));
        return;
    }
    mLights.push_back(light);
}

void RndEnviron::RemoveLight(RndLight *light) {
    if (light) mLights.remove(light);
}

// The order of fields here is the one Load reads back; a new field needs a higher ENVIRON_REV and
// a matching check there.
void RndEnviron::Save(BinStream &s) {
    s << ENVIRON_REV;
    Orv::Object::Save(s);
    s << mLights;
    s << mAmbientColor << mFogStart << mFogEnd << mFogColor;
    s << mFogEnable << mAnimateFromPreset << mFadeOut;
    s << mFadeStart << mFadeEnd;
}

void RndEnviron::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > ENVIRON_REV) {
        TheDebug.Notify(MakeString("Can't load new Environ"));
        // Nothing past the revision number has been read at this point, and the environment keeps
        // the values it had.
        return;
    }
    if (rev >= 2) Orv::Object::Load(s);
    // Revisions below 3 carry a drawable record here. An environment has no use for it, but it
    // must be read past to reach the lights.
    if (rev < 3) RndDrawable::DumpLoad(s);
    s >> mLights;
    // A name that found nothing must not leave an empty entry for the back end to light with.
    mLights.remove(nullptr);
    s >> mAmbientColor >> mFogStart >> mFogEnd;
    // Revision 0 has an extra integer between the fog range and the fog colour, and stores the fog
    // flag as an integer rather than a bool.
    if (rev == 0) {
        int unused;
        s >> unused;
    }
    s >> mFogColor;
    if (rev > 0) {
        s >> mFogEnable;
    } else {
        int enable;
        s >> enable;
        mFogEnable = enable != 0;
    }
    if (rev >= 4) s >> mAnimateFromPreset;
    // Fields that an older record lacks keep their present values, which for a new environment are
    // the constructor's: no fade, range 0 to 1000.
    if (rev >= 5) s >> mFadeOut >> mFadeStart >> mFadeEnd;
}

void RndEnviron::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    // A merge stops after the base object's part, so this environment keeps its own lights,
    // colours and ranges.
    if (type == Orv::kCopyMerge) return;
    const RndEnviron *e = dynamic_cast<const RndEnviron *>(from);
    if (!e) return;
    // Copies the list and not the lights, so both environments then refer to the same light
    // objects.
    mLights = e->mLights;
    mFogColor = e->mFogColor;
    mFogStart = e->mFogStart;
    mFogEnd = e->mFogEnd;
    mFogEnable = e->mFogEnable;
    mFadeOut = e->mFadeOut;
    mFadeStart = e->mFadeStart;
    mFadeEnd = e->mFadeEnd;
    mAnimateFromPreset = e->mAnimateFromPreset;
    mAmbientColor = e->mAmbientColor;
}

DataNode RndEnviron::Handle(DataArray *msg, bool warn) {
    static Symbol remove_all_lights("remove_all_lights"), remove_light("remove_light");
    Symbol m = msg->Sym(1);
    if (m == remove_all_lights) {
        mLights.clear();
        return DataNode(0);
    }
    if (m == remove_light) {
        // An argument that is not a light casts to null, which RemoveLight ignores.
        RemoveLight(dynamic_cast<RndLight *>(msg->GetObj(2)));
        return DataNode(0);
    }
    // The base is asked with warn off, so the caller's choice to warn applies only at the last
    // step, once nobody has answered.
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndEnviron::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol lights("lights"), ambient_color("ambient_color"), fog_color("fog_color"), fog_start("fog_start"),
        fog_end("fog_end"), fade_start("fade_start"), fade_end("fade_end"), fog_enable("fog_enable"),
        fade_out("fade_out"), animate_from_preset("animate_from_preset");
    Symbol name = path->Sym(0);
    // The 1 passes on the path after the property name, letting a longer path reach inside the
    // value.
    if (name == lights) return PropSync(mLights, val, path, 1, op);
    if (name == ambient_color) return PropSync(mAmbientColor, val, path, 1, op);
    if (name == fog_color) return PropSync(mFogColor, val, path, 1, op);
    if (name == fog_start) return PropSync(mFogStart, val, path, 1, op);
    if (name == fog_end) return PropSync(mFogEnd, val, path, 1, op);
    if (name == fade_start) return PropSync(mFadeStart, val, path, 1, op);
    if (name == fade_end) return PropSync(mFadeEnd, val, path, 1, op);
    if (name == fog_enable) return PropSyncFlag(mFogEnable, val, path, 1, op);
    if (name == fade_out) return PropSyncFlag(mFadeOut, val, path, 1, op);
    if (name == animate_from_preset) return PropSyncFlag(mAnimateFromPreset, val, path, 1, op);
    return false;
}
