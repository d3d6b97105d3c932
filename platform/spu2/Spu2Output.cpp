/*
 * Connects the chip's output to a WAV file, the host's audio device or both, through sinks owned
 * here. Starting first stops whatever was running, then opens each destination before adding its
 * sink. Stopping removes a sink before destroying it, since the chip's list holds plain pointers.
 */
#include "platform/host/HostAudio.h"
#include "platform/spu2/Spu2.h"
#include "platform/spu2/Spu2Wav.h"
#include <cstring>
#include <memory>

namespace {

// Plays the output on the host's audio device.
class HostSink : public Spu2Sink {
public:
    virtual void Write(const int16_t *frames, int count) { HostAudioQueue(frames, count); }
    virtual bool Live() const { return true; }
};

std::unique_ptr<Spu2WavSink> gWav;
std::unique_ptr<HostSink> gHost;

} // namespace

bool Spu2StartOutput(const char *wavPath, const char *device, bool headless, std::string &error) {
    std::string stopError;
    Spu2StopOutput(stopError);
    bool ok = true;
    if (wavPath && *wavPath) {
        gWav.reset(new Spu2WavSink);
        if (gWav->Open(wavPath, error)) {
            Spu2AddSink(gWav.get());
        } else {
            // The device is still tried after a file failure, but the result stays false.
            gWav.reset();
            ok = false;
        }
    }
    if (device && *device) {
        // Checked before the headless case, so an unknown name fails there too; a file sink added
        // above stays in place.
        if (strcmp(device, "sdl") != 0) {
            error = std::string("unknown audio device ") + device + " (the one there is: sdl)";
            return false;
        }
        // Headless, the device is not asked for.
        if (headless) return ok;
        std::string why;
        if (!HostAudioOpen(kSpu2Rate, 2, why)) {
            error = why;
            return false;
        }
        gHost.reset(new HostSink);
        Spu2AddSink(gHost.get());
    }
    return ok;
}

bool Spu2StopOutput(std::string &error) {
    bool ok = true;
    if (gHost) {
        Spu2RemoveSink(gHost.get());
        gHost.reset();
        HostAudioClose();
    }
    if (gWav) {
        Spu2RemoveSink(gWav.get());
        ok = gWav->Close(error);
        gWav.reset();
    }
    return ok;
}

bool Spu2OutputLive() { return (bool)gHost; }
