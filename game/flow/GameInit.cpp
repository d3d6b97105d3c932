#include "game/flow/App.h"
#include "game/flow/BankLoader.h"
#include "game/flow/FadePanel.h"
#include "game/flow/GamePanel.h"
#include "game/flow/GuitarCharacter.h"
#include "game/flow/HudPanel.h"
#include "game/flow/MidiLoaderPanel.h"
#include "game/flow/TrackBudgetScreen.h"
#include "game/flow/TrackMaskPanel.h"
#include "game/track/TrackPanel.h"

// The game's panels, screens and characters register here, in their order, as each becomes a
// class created by name.
void GameInit() {
    BankLoader::Init();
    Orv::Object::RegisterFactory(MidiLoaderPanel::StaticClassName(), MidiLoaderPanel::NewObject);
    Orv::Object::RegisterFactory(FadePanel::StaticClassName(), FadePanel::NewObject);
    Orv::Object::RegisterFactory(GamePanel::StaticClassName(), GamePanel::NewObject);
    Orv::Object::RegisterFactory(TrackBudgetScreen::StaticClassName(), TrackBudgetScreen::NewObject);
    Orv::Object::RegisterFactory(TrackPanel::StaticClassName(), TrackPanel::NewObject);
    Orv::Object::RegisterFactory(HudPanel::StaticClassName(), HudPanel::NewObject);
    Orv::Object::RegisterFactory(TrackMaskPanel::StaticClassName(), TrackMaskPanel::NewObject);
    // Over the band library's own: every band character of a venue is a guitarist while the game runs.
    Orv::Object::RegisterFactory(GuitarCharacter::StaticClassName(), GuitarCharacter::NewObject);
}
