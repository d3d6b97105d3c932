/*
 * Plays 16-bit sound through one SDL device by queueing, with no callback. The device, rate and
 * channel count are shared by all functions here, and a zero gDevice means closed, which makes
 * queueing and closing do nothing.
 */
#include "platform/host/HostAudio.h"
#include <SDL.h>
#include <vector>

namespace {

SDL_AudioDeviceID gDevice = 0;
int gRate = 0;
int gChannels = 0;
// Silence queued at the start, so the first frames rendered late do not starve the device.
const int kLeadMs = 50;

int FrameBytes() { return gChannels * (int)sizeof(int16_t); }

} // namespace

bool HostAudioOpen(int rate, int channels, std::string &error) {
    if (gDevice) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want = {}, have = {};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = (Uint8)channels;
    want.samples = 1024;
    // With no changes allowed, SDL converts to the device's own format, so the requested rate and
    // channels hold for everything queued.
    gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!gDevice) {
        error = std::string("no audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    gRate = rate;
    gChannels = channels;
    // At 48000 Hz in stereo this is 2400 frames, or 4800 samples. It is queued before the device,
    // which opens paused, is started.
    std::vector<int16_t> lead((size_t)rate * kLeadMs / 1000 * channels, 0);
    SDL_QueueAudio(gDevice, lead.data(), (Uint32)(lead.size() * sizeof(int16_t)));
    SDL_PauseAudioDevice(gDevice, 0);
    return true;
}

bool HostAudioIsOpen() { return gDevice != 0; }

void HostAudioQueue(const int16_t *frames, int count) {
    if (!gDevice || count <= 0) return;
    // gRate frames are one second of sound.
    if (HostAudioQueuedFrames() > gRate) SDL_ClearQueuedAudio(gDevice);
    SDL_QueueAudio(gDevice, frames, (Uint32)(count * FrameBytes()));
}

int HostAudioQueuedFrames() { return gDevice ? (int)(SDL_GetQueuedAudioSize(gDevice) / FrameBytes()) : 0; }

void HostAudioClose() {
    if (!gDevice) return;
    SDL_CloseAudioDevice(gDevice);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gDevice = 0;
}
