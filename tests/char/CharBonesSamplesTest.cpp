/*
 * These tests cover a block of animation samples: channels packed at fixed offsets, repeated once
 * per sample, either as floats or with rotations squeezed into shorts. Samples supplies the memory
 * that such a set reads from, and Pose is a target that results are added to. A fraction from 0 to
 * 1 is turned into a sample and a remainder, which evaluation uses to blend neighbours. Loading
 * has a strict order: set the revision, read the header, attach memory of the size it gives, then
 * read the data.
 */
#include "CharTestSupport.h"
#include "char/CharBonesSamples.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

class CharBonesSamplesTest : public CharTest {};

// A set with its own memory, every value zero.
struct Samples : CharBonesSamples {
    // The layout has to be set before Attach, which takes the size to allocate from it.
    Samples(std::initializer_list<const char *> names, int samples, bool compressed = false) {
        std::vector<Symbol> v;
        for (const char *n : names) v.push_back(Symbol(n));
        CharBonesSamples::Set(v, samples, compressed);
        Attach();
    }
    // A set made this way has neither layout nor memory; it is for LoadHeader, with Attach called
    // afterwards if data is to be read.
    Samples() {}
    // Freeing null does nothing, so a set that only read a header can be destroyed too.
    ~Samples() override { free(mMem); }
    // Any earlier block is released first, so this can be called again after the layout changes;
    // pointers from F and S are then stale.
    void Attach() {
        free(mMem);
        mMem = (char *)aligned_alloc(16, AllocateSize() + 16);
        memset(mMem, 0, AllocateSize() + 16);
        Allocate(mMem);
    }
    // Samples lie TotalSize bytes apart and a channel has the same offset in each, so the address
    // is the sample's start plus that offset.
    float *F(int sample, const char *name) { return (float *)(RawData() + sample * TotalSize() + FindOffset(Symbol(name))); }
    // The same address seen as shorts, for the rotations of a compressed set. Positions and scales
    // stay floats there and are still reached through F.
    short *S(int sample, const char *name) { return (short *)F(sample, name); }
    char *mMem = nullptr;
};

// The values are zeroed on construction because the evaluations under test add to what the pose
// already holds.
struct Pose : CharBonesAlloc {
    explicit Pose(std::initializer_list<const char *> names) {
        std::vector<Symbol> v;
        for (const char *n : names) v.push_back(Symbol(n));
        AddBones(v);
        Zero();
    }
    float *F(const char *name) { return (float *)FindPtr(Symbol(name)); }
};

TEST_F(CharBonesSamplesTest, FractionToSample) {
    // Five samples span four steps: 0.6 gives 2.4, so sample 2 with 0.4 left over. Without
    // interpolation the nearest sample is taken and nothing is left, so 0.9 gives 3.6 and sample
    // 4. Fractions outside 0 to 1 go to the nearer end, and NAN goes to the first sample.
    const struct {
        bool interp;
        float frac;
        int sample;
        float rest;
    } cases[] = {
        {true, 0.5f, 2, 0},   {true, 0.6f, 2, 0.4f},  {true, 1.0f, 4, 0},  {true, -0.3f, 0, 0}, {true, 7.0f, 4, 0},
        {true, NAN, 0, 0},    {false, 0.6f, 2, 0},    {false, 0.9f, 4, 0}, {false, NAN, 0, 0},  {false, -1, 0, 0},
        {true, 0.99999f, 3, 1.0f},
    };
    Samples s({"a.rotz"}, 5);
    for (const auto &c : cases) {
        s.SetInterp(c.interp);
        // FracToSample overwrites its argument with the remainder, so it works on a copy of the
        // case's value.
        float f = c.frac;
        EXPECT_EQ(s.FracToSample(&f), c.sample) << c.frac << " " << c.interp;
        EXPECT_NEAR(f, c.rest, 1e-4f) << c.frac << " " << c.interp;
    }
    Samples one({"a.rotz"}, 1);
    float f = 0.7f;
    EXPECT_EQ(one.FracToSample(&f), 0);
    EXPECT_EQ(f, 0);

    // Near two billion samples the scaled fraction rounds past the largest int.
    CharBonesSamples huge;
    // Just the layout is set here; no memory is attached, since finding a sample needs the count
    // alone.
    huge.Set({Symbol("a.rotz")}, 2147483647, false);
    for (bool interp : {true, false}) {
        huge.SetInterp(interp);
        float end = 1.0f;
        // The last index, 2147483646, becomes 2147483648 as a float, which does not fit an int, so
        // the result has to be held to the last sample.
        EXPECT_EQ(huge.FracToSample(&end), 2147483646) << interp;
        EXPECT_EQ(end, 0) << interp;
    }
}

TEST_F(CharBonesSamplesTest, ChannelsEvaluateDecodedAndInterpolated) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        Samples s({"a.pos", "a.quat", "a.rotz"}, 3, compressed);
        for (int i = 0; i < 3; i++) {
            float *p = s.F(i, "a.pos");
            p[0] = (float)i;
            p[1] = 10.0f * i;
            p[3] = 100.0f + i;
            if (compressed) {
                *s.S(i, "a.rotz") = CharBones::EncodeAngle(1.0f * i);
                s.S(i, "a.quat")[3] = CharBones::EncodeQuat(i == 1 ? -1.0f : 1.0f);
            } else {
                *s.F(i, "a.rotz") = 1.0f * i;
                s.F(i, "a.quat")[3] = i == 1 ? -1.0f : 1.0f;
            }
        }
        int pos = s.FindOffset(Symbol("a.pos")), quat = s.FindOffset(Symbol("a.quat")), rot = s.FindOffset(Symbol("a.rotz"));
        Vector3 v;
        s.EvaluateChannel(&v, pos, 0.25f);
        EXPECT_NEAR(v.x, 0.5f, 1e-5f);
        EXPECT_NEAR(v.y, 5.0f, 1e-5f);
        // The fourth float of a position is not blended: halfway between samples holding 100 and
        // 101 it comes out as 101, not 100.5.
        EXPECT_EQ(v.pad, 101.0f);
        s.EvaluateChannel(&v, pos, 1.0f);
        EXPECT_EQ(v, Vector3(2, 20, 0));
        float a = 0;
        s.EvaluateChannel(&a, rot, 0.75f);
        EXPECT_NEAR(a, 1.5f, 1e-3f);
        // Plain component-wise: no hemisphere test, no normalising.
        Orv::Quat q;
        s.EvaluateChannel(&q, quat, 0.25f);
        // Halfway between w of 1 and -1 the plain blend is 0, although both stand for the same
        // rotation.
        EXPECT_NEAR(q.w, 0, 1e-4f);
        s.EvaluateChannel(&q, quat, 0.5f);
        EXPECT_NEAR(q.w, -1, 1e-4f);
        // The nearest sample when interpolation is off.
        s.SetInterp(false);
        // Over two steps 0.7 gives 1.4, so sample 1 is read unblended.
        s.EvaluateChannel(&a, rot, 0.7f);
        EXPECT_NEAR(a, 1.0f, 1e-3f);
    }
}

TEST_F(CharBonesSamplesTest, DeltasKeepTheirLengthInsideTheClip) {
    Samples s({"a.rotz"}, 11);
    // With squares as values, equal spans at different places give different deltas, so a span
    // that was shifted wrongly shows up.
    for (int i = 0; i < 11; i++) *s.F(i, "a.rotz") = (float)(i * i);
    const struct {
        float from, to, want;
    } cases[] = {
        {0.2f, 0.3f, 9 - 4},
        // Past the end: from 0.8 to 1.0.
        {0.9f, 1.1f, 100 - 64},
        // Before the start: from 0 to 0.15, halfway between 1 and 4.
        {-0.1f, 0.05f, 2.5f},
    };
    for (const auto &c : cases) {
        Pose p({"a.rotz"});
        // A span that runs past an end is moved inside whole, not cut short. From 0.9 to 1.1
        // becomes 0.8 to 1.0, samples 8 and 10, so 100 - 64 = 36, doubled by the weight of 2.
        s.EvaluateDelta(p, 2, c.from, c.to);
        EXPECT_NEAR(*p.F("a.rotz"), 2 * c.want, 1e-3f) << c.from;
    }
    Pose p({"a.rotz"});
    s.SetInterp(false);
    s.EvaluateDelta(p, 2, 0.2f, 0.3f);
    // With interpolation off the delta adds nothing, though samples 2 and 3 differ by 5.
    EXPECT_EQ(*p.F("a.rotz"), 0);
    // One sample added whole when the fraction lands on it.
    s.SetInterp(true);
    s.ScaleAddFrac(p, 1, 0.3f);
    EXPECT_NEAR(*p.F("a.rotz"), 9, 1e-4f);
    // The fraction falls at 4.5, yet sample 4 is added whole: 16, not the blend of 20.5. It comes
    // on top of the 9 already in the pose.
    s.RotateFrac(p, 0.45f);
    EXPECT_NEAR(*p.F("a.rotz"), 9 + 16, 1e-4f);
}

TEST_F(CharBonesSamplesTest, RelativeToTheFirstSample) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        Samples s({"a.pos", "a.scale", "a.quat", "a.rotz"}, 2, compressed);
        s.F(0, "a.pos")[0] = 1;
        s.F(1, "a.pos")[0] = 4;
        s.F(0, "a.scale")[0] = 2;
        s.F(1, "a.scale")[0] = 3;
        float h = std::sqrt(0.5f);
        Orv::Quat q0(0, 0, h, h), q1(0, 0, 1, 0);
        for (int i = 0; i < 2; i++) {
            const Orv::Quat &q = i ? q1 : q0;
            float angle = i ? -3.0f : 3.0f;
            if (compressed) {
                for (int k = 0; k < 4; k++) s.S(i, "a.quat")[k] = CharBones::EncodeQuat(q[k]);
                *s.S(i, "a.rotz") = CharBones::EncodeAngle(angle);
            } else {
                memcpy(s.F(i, "a.quat"), &q, sizeof(q));
                *s.F(i, "a.rotz") = angle;
            }
        }
        s.Relativize();
        EXPECT_EQ(s.F(0, "a.pos")[0], 0);
        EXPECT_EQ(s.F(1, "a.pos")[0], 3);
        // Scale is left as it was: the second sample still reads 3, not a difference or a ratio.
        EXPECT_EQ(s.F(1, "a.scale")[0], 3);
        float a0 = 0, a1 = 0;
        int rot = s.FindOffset(Symbol("a.rotz"));
        s.EvaluateChannel(&a0, rot, 0);
        s.EvaluateChannel(&a1, rot, 1);
        EXPECT_NEAR(a0, 0, 1e-3f);
        // The plain difference is -3 - 3 = -6; brought back within half a turn by adding a full
        // one, it is 0.2832. Without this the bone would spin nearly all the way round.
        EXPECT_NEAR(a1, 0.2832f, 1e-3f);
        // Half a turn after a quarter turn: a quarter turn about z is left.
        Orv::Quat r0, r1;
        int quat = s.FindOffset(Symbol("a.quat"));
        s.EvaluateChannel(&r0, quat, 0);
        s.EvaluateChannel(&r1, quat, 1);
        EXPECT_NEAR(std::fabs(r0.w), 1, 1e-3f);
        EXPECT_NEAR(std::fabs(r1.z), h, 1e-3f);
        EXPECT_NEAR(std::fabs(r1.w), h, 1e-3f);
        // Equal signs of z and w mean a positive turn about z, whichever of the two equivalent
        // quaternions came back.
        EXPECT_GT(r1.z * r1.w, 0);
    }
}

// A header in the layout of a revision, with the names and sample count given.
void WriteHeader(MemStream &s, int rev, const std::vector<const char *> &names, int compression, int samples,
                 const std::vector<int> &starts) {
    s << (int)names.size();
    for (const char *n : names) s << n;
    // Revision 10 stores where each channel type starts. Earlier ones do not, so the loader has to
    // rebuild the starts from the name suffixes.
    if (rev >= 10) {
        for (int v : starts) s << v;
        s << compression << samples;
    } else if (rev >= 6) {
        int skip = rev >= 8 ? 9 : rev == 7 ? 6 : 10;
        // These words are to be skipped by the loader; the filler 77 would give a wrong
        // compression or sample count if too few or too many were passed over.
        for (int i = 0; i < skip; i++) s << 77;
        s << compression << samples;
    } else if (rev >= 4) {
        // Revisions 4 and 5 have the sample count ahead of the compression, the reverse of later
        // ones.
        s << samples << compression;
    } else {
        s << samples;
    }
}

TEST_F(CharBonesSamplesTest, HeadersOfEveryRevision) {
    const std::vector<const char *> names = {"a.pos", "a.quat", "b.rotz"};
    // Entry t is the index of the first channel of type t, and the last entry is the channel
    // count. Here a.pos is 0 to 1, the scale type is empty at 1, a.quat is 1 to 2 and b.rotz is 2
    // to 3.
    const std::vector<int> starts = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3};
    for (int rev = 3; rev <= 10; rev++) {
        SCOPED_TRACE(rev);
        MemStream s;
        WriteHeader(s, rev, names, 1, 4, starts);
        int header = s.Tell();
        // Room for the samples' data.
        for (int i = 0; i < 4 * 48; i++) s << (unsigned char)0;
        s.Seek(0, BinStream::kSeekBegin);
        Samples h;
        // The revision is not in the header itself; it is set on the class and must be right
        // before LoadHeader runs.
        CharBonesSamples::SetVer(rev);
        h.LoadHeader(s, "clip");
        EXPECT_EQ(s.Tell(), header);
        for (int t = 0; t <= CharBones::TYPE_END; t++) EXPECT_EQ(h.Count(t), starts[t]) << t;
        EXPECT_EQ(h.NumSamples(), 4);
        // Below revision 4 the compression is not stored.
        EXPECT_EQ(h.Compression(), rev >= 4 ? 1 : 0);
        // Compressed, the channels take 16 + 8 + 2 = 26 bytes, rounded up to 32; as floats they
        // take 16 + 16 + 4 = 36, rounded up to 48.
        EXPECT_EQ(h.TotalSize(), rev >= 4 ? 32 : 48);
    }
    // Saved in the newest layout, read back the same, in either byte order.
    for (bool little : {true, false}) {
        Samples a({"a.pos", "a.quat", "b.rotz"}, 2, true);
        a.F(1, "a.pos")[2] = 7;
        a.S(1, "a.quat")[3] = 300;
        *a.S(1, "b.rotz") = -3;
        MemStream s(little);
        a.SaveHeader(s);
        a.SaveData(s);
        s.Seek(0, BinStream::kSeekBegin);
        Samples b;
        CharBonesSamples::SetVer(10);
        b.LoadHeader(s, "clip");
        b.Attach();
        b.LoadData(s);
        // In order: the name count, three names with four-byte lengths, ten starts, compression
        // and sample count, then two samples. On disk a position takes 12 bytes and there is no
        // padding, so a sample is 22 bytes and not the 32 it takes in memory.
        EXPECT_EQ(s.Tell(), 4 + (9 + 10 + 10) + 40 + 8 + 2 * (12 + 8 + 2));
        EXPECT_EQ(b.F(1, "a.pos")[2], 7) << little;
        EXPECT_EQ(b.S(1, "a.quat")[3], 300) << little;
        EXPECT_EQ(*b.S(1, "b.rotz"), -3) << little;
    }
}

TEST_F(CharBonesSamplesTest, BadHeadersAreRefused) {
    // The three bad tables of starts fail in different ways: one decreases, one counts five
    // channels where there is one name, and one files a.quat under positions. With rebuilt starts
    // the names themselves must come grouped in type order. The largest sample count would
    // overflow a 32-bit byte size, so it must not wrap round to something that seems to fit.
    const struct {
        const char *what;
        int rev;
        std::vector<const char *> names;
        int samples;
        std::vector<int> starts;
        const char *failure;
    } cases[] = {
        {"unknown suffix", 10, {"a.pos", "a.wobble"}, 1, {0, 1, 1, 1, 1, 1, 1, 1, 1, 2}, "walk: Unknown bone suffix in a.wobble"},
        {"unknown suffix rebuilt", 7, {"a.wobble"}, 1, {}, "walk: Unknown bone suffix in a.wobble"},
        {"starts that fall", 10, {"a.pos", "a.quat"}, 1, {0, 1, 0, 2, 2, 2, 2, 2, 2, 2}, "walk: stored channel type"},
        {"starts past the end", 10, {"a.pos"}, 1, {0, 1, 1, 1, 1, 1, 1, 1, 1, 5}, "walk: stored channel type"},
        {"starts against a suffix", 10, {"a.pos", "a.quat"}, 1, {0, 2, 2, 2, 2, 2, 2, 2, 2, 2}, "walk: stored channel type"},
        {"names out of type order", 7, {"a.quat", "a.pos"}, 1, {}, "walk: channel a.pos out of type order"},
        {"negative samples", 10, {"a.pos"}, -1, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "walk: bad sample count -1"},
        {"samples past the record", 10, {"a.pos"}, 1000, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "do not fit the record"},
        {"samples that overflow", 10, {"a.pos"}, 0x7fffffff, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "do not fit the record"},
    };
    for (const auto &c : cases) {
        MemStream s;
        WriteHeader(s, c.rev, c.names, 0, c.samples, c.starts);
        s.Seek(0, BinStream::kSeekBegin);
        Samples h;
        CharBonesSamples::SetVer(c.rev);
        SCOPED_TRACE(c.what);
        EXPECT_FAILS_WITH(h.LoadHeader(s, "walk"), c.failure);
    }
    // Samples of no channels take no bytes: however many, nothing is read.
    {
        MemStream s;
        WriteHeader(s, 10, {}, 0, 0x7fffffff, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        // The marker stands right behind the header and must still be the next value after
        // LoadData.
        s << 99;
        s.Seek(0, BinStream::kSeekBegin);
        Samples h;
        CharBonesSamples::SetVer(10);
        h.LoadHeader(s, "walk");
        h.Attach();
        h.LoadData(s);
        int next = 0;
        s >> next;
        EXPECT_EQ(next, 99);
    }
    // A channel count beyond the bytes left.
    MemStream s;
    // The stream ends after the count, so it has to be refused before a million names are read or
    // given room.
    s << 1000000;
    s.Seek(0, BinStream::kSeekBegin);
    Samples h;
    CharBonesSamples::SetVer(10);
    EXPECT_FAILS_WITH(h.LoadHeader(s, "walk"), "Bad count 1000000");
}

} // namespace
