/*
 * Checks how CharBones turns channel names into a sorted, packed layout, how it encodes
 * quaternions and angles as shorts, and how one set of channels is blended into another. The
 * layout tests use a bare CharBones, which knows offsets but has no memory behind them. The blend
 * tests use Block, whose channels start at zero, so a test sets just the values it needs. A source
 * Block is applied to a target by ScaleDown, ScaleAdd or Rotate, and the target's floats are read
 * back. Sources may be compressed, while the targets hold plain floats.
 */
#include "CharTestSupport.h"
#include "char/CharBones.h"
#include <cmath>
#include <cstring>

namespace {

class CharBonesTest : public CharTest {};

std::vector<Symbol> Names(std::initializer_list<const char *> names) {
    std::vector<Symbol> out;
    for (const char *n : names) out.push_back(Symbol(n));
    return out;
}

std::vector<std::string> Listed(const CharBones &b) {
    std::vector<std::string> out;
    for (Symbol s : b.Bones()) out.push_back(s.Str());
    return out;
}

// A block of its own memory with the channels, every value zero.
struct Block : CharBonesAlloc {
    explicit Block(std::initializer_list<const char *> names, int compression = 0) {
        // Compression comes first so that the offsets are worked out with the right element sizes,
        // and Zero last so that it covers the channels just added.
        SetCompression(compression);
        AddBones(Names(names));
        Zero();
    }
    // Valid only for channels stored as floats. With compression 1, quats and angles are shorts
    // and must go through S, while pos is still read through F.
    float *F(const char *name) { return (float *)FindPtr(Symbol(name)); }
    short *S(const char *name) { return (short *)FindPtr(Symbol(name)); }
    void Set(const char *name, std::initializer_list<float> v) {
        // Nothing checks the length against the slot. A pos slot is 16 bytes, so a fourth value
        // fills its last float and does not reach the next channel.
        float *p = F(name);
        for (float f : v) *p++ = f;
    }
};

TEST_F(CharBonesTest, LayoutPlainAndCompressed) {
    // Both arrays are running totals indexed by type: counts[t] is the number of channels before
    // type t, offsets[t] the byte where type t begins. Entry 9 is the end of the data, and total
    // is that end rounded up to 16. In the second case three pos take 48 bytes and the compressed
    // quat 8, so the data ends at 56 and the total is 64.
    const struct {
        int compression;
        std::vector<const char *> names;
        std::vector<std::string> listed;
        std::vector<int> counts;
        std::vector<int> offsets;
        int total;
    } cases[] = {
        {0,
         {"a.pos", "c.pos", "b.pos", "a.quat", "a.pos"},
         {"a.pos", "b.pos", "c.pos", "a.quat"},
         {0, 3, 3, 4, 4, 4, 4, 4, 4, 4},
         {0, 48, 48, 64, 64, 64, 64, 64, 64, 64},
         64},
        {1,
         {"a.pos", "c.pos", "b.pos", "a.quat", "a.pos"},
         {"a.pos", "b.pos", "c.pos", "a.quat"},
         {0, 3, 3, 4, 4, 4, 4, 4, 4, 4},
         {0, 48, 48, 56, 56, 56, 56, 56, 56, 56},
         64},
        {0, {"a.rotz"}, {"a.rotz"}, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 4, 4, 4, 4}, 16},
        // Every type, added backwards; the compressed angles take two bytes each.
        {1,
         {"z.drotz", "z.droty", "z.drotx", "z.rotz", "z.roty", "z.rotx", "z.quat", "z.scale", "z.pos"},
         {"z.pos", "z.scale", "z.quat", "z.rotx", "z.roty", "z.rotz", "z.drotx", "z.droty", "z.drotz"},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {0, 16, 32, 40, 42, 44, 46, 48, 50, 52},
         64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names[0]);
        CharBones b;
        b.SetCompression(c.compression);
        // Names go in unsorted and with a.pos twice. The list must come out ordered by type, then
        // by name, with the duplicate dropped.
        for (const char *n : c.names) b.AddBoneInternal(Symbol(n));
        EXPECT_EQ(Listed(b), c.listed);
        for (int t = 0; t <= CharBones::TYPE_END; t++) {
            EXPECT_EQ(b.Count(t), c.counts[t]) << t;
            EXPECT_EQ(b.Offset(t), c.offsets[t]) << t;
        }
        EXPECT_EQ(b.TotalSize(), c.total);
        // A full recomputation has to agree with the sizes kept up to date by the single
        // additions.
        b.RecomputeSizes();
        EXPECT_EQ(b.Offset(CharBones::TYPE_END), c.offsets[9]);
        EXPECT_EQ(b.TotalSize(), c.total);
    }
}

TEST_F(CharBonesTest, SuffixesAndNames) {
    const struct {
        const char *name;
        int type;
    } cases[] = {
        {"a.pos", 0},          {"a.position", 0},   {"a.scale", 1},   {"a.quat", 2},   {"a.rotx", 3},
        {"a.roty", 4},         {"a.rotz", 5},       {"a.drotx", 6},   {"a.droty", 7},  {"a.drotz", 8},
        {"a.b.quat", 2},       {"a.rot.pos", 0},    {"a.d.rotz", 5},  {"a.rotw", 9},   {"a.rot", 9},
        {"a.dro", 9},          {"a", 9},            {"a.", 9},        {"a.x", 9},      {"bone_facing.rotz", 5},
    };
    // The type is read from what follows the last dot, so a.rot.pos is a pos. A name without a
    // known suffix gives 9, which is TYPE_END.
    for (const auto &c : cases) EXPECT_EQ(CharBones::FindType(c.name), c.type) << c.name;
    EXPECT_FAILS_WITH(CharBones::TypeOf(Symbol("bone.rotw")), "Unknown bone suffix in bone.rotw");

    EXPECT_EQ(CharBones::ChannelName("bone_head.pos", CharBones::TYPE_QUAT), Symbol("bone_head.quat"));
    // ChannelName cuts at the first dot, unlike FindType: everything after bone_head is replaced,
    // not just the .b.
    EXPECT_EQ(CharBones::ChannelName("bone_head.a.b", CharBones::TYPE_DROTZ), Symbol("bone_head.drotz"));
    EXPECT_STREQ(CharBones::SuffixOf(CharBones::TYPE_SCALE), "scale");
    // The bone, the dot, the suffix and the terminator in 256 bytes, no more.
    std::string fits(256 - 6, 'b'), over(256 - 5, 'b');
    // 250 letters, five characters of .quat and the terminator make exactly 256. One letter more
    // yields a null symbol, not a shortened name.
    EXPECT_EQ(CharBones::ChannelName((fits + ".x").c_str(), CharBones::TYPE_QUAT), Symbol((fits + ".quat").c_str()));
    EXPECT_TRUE(CharBones::ChannelName((over + ".x").c_str(), CharBones::TYPE_QUAT).Null());

    CharBones b;
    b.AddBones(Names({"a.pos", "b.pos", "a.rotz"}));
    EXPECT_EQ(b.FindIndex(Symbol("b.pos")), 1);
    // The two pos channels before it take 16 bytes each.
    EXPECT_EQ(b.FindOffset(Symbol("a.rotz")), 32);
    EXPECT_EQ(b.FindOffset(Symbol("c.pos")), -1);
    // A plain CharBones has no memory, so even a channel it lists has no address.
    EXPECT_EQ(b.FindPtr(Symbol("a.pos")), nullptr);
    // The list opens with a null symbol, so a type with no channels still gives one entry, and the
    // three channels below give four, with a.rotz at index 3.
    DataArray *quats = b.ListChannels(CharBones::TYPE_QUAT, CharBones::TYPE_QUAT);
    EXPECT_EQ(quats->Size(), 1);
    EXPECT_TRUE(quats->Sym(0).Null());
    quats->Release();
    DataArray *all = b.ListChannels(CharBones::TYPE_POS, CharBones::TYPE_DROTZ);
    ASSERT_EQ(all->Size(), 4);
    EXPECT_EQ(all->Sym(3), Symbol("a.rotz"));
    all->Release();
    b.ClearBones();
    EXPECT_TRUE(b.Bones().empty());
    EXPECT_EQ(b.TotalSize(), 0);
    EXPECT_EQ(b.Count(CharBones::TYPE_END), 0);
}

TEST_F(CharBonesTest, EncodingsAtTheirLimits) {
    // A quat component is scaled by 32767 and clamped to the same size on both sides, so -32768 is
    // not produced. NaN becomes 0.
    EXPECT_EQ(CharBones::EncodeQuat(1.0f), 32767);
    EXPECT_EQ(CharBones::EncodeQuat(-1.0f), -32767);
    EXPECT_EQ(CharBones::EncodeQuat(5.0f), 32767);
    EXPECT_EQ(CharBones::EncodeQuat(-5.0f), -32767);
    EXPECT_EQ(CharBones::EncodeQuat(0), 0);
    EXPECT_EQ(CharBones::EncodeQuat(NAN), 0);
    EXPECT_EQ((float)32767 * CharBones::kQuatUnit, 1.0f);
    EXPECT_EQ((float)-32767 * CharBones::kQuatUnit, -1.0f);
    EXPECT_EQ((float)16384 * CharBones::kAngleUnit, 10.0f);
    EXPECT_EQ(CharBones::EncodeAngle(10.0f), 16384);
    EXPECT_EQ(CharBones::EncodeAngle(-10.0f), -16384);
    // An angle is scaled by 1638.4 and rounded to nearest: 19.99 gives 32751.6, stored as 32752,
    // where truncation would give 32751.
    EXPECT_EQ(CharBones::EncodeAngle(19.99f), 32752);
#ifdef ORV_DEBUG
    // 25 scales to 40960, past the largest short.
    EXPECT_FAILS_WITH(CharBones::EncodeAngle(25.0f), "f < 32768 && f > -32767");
#else
    // Clamped, never converted out of range.
    EXPECT_EQ(CharBones::EncodeAngle(25.0f), 32767);
    EXPECT_EQ(CharBones::EncodeAngle(-1e9f), -32766);
#endif
}

// Target values after each blend of one source channel per type into a target with the same
// channel, for weights 0, 0.5 and -0.5.
TEST_F(CharBonesTest, BlendsPerTypeAndWeight) {
    const std::initializer_list<const char *> names = {"a.pos", "a.scale", "a.quat", "a.rotx", "a.drotz"};
    const struct {
        float weight;
        std::vector<float> down;  // pos xyzw, quat xyzw, rotx
        std::vector<float> added; // the same after ScaleAdd of the source into the original target
    } cases[] = {
        {0, {0, 0, 0, 1, 0, 0, 0, 0, 0}, {1, 2, 3, 5, 0.1f, 0.2f, 0.3f, 0.9f, 1}},
        {0.5f, {0.5f, 1, 1.5f, 5, 0.05f, 0.1f, 0.15f, 0.45f, 0.5f}, {1.5f, 3, 4.5f, 5, 0.1f, 0.2f, 0.6f, 1.3f, 2}},
        // The conjugate of the source, weighted by a half (0, 0, 0.3, -0.4), lies in the other
        // hemisphere: it is taken away.
        {-0.5f, {-0.5f, -1, -1.5f, 5, -0.05f, -0.1f, -0.15f, -0.45f, -0.5f}, {0.5f, 1, 1.5f, 5, 0.1f, 0.2f, 0, 1.3f, 0}},
    };
    for (int compression : {0, 1}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "weight " << c.weight << " compression " << compression);
            Block src(names, compression);
            // Quats and angles must be encoded by hand in a compressed source. Components x and y
            // keep the zero from the constructor.
            if (compression) {
                src.S("a.quat")[2] = CharBones::EncodeQuat(0.6f);
                src.S("a.quat")[3] = CharBones::EncodeQuat(0.8f);
                *src.S("a.rotx") = CharBones::EncodeAngle(2.0f);
            } else {
                src.Set("a.quat", {0, 0, 0.6f, 0.8f});
                src.Set("a.rotx", {2.0f});
            }
            src.Set("a.pos", {1, 2, 3});
            auto fresh = [&](Block &t) {
                // The 5 in the fourth float shows whether a blend touches it. ScaleAdd leaves it
                // alone; ScaleDown does too, except at weight 0, where it becomes 1.
                t.Set("a.pos", {1, 2, 3, 5});
                t.Set("a.quat", {0.1f, 0.2f, 0.3f, 0.9f});
                t.Set("a.rotx", {1});
            };
            Block down(names), added(names);
            fresh(down);
            fresh(added);
            // The result depends on the target's values and the weight, not on the source's
            // values: the source only selects the channels.
            src.ScaleDown(down, c.weight);
            src.ScaleAdd(added, c.weight);
            std::vector<float> got = {down.F("a.pos")[0], down.F("a.pos")[1], down.F("a.pos")[2], down.F("a.pos")[3],
                                      down.F("a.quat")[0], down.F("a.quat")[1], down.F("a.quat")[2],
                                      down.F("a.quat")[3], *down.F("a.rotx")};
            for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], c.down[i], 1e-4f) << "down " << i;
            got = {added.F("a.pos")[0], added.F("a.pos")[1], added.F("a.pos")[2], added.F("a.pos")[3],
                   added.F("a.quat")[0], added.F("a.quat")[1], added.F("a.quat")[2], added.F("a.quat")[3],
                   *added.F("a.rotx")};
            // Looser than above because source values take part and may have been rounded: an
            // angle of 2 is stored as 3277 and reads back as about 2.0001. At weight 0.5 the
            // quat's z is 0.3 + 0.5 * 0.6 = 0.6. At -0.5 the dot product with the target is 0.09 -
            // 0.36 = -0.27, so the weighted conjugate is subtracted and z becomes 0.3 - 0.3 = 0.
            for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], c.added[i], 1e-3f) << "added " << i;
        }
    }
}

TEST_F(CharBonesTest, QuaternionsTakeTheNearHemisphereAndComposeOnTheLeft) {
    Block src({"a.quat"}), target({"a.quat"});
    src.Set("a.quat", {0, 0, 0, 1});
    target.Set("a.quat", {0, 0, 0, -1});
    src.ScaleAdd(target, 1);
    // The dot product is -1, so the source is subtracted. A plain sum would cancel to zero. The
    // result is not normalized.
    EXPECT_EQ(Orv::Quat(0, 0, 0, -2), *(Orv::Quat *)target.F("a.quat"));
    // A quarter turn about z then one about x: the source is on the left.
    float h = std::sqrt(0.5f);
    src.Set("a.quat", {0, 0, h, h});
    target.Set("a.quat", {h, 0, 0, h});
    src.Rotate(target);
    Orv::Quat want;
    Multiply(Orv::Quat(0, 0, h, h), Orv::Quat(h, 0, 0, h), want);
    Orv::Quat got = *(Orv::Quat *)target.F("a.quat");
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
    EXPECT_NEAR(got.w, want.w, 1e-6f);
    EXPECT_NEAR(got.x, 0.5f, 1e-6f);
    // This component fixes the order of the factors: swapped, the cross product changes sign and y
    // would be -0.5.
    EXPECT_NEAR(got.y, 0.5f, 1e-6f);
    EXPECT_NEAR(got.z, 0.5f, 1e-6f);
    EXPECT_NEAR(got.w, 0.5f, 1e-6f);
}

TEST_F(CharBonesTest, RotateAddsPositionsAndAnglesAndLeavesScale) {
    Block src({"a.pos", "a.scale", "a.rotz"}), target({"a.pos", "a.scale", "a.rotz"});
    src.Set("a.pos", {1, 2, 3});
    src.Set("a.scale", {2, 2, 2});
    src.Set("a.rotz", {0.5f});
    target.Set("a.pos", {1, 1, 1, 7});
    target.Set("a.scale", {1, 1, 1});
    target.Set("a.rotz", {0.25f});
    src.Rotate(target);
    EXPECT_EQ(Vector3(2, 3, 4), *(Vector3 *)target.F("a.pos"));
    EXPECT_EQ(target.F("a.pos")[3], 7);
    // The source scale of 2 has no effect, neither added nor multiplied.
    EXPECT_EQ(Vector3(1, 1, 1), *(Vector3 *)target.F("a.scale"));
    EXPECT_FLOAT_EQ(*target.F("a.rotz"), 0.75f);
}

// A source channel the target lacks is skipped; the ones around it still pair.
TEST_F(CharBonesTest, ChannelsTheTargetLacksAreSkipped) {
    for (int compression : {0, 1}) {
        // Channels are sorted by type first, so z.pos leads the source. The target thus lacks a
        // channel at the front as well as b.rotz in the middle.
        Block src({"a.rotz", "b.rotz", "c.rotz", "z.pos"}, compression);
        Block target({"a.rotz", "c.rotz"});
        for (const char *n : {"a.rotz", "b.rotz", "c.rotz"}) {
            if (compression) {
                *src.S(n) = CharBones::EncodeAngle(1.0f);
            } else {
                *src.F(n) = 1.0f;
            }
        }
        src.ScaleAdd(target, 1);
        src.Rotate(target);
        src.ScaleDown(target, 0.5f);
        // From 0, ScaleAdd gives 1, Rotate gives 2 and ScaleDown halves it to 1. The tolerance
        // covers the compressed 1.0, stored as 1638 and read back as about 0.9998.
        EXPECT_NEAR(*target.F("a.rotz"), 1.0f, 1e-3f) << compression;
        EXPECT_NEAR(*target.F("c.rotz"), 1.0f, 1e-3f) << compression;
    }
}

} // namespace
