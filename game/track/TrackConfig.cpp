/*
 * Holds the parts of the track configuration that need data lookups or asserts, and the split of
 * the screen between tracks.
 */
#include "game/track/TrackConfig.h"
#include "game/track/GraphicsUtl.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "render/Cam.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

// The gem range starts empty (0 to 0), so InsideGemsRange() is false for any tick until
// SetGemsRange() is called.
TrackConfig::TrackConfig(int player, Symbol type, RndBitmap *surface)
    : mPlayer(player), mType(type), mSurface(surface), mDualPerspective(true), mTrackNum(0), mLefty(false),
      mSpeed(1.0f), mGemsBegin(0), mGemsEnd(0) {}

const char *TrackConfig::GetSlotColor(int slot) const {
    ORV_ASSERT(slot >= 0 && slot <= kNumSlots);
    // Looked up each time, so a configuration loaded again is the one read.
    return SystemConfig(Symbol("track_graphics"), Symbol("slot_colors"))->Str(slot + 1);
}

RndMat *TrackConfig::GetSlotMat(const char *format, int slot) const {
    const char *color = slot < kNumSlots ? GetSlotColor(slot) : "star";
    return GetTrackMat(MakeString(format, color));
}

void TrackConfig::SetTrackNum(int trackNum) {
    ORV_ASSERT(trackNum >= 0);
    mTrackNum = trackNum;
}

void TrackPerspective::SetCam(int index, int count, RndCam &cam) const {
    // The cast keeps the division in floating point. With two tracks, index 1 gets x 0.5 and width
    // 0.5, the right half.
    cam.SetScreenRect(Orv::Rect((float)index / count, 0, 1.0f / count, 1));
    cam.UpdateLocal();
}
