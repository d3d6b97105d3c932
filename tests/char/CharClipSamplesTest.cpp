/*
 * Checks how sampled clips are stored, evaluated, copied and read from records. The evaluation
 * tests build a clip with Sampled, write chosen floats straight into its sample memory through At,
 * and compare poses or single channels with values worked out by hand. Sampled keeps a fixed
 * order: channels are set, memory is allocated, then facing data is synced. The record tests skip
 * that path: WriteSampled lays out the bytes of a chosen revision, and Load must either consume
 * them or fail with a message naming the clip.
 */
#include "CharTestSupport.h"
#include "char/CharClipSamples.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <cmath>
#include <cstring>

namespace {

std::vector<Symbol> Names(std::initializer_list<const char *> names) {
    std::vector<Symbol> out;
    for (const char *n : names) out.push_back(Symbol(n));
    return out;
}

struct Pose : CharBonesAlloc {
    explicit Pose(const std::vector<Symbol> &names) {
        AddBones(names);
        Zero();
    }
    // The name must be one given to the constructor, since callers dereference the result
    // unchecked. A pos channel is read as consecutive floats, so F("a.pos")[1] is its y.
    float *F(const char *name) { return (float *)FindPtr(Symbol(name)); }
};

class CharClipSamplesTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        // A fine table: the facing deltas turn by table sines.
        TrigTableTerminate();
        TrigTableInitSize(4096);
    }
    // A clip from start to end whose full set holds n samples of the channels.
    CharClipSamples *Sampled(const char *name, float start, float end, int n, std::initializer_list<const char *> full,
                             std::initializer_list<const char *> one = {}, std::initializer_list<const char *> delta = {}) {
        CharClipSamples *c = Make<CharClipSamples>(name);
        c->SetRange(start, end, 30);
        c->Full().Set(Names(full), n, false);
        c->One().Set(Names(one), 1, false);
        c->Delta().Set(Names(delta), n, false);
        // Allocate follows the three Set calls because their channels and counts give the memory's
        // size. Tests write just the samples they care about and count on the others reading zero.
        c->Allocate();
        c->SyncFacing();
        return c;
    }
    // Samples lie one after another, TotalSize bytes apart, with a channel at the same offset in
    // each. The pointer goes into the clip's own memory, so it is good only while that memory
    // stays allocated.
    static float *At(CharBonesSamples &s, int sample, const char *name) {
        return (float *)(s.RawData() + sample * s.TotalSize() + s.FindOffset(Symbol(name)));
    }
};

TEST_F(CharClipSamplesTest, ScaleAddAtAFrame) {
    CharClipSamples *c = Sampled("clip", 0, 10, 11, {"a.rotx", "a.pos"}, {"b.rotz"});
    for (int i = 0; i < 11; i++) {
        *At(c->Full(), i, "a.rotx") = (float)i;
        At(c->Full(), i, "a.pos")[1] = 10.0f * i;
    }
    *At(c->One(), 0, "b.rotz") = 3;
    Pose p(Names({"a.rotx", "a.pos", "b.rotz"}));
    std::list<Symbol> listed;
    c->StuffBones(listed);
    EXPECT_EQ(listed.size(), 3u);
    // Eleven samples over frames 0 to 10 put sample i on frame i. Frame 5.5 lies halfway between
    // samples 5 and 6, so a.rotx is 5.5, and weight 0.5 halves that to 2.75. Frames -3 and 14 are
    // held to the first and last samples, while b.rotz has one sample and ignores the frame.
    const struct {
        float frame;
        float weight;
        float rotx, posy, one;
    } cases[] = {
        {5, 1, 5, 50, 3},
        {5.5f, 1, 5.5f, 55, 3},
        {5.5f, 0.5f, 2.75f, 27.5f, 1.5f},
        {-3, 1, 0, 0, 3},
        {14, 1, 10, 100, 3},
    };
    for (const auto &k : cases) {
        p.Zero();
        c->ScaleAdd(p, k.weight, k.frame, 0);
        EXPECT_NEAR(*p.F("a.rotx"), k.rotx, 1e-4f) << k.frame;
        EXPECT_NEAR(p.F("a.pos")[1], k.posy, 1e-3f) << k.frame;
        EXPECT_NEAR(*p.F("b.rotz"), k.one, 1e-4f) << k.frame;
    }
    // The pose still holds the last case, with a.rotx at 10; Rotate adds the value at frame 2,
    // which makes 12. ScaleDown by 0 then clears the channels.
    c->Rotate(p, 2);
    EXPECT_NEAR(*p.F("a.rotx"), 12, 1e-4f);
    c->ScaleDown(p, 0);
    EXPECT_EQ(*p.F("a.rotx"), 0);
    EXPECT_EQ(*p.F("b.rotz"), 0);
    EXPECT_FLOAT_EQ(c->SamplesPerSec(), 11 / (10.0f / 30));
    // a.pos takes 16 bytes and a.rotx 4, rounded up to 32 per sample; the One set's lone angle is
    // rounded up to 16. That makes 11 * 32 + 16 = 368 bytes besides the object.
    EXPECT_EQ(c->AllocSize(), 11 * 32 + 16 + (int)sizeof(CharClipSamples));
}

TEST_F(CharClipSamplesTest, FacingDeltasInTheFacingFrame) {
    // The clip moves 1 along x per frame. With a facing turned 90 degrees about z, the same move
    // points along -y in the facing frame, and the weight of 0.5 halves it. The heading is
    // constant, so its delta stays 0.
    const struct {
        float rotz;
        Vector3 delta;
    } cases[] = {
        {0, Vector3(1, 0, 0)},
        {1.5707964f, Vector3(0, -1, 0)},
    };
    for (const auto &k : cases) {
        CharClipSamples *c = Sampled("walk", 0, 10, 11, {"bone_facing.pos", "bone_facing.rotz"});
        for (int i = 0; i < 11; i++) {
            At(c->Full(), i, "bone_facing.pos")[0] = (float)i;
            *At(c->Full(), i, "bone_facing.rotz") = k.rotz;
        }
        Pose p(Names({"bone_facing_delta.pos", "bone_facing_delta.rotz", "bone_facing.pos", "bone_facing.rotz"}));
        std::list<Symbol> listed;
        c->StuffBones(listed);
        EXPECT_EQ(listed.back(), Symbol("bone_facing_delta.rotz"));
        c->ScaleAdd(p, 0.5f, 5, 1);
        Vector3 d = *(Vector3 *)p.F("bone_facing_delta.pos");
        EXPECT_NEAR(d.x, 0.5f * k.delta.x, 1e-3f) << k.rotz;
        EXPECT_NEAR(d.y, 0.5f * k.delta.y, 1e-3f) << k.rotz;
        EXPECT_NEAR(*p.F("bone_facing_delta.rotz"), 0, 1e-5f);
        delete c;
    }
    // Without a facing position there are no deltas.
    CharClipSamples *still = Sampled("still", 0, 10, 2, {"bone_facing.rotz"});
    std::list<Symbol> listed;
    still->StuffBones(listed);
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_TRUE(still->Facing().Bones().empty());
}

TEST_F(CharClipSamplesTest, AClipOfNoLengthSpansOne) {
    CharClipSamples *c = Sampled("pose", 4, 4, 2, {"a.rotz"});
    *At(c->Full(), 0, "a.rotz") = 1;
    *At(c->Full(), 1, "a.rotz") = 3;
    Pose p(Names({"a.rotz"}));
    // With start and end both 4, the two samples are taken as one frame apart: frame 4.5 is midway
    // from 1 to 3, giving 2, and frame 4.25 gives 1.5.
    c->ScaleAdd(p, 1, 4.5f, 0);
    EXPECT_NEAR(*p.F("a.rotz"), 2, 1e-5f);
    float v = 0;
    c->EvaluateChannel(&v, c->GetChannel(Symbol("a.rotz")), 4.25f);
    EXPECT_NEAR(v, 1.5f, 1e-5f);
    p.Zero();
    c->Rotate(p, 5);
    EXPECT_NEAR(*p.F("a.rotz"), 3, 1e-5f);
    EXPECT_EQ(c->SamplesPerSec(), 0);
}

TEST_F(CharClipSamplesTest, ChannelHandles) {
    CharClipSamples *c = Sampled("clip", 0, 1, 2, {"a.pos", "a.rotz"}, {"b.quat"}, {"c.drotz"});
    *At(c->Full(), 1, "a.rotz") = 2;
    At(c->One(), 0, "b.quat")[3] = 1;
    // A handle is one plus a byte offset, which leaves null free to mean no channel. In the full
    // set a.pos at 0 gives 1 and a.rotz at 16 gives 17. Offsets of the One set continue after the
    // full sample's 32 bytes, so b.quat gives 33. Delta channels get no handle.
    EXPECT_EQ((intptr_t)c->GetChannel(Symbol("a.pos")), 1);
    EXPECT_EQ((intptr_t)c->GetChannel(Symbol("a.rotz")), 17);
    EXPECT_EQ((intptr_t)c->GetChannel(Symbol("b.quat")), 1 + 32);
    EXPECT_EQ(c->GetChannel(Symbol("c.drotz")), nullptr);
    EXPECT_EQ(c->GetChannel(Symbol("z.pos")), nullptr);
    float a = 0;
    c->EvaluateChannel(&a, c->GetChannel(Symbol("a.rotz")), 0.5f);
    EXPECT_NEAR(a, 1, 1e-5f);
    Orv::Quat q(0, 0, 0, 0);
    c->EvaluateChannel(&q, c->GetChannel(Symbol("b.quat")), 0.5f);
    EXPECT_EQ(q, Orv::Quat(0, 0, 0, 1));
    EXPECT_FAILS_WITH(c->EvaluateChannel(&a, (void *)(intptr_t)(1 + 32 + 16), 0), "Could not find offset 48 16 in clip");
}

TEST_F(CharClipSamplesTest, RelativeOnceWithNotices) {
    CharClipSamples *c = Sampled("clip", 0, 1, 2, {"a.pos"});
    At(c->Full(), 0, "a.pos")[0] = 2;
    At(c->Full(), 1, "a.pos")[0] = 5;
    NoticeCatcher notices;
    c->SetProperty(Symbol("relative"), DataNode(1));
    EXPECT_TRUE(c->Relative());
    EXPECT_EQ(At(c->Full(), 1, "a.pos")[0], 3);
    c->SetRelative(true);
    EXPECT_EQ(At(c->Full(), 1, "a.pos")[0], 3);
    EXPECT_TRUE(notices.Notices().empty());
    c->SetRelative(false);
    EXPECT_TRUE(c->Relative());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("cannot de-relativize clip, must reexport"), std::string::npos);
    CharClipSamples *packed = Make<CharClipSamples>("packed");
    packed->Full().Set(Names({"a.rotz"}), 2, true);
    packed->Allocate();
    packed->SetRelative(true);
    ASSERT_EQ(notices.Notices().size(), 2u);
    EXPECT_NE(notices.Notices()[1].find("relativizing compressed clip, should reexport"), std::string::npos);
}

TEST_F(CharClipSamplesTest, CopyTakesTheSamples) {
    CharClipSamples *c = Sampled("clip", 0, 1, 3, {"a.pos"}, {"b.rotz"}, {"c.drotz"});
    At(c->Full(), 2, "a.pos")[2] = 9;
    *At(c->Delta(), 1, "c.drotz") = 4;
    c->SetInterp(false);
    CharClipSamples *d = Make<CharClipSamples>("copy");
    // The target starts with another layout, seven compressed quat samples, so the copy has to
    // replace its memory and not just fill it. The interp setting is not copied: the source has it
    // off and the target keeps it on.
    d->Full().Set(Names({"x.quat"}), 7, true);
    d->Allocate();
    d->Copy(c, Orv::kCopyFull);
    EXPECT_EQ(d->Full().NumSamples(), 3);
    EXPECT_EQ(At(d->Full(), 2, "a.pos")[2], 9);
    EXPECT_EQ(*At(d->Delta(), 1, "c.drotz"), 4);
    EXPECT_TRUE(d->GetInterp());
    EXPECT_EQ(d->AllocSize(), c->AllocSize());
}

// A whole record: the clip part, then the sets' headers and data.
// `stated` is the full set's sample count as its header gives it (-1: the true one).
void WriteSampled(MemStream &s, int rev, std::initializer_list<const char *> full, int samples, int stated = -1) {
    s << rev;
    s << CharClip::CLIP_REV;
    Orv::Object plain;
    plain.Save(s);
    s << 0.0f << 10.0f << 30.0f << 0 << 0 << 1.0f << 0.0f << false << 0 << "" << "" << 0;
    auto header = [&](std::vector<const char *> names, int n) {
        s << (int)names.size();
        for (const char *c : names) s << c;
        if (rev >= 10) {
            // Entry t counts the channels whose type comes before t. For a pos and a rotz it is 0
            // up to pos, 1 after that up to rotz, then 2. The last entry counts all the names,
            // even one whose suffix has no type. Names have to be passed in type order to agree
            // with these counts.
            for (int t = 0; t <= CharBones::TYPE_END; t++) {
                int before = 0;
                for (const char *c : names) before += CharBones::FindType(c) < t || t == CharBones::TYPE_END;
                s << before;
            }
            s << 0 << n;
        } else {
            for (int i = 0; i < (rev >= 8 ? 9 : 6); i++) s << 0;
            s << 0 << n;
        }
    };
    header(full, stated >= 0 ? stated : samples);
    header({"b.rotz"}, 1);
    if (rev >= 8) header({"c.drotz"}, samples);
    for (int i = 0; i < samples; i++) {
        for (const char *c : full) {
            // Data is packed without the padding of sample memory: a pos is 3 floats here but 16
            // bytes once loaded. Word k of sample i holds i + k, so sample 2 has y = 3.
            int words = CharBones::FindType(c) <= CharBones::TYPE_SCALE ? 3 : CharBones::FindType(c) == CharBones::TYPE_QUAT ? 4 : 1;
            for (int k = 0; k < words; k++) s << (float)(i + k);
        }
    }
    s << 6.0f;
    if (rev >= 8) {
        for (int i = 0; i < samples; i++) s << (float)-i;
    }
}

TEST_F(CharClipSamplesTest, RecordsOfRevisionsSevenToTen) {
    for (int rev : {7, 8, 9, 10}) {
        SCOPED_TRACE(rev);
        MemStream s;
        WriteSampled(s, rev, {"bone_facing.pos", "bone_facing.rotz"}, 3);
        int size = s.Tell();
        s.Seek(0, BinStream::kSeekBegin);
        CharClipSamples *c = Make<CharClipSamples>("clip");
        c->Load(s);
        EXPECT_EQ(s.Tell(), size);
        EXPECT_EQ(c->Full().NumSamples(), 3);
        EXPECT_EQ(At(c->Full(), 2, "bone_facing.pos")[1], 3);
        EXPECT_EQ(*At(c->One(), 0, "b.rotz"), 6);
        EXPECT_EQ(c->Delta().NumSamples(), rev >= 8 ? 3 : 0);
        if (rev >= 8) {
            EXPECT_EQ(*At(c->Delta(), 2, "c.drotz"), -2);
        }
        EXPECT_EQ(c->Facing().Bones().size(), 2u);
        // Saved as revision 10 and read back: the same bytes again.
        MemStream out;
        c->Save(out);
        out.Seek(0, BinStream::kSeekBegin);
        // Loading over a clip that holds samples frees them first.
        c->Load(out);
        MemStream again;
        c->Save(again);
        EXPECT_EQ(again.Tell(), out.Tell());
        EXPECT_EQ(memcmp(again.Buffer(), out.Buffer(), out.Tell()), 0);
        delete c;
    }
}

TEST_F(CharClipSamplesTest, BadRecordsAreRefusedWithTheClipsName) {
    const struct {
        std::initializer_list<const char *> full;
        int samples;
        const char *failure;
    } cases[] = {
        {{"a.wobble"}, 1, "walk_a: Unknown bone suffix in a.wobble"},
        {{"a.pos"}, 100000, "walk_a: 100000 samples of 16 bytes do not fit the record"},
    };
    for (const auto &k : cases) {
        MemStream s;
        // One sample is written, but the second case's header claims 100000. At 16 bytes each they
        // would run past the record, so the load refuses the count.
        WriteSampled(s, 10, k.full, 1, k.samples);
        s.Seek(0, BinStream::kSeekBegin);
        CharClipSamples *c = Make<CharClipSamples>("walk_a");
        EXPECT_FAILS_WITH(c->Load(s), k.failure);
        delete c;
    }
    // Notices after reading: channels and no samples, samples and no length.
    NoticeCatcher notices;
    MemStream s;
    WriteSampled(s, 10, {"a.pos"}, 0);
    s.Seek(0, BinStream::kSeekBegin);
    CharClipSamples *c = Make<CharClipSamples>("empty");
    c->Load(s);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("empty has no samples in mFull but 1 channels"), std::string::npos);
}

} // namespace
