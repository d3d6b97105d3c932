/*
 * Turns stored samples into 16-bit frames, encodes frames as ADPCM and wraps them as WAV files.
 * SampleFrames is the common way in for SampleData: SampleToADPCM decodes through it before
 * encoding. WriteWav takes bare frames instead, and WavImage runs it on a memory stream to return
 * the file as bytes.
 */
#include "audio/SampleConvert.h"
#include "audio/SampleData.h"
#include "utl/BinStream.h"
#include "utl/MemStream.h"
#include <cstring>

std::vector<int16_t> SampleFrames(const SampleData &data) {
    std::vector<int16_t> out;
    const uint8_t *bytes = (const uint8_t *)data.Data();
    if (!bytes) return out;
    int size = data.SizeBytes();
    switch (data.GetFormat()) {
    case SampleData::kPCM:
    case SampleData::kOldPCM:
        out.resize(size / 2);
        // Assembled byte by byte, so the machine's byte order does not matter: 34 12 gives 0x1234.
        // An odd last byte is left out.
        for (size_t i = 0; i < out.size(); i++) out[i] = (int16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
        break;
    case SampleData::kADPCM:
        AdpcmDecode(bytes, size, out, true);
        // The last block's padding is not part of the sample.
        if ((int)out.size() > data.NumSamples()) out.resize(data.NumSamples() > 0 ? data.NumSamples() : 0);
        break;
    default:
        break;
    }
    return out;
}

void SampleToADPCM(const SampleData &pcm, SampleData &out, const AdpcmLoop &loop) {
    std::vector<int16_t> frames = SampleFrames(pcm);
    int n = (int)frames.size();
    // The padded size of a whole sample: the size the console counts.
    SampleData sized;
    // Carries no data, only the frame count that SizeAs needs: 100 frames give one group of 64
    // bytes, 113 give 128.
    sized.Set(SampleData::kADPCM, n, pcm.SampleRate(), nullptr, 0);
    std::vector<uint8_t> bytes(sized.SizeAs(SampleData::kADPCM), 0);
    int used = AdpcmEncodedSize(n, loop);
    // The encoded size depends on the loop as well and may exceed the padded size; the encoder
    // must have room for all of it.
    if (used > (int)bytes.size()) bytes.resize(used, 0);
    if (n > 0) AdpcmEncode(frames.data(), n, 1, bytes.data(), loop);
    out.Set(SampleData::kADPCM, n, pcm.SampleRate(), bytes.empty() ? nullptr : bytes.data(), (int)bytes.size());
}

namespace {

void Put32(BinStream &s, uint32_t v) {
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    s.Write(b, 4);
}

void Put16(BinStream &s, uint16_t v) {
    uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    s.Write(b, 2);
}

} // namespace

void WriteWav(BinStream &s, const int16_t *pcm, int frames, int channels, int rate) {
    uint32_t dataBytes = (uint32_t)frames * channels * 2;
    s.Write("RIFF", 4);
    // Counts everything after this field: 100 stereo frames make 400 data bytes, so 436 is written
    // and the file is 444 bytes long.
    Put32(s, 4 + 8 + 16 + 8 + dataBytes);
    s.Write("WAVE", 4);
    s.Write("fmt ", 4);
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, (uint16_t)channels);
    Put32(s, (uint32_t)rate);
    Put32(s, (uint32_t)rate * channels * 2);
    Put16(s, (uint16_t)(channels * 2));
    Put16(s, 16);
    s.Write("data", 4);
    Put32(s, dataBytes);
    // The loop reads frames * channels values, so pcm must hold that many.
    std::vector<uint8_t> bytes(dataBytes);
    for (size_t i = 0; i < bytes.size() / 2; i++) {
        bytes[2 * i] = (uint8_t)pcm[i];
        bytes[2 * i + 1] = (uint8_t)((uint16_t)pcm[i] >> 8);
    }
    if (!bytes.empty()) s.Write(bytes.data(), (int)bytes.size());
}

std::vector<char> WavImage(const int16_t *pcm, int frames, int channels, int rate) {
    MemStream s(true);
    WriteWav(s, pcm, frames, channels, rate);
    return std::vector<char>(s.Buffer(), s.Buffer() + s.BufferSize());
}
