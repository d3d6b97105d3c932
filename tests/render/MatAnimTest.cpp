/*
 * Checks a material animation, which drives a material from six key tracks: colour, alpha, texture
 * translation, rotation and scale, and a texture flip book. SetFrame reads the tracks at a frame,
 * blends the result into the material and marks its dirty bits; SetKey goes the other way and
 * stores the material's present values as keys. An animation can use the tracks of another one,
 * its keys owner, while still driving its own material. Old records are built by hand, and one of
 * them can load into several animations.
 */
#include "RndTestSupport.h"
#include "math/Rot.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Tex.h"
#include "support/Failure.h"

namespace {

class MatAnimTest : public RndTest {
protected:
    // The material may be null, which KeysFromTheMaterial uses.
    RndMatAnim *Anim(const char *name, RndMat *mat) {
        RndMatAnim *a = Make<RndMatAnim>(name);
        a->SetMat(mat);
        return a;
    }
    static std::vector<float> Frames(const RndMatAnim::TexKeys &keys) {
        std::vector<float> f;
        for (const auto &k : keys) f.push_back(k.frame);
        return f;
    }
};

TEST_F(MatAnimTest, ColourAndAlphaInterpolateAndBlend) {
    RndMat *mat = Make<RndMat>("mat");
    RndMatAnim *a = Anim("a", mat);
    // A key is given as value, then frame: alpha goes from 0 at frame 0 to 1 at frame 10, so frame
    // 5 gives 0.5.
    a->AlphaKeys().push_back(Key<float>(0, 0));
    a->AlphaKeys().push_back(Key<float>(1, 10));
    Transform xfm = Translation(1, 2, 3);
    mat->SetTexXfm(xfm);
    mat->SetColor(Orv::Color(0.5f, 0.5f, 0.5f));
    // The setters above may have marked bits of their own; clearing them leaves what SetFrame
    // marks.
    mat->ClearDirty();
    a->SetFrame(5, 1);
    EXPECT_FLOAT_EQ(mat->GetColor().a, 0.5f);
    EXPECT_EQ(mat->Dirty(), RndMat::kDirtyColor) << "only alpha keys: only the colour bit";
    EXPECT_EQ(mat->TexXfm(), xfm);
    EXPECT_FLOAT_EQ(mat->GetColor().r, 0.5f);

    a->ColorKeys().push_back(Key<Orv::Color>(Orv::Color(1, 0, 0, 0.25f), 0));
    a->ColorKeys().push_back(Key<Orv::Color>(Orv::Color(0, 1, 0, 0.25f), 10));
    a->SetFrame(5, 0.5f);
    // Halfway from (0.5, 0.5, 0.5) to (0.5, 0.5, 0) at weight 0.5; the colour keys' alpha unused.
    EXPECT_FLOAT_EQ(mat->GetColor().r, 0.5f);
    EXPECT_FLOAT_EQ(mat->GetColor().b, 0.25f);
    // The alpha track gives 0.5 and the material already has 0.5. Had the colour keys' 0.25 been
    // used, the blend would give 0.375.
    EXPECT_FLOAT_EQ(mat->GetColor().a, 0.5f);
    // Outside the keys the end values hold: -3 gives the key at 0, and 40 gives the key at 10.
    a->SetFrame(-3, 1);
    EXPECT_FLOAT_EQ(mat->GetColor().r, 1);
    EXPECT_FLOAT_EQ(mat->GetColor().a, 0);
    a->SetFrame(40, 1);
    EXPECT_FLOAT_EQ(mat->GetColor().g, 1);
    EXPECT_EQ(a->EndFrame(), 10);
    EXPECT_EQ(a->AnimTarget(), mat);
    delete a;
}

TEST_F(MatAnimTest, TextureTransform) {
    RndMat *mat = Make<RndMat>("mat");
    RndMatAnim *a = Anim("a", mat);
    a->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 0), 0));
    a->TransKeys().push_back(Key<Vector3>(Vector3(1, 0, 0), 10));
    a->ScaleKeys().push_back(Key<Vector3>(Vector3(2, 2, 1), 0));
    mat->SetColor(Orv::Color(0.1f, 0.2f, 0.3f));
    mat->ClearDirty();
    a->SetFrame(5, 1);
    EXPECT_TRUE(Near(mat->TexXfm().v, Vector3(0.5f, 0, 0)));
    EXPECT_EQ(mat->Dirty(), RndMat::kDirtyOther);
    // The scale is set, not multiplied again each frame.
    for (int i = 0; i < 3; i++) a->SetFrame(5, 1);
    Vector3 scale;
    // SetFrame has run four times with a scale of 2. Multiplying on each call would have reached
    // 16.
    MakeScale(mat->TexXfm().m, scale);
    EXPECT_TRUE(Near(scale, Vector3(2, 2, 1)));
    // Blend 0 writes the transform back unchanged, and leaves the colour alone.
    Transform before = mat->TexXfm();
    mat->ClearDirty();
    a->ColorKeys().push_back(Key<Orv::Color>(Orv::Color(1, 1, 1), 0));
    a->SetFrame(8, 0);
    EXPECT_TRUE(Near(mat->TexXfm().v, before.v));
    EXPECT_TRUE(Near(mat->TexXfm().m.x, before.m.x));
    // A track that has keys marks its bit even at blend 0, when the value stays the same.
    EXPECT_EQ(mat->Dirty(), RndMat::kDirtyColor | RndMat::kDirtyOther);
    EXPECT_FLOAT_EQ(mat->GetColor().r, 0.1f);

    // A rotation track rebuilds the rows from its angles.
    a->ScaleKeys().clear();
    a->RotKeys().push_back(Key<Vector3>(Vector3(0, 0, 1.5707964f), 0));
    a->SetFrame(0, 1);
    // A quarter turn about z takes the x row to (0, 1, 0). The matrix had a scale of 2 until now,
    // so the unit length shows that rebuilding the rows drops it.
    EXPECT_TRUE(Near(mat->TexXfm().m.x, Vector3(0, 1, 0), 1e-3f));
    delete a;
}

TEST_F(MatAnimTest, TextureFlipBook) {
    RndMat *mat = Make<RndMat>("mat");
    RndTex *ta = Make<RndTex>("a.tex"), *tb = Make<RndTex>("b.tex");
    RndMatAnim *a = Anim("anim", mat);
    a->TexKeyList().Add(ta, 0, true);
    a->TexKeyList().Add(tb, 10, true);
    const struct {
        float frame;
        RndTex *tex;
    } cases[] = {{-5, ta}, {0, ta}, {9.99f, ta}, {10, tb}, {50, tb}};
    // Textures switch and do not blend: the last key at or before the frame wins, so 9.99 still
    // shows ta, and the weight of 0.5 plays no part. Before the first key, the first texture is
    // used.
    for (const auto &c : cases) {
        mat->ClearDirty();
        a->SetFrame(c.frame, 0.5f);
        EXPECT_EQ(mat->DiffuseTex(), c.tex) << c.frame;
        // The bit is marked even when the texture is the one already shown, as in going from -5 to
        // 0.
        EXPECT_EQ(mat->Dirty(), RndMat::kDirtyOther);
    }
    // With true, the key already at 10 is replaced and two keys remain. With false, a second key
    // at 10 goes in beside it.
    a->TexKeyList().Add(ta, 10, true);
    EXPECT_EQ(Frames(a->TexKeyList()), std::vector<float>({0, 10}));
    a->TexKeyList().Add(nullptr, 10, false);
    EXPECT_EQ(Frames(a->TexKeyList()), std::vector<float>({0, 10, 10}));
    // A texture that goes empties its keys, which then show none.
    delete tb;
    delete ta;
    // The key at 0 is still there but holds no texture, and SetFrame has to pass that null on to
    // the material.
    a->SetFrame(0, 1);
    EXPECT_EQ(mat->DiffuseTex(), nullptr);
    delete a;
}

TEST_F(MatAnimTest, KeysFromTheMaterial) {
    RndMat *mat = Make<RndMat>("mat");
    RndTex *tex = Make<RndTex>("t.tex");
    RndMatAnim *a = Anim("a", mat);
    mat->SetDiffuseTex(tex);
    mat->SetTexXfm(Translation(4, 0, 0));
    mat->SetColor(Orv::Color(0.5f, 0, 0));
    mat->SetAlpha(0.75f);
    // Each of the six tracks gets one key, even where the material was not changed: the scale,
    // left alone, is stored as (1, 1, 1).
    a->SetKey(7);
    EXPECT_EQ(a->TransKeys().size(), 1u);
    EXPECT_EQ(a->RotKeys().size(), 1u);
    EXPECT_EQ(a->ScaleKeys().size(), 1u);
    EXPECT_EQ(a->TexKeyList().size(), 1u);
    EXPECT_EQ(a->ColorKeys().size(), 1u);
    ASSERT_EQ(a->AlphaKeys().size(), 1u);
    EXPECT_EQ(a->AlphaKeys()[0].value, 0.75f);
    EXPECT_EQ(a->TexKeyList()[0].value.Ptr(), tex);
    EXPECT_TRUE(Near(a->ScaleKeys()[0].value, Vector3(1, 1, 1)));
    mat->SetAlpha(0.5f);
    a->SetKey(7);
    // The repeated 7 replaced the first key, 3 goes in before it and 9 after it. The keys stay in
    // frame order, so index 1 is the one at 7.
    a->SetKey(3);
    a->SetKey(9);
    EXPECT_EQ(a->AlphaKeys().size(), 3u);
    EXPECT_EQ(a->AlphaKeys()[1].value, 0.5f) << "the key at 7 replaced";
    EXPECT_EQ(a->EndFrame(), 9);

    RndMatAnim *none = Anim("none", nullptr);
    // Without a material there is nothing to read, so no keys appear, and SetFrame still has to
    // remember its frame.
    none->SetKey(1);
    none->SetFrame(2, 1);
    EXPECT_TRUE(none->AlphaKeys().empty());
    EXPECT_EQ(none->Frame(), 2);
    delete a;
    delete none;
}

TEST_F(MatAnimTest, SharedKeys) {
    RndMat *m1 = Make<RndMat>("m1"), *m2 = Make<RndMat>("m2");
    RndMatAnim *owner = Anim("owner", m1);
    owner->AlphaKeys().push_back(Key<float>(0.25f, 30));
    RndMatAnim *user = Anim("user", m2);
    user->SetKeysOwner(owner);
    // Frame 0 lies before the owner's only key, at 30, so that key's 0.25 applies. It goes to m2,
    // the user's own material.
    user->SetFrame(0, 1);
    EXPECT_FLOAT_EQ(m2->GetColor().a, 0.25f);
    EXPECT_EQ(user->EndFrame(), 30);
    RndMatAnim *merged = Make<RndMatAnim>("merged");
    merged->Copy(user, Orv::kCopyMerge);
    EXPECT_EQ(merged->KeysOwner(), owner) << "copying a sharing animation shares too";
    RndMatAnim *full = Make<RndMatAnim>("full");
    // A full copy takes the owner's keys into its own tracks and stops depending on the owner. The
    // merge above and the instance copy below share them instead.
    full->Copy(user, Orv::kCopyFull);
    EXPECT_EQ(full->KeysOwner(), full);
    EXPECT_EQ(full->AlphaKeys().size(), 1u);
    EXPECT_EQ(full->Mat(), m2);
    RndMatAnim *instance = Make<RndMatAnim>("instance");
    instance->Copy(owner, Orv::kCopyInstance);
    EXPECT_EQ(instance->KeysOwner(), owner);
    // Those who shared these keys fall back on their own tracks. The user's are empty, hence its
    // end frame of 0.
    delete owner;
    EXPECT_EQ(user->KeysOwner(), user);
    EXPECT_EQ(merged->KeysOwner(), merged);
    EXPECT_EQ(user->EndFrame(), 0);
    delete user;
    delete merged;
    delete full;
    delete instance;
}

TEST_F(MatAnimTest, RecordRevisions) {
    RndMat *mat = Make<RndMat>("rock");
    RndTex *tex = Make<RndTex>("t.tex");
    RndMatAnim *a = Anim("a", mat);
    // Each track gets a frame of its own, 1 to 6, so keys read into the wrong track would show.
    // The end frame is the largest of them, the texture's 6.
    a->ColorKeys().push_back(Key<Orv::Color>(Orv::Color(1, 0, 0, 1), 1));
    a->AlphaKeys().push_back(Key<float>(0.5f, 2));
    a->TransKeys().push_back(Key<Vector3>(Vector3(1, 2, 3), 3));
    a->ScaleKeys().push_back(Key<Vector3>(Vector3(1, 1, 1), 4));
    a->RotKeys().push_back(Key<Vector3>(Vector3(0, 0, 1), 5));
    a->TexKeyList().Add(tex, 6, true);
    RndMatAnim *back = RoundTrip(a, "back");
    EXPECT_EQ(back->Mat(), mat);
    EXPECT_EQ(back->KeysOwner(), a) << "its saved keys owner is the original";
    EXPECT_EQ(back->TexKeyList()[0].value.Ptr(), tex);
    EXPECT_EQ(back->EndFrame(), 6);
    EXPECT_EQ(back->RotKeys()[0].frame, 5);

    // Writes a key list as a count, then four colour floats and a frame for each key. The frame
    // tells the tests which list a loaded key came from.
    auto colors = [](Image &im, std::initializer_list<float> frames) {
        im.Int((int)frames.size());
        for (float f : frames) im.Floats({1, 1, 1, 1}).Float(f);
    };
    struct Case {
        int rev;
        // -1 means that no colour keys are expected.
        float colorFrame;
    };
    // Below 5 empty colour keys come from list A, else list B; below 2 there are none.
    const Case cases[] = {{6, 10}, {5, 10}, {4, 11}, {3, 11}, {2, 12}, {1, -1}, {0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rev);
        NoticeCatcher notices;
        RndMatAnim *old = Make<RndMatAnim>("old");
        Image im;
        im.Int(c.rev);
        if (c.rev >= 6) im.ObjectPart();
        im.Int(4).Float(0).Int(0).Str("rock");
        im.Int(0);
        // An empty owner name leaves the animation owning its keys.
        im.Str("");
        if (c.rev >= 2) {
            // Revision 2's list A is empty here: list B stands in.
            if (c.rev < 5 && c.rev != 2) colors(im, {11});
            if (c.rev == 2) colors(im, {});
            if (c.rev < 3) colors(im, {12});
            if (c.rev >= 5) {
                colors(im, {10});
            } else {
                colors(im, {});
            }
            // Revisions 2 and 3 hold one more colour list, which has to be read past but not used;
            // a key at 99 would give that away.
            if (c.rev < 4) colors(im, {99});
            im.Int(1).Float(0.5f).Float(2);
        }
        old->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(old->KeysOwner(), old);
        EXPECT_EQ(old->Mat(), mat);
        if (c.colorFrame < 0) {
            EXPECT_TRUE(old->ColorKeys().empty());
        } else {
            ASSERT_EQ(old->ColorKeys().size(), 1u);
            EXPECT_EQ(old->ColorKeys()[0].frame, c.colorFrame);
        }
        EXPECT_TRUE(notices.Notices().empty());
        delete old;
    }
    NoticeCatcher notices;
    Image newer;
    newer.Int(8);
    back->Load(newer.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new MatAnim");
    // The refused record leaves the keys as they were.
    EXPECT_EQ(back->EndFrame(), 6);
    delete back;
    delete a;
}

TEST_F(MatAnimTest, OldStagesSplitIntoAnimationsOfTheirOwn) {
    Make<RndMat>("rock");
    // Writes a stage with one translation key, whose x and frame are both the given number, and
    // then empty lists. The frame shows later which stage an animation came from.
    auto stage = [](Image &im, float frame) {
        im.Int(1).Floats({frame, 0, 0}).Float(frame);
        im.Int(0).Int(0);
        im.Int(0);
    };
    NoticeCatcher notices;
    // The animations split off are named from the base name and a number, so the directory does
    // not carry over to them.
    RndMatAnim *a = Make<RndMatAnim>("dir/rock.mnm");
    Image im;
    im.Int(2).Int(4).Float(0).Int(0).Str("rock");
    im.Int(3);
    stage(im, 5);
    stage(im, 6);
    stage(im, 7);
    // After the empty owner name come the five lists of revision 2, all empty: A, B, the colour
    // keys, the unused list and alpha.
    im.Str("").Int(0).Int(0).Int(0).Int(0).Int(0);
    a->Load(im.Stream());
    EXPECT_TRUE(im.AllRead());
    ASSERT_EQ(a->TransKeys().size(), 1u);
    EXPECT_EQ(a->TransKeys()[0].frame, 5);
    RndMatAnim *one = Main()->Find<RndMatAnim>("rock_1.mnm");
    RndMatAnim *two = Main()->Find<RndMatAnim>("rock_2.mnm");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->TransKeys()[0].frame, 6);
    EXPECT_EQ(two->TransKeys()[0].frame, 7);
    EXPECT_EQ(one->Mat(), Main()->Find<RndMat>("rock_1.mat"));
    // Three stages give two notices, since the first stage stays in the animation being loaded.
    ASSERT_EQ(notices.Notices().size(), 2u);
    EXPECT_EQ(notices.Notices()[0], "Splitting out rock_1.mnm from main/dir/rock.mnm");

    // The first revision's stages cannot be converted.
    notices.Clear();
    RndMatAnim *first = Make<RndMatAnim>("first");
    Image old;
    // The one stage here is given up with a notice, but its fields still have to be read past, or
    // the owner name after it would be read from the wrong place.
    old.Int(1).Int(4).Float(0).Int(0).Str("rock").Int(1).Int(0).Int(0).Int(0).Str("");
    first->Load(old.Stream());
    EXPECT_TRUE(old.AllRead());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't convert old MatAnim stages");
    delete first;
    delete a;
    // The load made these two, so the test has to delete them itself.
    delete one;
    delete two;
}

} // namespace
