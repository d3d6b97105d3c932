/*
 * Builds a stream file from PCM and reads PCM out of WAV files to feed it. WavChannels appends the
 * channels of one WAV to a list; VgsImage encodes such a list through VgsChannelBlocks, writes the
 * header and then interleaves the blocks by playing time. VAGFileReader_New relies on the block
 * tags to sort blocks into rings, and on channel 0 coming first among blocks that start together.
 */
#include "audio/VgsFile.h"
#include "os/Debug.h"
#include "audio/Adpcm.h"
#include "audio/VAGFileReader.h"
#include "audio/VAGFileReader_New.h"
#include "utl/BufStream.h"
#include "utl/MakeString.h"
#include "utl/WavData.h"
#include "utl/WavFile.h"
#include <cstring>

namespace {

void Put32(std::vector<char> &out, size_t at, int32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = (char)(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> VgsChannelBlocks(const VgsChannel &channel, int index) {
    std::vector<uint8_t> blocks = AdpcmEncode(channel.mPcm.data(), (int)channel.mPcm.size());
    // The tag replaces the whole byte, so the end mark has to be added after this loop.
    for (size_t b = 1; b < blocks.size(); b += kAdpcmBlockBytes) blocks[b] = (uint8_t)index;
    if (!blocks.empty()) blocks[blocks.size() - kAdpcmBlockBytes + 1] |= 0x80;
    return blocks;
}

bool VgsImage(const std::vector<VgsChannel> &channels, std::vector<char> &out, std::string &err) {
    int n = (int)channels.size();
    if (n < 1 || n > VGSHeader::kMaxChannels) {
        err = MakeString("a VGS file holds 1 to %d channels, not %d", VGSHeader::kMaxChannels, n);
        return false;
    }
    std::vector<std::vector<uint8_t>> blocks;
    size_t total = 0;
    for (int c = 0; c < n; c++) {
        int rate = channels[c].mRate;
        if (rate < VAGFileReader::kMinSampleRate || rate > VAGFileReader::kMaxSampleRate) {
            err = MakeString("channel %d plays at %d Hz, outside %d to %d", c, rate, VAGFileReader::kMinSampleRate,
                             VAGFileReader::kMaxSampleRate);
            return false;
        }
        if (channels[c].mPcm.empty()) {
            err = MakeString("channel %d has no samples", c);
            return false;
        }
        blocks.push_back(VgsChannelBlocks(channels[c], c));
        total += blocks.back().size();
    }
    // The checks all lie above this point, so a refused list leaves out unchanged.
    out.assign(sizeof(VGSHeader), 0);
    memcpy(out.data(), "VgS!", 4);
    Put32(out, 4, 2);
    for (int c = 0; c < n; c++) {
        // Each channel takes 8 bytes after the 8 of magic and version: channel 1 has its rate at
        // 16 and its block count at 20.
        Put32(out, 8 + 8 * c, channels[c].mRate);
        Put32(out, 12 + 8 * c, (int32_t)(blocks[c].size() / kAdpcmBlockBytes));
    }
    out.reserve(out.size() + total);
    // Next block of each channel; the earliest start (block x 28 / rate) goes next, channel 0
    // first among equals.
    std::vector<size_t> next(n, 0);
    for (;;) {
        int pick = -1;
        for (int c = 0; c < n; c++) {
            if (next[c] * kAdpcmBlockBytes >= blocks[c].size()) continue;
            // Cross-multiplying compares start times without rounding, and the strict less-than
            // leaves ties to the lower channel. With 48000 and 24000 Hz the order begins 0, 1, 0,
            // 0, 1: at the fourth pick, block 2 of channel 0 and block 1 of channel 1 start
            // together.
            if (pick < 0 || (int64_t)next[c] * channels[pick].mRate < (int64_t)next[pick] * channels[c].mRate) pick = c;
        }
        if (pick < 0) break;
        const uint8_t *b = blocks[pick].data() + next[pick] * kAdpcmBlockBytes;
        out.insert(out.end(), (const char *)b, (const char *)b + kAdpcmBlockBytes);
        next[pick]++;
    }
    return true;
}

bool WavChannels(const void *bytes, int size, std::vector<VgsChannel> &out, std::string &err) {
    std::vector<char> copy((const char *)bytes, (const char *)bytes + size);
    std::vector<VgsChannel> channels;
    std::string why;
    bool read = DebugTry(
        [&] {
            BufStream s(copy.data(), (int)copy.size(), true);
            WaveFile wav(s);
            int n = wav.NumChannels();
            if (wav.FormatTag() != 1 || wav.BitsPerSample() != 16) {
                why = "it is not 16-bit PCM";
            } else if (n < 1 || wav.BlockAlign() != 2 * n) {
                why = MakeString("%d channels in frames of %d bytes", n, wav.BlockAlign());
            } else {
                int frames = wav.NumSamples();
                // The chunk's length is the file's word: it must lie within the file.
                if (frames < 0 || (int64_t)frames * wav.BlockAlign() > (int64_t)copy.size()) {
                    why = "its data is cut short";
                    return;
                }
                // The check above bounds this allocation by the file's own length, and takes the
                // product in 64 bits so that a huge frame count cannot wrap.
                std::vector<uint8_t> data((size_t)frames * wav.BlockAlign());
                WaveFileData chunk(wav);
                if (!data.empty()) chunk.Read(data.data(), (int)data.size());
                if (chunk.Fail()) {
                    why = "its data is cut short";
                    return;
                }
                channels.assign(n, VgsChannel());
                for (int c = 0; c < n; c++) {
                    channels[c].mRate = wav.SamplesPerSec();
                    channels[c].mPcm.resize(frames);
                    for (int f = 0; f < frames; f++) {
                        // Samples are interleaved by frame: in stereo, frame 3 of channel 1 lies
                        // at byte (3 x 2 + 1) x 2 = 14.
                        const uint8_t *p = data.data() + ((size_t)f * n + c) * 2;
                        channels[c].mPcm[f] = (int16_t)(p[0] | p[1] << 8);
                    }
                }
            }
        },
        &why);
    // A refusal inside the lambda returns normally, so the empty channel list is what marks it. A
    // WAV with no frames still yields channels, which VgsImage then refuses as having no samples.
    if (!read || channels.empty()) {
        while (!why.empty() && why.back() == '\n') why.pop_back();
        err = why.empty() ? "it is no WAV file" : why;
        return false;
    }
    out.insert(out.end(), channels.begin(), channels.end());
    return true;
}
