/*
 * Holds song time still while the wrapped callback runs, then restarts it only if this call paused
 * it, so a pause already in force survives.
 */
#include "game/flow/DebugModal.h"
#include "audio/Synth.h"
#include "game/flow/GamePanel.h"

Debug::ModalCallbackFunc *GameDebug::gRealCallback = nullptr;

void GameDebug::DebugModal(bool &fail, char *message) {
    bool paused = false;
    if (TheGame && !TheGame->IsTimePaused()) {
        TheGame->SetTimePaused(true);
        paused = true;
    }
    if (TheSynth) TheSynth->Poll();
    // With -no_modal nothing was there before.
    if (gRealCallback) gRealCallback(fail, message);
    if (paused) TheGame->SetTimePaused(false);
}
