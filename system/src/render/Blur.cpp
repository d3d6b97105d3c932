// Motion trails: the history of world transforms and the fading copies drawn at them.
#include "render/Blur.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <cstring>

namespace {

// Compares exactly, with no tolerance, so the slightest movement counts as a new place. Indexing
// from the x members relies on x, y and z lying next to each other as floats.
bool SameXfm(const Transform &a, const Transform &b) {
    const float *x[] = {&a.m.x.x, &a.m.y.x, &a.m.z.x, &a.v.x};
    const float *y[] = {&b.m.x.x, &b.m.y.x, &b.m.z.x, &b.v.x};
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 3; k++)
            if (x[r][k] != y[r][k]) return false;
    return true;
}

} // namespace

// A countdown of 1 makes the first draw with a length and a material store its transform at once.
RndBlur::RndBlur() : mMesh(this), mText(this), mLength(0), mRate(1), mFalloff(1.0f), mCountdown(1) {}

void RndBlur::SetMesh(RndMesh *m) { mMesh = m; }
void RndBlur::SetText(RndText *t) { mText = t; }
RndMesh *RndBlur::Mesh() const { return mMesh; }
RndText *RndBlur::Text() const { return mText; }

// Emptying the history keeps it from being longer than the new length. A length of 0 turns the
// trail off.
void RndBlur::SetLength(int n) {
    mLength = n > 0 ? n : 0;
    mHistory.clear();
}

void RndBlur::SetRate(int n) {
    mRate = n > 1 ? n : 1;
    mHistory.clear();
}

void RndBlur::ListDrawChildren(std::list<RndDrawable *> &children) {
    if (mText) children.push_back(mText);
    if (mMesh) children.push_back(mMesh);
}

// Draws the object where it is, then moves that same object through the stored transforms, newest
// first, with its own material faded. Material and transform are borrowed for this and must be put
// back before returning.
void RndBlur::DrawShowing(DrawType type) {
    if (type != kDrawNormal) return;
    RndDrawable *draw = nullptr;
    RndTransformable *trans = nullptr;
    RndMat *mat = nullptr;
    // With both set, the text is the one drawn and trailed.
    if (RndText *t = mText) {
        draw = t;
        trans = t;
        mat = t->Mat();
    } else if (RndMesh *m = mMesh) {
        draw = m;
        trans = m;
        mat = m->Mat();
    }
    if (!draw) return;
    draw->Draw(kDrawNormal);
    // Without a material there is no alpha to fade, so neither copies nor history are handled.
    if (mLength == 0 || !mat) return;
    RndMat::ZMode zmode = mat->GetZMode();
    if (zmode != RndMat::kZModeDisable) mat->SetZMode(RndMat::kZModeTransparent);
    float alpha = mat->GetColor().a;
    Transform x = trans->WorldXfm();
    int c = --mCountdown;
    float step = alpha * mFalloff / (float)mLength;
    // The start value sinks a little each draw, so copies fade evenly instead of jumping when a
    // transform is stored. With alpha and falloff 1, length 4 and rate 2, step is 0.25: at c = 1
    // the copies have 0.875, 0.625, 0.375 and 0.125, at c = 0 they have 0.75, 0.5, 0.25 and 0.
    float a = alpha * mFalloff - (step / (float)mRate) * (float)(mRate - c);
    const Transform *prev = &x;
    for (const Transform &t : mHistory) {
        // A copy at the same place as the next newer one is left out, or a resting object would be
        // drawn over itself. It still uses up its step of opacity below.
        if (!SameXfm(t, *prev) && a != 0) {
            mat->SetAlpha(a);
            trans->SetWorldXfm(t);
            draw->Draw(kDrawNormal);
        }
        a -= step;
        prev = &t;
    }
    mat->SetAlpha(alpha);
    mat->SetZMode(zmode);
    trans->SetWorldXfm(x);
    if (c <= 0) {
        // mLength is above 0 here, so a history that has reached it is not empty and pop_back is
        // valid. Storing after the loop keeps the current place out of this draw's copies.
        if ((int)mHistory.size() >= mLength) mHistory.pop_back();
        mHistory.push_front(x);
        mCountdown = mRate;
    }
}

DataNode RndBlur::Handle(DataArray *msg, bool warn) {
    static Symbol set_length("set_length"), set_rate("set_rate"), set_falloff("set_falloff");
    Symbol m = msg->Sym(1);
    if (m == set_length) {
        SetLength(msg->Int(2));
        return DataNode(0);
    }
    if (m == set_rate) {
        SetRate(msg->Int(2));
        return DataNode(0);
    }
    if (m == set_falloff) {
        SetFalloff(msg->Float(2));
        return DataNode(0);
    }
    // The bases are asked with warn off, so a message that one of them does not know can still go
    // on to the next; the caller's flag counts at the end.
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndBlur::SyncProperty(DataArray *path, DataNode &val, PropOp op) { return RndDrawable::SyncProperty(path, val, op); }

void RndBlur::Save(BinStream &s) {
    s << BLUR_REV;
    Orv::Object::Save(s);
    RndDrawable::Save(s);
    // Load reads in this order. The text comes last because records before revision 2 end without
    // it.
    s << mMesh << mLength << mRate << mFalloff << mText;
}

void RndBlur::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > BLUR_REV) {
        TheDebug.Notify(MakeString("Can't load new Blur"));
        return;
    }
    // Parts a record is too old to have are skipped, and falloff and text then keep their present
    // values.
    if (rev >= 3) Orv::Object::Load(s);
    RndDrawable::Load(s);
    int length, rate;
    s >> mMesh >> length >> rate;
    if (rev >= 1) s >> mFalloff;
    if (rev >= 2) s >> mText;
    // A negative length would grow the history for ever; a rate of 0 divides.
    SetLength(length);
    SetRate(rate);
}

// The source's length and rate went through its setters, so they need no clamping here. The
// history is not taken over, since those transforms belong to the other object's movement.
void RndBlur::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndDrawable::Copy(from, type);
    const RndBlur *b = dynamic_cast<const RndBlur *>(from);
    if (!b) return;
    mMesh = b->mMesh;
    mText = b->mText;
    mLength = b->mLength;
    mRate = b->mRate;
    mFalloff = b->mFalloff;
    mHistory.clear();
}
