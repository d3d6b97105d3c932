// Lens flares: the fade, the distance dim, the facing size, the tint and the rectangle.
#include "render/Flare.h"
#include "math/Trig.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Mat.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

// Draws a flare as one screen rectangle whose brightness follows a step counter. DrawFlare moves
// mStep one up or down a call, projects the world position through the current camera, writes
// colour and texture turn into the material and then draws with it. SetSteps and Load keep mSteps
// at 1 or more. The step is neither saved nor copied, so it belongs to the running flare alone.
RndFlare::RndFlare()
    : mDisabled(false), mVisible(false), mSize(0.1f, 0.1f), mMat(this), mRange(0, 0), mSteps(1), mStep(0) {}

RndFlare::~RndFlare() {
    if (TheRnd) TheRnd->RemovePointTest(this);
}

RndMat *RndFlare::Mat() const { return mMat; }

void RndFlare::SetMat(RndMat *mat) { mMat = mat; }

void RndFlare::DrawShowing(DrawType type) {
    if (type == kDrawNormal) DrawFlare(true);
}

void RndFlare::SetSteps(int n) {
    int steps = n > 1 ? n : 1;
    // The ratio needs the old count, so mSteps is set last. Step 2 of 4 becomes step 4 when the
    // count is set to 8.
    if (mStep == mSteps) mStep = steps;
    else mStep *= steps / mSteps;
    mSteps = steps;
}

void RndFlare::DrawFlare(bool test) {
    const Vector3 &pos = WorldXfm().v;
    if (test) TheRnd->TestPoint(pos, this);
    RndCam *cam = RndCam::sCurrent;
    // Without a camera there is nothing to see the point through.
    bool visible = cam && (!test || (mVisible && !mDisabled));
    mStep += visible ? 1 : -1;
    if (mStep < 0) mStep = 0;
    if (mStep > mSteps) mStep = mSteps;
    // The step has already moved by now, so a flare goes on fading out while there is no camera.
    if (mStep == 0 || !cam) return;
    Vector2 screen;
    float depth = cam->WorldToScreen(pos, screen);
    // A point at or behind the camera drops the fade at once, and the flare fades in from 0 when
    // it comes back in front.
    if (depth <= 0) {
        mStep = 0;
        return;
    }
    if (RndMat *mat = mMat) {
        float t = 1;
        // Full brightness is at mRange.x and none at mRange.y. With a range of 10 to 50, depth 30
        // gives 0.5 and depth 5 gives 1.125, held to 1. Equal ends turn the dimming off and would
        // divide by zero.
        if (mRange.x != mRange.y) {
            t = (depth - mRange.y) / (mRange.x - mRange.y);
            t = t < 0 ? 0 : t > 1 ? 1 : t;
        }
        float g = t * (float)mStep / (float)mSteps;
        Orv::Color k(g, g, g, 1);
        if (mat->UseEnviron() && RndEnviron::sCurrent) {
            const Orv::Color &amb = RndEnviron::sCurrent->AmbientColor();
            k = Orv::Color(k.r * amb.r, k.g * amb.g, k.b * amb.b, k.a * amb.a);
        }
        mat->SetColor(k);
        if (mat->TexGen() == 1) {
            float a = screen.x - 0.5f;
            float c = Cosine(a), s = Sine(a);
            // Starting from the material's own transform keeps its translation; the three rows set
            // below replace the rest. The angle is 0 at the middle of the screen.
            Transform xfm = mat->TexXfm();
            xfm.m.x.Set(c, s, 0);
            xfm.m.y.Set(-s, c, 0);
            xfm.m.z.Set(0, 0, 1);
            mat->SetTexXfm(xfm);
        }
    }
    float size = mSize.x;
    if (mSize.x != mSize.y) {
        // With unit axes this is 1 when the flare's y axis points against the camera's and 0 from
        // sideways on. Sizes 0.1 and 0.3 at 0.5 give 0.2.
        float f = -Dot(cam->WorldXfm().m.y, WorldXfm().m.y);
        if (f < 0) f = 0;
        size = mSize.x + (mSize.y - mSize.x) * f;
    }
    float w = (float)TheRnd->ScreenWidth(), h = (float)TheRnd->ScreenHeight();
    float rw = size * w;
    // Size is a fraction of the screen width. At 640 by 480 with a ratio of 0.75, size 0.1 gives
    // 64 by 64 pixels.
    float rh = rw * h / w / TheRnd->YRatio();
    TheRnd->DrawRect(Orv::Rect(screen.x * w - rw / 2, screen.y * h - rh / 2, rw, rh), Orv::Color(1, 1, 1, 1), mMat,
                     nullptr, nullptr);
}

DataNode RndFlare::Handle(DataArray *msg, bool warn) {
    static Symbol set_steps("set_steps");
    if (msg->Sym(1) == set_steps) {
        SetSteps(msg->Int(2));
        return DataNode(0);
    }
    DataNode r = RndTransformable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndFlare::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndTransformable::SyncProperty(path, val, op) || RndDrawable::SyncProperty(path, val, op);
}

void RndFlare::Save(BinStream &s) {
    s << FLARE_REV;
    Orv::Object::Save(s);
    RndTransformable::Save(s);
    RndDrawable::Save(s);
    s << mMat << mSize << mRange << mSteps;
}

void RndFlare::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > FLARE_REV) {
        TheDebug.Notify(MakeString("Can't load new Flare"));
        return;
    }
    if (rev >= 4) Orv::Object::Load(s);
    RndTransformable::Load(s);
    RndDrawable::Load(s);
    if (rev >= 1) s >> mMat;
    // One size fills both ends, which switches off the growth by facing.
    if (rev < 3) {
        float size;
        s >> size;
        mSize.Set(size, size);
    } else {
        s >> mSize;
    }
    if (rev >= 2) {
        int steps;
        s >> mRange >> steps;
        // The fade divides by it.
        mSteps = steps < 1 ? 1 : steps;
    }
}

void RndFlare::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndFlare *f = dynamic_cast<const RndFlare *>(from);
    ORV_ASSERT(f);
    Orv::Object::Copy(from, type);
    RndTransformable::Copy(from, type);
    RndDrawable::Copy(from, type);
    if (!f) return;
    mSize = f->mSize;
    mMat = f->mMat;
    mVisible = f->mVisible;
    mRange = f->mRange;
    mSteps = f->mSteps;
}
