/*
 * Shows a score difference on a meter: SyncScores turns it into a needle frame, a logo glow, one
 * of two glow meshes and a lens material. It runs again whenever the score is set, on Enter and on
 * the refresh message. Poll takes over only past full scale, where it plays a pegged animation.
 * Loading is split in two, with PreLoad leaving the revision on the sRevs stack for PostLoad.
 */
#include "band/BandLeadMeter.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cstdlib>

namespace {
// Cannot clash with an accepted revision, since those start at 6.
const int kRefused = -1;
}

BandLeadMeter::BandLeadMeter()
    : mNeedleAnim(this), mLogoGlowAnim(this), mGlowMesh1(this), mGlowMesh2(this), mPeggedAnim1(this),
      mPeggedAnim2(this), mLensMesh(this), mLensMatNeutral(this), mLensMat1(this), mLensMat2(this), mScoreDiff(0) {
    // No part is set yet, so the null tests in SyncScores skip them all here.
    SyncScores();
}

BandLeadMeter::~BandLeadMeter() {}

void BandLeadMeter::SetScoreDiff(int diff) {
    mScoreDiff = diff;
    SyncScores();
}

void BandLeadMeter::Reset() {
    mScoreDiff = 0;
    SyncScores();
}

void BandLeadMeter::SyncScores() {
    int colour = GetColor(mScoreDiff);
    if (mLogoGlowAnim) mLogoGlowAnim->SetFrame((float)colour, 1);
    if (mGlowMesh1) mGlowMesh1->SetShowing(colour == 1);
    if (mGlowMesh2) mGlowMesh2->SetShowing(colour == 2);
    if (mLensMesh) mLensMesh->SetMat(mScoreDiff < 0 ? mLensMat1 : mScoreDiff == 0 ? mLensMatNeutral : mLensMat2);
    // Frame 50 is the middle. At half of full scale a negative difference gives 50 + 50 * 0.5 = 75
    // and a positive one 25. Beyond full scale the needle's animation is left alone, because Poll
    // then runs a pegged one.
    if (mScoreDiff >= -kFullScale && mScoreDiff <= kFullScale && mNeedleAnim) {
        float t = std::min((float)std::abs(mScoreDiff) / (float)kFullScale, 1.0f);
        mNeedleAnim->SetFrame(mScoreDiff < 0 ? 50 + 50 * t : 50 - 50 * t, 1);
    }
    if (BandTracing(this)) BandTrace(mTraced, MakeString("band lead %s diff %d colour %d", Name(), mScoreDiff, colour));
}

void BandLeadMeter::Poll() {
    // Runs at 30 frames for each second of task time, so 2 s gives frame 60. The strict
    // comparisons below leave a difference of exactly full scale to the needle.
    float frame = TheTaskMgr.Seconds() * 30;
    if (mScoreDiff > kFullScale && mPeggedAnim1) {
        mPeggedAnim1->SetFrame(frame, 1);
    } else if (mScoreDiff < -kFullScale && mPeggedAnim2) {
        mPeggedAnim2->SetFrame(frame, 1);
    }
}

void BandLeadMeter::Enter() {
    RndDir::Enter();
    SyncScores();
}

DataNode BandLeadMeter::Handle(DataArray *msg, bool warn) {
    static Symbol refresh("refresh");
    if (msg->Sym(1) == refresh) {
        // Setting a part through its property does not apply the score to the new part; this
        // message does.
        SyncScores();
        return DataNode(0);
    }
    return RndDir::Handle(msg, warn);
}

bool BandLeadMeter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol score_diff("score_diff"), needle_anim("needle_anim"), logo_glow_anim("logo_glow_anim"),
        pegged_anim_1("pegged_anim_1"), pegged_anim_2("pegged_anim_2"), glow_mesh_1("glow_mesh_1"),
        glow_mesh_2("glow_mesh_2"), lens_mesh("lens_mesh"), lens_mat_neutral("lens_mat_neutral"),
        lens_mat_1("lens_mat_1"), lens_mat_2("lens_mat_2");
    Symbol name = path->Sym(0);
    if (name == score_diff) {
        bool handled = PropSync(mScoreDiff, val, path, 1, op);
        // Only a change that went through updates the parts; a read leaves them alone.
        if (handled && (op & (kPropSet | kPropInsert | kPropRemove))) SyncScores();
        return handled;
    }
    if (name == needle_anim) return PropSync(mNeedleAnim, val, path, 1, op);
    if (name == logo_glow_anim) return PropSync(mLogoGlowAnim, val, path, 1, op);
    if (name == pegged_anim_1) return PropSync(mPeggedAnim1, val, path, 1, op);
    if (name == pegged_anim_2) return PropSync(mPeggedAnim2, val, path, 1, op);
    if (name == glow_mesh_1) return PropSync(mGlowMesh1, val, path, 1, op);
    if (name == glow_mesh_2) return PropSync(mGlowMesh2, val, path, 1, op);
    if (name == lens_mesh) return PropSync(mLensMesh, val, path, 1, op);
    if (name == lens_mat_neutral) return PropSync(mLensMatNeutral, val, path, 1, op);
    if (name == lens_mat_1) return PropSync(mLensMat1, val, path, 1, op);
    if (name == lens_mat_2) return PropSync(mLensMat2, val, path, 1, op);
    return RndDir::SyncProperty(path, val, op);
}

void BandLeadMeter::Save(BinStream &s) {
    s << REV << mScoreDiff;
    // PreLoad makes the same OwnDir test. The two must agree, or every read after this point is
    // out of step.
    if (OwnDir())
        s << mNeedleAnim << mLogoGlowAnim << mGlowMesh1 << mGlowMesh2 << mPeggedAnim1 << mPeggedAnim2 << mLensMesh
          << mLensMatNeutral << mLensMat1 << mLensMat2;
    RndDir::Save(s);
}

void BandLeadMeter::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev < 6 || rev > REV) {
        TheDebug.Notify(MakeString("can't load %s of rev %d", "BandLeadMeter", rev));
        // A refused record pushes an entry too, so that its PostLoad pops that one and not the
        // revision of another meter.
        sRevs.push_front(kRefused);
        return;
    }
    if (rev >= 8) {
        BandReadValue(s, mScoreDiff, gLoadingProxy);
        if (OwnDir())
            s >> mNeedleAnim >> mLogoGlowAnim >> mGlowMesh1 >> mGlowMesh2 >> mPeggedAnim1 >> mPeggedAnim2 >>
                mLensMesh >> mLensMatNeutral >> mLensMat1 >> mLensMat2;
    }
    RndDir::PreLoad(s);
    sRevs.push_front(rev);
}

void BandLeadMeter::PostLoad(BinStream &s) {
    if (sRevs.empty()) return;
    int rev = sRevs.front();
    sRevs.pop_front();
    if (rev == kRefused) return;
    RndDir::PostLoad(s);
    // Revisions 6 and 7 hold these fields after RndDir's part, so they are read only now; from 8
    // on PreLoad has dealt with them. Revision 6 has no lens fields, and those references stay as
    // they are.
    if (rev >= 8) return;
    s >> mScoreDiff >> mNeedleAnim >> mLogoGlowAnim >> mGlowMesh1 >> mGlowMesh2 >> mPeggedAnim1 >> mPeggedAnim2;
    if (rev >= 7) s >> mLensMesh >> mLensMatNeutral >> mLensMat1 >> mLensMat2;
}

void BandLeadMeter::Copy(const Orv::Object *from, Orv::CopyType type) {
    RndDir::Copy(from, type);
    const BandLeadMeter *m = dynamic_cast<const BandLeadMeter *>(from);
    // A merge keeps this meter's own score and parts. Otherwise its references come to point at
    // the same objects as the source's.
    if (!m || type == Orv::kCopyMerge) return;
    mScoreDiff = m->mScoreDiff;
    mNeedleAnim = m->mNeedleAnim.Ptr();
    mLogoGlowAnim = m->mLogoGlowAnim.Ptr();
    mGlowMesh1 = m->mGlowMesh1.Ptr();
    mGlowMesh2 = m->mGlowMesh2.Ptr();
    mPeggedAnim1 = m->mPeggedAnim1.Ptr();
    mPeggedAnim2 = m->mPeggedAnim2.Ptr();
    mLensMesh = m->mLensMesh.Ptr();
    mLensMatNeutral = m->mLensMatNeutral.Ptr();
    mLensMat1 = m->mLensMat1.Ptr();
    mLensMat2 = m->mLensMat2.Ptr();
}
