#include "platform/spu2/Spu2Decode.h"
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

uint32_t gSeed = 1;
uint8_t RandomByte() {
    gSeed = gSeed * 1664525u + 1013904223u;
    return (uint8_t)(gSeed >> 24);
}

TEST(Spu2DecodeTest, ABlockAddsItsPredictionAndStaysWithin16Bits) {
    // Filter 1 (60/64 of the sample before) at shift 0: each nibble 7 adds 0x7000.
    const uint8_t kRising[16] = {0x10, 0x02, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
    int16_t line[30] = {};
    line[1] = 1000;
    Spu2DecodeBlock(kRising, line + 2);
    EXPECT_EQ(line[2], 0x7000 + ((1000 * 60 + 32) >> 6));
    for (int i = 3; i < 30; i++) EXPECT_EQ(line[i], 32767) << i;
    // Nibble 8 is -8: at shift 12 it is -8 itself.
    const uint8_t kSmall[16] = {0x0c, 0x02, 0x88};
    Spu2DecodeBlock(kSmall, line + 2);
    EXPECT_EQ(line[2], -8);
}

// Lists of every length decoded side by side must give what one block after another gives,
// whatever the blocks hold (shifts and filters out of range, sums that overflow).
TEST(Spu2DecodeTest, ListsDecodedTogetherEqualBlockByBlock) {
    struct Case {
        std::vector<int> lengths;
    } cases[] = {
        {{1}}, {{3, 0, 5}}, {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
        {{38, 1, 1, 2, 37, 9, 9, 9, 4, 0, 0, 12, 30, 1, 1, 1, 1, 1, 1, 1, 6}},
    };
    for (const Case &c : cases) {
        std::vector<std::vector<uint8_t>> blocks;
        std::vector<std::vector<int16_t>> fast, slow;
        for (int length : c.lengths) {
            std::vector<uint8_t> b(16 * length);
            for (uint8_t &x : b) x = RandomByte();
            blocks.push_back(b);
            std::vector<int16_t> line(2 + 28 * length);
            line[0] = (int16_t)(RandomByte() << 8 | RandomByte());
            line[1] = (int16_t)(RandomByte() << 8 | RandomByte());
            fast.push_back(line);
            slow.push_back(line);
        }
        std::vector<std::vector<Spu2DecodeJob>> jobs(c.lengths.size());
        std::vector<Spu2DecodeList> lists;
        for (size_t l = 0; l < c.lengths.size(); l++) {
            for (int k = 0; k < c.lengths[l]; k++) {
                jobs[l].push_back({&blocks[l][16 * k], &fast[l][2 + 28 * k]});
                Spu2DecodeBlock(&blocks[l][16 * k], &slow[l][2 + 28 * k]);
            }
            lists.push_back({jobs[l].data(), (int)jobs[l].size()});
        }
        Spu2DecodeLists(lists.data(), (int)lists.size());
        for (size_t l = 0; l < c.lengths.size(); l++) EXPECT_EQ(fast[l], slow[l]) << "list " << l;
    }
}

} // namespace
