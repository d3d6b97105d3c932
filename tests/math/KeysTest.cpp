/*
 * Covers key tracks: finding a frame, sampling a value, editing, streaming and rescaling. Most of
 * it rests on one rule, that keys stay sorted by frame, since the lookup, the sampling and the
 * place where a new key goes depend on that order. Floats builds a track from pairs and Frames
 * turns one back into a list, so a single comparison checks count and order together. Sampling is
 * also run on colours and two-part vectors, to show that they blend component by component.
 */
#include "MathTestUtil.h"
#include "math/Key.h"
#include "utl/MemStream.h"
#include <vector>

namespace {

// Pairs are frame first, then value, the reverse of the Key constructor. Keys are appended as
// given, so list them in frame order.
Keys<float, float> Floats(std::initializer_list<std::pair<float, float> > frameValue) {
    Keys<float, float> keys;
    for (const auto &k : frameValue) keys.push_back(Key<float>(k.second, k.first));
    return keys;
}

std::vector<float> Frames(const Keys<float, float> &keys) {
    std::vector<float> out;
    for (const Key<float> &k : keys) out.push_back(k.frame);
    return out;
}

TEST(KeysTest, PlaceOfAFrame) {
    Keys<float, float> keys = Floats({{0, 0}, {10, 1}, {20, 2}, {30, 3}, {40, 4}});
    // Index is the first key at or after the frame, which is also where a new key would go: 5
    // gives 1, 10 gives 1, and 41 gives 5, one past the end. On a key, or outside the track, prev
    // and next are the same key and r is 0. Between keys r is the fraction of the way, so 35 gives
    // 0.5.
    struct Case {
        float frame;
        int prev, next;
        float r;
        int index;
    } cases[] = {
        {-5, 0, 0, 0, 0},   {0, 0, 0, 0, 0},      {5, 0, 1, 0.5f, 1}, {20, 2, 2, 0, 2},
        {10, 1, 1, 0, 1},   {30, 3, 3, 0, 3},     {35, 3, 4, 0.5f, 4}, {40, 4, 4, 0, 4},
        {41, 4, 4, 0, 5},
    };
    for (const Case &c : cases) {
        KeyPlace p = keys.Place(c.frame);
        EXPECT_EQ(p.prev, c.prev) << c.frame;
        EXPECT_EQ(p.next, c.next) << c.frame;
        EXPECT_FLOAT_EQ(p.r, c.r) << c.frame;
        EXPECT_EQ(p.index, c.index) << c.frame;
    }
    // With no keys prev is -1, so callers must check it before using it as an index, while index
    // is still a valid place to insert.
    KeyPlace none = Floats({}).Place(3);
    EXPECT_EQ(none.prev, -1);
    EXPECT_EQ(none.index, 0);
    Keys<float, float> one = Floats({{7, 70}});
    EXPECT_EQ(one.Place(3).index, 0);
    EXPECT_EQ(one.Place(7).index, 0);
    EXPECT_EQ(one.Place(9).index, 1);
}

TEST(KeysTest, ValuesHoldAtTheEndsAndBlendBetween) {
    Keys<float, float> keys = Floats({{0, 2}, {10, 4}});
    float v = -1;
    Keys<float, float> empty;
    EXPECT_FALSE(empty.At(5, v));
    EXPECT_EQ(v, -1) << "an empty track leaves the value alone";
    // Frames outside the track take the nearest end value. At 2.5 the blend is 2 + (4 - 2) * 0.25
    // = 2.5.
    const float cases[][2] = {{-10, 2}, {0, 2}, {2.5f, 2.5f}, {10, 4}, {99, 4}};
    for (const auto &c : cases) {
        ASSERT_TRUE(keys.At(c[0], v));
        EXPECT_FLOAT_EQ(v, c[1]) << c[0];
    }
    Keys<Orv::Color, Orv::Color> colors;
    colors.push_back(Key<Orv::Color>(Orv::Color(0, 0, 0, 1), 0));
    colors.push_back(Key<Orv::Color>(Orv::Color(1, 0.5f, 0, 0), 10));
    Orv::Color c;
    ASSERT_TRUE(colors.At(4, c));
    EXPECT_FLOAT_EQ(c.r, 0.4f);
    EXPECT_FLOAT_EQ(c.g, 0.2f);
    // Alpha blends like the other channels: from 1 to 0, four tenths of the way, is 0.6.
    EXPECT_FLOAT_EQ(c.a, 0.6f);
    Keys<Vector2, Vector2> ranges;
    ranges.push_back(Key<Vector2>(Vector2(0, 100), 0));
    ranges.push_back(Key<Vector2>(Vector2(10, 200), 10));
    Vector2 r;
    ASSERT_TRUE(ranges.At(5, r));
    EXPECT_EQ(r, Vector2(5, 150));
}

TEST(KeysTest, AddingAndRemoving) {
    struct Case {
        const char *name;
        float frame;
        bool replace;
        std::vector<float> frames;
        float valueAtFrame;
    } cases[] = {
        {"replacing a key keeps the count", 10, true, {0, 10, 20}, 9},
        {"a plain add goes before a key of the same frame", 10, false, {0, 10, 10, 20}, 9},
        {"replacing the last key", 20, true, {0, 10, 20}, 9},
        {"after the last it appends", 25, true, {0, 10, 20, 25}, 9},
        {"between two it inserts", 5, true, {0, 5, 10, 20}, 9},
        {"before the first", -5, true, {-5, 0, 10, 20}, 9},
    };
    for (const Case &c : cases) {
        Keys<float, float> keys = Floats({{0, 0}, {10, 1}, {20, 2}});
        // Add returns the index of the new or replaced key. With a duplicate frame and no
        // replacing, it must be the earlier of the two, or the value read back would be the old 1
        // and not 9.
        int at = keys.Add(9, c.frame, c.replace);
        EXPECT_EQ(Frames(keys), c.frames) << c.name;
        EXPECT_EQ(keys[at].frame, c.frame) << c.name;
        EXPECT_EQ(keys[at].value, c.valueAtFrame) << c.name;
    }
    Keys<float, float> empty;
    EXPECT_EQ(empty.Add(3, 7, true), 0);
    EXPECT_EQ(Frames(empty), std::vector<float>({7}));

    // The start is included and the end is not: removing 10 to 20 drops the key at 10 and keeps
    // the one at 20. An empty or reversed range removes nothing.
    const struct {
        float start, end;
        std::vector<float> left;
    } removals[] = {
        {10, 20, {0, 20, 30}}, {10, 10, {0, 10, 20, 30}}, {20, 10, {0, 10, 20, 30}}, {-1, 99, {}}, {12, 18, {0, 10, 20, 30}},
    };
    for (const auto &r : removals) {
        Keys<float, float> keys = Floats({{0, 0}, {10, 1}, {20, 2}, {30, 3}});
        keys.Remove(r.start, r.end);
        EXPECT_EQ(Frames(keys), r.left) << r.start << " to " << r.end;
    }
    // An empty track reports 0 as its last frame, the same as a track whose last key is at 0.
    EXPECT_EQ(Floats({}).LastFrame(), 0);
    EXPECT_EQ(Floats({{3, 0}, {8, 0}}).FirstFrame(), 3);
}

TEST(KeysTest, StreamForm) {
    Keys<Vector2, Vector2> ranges;
    ranges.push_back(Key<Vector2>(Vector2(1, 2), 3));
    Keys<Orv::Color, Orv::Color> colors;
    colors.push_back(Key<Orv::Color>(Orv::Color(1, 0, 0, 1), 4));
    Keys<float, float> floats = Floats({{0, 1}, {5, 6}});
    MemStream s;
    s << ranges;
    // Four bytes of key count, then 12 for the key: two floats of value and one of frame. A colour
    // key takes 20, with four floats of value.
    EXPECT_EQ(s.BufferSize(), 4 + 12);
    s << colors;
    EXPECT_EQ(s.BufferSize(), 4 + 12 + 4 + 20);
    s << floats;
    s.Seek(0, BinStream::kSeekBegin);
    Keys<Vector2, Vector2> ranges2;
    Keys<Orv::Color, Orv::Color> colors2;
    // Reading replaces what the track held, however many keys it had.
    Keys<float, float> floats2 = Floats({{1, 1}, {2, 2}, {3, 3}});
    s >> ranges2 >> colors2 >> floats2;
    // Reaching the end exactly shows that the three reads used as many bytes as the writes made.
    EXPECT_TRUE(s.Eof());
    ASSERT_EQ(ranges2.size(), 1u);
    EXPECT_EQ(ranges2[0].value, Vector2(1, 2));
    EXPECT_EQ(colors2[0].frame, 4);
    EXPECT_EQ(Frames(floats2), std::vector<float>({0, 5}));

    // A stored count of zero must empty a track that already has keys.
    MemStream none;
    none << 0;
    none.Seek(0, BinStream::kSeekBegin);
    none >> floats2;
    EXPECT_TRUE(floats2.empty());
}

TEST(KeysTest, ScaleFrameAndOrder) {
    const struct {
        float factor;
        std::vector<float> frames;
    } cases[] = {{2, {0, 10, 40}}, {0, {0, 0, 0}}, {0.5f, {0, 2.5f, 10}}};
    // Only frames are multiplied. A factor of 0 puts the three keys on frame 0 but keeps them as
    // separate keys in their old order.
    for (const auto &c : cases) {
        Keys<float, float> keys = Floats({{0, 1}, {5, 2}, {20, 3}});
        ScaleFrame(keys, c.factor);
        EXPECT_EQ(Frames(keys), c.frames) << c.factor;
        EXPECT_EQ(keys[2].value, 3) << "values stay";
    }
    Keys<Orv::Quat, Orv::Quat> rot;
    rot.push_back(Key<Orv::Quat>(Orv::Quat(0, 0, 1, 0), 3));
    ScaleFrame(rot, 2);
    EXPECT_EQ(rot[0].frame, 6);
    EXPECT_EQ(rot[0].value, Orv::Quat(0, 0, 1, 0));
    // The order looks at frames alone, so keys with equal frames are equivalent whatever their
    // values. Neither may come before the other, as standard sorting and searching require.
    Key<float> a(1, 4), b(2, 4), c(3, 5);
    EXPECT_FALSE(KeyCmp()(a, b));
    EXPECT_FALSE(KeyCmp()(b, a));
    EXPECT_TRUE(KeyCmp()(a, c));
}

} // namespace
