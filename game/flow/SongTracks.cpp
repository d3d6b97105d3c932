#include "game/flow/SongTracks.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "ui/UIPanel.h"

namespace {

UIPanel *FindTrackPanel() {
    UIPanel *p = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<UIPanel>("track_panel") : nullptr;
    if (!p) ORV_FAIL("Could not find %s", "track_panel");
    return p;
}

} // namespace

void SongTracksCreate() { FindTrackPanel(); }

void SongTracksCleanUp() { FindTrackPanel(); }
