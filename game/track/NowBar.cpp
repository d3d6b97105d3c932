/*
 * Runs the row of smashers that gems are struck on, one per slot, and the effects that burst from
 * them. A hit starts the smasher's hit animation and places the smash effect, with two more
 * effects when a phrase is captured, in the slots the gem covers; a miss plays the other animation
 * and ends the smash effect. Poll must be called with the current time to move everything on. The
 * last gem hit is remembered, so that only it can stop its own burning.
 */
#include "game/track/NowBar.h"
#include "beatmatch/GameGem.h"
#include "game/flow/GameConfig.h"
#include "game/play/SongDBInterface.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/PartView.h"
#include "game/track/SlotViews.h"
#include "game/track/SmashFX.h"
#include "game/track/TrackConfig.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMgr.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/TransAnim.h"

GemSmasher::GemSmasher(int slot, RndGroup *nowBarGroup, const TrackConfig &config)
    : mConfig(SystemConfig(Symbol("track_graphics"), Symbol("smasher"))), mTrackConfig(config), mSlot(slot),
      mNormalMat(nullptr), mPressedMat(nullptr), mAnimating(false), mAnimStart(0) {
    mGroup = Orv::Object::New<RndGroup>();
    mSmasher = Orv::Object::New<RndMesh>();
    mRim = Orv::Object::New<RndMesh>();
    if (RndMesh *src = FindTrackObject<RndMesh>("gem_smasher.mesh")) mSmasher->Copy(src, Orv::kCopyInstance);
    if (RndMesh *src = FindTrackObject<RndMesh>("smasher_rim.mesh")) mRim->Copy(src, Orv::kCopyInstance);
    if (RndGroup *view = FindTrackObject<RndGroup>("gem_smasher.view")) UnhookGroupParents(view);
    // The order fixes the indices used later: Miss plays mAnims[0] and Hit plays mAnims[1].
    AddAnim("gem_smasher.tnm");
    AddAnim("gem_smasher_hit.tnm");
    mGroup->LocalXfm().v.Set(config.GetSlotCenter(slot), 0, 0);
    mGroup->SetDirty();
    // Group membership and transform parent are separate links, and both are set: the first makes
    // the mesh part of the group, the second makes it follow the group's position at the slot's
    // centre.
    for (RndMesh *m : {mSmasher, mRim}) {
        mGroup->AddObject(m, nullptr);
        m->SetTransParent(mGroup, false);
    }
    if (nowBarGroup) {
        nowBarGroup->AddObject(mGroup, nullptr);
        mGroup->SetTransParent(nowBarGroup, false);
    }
    mNormalMat = GetMatByTag("normal");
    mPressedMat = GetSlotMatByTag("pressed");
    mRim->SetMat(GetSlotMatByTag("ring"));
    // Needs both materials, so it comes after they are fetched.
    SetGlowing(false);
}

GemSmasher::~GemSmasher() {
    delete mGroup;
    delete mSmasher;
    delete mRim;
    for (RndTransAnim *a : mAnims) delete a;
}

void GemSmasher::AddAnim(const char *name) {
    RndTransAnim *a = NewRndCopyTrack<RndTransAnim>(name, false);
    if (!a) return;
    a->SetTrans(mSmasher);
    a->SetFrame(0, 1.0f);
    mAnims.push_back(a);
}

RndMat *GemSmasher::GetMatByTag(const char *tag) const {
    return GetTrackMat(mConfig->FindArray("mats")->FindArray(tag)->Str(1));
}

RndMat *GemSmasher::GetSlotMatByTag(const char *tag) const {
    return mTrackConfig.GetSlotMat(mConfig->FindArray("mats")->FindArray(tag)->Str(1), mSlot);
}

void GemSmasher::SetShowing(bool showing) { mGroup->SetShowing(showing); }

void GemSmasher::SetGlowing(bool on) { mSmasher->SetMat(on ? mPressedMat : mNormalMat); }

void GemSmasher::Hit(float ms) {
    // Takes out the animation still in the group, so that a hit soon after a miss does not leave
    // two of them moving the same mesh.
    Reset();
    mAnimStart = ms;
    mAnimating = true;
    if (mAnims.size() > 1) mGroup->AddObject(mAnims[1], nullptr);
}

void GemSmasher::Miss(float ms) {
    Reset();
    mAnimStart = ms;
    mAnimating = true;
    if (!mAnims.empty()) mGroup->AddObject(mAnims[0], nullptr);
}

void GemSmasher::Poll(float ms) {
    // Frames count from the start of the animation: one begun at 1000 ms and polled at 1100 ms is
    // at frame 100 * kMsToFPS.
    if (mAnimating) mGroup->SetFrame((ms - mAnimStart) * kMsToFPS, 1.0f);
}

void GemSmasher::Reset() {
    mAnimStart = 0;
    mAnimating = false;
    // Rewinding must come before the removal below. The group passes the frame to the animations
    // it holds, so once they are out the smasher would stay stuck in mid-movement.
    mGroup->SetFrame(0, 1.0f);
    for (RndTransAnim *a : mAnims) mGroup->RemoveObject(a);
}

NowBar::NowBar(RndGroup *nowBarGroup, const TrackConfig &config)
    : mBurningGem(-1), mSmash(nullptr), mCombo1(nullptr), mCombo2(nullptr), mSmashViews(nullptr),
      mCombo1Views(nullptr), mCombo2Views(nullptr), mConfig(config) {
    DataArray *particles = SystemConfig(Symbol("track_graphics"), Symbol("particles"));
    mSmash = new SmashFX;
    mCombo1 = new PartView(particles->FindArray("combo1")->Str(1));
    const char *combo2 = particles->FindArray("combo2")->Str(1);
    mCombo2 = FindTrackObject<RndGroup>(combo2);
    // The first player uses the directory's own group, and later players get a clone. Only clones
    // are recorded in mClones, which is what the destructor frees, so mCombo2 itself is not
    // deleted there.
    if (mCombo2 && config.Player() > 0) mCombo2 = CloneGroup(mCombo2, true, mClones);
    if (mCombo2) {
        mCombo2->SetShowing(true);
        UnhookAllParents(mCombo2);
    }
    // Smashers are added in slot order, so mSmashers[slot] is the smasher of that slot; Miss and
    // PopSmasher index it directly.
    for (int s = 0; s < kNumSlots; s++) mSmashers.push_back(new GemSmasher(s, nowBarGroup, config));
    // The configured angle is in degrees and is turned into radians, 30 becoming about 0.524.
    // Multiplayer uses no tilt.
    float angle = TheGameConfig && TheGameConfig->IsMultiplayer()
                      ? 0.0f
                      : particles->FindArray("combo2_angle")->Float(1) * 0.017453292f;
    mSmashViews = new SlotViews(nowBarGroup, config, 0);
    mCombo1Views = new SlotViews(nowBarGroup, config, 0);
    mCombo2Views = new SlotViews(nowBarGroup, config, angle);
}

NowBar::~NowBar() {
    for (GemSmasher *s : mSmashers) delete s;
    delete mSmash;
    delete mCombo1;
    delete mSmashViews;
    delete mCombo1Views;
    delete mCombo2Views;
    for (const ObjPair &p : mClones) delete p.to;
}

bool NowBar::SlotOk(int slot, const char *what) const {
    if (slot >= 0 && slot < kNumSlots) return true;
    ORV_NOTIFY("NowBar %s: slot %d is outside 0 to %d", what, slot, kNumSlots - 1);
    return false;
}

void NowBar::Poll(float ms, bool whammy) {
    for (GemSmasher *s : mSmashers) s->Poll(ms);
    mSmash->SetWhammy(whammy);
    mSmashViews->Poll(ms);
    mCombo1Views->Poll(ms);
    mCombo2Views->Poll(ms);
}

void NowBar::Hit(float ms, int gem, bool bonus, PhraseState state) {
    if (!TheSongDB) {
        ORV_FAIL("NowBar hit without a song");
        return;
    }
    const GameGem &g = TheSongDB->GetGem(mConfig.TrackNum(), gem);
    float gemMs = g.GetMs();
    int slots = g.GetSlots();
    bool captured = state == kPhraseCaptured;
    // The effect's type is set before any instance starts. A captured phrase also counts as
    // capturing.
    mSmash->SetType(bonus, state == kPhraseCapturing || captured, !g.IgnoreDuration());
    for (int s = 0; s < kNumSlots; s++) {
        // Slots are a bit mask: a value of 5 (binary 101) hits slots 0 and 2, while the other
        // slots have their effects reset. All slots of a chord share the same hit time and gem
        // time.
        if (slots & (1 << s)) {
            GemSmasher *smasher = FindSmasher(s);
            ORV_ASSERT(smasher);
            mSmashViews->StartInstance(s, mSmash->Group(), ms, gemMs, 0);
            if (smasher) smasher->Hit(ms);
            if (captured) {
                mCombo1Views->StartInstance(s, mCombo1->Group(), ms, gemMs, 0);
                if (mCombo2) mCombo2Views->StartInstance(s, mCombo2, ms, gemMs, mCombo2->EndFrame());
            }
        } else {
            mSmashViews->Reset(s, gemMs);
            if (captured) {
                mCombo1Views->Reset(s, gemMs);
                mCombo2Views->Reset(s, gemMs);
            }
        }
    }
    mBurningGem = gem;
}

void NowBar::Miss(float ms, int slot) {
    // A bad slot is reported and changes nothing, so the burning gem keeps burning.
    if (!SlotOk(slot, "Miss")) return;
    mSmashers[slot]->Miss(ms);
    mSmash->RemoveAll();
    mBurningGem = -1;
}

void NowBar::PopSmasher(int slot) {
    // Poll subtracts this start time from its own ms, so the two must come from the same clock.
    // Unlike Miss, this leaves the smash effect and mBurningGem alone.
    float ms = TheTaskMgr.Seconds() * 1000.0f;
    // Slot -1 stands for all slots, here and in SetSmasherGlowing.
    if (slot == -1) {
        for (GemSmasher *s : mSmashers) s->Miss(ms);
    } else if (SlotOk(slot, "PopSmasher")) {
        mSmashers[slot]->Miss(ms);
    }
}

void NowBar::SetSmasherGlowing(int slot, bool on) {
    if (slot == -1) {
        for (GemSmasher *s : mSmashers) s->SetGlowing(on);
    } else if (SlotOk(slot, "SetSmasherGlowing")) {
        mSmashers[slot]->SetGlowing(on);
    }
}

void NowBar::StopBurning(int gem) {
    // A late call for an earlier gem is ignored: after gem 7 and then gem 8 are hit, stopping 7
    // must not put out the effect of 8.
    if (gem == mBurningGem) mSmash->RemoveAll();
}

void NowBar::Reset() {
    for (GemSmasher *s : mSmashers) {
        s->Reset();
        // No gem time is passed here, unlike the resets in Hit, because no gem causes this one.
        mSmashViews->Reset(s->Slot());
        mCombo1Views->Reset(s->Slot());
        mCombo2Views->Reset(s->Slot());
    }
}

void NowBar::SetShowing(bool showing) {
    for (GemSmasher *s : mSmashers) s->SetShowing(showing);
    mSmashViews->SetShowing(showing);
    mCombo1Views->SetShowing(showing);
    mCombo2Views->SetShowing(showing);
}

void NowBar::SetBonus(bool bonus) { mSmash->SetBonus(bonus); }

// Searches by the smasher's own slot number and gives null when none matches, which Hit checks
// before using it.
GemSmasher *NowBar::FindSmasher(int slot) const {
    for (GemSmasher *s : mSmashers) {
        if (s->Slot() == slot) return s;
    }
    return nullptr;
}
