/*
 * Checks materials: their properties and dirty bits, copying, chains of next passes, lookup by
 * file name, and loading of every old record layout. Materials are made through the class factory,
 * so the tests run on the null renderer's type. OldMat writes a record as a chosen revision kept
 * it; a test sets the fields it cares about, builds the image, loads it into a named material and
 * compares. Numbers for blend, depth and alpha modes changed meaning between revisions, and old
 * stage lists turn into extra materials, so much of the work lies in those conversions.
 */
#include "RndTestSupport.h"
#include "obj/LoadMgr.h"
#include "render/CubeTex.h"
#include "render/Mat.h"
#include "render/Tex.h"

namespace {

class MatTest : public RndTest {
protected:
    // Gives null when the factory makes nothing, or something that is not a material.
    RndMat *Mat(const char *name) { return dynamic_cast<RndMat *>(NewNamed("Mat", name)); }
    // Goes through the class name, as opposed to Make, so the caller gets whatever type is
    // registered for it. When nothing is made, no name is set and null comes back.
    Orv::Object *NewNamed(const char *cls, const char *name) {
        Orv::Object *o = Orv::Object::NewObject(Symbol(cls));
        if (o) o->SetName(name, Main());
        return o;
    }
};

TEST_F(MatTest, FactoriesMakeTheNullRenderersForms) {
    EXPECT_NE(dynamic_cast<NullMat *>(NewNamed("Mat", "a.mat")), nullptr);
    EXPECT_NE(dynamic_cast<NullTex *>(NewNamed("Tex", "a.tex")), nullptr);
    EXPECT_NE(dynamic_cast<RndCubeTex *>(NewNamed("CubeTex", "a.cube")), nullptr);
}

TEST_F(MatTest, RecordRoundTripKeepsEveryField) {
    RndMat *m = Mat("rock.mat");
    RndTex *tex = Make<RndTex>("rock.tex");
    RndTex *norm = Make<RndTex>("rock_norm.tex");
    RndCubeTex *cube = Make<RndCubeTex>("sky.cube");
    RndMat *next = Mat("glow.mat");
    // Enum properties are set by number; the checks below show that blend 4 is kSrcAlphaAdd and
    // z_mode 2 is kZModeTransparent.
    m->SetProperty(Symbol("blend"), DataNode(4));
    // Red is the low byte: 0x0080FF is red 255, green 128 and blue 0, or 1, 0.502 and 0 as floats.
    // Alpha is no part of it and has its own property.
    m->SetProperty(Symbol("color"), DataNode(0x0080FF));
    m->SetProperty(Symbol("alpha"), DataNode(0.25f));
    m->SetProperty(Symbol("use_environ"), DataNode(0));
    m->SetProperty(Symbol("z_mode"), DataNode(2));
    m->SetProperty(Symbol("alpha_cut"), DataNode(1));
    m->SetProperty(Symbol("alpha_write"), DataNode(1));
    m->SetProperty(Symbol("tex_gen"), DataNode(3));
    m->SetProperty(Symbol("tex_wrap"), DataNode(0));
    m->SetProperty(Symbol("diffuse_tex"), DataNode(tex));
    m->SetProperty(Symbol("next_pass"), DataNode(next));
    m->SetProperty(Symbol("intensify"), DataNode(1));
    m->SetProperty(Symbol("cull"), DataNode(0));
    m->SetProperty(Symbol("prelit"), DataNode(1));
    m->SetProperty(Symbol("emissive_multiplier"), DataNode(2.5f));
    m->SetProperty(Symbol("specular_rgb"), DataNode(0x102030));
    // The power is kept in the alpha of the specular colour, which is where the check below finds
    // it.
    m->SetProperty(Symbol("specular_power"), DataNode(33.0f));
    m->SetProperty(Symbol("normal_map"), DataNode(norm));
    m->SetProperty(Symbol("environ_map"), DataNode(cube));
    m->SetProperty(Symbol("per_pixel_lit"), DataNode(0));
    m->SetProperty(Symbol("normalize"), DataNode(1));
    Transform xfm = Translation(0.5f, 0.25f, 0);
    m->SetTexXfm(xfm);
    // The source goes in with no bits set, so the copy's full set must come from loading itself.
    m->ClearDirty();

    RndMat *back = RoundTrip(m, "back.mat");
    EXPECT_EQ(back->Dirty(), RndMat::kDirtyAll);
    EXPECT_EQ(back->GetBlend(), RndMat::kSrcAlphaAdd);
    EXPECT_EQ(back->GetColor().r, 1.0f);
    EXPECT_NEAR(back->GetColor().g, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(back->GetColor().a, 0.25f);
    EXPECT_FALSE(back->UseEnviron());
    EXPECT_EQ(back->GetZMode(), RndMat::kZModeTransparent);
    EXPECT_TRUE(back->AlphaCut() && back->AlphaWrite() && back->Intensify() && back->Prelit());
    EXPECT_EQ(back->TexGen(), 3);
    EXPECT_EQ(back->GetTexWrap(), 0);
    EXPECT_TRUE(Near(back->TexXfm().v, xfm.v));
    EXPECT_EQ(back->DiffuseTex(), tex);
    EXPECT_EQ(back->NextPass(), next);
    EXPECT_FALSE(back->Cull());
    EXPECT_EQ(back->EmissiveMultiplier(), 2.5f);
    EXPECT_EQ(back->SpecularRGB().a, 33.0f);
    EXPECT_EQ(back->Property(Symbol("specular_rgb"))->Int(), 0x102030);
    EXPECT_EQ(back->NormalMap(), norm);
    EXPECT_EQ(back->EnvironMap(), cube);
    EXPECT_FALSE(back->PerPixelLit());
    EXPECT_TRUE(back->Normalize());
}

}

namespace {

TEST_F(MatTest, PropertiesMarkTheirDirtyBits) {
    RndMat *m = Mat("m.mat");
    RndTex *tex = Make<RndTex>("t.tex");
    RndMat *next = Mat("n.mat");
    struct Case {
        const char *prop;
        DataNode value;
        int dirty;
    };
    // The two colours, the alpha and the specular power mark the colour bit. The next pass marks
    // nothing, and the remaining properties here mark the other bit.
    const Case cases[] = {
        {"color", DataNode(0x0080FF), RndMat::kDirtyColor},
        {"alpha", DataNode(0.5f), RndMat::kDirtyColor},
        {"specular_rgb", DataNode(0x10), RndMat::kDirtyColor},
        {"specular_power", DataNode(3.0f), RndMat::kDirtyColor},
        {"cull", DataNode(0), RndMat::kDirtyOther},
        {"blend", DataNode(2), RndMat::kDirtyOther},
        {"z_mode", DataNode(3), RndMat::kDirtyOther},
        {"tex_wrap", DataNode(0), RndMat::kDirtyOther},
        {"diffuse_tex", DataNode(tex), RndMat::kDirtyOther},
        {"emissive_multiplier", DataNode(2.0f), RndMat::kDirtyOther},
        {"normalize", DataNode(1), RndMat::kDirtyOther},
        {"next_pass", DataNode(next), 0},
    };
    // One material goes through all the cases, so values pile up on it. The checks after the loop
    // rely on the colour and alpha set by the first two.
    for (const Case &c : cases) {
        m->ClearDirty();
        m->SetProperty(Symbol(c.prop), c.value);
        EXPECT_EQ(m->Dirty(), c.dirty) << c.prop;
        // Cleared again to show that reading a property marks nothing.
        m->ClearDirty();
        DataNode got = *m->Property(Symbol(c.prop));
        EXPECT_EQ(m->Dirty(), 0) << c.prop;
        EXPECT_TRUE(got == c.value) << c.prop;
    }
    // Red in the low byte; the alpha stays.
    EXPECT_EQ(m->GetColor().r, 1.0f);
    EXPECT_NEAR(m->GetColor().g, 0.502f, 1e-3f);
    EXPECT_EQ(m->GetColor().b, 0.0f);
    EXPECT_EQ(m->GetColor().a, 0.5f);
    EXPECT_EQ(m->NextPass(), next);
#ifdef ORV_DEBUG
    // A path with an element after the property name does not fit a plain value. The check is
    // tested in debug builds only.
    DataArray *tooLong = Array("(color 1)");
    EXPECT_FAILS_WITH(m->SetProperty(tooLong, DataNode(0)), "1 == path->Size() && op <= kPropInsert");
#endif
}

TEST_F(MatTest, ANextPassThatLeadsBackIsRefused) {
    NoticeCatcher notices;
    RndMat *a = Mat("a.mat"), *b = Mat("b.mat"), *c = Mat("c.mat");
    a->SetProperty(Symbol("next_pass"), DataNode(b));
    b->SetProperty(Symbol("next_pass"), DataNode(c));
    // a, b and c would now form a ring, and a walk along the passes would have no end. The link is
    // refused with a notice, and c keeps no next pass.
    c->SetProperty(Symbol("next_pass"), DataNode(a));
    EXPECT_EQ(c->NextPass(), nullptr);
    // a led to b until now. The refusal leaves it with null and not with b, so the chain has to be
    // built again below.
    a->SetProperty(Symbol("next_pass"), DataNode(a));
    EXPECT_EQ(a->NextPass(), nullptr);
    EXPECT_EQ(notices.Notices().size(), 2u);
    // What an editor may pick: none, the current one, then every material off the chain.
    b->SetProperty(Symbol("next_pass"), DataNode(c));
    a->SetProperty(Symbol("next_pass"), DataNode(b));
    RndMat *d = Mat("d.mat");
    DataNode allowed = Send(b, "(allowed_next_pass)");
    ASSERT_EQ(allowed.Type(), kDataArray);
    DataArray *arr = allowed.Array();
    std::vector<Orv::Object *> objs;
    for (int i = 0; i < arr->Size(); i++) objs.push_back(arr->Node(i).GetObj());
    // Null, c, a and d make four. The material asked, b, is not offered to itself.
    EXPECT_EQ(objs.size(), 4u);
    EXPECT_EQ(objs[0], nullptr);
    EXPECT_EQ(objs[1], c);
    EXPECT_NE(std::find(objs.begin(), objs.end(), a), objs.end());
    EXPECT_NE(std::find(objs.begin(), objs.end(), d), objs.end());
}

TEST_F(MatTest, CopyTypes) {
    RndMat *src = Mat("src.mat");
    RndTex *tex = Make<RndTex>("t.tex");
    RndTex *own = Make<RndTex>("own.tex");
    src->SetDiffuseTex(tex);
    src->SetBlend(RndMat::kAdd);
    src->SetTexXfm(Translation(1, 2, 3));
    RndMat *full = Mat("full.mat");
    full->ClearDirty();
    // A full copy takes blend and texture but not the texture transform, so x stays 0 although the
    // source has 1.
    full->Copy(src, Orv::kCopyFull);
    EXPECT_EQ(full->GetBlend(), RndMat::kAdd);
    EXPECT_EQ(full->DiffuseTex(), tex);
    EXPECT_EQ(full->TexXfm().v.x, 0.0f);
    EXPECT_EQ(full->Dirty(), RndMat::kDirtyAll);
    // A merge takes the texture only where exactly one of the two has one.
    struct Case {
        RndTex *srcTex, *dstTex, *after;
    };
    // When both have a texture the destination keeps its own. A source without one clears the
    // destination's, as the third case shows, so a merge can also take a texture away.
    const Case cases[] = {{tex, nullptr, tex}, {tex, own, own}, {nullptr, own, nullptr}, {nullptr, nullptr, nullptr}};
    for (const Case &c : cases) {
        src->SetDiffuseTex(c.srcTex);
        RndMat *dst = Mat("dst.mat");
        dst->SetDiffuseTex(c.dstTex);
        dst->Copy(src, Orv::kCopyMerge);
        EXPECT_EQ(dst->DiffuseTex(), c.after);
        // The source has kAdd, so this shows that a merge leaves the destination's blend alone.
        EXPECT_EQ(dst->GetBlend(), RndMat::kSrcAlpha);
        delete dst;
    }
}

TEST_F(MatTest, LookupOrCreateMatFindsByBaseName) {
    RndMat *rock = Mat("rock.mat");
    // The directory and the extension are dropped, and the "rock" that is left finds "rock.mat".
    EXPECT_EQ(LookupOrCreateMat("textures/rock.bmp", Main()), rock);
    // A material whose name has no extension is found as well.
    RndMat *bare = dynamic_cast<RndMat *>(NewNamed("Mat", "stone"));
    EXPECT_EQ(LookupOrCreateMat("stone.bmp", Main()), bare);
    // The bare name belongs to a texture here. That is no match, and it does not stop "wood.mat"
    // from being made.
    Make<RndTex>("wood");
    RndMat *made = LookupOrCreateMat("art/wood.bmp", Main());
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->Name(), "wood.mat");
    EXPECT_NE(dynamic_cast<NullMat *>(made), nullptr);
    // Making the material must not leave the loader in edit mode.
    EXPECT_FALSE(TheLoadMgr.EditMode());
    // A name another kind of object holds is no place for a new material.
    NoticeCatcher notices;
    Make<RndTex>("clay.mat");
    EXPECT_EQ(LookupOrCreateMat("clay.bmp", Main()), nullptr);
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"clay.mat is not a material"}));
}

// A material record of an old revision, field by field in the order that revision kept them.
struct OldMat {
    int rev;
    int blend = 1;
    int src = 1, dst = 0;
    int zMode = 1;
    int alphaMode = 0;
    bool cut = false, write = false;
    // The stages are written below revision 25. stageBlend goes to the first one, and the others
    // get 1.
    int stages = 0;
    int stageBlend = 1;
    int stageZ = 1;

    // Below revision 3 a blend is a pair of factors, so the value goes in as the source factor
    // with a destination of 0.
    void Stage(Image &i, int blendValue) const {
        if (rev >= 3) i.Int(blendValue);
        else i.Int(blendValue).Int(0);
        if (rev < 10) i.Int(0);
        i.Int(0);
        Transform t;
        t.Reset();
        i.Xfm(t);
        if (rev < 12) i.Byte(1);
        i.Int(1);
        if (rev == 0) i.Str("");
        i.Str("");
    }
    // The order of the writes is the record's layout, and each condition names the revisions that
    // had the field. Changing one shifts all the fields after it, and the loads below then misread
    // or leave bytes over. Where a field changed form, the branches hold the forms: the flags
    // after the colours are one int at 19, a byte and an int at 20, and bytes elsewhere.
    Image Build() const {
        Image i;
        i.Int(rev);
        if (rev >= 22) i.ObjectPart();
        if (rev < 25) {
            i.Int(stages);
            for (int k = 0; k < stages; k++) Stage(i, k == 0 ? stageBlend : 1);
        }
        if (rev >= 3) i.Int(blend);
        else i.Int(src).Int(dst);
        i.Floats({0.5f, 0.25f, 1, 1});
        if (rev < 19) i.Floats({0, 0, 0, 1});
        if (rev < 16) i.Floats({0, 0, 0, 0});
        if (rev < 9) i.Floats({0, 0, 0, 1});
        if (rev < 6) i.Int(0).Float(1);
        if (rev >= 21) {
            i.Byte(1).Byte(0);
            if (rev < 25) i.Byte(0);
        } else if (rev == 20) {
            i.Byte(0).Int(2);
        } else if (rev == 19) {
            i.Int(3);
        } else {
            i.Byte(1).Byte(0).Byte(1);
        }
        if (rev < 16) i.Byte(0);
        if (rev < 9) i.Byte(0).Byte(0);
        if (rev < 23) {
            if (rev >= 13) i.Int(0);
            else i.Byte(0);
        }
        if (rev < 25) {
            if (rev >= 7) i.Int(0);
            else if (rev >= 2) i.Byte(0);
        }
        if (rev >= 4 && rev <= 24) i.Byte(0);
        if (rev >= 5 && rev <= 10) i.Byte(0);
        if (rev >= 9 && rev <= 19) i.Byte(1);
        if (rev >= 13) i.Int(zMode);
        // From 17 on, cut and write are flags of their own. Revisions 15 and 16 fold both into one
        // mode number, and older ones write neither.
        if (rev >= 17) i.Byte(cut).Byte(write);
        else if (rev >= 15) i.Int(alphaMode);
        // From 25 these fields stand in the material's own record. Revision 24 keeps an embedded
        // shader in their place, with a revision number of its own, and older records have nothing
        // here.
        if (rev >= 25) {
            i.Int(0).Int(1);
            Transform t;
            t.Reset();
            i.Xfm(t).Str("").Str("").Byte(0);
            i.Byte(1).Float(1).Floats({0, 0, 0, 10}).Str("").Str("").Str("").Str("").Str("");
        } else if (rev == 24) {
            // The embedded shader of revision 16.
            i.Int(16).ObjectPart().Floats({1, 1, 1, 1}).Byte(0).Byte(0).Byte(1).Floats({0.5f, 0.5f, 0.5f, 20});
            Transform t;
            t.Reset();
            i.Int(1).Int(1).Int(0).Xfm(t).Int(1).Byte(0).Byte(0).Byte(0).Byte(1).Float(3);
            i.Str("").Str("").Str("").Str("").Str("").Str("").Str("");
        }
        if (rev >= 26) i.Byte(1);
        if (rev >= 27) i.Byte(0);
        return i;
    }
};

TEST_F(MatTest, EveryOldRevisionReadsItsWholeRecord) {
    NoticeCatcher notices;
    // Runs from 0 to the current revision with default fields, so a new revision needs its fields
    // added to Build before this loop passes over it correctly.
    for (int rev = 0; rev <= RndMat::MAT_REV; rev++) {
        OldMat old{rev};
        Image img = old.Build();
        RndMat *m = Mat("old.mat");
        m->Load(img.Stream());
        EXPECT_TRUE(img.AllRead()) << "rev " << rev;
        EXPECT_EQ(m->Dirty(), RndMat::kDirtyAll) << "rev " << rev;
        delete m;
    }
    EXPECT_TRUE(notices.Notices().empty());
    Image img;
    img.Int(28).Int(5);
    MemStream &s = img.Stream();
    RndMat *m = Mat("new.mat");
    m->Load(s);
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"Can't load new Mat"}));
    EXPECT_EQ(m->GetBlend(), RndMat::kSrcAlpha);
    // Four bytes are just the revision number: the refusal comes before the 5 behind it is read,
    // and the material keeps its default blend.
    EXPECT_EQ(s.Tell(), 4);
}

TEST_F(MatTest, OldBlendsBecomeTodaysWithTheirFlags) {
    struct Case {
        int rev, blend;
        RndMat::Blend out;
        bool cut, write, intensify;
    };
    // The same number can mean different things: 12 is kSrcAlphaCutDepth with the cut flag at
    // revision 13, but kDest with the write flag at 14, and 7 is kAdd at 14 but kSubtract at 17.
    // Even 4, which is kSrcAlphaAdd today, comes out of revision 14 as kAdd. The 20 has no
    // translation and is passed through as it is.
    const Case cases[] = {
        {14, 0, RndMat::kDest, false, false, false},     {14, 3, RndMat::kAdd, false, false, false},
        {14, 4, RndMat::kAdd, false, false, false},      {14, 5, RndMat::kSrcAlphaCutDepth, false, false, false},
        {14, 6, RndMat::kSrcAlphaAdd, false, false, false}, {14, 7, RndMat::kAdd, false, false, false},
        {14, 8, RndMat::kSrcAlphaCutDepth, false, false, false}, {14, 10, RndMat::kSrcAlpha, false, false, false},
        {14, 11, RndMat::kSrcAlphaCutDepth, false, false, false}, {14, 12, RndMat::kDest, false, true, false},
        {13, 12, RndMat::kSrcAlphaCutDepth, true, false, false}, {14, 13, RndMat::kSubtract, false, false, false},
        // The record's own blend has a cut flag to set: 14 is 1.
        {14, 14, RndMat::kSrcAlpha, false, false, false},   {14, 20, (RndMat::Blend)20, false, false, false},
        {17, 7, RndMat::kSubtract, false, false, false}, {17, 3, RndMat::kSrcAlpha, false, false, false},
        {17, 4, RndMat::kSrcAlpha, false, false, false},    {20, 6, RndMat::kMultiply, false, false, false},
    };
    for (const Case &c : cases) {
        OldMat old{c.rev};
        old.blend = c.blend;
        Image img = old.Build();
        RndMat *m = Mat("old.mat");
        m->Load(img.Stream());
        EXPECT_TRUE(img.AllRead());
        EXPECT_EQ(m->GetBlend(), c.out) << "rev " << c.rev << " blend " << c.blend;
        EXPECT_EQ(m->AlphaCut(), c.cut) << "rev " << c.rev << " blend " << c.blend;
        EXPECT_EQ(m->AlphaWrite(), c.write) << "rev " << c.rev << " blend " << c.blend;
        EXPECT_EQ(m->Intensify(), c.intensify) << "rev " << c.rev << " blend " << c.blend;
        delete m;
    }
    // The intensify flag of blend 4 is the stages' to take.
    bool intensify = false;
    RndMat::Blend b = (RndMat::Blend)4;
    // The pointers are places for flags that a blend may imply. A caller passes null for those it
    // has no use for, so FixBlend has to test each one before writing.
    FixBlend(b, nullptr, nullptr, &intensify);
    EXPECT_EQ(b, RndMat::kAdd);
    EXPECT_TRUE(intensify);
    b = (RndMat::Blend)14;
    // With no cut flag to write to, 14 becomes kAdd. The record case above, which has one, gets
    // kSrcAlpha.
    FixBlend(b, nullptr, nullptr, nullptr);
    EXPECT_EQ(b, RndMat::kAdd);

    // Below revision 3: source and destination factors.
    struct Pair {
        int src, dst;
        RndMat::Blend out;
        bool intensify;
    };
    // Swapped factors can agree: 4,5 and 5,4 give the same blend, and so do 8,9 and 9,8. Of the
    // two pairs with source 6, both give kAdd but only 6,2 sets intensify. 7,7 ends as kSrcAlpha,
    // which a new material has too.
    const Pair pairs[] = {{0, 1, RndMat::kDest, false},   {1, 0, RndMat::kSrcAlpha, false}, {1, 1, RndMat::kAdd, false},
                          {2, 1, RndMat::kAdd, false},    {4, 1, RndMat::kSrcAlphaAdd, false}, {6, 0, RndMat::kAdd, false},
                          {6, 2, RndMat::kAdd, true},     {4, 5, RndMat::kSrcAlphaCutDepth, false},
                          {5, 4, RndMat::kSrcAlphaCutDepth, false}, {8, 9, RndMat::kSrcAlpha, false},
                          {9, 8, RndMat::kSrcAlpha, false}, {7, 7, RndMat::kSrcAlpha, false}};
    for (const Pair &p : pairs) {
        // Revision 2 is the last to write factor pairs; from 3 on, Build would ignore src and dst.
        OldMat old{2};
        old.src = p.src;
        old.dst = p.dst;
        Image img = old.Build();
        RndMat *m = Mat("old.mat");
        m->Load(img.Stream());
        EXPECT_EQ(m->GetBlend(), p.out) << p.src << "," << p.dst;
        EXPECT_EQ(m->Intensify(), p.intensify) << p.src << "," << p.dst;
        delete m;
    }
}

TEST_F(MatTest, OldDepthAndAlphaModes) {
    struct Case {
        int rev, z, alpha;
        RndMat::ZMode out;
        bool cut, write;
    };
    // Depth numbers 3 and 4 trade places at revision 15: 3 is decal at 13 but force at 15, and 4
    // is force at 13 but decal at 16. At 14, a 5 means normal depth plus the cut flag. For alpha
    // modes, 2 is cut, 6 is write, 3 is both and 1 is neither.
    const Case cases[] = {
        {13, 3, 0, RndMat::kZModeDecal, false, false}, {13, 4, 0, RndMat::kZModeForce, false, false},
        {14, 5, 0, RndMat::kZModeNormal, true, false}, {13, 2, 0, RndMat::kZModeTransparent, false, false},
        {15, 3, 2, RndMat::kZModeForce, true, false},  {16, 4, 3, RndMat::kZModeDecal, true, true},
        {15, 1, 6, RndMat::kZModeNormal, false, true}, {16, 1, 1, RndMat::kZModeNormal, false, false},
        // Below 13 no depth mode is read: the default stays.
        {12, 3, 0, RndMat::kZModeNormal, false, false},
    };
    for (const Case &c : cases) {
        OldMat old{c.rev};
        old.zMode = c.z;
        // Has an effect at revisions 15 and 16 only; in the other rows the 0 is a filler.
        old.alphaMode = c.alpha;
        Image img = old.Build();
        RndMat *m = Mat("old.mat");
        m->Load(img.Stream());
        EXPECT_TRUE(img.AllRead());
        EXPECT_EQ(m->GetZMode(), c.out) << "rev " << c.rev << " z " << c.z;
        EXPECT_EQ(m->AlphaCut(), c.cut) << "rev " << c.rev << " alpha " << c.alpha;
        EXPECT_EQ(m->AlphaWrite(), c.write) << "rev " << c.rev << " alpha " << c.alpha;
        delete m;
    }
}

// Three stages end up as three materials. The first stage folds into rock itself, and the other
// two become rock_1.mat and rock_2.mat, linked in the order of the list.
TEST_F(MatTest, OldStageListsBecomeNextPasses) {
    OldMat old{20};
    old.stages = 3;
    // The first stage's own blend 3 asks for intensify; the material's blend stays its own.
    old.stageBlend = 3;
    // At this revision 2 comes out as kAdd, so the check below would notice if the stage's 3 had
    // taken its place.
    old.blend = 2;
    old.zMode = 1;
    Image img = old.Build();
    RndMat *rock = Mat("rock.mat");
    rock->Load(img.Stream());
    EXPECT_TRUE(img.AllRead());
    EXPECT_EQ(rock->GetBlend(), RndMat::kAdd);
    EXPECT_TRUE(rock->Intensify());
    RndMat *one = rock->NextPass();
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->Name(), "rock_1.mat");
    RndMat *two = one->NextPass();
    ASSERT_NE(two, nullptr);
    EXPECT_STREQ(two->Name(), "rock_2.mat");
    EXPECT_EQ(two->NextPass(), nullptr);
    // Intensify came from the first stage's blend and must not spread to the later passes, whose
    // stages have blend 1.
    for (RndMat *m : {one, two}) {
        EXPECT_FALSE(m->AlphaCut());
        EXPECT_FALSE(m->Intensify());
        EXPECT_EQ(m->GetZMode(), RndMat::kZModeTransparent);
        EXPECT_TRUE(m->Dirty() & RndMat::kDirtyOther);
    }
    // The load creates materials along the way, and the loader's edit mode has to be off again
    // afterwards.
    EXPECT_FALSE(TheLoadMgr.EditMode());
}

}
