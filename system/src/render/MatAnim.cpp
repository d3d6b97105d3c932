/*
 * Plays key tracks onto a material and records the material's present state back into them.
 * Playing and recording both reach the tracks through Owner(), so several animations can share one
 * set while each drives its own material. SetFrame samples the tracks and writes through the
 * material's setters, which mark it for the back end. Replace and Copy keep the sharing link aimed
 * at the animation that holds the tracks. Load also converts early records, whose later stages may
 * be split off into animations of their own.
 */
#include "render/MatAnim.h"
#include "math/Rot.h"
#include "obj/LoadMgr.h"
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include <algorithm>

RndMatAnim::TexKeys &RndMatAnim::TexKeys::operator=(const TexKeys &from) {
    // Without this test the clear below would empty the source as well.
    if (&from == this) return *this;
    clear();
    reserve(from.size());
    for (const Key<TexPtr> &k : from) push_back(Key<TexPtr>(TexPtr(mOwner, k.value.Ptr()), k.frame));
    return *this;
}

int RndMatAnim::TexKeys::Add(RndTex *tex, float frame, bool replace) {
    return Keys<TexPtr, RndTex *>::Add(TexPtr(mOwner, tex), frame, replace);
}

BinStream &operator>>(BinStream &s, RndMatAnim::TexKeys &keys) {
    int count = 0;
    s >> count;
    // A failed or negative count is read as an empty track.
    if (s.Fail() || count < 0) count = 0;
    keys.clear();
    // Each key takes at least its name's length and its frame.
    int room = StreamReadLimit(s) / 8;
    // The reservation is bounded by what the stream can still hold, so a damaged count cannot ask
    // for a huge block: with a limit of 80 there is room for 10 keys, whatever the count says.
    keys.reserve(count < room ? count : room);
    for (int i = 0; i < count && !s.Fail(); i++) {
        RndMatAnim::TexPtr tex(keys.Owner(), nullptr);
        float frame = 0;
        s >> tex >> frame;
        // A key cut short by the end of the stream is dropped, and the whole ones before it stay.
        if (s.Fail()) break;
        keys.push_back(Key<RndMatAnim::TexPtr>(tex, frame));
    }
    return s;
}

RndMatAnim::RndMatAnim() : mMat(this), mKeysOwner(this, this), mTexKeys(this) {}

RndMatAnim::~RndMatAnim() {}

Orv::Object *RndMatAnim::AnimTarget() {
    RndMat *mat = mMat;
    return mat;
}

// The frame is remembered even with no material to drive. The blend weighs the sampled value
// against what the material holds now: 0 keeps the present value, 1 takes the key's, and 0.25 from
// 2 towards 6 gives 3. The texture track does not use it.
void RndMatAnim::SetFrame(float frame, float blend) {
    mFrame = frame;
    RndMat *mat = mMat;
    if (!mat) return;
    RndMatAnim *o = Owner();
    Transform t = mat->TexXfm();
    Vector3 v;
    if (o->mTransKeys.At(frame, v)) {
        if (blend == 1) {
            t.v = v;
        } else if (blend != 0) {
            t.v += (v - t.v) * blend;
        }
    }
    Vector3 scale;
    // The present scale has to be taken here, before MakeRotMatrix overwrites the rows it is
    // measured from.
    MakeScale(t.m, scale);
    if (!o->mRotKeys.empty()) {
        o->mRotKeys.At(frame, v);
        if (blend != 1) {
            Vector3 now;
            if (o->mScaleKeys.empty()) {
                MakeEuler(t.m, now);
            } else {
                MakeEulerScale(t.m, now, scale);
            }
            v = now + (v - now) * blend;
        }
        MakeRotMatrix(v, t.m);
    }
    if (!o->mScaleKeys.empty()) {
        Vector3 s;
        o->mScaleKeys.At(frame, s);
        if (blend != 1) s = scale + (s - scale) * blend;
        // Without a rotation track the rows still carry the scale they had: it is replaced, not
        // multiplied again at every frame.
        if (o->mRotKeys.empty()) {
            for (int i = 0; i < 3; i++) {
                // With a row scale of 2 and a key of 3, the row is multiplied by 0.5 and then by
                // 3, ending at 3 and not 6. A row of zero scale is skipped to avoid dividing by
                // zero.
                if (scale[i] != 0) t.m[i] *= 1 / scale[i];
            }
        }
        t.m.x *= s.x;
        t.m.y *= s.y;
        t.m.z *= s.z;
    }
    // With no transform track the material's transform is not set again, which would mark it dirty
    // at every frame for nothing.
    if (!o->mTransKeys.empty() || !o->mRotKeys.empty() || !o->mScaleKeys.empty()) mat->SetTexXfm(t);
    RndTex *tex;
    if (o->mTexKeys.At(frame, tex)) mat->SetDiffuseTex(tex);
    Orv::Color c;
    if (o->mColorKeys.At(frame, c)) {
        if (blend != 1) {
            const Orv::Color &now = mat->GetColor();
            // Alpha is passed along unblended because SetColor ignores it; the alpha track below
            // has its own blend.
            c.Set(now.r + (c.r - now.r) * blend, now.g + (c.g - now.g) * blend, now.b + (c.b - now.b) * blend, c.a);
        }
        mat->SetColor(c);
    }
    float a;
    if (o->mAlphaKeys.At(frame, a)) {
        if (blend != 1) a = mat->GetColor().a + (a - mat->GetColor().a) * blend;
        mat->SetAlpha(a);
    }
}

// The last key over all six tracks of the keys owner, so animations that share tracks end
// together.
float RndMatAnim::EndFrame() {
    RndMatAnim *o = Owner();
    return std::max({o->mColorKeys.LastFrame(), o->mAlphaKeys.LastFrame(), o->mTransKeys.LastFrame(),
                     o->mScaleKeys.LastFrame(), o->mRotKeys.LastFrame(), o->mTexKeys.LastFrame()});
}

// Takes the material's transform apart into the translation, angles and scale that SetFrame puts
// together again. The keys go to the owner's tracks, so every animation sharing them gets the new
// key. With replace on, keying the same frame twice overwrites the first key.
void RndMatAnim::SetKey(float frame) {
    RndMat *mat = mMat;
    if (!mat) return;
    RndMatAnim *o = Owner();
    const Transform &t = mat->TexXfm();
    Vector3 euler, scale;
    MakeEulerScale(t.m, euler, scale);
    o->mTransKeys.Add(t.v, frame, true);
    o->mRotKeys.Add(euler, frame, true);
    o->mScaleKeys.Add(scale, frame, true);
    o->mTexKeys.Add(mat->DiffuseTex(), frame, true);
    o->mColorKeys.Add(mat->GetColor(), frame, true);
    o->mAlphaKeys.Add(mat->GetColor().a, frame, true);
}

// Acts only when the object replaced is the keys owner. The link goes to the new animation's own
// keys owner, not to the animation itself, so it does not point at one that merely borrows its
// tracks. Null or an object of another class brings this animation back to its own tracks.
void RndMatAnim::Replace(Orv::Object *from, Orv::Object *to) {
    if (from != mKeysOwner.Target()) return;
    RndMatAnim *other = dynamic_cast<RndMatAnim *>(to);
    SetKeysOwner(other ? other->KeysOwner() : nullptr);
}

DataNode RndMatAnim::Handle(DataArray *msg, bool warn) {
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndMatAnim::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndAnimatable::SyncProperty(path, val, op);
}

void RndMatAnim::Save(BinStream &s) {
    s << MATANIM_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    s << mMat << mKeysOwner << mColorKeys << mAlphaKeys << mTransKeys << mScaleKeys << mRotKeys << mTexKeys;
}

// Revision 0 reads no tracks, revision 1 the three transform tracks, and later ones the texture
// track too.
void RndMatAnim::LoadStage(BinStream &s, int rev) {
    if (rev < 2) TheDebug.Notify(MakeString("Can't convert old MatAnim stages"));
    if (rev >= 1) s >> mTransKeys >> mScaleKeys >> mRotKeys;
    if (rev >= 2) s >> mTexKeys;
}

// The first records kept stages: the first is this animation's; a later one, once this one
// has keys, goes to an animation of its own on the material made for that stage.
void RndMatAnim::LoadStages(BinStream &s, int rev) {
    int n = ReadCount(s);
    if (n == 0) return;
    LoadStage(s, rev);
    RndMatAnim *into = this;
    String base(FileGetBase(Name() ? Name() : ""));
    RndMat *mat = mMat;
    String matBase(FileGetBase(mat && mat->Name() ? mat->Name() : ""));
    for (int k = 1; k < n && !s.Fail(); k++) {
        // An end frame of 0 stands for having no keys yet. While that holds, no split has been
        // made, so the next stage is read into this animation.
        if (EndFrame() != 0) {
            RndMatAnim *split = nullptr;
            const char *name = MakeString("%s_%d.mnm", base.c_str(), k);
            // The same base and number that the material's loader uses for its stages, so stage 1
            // of wall.mat finds wall_1.mat here.
            RndMat *stageMat = Dir() ? LookupOrCreateMat(MakeString("%s_%d", matBase.c_str(), k), Dir()) : nullptr;
            if (stageMat && !Dir()->FindObject(name, false)) split = Orv::Object::New<RndMatAnim>();
            if (split) {
                TheDebug.Notify(MakeString("Splitting out %s from %s", name, PathName(this)));
                split->SetName(name, Dir());
                split->SetMat(stageMat);
                into = split;
            } else {
                // Nowhere to keep it: read and dropped.
                TheDebug.Notify(MakeString("%s: stage %d of %s dropped", PathName(this), k, name));
                // The stage must still be consumed, since the fields after the stages follow
                // directly in the stream.
                RndMatAnim scratch;
                scratch.LoadStage(s, rev);
                continue;
            }
        }
        into->LoadStage(s, rev);
    }
}

void RndMatAnim::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > MATANIM_REV) {
        TheDebug.Notify(MakeString("Can't load new MatAnim"));
        return;
    }
    if (rev >= 6) Orv::Object::Load(s);
    RndAnimatable::Load(s);
    s >> mMat;
    if (rev < 7) LoadStages(s, rev);
    s >> mKeysOwner;
    // Records without a keys owner play their own tracks.
    if (!mKeysOwner) mKeysOwner = this;
    if (rev >= 2) {
        // Revisions 2 to 4 hold further colour tracks around the one still used. Revision 2 reads
        // a, b, the main track and one to drop; revision 4 reads only a and the main one. If the
        // main track is empty, a takes its place, or b when a is empty too.
        Keys<Orv::Color, Orv::Color> a, b, dropped;
        if (rev < 5) s >> a;
        if (rev < 3) s >> b;
        s >> mColorKeys;
        if (rev < 4) s >> dropped;
        s >> mAlphaKeys;
        if (rev < 5 && mColorKeys.empty()) mColorKeys = a.empty() ? b : a;
    }
    if (rev >= 7) s >> mTransKeys >> mScaleKeys >> mRotKeys >> mTexKeys;
}

void RndMatAnim::CopyTracks(const RndMatAnim *from) {
    mColorKeys = from->mColorKeys;
    mAlphaKeys = from->mAlphaKeys;
    mTransKeys = from->mTransKeys;
    mScaleKeys = from->mScaleKeys;
    mRotKeys = from->mRotKeys;
    // Goes through TexKeys' own assignment, which registers the texture references to this
    // animation instead of the source.
    mTexKeys = from->mTexKeys;
}

void RndMatAnim::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndMatAnim *a = dynamic_cast<const RndMatAnim *>(from);
    ORV_ASSERT_MSG(a, "m");
    if (!a) return;
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    mMat = a->mMat;
    // Resolves a source that borrows its tracks to the animation that holds them.
    const RndMatAnim *owner = a->mKeysOwner ? a->mKeysOwner.Ptr() : a;
    // An instance shares the tracks. A merge shares them only if the source was itself sharing;
    // otherwise they are copied below.
    if (type == Orv::kCopyInstance || (type == Orv::kCopyMerge && owner != a)) {
        SetKeysOwner(const_cast<RndMatAnim *>(owner));
        return;
    }
    // The source plays this animation's tracks, so there is nothing to copy.
    if (owner == this) return;
    mKeysOwner = this;
    CopyTracks(owner);
}
