// Reads any bytes as the ADPCM a sample or song brings in: as a VAG file and its blocks, and as
// the cached sample record the "wav" loader reads. Decoding must stay inside the blocks given,
// whatever their filters, shifts and flags say.
#include "FuzzSamples.h"
#include "os/Debug.h"
#include "audio/Adpcm.h"
#include "audio/SampleConvert.h"
#include "audio/SampleData.h"
#include "audio/VagFile.h"
#include "utl/BufStream.h"
#include "utl/FilePath.h"
#include "obj/LoadMgr.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzSamplesInit();
    // The raw blocks, with and without the end flag's stop.
    std::vector<int16_t> pcm;
    int whole = AdpcmDecode(data, (int)size, pcm, false);
    if (whole != (int)(size / kAdpcmBlockBytes) * kAdpcmBlockFrames) abort();
    pcm.clear();
    if (AdpcmDecode(data, (int)size, pcm, true) > whole) abort();

    VagFile vag;
    std::string err;
    if (ReadVag(data, (int)size, vag, err)) {
        if (vag.mData.size() + VagFile::kHeaderSize > size || vag.mData.size() % kAdpcmBlockBytes) abort();
        pcm.clear();
        AdpcmDecode(vag.mData.data(), (int)vag.mData.size(), pcm, true);
    }

    std::vector<uint8_t> bytes(data, data + size);
    DebugTry([&] {
        BufStream s(bytes.data(), (int)bytes.size(), true);
        SampleData d;
        d.Load(s, FilePath("fuzz.wav_ps2"));
        if (d.Data() && d.SizeBytes() > (int)size) abort();
        std::vector<int16_t> frames = SampleFrames(d);
        if (d.GetFormat() == SampleData::kADPCM && (int)frames.size() > d.NumSamples()) abort();
    });
    return 0;
}
