/*
 * Builds the smash views and the burning tail from the particles config and switches them in and
 * out of one shared group. SetType picks what the group holds for a hit, while SetBonus and
 * SetWhammy change the tail's look at any time, whether or not it is in the group. Each object
 * owns its views.
 */
#include "game/track/SmashFX.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/PartView.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "render/Anim.h"
#include "render/Group.h"

BurnFX::BurnFX(DataArray *burnConfig)
    : mWhammy(false), mBonus(false), mView(new PartView("burn_tail.view")), mStateAnim(nullptr) {
    mStateAnim = mView->GetAnim("burn_tail_state");
    // Taken out of its parent groups, so that its frame is left to UpdateType.
    if (mStateAnim) UnhookGroupParents(mStateAnim);
    mWhammyFrame = burnConfig->FindArray("whammy")->Float(1);
    mBonusFrame = burnConfig->FindArray("bonus")->Float(1);
    mNormalFrame = burnConfig->FindArray("normal")->Float(1);
}

BurnFX::~BurnFX() { delete mView; }

void BurnFX::AddTo(RndGroup *group) { mView->AddTo(group); }

void BurnFX::Remove(RndGroup *group) { mView->Remove(group); }

void BurnFX::SetWhammy(bool whammy) {
    mWhammy = whammy;
    UpdateType();
}

void BurnFX::SetBonus(bool bonus) {
    mBonus = bonus;
    UpdateType();
}

void BurnFX::UpdateType() {
    if (!mStateAnim) return;
    // With both flags set the whammy frame shows; when whammy ends, the remembered bonus flag
    // brings the bonus frame back.
    mStateAnim->SetFrame(mWhammy ? mWhammyFrame : mBonus ? mBonusFrame : mNormalFrame, 1.0f);
}

SmashFX::SmashFX() : mConfig(SystemConfig(Symbol("track_graphics"), Symbol("particles"))) {
    mGroup = Orv::Object::New<RndGroup>();
    DataArray *smash = mConfig->FindArray("smash");
    static const char *const kLooks[kNumViews] = {"normal", "star", "bonus"};
    for (const char *look : kLooks) mViews.push_back(new PartView(smash->FindArray(look)->Str(1)));
    mBurn = new BurnFX(mConfig->FindArray("burn"));
}

SmashFX::~SmashFX() {
    delete mGroup;
    delete mBurn;
    for (PartView *v : mViews) delete v;
}

void SmashFX::SetType(bool bonus, bool star, bool burn) {
    // The group is reused between hits, so the last hit's views must leave first or they would
    // show along with the new one.
    RemoveAll();
    // Bonus outranks star: a hit with both flags shows the bonus view.
    mViews[bonus ? kBonus : star ? kStar : kNormal]->AddTo(mGroup);
    if (burn) {
        mBurn->AddTo(mGroup);
        mBurn->SetBonus(bonus);
    }
}

void SmashFX::RemoveAll() {
    for (PartView *v : mViews) v->Remove(mGroup);
    mBurn->Remove(mGroup);
}

void SmashFX::SetBonus(bool bonus) { mBurn->SetBonus(bonus); }

void SmashFX::SetWhammy(bool whammy) { mBurn->SetWhammy(whammy); }
