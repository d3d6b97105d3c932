// Converts samples between WAV files and the console's ADPCM, with the engine's own codec.
//   sndtool encode IN.wav OUT.vag   a mono 16-bit WAV to a VAG file
//   sndtool decode IN.vag OUT.wav   a VAG file to a mono 16-bit WAV, up to its end flag
//   sndtool info FILE               what a WAV, VAG, VGS or cached sample file holds
//   sndtool vgs OUT.vgs IN1.wav [IN2.wav ...]
//                                   a song's stream file: one channel per WAV channel, in the
//                                   order given (mono or stereo 16-bit WAVs, a song's stems)
// Outputs are written to a temporary file and renamed into place.
#include "common/SoundToolInit.h"
#include "common/ToolArgs.h"
#include "audio/Adpcm.h"
#include "audio/SampleConvert.h"
#include "audio/SampleData.h"
#include "audio/SynthFile.h"
#include "audio/VAGFileReader_New.h"
#include "audio/VagFile.h"
#include "audio/VgsFile.h"
#include "utl/BufStream.h"
#include "utl/FilePath.h"
#include "utl/WavFile.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "sndtool encode IN.wav OUT.vag\n"
                      "sndtool decode IN.vag OUT.wav\n"
                      "sndtool info FILE\n"
                      "sndtool vgs OUT.vgs IN1.wav [IN2.wav ...]\n";

// Prints its own message on failure, so callers only return 1.
bool Read(const char *path, std::vector<char> &bytes) {
    if (SynthReadFile(path, bytes)) return true;
    fprintf(stderr, "sndtool: can't read %s\n", path);
    return false;
}

bool Write(const char *path, const std::vector<char> &bytes) {
    // Cleared first so that an errno left by an earlier call is not printed as the reason. If it
    // is still 0 after a failed write, the message ends at the path.
    errno = 0;
    if (SynthWriteFile(path, bytes.data(), (int)bytes.size())) return true;
    fprintf(stderr, "sndtool: can't write %s%s%s\n", path, errno ? ": " : "", errno ? strerror(errno) : "");
    return false;
}

// The WAV's samples, or false after the reader's notice.
bool ReadWav(const char *path, SampleData &pcm) {
    std::vector<char> bytes;
    if (!Read(path, bytes)) return false;
    BufStream s(bytes.data(), (int)bytes.size(), true);
    pcm.LoadWAV(s, FilePath(path));
    if (pcm.Data()) return true;
    // No data is accepted when there are zero samples and a positive rate: that is a WAV with a
    // valid format and nothing in it. Anything else without data is refused.
    if (pcm.NumSamples() == 0 && pcm.SampleRate() > 0) return true;
    fprintf(stderr, "sndtool: %s gives no samples\n", path);
    return false;
}

int Encode(const char *in, const char *out) {
    SampleData pcm;
    if (!ReadWav(in, pcm)) return 1;
    std::vector<int16_t> frames = SampleFrames(pcm);
    VagFile vag;
    vag.mRate = pcm.SampleRate();
    // The name stored in the VAG comes from the input's file name, not from OUT.
    vag.mName = FileGetBase(in);
    vag.mData = AdpcmEncode(frames.data(), (int)frames.size());
    return Write(out, VagImage(vag)) ? 0 : 1;
}

int Decode(const char *in, const char *out) {
    std::vector<char> bytes;
    if (!Read(in, bytes)) return 1;
    VagFile vag;
    std::string err;
    if (!ReadVag(bytes.data(), (int)bytes.size(), vag, err)) {
        fprintf(stderr, "sndtool: %s: %s\n", in, err.c_str());
        return 1;
    }
    std::vector<int16_t> pcm;
    // Info decodes with the same last argument, so the length it prints is for the same stretch of
    // samples that is written here.
    AdpcmDecode(vag.mData.data(), (int)vag.mData.size(), pcm, true);
    return Write(out, WavImage(pcm.data(), (int)pcm.size(), 1, vag.mRate)) ? 0 : 1;
}

// Reads the flags in the second byte of each ADPCM block and stops at the first block with the end
// flag. The block count still covers the whole data, including blocks after that end. With a start
// flag on block 3 and end plus repeat on block 10, it prints "loop: blocks 3 to 10"; without the
// repeat flag it prints "end: block 10".
void PrintBlocks(const std::vector<uint8_t> &data) {
    // The division drops a partial block at the tail, so the flag byte read below is inside the
    // data.
    int blocks = (int)data.size() / kAdpcmBlockBytes;
    int loopStart = -1, end = -1;
    bool repeat = false;
    for (int b = 0; b < blocks && end < 0; b++) {
        int flags = data[b * kAdpcmBlockBytes + 1];
        // Only the first start flag counts. It is tested before the end flag so that a block
        // carrying both gives a loop of one block.
        if ((flags & kAdpcmLoopStart) && loopStart < 0) loopStart = b;
        if (flags & kAdpcmLoopEnd) {
            end = b;
            repeat = (flags & kAdpcmLoopRepeat) != 0;
        }
    }
    printf("blocks: %d\n", blocks);
    if (end < 0) {
        printf("end: none\n");
    } else if (repeat) {
        // A repeat with no start flag before it is shown as looping from block 0.
        printf("loop: blocks %d to %d\n", loopStart < 0 ? 0 : loopStart, end);
    } else {
        printf("end: block %d\n", end);
    }
}

int InfoWav(const char *path, std::vector<char> &bytes) {
    std::string err;
    // The WAV reader reports a bad file by failing, and DebugTry turns that into false and a text
    // in err. Without it a malformed file would not reach the message and exit status below.
    bool ok = DebugTry(
        [&] {
            BufStream s(bytes.data(), (int)bytes.size(), true);
            WaveFile wav(s);
            printf("wav: %s\n", path);
            // A rate of 0 prints 0 seconds instead of dividing by it.
            printf("format: %d\nchannels: %d\nrate: %d\nbits: %d\nframes: %d\nseconds: %.3f\n", wav.FormatTag(),
                   wav.NumChannels(), wav.SamplesPerSec(), wav.BitsPerSample(), wav.NumSamples(),
                   wav.SamplesPerSec() > 0 ? (double)wav.NumSamples() / wav.SamplesPerSec() : 0.0);
            for (const WaveFileMarker &m : wav.Markers()) printf("marker: %d %s\n", m.mPosition, m.mName.c_str());
        },
        &err);
    if (ok) return 0;
    fprintf(stderr, "sndtool: %s: %s\n", path, err.c_str());
    return 1;
}

// A stream file's header: each channel's rate, length and blocks of 28 frames.
int InfoVgs(const char *path, const std::vector<char> &bytes) {
    VGSHeader header;
    // The size must be checked before the copy below, which reads a full header.
    if (bytes.size() < sizeof(header)) {
        fprintf(stderr, "sndtool: %s: its %d bytes do not hold a VGS header\n", path, (int)bytes.size());
        return 1;
    }
    // Copied out because a char buffer promises no alignment for the header's fields.
    memcpy(&header, bytes.data(), sizeof(header));
    int channels = header.NumChannels();
    printf("vgs: %s\nversion: %d\nchannels: %d\n", path, (int)header.mVersion, channels);
    for (int c = 0; c < channels; c++) {
        const VGSHeader::Channel &ch = header.mChannels[c];
        // Converted to double before multiplying, so long streams do not overflow and fractions
        // are kept. 1575 blocks of 28 frames at 44100 give 44100 frames, or 1.000 seconds.
        double seconds = ch.mRate > 0 ? (double)ch.mBlocks * kAdpcmBlockFrames / ch.mRate : 0.0;
        printf("channel %d: rate %d, seconds %.3f, blocks %d\n", c, (int)ch.mRate, seconds, (int)ch.mBlocks);
    }
    return 0;
}

// Picks the format from the first four bytes and ignores the file's extension. Each test checks
// the size first, so a file shorter than four bytes is not read past its end and falls through to
// the cached sample.
int Info(const char *path) {
    std::vector<char> bytes;
    if (!Read(path, bytes)) return 1;
    if (bytes.size() >= 4 && memcmp(bytes.data(), "VgS!", 4) == 0) return InfoVgs(path, bytes);
    if (bytes.size() >= 4 && memcmp(bytes.data(), "RIFF", 4) == 0) return InfoWav(path, bytes);
    if (bytes.size() >= 4 && memcmp(bytes.data(), "VAGp", 4) == 0) {
        VagFile vag;
        std::string err;
        if (!ReadVag(bytes.data(), (int)bytes.size(), vag, err)) {
            fprintf(stderr, "sndtool: %s: %s\n", path, err.c_str());
            return 1;
        }
        std::vector<int16_t> pcm;
        int frames = AdpcmDecode(vag.mData.data(), (int)vag.mData.size(), pcm, true);
        printf("vag: %s\nname: %s\nrate: %d\nframes: %d\nseconds: %.3f\n", path, vag.mName.c_str(), vag.mRate, frames,
               (double)frames / vag.mRate);
        PrintBlocks(vag.mData);
        return 0;
    }
    // Otherwise it may be the cached form of a sample.
    SampleData data;
    BufStream s(bytes.data(), (int)bytes.size(), true);
    data.Load(s, FilePath(path));
    // Refused only when data, bytes and samples are all missing; a sample that has a count but no
    // data is still described.
    if (!data.Data() && data.SizeBytes() == 0 && data.NumSamples() == 0) {
        fprintf(stderr, "sndtool: %s is no WAV, VAG or cached sample\n", path);
        return 1;
    }
    // Indexed by GetFormat(), so the order must follow the values of SampleData's format enum, and
    // a new format needs a name here.
    static const char *kFormats[] = {"pcm", "old pcm", "adpcm", "xma"};
    printf("cached sample: %s\nformat: %s\nrate: %d\nframes: %d\nbytes: %d\n", path, kFormats[data.GetFormat()],
           data.SampleRate(), data.NumSamples(), data.SizeBytes());
    // Only ADPCM data is made of blocks with flags.
    if (data.GetFormat() == SampleData::kADPCM && data.Data()) {
        const uint8_t *p = (const uint8_t *)data.Data();
        PrintBlocks(std::vector<uint8_t>(p, p + data.SizeBytes()));
    }
    return 0;
}

// Gathers the channels of every input in one list before building the image, so a stereo WAV
// followed by a mono one gives channels 0 and 1, then 2. An input that fails returns before
// anything is written.
int Vgs(const char *out, int count, char **ins) {
    std::vector<VgsChannel> channels;
    for (int i = 0; i < count; i++) {
        std::vector<char> bytes;
        if (!Read(ins[i], bytes)) return 1;
        std::string err;
        if (!WavChannels(bytes.data(), (int)bytes.size(), channels, err)) {
            fprintf(stderr, "sndtool: %s: %s\n", ins[i], err.c_str());
            return 1;
        }
    }
    std::vector<char> image;
    std::string err;
    if (!VgsImage(channels, image, err)) {
        // Names the output, since the failure concerns the channels taken together and not one
        // input.
        fprintf(stderr, "sndtool: %s: %s\n", out, err.c_str());
        return 1;
    }
    return Write(out, image) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<const char *> words;
    ToolArgs args("sndtool", kUsage);
    // The upper limit is loose because vgs takes a list of inputs; the exact count for each
    // command is checked below.
    args.Words(words, "COMMAND FILE", 2, 100000);
    // A negative result means carry on; zero or more is the exit status.
    if (int code = args.Run(argc, argv); code >= 0) return code;
    const char *command = words[0];
    size_t n = words.size();
    bool encode = strcmp(command, "encode") == 0, decode = strcmp(command, "decode") == 0,
         info = strcmp(command, "info") == 0, vgs = strcmp(command, "vgs") == 0;
    if (!encode && !decode && !info && !vgs) return args.Refuse(std::string("no command ") + command);
    // words[3] is read only when n is above 3, as n == 3 has already passed.
    if ((encode || decode) && n != 3) return args.Refuse(n < 3 ? "missing OUT" : std::string("unexpected argument ") + words[3]);
    // At least two words are guaranteed above, so a count other than 2 means words[2] exists.
    if (info && n != 2) return args.Refuse(std::string("unexpected argument ") + words[2]);
    if (vgs && n < 3) return args.Refuse("missing IN.wav");
    // Comes after the argument checks, so a refused command line sets nothing up, and before any
    // command touches a sample.
    SoundToolInit();
    // The cast only fits Vgs's parameter type; Vgs reads the paths and does not change them.
    char **rest = const_cast<char **>(words.data());
    if (encode) return Encode(words[1], words[2]);
    if (decode) return Decode(words[1], words[2]);
    if (info) return Info(words[1]);
    // Skips the command and OUT: "vgs OUT.vgs a.wav b.wav" is four words, so two inputs starting
    // at a.wav.
    return Vgs(words[1], (int)n - 2, rest + 2);
}
