/*
 * Forwards the making and clearing of a song's tracks to the one panel that owns them, which is
 * looked up by name in the root directory on each call, so no pointer is kept between calls.
 */
#include "game/flow/SongTracks.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/TrackPanel.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"

namespace {

TrackPanel *FindTrackPanel() {
    TrackPanel *p = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<TrackPanel>("track_panel") : nullptr;
    if (!p) ORV_FAIL("Could not find %s", "track_panel");
    return p;
}

} // namespace

void SongTracksCreate() { FindTrackPanel()->CreateTracks(); }

void SongTracksCleanUp() { FindTrackPanel()->CleanUpTracks(); }

void SongTracksEnsure() {
    TrackPanel *p = FindTrackPanel();
    // Without a track scene there is nothing to build highways from.
    if (p->NumTracks() == 0 && TheTrackDir) p->CreateTracks();
}
