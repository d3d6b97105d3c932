/*
 * Checks how RndPostProc turns its colour adjustments into a single transform, and how it is
 * loaded, saved, copied and selected. Setting an adjustment by property rebuilds the transform
 * from all adjustments, while rows and bias can also be written directly and last until the next
 * rebuild. Loading takes the stored transform as it is. The selected object is a static pointer
 * shared by all instances.
 */
#include "RndTestSupport.h"
#include "render/Tex.h"

namespace {

class PostProcTest : public RndTest {
protected:
    // Compares rows, not columns, and takes the bias from the translation. The label names the
    // adjustment at fault.
    static void ExpectRows(const Transform &t, const Vector3 &x, const Vector3 &y, const Vector3 &z, const Vector3 &bias,
                           const char *what) {
        EXPECT_TRUE(Near(t.m.x, x, 1e-5f)) << what;
        EXPECT_TRUE(Near(t.m.y, y, 1e-5f)) << what;
        EXPECT_TRUE(Near(t.m.z, z, 1e-5f)) << what;
        EXPECT_TRUE(Near(t.v, bias, 1e-5f)) << what;
    }
};

TEST_F(PostProcTest, AdjustmentsBuildTheColorTransform) {
    struct Case {
        const char *prop;
        float value;
        Vector3 x, y, z, bias;
    };
    const float third = 1.0f / 3;
    const float k = 1 - 0.99212598f;
    // A hue of 120 shifts the rows round by one place. Saturation moves them away from an even
    // third: at 100 the factor is 2.5, 1/3 + 2.5 * 2/3 = 2 on the diagonal, and rows still sum to
    // 1, so greys stay. Lightness 50 keeps white, 0.5 + 0.5 = 1; contrast keeps middle grey, 0.5k
    // + (1 - k) / 2 = 0.5; brightness adds a two-hundredth of its value.
    const Case cases[] = {
        {"hue", 120, Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 0)},
        {"hue", -120, Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 0, 0)},
        {"saturation", -100, Vector3(third, third, third), Vector3(third, third, third), Vector3(third, third, third),
         Vector3(0, 0, 0)},
        {"saturation", 100, Vector3(2, -0.5f, -0.5f), Vector3(-0.5f, 2, -0.5f), Vector3(-0.5f, -0.5f, 2),
         Vector3(0, 0, 0)},
        {"lightness", 50, Vector3(0.5f, 0, 0), Vector3(0, 0.5f, 0), Vector3(0, 0, 0.5f), Vector3(0.5f, 0.5f, 0.5f)},
        {"lightness", -50, Vector3(0.5f, 0, 0), Vector3(0, 0.5f, 0), Vector3(0, 0, 0.5f), Vector3(0, 0, 0)},
        {"contrast", -100, Vector3(k, 0, 0), Vector3(0, k, 0), Vector3(0, 0, k),
         Vector3((1 - k) / 2, (1 - k) / 2, (1 - k) / 2)},
        {"brightness", 20, Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(0.1f, 0.1f, 0.1f)},
    };
    for (const Case &c : cases) {
        RndPostProc *p = Make<RndPostProc>("p");
        p->SetProperty(Symbol(c.prop), DataNode(c.value));
        ExpectRows(p->ColorXfm(), c.x, c.y, c.z, c.bias, c.prop);
        delete p;
    }
    RndPostProc *p = Make<RndPostProc>("p");
    p->SetProperty(Symbol("contrast"), DataNode(100));
    // Full contrast is steep but finite.
    EXPECT_FLOAT_EQ(p->ColorXfm().m.x.x, 128);
}

TEST_F(PostProcTest, RowsSetDirectlyUntilAnAdjustment) {
    RndPostProc *p = Make<RndPostProc>("p");
    p->SetProperty(Symbol("hue"), DataNode(120));
    p->SetProperty(Array("(red_select y)"), DataNode(0.5f));
    p->SetProperty(Symbol("grn_bias"), DataNode(0.25f));
    EXPECT_EQ(p->ColorXfm().m.x.y, 0.5f);
    EXPECT_EQ(p->ColorXfm().v.y, 0.25f);
    // Writing a row does not work back to the adjustments, so hue still reads 120 although the
    // transform no longer matches it.
    EXPECT_EQ(p->Property(Symbol("hue"))->Float(), 120);
    // Any adjustment rebuilds every row.
    p->SetProperty(Symbol("brightness"), DataNode(0));
    ExpectRows(p->ColorXfm(), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 0), "rebuilt");
}

TEST_F(PostProcTest, RecordRevisions) {
    // Must exist before the loads, which find the map by its name.
    RndTex *lum = Make<RndTex>("lum");
    struct Case {
        int rev;
        bool bloom, map, color, timing;
    };
    const Case cases[] = {
        {4, false, false, false, false}, {5, true, false, false, false}, {6, true, true, false, false},
        {7, true, true, true, false},    {8, true, true, true, true},
    };
    for (const Case &c : cases) {
        Image im;
        im.Int(c.rev).ObjectPart();
        // Later revisions append, so each condition adds a block behind the earlier ones. The
        // values differ within the block: reading 1 for the first and 7 for the last shows that
        // none was skipped.
        if (c.rev >= 5) im.Floats({1, 2, 3, 4, 5, 6, 7});
        if (c.rev >= 6) im.Str("lum");
        if (c.rev >= 7) {
            // Three rows, then the bias. The first row starts with 0, which a transform rebuilt
            // from the hue of 10 stored below would not give.
            im.Floats({0, 1, 0, 1, 0, 0, 0, 0, 1, 0.1f, 0.2f, 0.3f});
            im.Floats({0.9f, 0.8f, 0.01f, 0.02f, 16, 12, 2, 0.5f, 10, 20, 30, 40, 50});
        }
        if (c.rev >= 8) im.Floats({0.7f, 3, 24});
        RndPostProc *p = Make<RndPostProc>("p");
        p->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << c.rev;
        // Fields that a revision lacks keep the defaults of a new object: 4 for this threshold, 1
        // for the multiplier.
        EXPECT_EQ(p->Property(Symbol("bloom_threshold_red"))->Float(), c.bloom ? 1 : 4) << c.rev;
        EXPECT_EQ(p->Property(Symbol("bloom_kernel_multiplier"))->Float(), c.bloom ? 7 : 1) << c.rev;
        EXPECT_EQ(p->LuminanceMap(), c.map ? lum : nullptr) << c.rev;
        // The colour transform comes as stored, not from the adjustments.
        EXPECT_EQ(p->ColorXfm().m.x.x, c.color ? 0 : 1) << c.rev;
        EXPECT_EQ(p->ColorXfm().v.z, c.color ? 0.3f : 0) << c.rev;
        EXPECT_EQ(p->Property(Symbol("hue"))->Float(), c.color ? 10 : 0) << c.rev;
        EXPECT_EQ(p->Property(Symbol("emulate_fps"))->Float(), c.timing ? 24 : 0) << c.rev;
        delete p;
    }
}

TEST_F(PostProcTest, RoundTripCopyAndRefusal) {
    RndPostProc *p = Make<RndPostProc>("p");
    p->SetProperty(Symbol("saturation"), DataNode(40));
    p->SetProperty(Array("(noise_base_scale y)"), DataNode(7));
    p->SetProperty(Symbol("duration"), DataNode(2));
    RndPostProc *back = RoundTrip(p, "back");
    EXPECT_TRUE(back->ColorXfm() == p->ColorXfm());
    EXPECT_EQ(back->Property(Array("(noise_base_scale y)"))->Float(), 7);
    EXPECT_EQ(back->Property(Symbol("duration"))->Float(), 2);

    RndPostProc *copy = Make<RndPostProc>("copy");
    copy->Copy(p, Orv::kCopyMerge);
    EXPECT_TRUE(copy->ColorXfm() == p->ColorXfm());
    EXPECT_EQ(copy->Property(Symbol("saturation"))->Float(), 40);

    // Starts catching here, so that the one notice counted is the refusal.
    NoticeCatcher notices;
    Image newer;
    newer.Int(RndPostProc::POSTPROC_REV + 1).ObjectPart();
    back->Load(newer.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new RndPostProc");
}

TEST_F(PostProcTest, SelectionIsGlobal) {
    RndPostProc *a = Make<RndPostProc>("a");
    RndPostProc *b = Make<RndPostProc>("b");
    Send(a, "(select)");
    EXPECT_EQ(RndPostProc::sCurrent, a);
    // Deselecting clears the selection even though a, not b, was selected.
    Send(b, "(deselect)");
    EXPECT_EQ(RndPostProc::sCurrent, nullptr);
    Send(b, "(select)");
    // Deleting the selected object clears the pointer, which would otherwise dangle.
    delete b;
    EXPECT_EQ(RndPostProc::sCurrent, nullptr);
}

} // namespace
