// The scene checks over a directory (drawables in several groups, texture sizes and depths,
// texture paths, normal maps' names), the blur pass's material set-up, and cloning and finding
// groups and animations.
#include "RndTestSupport.h"
#include "math/Rect.h"
#include "obj/ObjDirItr.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/TransAnim.h"
#include <algorithm>

namespace {

// A texture naming a file it was never loaded from.
class FileTex : public NullTex {
public:
    // Only records the path and loads nothing, so the checks can be given paths to files that do
    // not exist.
    void SetFile(const char *file) { mFile = file; }
};

// Helpers for building small scenes and for comparing the notices that a check raises.
class SceneCheckTest : public RndTest {
protected:
    // The bitmap settings are given directly, so a texture can have any size, depth and type
    // without an image file.
    RndTex *Tex(const char *name, int w, int h, int bpp, RndTex::Type type = RndTex::kRegular, ObjectDir *dir = nullptr) {
        RndTex *t = Make<NullTex>(name, dir);
        t->SetBitmap(w, h, bpp, type, false);
        return t;
    }
    FileTex *File(const char *name, const char *file, ObjectDir *dir = nullptr) {
        FileTex *t = Make<FileTex>(name, dir);
        t->SetFile(file);
        return t;
    }
    // For checks whose notices come in an order the test does not rely on; the expected lists are
    // then written in sorted order.
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // What a check reported; the final configuration reports nothing.
    static std::vector<std::string> Want(const std::vector<std::string> &notices) {
#ifdef ORV_DEBUG
        return notices;
#else
        (void)notices;
        return {};
#endif
    }
};

// The limit is a product of width, height and depth, here 256 * 256 * 8 = 524288, with a separate
// limit on depth. wide.tex has 512 * 256 * 8 = 1048576 and is over it.
TEST_F(SceneCheckTest, TextureSizesAndDepthsAgainstTheDirectorysLimits) {
    Tex("wide.tex", 512, 256, 8);
    // Its product, 262144, is below the limit's 524288: only its depth is reported.
    Tex("deep.tex", 128, 128, 16);
    // Exactly at the limit, 524288, and not reported: only a larger product counts as too big.
    Tex("fits.tex", 256, 256, 8);
    // Only image textures count.
    Tex("target.tex", 256, 256, 32, RndTex::kRendered);
    NoticeCatcher notices;
    TestTextureSize(Main(), 256, 256, 8, 8);
    EXPECT_EQ(Sorted(notices.Notices()),
              Want({"main/deep.tex is 16 bpp > 8, too big", "main/wide.tex is too big for dir w:512 h:256 bpp:8"}));
    // A limit whose product is beyond 32 bits is not a small one.
    notices.Clear();
    // 65536 * 65536 * 32 is 2 to the power of 37, and its low 32 bits are all zero. Cut to 32
    // bits, the limit would be 0 and the textures above would be reported.
    TestTextureSize(Main(), 65536, 65536, 32, 32);
    EXPECT_TRUE(notices.Notices().empty());
}

TEST_F(SceneCheckTest, TexturePathsOutsideTheProjectAndOfTheOtherGraphics) {
    File("out.tex", "../elsewhere/a.bmp");
    // Also leads out of the project, yet it is not in the expected list: paths under system/run
    // are let through.
    File("run.tex", "../../system/run/b.bmp");
    File("in.tex", "tex/c.bmp");
    // The notice shows this path with forward slashes and in lower case, so the expected text
    // differs from what is set here.
    File("upper.tex", "..\\OTHER\\D.BMP");
    File("none.tex", "");
    NoticeCatcher notices;
    TestTexturePaths(Main());
    EXPECT_EQ(Sorted(notices.Notices()), Want({"main/out.tex: ../elsewhere/a.bmp is outside project path",
                                               "main/upper.tex: ../other/d.bmp is outside project path"}));

    // The directory's own file path says which graphics it is for, and a texture from the other
    // kind is reported. Each directory holds the same three textures, so just one of them is wrong
    // each time.
    struct Case {
        const char *dirFile;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"venue/ng/stage.milo", {"ng venue/ng/stage.milo has og texture tex/og/wall.bmp"}},
        {"venue/og/stage.milo", {"og venue/og/stage.milo has ng texture tex/NG/floor.bmp"}},
    };
    for (const Case &c : cases) {
        ObjectDir *dir = Make<ObjectDir>("venue");
        // Has to be set before the check, which compares this path with those of the textures.
        dir->SetProxyFile(FilePath(c.dirFile), true);
        File("wall.tex", "tex/og/wall.bmp", dir);
        // The upper-case NG is still recognised, but the notice repeats the path as it was given.
        File("floor.tex", "tex/NG/floor.bmp", dir);
        File("plain.tex", "tex/plain.bmp", dir);
        // The catcher is shared with the part above and between cases, so old notices must go
        // before each check.
        notices.Clear();
        TestTexturePaths(dir);
        EXPECT_EQ(notices.Notices(), Want(c.notices)) << c.dirFile;
        delete dir;
    }
}

// A texture used as a normal map must have _norm in its file name. The notice names both the
// texture and the material that uses it.
TEST_F(SceneCheckTest, NormalMapsMustSayTheyAreOnes) {
    FileTex *good = File("good.tex", "tex/brick_norm.bmp");
    FileTex *bad = File("bad.tex", "tex/brick.bmp");
    RndMat *a = Make<NullMat>("a.mat");
    a->SetProperty(Symbol("normal_map"), DataNode(good));
    RndMat *b = Make<NullMat>("b.mat");
    b->SetProperty(Symbol("normal_map"), DataNode(bad));
    // The same badly named texture as a diffuse map is fine: only its use as a normal map in b.mat
    // brings a notice.
    Make<NullMat>("plain.mat")->SetDiffuseTex(bad);
    NoticeCatcher notices;
    TestMaterialTextures(Main());
    EXPECT_EQ(notices.Notices(), Want({"normal map main/bad.tex used by main/b.mat must have _norm in the filename"}));
}

TEST_F(SceneCheckTest, ABlurMaterialShowsTheOtherBufferOverItsRectangle) {
    RndTex *tex = Tex("blur.tex", 64, 64, 32);
    RndMat *mat = Make<NullMat>("blur.mat");
    // These three settings start out different from what the blur needs, so the checks below prove
    // that PrepareForBlur changes them.
    mat->SetUseEnviron(true);
    mat->SetZMode(RndMat::kZModeNormal);
    mat->SetTexGen(1);
    PrepareForBlur(mat, tex, Orv::Rect(0.25f, 0.5f, 0.5f, 0.25f));
    // The texture is changed as well as the material: it was made as a regular one.
    EXPECT_EQ((int)tex->GetType(), 24);
    EXPECT_EQ(mat->DiffuseTex(), tex);
    EXPECT_EQ(mat->TexGen(), 4);
    EXPECT_EQ(mat->GetTexWrap(), 0);
    EXPECT_EQ(mat->GetZMode(), RndMat::kZModeDisable);
    EXPECT_FALSE(mat->UseEnviron());
    EXPECT_TRUE(mat->Prelit());
    EXPECT_TRUE(mat->Dirty() & RndMat::kDirtyOther);
    const Transform &x = mat->TexXfm();
    // The rectangle becomes a texture transform: its width and height are the scale on the
    // diagonal, and its corner is the translation.
    EXPECT_FLOAT_EQ(x.m.x.x, 0.5f);
    EXPECT_FLOAT_EQ(x.m.y.y, 0.25f);
    EXPECT_FLOAT_EQ(x.m.x.y, 0);
    EXPECT_FLOAT_EQ(x.m.z.z, 1);
    // The corner is moved by a further 0.5 / 640 in x and 0.5 / 448 in y, giving about 0.25078 and
    // 0.50112.
    EXPECT_FLOAT_EQ(x.v.x, 0.25f + 0.5f / 640);
    EXPECT_FLOAT_EQ(x.v.y, 0.5f + 0.5f / 448);
}

// A drawable is reported when more than one group has it as a member. once.draw has one such group
// and loose.draw none, so only thrice.draw brings a notice, and a single one for its three groups.
TEST_F(SceneCheckTest, DrawablesInSeveralGroupsAreReportedOnceWithTheirGroups) {
    TestDraw *once = Make<TestDraw>("once.draw");
    TestDraw *thrice = Make<TestDraw>("thrice.draw");
    Make<TestDraw>("loose.draw");
    RndGroup *a = Make<RndGroup>("a.grp");
    RndGroup *b = Make<RndGroup>("b.grp");
    RndGroup *c = Make<RndGroup>("c.grp");
    a->AddObject(once, nullptr);
    for (RndGroup *g : {a, b, c}) g->AddObject(thrice, nullptr);
    // A group listing it as its stand-in only does not draw it among its members.
    RndGroup *lod = Make<RndGroup>("lod.grp");
    lod->SetLod(once);
    std::list<RndGroup *> groups;
    ListDrawGroups(once, Main(), groups);
    // lod.grp refers to the drawable too but must not be listed.
    EXPECT_EQ(groups, std::list<RndGroup *>({a}));
    // The groups come in directory order.
    std::string want = "main/thrice.draw is in 3 groups:";
    // Builds the expected text by walking the directory in its own order, so the test does not
    // assume what that order is.
    for (ObjDirItr<RndGroup> i(Main(), true); i; ++i) {
        if (i != lod) want += std::string(" main/") + i->Name();
    }
    NoticeCatcher notices;
    TestDrawGroups(Main());
    EXPECT_EQ(notices.Notices(), Want({want}));
}

// Cloning also clones the members, nested groups included, and points references among them at the
// new objects. A reference to something outside the group, like the texture here, is kept.
TEST_F(SceneCheckTest, ACloneGroupRefersToItsOwnClonesAndKeepsWhatLeavesIt) {
    RndTex *tex = Tex("outside.tex", 8, 8, 32);
    RndMat *mat = Make<RndMat>("shared.mat");
    mat->SetDiffuseTex(tex);
    RndMesh *mesh = Make<RndMesh>("top.mesh");
    mesh->SetMat(mat);
    RndMesh *inner = Make<RndMesh>("inner.mesh");
    inner->SetMat(mat);
    RndGroup *sub = Make<RndGroup>("sub.grp");
    sub->AddObject(inner, nullptr);
    RndGroup *g = Make<RndGroup>("top.grp");
    // The material comes last, after the meshes that use it, so their references must be mapped to
    // a clone that stands later in the list.
    for (Orv::Object *o : std::initializer_list<Orv::Object *>{sub, mesh, mat}) g->AddObject(o, nullptr);

    std::list<ObjPair> pairs;
    NoticeCatcher notices;
    RndGroup *clone = CloneGroup(g, false, pairs);
    ASSERT_TRUE(clone);
    EXPECT_TRUE(notices.Notices().empty());
    std::vector<Orv::Object *> from, to;
    for (const ObjPair &p : pairs) {
        from.push_back(p.from);
        to.push_back(p.to);
        // The clones are put in no directory, so the test has to delete them itself.
        EXPECT_EQ(p.to->Dir(), nullptr);
    }
    // Each group comes before its members and a nested group's members follow it directly. The
    // indexes into to below rest on this order.
    EXPECT_EQ(from, std::vector<Orv::Object *>({g, sub, inner, mesh, mat}));
    std::vector<Orv::Object *> members;
    for (Orv::Object *o : clone->Objects()) members.push_back(o);
    // The inner mesh, to[2], is missing here because it belongs to the clone of the nested group.
    EXPECT_EQ(members, std::vector<Orv::Object *>({to[1], to[3], to[4]}));
    RndMat *matClone = dynamic_cast<RndMat *>(to[4]);
    ASSERT_TRUE(matClone);
    EXPECT_EQ(dynamic_cast<RndMesh *>(to[3])->Mat(), matClone);
    // Through the nested clone too.
    EXPECT_EQ(dynamic_cast<RndMesh *>(to[2])->Mat(), matClone);
    EXPECT_EQ(matClone->DiffuseTex(), tex);
    // The sources are as they were.
    EXPECT_EQ(mesh->Mat(), mat);
    EXPECT_EQ(inner->Mat(), mat);
    EXPECT_EQ(GroupOwner(inner), sub);
    EXPECT_EQ(GroupOwner(to[2]), to[1]);
    // Backwards through the list, so members go before the groups that hold them.
    for (auto i = to.rbegin(); i != to.rend(); ++i) delete *i;

    // A member in no directory cannot tell clones from other loose objects: left unmapped.
    TestDraw *loose = new TestDraw;
    RndGroup *h = Make<RndGroup>("loose.grp");
    h->AddObject(loose, nullptr);
    // Drops the pointers deleted above and lets the count of 2 below stand for this call alone:
    // the group and its one member.
    pairs.clear();
    clone = CloneGroup(h, false, pairs);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0].compare(0, 12, "CloneGroup: "), 0) << notices.Notices()[0];
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(clone->Objects().size(), 1);
    for (auto i = pairs.rbegin(); i != pairs.rend(); ++i) delete i->to;
    delete loose;
}

// GroupOwner finds the group that has an object as a member, and AnimController the animation that
// drives it. Both return null for an object with neither and for a null object.
TEST_F(SceneCheckTest, TheGroupAndAnimationHoldingAnObject) {
    RndMesh *mesh = Make<RndMesh>("m.mesh");
    RndGroup *member = Make<RndGroup>("member.grp");
    member->AddObject(mesh, nullptr);
    // Newer references that neither hold it as a member nor drive it come first and are passed.
    RndGroup *lod = Make<RndGroup>("lod.grp");
    lod->SetLod(mesh);
    RndTransAnim *drives = Make<RndTransAnim>("drives.tnm");
    drives->SetTrans(mesh);
    struct Case {
        Orv::Object *obj;
        RndGroup *owner;
        RndAnimatable *controller;
    };
    TestDraw *alone = Make<TestDraw>("alone.draw");
    const Case cases[] = {
        {mesh, member, drives},
        {alone, nullptr, nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // The failure text needs its own null test, as one of the cases has no object to ask for a
        // name.
        EXPECT_EQ(GroupOwner(c.obj), c.owner) << (c.obj ? c.obj->Name() : "null");
        EXPECT_EQ(AnimController(c.obj), c.controller) << (c.obj ? c.obj->Name() : "null");
    }
}

}
