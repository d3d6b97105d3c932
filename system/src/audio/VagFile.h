#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The console's standard file of one ADPCM sample: a 48-byte header, big-endian ("VAGp", a
// version, the data's size, the sample rate, a 16-byte name), then the blocks.
struct VagFile {
    static const int kHeaderSize = 48;
    static const uint32_t kVersion = 0x20;

    VagFile() : mRate(0) {}

    int mRate;
    std::string mName;
    std::vector<uint8_t> mData;
};

// False, with the reason in `err`, for bytes that are no VAG file or whose header claims more
// data than there is. Bytes after the data are ignored; a partial last block is dropped.
bool ReadVag(const void *bytes, int size, VagFile &out, std::string &err);
// The file's bytes; the name is cut to 15 characters.
std::vector<char> VagImage(const VagFile &vag);
