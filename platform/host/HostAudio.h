#pragma once
#include <cstdint>
#include <string>

// The host's audio device, through SDL2. Only SDL's audio subsystem is started here; the
// window and the input devices have files of their own. Frames queued here play in real time,
// 16-bit and interleaved. Nothing here runs in tests: they have no sound device.

// False, with SDL's reason, when no device can be opened.
bool HostAudioOpen(int rate, int channels, std::string &error);
bool HostAudioIsOpen();
// Queues frames to play. A queue that has grown past a second (a program running faster than
// real time) is dropped and starts again, so the sound never lags further behind.
void HostAudioQueue(const int16_t *frames, int count);
int HostAudioQueuedFrames();
void HostAudioClose();
