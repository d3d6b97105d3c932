// Generators: births and expiry on the frame, the three ways of drawing, the record.
#include "render/Generator.h"
#include "math/Rot.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Part.h"
#include "render/TransAnim.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"

RndGenerator::RndGenerator()
    : mPath(this), mPathStart(0), mPathEnd(0), mMesh(this), mMultiMesh(this), mParticleSys(this),
      mNextFrame(kNoFrame), mRateVar(100, 100), mScaleVar(1, 1), mPathVar(0, 0, 0), mNextParticle(nullptr) {}

RndGenerator::~RndGenerator() { ResetInstances(); }

float RndGenerator::StartFrame() { return mPath ? mPath->StartFrame() : 0; }

float RndGenerator::EndFrame() { return mPath ? mPath->EndFrame() : 0; }

void RndGenerator::ListAnimChildren(std::list<RndAnimatable *> &children) {
    if (mPath) children.push_back(mPath);
}

void RndGenerator::ListDrawChildren(std::list<RndDrawable *> &children) {
    if (mMesh) children.push_back(mMesh);
    if (mMultiMesh) children.push_back(mMultiMesh);
    if (mParticleSys) children.push_back(mParticleSys);
}

void RndGenerator::SetPath(RndTransAnim *path, float start, float end) {
    mPath = path;
    // With a null path there is no range to take, so -1 is stored as it is.
    mPathStart = start == -1 && path ? path->StartFrame() : start;
    mPathEnd = end == -1 && path ? path->EndFrame() : end;
}

// Load and Copy call this before the links change, so that the old particle system and multi-mesh
// are emptied, not the new ones. mNextFrame is left alone, so births keep their schedule.
void RndGenerator::ResetInstances() {
    mInstances.clear();
    mNextParticle = nullptr;
    if (mParticleSys) mParticleSys->FreeAllParticles();
    if (mMultiMesh) {
        mMultiMesh->LockTransforms().clear();
        mMultiMesh->UnlockTransforms();
    }
}

void RndGenerator::SetFrame(float frame, float blend) {
    mFrame = frame;
    // The first frame only starts the clock. With calls at 5 and 6 and a life of 30, the first
    // instance is born at 5, but during the second call.
    if (mNextFrame == kNoFrame) {
        mNextFrame = frame;
        return;
    }
    float dir = mPathEnd - mPathStart > 0 ? 1.0f : -1.0f;
    float life = dir * (mPathEnd - mPathStart);
    // Instances and active particles are walked in step, so that the particle of an instance that
    // ends is freed with it.
    mNextParticle = mParticleSys ? mParticleSys->ActiveParticles() : nullptr;
    for (auto it = mInstances.begin(); it != mInstances.end();) {
        float age = frame - it->frame;
        // An instance still lives when its age equals life. The walk runs from newest to oldest,
        // so after a jump back mNextFrame ends at the earliest birth undone: births at 10, 20 and
        // 30 with the frame set to 15 give 20.
        if (life < age || age < 0) {
            // Time went back before its birth: it is born again when the clock comes round.
            if (age < 0) mNextFrame = it->frame;
            it = mInstances.erase(it);
            if (mNextParticle) mNextParticle = mParticleSys->FreeParticle(mNextParticle);
        } else {
            if (mNextParticle) mNextParticle = mNextParticle->next;
            ++it;
        }
    }
    // A negative low rate turns off timed births; instances already out still expire above, and
    // Generate can still be called directly.
    if (mRateVar.x < 0) return;
    // Births whose instances would have ended already are skipped.
    if (mNextFrame < frame - life) mNextFrame = frame - life;
    // Keeps the wait within the longest interval after a jump back or a change of rate: at frame
    // 100 with rates 5 to 10, a birth due at 500 moves to 110.
    if (mNextFrame > frame + mRateVar.y) mNextFrame = frame + mRateVar.y;
    // Catches up on the births the step covers, each with its own birth frame. With the rate fixed
    // at 10, a life of 30, a birth due at 100 and the frame at 125, instances are born at 100, 110
    // and 120 and the next is due at 130.
    while (mNextFrame <= frame) {
        Generate(mNextFrame);
        float next = mNextFrame + RandomFloat(mRateVar.x, mRateVar.y);
        // An interval of no length would be born again at once, for ever: one birth a step.
        if (!(next > mNextFrame)) break;
        mNextFrame = next;
    }
}

void RndGenerator::Generate(float frame) {
    Instance inst;
    inst.frame = frame;
    Vector3 angles(0, 0, 0);
    if (mPathVar.x > 0) angles.x = RandomFloat(-mPathVar.x, mPathVar.x);
    if (mPathVar.y > 0) angles.y = RandomFloat(-mPathVar.y, mPathVar.y);
    if (mPathVar.z > 0) angles.z = RandomFloat(-mPathVar.z, mPathVar.z);
    Transform rot;
    MakeRotMatrix(angles, rot.m);
    rot.v.Zero();
    // The random turn comes first and the generator's placement second, so the instance turns
    // about the generator's origin. The result is stored, so moving the generator later leaves
    // instances already born on their old course.
    Multiply(rot, WorldXfm(), inst.xfm);
    float s = mScaleVar.x < mScaleVar.y ? RandomFloat(mScaleVar.x, mScaleVar.y) : mScaleVar.x;
    inst.scale.Set(s, s, s);
    mInstances.push_front(inst);
    if (mParticleSys) {
        RndParticle *p = mParticleSys->AllocParticle();
        mNextParticle = p;
        if (p) mParticleSys->SetColorSize(p);
    }
}

void RndGenerator::DrawMesh(DrawType type, const Transform &xfm, float) {
    mMesh->SetWorldXfm(xfm);
    mMesh->Draw(type);
}

void RndGenerator::DrawMultiMesh(DrawType, const Transform &xfm, float) {
    *mNextXfm = xfm;
    ++mNextXfm;
}

void RndGenerator::DrawParticleSys(DrawType, const Transform &xfm, float) {
    // With fewer particles than instances, the instances past the last particle draw nothing. A
    // particle takes only the position; the rotation and scale of xfm go unused.
    if (!mNextParticle) return;
    mNextParticle->pos = xfm.v;
    mNextParticle = mNextParticle->next;
}

void RndGenerator::DrawShowing(DrawType type) {
    if (!mPath || (!mMesh && !mMultiMesh && !mParticleSys)) return;
    void (RndGenerator::*draw)(DrawType, const Transform &, float);
    if (mMesh) {
        draw = &RndGenerator::DrawMesh;
    } else if (mMultiMesh) {
        draw = &RndGenerator::DrawMultiMesh;
        RndMultiMesh::InstanceList &list = mMultiMesh->LockTransforms();
        if (list.size() != mInstances.size()) list.resize(mInstances.size());
        // Taken after the resize, since begin() of a list that was empty would not point at the
        // first new transform.
        mNextXfm = list.begin();
    } else {
        draw = &RndGenerator::DrawParticleSys;
        mNextParticle = mParticleSys->ActiveParticles();
    }
    float dir = mPathEnd - mPathStart > 0 ? 1.0f : -1.0f;
    for (const Instance &inst : mInstances) {
        float age = mFrame - inst.frame;
        Transform t;
        t.Reset();
        // Age counts forward whichever way the path runs: with a range from 30 to 0, dir is -1 and
        // an instance of age 10 is at path frame 20.
        mPath->MakeTransform(mPathStart + dir * age, t, true, 1);
        // Scaling the axes before placing changes the size of what is drawn, not its position
        // along the path.
        t.m.x *= inst.scale.x;
        t.m.y *= inst.scale.y;
        t.m.z *= inst.scale.z;
        Multiply(t, inst.xfm, t);
        (this->*draw)(type, t, age);
    }
    if (mMultiMesh) {
        mMultiMesh->UnlockTransforms();
        mMultiMesh->Draw(type);
    } else if (mParticleSys) {
        mParticleSys->Draw(type);
    }
}

bool RndGenerator::MakeWorldSphere(Sphere &s, bool total) {
    if (total) {
        s.Zero();
        if (!mPath) return true;
        CalcSphere(mPath, s);
        if (s.radius == 0) return true;
        RndMesh *mesh = mMesh ? mMesh.Ptr() : mMultiMesh ? mMultiMesh->Mesh() : nullptr;
        if (mesh) {
            const Sphere &ms = mesh->GetSphere();
            // Adding the offset of the mesh's centre covers it in any rotation. A path radius of
            // 10, a mesh radius of 2, a centre 1 off and a top scale of 1.5 give 14.5.
            s.radius += (ms.radius + Length(ms.center)) * mScaleVar.y;
        } else if (mParticleSys) {
            const Vector2 &size = mParticleSys->mStartSize;
            s.radius += (size.x > size.y ? size.x : size.y) * mScaleVar.y;
        }
        return true;
    }
    // Zero stands for no sphere; UpdateSphere stores it when there is no path.
    if (mSphere.radius == 0) return false;
    Multiply(mSphere.center, WorldXfm(), s.center);
    s.radius = mSphere.radius;
    return true;
}

void RndGenerator::UpdateSphere() {
    Sphere s;
    MakeWorldSphere(s, true);
    Transform inv;
    Invert(WorldXfm(), inv);
    Multiply(s.center, inv, mSphere.center);
    mSphere.radius = s.radius;
}

DataNode RndGenerator::Handle(DataArray *msg, bool warn) {
    static Symbol set_path("set_path"), set_ratevar("set_ratevar"), set_scalevar("set_scalevar"),
        set_pathvar("set_pathvar"), generate("generate");
    Symbol m = msg->Sym(1);
    if (m == set_path) {
        SetPath(dynamic_cast<RndTransAnim *>(msg->GetObj(2)), -1, -1);
        return DataNode(0);
    }
    if (m == set_ratevar) {
        mRateVar.Set(msg->Float(2), msg->Float(3));
        return DataNode(0);
    }
    if (m == set_scalevar) {
        mScaleVar.Set(msg->Float(2), msg->Float(3));
        return DataNode(0);
    }
    if (m == set_pathvar) {
        mPathVar.Set(msg->Float(2), msg->Float(3), msg->Float(4));
        return DataNode(0);
    }
    if (m == generate) {
        Generate(mFrame);
        return DataNode(0);
    }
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

bool RndGenerator::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndDrawable::SyncProperty(path, val, op) || RndTransformable::SyncProperty(path, val, op) ||
           RndAnimatable::SyncProperty(path, val, op);
}

void RndGenerator::Save(BinStream &s) {
    s << GENERATOR_REV;
    Orv::Object::Save(s);
    RndTransformable::Save(s);
    RndDrawable::Save(s);
    RndAnimatable::Save(s);
    // Load reads these in the same order, the end of the path before its start.
    s << mMesh << mPath << mRateVar << mScaleVar << mPathVar << mPathEnd << mPathStart << mMultiMesh << mParticleSys;
}

namespace {

void SkipName(BinStream &s) {
    char name[ObjStream::kNameSize];
    s.ReadString(name, sizeof(name));
}

}

void RndGenerator::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > GENERATOR_REV) {
        TheDebug.Notify(MakeString("Can't load new Generator"));
        return;
    }
    if (rev >= 10) Orv::Object::Load(s);
    if (rev >= 2) {
        RndTransformable::Load(s);
        RndDrawable::Load(s);
        RndAnimatable::Load(s);
    }
    ResetInstances();
    s >> mMesh >> mPath;
    if (rev < 7) {
        unsigned char childOfGen;
        s >> childOfGen;
        if (!childOfGen) TheDebug.Notify(MakeString("%s no longer supports childOfGen", Name() ? Name() : ""));
    }
    // Revision 0 stored a single rate and a single scale; the else branch below copies each to its
    // low end.
    if (rev == 0) s >> mRateVar.y >> mScaleVar.y;
    // Fields no longer used are still read, to leave the stream at the next one.
    if (rev < 8) {
        unsigned char b;
        int i;
        s >> b >> i;
        SkipName(s);
    }
    if (rev >= 1) {
        s >> mRateVar >> mScaleVar >> mPathVar;
        // Revisions before 9 stored degrees: 90 becomes 1.5708.
        if (rev < 9) mPathVar *= 0.017453292f;
    } else {
        mRateVar.x = mRateVar.y;
        mScaleVar.x = mScaleVar.y;
        mPathVar.Zero();
    }
    if (rev == 3) {
        int i;
        SkipName(s);
        s >> i;
    }
    if (rev >= 4 && rev <= 10) SkipName(s);
    if (rev >= 5 && rev <= 10) {
        unsigned char b;
        s >> b;
    }
    // Before revision 6 no range was stored, so the path runs from 0 to its last frame. Without a
    // path mPathEnd keeps its present value.
    if (rev < 6) {
        if (mPath) mPathEnd = mPath->EndFrame();
        mPathStart = 0;
    } else {
        s >> mPathEnd >> mPathStart;
    }
    if (rev >= 7) s >> mMultiMesh >> mParticleSys;
}

void RndGenerator::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndGenerator *g = dynamic_cast<const RndGenerator *>(from);
    ORV_ASSERT(g);
    Orv::Object::Copy(from, type);
    RndTransformable::Copy(from, type);
    RndDrawable::Copy(from, type);
    RndAnimatable::Copy(from, type);
    ResetInstances();
    // A merge keeps this generator's own links and ranges, though its instances are gone by now.
    if (!g || type == Orv::kCopyMerge) return;
    mMesh = g->mMesh;
    mPath = g->mPath;
    mRateVar = g->mRateVar;
    mScaleVar = g->mScaleVar;
    mPathVar = g->mPathVar;
    mPathEnd = g->mPathEnd;
    mPathStart = g->mPathStart;
    mMultiMesh = g->mMultiMesh;
    mParticleSys = g->mParticleSys;
}
