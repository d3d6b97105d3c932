// Reads any bytes as an input timeline: bad text must be refused with a line number, and a
// timeline that reads must play into the pad and keyboard stand-ins without harm.
#include "platform/input/InputTimeline.h"
#include "platform/pad/PadDevice.h"
#include "platform/pad/Pad.h"
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<InputEvent> events;
    std::string error;
    std::string text((const char *)data, size);
    if (!InputTimelineParse(text.data(), text.size(), events, error)) return 0;
    if (events.size() > 10000) return 0;
    PadReset();
    std::string err;
    // Played at once: every line's time is reached by the reads below.
    if (!PadPlayTimelineText(text.c_str(), err)) return 0;
    unsigned char buf[kPadReadSize];
    for (int port = 0; port < 2; port++)
        for (int slot = 0; slot < 4; slot++) scePadRead(port, slot, buf);
    return 0;
}
