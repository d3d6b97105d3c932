/*
 * Pins down the byte layout and the reading rules of the container operators in BinStreamOps.
 * Containers are written to a MemStream and compared with literal bytes, or counts and elements
 * are written by hand, the stream is rewound and a container is read from it. Tracked elements
 * carry an id that tells whether a read reused them. The remaining tests cover map merging,
 * root-relative paths, refused counts and the find helpers.
 */
#include "utl/BinStreamOps.h"
#include "math/Vec.h"
#include "support/Failure.h"
#include "utl/FilePath.h"
#include "utl/MemStream.h"
#include "utl/StlAlloc.h"
#include "utl/Symbol.h"
#include <gtest/gtest.h>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace {

// Built from pointer and size, so zero bytes inside the data survive.
std::string Bytes(const MemStream &s) { return std::string(s.Buffer(), s.BufferSize()); }

template <class C> std::string Written(const C &c, bool little = true) {
    MemStream s(little);
    s << c;
    return Bytes(s);
}

TEST(BinStreamOpsTest, SequencesAreACountThenTheirElements) {
    struct Case {
        const char *name;
        std::string got;
        std::string want;
    };
    std::vector<Vector3> points = {Vector3(1, 2, 3), Vector3(4, 5, 6)};
    // A count of 4 bytes plus two points of three 4-byte floats makes 4 + 24 = 28.
    std::string points28 = Written(points);
    // The expected strings carry explicit lengths because they contain zero bytes, at which a
    // plain literal would end. The byte order applies to the count as well as to the elements: one
    // short 0x0102 is 1 0 0 0 2 1 in little-endian and 0 0 0 1 1 2 in big-endian.
    const Case cases[] = {
        {"empty vector", Written(std::vector<int>()), std::string(4, '\0')},
        {"list of bytes", Written(std::list<unsigned char>{1, 2, 3}), std::string("\3\0\0\0\1\2\3", 7)},
        {"shorts", Written(std::vector<unsigned short>{0x0102}), std::string("\1\0\0\0\2\1", 6)},
        {"big-endian count", Written(std::vector<unsigned short>{0x0102}, false), std::string("\0\0\0\1\1\2", 6)},
        {"pairs", Written(std::vector<std::pair<int, int>>{{1, 2}}),
         std::string("\1\0\0\0\1\0\0\0\2\0\0\0", 12)},
        {"symbols", Written(std::vector<Symbol>{Symbol("ab")}), std::string("\1\0\0\0\2\0\0\0ab", 10)},
        {"two vectors of three floats", std::to_string(points28.size()), "28"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    MemStream s;
    s << points;
    s.Seek(0, BinStream::kSeekBegin);
    std::vector<Vector3> back;
    s >> back;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].y, 5);
}

// Records which instance read which value, so a test can tell re-read elements from new ones.
struct Tracked {
    static int sMade;
    // Only default construction draws a new id. A copy takes the id along, so an element moved by
    // a vector's reallocation is still recognised.
    int id = ++sMade;
    int value = -1;
};
int Tracked::sMade = 0;
// Leaves the id alone, so reading over an element changes its value only.
BinStream &operator>>(BinStream &s, Tracked &t) { return s >> t.value; }

template <class C> void ReadInts(C &c, std::vector<int> values) {
    MemStream s;
    s << (int)values.size();
    for (int v : values) s << v;
    s.Seek(0, BinStream::kSeekBegin);
    s >> c;
}

// Takes a container from 5 elements to 2, back to 5 and then to none. The surviving elements must
// keep their ids while their values are replaced, which rules out clearing and refilling.
template <class C> void CheckResizeKeepsElements() {
    C c(5);
    std::vector<int> ids;
    for (Tracked &t : c) ids.push_back(t.id);
    ReadInts(c, {7, 8});
    ASSERT_EQ(c.size(), 2u);
    auto it = c.begin();
    EXPECT_EQ(it->id, ids[0]);
    EXPECT_EQ(it->value, 7);
    ++it;
    EXPECT_EQ(it->id, ids[1]);
    EXPECT_EQ(it->value, 8);

    ReadInts(c, {1, 2, 3, 4, 5});
    ASSERT_EQ(c.size(), 5u);
    int expect = 1;
    // The iterator is fetched again because growing a vector may invalidate the old one.
    it = c.begin();
    EXPECT_EQ(it->id, ids[0]);
    for (Tracked &t : c) EXPECT_EQ(t.value, expect++);

    ReadInts(c, {});
    EXPECT_TRUE(c.empty());
}

TEST(BinStreamOpsTest, ReadingResizesAndReadsOverWhatStays) {
    CheckResizeKeepsElements<std::vector<Tracked>>();
    CheckResizeKeepsElements<std::list<Tracked>>();
    CheckResizeKeepsElements<std::vector<Tracked, StlNodeAlloc<Tracked>>>();
}

TEST(BinStreamOpsTest, MapsAreReadWithoutClearing) {
    std::map<char, int> m = {{'b', 2}, {'a', 1}};
    MemStream s;
    // A count, then key and value in turn. Key 'a' is already present and gets 10, 'c' is added,
    // and 'b', which the stream does not mention, keeps 2.
    s << 2 << 'a' << 10 << 'c' << 30;
    s.Seek(0, BinStream::kSeekBegin);
    s >> m;
    std::map<char, int> want = {{'a', 10}, {'b', 2}, {'c', 30}};
    EXPECT_EQ(m, want);
}

TEST(BinStreamOpsTest, PathsAreRelativeToTheRoot) {
    // The root is static and shared with other tests, so the old value is kept and put back at the
    // end.
    FilePath old = FilePath::sRoot;
    FilePath::sRoot = "data/scenes";
    std::list<FilePath> paths = {FilePath("data/scenes/sub/a.kr")};
    MemStream s;
    s << paths;
    // The root and its slash are dropped on writing: count 1, length 8, then the 8 characters, 16
    // bytes in all. Reading puts the root back in front.
    EXPECT_EQ(Bytes(s), std::string("\1\0\0\0\x08\0\0\0sub/a.kr", 16));
    s.Seek(0, BinStream::kSeekBegin);
    std::list<FilePath> back;
    s >> back;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_STREQ(back.front().c_str(), "data/scenes/sub/a.kr");
    FilePath::sRoot = old;
}

TEST(BinStreamOpsTest, CountsBeyondTheStreamAreRefused) {
    // Only the 2 bytes of the short follow the count, so 3 is just too many. The vector keeping
    // its one element shows that the count is checked before any resizing.
    const int counts[] = {-1, 3, 0x7FFFFFFF};
    for (int n : counts) {
        SCOPED_TRACE(n);
        MemStream s;
        s << n << (short)1;
        s.Seek(0, BinStream::kSeekBegin);
        std::vector<int> v = {9};
        EXPECT_FAILS_WITH(s >> v, "Bad count");
        EXPECT_EQ(v.size(), 1u);
    }
}

TEST(BinStreamOpsTest, Finds) {
    std::vector<Symbol> syms = {Symbol("a"), Symbol("b")};
    EXPECT_TRUE(VectorFind(syms, Symbol("b")));
    EXPECT_FALSE(VectorFind(syms, Symbol("c")));
    EXPECT_FALSE(VectorFind(std::vector<Symbol>(), Symbol("a")));
    int x = 0, y = 0;
    std::list<int *> ptrs = {&x};
    EXPECT_TRUE(ListFind(ptrs, &x));
    // Both ints are 0, so this passes only if the pointers are compared and not what they point
    // to.
    EXPECT_FALSE(ListFind(ptrs, &y));
}

}
