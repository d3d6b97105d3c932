/*
 * Enter resolves the two panels by name and fails when either is absent; Draw then works from the
 * kept pointers, which are null until the first entry, so drawing before it does nothing.
 */
#include "game/flow/TrackMaskPanel.h"
#include "game/flow/HudPanel.h"
#include "game/track/TrackPanel.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"

void TrackMaskPanel::Enter() {
    UIPanel::Enter();
    mTrackPanel = ObjectDir::sMainDir->Find<TrackPanel>("track_panel");
    if (!mTrackPanel) ORV_FAIL("Could not find %s", "track_panel");
    mHudPanel = ObjectDir::sMainDir->Find<HudPanel>("hud");
    if (!mHudPanel) ORV_FAIL("Could not find %s", "hud");
    ORV_ASSERT_MSG(mTrackPanel->LoadedDir() || mTrackPanel->GetState() != kUnloaded, "mTrackPanel->LoadedDir()");
    ORV_ASSERT_MSG(mHudPanel->GetState() != kUnloaded, "mHudPanel->LoadedDir()");
}

void TrackMaskPanel::Draw() {
    if (mTrackPanel) mTrackPanel->DrawMasks();
    if (mHudPanel) mHudPanel->DrawMasks();
}
