#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Our own intra-only encoder of movies: pictures into intra macroblocks (the default intra
// matrix, one quantiser scale code a picture, raised in every third column of macroblocks so
// that both macroblock types occur), written as the image processing unit's movie file (a
// 16-byte header, then each frame's flags byte, macroblocks and a start code), as MPEG-2 or
// MPEG-1 video (a slice per row of macroblocks), or as an MPEG-2 program stream of 2048-byte
// packs carrying the video and PCM sound in private stream 1. The test pattern carries each
// frame's index as 8 x 8 cells in its first row of macroblocks, over moving bars.

namespace movie {

// The coding choices a frame's flags byte carries (bits 0-1 IDP, 2 DTD, 4 AS, 5 IVF, 6 QST,
// 7 MP1), and the quantiser scale code.
struct Flags {
    int idp = 0;
    bool dtd = false;
    bool alternateScan = false;
    bool intraVlc1 = false;
    bool nonLinearScale = false;
    bool mpeg1 = false;
    int qsc = 4;

    uint8_t Byte() const;
    // "idp2,as,ivf,qst,dtd,mp1" and "qsc=N", in any order; false with the reason.
    bool Parse(const std::string &list, std::string &error);
    // Settings MPEG-1 has not: idp above 0, AS, IVF, QST, DTD.
    bool Mpeg1Compatible() const;
};

// An RGB picture, 3 bytes a pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Frame `index` of the test pattern. Sides are multiples of 16.
Picture PatternFrame(int width, int height, int index);
// The index the first macroblock row's cells carry (bit i in cell i, row by row) in 32-bit
// pixels (R in the low byte) with `stride` pixels a row; cells from `width` pixels.
int ReadPattern(const uint32_t *pixels, int stride, int width);
// The frames a pattern of this width can count.
int PatternCapacity(int width);

// A picture coded: per macroblock (raster order) its quantiser scale code, DCT type and six
// blocks of quantised coefficients (raster order within a block, the DC as its quantised
// value).
struct CodedPicture {
    int width = 0;
    int height = 0;
    Flags flags;
    struct Block {
        int32_t coef[64];
    };
    struct Mb {
        int qsc;
        bool field;
        Block blocks[6];
    };
    std::vector<Mb> mbs;
};

CodedPicture Encode(const Picture &picture, const Flags &flags);
// What a decoder that follows the standard exactly makes of it: YCbCr planes (4:2:0) and
// RGB32 pixels (R in the low byte, alpha 0x80), through the reference inverse DCT.
struct Reconstruction {
    std::vector<uint8_t> y, cb, cr;
    std::vector<uint32_t> rgb32;
};
Reconstruction Reconstruct(const CodedPicture &coded);

// The IPU movie file: "IPUM" and 4 zero bytes, width, height, frame count, the frames (each
// ending with the start code 0x000001B0), then zero bytes to a multiple of 16 after the header.
std::vector<uint8_t> IpuFile(const std::vector<CodedPicture> &frames);
// An elementary stream (MPEG-1 when the flags say mp1), ending with the sequence end code.
std::vector<uint8_t> VideoStream(const std::vector<CodedPicture> &frames);

// Sound for a program stream: 48 kHz 16-bit stereo, interleaved.
struct Sound {
    std::vector<int16_t> frames;
};
// The program stream. The sound's stream begins with a 40-byte header of our own ("MPCM",
// version 1, rate, channels, block bytes 512, data bytes), then blocks of 256 left samples and
// 256 right samples; each sound packet starts with 4 bytes (0xA0 + channel 0, then zeros).
// Sound runs `audioLeadBytes` of its stream ahead of the pictures (negative: behind); it is
// padded with silence to the pictures' length and the player's ring.
struct StreamOptions {
    int audioLeadBytes = 0x6000 + 0x800;
    double frameRate = 30000.0 / 1001.0;
};
std::vector<uint8_t> ProgramStream(const std::vector<CodedPicture> &frames, const Sound *sound,
                                   const StreamOptions &options = StreamOptions());

// What `movietool info` reads of a file: size, frame count and each frame's bytes. False with
// the reason for a file that is neither form or is cut short.
struct FileInfo {
    int width = 0;
    int height = 0;
    std::vector<size_t> frameBytes;
};
bool ReadInfo(const std::vector<uint8_t> &file, FileInfo &info, std::string &error);
// The video elementary stream of a program stream's packs (0xE0), and the payloads of private
// stream 1, each packet's 4-byte header removed.
bool DemuxProgramStream(const std::vector<uint8_t> &file, std::vector<uint8_t> &video, std::vector<uint8_t> *audio,
                        std::string &error);

} // namespace movie
