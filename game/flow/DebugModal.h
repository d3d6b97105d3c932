#pragma once
#include "os/Debug.h"

// The modal callback while a song screen is up: the song's time is paused (and the synth told)
// for the length of the dialog.
namespace GameDebug {
// The callback that was in place before the game panel put DebugModal there; may be null.
extern Debug::ModalCallbackFunc *gRealCallback;
void DebugModal(bool &fail, char *message);
} // namespace GameDebug
