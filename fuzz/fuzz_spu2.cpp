// The sound chip under arbitrary library calls: register writes of every id and value, voice
// and block transfers of any address, size and mode, effect settings, with the output rendered
// in between. Everything must stay inside sound RAM and the buffers handed over.
#include "platform/ee/ClockControl.h"
#include "platform/spu2/Libsd.h"
#include "platform/spu2/Spu2.h"
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace Iop;

struct Reader {
    const uint8_t *p;
    size_t n;
    // Builds the value little-endian: 34 12 gives 0x1234. Once the input runs out the missing
    // bytes count as zero, so a lone 34 gives 0x0034. Callers must ask for at most 4 bytes, as a
    // larger shift would be undefined.
    uint32_t Take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes && n > 0; i++, n--) v |= (uint32_t)*p++ << (8 * i);
        return v;
    }
};

// What the calls transfer from and into; the library is told its true size.
uint8_t gHost[64 * 1024];

class NullSink : public Spu2Sink {
public:
    virtual void Write(const int16_t *frames, int count) {
        // Frames are interleaved left and right, so 64 frames end at index 127. A count of zero
        // would index before the buffer.
        if (count > 0) mLast = frames[2 * count - 1];
    }
    int16_t mLast = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Static, as the registered pointer must outlive this call; the flag keeps later inputs from
    // adding the sink again.
    static NullSink sink;
    static bool added = false;
    if (!added) {
        Spu2AddSink(&sink);
        added = true;
    }
    sceSdInit(0);
    Reader in = {data, size};
    for (int ops = 0; ops < 256 && in.n > 0; ops++) {
        switch (in.Take(1) % 10) {
        case 0: {
            // Read in its own statement because C++ leaves the order of argument evaluation open,
            // and the same input must decode alike everywhere.
            unsigned short entry = (unsigned short)in.Take(2);
            sceSdSetParam(entry, (unsigned short)in.Take(2));
            break;
        }
        case 1: {
            unsigned short entry = (unsigned short)in.Take(2);
            sceSdSetSwitch(entry, in.Take(4));
            break;
        }
        case 2: {
            unsigned short entry = (unsigned short)in.Take(2);
            sceSdSetAddr(entry, in.Take(4));
            break;
        }
        case 3: {
            unsigned short entry = (unsigned short)in.Take(2);
            sceSdSetCoreAttr(entry, (unsigned short)in.Take(2));
            break;
        }
        case 4: {
            short channel = (short)(in.Take(1) % 3);
            unsigned short mode = (unsigned short)in.Take(1);
            uint32_t spu = in.Take(4);
            // The extra 1 lets the whole buffer be asked for: 65536 stays 65536, while 65537 wraps
            // to 0. Two bytes could not reach the full size.
            uint32_t bytes = in.Take(3) % (sizeof(gHost) + 1);
            sceSdVoiceTrans(channel, mode, gHost, spu, bytes);
            break;
        }
        case 5: {
            short channel = (short)(in.Take(1) % 3);
            unsigned short mode = (unsigned short)in.Take(2);
            uint32_t bytes = in.Take(3) % (sizeof(gHost) + 1);
            uint32_t start = in.Take(2);
            sceSdBlockTrans(channel, mode, gHost, bytes, gHost + start % sizeof(gHost));
            break;
        }
        case 6:
        case 7: {
            sceSdEffectAttr attr;
            // Runs from -1 to 254, so cores outside the chip's two are tried as well.
            attr.core = (int)in.Take(1) - 1;
            attr.mode = (int)in.Take(2);
            attr.depth_L = (short)in.Take(2);
            attr.depth_R = (short)in.Take(2);
            attr.delay = (int)in.Take(4);
            attr.feedback = (int)in.Take(4);
            // The parity of the bytes left picks the call without using up any input.
            if (in.n & 1) {
                sceSdSetEffectAttr(attr.core, &attr);
            } else {
                sceSdSetEffectModeParams(attr.core, &attr);
            }
            break;
        }
        case 8:
            ClockAdvance((uint64_t)in.Take(2) * 64);
            Spu2Flush();
            break;
        default: {
            unsigned short entry = (unsigned short)in.Take(2);
            sceSdGetParam(entry);
            sceSdGetSwitch(entry);
            sceSdGetAddr(entry);
            sceSdGetCoreAttr(entry);
            sceSdBlockTransStatus((short)(entry % 3), 0);
            sceSdVoiceTransStatus((short)(entry % 3), 0);
            break;
        }
        }
    }
    // Renders 64 more samples, so the last operations are heard even when the input never advanced
    // the clock itself.
    ClockAdvance(kSpu2CyclesPerSample * 64);
    Spu2Flush();
    // No transfer may run on into the next input.
    sceSdInit(0);
    return 0;
}
