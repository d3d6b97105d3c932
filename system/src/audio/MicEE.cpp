/*
 * Appends blocks of samples to a fixed buffer and counts overflows in a row to keep the log short.
 */
#include "audio/MicEE.h"
#include "os/Debug.h"
#include <cstdint>
#include <cstring>

void MicEE::SetData(const unsigned char *data, int bytes) {
    if (bytes <= 0 || !data) return;
    ORV_ASSERT_MSG(bytes % 2 == 0, "bytes % sizeof(int16) == 0");
    int samples = bytes / (int)sizeof(int16_t);
    int room = kMaxBufSamples - mInBufSamples;
    // With 4000 samples held there is room for 96, so a block of 200 keeps its first 96.
    if (samples > room) {
        samples = room;
        mOverflows++;
        if (mOverflows <= 5) {
            TheDebug << "***** SynthEE: mic buffer overflowed; dropping some data\n";
        } else if (mOverflows == 6) {
            TheDebug << "***** (etc.)\n";
        }
    } else {
        mOverflows = 0;
    }
    memcpy(mInBuf + mInBufSamples, data, samples * sizeof(int16_t));
    mInBufSamples += samples;
    ORV_ASSERT(mInBufSamples <= kMaxBufSamples);
}
