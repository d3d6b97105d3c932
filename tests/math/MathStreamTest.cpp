/*
 * Fixes the stored form of math types and key tracks, which data already written depends on. A
 * record is written to a memory stream, read back as bare floats to check field order and count,
 * then read again as its own type to check the round trip. Both byte orders go through the same
 * steps. Key tracks add a count in front, and a count too big for the remaining bytes must fail
 * before any key is loaded.
 */
#include "MathTestUtil.h"
#include "math/Color.h"
#include "math/Geo.h"
#include "math/Key.h"
#include "support/Failure.h"
#include "utl/MemStream.h"
#include <functional>
#include <vector>

namespace {

// The floats a stream holds, read back in the stream's byte order.
std::vector<float> Floats(MemStream &s) {
    // The loop tests for the end before each read, so it needs Eof to turn true as soon as the
    // last float is taken. The final seek rewinds the stream for the next reader.
    std::vector<float> out;
    s.Seek(0, BinStream::kSeekBegin);
    while (!s.Eof()) {
        float f;
        s >> f;
        out.push_back(f);
    }
    s.Seek(0, BinStream::kSeekBegin);
    return out;
}

TEST(MathStreamTest, RecordsHoldTheirFieldsInOrder) {
    Vector3 v(1, 2, 3);
    v.pad = 99; // never written
    Orv::Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Transform t(m, Vector3(10, 11, 12));
    // Floats lists the expected fields in stored order. A matrix goes row by row and a transform
    // adds its translation after the nine matrix values, 12 floats in total.
    struct Case {
        const char *name;
        std::function<void(BinStream &)> write;
        std::vector<float> floats;
        std::function<bool(BinStream &)> readBack;
    } cases[] = {
        {"Vector2", [](BinStream &s) { s << Vector2(1, 2); }, {1, 2},
         [](BinStream &s) { Vector2 r; s >> r; return r == Vector2(1, 2); }},
        {"Vector3", [&](BinStream &s) { s << v; }, {1, 2, 3},
         [&](BinStream &s) { Vector3 r; s >> r; return r == v; }},
        {"Quat", [](BinStream &s) { s << Orv::Quat(1, 2, 3, 4); }, {1, 2, 3, 4},
         [](BinStream &s) { Orv::Quat r; s >> r; return r == Orv::Quat(1, 2, 3, 4); }},
        {"Matrix3", [&](BinStream &s) { s << m; }, {1, 2, 3, 4, 5, 6, 7, 8, 9},
         [&](BinStream &s) { Orv::Matrix3 r; s >> r; return r == m; }},
        {"Transform", [&](BinStream &s) { s << t; }, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         [&](BinStream &s) { Transform r; s >> r; return r == t; }},
        {"Color", [](BinStream &s) { s << Orv::Color(0.5f, 0.25f, 1, 0); }, {0.5f, 0.25f, 1, 0},
         [](BinStream &s) { Orv::Color r; s >> r; return r == Orv::Color(0.5f, 0.25f, 1, 0); }},
        {"Plane", [](BinStream &s) { s << Plane(1, 2, 3, 4); }, {1, 2, 3, 4},
         [](BinStream &s) { Plane r; s >> r; return r == Plane(1, 2, 3, 4); }},
        {"Sphere", [](BinStream &s) { s << Sphere(Vector3(1, 2, 3), 4); }, {1, 2, 3, 4},
         [](BinStream &s) { Sphere r; s >> r; return r.center == Vector3(1, 2, 3) && r.radius == 4; }},
    };
    for (const Case &c : cases) {
        for (bool little : {true, false}) {
            MemStream s(little);
            c.write(s);
            // This must come before readBack, which relies on the stream being rewound. Reading in
            // the stream's own byte order lets one list serve both settings.
            EXPECT_EQ(Floats(s), c.floats) << c.name;
            EXPECT_TRUE(c.readBack(s)) << c.name;
            EXPECT_TRUE(s.Eof()) << c.name;
        }
    }
    // The round trips would also pass if both directions ignored the flag, so one raw byte is
    // checked: 1.0 is 0x3f800000.
    MemStream big(false);
    big << 1.0f;
    EXPECT_EQ((unsigned char)big.Buffer()[0], 0x3f) << "big-endian floats write the high byte first";
}

TEST(MathStreamTest, KeyTracks) {
    Keys<Vector3, Vector3> keys;
    keys.push_back(Key<Vector3>(Vector3(1, 2, 3), 0.5f));
    keys.push_back(Key<Vector3>(Vector3(4, 5, 6), 7));
    MemStream s;
    s << keys;
    // The count takes 4 bytes and each key 16: three floats of value and one of frame.
    EXPECT_EQ(s.BufferSize(), 4 + 2 * 16);
    s.Seek(0, BinStream::kSeekBegin);
    Keys<Vector3, Vector3> back;
    // This key must be gone after the read; otherwise the size would be 3.
    back.push_back(Key<Vector3>());
    s >> back;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].value, Vector3(4, 5, 6));
    EXPECT_EQ(back[1].frame, 7);

    // A count the record cannot hold is a load error, not a huge allocation: each key needs
    // four bytes at least.
    const struct {
        int count;
        int floats;
        bool fails;
    } counts[] = {{1000000, 2, true}, {3, 2, true}, {-1, 2, true}, {1, 2, false}, {2, 4, false}};
    // Three keys need at least 12 bytes while two floats supply 8, so the count is refused. One
    // float key really takes 8 bytes, so a count of 1 fits exactly.
    for (const auto &c : counts) {
        MemStream bad;
        bad << c.count;
        for (int i = 0; i < c.floats; i++) bad << 1.0f;
        bad.Seek(0, BinStream::kSeekBegin);
        Keys<float, float> floats;
        if (c.fails) {
            SCOPED_TRACE(c.count);
            EXPECT_FAILS_WITH(bad >> floats, "Bad key count");
            // A refused count leaves the track empty rather than partly filled.
            EXPECT_TRUE(floats.empty());
        } else {
            bad >> floats;
            EXPECT_EQ((int)floats.size(), c.count);
        }
    }
}

} // namespace
