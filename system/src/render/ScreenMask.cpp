// Screen masks and the old shader record.
#include "render/ScreenMask.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncMath.h"
#include "obj/PropSyncRefs.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Rnd.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/Str.h"

namespace {
// The warning is given once while it repeats.
String gLastNotify;
}

// Starts as opaque white over the whole target, since mRect holds fractions and not pixels.
RndScreenMask::RndScreenMask() : mMat(this), mColor(1, 1, 1, 1), mRect(0, 0, 1, 1), mUseCamRect(false) {}

void RndScreenMask::SetMat(RndMat *mat) { mMat = mat; }
RndMat *RndScreenMask::GetMat() const { return mMat; }

// Draws in one of two ways. With no render texture and mUseCamRect off, the rectangle is scaled by
// the screen size under the default camera. Otherwise it is placed inside the current camera's
// screen rectangle.
void RndScreenMask::DrawShowing(DrawType type) {
    if (type != kDrawNormal) return;
    RndCam *cam = RndCam::sCurrent;
    RndTex *tex = cam ? cam->TargetTex() : nullptr;
    float w = tex ? (float)tex->Width() : (float)TheRnd->ScreenWidth();
    float h = tex ? (float)tex->Height() : (float)TheRnd->ScreenHeight();
    if (!mUseCamRect && tex) {
        const Orv::Rect &r = cam->ScreenRect();
        if (r.x != 0 || r.y != 0 || r.w != 1 || r.h != 1) {
            const char *text = MakeString("%s: Overriding camera screen_rect not supported with render texture", Name());
            // The text includes the mask's name, so a second mask with the same problem still gets
            // its own notice.
            if (gLastNotify != text) {
                gLastNotify = text;
                TheDebug.Notify(text);
            }
        }
    }
    // On a 640x480 screen, an mRect of (0.25, 0.5, 0.5, 0.25) becomes x 160, y 240, width 320,
    // height 120.
    if (!mUseCamRect && !tex) {
        RndCam *def = TheRnd->DefaultCam();
        if (def) def->Select();
        TheRnd->DrawRect(Orv::Rect(mRect.x * w, mRect.y * h, mRect.w * w, mRect.h * h), mColor, mMat, nullptr, nullptr);
        // Selecting the default camera replaced the current one, so the earlier state is put back
        // for whatever draws next, including the state of having no camera.
        if (cam) cam->Select();
        else RndCam::sCurrent = nullptr;
        return;
    }
    // Without a camera the full rectangle stands in, which leaves mRect unchanged. With a camera
    // on the right half (0.5, 0, 0.5, 1) of 640x480, an mRect of (0.5, 0, 0.5, 1) gives x (0.5 +
    // 0.25) * 640 = 480 and width 160.
    Orv::Rect c = cam ? cam->ScreenRect() : Orv::Rect(0, 0, 1, 1);
    TheRnd->DrawRect(Orv::Rect((c.x + mRect.x * c.w) * w, (c.y + mRect.y * c.h) * h, mRect.w * c.w * w, mRect.h * c.h * h),
                     mColor, mMat, nullptr, nullptr);
}

DataNode RndScreenMask::Handle(DataArray *msg, bool warn) {
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndScreenMask::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol mat("mat"), color("color"), alpha("alpha"), screen_rect("screen_rect"), use_cam_rect("use_cam_rect");
    Symbol name = path->Sym(0);
    if (name == mat) return PropSync(mMat, val, path, 1, op);
    if (name == color) {
        // As a material's: red, green and blue packed as 0xBBGGRR; alpha apart.
        if (op == kPropGet) {
            // Clamps before packing, so a channel outside 0 to 1 cannot spill into its neighbour.
            // The fraction is cut off: (1, 0.5, 0) packs as 0x007FFF, with 0.5 giving 127.
            auto byte = [](float f) { return f <= 0 ? 0 : f >= 1 ? 255 : (int)(f * 255); };
            val = DataNode(byte(mColor.r) | byte(mColor.g) << 8 | byte(mColor.b) << 16);
        } else {
            int packed = val.Int();
            mColor.r = (packed & 0xFF) / 255.0f;
            mColor.g = ((packed >> 8) & 0xFF) / 255.0f;
            mColor.b = ((packed >> 16) & 0xFF) / 255.0f;
        }
        return true;
    }
    if (name == alpha) return PropSync(mColor.a, val, path, 1, op);
    if (name == screen_rect) return PropSync(mRect, val, path, 1, op);
    if (name == use_cam_rect) {
        // Synced through an int, so that any nonzero value written counts as true.
        int b = mUseCamRect;
        bool ok = PropSync(b, val, path, 1, op);
        mUseCamRect = b != 0;
        return ok;
    }
    return RndDrawable::SyncProperty(path, val, op);
}

// The order here must match Load. A new field goes at the end, with a higher SCREENMASK_REV and a
// revision test in Load.
void RndScreenMask::Save(BinStream &s) {
    s << SCREENMASK_REV;
    Orv::Object::Save(s);
    RndDrawable::Save(s);
    s << mMat << mColor << mRect.x << mRect.y << mRect.w << mRect.h << (unsigned char)mUseCamRect;
}

void RndScreenMask::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > SCREENMASK_REV) {
        TheDebug.Notify(MakeString("Can't load new ScreenMask"));
        return;
    }
    Orv::Object::Load(s);
    RndDrawable::Load(s);
    s >> mMat >> mColor;
    // Older records stop early: revision 0 ends after the colour and revision 1 after the
    // rectangle. Fields not in the record keep the values they had.
    if (rev >= 1) s >> mRect.x >> mRect.y >> mRect.w >> mRect.h;
    if (rev >= 2) {
        unsigned char b;
        s >> b;
        mUseCamRect = b != 0;
    }
}

void RndScreenMask::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndDrawable::Copy(from, type);
    const RndScreenMask *m = dynamic_cast<const RndScreenMask *>(from);
    // A source of another class passes on only what the base classes copied.
    if (!m) return;
    mMat = m->mMat;
    mColor = m->mColor;
    mRect = m->mRect;
    mUseCamRect = m->mUseCamRect;
}

DataNode RndShader::Handle(DataArray *msg, bool warn) { return UnhandledMsg(msg, warn); }

void RndShader::PostLoad(BinStream &s) {
    RndMat *mat = LookupOrCreateMat(Name(), Dir());
    if (mat) {
        mat->LoadShader(s);
    } else {
        // No place for the material: the record is still read, so the file stays in step.
        RndMat scratch;
        scratch.LoadShader(s);
    }
    // Must stay the last statement, since Name() and Dir() above still need the object.
    delete this;
}
