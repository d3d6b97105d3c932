// Makes and reads movies.
//   movietool ipu OUT --size WxH --frames N [--flags LIST] [--from DIR]
//   movietool pss OUT --size WxH --frames N [--audio WAV]
//   movietool info FILE
// ipu writes an IPU movie file (the movie textures' form) of N frames: the PNG files of DIR in
// the order of their names, each W x H, or else the test pattern (moving bars, the frame's
// index in cells along the top). LIST takes idp0-idp3, dtd, as, ivf, qst, mp1 and qsc=N,
// separated by commas. pss writes an MPEG-2 program stream of the pattern (the full-screen
// movies' form), with the sound of WAV (mono, 16-bit, 48 kHz, on both sides) when given. info
// prints "WIDTHxHEIGHT FRAMES", then each frame's byte count, one a line.
#include "MovieEncoder.h"
#include "audio/SampleData.h"
#include "common/SoundToolInit.h"
#include "platform/host/HostSafeFile.h"
#include "platform/host/HostVideo.h"
#include "utl/BufStream.h"
#include "utl/FilePath.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// Exit code 2 marks a malformed command line, while Fail gives 1 for a job that was understood but
// went wrong.
int Usage() {
    fprintf(stderr, "usage: movietool ipu OUT --size WxH --frames N [--flags LIST] [--from DIR]\n"
                    "       movietool pss OUT --size WxH --frames N [--audio WAV]\n"
                    "       movietool info FILE\n");
    return 2;
}

int Fail(const std::string &text) {
    fprintf(stderr, "movietool: %s\n", text.c_str());
    return 1;
}

// Appends the file to out in 64 KB pieces, so the size need not be known beforehand. fread gives 0
// both at the end and on an error; ferror tells them apart, and after an error out still holds
// what was read until then.
bool ReadFile(const char *path, std::vector<uint8_t> &out) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool WriteFile(const char *path, const std::vector<uint8_t> &bytes, std::string &error) {
    HostSafeFile f;
    // The steps stop at the first one that fails, and the message is built from errno straight
    // after it.
    if (!f.Open(path) || !f.Write(bytes.data(), bytes.size()) || !f.Commit(false)) {
        error = std::string("can't write ") + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

// Writes w and h only when the whole text is good, so a refused size leaves them as they were.
bool ParseSize(const char *text, int &w, int &h) {
    char *end = nullptr;
    long a = strtol(text, &end, 10);
    // In "640x480" the first strtol stops at the x, and the second has to reach the end of the
    // text.
    if (!end || *end != 'x') return false;
    long b = strtol(end + 1, &end, 10);
    // A missing number parses as 0 and falls to the lower limit, as "640x" does. The upper limit
    // is 255 macroblocks of 16 pixels, and it also catches numbers too large for a long, which
    // strtol clamps.
    if (!end || *end || a < 16 || b < 16 || a > 4080 || b > 4080 || a % 16 || b % 16) return false;
    w = (int)a;
    h = (int)b;
    return true;
}

// The PNG files of a folder, by name.
bool LoadFrames(const char *dir, int w, int h, int n, std::vector<movie::Picture> &out, std::string &error) {
    DIR *d = opendir(dir);
    if (!d) {
        error = std::string("can't read the folder ") + dir;
        return false;
    }
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // The length test skips a file named just ".png" and keeps the subtraction from going
        // below zero. Case is ignored, so ".PNG" counts too.
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".png") == 0) names.push_back(name);
    }
    closedir(d);
    // readdir promises no order, so the names are sorted to fix the frame order. The comparison
    // goes character by character: "f10.png" comes before "f2.png", so numbered frames need
    // leading zeros.
    std::sort(names.begin(), names.end());
    // Files beyond the first n are left unused; only too few is an error.
    if ((int)names.size() < n) {
        error = std::string(dir) + " has " + std::to_string(names.size()) + " PNG files, not " + std::to_string(n);
        return false;
    }
    for (int i = 0; i < n; i++) {
        std::string path = std::string(dir) + "/" + names[i];
        std::vector<uint32_t> rgba;
        int pw = 0, ph = 0;
        if (!HostVideoReadPng(path.c_str(), rgba, pw, ph, error)) {
            error = path + ": " + error;
            return false;
        }
        if (pw != w || ph != h) {
            error = path + " is " + std::to_string(pw) + "x" + std::to_string(ph) + ", not " + std::to_string(w) + "x" +
                    std::to_string(h);
            return false;
        }
        movie::Picture p;
        p.width = w;
        p.height = h;
        p.rgb.resize((size_t)w * h * 3);
        for (size_t k = 0; k < rgba.size(); k++) {
            // Red is in the low byte of each pixel: 0xFF332211 becomes the bytes 0x11, 0x22, 0x33,
            // and alpha is dropped.
            p.rgb[k * 3] = (uint8_t)rgba[k];
            p.rgb[k * 3 + 1] = (uint8_t)(rgba[k] >> 8);
            p.rgb[k * 3 + 2] = (uint8_t)(rgba[k] >> 16);
        }
        out.push_back(std::move(p));
    }
    return true;
}

bool LoadSound(const char *path, movie::Sound &sound, std::string &error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) {
        error = std::string("can't read ") + path;
        return false;
    }
    BufStream s(bytes.data(), (int)bytes.size(), true);
    SampleData pcm;
    pcm.LoadWAV(s, FilePath(path));
    // A failed load shows as null data, and other sample formats are refused because the loop
    // below reads the data as 16-bit values.
    if (!pcm.Data() || pcm.GetFormat() != SampleData::kPCM) {
        error = std::string(path) + " gives no 16-bit mono samples";
        return false;
    }
    if (pcm.SampleRate() != 48000) {
        error = std::string(path) + " is at " + std::to_string(pcm.SampleRate()) + " Hz, not 48000";
        return false;
    }
    const int16_t *p = (const int16_t *)pcm.Data();
    // Each mono sample goes in twice, left then right, since Sound is interleaved stereo: one
    // second, 48000 samples, becomes 96000 entries.
    for (int i = 0; i < pcm.NumSamples(); i++) {
        sound.frames.push_back(p[i]);
        sound.frames.push_back(p[i]);
    }
    return true;
}

// Reads all the options first, then gathers the pictures, encodes them and builds the whole file
// in memory. OUT is opened only at the end, so a bad option, picture or WAV leaves an existing
// file alone.
int Make(bool pss, int argc, char **argv) {
    const char *out = argv[2];
    int w = 0, h = 0, frames = -1;
    movie::Flags flags;
    const char *from = nullptr, *audio = nullptr;
    std::string error;
    for (int i = 3; i < argc; i++) {
        // An option that comes last without its value matches no branch below and ends in the
        // usage text.
        bool more = i + 1 < argc;
        if (strcmp(argv[i], "--size") == 0 && more) {
            if (!ParseSize(argv[++i], w, h)) return Fail("the size must be WxH, each side 16 to 4080 and a multiple of 16");
        } else if (strcmp(argv[i], "--frames") == 0 && more) {
            char *end = nullptr;
            long n = strtol(argv[++i], &end, 10);
            // Text after the number, as in "10x", is caught by *end, and an empty argument parses
            // as 0 and is below the minimum.
            if (!end || *end || n < 1 || n > 100000) return Fail("the frame count must be 1 to 100000");
            frames = (int)n;
        } else if (!pss && strcmp(argv[i], "--flags") == 0 && more) {
            if (!flags.Parse(argv[++i], error)) return Fail(error);
        } else if (!pss && strcmp(argv[i], "--from") == 0 && more) {
            from = argv[++i];
        } else if (pss && strcmp(argv[i], "--audio") == 0 && more) {
            audio = argv[++i];
        } else {
            return Usage();
        }
    }
    // Size and frame count have no defaults. Testing w is enough for the size, as ParseSize sets
    // both sides or neither.
    if (!w || frames < 0) return Usage();
    // Sides are multiples of 16, so the divisions are exact: 720x720 is 45 * 45 = 2025 macroblocks
    // and passes, 736x720 is 46 * 45 = 2070 and is refused.
    if (w / 16 * (h / 16) >= 2047 && !pss) return Fail("a movie texture holds at most 2046 macroblocks");
    std::vector<movie::Picture> pictures;
    if (from) {
        if (!LoadFrames(from, w, h, frames, pictures, error)) return Fail(error);
    } else {
        for (int k = 0; k < frames; k++) pictures.push_back(movie::PatternFrame(w, h, k));
    }
    std::vector<movie::CodedPicture> coded;
    // For pss the flags are still the defaults here, since --flags is accepted only for ipu.
    for (const movie::Picture &p : pictures) coded.push_back(movie::Encode(p, flags));
    std::vector<uint8_t> bytes;
    if (pss) {
        movie::Sound sound;
        if (audio && !LoadSound(audio, sound, error)) return Fail(error);
        // A null sound asks for a stream without sound, which differs from passing an empty one.
        bytes = movie::ProgramStream(coded, audio ? &sound : nullptr);
    } else {
        bytes = movie::IpuFile(coded);
    }
    if (!WriteFile(out, bytes, error)) return Fail(error);
    return 0;
}

// Prints only after the whole file has been read and understood, so a failure puts nothing on
// standard output.
int Info(const char *path) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) return Fail(std::string("can't read ") + path);
    movie::FileInfo info;
    std::string error;
    if (!movie::ReadInfo(bytes, info, error)) return Fail(std::string(path) + ": " + error);
    printf("%dx%d %d\n", info.width, info.height, (int)info.frameBytes.size());
    for (size_t n : info.frameBytes) printf("%zu\n", n);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Guarantees argv[2], which both Info and Make use without checking.
    if (argc < 3) return Usage();
    if (strcmp(argv[1], "info") == 0) return argc == 3 ? Info(argv[2]) : Usage();
    bool pss = strcmp(argv[1], "pss") == 0;
    if (!pss && strcmp(argv[1], "ipu") != 0) return Usage();
    // Comes before Make, which may load a WAV; info has already returned and does without it.
    SoundToolInit();
    return Make(pss, argc, argv);
}
