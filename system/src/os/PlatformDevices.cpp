// The command-line options of the graphics stand-ins, and their failures through the failure
// service.
#include "os/Debug.h"
#include "os/Platform.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmaDump.h"
#include "platform/host/HostVideo.h"
#include "utl/Option.h"
#include <cstring>
#include <string>

namespace {

void DeviceFailure(const char *text) { TheDebug.Fail(MakeString("%s", text)); }

}

void PlatformDevicesInit() {
    DeviceSetFaultHandler(DeviceFailure);
    std::string error;
    if (const char *dir = OptionStr("video_out", nullptr)) {
        if (!HostVideoSetOutputDir(dir, error)) TheDebug.Notify(MakeString("-video_out %s: %s", dir, error.c_str()));
    }
    if (const char *video = OptionStr("video", nullptr)) {
        if (strcmp(video, "sdl") != 0) {
            TheDebug.Notify(MakeString("-video %s: the only video output is \"sdl\"", video));
        } else if (!HostVideoOpenWindow(error)) {
            TheDebug << MakeString("-video sdl: %s; running headless\n", error.c_str());
        }
    }
    if (const char *dump = OptionStr("dma_dump", nullptr)) {
        if (!DmaDumpRequest(dump, error)) TheDebug.Notify(MakeString("%s", error.c_str()));
    }
}
