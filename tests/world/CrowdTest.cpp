/*
 * Checks the crowd: kinds of characters scattered over a placement mesh, drawn as billboards or,
 * for chosen members, as whole figures. A kind's billboards are the instances of its mMMesh,
 * members hidden by fullness wait in mHiddenXfms, and the whole ones sit in m3DChars, with those
 * in use in m3DCharsShown. The tests check that members move between these lists without loss and
 * return in their first order. They also cover script iteration, saving, loading of older records,
 * and drawing. A rebuild has to come before the instances are read, since it creates mMMesh.
 */
#include "WorldTestSupport.h"
#include "os/System.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "utl/MemStream.h"
#include <map>
#include <set>

namespace {

class CrowdTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Notices raised through the modal callback are collected in Notes() instead of being
        // shown. TearDown puts the old callback back.
        mOldModal = TheDebug.SetModalCallback(RecordModal);
        // The list is static and outlives a test, so notes from the one before must be dropped.
        Notes().clear();
        mCrowd = new WorldCrowd;
        mCrowd->SetName("crowd", mVenue);
        // Placement is random; a fixed seed makes a run repeatable.
        SeedRand(11);
    }
    void TearDown() override {
        // The collected notes would otherwise be lost, so a failed test prints them as extra
        // failures.
        if (HasFailure()) {
            for (const std::string &n : Notes()) ADD_FAILURE() << "noted: " << n;
        }
        TheDebug.SetModalCallback(mOldModal);
        // One test switches the graphics mode, which is global and would leak into the tests that
        // follow.
        SetGfxMode(kGfxModeNormal);
        WorldTest::TearDown();
    }
    // RecordModal is a plain function pointer with no fixture at hand, so the list it fills has to
    // be static.
    static std::vector<std::string> &Notes() {
        static std::vector<std::string> sNotes;
        return sNotes;
    }
    static void RecordModal(bool &, char *text) { Notes().push_back(text); }
    bool Noted(const std::string &text) {
        for (const std::string &n : Notes()) {
            if (n.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // A mesh of the given triangles (three corners each) in the venue.
    RndMesh *Placement(const std::vector<std::vector<Vector3>> &tris, const char *name = "floor.mesh") {
        RndMesh *m = new RndMesh;
        m->SetName(name, mVenue);
        m->Verts().resize((int)tris.size() * 3);
        int v = 0;
        for (const auto &t : tris) {
            for (int k = 0; k < 3; k++) m->Verts()[v + k].pos = t[k];
            m->Faces().push_back(RndMesh::Face(v, v + 1, v + 2));
            v += 3;
        }
        return m;
    }
    // Two triangles make a square at z = 0, from the origin to size in x and y.
    RndMesh *Floor(float size = 1000) {
        return Placement({{Vector3(0, 0, 0), Vector3(size, 0, 0), Vector3(0, size, 0)},
                          {Vector3(size, 0, 0), Vector3(size, size, 0), Vector3(0, size, 0)}});
    }
    // A standing figure with the key points the billboards are cropped to.
    Character *Fan(const char *name, bool forearms = false) {
        Character *c = new Character;
        c->SetName(name, mVenue);
        std::vector<std::pair<const char *, Vector3>> points{
            {"spot_head.trans", Vector3(0, 0, 70)}, {"spot_L-hand.trans", Vector3(-20, 0, 40)},
            {"spot_R-hand.trans", Vector3(25, 0, 90)}};
        if (forearms) points.push_back({"spot_L-forearm.trans", Vector3(-35, 0, 30)});
        for (auto &p : points) {
            RndTransformable *t = new RndTransformable;
            t->SetName(p.first, c);
            t->SetTransParent(c, false);
            Transform x;
            x.Reset();
            x.v = p.second;
            t->SetLocalXfm(x);
        }
        return c;
    }
    // Adds the settings alone. The kind has no mMMesh until a rebuild or a load gives it one.
    void AddKind(Character *c, float density = 1, float radius = 1, float height = 75) {
        WorldCrowd::CharData d(mCrowd);
        d.mChar = c;
        d.mDensity = density;
        d.mRadius = radius;
        d.mHeight = height;
        mCrowd->Characters().push_back(d);
    }
    WorldCrowd::CharData &Kind(int i) {
        auto it = mCrowd->Characters().begin();
        std::advance(it, i);
        return *it;
    }
    // Needs a kind that has an mMMesh; one without a character has none after a rebuild.
    const WorldCrowd::Members &Shown(int i) { return Kind(i).mMMesh->Instances(); }
    // The members' x positions in list order: they name the members.
    static std::vector<float> Xs(const WorldCrowd::Members &l) {
        std::vector<float> out;
        for (const Transform &t : l) out.push_back(t.v.x);
        return out;
    }
    // The second value of a shown entry is the member's index in the complete list.
    std::vector<int> ThreeD(int i) {
        std::vector<int> out;
        for (auto &w : Kind(i).m3DCharsShown) out.push_back(w.second);
        return out;
    }
    // One kind of n members at x = 0, 10, 20, ...
    void Lined(int n) {
        // The rebuild is there to create mMMesh; the random members it places are then replaced by
        // known ones. Their z of 37.5 is half the default height of 75, the middle of a billboard
        // standing on the floor.
        AddKind(Fan("fan"));
        mCrowd->OnSetPlacementMesh(Floor());
        mCrowd->Handle(Array("(0 rebuild)"), true);
        WorldCrowd::Members &l = Kind(0).mMMesh->LockTransforms();
        l.clear();
        for (int k = 0; k < n; k++) {
            Transform t;
            t.Reset();
            t.v.Set(10.0f * k, 0, 37.5f);
            l.push_back(t);
        }
        Kind(0).mMMesh->UnlockTransforms();
    }
    // Gives the x positions of the members with these indices, to match what Lined places.
    static std::vector<float> Range(std::initializer_list<int> ks) {
        std::vector<float> out;
        for (int k : ks) out.push_back(10.0f * k);
        return out;
    }

    WorldCrowd *mCrowd = nullptr;
    void (*mOldModal)(bool &, char *) = nullptr;
};

TEST_F(CrowdTest, ARebuildSharesTheMembersByDensityAndKeepsThemApart) {
    AddKind(Fan("a"), 1, 10);
    AddKind(Fan("b"), 3, 20);
    // A kind without a character places nothing, but its density still counts. The sum is 1 + 3 +
    // 2 = 6, so the first kind gets 10/6, cut to 1, and the second 30/6 = 5.
    AddKind(nullptr, 2, 1);
    mCrowd->SetProperty(Symbol("num"), DataNode(10));
    mCrowd->SetProperty(Symbol("placement_mesh"), DataNode(Floor()));
    int stamp = mCrowd->mModifyStamp;
    Msg(mCrowd, "(rebuild)");
    EXPECT_EQ(mCrowd->mModifyStamp, stamp + 1);
    // Shares of 10 x 1/6 and 10 x 3/6, cut down; the kind without a character places nothing.
    EXPECT_EQ(Shown(0).size(), 1u);
    EXPECT_EQ(Shown(1).size(), 5u);
    EXPECT_EQ(Kind(2).mMMesh, nullptr);
    std::vector<std::pair<Vector3, float>> all;
    for (int k = 0; k < 2; k++) {
        for (const Transform &t : Shown(k)) {
            EXPECT_FLOAT_EQ(t.v.z, 37.5f);
            all.push_back({t.v, Kind(k).mRadius});
        }
    }
    for (size_t i = 0; i < all.size(); i++) {
        for (size_t j = i + 1; j < all.size(); j++) {
            // Radii add up across kinds as well: two of the second kind need 20 + 20 = 40 between
            // them, one of each needs 30.
            EXPECT_GE(Distance(all[i].first, all[j].first), all[i].second + all[j].second);
        }
    }

    // A mesh of one point holds one member; the rest give up after five tries each.
    mCrowd->SetProperty(Symbol("placement_mesh"), DataNode(Placement({{Vector3(5, 5, 0), Vector3(5, 5, 0),
                                                                       Vector3(5, 5, 0)}}, "dot.mesh")));
    Msg(mCrowd, "(rebuild)");
    EXPECT_EQ(Shown(0).size() + Shown(1).size(), 1u);
    // Densities that weigh nothing place nothing.
    for (auto &d : mCrowd->Characters()) d.mDensity = -1;
    Msg(mCrowd, "(rebuild)");
    EXPECT_TRUE(Shown(0).empty() && Shown(1).empty());
}

TEST_F(CrowdTest, MembersExactlyTheSumOfTheRadiiApartAreAccepted) {
    const struct {
        float apart;
        // The radii are 10 and 20, so a distance of 30 just passes and 29.9 fails.
        size_t second;
    } kCases[] = {{30, 1}, {29.9f, 0}};
    Character *a = Fan("a"), *b = Fan("b");
    for (const auto &c : kCases) {
        mCrowd->Characters().clear();
        AddKind(a, 1, 10);
        AddKind(b, 1, 20);
        Vector3 p(0, 0, 0), q(c.apart, 0, 0);
        // Both triangles are single points, so the possible distances are 0 and apart. The second
        // member fits only on the point that the first did not take.
        mCrowd->OnSetPlacementMesh(Placement({{p, p, p}, {q, q, q}}, MakeString("two%d.mesh", (int)c.second)));
        mCrowd->SetProperty(Symbol("num"), DataNode(2));
        size_t placed = 0;
        // Each try picks one of the two points: over several seeds the other one comes up.
        for (int seed = 1; seed < 6; seed++) {
            SeedRand(seed);
            Msg(mCrowd, "(rebuild)");
            ASSERT_EQ(Shown(0).size(), 1u);
            // One seed where the second member fits is enough for the accepted case; for the
            // refused case the maximum must stay 0 over all five.
            placed = std::max(placed, Shown(1).size());
        }
        EXPECT_EQ(placed, c.second) << c.apart;
    }
}

TEST_F(CrowdTest, FullnessHidesFromTheFrontAndRestoresInOrder) {
    Lined(7);
    // The count kept is cut down: 7 x 0.5 = 3.5 keeps 3, and 7 x 0.8 = 5.6 keeps 5, taken from the
    // end of the list. Values above 1 act as 1, those below 0 as 0, and NaN as full. The cases run
    // on the same crowd, so each also tests the way back from the one before.
    const struct {
        float fullness;
        std::vector<float> shown;
    } kCases[] = {
        {0.5f, Range({4, 5, 6})},
        {0.8f, Range({2, 3, 4, 5, 6})},
        {0, {}},
        {1, Range({0, 1, 2, 3, 4, 5, 6})},
        {2, Range({0, 1, 2, 3, 4, 5, 6})},
        {-1, {}},
        {NAN, Range({0, 1, 2, 3, 4, 5, 6})},
    };
    for (const auto &c : kCases) {
        mCrowd->SetFullness(c.fullness, 1);
        EXPECT_EQ(Xs(Shown(0)), c.shown) << c.fullness;
        // Hiding moves members to another list and loses none.
        EXPECT_EQ(Shown(0).size() + Kind(0).mHiddenXfms.size(), 7u);
        EXPECT_GE(mCrowd->mFullness, 0);
        EXPECT_LE(mCrowd->mFullness, 1);
    }
    Msg(mCrowd, "(set_fullness 0.5 1.0)");
    EXPECT_EQ(Shown(0).size(), 3u);
}

TEST_F(CrowdTest, TheChosenMembersAreDrawnWholeInIndexOrderAndGoBackInPlace) {
    Lined(10);
    // A pair is the kind and the index in that kind's complete list. The order given does not
    // matter: 5 and 2 are stored as 2 and 5, so entry 1 is the member at x = 50.
    mCrowd->Set3DCharList({{0, 5}, {0, 2}}, mCrowd);
    EXPECT_EQ(Xs(Shown(0)), Range({0, 1, 3, 4, 6, 7, 8, 9}));
    EXPECT_EQ(ThreeD(0), (std::vector<int>{2, 5}));
    EXPECT_FLOAT_EQ(Kind(0).m3DChars[1].first.v.x, 50);
    // Fullness applies to what stays a billboard; the indices still name the complete list.
    mCrowd->SetFullness(0.5f, 1);
    // A new list first returns the old choice, 2 and 5, and then takes 0, 4 and 9 out of the full
    // ten. That leaves 7 to be billboards, shown or hidden.
    mCrowd->Set3DCharList({{0, 9}, {0, 0}, {0, 4}}, mCrowd);
    EXPECT_EQ(Kind(0).mHiddenXfms.size() + Shown(0).size(), 7u);
    EXPECT_EQ(ThreeD(0), (std::vector<int>{0, 4, 9}));
    EXPECT_FLOAT_EQ(Kind(0).m3DChars[2].first.v.x, 90);
    // The second value limits the whole members: 3 x 0.5 = 1.5 is cut to 1. They are dropped from
    // the end, so index 0 stays, whereas billboards are hidden from the front.
    mCrowd->SetFullness(1, 0.5f);
    EXPECT_EQ(ThreeD(0), std::vector<int>{0});
    mCrowd->SetFullness(1, 1);
    // An empty list sends the whole members back to their old places, not to the end.
    mCrowd->Set3DCharList({}, mCrowd);
    EXPECT_EQ(Xs(Shown(0)), Range({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(Kind(0).m3DChars.empty());
}

TEST_F(CrowdTest, BadPairsAreSkippedWithANotice) {
    Lined(10);
    // A kind without a character. Choosing from it, as the last case does, is skipped without a
    // notice.
    AddKind(nullptr);
    // A bad pair does not spoil the rest of its list: 12 is past the ten members, yet 3 is still
    // taken. A repeated index is taken once and its second mention is noted.
    const struct {
        std::vector<std::pair<int, int>> list;
        const char *note;
        std::vector<int> whole;
    } kCases[] = {
        {{{3, 0}, {0, 1}}, "crowd setting bad mesh 3, only has 2", {1}},
        {{{-1, 0}}, "crowd setting bad mesh -1, only has 2", {}},
        {{{0, 12}, {0, 3}}, "crowd setting bad 3d char 12 on mmesh", {3}},
        {{{0, -2}}, "setting bad 3d char -2", {}},
        {{{0, 5}, {0, 5}, {0, 6}}, "setting bad 3d char 5", {5, 6}},
        {{{1, 0}}, "", {}},
    };
    for (const auto &c : kCases) {
        Notes().clear();
        mCrowd->Set3DCharList(c.list, mCrowd);
        // An empty note means that no notice is expected.
        if (*c.note) {
            EXPECT_TRUE(Noted(c.note)) << c.note;
        } else {
            EXPECT_TRUE(Notes().empty());
        }
        EXPECT_EQ(ThreeD(0), c.whole) << c.note;
        // Skipped pairs must not cost a member: whole ones and billboards still make ten.
        EXPECT_EQ(Shown(0).size() + c.whole.size(), 10u) << c.note;
    }
    mCrowd->Set3DCharList({}, mCrowd);
    EXPECT_EQ(Xs(Shown(0)), Range({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(CrowdTest, ARebuildForgetsTheWholeMembersAndTheShotsLists) {
    Lined(10);
    mCrowd->SetProperty(Symbol("num"), DataNode(4));
    CamShot *s = Shot("s", "crowd");
    s->SetProperty(Symbol("crowd"), DataNode(mCrowd));
    // The list is set on behalf of the shot, which names this crowd. The indices 8 and 9 would
    // point past the four members left after the rebuild, so the shot's own list must be emptied
    // too.
    mCrowd->Set3DCharList({{0, 8}, {0, 9}}, s);
    Msg(mCrowd, "(rebuild)");
    EXPECT_TRUE(Kind(0).m3DChars.empty() && Kind(0).m3DCharsShown.empty());
    EXPECT_TRUE(s->CrowdChars().empty());
    // If the rebuild had kept the old whole members, this call would put them back and the count
    // would be 6 instead of 4.
    mCrowd->Set3DCharList({}, mCrowd);
    EXPECT_EQ(Shown(0).size(), 4u);
}

TEST_F(CrowdTest, IterateFracRunsEachArrayOnItsShareOfTheKinds) {
    DataRegisterFunc("crowd_log", WorldLogFunc);
    for (const char *n : {"a", "b", "c", "d"}) AddKind(Fan(n));
    // The numbers are weights: 3 and 1 split four kinds into 3 and 1. A negative weight counts as
    // 0, and if the weights are all 0 nothing runs.
    const struct {
        const char *msg;
        std::map<std::string, int> runs;
    } kCases[] = {
        {"(iterate_frac (1 {world_log cheer $this}) (1 {world_log idle $this}))", {{"cheer", 2}, {"idle", 2}}},
        {"(iterate_frac (3 {world_log cheer $this}) (1 {world_log idle $this}))", {{"cheer", 3}, {"idle", 1}}},
        {"(iterate_frac (0 {world_log cheer $this}) (0 {world_log idle $this}))", {}},
        {"(iterate_frac (-1 {world_log cheer $this}) (1 {world_log idle $this}))", {{"idle", 4}}},
    };
    for (const auto &c : kCases) {
        WorldLog().clear();
        Msg(mCrowd, c.msg);
        std::map<std::string, int> runs;
        std::set<std::string> who;
        for (const std::string &l : WorldLog()) {
            // A log line is the array's word, a space and the kind's name. The set of names shows
            // that no kind gets two turns.
            runs[l.substr(0, l.find(' '))]++;
            EXPECT_TRUE(who.insert(l.substr(l.find(' ') + 1)).second) << "twice: " << l;
        }
        EXPECT_EQ(runs, c.runs) << c.msg;
    }
    // More kinds than the old table held: every one still gets its turn.
    for (int k = 0; k < 70; k++) AddKind(Fan(MakeString("m%d", k)));
    WorldLog().clear();
    Msg(mCrowd, "(iterate_frac (1 {world_log cheer $this}))");
    // Four kinds from before and 70 new ones.
    EXPECT_EQ(WorldLog().size(), 74u);
}

TEST_F(CrowdTest, SavingWritesCompleteListsAndTheRecordReadsBack) {
    Lined(7);
    // A kind without a character has no instances, but its settings must survive the save.
    AddKind(nullptr, 2, 3, 50);
    mCrowd->SetProperty(Symbol("num"), DataNode(7));
    mCrowd->SetProperty(Symbol("show_3d_only"), DataNode(1));
    // Whole and hidden members are both set up before the save, so that writing just the visible
    // billboards would lose some.
    mCrowd->Set3DCharList({{0, 1}, {0, 4}}, mCrowd);
    mCrowd->SetFullness(0.5f, 1);
    MemStream s;
    mCrowd->Save(s);
    // The crowd is left full, with no whole members.
    EXPECT_EQ(Xs(Shown(0)), Range({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(mCrowd->mFullness, 1);
    EXPECT_TRUE(Kind(0).m3DChars.empty());
    WorldCrowd *back = Make<WorldCrowd>("back", mVenue);
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    // Reading to exactly the end shows that load takes as many bytes as save wrote.
    EXPECT_TRUE(s.Eof());
    ASSERT_EQ(back->Characters().size(), 2u);
    const WorldCrowd::CharData &d = back->Characters().front();
    EXPECT_EQ(d.mChar.Ptr(), Kind(0).mChar.Ptr());
    EXPECT_EQ(Xs(d.mMMesh->Instances()), Range({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(back->Characters().back().mHeight, 50);
    EXPECT_EQ(back->Characters().back().mRadius, 3);
    EXPECT_EQ(back->mModifyStamp, mCrowd->mModifyStamp);
    EXPECT_EQ(back->PlacementMesh(), mCrowd->PlacementMesh());
    EXPECT_EQ(back->Num(), 7);

    // A copy keeps the lists.
    WorldCrowd *copy = Make<WorldCrowd>("copy", mVenue);
    copy->Copy(mCrowd, Orv::kCopyFull);
    EXPECT_EQ(Xs(copy->Characters().front().mMMesh->Instances()), Range({0, 1, 2, 3, 4, 5, 6}));
}

// A crowd record of an old revision: one kind named "fan" (or none) over "floor.mesh".
void OldCrowd(Image &im, int rev, bool withChar, int members) {
    im.Int(rev);
    im.Int(RndDrawable::DRAW_REV).Byte(1).Floats({0, 0, 0, 0}).Float(0);
    im.Str("floor.mesh");
    // Records before revision 3 hold one more number here, which the reader has to step over.
    if (rev < 3) im.Int(99);
    im.Int(4).Byte(0);
    im.Int(1).Str(withChar ? "fan" : "").Float(75).Float(1);
    if (rev >= 2) im.Float(1);
    // Revisions 2 and 3 leave the member list out for a kind without a character; from 4 on it is
    // written either way, here with a count of 0.
    if (rev >= 2 && (withChar || rev >= 4)) {
        im.Int(members);
        for (int k = 0; k < members; k++) {
            Transform t;
            t.Reset();
            t.v.Set(10.0f * k, 0, 37.5f);
            im.Xfm(t);
        }
    }
    // From revision 5 on the record holds the modify stamp, and the test expects this 3 back.
    if (rev >= 5) im.Int(3);
    if (rev >= 6) im.Byte(0);
    if (rev >= 1) im.ObjectPart();
}

TEST_F(CrowdTest, OldRecordsReadTheirListsOrPlaceTheMembersAnew) {
    // The records refer to the character and the mesh by name, so both must exist before the load.
    Fan("fan");
    Floor();
    // Revisions 0 and 1 hold no member lists, so the load places the record's 4 members itself.
    // From revision 2 on the lists are read as they stand.
    const struct {
        int rev;
        bool withChar;
        size_t members;
    } kCases[] = {
        {0, true, 4}, {1, true, 4}, {2, true, 2}, {3, false, 0}, {4, false, 0}, {5, true, 3}, {6, true, 3}, {7, true, 3},
    };
    for (const auto &c : kCases) {
        Image im;
        OldCrowd(im, c.rev, c.withChar, (int)c.members);
        WorldCrowd *w = Make<WorldCrowd>(MakeString("old%d", c.rev), mVenue);
        w->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << c.rev;
        const WorldCrowd::CharData &d = w->Characters().front();
        EXPECT_EQ(d.mMMesh ? d.mMMesh->Instances().size() : 0u, c.members) << c.rev;
        // Placing members anew counts as one rebuild and gives 1. Revisions 2 to 4 store no stamp
        // and do not rebuild, so it stays 0.
        EXPECT_EQ(w->mModifyStamp, c.rev >= 5 ? 3 : c.rev < 2 ? 1 : 0) << c.rev;
    }
    // A count past the stream is a load error.
    Image bad;
    // The record is valid up to the number of kinds, which is -3.
    bad.Int(6).Int(RndDrawable::DRAW_REV).Byte(1).Floats({0, 0, 0, 0}).Float(0).Str("").Int(1).Byte(0).Int(-3);
    EXPECT_FAILS_WITH(Make<WorldCrowd>("bad", mVenue)->Load(bad.Stream()), "Bad count");
}

TEST_F(CrowdTest, BillboardsAreCroppedToTheKeyPointsAndDrawnFromTheirTexture) {
    Character *fan = Fan("fan", true);
    AddKind(fan, 1, 1, 100);
    mCrowd->OnSetPlacementMesh(Floor(300));
    mCrowd->SetProperty(Symbol("num"), DataNode(6));
    Msg(mCrowd, "(rebuild)");
    EXPECT_EQ(mCrowd->Texs().size(), 1);
    // Nothing without a camera.
    RndCam::sCurrent = nullptr;
    mCrowd->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_EQ(mCrowd->Mat()->DiffuseTex(), nullptr);

    // The camera stands in front of the middle of the 300 by 300 floor, so the crowd is in view.
    Transform view;
    view.Reset();
    view.v.Set(150, -400, 50);
    mCam->SetLocalXfm(view);
    mCam->Select();
    // Only the normal pass renders the figure into the texture; the others draw its last image.
    fan->SetShowing(false);
    mCrowd->DrawShowing(RndDrawable::kDrawHighlight);
    EXPECT_FALSE(fan->Showing());
    EXPECT_EQ(mCrowd->Mat()->DiffuseTex(), mCrowd->Texs().front());
    mCrowd->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_TRUE(fan->Showing());
    EXPECT_EQ(mCrowd->Mat()->DiffuseTex(), mCrowd->Texs().front());
    // Rendering the texture uses the crowd's own camera, and the one selected before must be
    // current again afterwards.
    EXPECT_EQ(RndCam::sCurrent, mCam);
    EXPECT_EQ(mCrowd->ImpostorCam()->TargetTex(), mCrowd->Texs().front());
    // The quad spans the projected key points, widened to the middle and a margin, in the
    // same fractions of the texture.
    const RndMesh::VertVector &v = Kind(0).mMMesh->Mesh()->Verts();
    float h = 100;
    for (int i = 0; i < 4; i++) {
        // The full texture stands for a quad 100 high and 50 wide around the member's middle:
        // tex.x from 0 to 1 is x from -25 to 25, and tex.y from 0 to 1 is z from 50 down to -50.
        EXPECT_NEAR(v[i].pos.x, v[i].tex.x * h / 2 - h / 4, 1e-3) << i;
        EXPECT_NEAR(v[i].pos.z, h / 2 - v[i].tex.y * h, 1e-3) << i;
        EXPECT_GE(v[i].tex.x, 0);
        EXPECT_LE(v[i].tex.x, 1);
    }
    Vector2 head, lfore, rhand;
    mCrowd->ImpostorCam()->WorldToScreen(Vector3(0, 0, 70), head);
    mCrowd->ImpostorCam()->WorldToScreen(Vector3(-35, 0, 30), lfore);
    mCrowd->ImpostorCam()->WorldToScreen(Vector3(25, 0, 90), rhand);
    // The left edge follows the leftmost point but starts no further right than 0.25, less a
    // margin of 0.05. A point at 0.10 gives 0.05, one at 0.30 gives 0.20, and one at 0.02 stops at
    // 0. The right edge mirrors this from 0.75, and the top uses the highest point, the right
    // hand, with 0.4.
    EXPECT_NEAR(v[0].tex.x, std::max(0.0f, std::min(lfore.x, 0.25f) - 0.05f), 1e-4);
    EXPECT_NEAR(v[2].tex.x, std::min(1.0f, std::max(rhand.x, 0.75f) + 0.05f), 1e-4);
    EXPECT_NEAR(v[0].tex.y, std::max(0.0f, std::min(rhand.y, 0.4f) - 0.05f), 1e-4);

    // The whole members: drawn at their ground points, counted when not culled.
    mCrowd->Set3DCharList({{0, 0}, {0, 1}}, mCrowd);
    mCrowd->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_LE(mCrowd->mNum3DDrawn, 2);
    // Members are kept at half the height, 50 here, so the figure must be moved down by that much
    // to stand on the floor.
    EXPECT_NEAR(fan->WorldXfm().v.z, 0, 1e-3);

    // One texture per kind in the other graphics mode.
    SetGfxMode(kGfxModeAlt);
    AddKind(Fan("fan2"));
    // The number of textures follows from the mode and the kinds, so both changes need a rebuild
    // to take effect.
    Msg(mCrowd, "(rebuild)");
    EXPECT_EQ(mCrowd->Texs().size(), 2);
    EXPECT_EQ(mCrowd->Texs().front()->Width(), 256);
    mCrowd->DrawShowing(RndDrawable::kDrawNormal);
    // The kinds are drawn in list order with a shared material, which is left holding the last
    // kind's texture.
    EXPECT_EQ(mCrowd->Mat()->DiffuseTex(), mCrowd->Texs().back());
}

TEST_F(CrowdTest, TheKindsAreItsChildrenAndOnlyTheEditorHitsIt) {
    Lined(3);
    std::list<RndPollable *> polls;
    mCrowd->ListPollChildren(polls);
    EXPECT_EQ(polls, std::list<RndPollable *>{Kind(0).mChar.Ptr()});
    std::list<RndDrawable *> draws;
    mCrowd->ListDrawChildren(draws);
    EXPECT_EQ(draws, std::list<RndDrawable *>{Kind(0).mChar.Ptr()});

    std::list<RndDrawable::Collision> hits;
    Segment seg;
    // The segment runs straight through the middle of the member at x = 10, so the empty result is
    // not just a miss.
    seg.start.Set(10, -100, 37.5f);
    seg.end.Set(10, 100, 37.5f);
    mCrowd->CollideList(seg, hits);
    EXPECT_TRUE(hits.empty());
}

}
