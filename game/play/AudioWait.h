#pragma once
#include <functional>

// The longest the gameplay waits for the song audio to be ready (starting, shuttling).
const int kAudioWaitMs = 10000;

// Polls the synth (and `poll`, when given) every 20 ms until `ready` holds. After
// kAudioWaitMs it gives up with the failure "<what>: the song stream was not ready after N ms"
// and returns false.
bool WaitForAudio(const std::function<bool()> &ready, const std::function<void()> &poll, const char *what);
