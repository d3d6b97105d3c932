#pragma once

// The one global critical section: the audio engine's main-thread code and its audio server
// thread take it around their shared state. Not re-entrant.
void CritSecInit();
void CritSecTerminate();
void CritSecEnter();
void CritSecExit();
