/*
 * Encodes a short ramp, writes it as a VAG image and reads it back, then damages the image one way
 * at a time to see what ReadVag tolerates and what it refuses.
 */
#include "audio/Adpcm.h"
#include "audio/VagFile.h"
#include <gtest/gtest.h>

namespace {

TEST(VagTest, FilesRoundTripAndBadOnesAreRefused) {
    std::vector<int16_t> pcm(100);
    for (int i = 0; i < 100; i++) pcm[i] = (int16_t)(i * 300);
    VagFile vag;
    vag.mRate = 44100;
    vag.mName = "a_rather_long_sample_name";
    vag.mData = AdpcmEncode(pcm.data(), 100);
    std::vector<char> image = VagImage(vag);
    // An ADPCM block holds 28 samples in 16 bytes, so 100 samples need 4 blocks, 64 bytes, after
    // the 48-byte header.
    ASSERT_EQ(image.size(), 48u + 64u);
    // Big-endian size and rate after the magic and the version.
    EXPECT_EQ(std::string(image.data(), 4), "VAGp");
    EXPECT_EQ((unsigned char)image[15], 64);
    // 44100 is 0xAC44.
    EXPECT_EQ((unsigned char)image[18], 0xAC);
    EXPECT_EQ((unsigned char)image[19], 0x44);

    VagFile back;
    std::string err;
    ASSERT_TRUE(ReadVag(image.data(), (int)image.size(), back, err)) << err;
    EXPECT_EQ(back.mRate, 44100);
    EXPECT_EQ(back.mName, "a_rather_long_s") << "15 characters and the terminator";
    EXPECT_EQ(back.mData, vag.mData);

    // Trailing bytes are no data; a partial block is dropped.
    std::vector<char> longer = image;
    longer.resize(longer.size() + 10, 0);
    ASSERT_TRUE(ReadVag(longer.data(), (int)longer.size(), back, err));
    EXPECT_EQ(back.mData.size(), 64u);
    std::vector<char> partial = image;
    // 70 bytes are four whole blocks and 6 bytes over.
    partial[15] = 70;
    partial.resize(48 + 70);
    ASSERT_TRUE(ReadVag(partial.data(), (int)partial.size(), back, err));
    EXPECT_EQ(back.mData.size(), 64u);

    // Each case changes one byte and sets the length. The "short" case writes the V that is
    // already there, so only its 40 bytes are wrong. Byte 14 set to 1 claims 256 + 64 = 320 bytes,
    // and 0xFF in the top byte would be negative as a signed size.
    const struct {
        const char *name;
        int at;
        char value;
        int size;
        const char *err;
    } bad[] = {
        {"magic", 0, 'X', 112, "not a VAG file"},
        {"short", 0, 'V', 40, "not a VAG file"},
        {"size past the end", 14, 1, 112, "bytes of data do not fit"},
        {"huge size", 12, (char)0xFF, 112, "bytes of data do not fit"},
    };
    for (auto &c : bad) {
        std::vector<char> b = image;
        b[c.at] = c.value;
        b.resize(c.size);
        EXPECT_FALSE(ReadVag(b.data(), (int)b.size(), back, err)) << c.name;
        EXPECT_NE(err.find(c.err), std::string::npos) << c.name << ": " << err;
    }
    // A rate of zero is refused even though the rest is intact.
    std::vector<char> noRate = image;
    for (int i = 16; i < 20; i++) noRate[i] = 0;
    EXPECT_FALSE(ReadVag(noRate.data(), (int)noRate.size(), back, err));
    EXPECT_FALSE(ReadVag(nullptr, 0, back, err));
}

} // namespace
