// Particle systems as scene objects: their record of every revision, copies, messages.
#include "render/Part.h"
#include "obj/LoadMgr.h"
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/File.h"
#include "utl/MakeString.h"

namespace {

// Colours of script messages: an array of four floats.
Orv::Color ArrayColor(DataArray *a) { return Orv::Color(a->Float(0), a->Float(1), a->Float(2), a->Float(3)); }

// Red sits in the low byte, green in the next and blue in the third; higher bits are ignored and
// alpha comes separately. 0x0080FF gives red 255/255 = 1, green 128/255 = about 0.5 and blue 0.
Orv::Color PackedColor(int packed, float alpha) {
    return Orv::Color((packed & 0xFF) / 255.0f, ((packed >> 8) & 0xFF) / 255.0f, ((packed >> 16) & 0xFF) / 255.0f,
                      alpha);
}

}

// Writes the newest layout only, so the order here has to match the path Load takes for PART_REV.
// A field added here needs a higher revision and a matching test there.
void RndParticleSys::Save(BinStream &s) {
    s << PART_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    RndTransformable::Save(s);
    RndDrawable::Save(s);
    s << mLife << mPosLow << mPosHigh << mSpeed << mPitch << mYaw << mEmitRate << mStartSize << mDeltaSize;
    s << mStartColorLow << mStartColorHigh << mEndColorLow << mEndColorHigh;
    s << mBounce << mForce << mMat;
    s << (int)mType << mGrowRatio << mShrinkRatio << mMidColorRatio << mMidColorLow << mMidColorHigh;
    // The pool size follows the type in the record, because Load hands both to SetPool together.
    s << MaxParticles();
    s << mBubblePeriod << mBubbleSize << (unsigned char)mBubble;
    s << mRelativeMotion << mRelativeParent;
    s << mMesh;
    s << (unsigned char)mPreserveParticles;
    if (mPreserveParticles) {
        // LoadParticles reads exactly this many entries, so the count has to agree with the length
        // of the active list. Velocities, bubble state and frames are not written.
        s << CalcActive();
        for (RndParticle *p = mActiveParticles; p; p = p->next) s << p->pos << p->col << p->size;
    }
}

// Stands in for the mBounce reference that records from revision 26 on carry. A plane stored by an
// older record becomes a transform placed on it, with the z axis along the normal.
void RndParticleSys::LoadOldBounce(BinStream &s, int rev) {
    if (rev < 2) {
        int n;
        s >> n;
        // A plane takes four floats, 16 bytes, so a negative count or one above a sixteenth of the
        // read limit is refused before the loop.
        if (n < 0 || n > StreamReadLimit(s) / 16) {
            ORV_FAIL("%s: %d bounce planes is beyond the record", PathName(this), n);
            return;
        }
        // These planes are read and dropped, which leaves the stream at the next field.
        for (int i = 0; i < n * 4; i++) {
            float unused;
            s >> unused;
        }
        return;
    }
    unsigned char on;
    s >> on;
    Vector3 n;
    float d;
    // The plane is the set of points p with Dot(n, p) + d = 0. Before revision 12 it is stored as
    // a point and a normal: point (0, 0, 3) and normal (0, 0, 2) make d = -6.
    if (rev >= 12) {
        s >> n.x >> n.y >> n.z >> d;
    } else {
        Vector3 point;
        s >> point >> n;
        d = -Dot(n, point);
    }
    // Tested only after the plane has been read, since its bytes are in the record even when the
    // flag is off.
    if (!on) return;
    // Edit mode is forced on for the lookup and creation alone. The earlier value is put back
    // before the null test below can return.
    bool edit = TheLoadMgr.EditMode();
    TheLoadMgr.SetEditMode(true);
    // The name is built from this object's own, so a transform already in the directory under it
    // is reused instead of a second one being made.
    const char *name = MakeString("%s_bounce.trans", FileGetBase(Name() ? Name() : ""));
    ObjectDir *dir = Dir();
    RndTransformable *t = dir ? dir->Find<RndTransformable>(name) : nullptr;
    if (!t) {
        t = dynamic_cast<RndTransformable *>(Orv::Object::NewObject(RndTransformable::StaticClassName()));
        ORV_ASSERT(t);
        // The lookup above asked for transforms only, so an object of another class may still hold
        // the name; the new transform then stays unnamed.
        if (t && dir && !dir->FindObject(name, false)) t->SetName(name, dir);
    }
    TheLoadMgr.SetEditMode(edit);
    if (!t) return;
    Transform xfm;
    // The normal need not have unit length, so the plane's point nearest the origin is n * (-d /
    // len2). With n = (0, 0, 2) and d = -6 that is 6 / 4 = 1.5 times n, the point (0, 0, 3).
    float len2 = LengthSquared(n);
    // A plane without a normal bounces nothing: it stays at the origin.
    xfm.v = len2 != 0 ? n * (-d / len2) : Vector3(0, 0, 0);
    xfm.m.z = n;
    // The other two axes are derived from the world's y axis and the normal: a normal of (0, 0, 1)
    // gives x = (1, 0, 0) and y = (0, 1, 0).
    Cross(Vector3(0, 1, 0), n, xfm.m.x);
    Normalize(xfm.m.x, xfm.m.x);
    Cross(n, xfm.m.x, xfm.m.y);
    Normalize(xfm.m.y, xfm.m.y);
    t->SetLocalXfm(xfm);
    mBounce = t;
}

// Load calls this last, once SetPool has run, because the particles are taken from that pool.
void RndParticleSys::LoadParticles(BinStream &s) {
    int n;
    s >> n;
    // Each particle takes eight floats.
    if (n < 0 || n > StreamReadLimit(s) / 32) {
        TheDebug.Notify(MakeString("%s: %d preserved particles is beyond the record", PathName(this), n));
        return;
    }
    for (int i = 0; i < n; i++) {
        Vector3 pos;
        Orv::Color col;
        float size;
        s >> pos >> col >> size;
        // Beyond the pool they are read and dropped.
        RndParticle *p = AllocParticle();
        // The values were read before this test, so a full pool does not put the stream out of
        // step for what follows.
        if (!p) continue;
        p->pos = pos;
        p->col = col;
        p->size = size;
        // The record holds only position, colour and size; the rates and bubble state are zeroed
        // so that nothing left in the pool slot carries over.
        p->vel.Zero();
        p->colVel = Orv::Color(0, 0, 0, 0);
        p->sizeVel = 0;
        p->bubbleDir.Zero();
        p->bubbleFreq = p->bubblePhase = 0;
        p->birthFrame = mFrame;
        p->deathFrame = mFrame;
    }
}

// Each test on rev follows the layout of its time, so the reads must stay in stream order.
// Settings that a revision lacks mostly keep the value they had before the load.
void RndParticleSys::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > PART_REV) {
        TheDebug.Notify(MakeString("Can't load new ParticleSys"));
        return;
    }
    if (rev >= 23) Orv::Object::Load(s);
    if (rev >= 1) {
        RndAnimatable::Load(s);
        RndTransformable::Load(s);
        RndDrawable::Load(s);
    }
    s >> mLife >> mPosLow >> mPosHigh >> mSpeed >> mPitch >> mYaw >> mEmitRate >> mStartSize;
    if (rev >= 16) s >> mDeltaSize;
    s >> mStartColorLow >> mStartColorHigh >> mEndColorLow >> mEndColorHigh;
    if (rev >= 26) s >> mBounce;
    else LoadOldBounce(s, rev);
    s >> mForce >> mMat;
    // Revision 24 alone has a material name after the reference. It is read in any case, but used
    // only when the reference gave no material and the name is not empty.
    if (rev == 24) {
        char name[129];
        s.ReadString(name, sizeof(name));
        if (!mMat && name[0]) mMat = LookupOrCreateMat(name, Dir());
    }
    // The type must be known before the pool is set up below. Revisions 13 to 17 store nothing
    // here, and those before 13 an int that is dropped.
    if (rev >= 18) {
        int type;
        s >> type;
        mType = (Type)type;
        s >> mGrowRatio >> mShrinkRatio >> mMidColorRatio >> mMidColorLow >> mMidColorHigh;
    } else if (rev < 13) {
        int unused;
        s >> unused;
    }
    int maxParticles;
    s >> maxParticles;
    if (maxParticles < 0 || maxParticles > kMaxParticles) {
        TheDebug.Notify(MakeString("%s: %d particles refused", PathName(this), maxParticles));
        // The pool stays, and takes the layout the record asks for only when it may.
        if ((mType == kStagedParticle) != mPool->Staged()) SetPool(mPool->NumParticles(), mType, nullptr);
    } else {
        SetPool(maxParticles, mType, nullptr);
    }
    if (rev >= 3 && rev <= 12) {
        int unused;
        s >> unused;
    }
    if (rev >= 4) {
        unsigned char bubble;
        s >> mBubblePeriod >> mBubbleSize >> bubble;
        mBubble = bubble != 0;
    }
    // The depth mode of these revisions belongs to the material now, so other users of the same
    // material see the change too. Without a material the byte is just consumed.
    if (rev >= 5 && rev <= 14) {
        unsigned char z;
        s >> z;
        if (mMat) mMat->SetZMode(z ? RndMat::kZModeTransparent : RndMat::kZModeDisable);
    }
    if (rev >= 6 && rev <= 16) {
        char unused[129];
        s.ReadString(unused, sizeof(unused));
    }
    if (rev == 8) {
        unsigned char unused;
        s >> unused;
    }
    if (rev == 13) {
        int unused;
        s >> unused;
    }
    // Revisions 13 to 19 store a flag, which becomes all or nothing, 1 or 0; from 20 on the value
    // is a fraction or any other float.
    if (rev >= 20) {
        s >> mRelativeMotion;
    } else if (rev >= 13) {
        unsigned char relative;
        s >> relative;
        mRelativeMotion = relative ? 1.0f : 0.0f;
    }
    if (rev >= 27) s >> mRelativeParent;
    // The values were streamed straight into the members, so they are passed through the setter as
    // well, for every revision.
    SetRelativeMotion(mRelativeMotion, mRelativeParent);
    if (rev >= 19) {
        // The reference alone: the transform parent comes with the transformable part.
        s >> mMesh;
    }
    if (rev == 21) {
        int unused;
        s >> unused;
    }
    if (rev >= 11) {
        unsigned char preserve;
        s >> preserve;
        mPreserveParticles = preserve != 0;
        if (mPreserveParticles) LoadParticles(s);
    }
}

// A kCopyMerge copy takes the base parts, the preserve flag and, when that is set, the pool and
// its particles. Other copy types take the settings too.
void RndParticleSys::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndParticleSys *p = dynamic_cast<const RndParticleSys *>(from);
    ORV_ASSERT(p);
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    RndTransformable::Copy(from, type);
    RndDrawable::Copy(from, type);
    if (!p) return;
    mPreserveParticles = p->mPreserveParticles;
    if (mPreserveParticles) {
        // The pool gets the source's size and type before the particles are cloned into it.
        SetPool(p->MaxParticles(), p->mType, nullptr);
        for (RndParticle *src = p->mActiveParticles; src; src = src->next) {
            RndParticle *dst = AllocParticle();
            if (!dst) break;
            // Assigning the whole particle also overwrites its links. The slot's own are kept and
            // put back, or this list would run into the source's.
            RndParticle *prev = dst->prev, *next = dst->next;
            *dst = *src;
            dst->prev = prev;
            dst->next = next;
        }
    }
    if (type == Orv::kCopyMerge) return;
    mLife = p->mLife;
    mPosLow = p->mPosLow;
    mPosHigh = p->mPosHigh;
    mSpeed = p->mSpeed;
    mPitch = p->mPitch;
    mYaw = p->mYaw;
    mEmitRate = p->mEmitRate;
    mStartSize = p->mStartSize;
    mDeltaSize = p->mDeltaSize;
    mStartColorLow = p->mStartColorLow;
    mStartColorHigh = p->mStartColorHigh;
    mEndColorLow = p->mEndColorLow;
    mEndColorHigh = p->mEndColorHigh;
    mBounce = p->mBounce;
    mForce = p->mForce;
    mMat = p->mMat;
    mBubblePeriod = p->mBubblePeriod;
    mBubbleSize = p->mBubbleSize;
    mBubble = p->mBubble;
    mGrowRatio = p->mGrowRatio;
    mShrinkRatio = p->mShrinkRatio;
    mMidColorRatio = p->mMidColorRatio;
    mMidColorLow = p->mMidColorLow;
    mMidColorHigh = p->mMidColorHigh;
    mMesh = p->mMesh;
    // When particles are preserved the pool was already set up above. The type is passed through
    // SetPool rather than assigned with the other fields.
    if (!mPreserveParticles) SetPool(p->MaxParticles(), p->mType, nullptr);
    // A source that is its own relative parent gives a copy that is its own, not one tied to the
    // source.
    RndTransformable *parent = p->mRelativeParent.Ptr() == p ? this : p->mRelativeParent.Ptr();
    SetRelativeMotion(p->mRelativeMotion, parent);
}

// The relative parent goes through SetRelativeMotion rather than being overwritten in place. A
// replacement that is null or not a transform leaves none.
void RndParticleSys::Replace(Orv::Object *from, Orv::Object *to) {
    RndTransformable::Replace(from, to);
    if (mRelativeParent.Target() == from)
        SetRelativeMotion(mRelativeMotion, dynamic_cast<RndTransformable *>(to));
}

DataNode RndParticleSys::Handle(DataArray *msg, bool warn) {
    static Symbol hi_emit_rate("hi_emit_rate"), set_start_color("set_start_color"), set_end_color("set_end_color"),
        set_start_color_int("set_start_color_int"), set_end_color_int("set_end_color_int"),
        set_emit_rate("set_emit_rate"), add_emit_rate("add_emit_rate"), set_life("set_life"),
        set_speed("set_speed"), set_start_size("set_start_size"), set_mat("set_mat"), set_pos("set_pos"),
        set_mesh("set_mesh"), active_particles("active_particles"), max_particles("max_particles"),
        set_relative_parent("set_relative_parent");
    // Node 1 names the message and its arguments start at node 2.
    Symbol m = msg->Sym(1);
    // The larger end of the range, whichever of the two slots holds it.
    if (m == hi_emit_rate) return DataNode(mEmitRate.x > mEmitRate.y ? mEmitRate.x : mEmitRate.y);
    if (m == set_mesh) {
        SetMesh(dynamic_cast<RndMesh *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == set_start_color) {
        mStartColorLow = ArrayColor(msg->Array(2));
        mStartColorHigh = ArrayColor(msg->Array(3));
        return DataNode(0);
    }
    if (m == set_end_color) {
        mEndColorLow = ArrayColor(msg->Array(2));
        mEndColorHigh = ArrayColor(msg->Array(3));
        return DataNode(0);
    }
    if (m == set_start_color_int) {
        // The arguments are both packed colours first, low then high, followed by their alphas in
        // the same order.
        mStartColorLow = PackedColor(msg->Int(2), msg->Float(4));
        mStartColorHigh = PackedColor(msg->Int(3), msg->Float(5));
        return DataNode(0);
    }
    if (m == set_end_color_int) {
        mEndColorLow = PackedColor(msg->Int(2), msg->Float(4));
        mEndColorHigh = PackedColor(msg->Int(3), msg->Float(5));
        return DataNode(0);
    }
    if (m == set_emit_rate) {
        mEmitRate.Set(msg->Float(2), msg->Float(3));
        return DataNode(0);
    }
    if (m == add_emit_rate) {
        float delta = msg->Float(2);
        // Both ends move together and stop at 0, and the result is 1 once both are there. A rate
        // of (5, 10) with -7 becomes (0, 3) and returns 0; another -3 gives (0, 0) and returns 1.
        float x = mEmitRate.x + delta, y = mEmitRate.y + delta;
        mEmitRate.Set(x > 0 ? x : 0, y > 0 ? y : 0);
        return DataNode(mEmitRate.x == 0 && mEmitRate.y == 0 ? 1 : 0);
    }
    if (m == set_life) {
        mLife.Set(msg->Float(2), msg->Float(3));
        return DataNode(0);
    }
    if (m == set_speed) {
        mSpeed.Set(msg->Float(2), msg->Float(3));
        return DataNode(0);
    }
    if (m == set_start_size) {
        mStartSize.Set(msg->Float(2), msg->Float(3));
        return DataNode(0);
    }
    if (m == set_mat) {
        SetMat(dynamic_cast<RndMat *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == set_pos) {
        mPosLow.Set(msg->Float(2), msg->Float(3), msg->Float(4));
        mPosHigh.Set(msg->Float(5), msg->Float(6), msg->Float(7));
        return DataNode(0);
    }
    // Answers whether there are active particles, not how many.
    if (m == active_particles) return DataNode(mActiveParticles ? 1 : 0);
    if (m == max_particles) return DataNode(MaxParticles());
    if (m == set_relative_parent) {
        SetRelativeMotion(mRelativeMotion, dynamic_cast<RndTransformable *>(msg->GetObj(2)));
        return DataNode(0);
    }
    // The bases are asked in turn with warnings off, and the first that handles the message ends
    // the search. Only the final UnhandledMsg gets the caller's warn.
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = RndTransformable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = RndAnimatable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

// The first base that accepts the path ends the search, so the order decides who gets a name that
// two of them share.
bool RndParticleSys::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndTransformable::SyncProperty(path, val, op) || RndDrawable::SyncProperty(path, val, op) ||
           RndAnimatable::SyncProperty(path, val, op);
}
