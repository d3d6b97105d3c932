/*
 * Loads one animation per rail look, points them at the rail material passed in, and on each poll
 * picks a look from the player states and sets its frame. The chosen look doubles as the index
 * into mAnims.
 */
#include "game/track/SideRailAnim.h"
#include "game/flow/GameConfig.h"
#include "game/play/SongDBInterface.h"
#include "game/track/GraphicsUtl.h"
#include "os/Debug.h"
#include "render/AnimFilter.h"
#include "render/Mat.h"
#include "render/MatAnim.h"

namespace {
// Indexed by Look, so the order must match the enum.
const char *const kLooks[SideRailAnim::kNumLooks] = {"side_rails_none.mnm", "side_rails_warning.filt",
                                                     "side_rails_star.filt", "side_rails_warning_star.filt",
                                                     "side_rails_building.mnm"};

int LookOf(bool warning, bool starReady) {
    if (starReady) return warning ? SideRailAnim::kWarningStar : SideRailAnim::kStar;
    return warning ? SideRailAnim::kWarning : SideRailAnim::kNone;
}
}

SideRailAnim::SideRailAnim(RndMat *rails) : mCurrent(kNone) {
    mCoop = TheGameConfig && TheGameConfig->GetMode() == Symbol("multi_coop");
    for (const char *name : kLooks) {
        RndAnimatable *anim = NewRndCopyTrack<RndAnimatable>(name, true);
        // Stored before the type checks, so an animation of the wrong type still takes its place
        // and later looks keep their index.
        mAnims.push_back(anim);
        if (RndMatAnim *m = dynamic_cast<RndMatAnim *>(anim)) {
            m->SetMat(rails);
            continue;
        }
        RndAnimFilter *f = dynamic_cast<RndAnimFilter *>(anim);
        RndMatAnim *target = f ? dynamic_cast<RndMatAnim *>(f->Anim()) : nullptr;
        if (!target) {
            ORV_NOTIFY("%s is wrong type", name);
            continue;
        }
        // The filter's inner animation is copied as well, because SetMat on the original would
        // redirect it for its other users.
        RndMatAnim *copy = NewRndCopyTrack<RndMatAnim>(target->Name(), true);
        mMatAnims.push_back(copy);
        f->SetAnim(copy);
        copy->SetMat(rails);
    }
}

SideRailAnim::~SideRailAnim() {
    for (RndAnimatable *a : mAnims) delete a;
    for (Orv::Object *o : mMatAnims) delete o;
}

int SideRailAnim::GetType(const PlayerState &state) { return LookOf(state.mCrowdWarning != 0, state.mStarPowerReady != 0); }

int SideRailAnim::GetCoopType(const PlayerState &own, const PlayerState &combined) {
    // A combined crowd warning with the player's own star power ready gives kWarningStar.
    return LookOf(combined.mCrowdWarning != 0, own.mStarPowerReady != 0);
}

void SideRailAnim::Poll(float ms, const PlayerState &own, const PlayerState &combined) {
    mCurrent = mCoop ? GetCoopType(own, combined) : GetType(own);
    // Ticks over 480 give beats: tick 720 is frame 1.5.
    if (RndAnimatable *a = mAnims[mCurrent]) a->SetFrame(TheSongDB->TimeToTick(ms) / 480.0f, 1.0f);
}
