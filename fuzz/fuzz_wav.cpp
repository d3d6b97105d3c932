// Reads any bytes as a sample's WAV file: a bad file is refused with a notice, never read
// outside its buffer, and what is accepted is mono 16-bit PCM of the size it claims; it then
// encodes and decodes as a sample on its way into the cache.
#include "FuzzSamples.h"
#include "os/Debug.h"
#include "audio/SampleConvert.h"
#include "audio/SampleData.h"
#include "utl/BufStream.h"
#include "utl/FilePath.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzSamplesInit();
    std::vector<uint8_t> bytes(data, data + size);
    BufStream stream(bytes.data(), (int)bytes.size(), true);
    SampleData pcm;
    pcm.LoadWAV(stream, FilePath("fuzz.wav"));
    if (!pcm.Data()) return 0;
    if (pcm.GetFormat() != SampleData::kPCM || pcm.SizeBytes() != pcm.NumSamples() * 2 || pcm.SampleRate() <= 0 ||
        pcm.SizeBytes() > (int)size)
        abort();
    SampleData adpcm;
    SampleToADPCM(pcm, adpcm);
    if ((int)SampleFrames(adpcm).size() != pcm.NumSamples()) abort();
    return 0;
}
