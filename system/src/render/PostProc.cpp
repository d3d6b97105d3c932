/*
 * Keeps the settings of a post-processing pass and folds five colour adjustments into one
 * transform. Writing an adjustment through SyncProperty rebuilds that transform from identity,
 * while its rows and biases can also be written directly and then last until the next rebuild.
 * Saving, loading and copying carry the transform next to the adjustment values and never
 * recompute it, so hand-set rows survive. A single static pointer, shared by all instances, marks
 * the current one.
 */
#include "render/PostProc.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncMath.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Tex.h"
#include "utl/BinStream.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <cmath>

// Not an owning pointer: Select sets it, and Deselect or the destructor of the current object
// clears it.
RndPostProc *RndPostProc::sCurrent = nullptr;

namespace {

const float kHalfPi = 1.5707964f;

// The next adjustment appended to the colour transform.
void Append(Transform &xfm, const Transform &a) { Multiply(xfm, a, xfm); }

// Each adjustment starts from this and fills in only the entries it changes.
Transform Identity() {
    Transform t;
    t.Reset();
    return t;
}

}

RndPostProc::RndPostProc()
    : mBloomThresholdRed(4), mBloomThresholdGreen(4), mBloomThresholdBlue(4), mBloomThresholdWhite(4),
      mBloomKernelMultiplier(1), mBloomScale(1), mBloomIntensity(0), mLuminanceMap(this), mHue(0), mSaturation(0),
      mLightness(0), mContrast(0), mBrightness(0), mDarkest(1), mReserved(1), mSecsRange(0.001f, 0.007f),
      mNoiseBaseScale(32, 24), mNoiseTopScale(1.35914f), mNoiseIntensity(0), mThreshold(1), mDuration(0),
      mEmulateFps(0) {
    // Identity is also what AdjustColorXfm yields while all five adjustments are 0, so the
    // transform and the values agree from the start.
    mColorXfm.Reset();
}

RndPostProc::~RndPostProc() {
    // Without this the static pointer would be left aimed at a destroyed object.
    if (sCurrent == this) sCurrent = nullptr;
}

// The reset matters because each step multiplies onto what is already there; running one twice
// applies it twice. The order matters too: scales and biases do not commute, so lightness before
// contrast differs from the reverse.
void RndPostProc::AdjustColorXfm() {
    mColorXfm.Reset();
    AdjustHue();
    AdjustSaturation();
    AdjustLightness();
    AdjustContrast();
    AdjustBrightness();
}

// Turns each channel into a mix of two neighbours, with cosine and sine as weights. Hue 60 gives t
// = pi/4, so ii and ji are both about 0.707 and ki is 0; at 120 the whole weight has moved to ji.
// The branches meet at their borders, and 180 and -180 give the same matrix.
void RndPostProc::AdjustHue() {
    Transform a = Identity();
    float h = mHue;
    if (h != 0) {
        float t = h > 120 ? (h - 120) / 120 * kHalfPi : h > 0 ? h / 120 * kHalfPi
                          : h >= -120 ? -h / 120 * kHalfPi : (-h - 120) / 120 * kHalfPi;
        float c = std::cos(t), s = std::sin(t);
        // Per channel i, the diagonal entry and the entries of the two other rows in column i.
        float ii, ji, ki;
        if (h > 120) {
            ii = 0, ji = c, ki = s;
        } else if (h > 0) {
            ii = c, ji = s, ki = 0;
        } else if (h >= -120) {
            ii = c, ji = 0, ki = s;
        } else {
            ii = 0, ji = s, ki = c;
        }
        for (int i = 0; i < 3; i++) {
            // The indices wrap round the three channels: for i = 2, j is 0 and k is 1.
            int j = (i + 1) % 3, k = (i + 2) % 3;
            a.m[i][i] = ii;
            a.m[j][i] = ji;
            a.m[k][i] = ki;
        }
    }
    Append(mColorXfm, a);
}

// Each row sums to d + 2 * o = 1, so greys stay as they are. Saturation 50 gives d = 1.5 and o =
// -0.25; at -100 all nine entries are about a third, which leaves the plain average of the
// channels.
void RndPostProc::AdjustSaturation() {
    Transform a = Identity();
    float v = mSaturation / 100;
    float d = v > 0 ? 1 + v : 1 + 0.66666663f * v;
    float o = (1 - d) * 0.5f;
    for (int i = 0; i < 3; i++) {
        a.m[i][i] = d;
        a.m[i][(i + 1) % 3] = o;
        a.m[i][(i + 2) % 3] = o;
    }
    Append(mColorXfm, a);
}

// Positive values blend towards white, negative ones scale towards black. At 25, d is 0.75 and the
// bias 0.25, so 0 becomes 0.25 and 1 stays 1; at -25 the scale is the same but there is no bias.
void RndPostProc::AdjustLightness() {
    Transform a = Identity();
    float v = mLightness / 100;
    float d = v >= 0 ? 1 - v : 1 + v;
    float bias = v >= 0 ? v : 0;
    for (int i = 0; i < 3; i++) {
        a.m[i][i] = d;
        a.v[i] = bias;
    }
    Append(mColorXfm, a);
}

// Scales around mid grey: the bias (1 - k) / 2 keeps 0.5 where it is. The factor just under 1
// keeps the divisor above zero at contrast 100, where k = 1 / 0.0078125 = 128; at -100, k falls to
// about 0.008.
void RndPostProc::AdjustContrast() {
    Transform a = Identity();
    float v = mContrast / 100;
    float k = v > 0 ? 1 / (1 - 0.9921875f * v) : 1 + 0.99212598f * v;
    for (int i = 0; i < 3; i++) {
        a.m[i][i] = k;
        a.v[i] = (1 - k) * 0.5f;
    }
    Append(mColorXfm, a);
}

void RndPostProc::AdjustBrightness() {
    Transform a = Identity();
    // This comes to mBrightness / 200: a brightness of 50 gives 0.75 - 0.5 = 0.25 added to each
    // channel.
    float bias = (mBrightness + 100) / 200 - 0.5f;
    for (int i = 0; i < 3; i++) a.v[i] = bias;
    Append(mColorXfm, a);
}

void RndPostProc::Save(BinStream &s) {
    s << POSTPROC_REV;
    Orv::Object::Save(s);
    s << mBloomThresholdRed << mBloomThresholdGreen << mBloomThresholdBlue << mBloomThresholdWhite;
    s << mBloomScale << mBloomIntensity << mBloomKernelMultiplier;
    s << mLuminanceMap;
    // The three select rows, then the biases: a transform's stream form.
    s << mColorXfm;
    s << mDarkest << mReserved << mSecsRange;
    s << mNoiseBaseScale << mNoiseTopScale << mNoiseIntensity;
    s << mHue << mSaturation << mLightness << mContrast << mBrightness;
    s << mThreshold << mDuration;
    s << mEmulateFps;
}

// The fields are in the order Save writes them. An older record stops early and the remaining
// fields keep their values: revision 6 sets the bloom values and the luminance map and nothing
// more.
void RndPostProc::LoadRev(BinStream &s, int rev) {
    if (rev >= 5) {
        s >> mBloomThresholdRed >> mBloomThresholdGreen >> mBloomThresholdBlue >> mBloomThresholdWhite;
        s >> mBloomScale >> mBloomIntensity >> mBloomKernelMultiplier;
    }
    if (rev >= 6) s >> mLuminanceMap;
    if (rev >= 7) {
        // Taken as stored, with no rebuild from the adjustments read below, since its rows may
        // have been set by hand.
        s >> mColorXfm;
        s >> mDarkest >> mReserved >> mSecsRange;
        s >> mNoiseBaseScale >> mNoiseTopScale >> mNoiseIntensity;
        s >> mHue >> mSaturation >> mLightness >> mContrast >> mBrightness;
    }
    if (rev >= 8) {
        s >> mThreshold >> mDuration;
        s >> mEmulateFps;
    }
}

void RndPostProc::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > POSTPROC_REV) {
        TheDebug.Notify(MakeString("Can't load new RndPostProc"));
        return;
    }
    Orv::Object::Load(s);
    LoadRev(s, rev);
}

void RndPostProc::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const RndPostProc *p = dynamic_cast<const RndPostProc *>(from);
    if (!p) return;
    mBloomThresholdRed = p->mBloomThresholdRed;
    mBloomThresholdGreen = p->mBloomThresholdGreen;
    mBloomThresholdBlue = p->mBloomThresholdBlue;
    mBloomThresholdWhite = p->mBloomThresholdWhite;
    mBloomKernelMultiplier = p->mBloomKernelMultiplier;
    mBloomScale = p->mBloomScale;
    mBloomIntensity = p->mBloomIntensity;
    mLuminanceMap = p->mLuminanceMap;
    mHue = p->mHue;
    mSaturation = p->mSaturation;
    mLightness = p->mLightness;
    mContrast = p->mContrast;
    mBrightness = p->mBrightness;
    // Copied rather than rebuilt, for the same reason as in LoadRev.
    mColorXfm = p->mColorXfm;
    mDarkest = p->mDarkest;
    mReserved = p->mReserved;
    mSecsRange = p->mSecsRange;
    mNoiseBaseScale = p->mNoiseBaseScale;
    mNoiseTopScale = p->mNoiseTopScale;
    mNoiseIntensity = p->mNoiseIntensity;
    mThreshold = p->mThreshold;
    mDuration = p->mDuration;
    mEmulateFps = p->mEmulateFps;
}

DataNode RndPostProc::Handle(DataArray *msg, bool warn) {
    static Symbol select("select"), deselect("deselect");
    // The base goes first, so if it handles a select or deselect message the built-in action below
    // does not run.
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    Symbol m = msg->Sym(1);
    if (m == select) {
        Select();
        return DataNode(0);
    }
    if (m == deselect) {
        Deselect();
        return DataNode(0);
    }
    return UnhandledMsg(msg, warn);
}

bool RndPostProc::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    struct FloatProp {
        const char *name;
        float RndPostProc::*field;
        // Set for the five values the colour transform is built from.
        bool adjusts;
    };
    static const FloatProp kFloats[] = {
        {"bloom_threshold_red", &RndPostProc::mBloomThresholdRed, false},
        {"bloom_threshold_green", &RndPostProc::mBloomThresholdGreen, false},
        {"bloom_threshold_blue", &RndPostProc::mBloomThresholdBlue, false},
        {"bloom_threshold_white", &RndPostProc::mBloomThresholdWhite, false},
        {"bloom_kernel_multiplier", &RndPostProc::mBloomKernelMultiplier, false},
        {"bloom_scale", &RndPostProc::mBloomScale, false},
        {"bloom_intensity", &RndPostProc::mBloomIntensity, false},
        {"hue", &RndPostProc::mHue, true},
        {"saturation", &RndPostProc::mSaturation, true},
        {"lightness", &RndPostProc::mLightness, true},
        {"contrast", &RndPostProc::mContrast, true},
        {"brightness", &RndPostProc::mBrightness, true},
        {"darkest", &RndPostProc::mDarkest, false},
        {"noise_top_scale", &RndPostProc::mNoiseTopScale, false},
        {"noise_intensity", &RndPostProc::mNoiseIntensity, false},
        {"threshold", &RndPostProc::mThreshold, false},
        {"duration", &RndPostProc::mDuration, false},
        {"emulate_fps", &RndPostProc::mEmulateFps, false},
    };
    static Symbol luminance_map("luminance_map"), red_select("red_select"), grn_select("grn_select"),
        blu_select("blu_select"), red_bias("red_bias"), grn_bias("grn_bias"), blu_bias("blu_bias"),
        secs_range("secs_range"), noise_base_scale("noise_base_scale");
    Symbol name = path->Sym(0);
    for (const FloatProp &p : kFloats) {
        if (name != Symbol(p.name)) continue;
        bool ok = PropSync(this->*p.field, val, path, 1, op);
        // Reading a value or its size changes nothing, so only the other operations rebuild. The
        // rebuild discards rows and biases written directly through the properties below.
        if (p.adjusts && op != kPropGet && op != kPropSize) AdjustColorXfm();
        return ok;
    }
    if (name == luminance_map) return PropSync(mLuminanceMap, val, path, 1, op);
    // The rows and biases are written into the transform itself and leave the adjustment values
    // alone.
    if (name == red_select) return PropSync(mColorXfm.m.x, val, path, 1, op);
    if (name == grn_select) return PropSync(mColorXfm.m.y, val, path, 1, op);
    if (name == blu_select) return PropSync(mColorXfm.m.z, val, path, 1, op);
    if (name == red_bias) return PropSync(mColorXfm.v.x, val, path, 1, op);
    if (name == grn_bias) return PropSync(mColorXfm.v.y, val, path, 1, op);
    if (name == blu_bias) return PropSync(mColorXfm.v.z, val, path, 1, op);
    if (name == secs_range) return PropSync(mSecsRange, val, path, 1, op);
    if (name == noise_base_scale) return PropSync(mNoiseBaseScale, val, path, 1, op);
    return false;
}
