/*
 * Converts between a VAG file's bytes and a VagFile in memory. ReadVag checks the header against
 * the real size before it copies any audio, and VagImage writes the fields ReadVag looks for at
 * the same offsets.
 */
#include "audio/VagFile.h"
#include "audio/Adpcm.h"
#include "utl/MakeString.h"
#include <cstring>

namespace {

uint32_t Big32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

void PutBig32(char *p, uint32_t v) {
    p[0] = (char)(v >> 24);
    p[1] = (char)(v >> 16);
    p[2] = (char)(v >> 8);
    p[3] = (char)v;
}

} // namespace

bool ReadVag(const void *bytes, int size, VagFile &out, std::string &err) {
    out = VagFile();
    const uint8_t *p = (const uint8_t *)bytes;
    if (!p || size < VagFile::kHeaderSize || memcmp(p, "VAGp", 4) != 0) {
        err = "not a VAG file";
        return false;
    }
    uint32_t dataSize = Big32(p + 12);
    uint32_t rate = Big32(p + 16);
    // The test above ensures that size is at least 48, so the subtraction cannot go negative and
    // turn into a huge unsigned limit.
    if (dataSize > (uint32_t)(size - VagFile::kHeaderSize)) {
        err = MakeString("%u bytes of data do not fit in the %d bytes of the file", dataSize, size);
        return false;
    }
    if (rate == 0 || rate > 0x7FFFFFFF) {
        err = MakeString("sample rate %u", rate);
        return false;
    }
    out.mRate = (int)rate;
    // The seventeenth byte stays 0 and ends a name that fills all 16.
    char name[17] = {0};
    memcpy(name, p + 32, 16);
    out.mName = name;
    uint32_t whole = dataSize / kAdpcmBlockBytes * kAdpcmBlockBytes;
    out.mData.assign(p + VagFile::kHeaderSize, p + VagFile::kHeaderSize + whole);
    return true;
}

std::vector<char> VagImage(const VagFile &vag) {
    // The zero fill supplies the header bytes not written below and the 0 that ends a name cut to
    // 15.
    std::vector<char> out(VagFile::kHeaderSize + vag.mData.size(), 0);
    memcpy(&out[0], "VAGp", 4);
    PutBig32(&out[4], VagFile::kVersion);
    PutBig32(&out[12], (uint32_t)vag.mData.size());
    PutBig32(&out[16], (uint32_t)vag.mRate);
    memcpy(&out[32], vag.mName.c_str(), vag.mName.size() < 15 ? vag.mName.size() : 15);
    if (!vag.mData.empty()) memcpy(&out[VagFile::kHeaderSize], vag.mData.data(), vag.mData.size());
    return out;
}
