// The command-line options of the graphics and sound stand-ins, and their failures through the
// failure service.
#include "os/Debug.h"
#include "os/Platform.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmaDump.h"
#include "platform/host/HostVideo.h"
#include "platform/spu2/Spu2.h"
#include "utl/Option.h"
#include <cstring>
#include <string>

namespace {

// The text goes in as an argument, so a percent sign in it is not taken for a format.
void DeviceFailure(const char *text) { TheDebug.Fail(MakeString("%s", text)); }

}

void PlatformDevicesInit() {
    // Installed before the outputs are opened, so a fault raised while opening them already
    // reaches the failure service.
    DeviceSetFaultHandler(DeviceFailure);
    std::string error;
    if (const char *dir = OptionStr("video_out", nullptr)) {
        // A bad option is notified and the options after it are still handled; the same error
        // string serves each step in turn.
        if (!HostVideoSetOutputDir(dir, error)) TheDebug.Notify(MakeString("-video_out %s: %s", dir, error.c_str()));
    }
    if (const char *video = OptionStr("video", nullptr)) {
        if (strcmp(video, "sdl") != 0) {
            TheDebug.Notify(MakeString("-video %s: the only video output is \"sdl\"", video));
        } else if (!HostVideoOpenWindow(error)) {
            // Failing to open the window only goes to the log, since the program can run without
            // one.
            TheDebug << MakeString("-video sdl: %s; running headless\n", error.c_str());
        }
    }
    if (const char *dump = OptionStr("dma_dump", nullptr)) {
        if (!DmaDumpRequest(dump, error)) TheDebug.Notify(MakeString("%s", error.c_str()));
    }
    const char *wav = OptionStr("audio_out", nullptr);
    const char *audio = OptionStr("audio", nullptr);
    // One call starts both outputs, so either pointer may be null here, but not both.
    if (wav || audio) {
        bool headless = HostHeadless();
        if (!Spu2StartOutput(wav, audio, headless, error)) {
            TheDebug.Notify(MakeString("-audio_out/-audio: %s", error.c_str()));
        } else if (audio && headless) {
            TheDebug << MakeString("-audio %s: no display; running without sound\n", audio);
        }
    }
}

// Runs whether or not an output was started, so stopping has to cope with there being none.
void PlatformDevicesTerminate() {
    std::string error;
    // Completes the WAV file and puts it in place.
    if (!Spu2StopOutput(error)) TheDebug.Notify(MakeString("-audio_out: %s", error.c_str()));
}
