/*
 * Builds a pool of gem representations from a template over the track scene, adds gems to it and
 * checks what they show. Control runs from the pool, which needs a configuration and the gem
 * group, through the gems, which take representations and tails out of it, to the template, whose
 * batches draw the parts. Polling a gem rebuilds its tail, and giving its representation back
 * returns the pieces to the pool. The tests share one pool and one gem list per fixture, and the
 * pool has to exist before a gem is added or the template is read. What was drawn is read from the
 * null renderer's text log.
 */
#include "support/AllocCount.h"
#include "TrackTestSupport.h"
#include "game/track/Gem.h"
#include "game/track/GemPartTemplate.h"
#include "game/track/GemRep.h"
#include "game/track/GemRepPool.h"
#include "game/track/GemRepTemplate.h"
#include "math/Quat.h"
#include "render/MultiMesh.h"
#include <memory>
#include <set>

// Owns what a gem needs to exist: the group it is placed in, the configuration, the pool and the
// gems themselves. No pool is made in SetUp, because several tests alter the scene first and then
// build the pool from the altered scene.
class GemTest : public TrackTest {
protected:
    void SetUp() override {
        TrackTest::SetUp();
        mGems = Orv::Object::New<RndGroup>();
    }
    // The order undoes the building: the gems go first, then the pool they drew from, then the
    // group the pool was given, and last the scene of the base class.
    void TearDown() override {
        mList.clear();
        mPool.reset();
        delete mGems;
        TrackTest::TearDown();
    }
    // Makes a new configuration and then a pool from it, so a test may call it again for another
    // attempt. Gems added earlier belong to the former pool and must not outlive it.
    GemRepPool &Pool(const char *type = "guitar") {
        mConfig.reset(new TrackConfig(0, Symbol(type), nullptr));
        mPool.reset(new GemRepPool(mGems, *mConfig));
        return *mPool;
    }
    GemRepTemplate &Temp() { return mPool->Template(); }
    // A gem of the slots at song time ms, lasting durationMs, in view.
    Gem &Add(int slots, float ms, float durationMs = 0, bool hopo = false, GemRep::Type type = GemRep::kTypeNormal) {
        // Spacing is track units per millisecond. At 0.06, a gem at 1000 ms lasting 500 ms starts
        // at y 60 and ends at y 90.
        float spacing = mConfig->GemSpacing();
        // A std::list keeps its elements in place, so the reference returned here stays good while
        // more gems are added.
        mList.emplace_back((unsigned char)slots, ms * spacing, (ms + durationMs) * spacing, hopo);
        mList.back().AddRep(*mPool, mGems, type, *mConfig);
        return mList.back();
    }
    // The y of each row of a tail strip (the first vertex of the row) and its width factor.
    std::vector<std::pair<float, float>> Rows(GemRep *rep) {
        // The strip stores its vertices row after row, each row as long as the cross-section. With
        // 3 vertices a row, row 2 starts at vertex 6. Dividing its x by the cross-section's first
        // x gives 1 for full width and 0 for a point.
        std::vector<std::pair<float, float>> rows;
        const RndMesh::VertVector &cs = Temp().CrossSection();
        RndMesh::VertVector &v = rep->Tail()->Verts();
        for (int r = 0; r * cs.size() < v.size(); r++) {
            const RndMesh::Vert &first = v[r * cs.size()];
            rows.push_back({first.pos.y, first.pos.x / cs[0].pos.x});
        }
        return rows;
    }

    RndGroup *mGems = nullptr;
    std::unique_ptr<TrackConfig> mConfig;
    std::unique_ptr<GemRepPool> mPool;
    std::list<Gem> mList;
};

TEST_F(GemTest, PartTablesTakeTheGemsOwnMeshThenTheSharedOneThenTheDefault) {
    Pool();
    // The order is that of the slots, 0 to 4. The loop below uses the index both as the slot and
    // as the place in this table.
    const char *heads[5] = {"green_head.mesh", "red_head.mesh", "yellow_head.mesh", "blue_head.mesh", "orange_head.mesh"};
    for (int s = 0; s < kNumSlots; s++) {
        EXPECT_EQ(Temp().PartMesh(3, s), Find<RndMesh>(heads[s]));
        EXPECT_EQ(Temp().PartMesh(0, s), Find<RndMesh>("body.mesh"));
        // No miss body and no hammer-on head of their own: the defaults' meshes, slot by slot.
        EXPECT_EQ(Temp().PartMesh(2, s), Find<RndMesh>("body.mesh"));
        EXPECT_EQ(Temp().PartMesh(4, s), Find<RndMesh>(heads[s]));
        EXPECT_EQ(Temp().PartMesh(6, s), Find<RndMesh>("star.mesh"));
        // A part whose mesh is shared has one template for all slots, not five equal ones; this is
        // what lets AllParts count it once below.
        EXPECT_EQ(Temp().PartTemplate(0, s), Temp().PartTemplate(0, 0));
        EXPECT_EQ(Temp().TailMat(s), Find<RndMat>(MakeString("tail_%s.mat", mConfig->GetSlotColor(s))));
        EXPECT_EQ(Temp().GlowMat(s), Find<RndMat>(MakeString("tail_glow_%s.mat", mConfig->GetSlotColor(s))));
    }
    EXPECT_NE(Temp().PartTemplate(3, 1), Temp().PartTemplate(3, 0));
    // Heads and hammer-on heads per slot, one each of the shared parts, and the seven fixed ones.
    EXPECT_EQ(Temp().AllParts().size(), 5u + 5 + 1 + 1 + 1 + 1 + 1 + 7);
    EXPECT_EQ(Temp().NumSections(), 30);
    // 141.4 units over 30 sections, about 4.713 units each; the tail tests below measure in this
    // length.
    EXPECT_FLOAT_EQ(Temp().SectionLength(), 140 * 1.01f / 30);
    // The cross-section is the tail's lowest row, left to right.
    ASSERT_EQ(Temp().CrossSection().size(), 3);
    EXPECT_EQ(Temp().CrossSection()[0].pos.x, -1);
    EXPECT_EQ(Temp().CrossSection()[2].pos.x, 1);
    EXPECT_EQ(Temp().CrossSection()[2].pos.y, 0);
}

TEST_F(GemTest, SlotsSharingAMeshShareOneBatch) {
    // On the bass, slots 0, 2 and 4 have the same head mesh, so three heads in two gems land in
    // one batch.
    Pool("bass");
    EXPECT_EQ(Temp().PartTemplate(3, 2), Temp().PartTemplate(3, 0));
    EXPECT_EQ(Temp().PartTemplate(3, 4), Temp().PartTemplate(3, 0));
    EXPECT_NE(Temp().PartTemplate(3, 1), Temp().PartTemplate(3, 0));
    Add(0b00101, 1000);
    Add(0b10000, 2000);
    EXPECT_EQ(Temp().PartTemplate(3, 0)->Instances().Size(), 3);
    Temp().DrawShowing(RndDrawable::kDrawNormal);
    std::vector<std::string> log = TakeLog();
    // One multimesh line with a count of 3 shows that the heads went out as a single batch and not
    // as three.
    EXPECT_EQ(Starting(log, "multimesh \"green_head"), (std::vector<std::string>{"multimesh \"green_head.mesh\" 3"}));
    // The heads where their gems lie: slot centre across, song time x spacing along.
    EXPECT_EQ(Starting(log, "mesh \"green_head"), (std::vector<std::string>{"mesh \"green_head.mesh\" - -8 60 0",
                                                                            "mesh \"green_head.mesh\" - 0 60 0",
                                                                            "mesh \"green_head.mesh\" - 8 120 0"}));
    // Bodies are drawn one at a time.
    EXPECT_EQ(Starting(log, "mesh \"body.mesh\"").size(), 3u);
    EXPECT_TRUE(Starting(log, "multimesh \"body.mesh\"").empty());
}

TEST_F(GemTest, AnEmptiedBatchFreesItsTransformsAndDrawsNothing) {
    Pool();
    Gem &g = Add(0b1, 1000);
    Temp().DrawShowing(RndDrawable::kDrawNormal);
    // The batch is read after a draw, and its pointer is kept so that the same object can be
    // inspected once the gem is gone.
    RndMultiMesh *heads = Temp().PartTemplate(3, 0)->MultiMesh();
    ASSERT_TRUE(heads);
    EXPECT_EQ(heads->Instances().size(), 1u);
    EXPECT_EQ(Temp().PartTemplate(0, 0)->MultiMesh(), nullptr);
    g.RemoveRep(*mPool);
    // Throws away the lines of the first draw, which would otherwise be found by the check for an
    // empty log.
    TakeLog();
    Temp().DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_TRUE(heads->Instances().empty());
    EXPECT_TRUE(Starting(TakeLog(), "mesh").empty());
}

TEST_F(GemTest, MissingTemplatesStopTheTrackWithTheirNames) {
    struct Case {
        const char *remove;
        // The text has to name the missing object. The body serves all the slots, yet the message
        // speaks of green, the gem of slot 0.
        const char *message;
    } cases[] = {
        {"body.mesh", "Couldn't find mesh part body for gem green (and no default)"},
        {"star_miss.mesh", "Could not find star_miss.mesh"},
        {"tail02.mesh", "Could not find tail02.mesh"},
        {"tail_glow_tight.mat", "Could not find tail_glow_tight.mat"},
        {"tail_glow_red.mat", "Could not find tail_glow_red.mat"},
    };
    for (const Case &c : cases) {
        Orv::Object *obj = mDir->FindObject(c.remove, false);
        ASSERT_TRUE(obj) << c.remove;
        // Name and class are copied into strings before the object is deleted, since they are
        // needed afterwards to make it again.
        std::string name = obj->Name();
        std::string cls = obj->ClassName().Str();
        delete obj;
        EXPECT_FAILS_WITH(Pool(), c.message);
        mPool.reset();
        // Puts a new object of the same class and name into the track directory, then makes the
        // main directory current again. Without it the next case would fail on this case's missing
        // object. The new one does not get the old one's contents back.
        Run(MakeString("{set_this track} {new %s %s} {set_this main}", cls.c_str(), name.c_str()));
    }
}

TEST_F(GemTest, ATailSectionWithoutItsVerticesIsRefused) {
    // The mesh is still found by name, so this reaches a later check than a missing mesh does: the
    // one on its vertex rows.
    Find<RndMesh>("tail02.mesh")->Verts().resize(0);
    EXPECT_FAILS_WITH(Pool(), "tail02.mesh has 0 vertices: the tail's cross-section needs two rows");
}

TEST_F(GemTest, ALongerTailThanTheWhammyLineHoldsIsRefused) {
    // The 14 is the length of "(remove_y -20)". The position comes from a second temporary string
    // with the same text, which is fine because find returns an index and not a pointer. Moving
    // the removal line from -20 to -90 makes the tails 70 units longer.
    UseTrackConfig(std::string(kTrackGraphics).replace(std::string(kTrackGraphics).find("(remove_y -20)"), 14,
                                                       "(remove_y -90)").c_str());
    EXPECT_FAILS_WITH(Pool(), "tails longer than 200 units do not fit the whammy delay line");
}

TEST_F(GemTest, AChordHoldsOneRepresentationPerSlotInSlotOrder) {
    Pool();
    // Bits 1, 2 and 4 are set. The highest slot sits at x 8, and 500 ms at 0.06 units a ms puts
    // the gem at y 30.
    Gem &g = Add(0b10110, 500);
    ASSERT_EQ(g.Reps().size(), 3u);
    EXPECT_EQ(g.Reps()[0]->Slot(), 1);
    EXPECT_EQ(g.Reps()[1]->Slot(), 2);
    EXPECT_EQ(g.Reps()[2]->Slot(), 4);
    EXPECT_FLOAT_EQ(g.Reps()[2]->Group()->LocalXfm().v.x, 8);
    EXPECT_FLOAT_EQ(g.Reps()[2]->Group()->LocalXfm().v.y, 30);
    // Kept to be compared by address only, after the gem has given it back.
    GemRep *first = g.Reps()[0];
    g.RemoveRep(*mPool);
    EXPECT_TRUE(g.Reps().empty());
    // Returned last first: the first representation is the next handed out.
    EXPECT_EQ(mPool->GetGem(), first);
    mPool->ReturnGem(first);
    EXPECT_EQ(GroupOwner(first->Group()), nullptr);
    EXPECT_EQ(Temp().PartTemplate(3, 1)->Instances().Size(), 0);
    // A gem without slots is valid and takes nothing from the pool. The gem manager relies on such
    // gems to keep indices unbroken, as the practice test in HighwayTest shows.
    Gem &empty = Add(0, 600);
    EXPECT_TRUE(empty.Reps().empty());
}

TEST_F(GemTest, HitMissAndReleaseChangeTheLook) {
    Pool();
    Gem &g = Add(0b1, 1000, 500);
    GemRep *rep = g.Reps()[0];
    ASSERT_TRUE(rep->Tail());
    EXPECT_EQ(rep->Tail()->Mat(), Find<RndMat>("tail_green.mat"));
    // Two numberings meet here. GetPart counts the places on a representation: 0 head, 1 body, 2
    // body top, 4 star top, 5 star. PartTemplate counts kinds of part: 0 body, 1 body top, 2
    // missed body, 3 head, 4 hammer-on head, 6 star. So place 0 is filled from kind 3.
    EXPECT_EQ(rep->GetPart(0).Template(), Temp().PartTemplate(3, 0));
    EXPECT_TRUE(rep->GetPart(0).Showing());
    EXPECT_FALSE(rep->GetPart(5).Showing());

    g.Hit();
    EXPECT_TRUE(g.IsHit());
    EXPECT_EQ(rep->GetState(), GemRep::kHit);
    for (int i = 0; i < GemRep::kNumParts; i++) EXPECT_FALSE(rep->GetPart(i).Showing()) << i;
    EXPECT_TRUE(rep->GlowLine().showing);
    // A held gem keeps its hit look through a change of type.
    g.SetType(GemRep::kTypeBonus);
    for (int i = 0; i < GemRep::kNumParts; i++) EXPECT_FALSE(rep->GetPart(i).Showing()) << i;
    // The tail does follow the change of type while the parts stay hidden, so the type has to
    // reach a held gem too.
    EXPECT_EQ(rep->Tail()->Mat(), Find<RndMat>("tail_bonus.mat"));

    g.Release();
    EXPECT_TRUE(g.IsReleased());
    EXPECT_EQ(rep->Tail()->Mat(), Find<RndMat>("tail_miss.mat"));
    EXPECT_FALSE(rep->GlowLine().showing);
    // Reset takes back the release but leaves the hit standing.
    g.Reset();
    EXPECT_TRUE(g.IsHit());
    EXPECT_FALSE(g.IsReleased());

    Gem &m = Add(0b1, 3000, 500, false, GemRep::kTypeStar);
    GemRep *star = m.Reps()[0];
    // A star tail shows its tight glow before any hit.
    EXPECT_TRUE(star->GlowLine().showing);
    EXPECT_EQ(star->GlowLine().mat, Find<RndMat>("tail_glow_tight.mat"));
    // The tight glow is half as wide as the 0.5 of a held tail, which the whammy test below
    // checks.
    EXPECT_FLOAT_EQ(star->GlowLine().width, 0.25f);
    EXPECT_TRUE(star->GetPart(5).Showing());
    m.Miss();
    EXPECT_TRUE(m.IsMissed());
    EXPECT_EQ(star->GetPart(1).Template(), Temp().PartTemplate(2, 0));
    EXPECT_EQ(star->GetPart(5).Template(), Temp().Fixed(GemRepTemplate::kStarMiss));
    EXPECT_EQ(star->Tail()->Mat(), Find<RndMat>("tail_miss.mat"));
    EXPECT_FALSE(star->GlowLine().showing);

    // The count is taken before the tail is given up, so the test does not depend on how many
    // tails the gems above hold.
    int freeTails = mPool->FreeTails();
    m.KillDuration();
    EXPECT_EQ(star->Tail(), nullptr);
    EXPECT_EQ(mPool->FreeTails(), freeTails + 1);
    // The second call finds no tail and must do nothing. Returning the same mesh twice would let
    // the pool hand it to two gems.
    m.KillDuration();
    EXPECT_EQ(mPool->FreeTails(), freeTails + 1);
}

TEST_F(GemTest, HammerOnsAndBonusGemsTakeTheirOwnParts) {
    Pool();
    // Hammer-on and bonus act on different parts. Bonus alone decides the body and body top,
    // hammer-on alone decides the star top, and the head takes its bonus form only when both are
    // set. The expected templates are those of slot 2.
    struct Case {
        bool hopo;
        GemRep::Type type;
        GemPartTemplate *head, *body, *bodyTop, *starTop;
    } cases[] = {
        {false, GemRep::kTypeNormal, Temp().PartTemplate(3, 2), Temp().PartTemplate(0, 2), Temp().PartTemplate(1, 2),
         Temp().Fixed(GemRepTemplate::kStarTop)},
        {true, GemRep::kTypeNormal, Temp().PartTemplate(4, 2), Temp().PartTemplate(0, 2), Temp().PartTemplate(1, 2),
         Temp().PartTemplate(6, 2)},
        {true, GemRep::kTypeBonus, Temp().Fixed(GemRepTemplate::kHopoBonusHead), Temp().Fixed(GemRepTemplate::kBonusBody),
         Temp().Fixed(GemRepTemplate::kBonusBodyTop), Temp().PartTemplate(6, 2)},
        {false, GemRep::kTypeBonus, Temp().PartTemplate(3, 2), Temp().Fixed(GemRepTemplate::kBonusBody),
         Temp().Fixed(GemRepTemplate::kBonusBodyTop), Temp().Fixed(GemRepTemplate::kStarTop)},
    };
    for (const Case &c : cases) {
        GemRep *rep = Add(0b100, 100, 0, c.hopo, c.type).Reps()[0];
        EXPECT_EQ(rep->GetPart(0).Template(), c.head) << c.hopo << c.type;
        EXPECT_EQ(rep->GetPart(1).Template(), c.body) << c.hopo << c.type;
        EXPECT_EQ(rep->GetPart(2).Template(), c.bodyTop) << c.hopo << c.type;
        EXPECT_EQ(rep->GetPart(4).Template(), c.starTop) << c.hopo << c.type;
        EXPECT_EQ(rep->Tail(), nullptr);
    }
}

TEST_F(GemTest, TailsAreCutIntoSectionsUpToTheHorizon) {
    Pool();
    float section = Temp().SectionLength();
    // Lengths are measured from the tail's start, which lies 2 units past the gem. Each pair is a
    // row number and the y expected for that row.
    struct Case {
        float length;
        std::vector<std::pair<int, float>> rowYs;
    } cases[] = {
        // Shorter than a section: a triangle from the tail start.
        {section * 0.5f, {{0, 0}, {29, 0}, {30, section * 0.5f}}},
        {section, {{0, 0}, {28, 0}, {29, 3}, {30, section}}},
        {section * 2.5f, {{27, 0}, {28, section * 0.5f}, {29, section * 1.5f + 3}, {30, section * 2.5f}}},
    };
    for (const Case &c : cases) {
        float spacing = mConfig->GemSpacing();
        // Adding 2 to the length makes up for the offset of the tail's start, so the visible strip
        // is exactly c.length long.
        Gem &g = Add(0b1, 0, (c.length + 2) / spacing);
        GemRep *rep = g.Reps()[0];
        // The arguments are the song time in ms, the far limit, the removal line, the whammy value
        // and the star blend.
        g.Poll(0, 200, -20, 0, 0);
        EXPECT_FLOAT_EQ(rep->TailStart(), 2);
        EXPECT_FLOAT_EQ(rep->TailEnd(), c.length + 2);
        std::vector<std::pair<float, float>> rows = Rows(rep);
        ASSERT_EQ(rows.size(), 31u);
        for (const auto &r : c.rowYs) EXPECT_NEAR(rows[r.first].first, r.second, 1e-4) << c.length << " row " << r.first;
        EXPECT_EQ(rows[30].second, 0) << "the tail ends in a point";
        EXPECT_EQ(rows[0].second, 1);
        // Colour from the material, alpha from the cross-section.
        EXPECT_FLOAT_EQ(rep->Tail()->Verts()[0].color.r, 0.5f);
        EXPECT_FLOAT_EQ(rep->Tail()->Verts()[2].color.a, 0.75f);
        // Gives the tail back before the next case. The pool starts with two, and this test adds
        // four gems with tails.
        g.KillDuration();
    }
    // The part behind the removal line is cut, and the tail reaches no farther than the horizon.
    Gem &g = Add(0b1, 0, 10000);
    g.Poll(0, 100, 30, 0, 0);
    EXPECT_FLOAT_EQ(g.Reps()[0]->TailStart(), 30);
    EXPECT_FLOAT_EQ(g.Reps()[0]->TailEnd(), 100);
}

TEST_F(GemTest, AHeldTailCarriesTheWhammyUpItsLength) {
    Pool();
    Gem &g = Add(0b1, 0, 2000);
    GemRep *rep = g.Reps()[0];
    g.Hit();
    // One poll with the bar pushed, then seven at rest: the push has travelled 14 units up.
    g.Poll(0, 120, -20, 0.1f, 0);
    for (int i = 0; i < 7; i++) g.Poll(0, 120, -20, 0, 0);
    std::vector<std::pair<float, float>> rows = Rows(rep);
    int bent = 0;
    for (size_t r = 0; r + 1 < rows.size(); r++) {
        float y = rows[r].first;
        // A push climbs 2 units a poll, so after seven polls it sits in the cell from y 14 up to
        // 16. A push of 0.1 narrows a row there to 0.7, and rows elsewhere keep their full width.
        float expected = (int)(y * 0.5f) == 7 ? 0.7f : 1.0f;
        // Row 29 is left out, as is row 30 by the loop's bound, since that one is the point with
        // width 0.
        if (r == rows.size() - 2) continue;
        EXPECT_NEAR(rows[r].second, expected, 1e-5) << "row " << r << " at " << y;
        if (expected != 1.0f) bent++;
    }
    // Rows lie farther apart than the 2 units of the bent cell, so they could all miss it, and the
    // loop would then pass without having tested a bend.
    EXPECT_GT(bent, 0);
    // The glow widens toward the widest row, a fifth of the way each poll.
    EXPECT_FLOAT_EQ(rep->GlowScale(), 1.0f);
    g.Poll(0, 120, -20, -0.5f, 0);
    EXPECT_FLOAT_EQ(rep->GlowScale(), 1 + 0.2f * 0.5f * 1.5f);
    EXPECT_FLOAT_EQ(rep->GlowLine().width, 0.5f * rep->GlowScale());
}

TEST_F(GemTest, HeldStarTailsBlendTowardTheStarColourAndTrailParticles) {
    Pool();
    Gem &g = Add(0b1, 0, 2000, false, GemRep::kTypeStar);
    GemRep *rep = g.Reps()[0];
    g.Hit();
    // The last argument, at 1, blends the tail fully to the star colour.
    g.Poll(0, 120, -20, 0, 1.0f);
    EXPECT_FLOAT_EQ(rep->Tail()->Verts()[0].color.g, 1);
    EXPECT_FLOAT_EQ(rep->Tail()->Verts()[0].color.b, 0);
    ASSERT_TRUE(rep->Particles());
    EXPECT_EQ(rep->Particles()->mEmitRate.x, 2);
    EXPECT_EQ(GroupOwner(rep->Particles()), rep->Group());
    g.KillDuration();
    EXPECT_EQ(rep->Particles(), nullptr);
}

TEST_F(GemTest, ThePoolHandsOutAndTakesBackWithoutAllocating) {
    Pool();
    EXPECT_EQ(mPool->FreeGems(), 4);
    EXPECT_EQ(mPool->FreeTails(), 2);
    RndMesh *tail = mPool->GetTail();
    EXPECT_EQ(tail->Verts().size(), 31 * 3);
    EXPECT_EQ(tail->Faces().size(), 30u * 2 * 2);
    // Vertices 0 to 2 form the first row and 3 to 5 the second. This second triangle joins vertex
    // 1 of the first row with 3 and 4 of the next, closing the quad that the first one opens.
    EXPECT_EQ(tail->Faces()[1], RndMesh::Face(3, 1, 4));
    // The tail is put in a group first, to show that returning it also takes it out of whatever
    // group it hangs in.
    mGems->AddObject(tail, nullptr);
    mPool->ReturnTail(tail);
    EXPECT_EQ(GroupOwner(tail), nullptr);
    mPool->ReturnTail(nullptr);
    EXPECT_EQ(mPool->FreeTails(), 2);
    // A window one representation and one tail short of the pool's fill.
    Gem &a = Add(0b00001, 100, 500);
    Add(0b00100, 200, 0, true);
    Add(0b01000, 300, 0, false, GemRep::kTypeStar);
    a.Hit();
    // Without a log the renderer has no text to collect, so its bookkeeping cannot add to the
    // allocations counted below.
    TheNullRnd.SetLog(nullptr);
    // Warm the multi-meshes' transform nodes; then a steady window allocates nothing.
    Temp().DrawShowing(RndDrawable::kDrawNormal);
#ifdef ORV_DEBUG
    long allocations = AllocationsOf([&] {
        for (int i = 0; i < 5; i++) {
            // Three gems hold three of the four representations and one of the two tails, so one
            // of each is left to take and return without making the pool grow.
            GemRep *g = mPool->GetGem();
            RndMesh *t = mPool->GetTail();
            mPool->ReturnTail(t);
            mPool->ReturnGem(g);
            for (Gem &gem : mList) gem.Poll(100 + i, 120, -20, 0.2f, 0.5f);
            Temp().DrawShowing(RndDrawable::kDrawNormal);
        }
    });
    EXPECT_EQ(allocations, 0);
#endif
    // The pool hands out last returned first. The three given back here lie above the one that was
    // free all along, so the next three taken must be among them.
    std::set<GemRep *> handed;
    for (Gem &gem : mList) {
        handed.insert(gem.Reps().begin(), gem.Reps().end());
        gem.RemoveRep(*mPool);
    }
    // The same representations come back out, none new.
    for (int i = 0; i < 3; i++) EXPECT_EQ(handed.count(mPool->GetGem()), 1u) << i;
}

TEST_F(GemTest, ADryPoolGrowsAndSaysSoOnce) {
    Pool();
    NoticeCatcher notices;
    // Four slots use up the four representations exactly, which is not yet a shortage. The next
    // gem needs two more and brings the first notice. The third needs more again without repeating
    // it, but finds both tails taken and brings the second.
    Add(0b1111, 100);
    EXPECT_TRUE(notices.Notices().empty());
    Add(0b11, 200, 100);
    Add(0b11, 300, 100);
    EXPECT_EQ(notices.Notices().size(), 2u);
    EXPECT_NE(notices.Notices()[0].find("init_gems 4"), std::string::npos) << notices.Notices()[0];
    EXPECT_NE(notices.Notices()[1].find("init_tails 2"), std::string::npos) << notices.Notices()[1];
    for (Gem &g : mList) g.RemoveRep(*mPool);
    // What was made on demand stays in the pool: 4 + 2 + 2 representations and 2 + 2 tails.
    EXPECT_EQ(mPool->FreeGems(), 8);
    EXPECT_EQ(mPool->FreeTails(), 4);
}

TEST_F(GemTest, TailStartsNeverFallBelowTwo) {
    Gem g(0b1, 10, 20, false);
    for (float offset : {0.0f, 1.0f, 2.0f}) {
        g.SetTailStart(offset);
        EXPECT_EQ(g.TailStart(), 2);
    }
    g.SetTailStart(5);
    EXPECT_EQ(g.TailStart(), 5);
    g.Reset();
    EXPECT_EQ(g.TailStart(), 2);
    EXPECT_TRUE(g.HasDuration());
    // Equal start and end mean no duration, so such a gem has no tail to draw.
    EXPECT_FALSE(Gem(0b1, 10, 10, false).HasDuration());
}

TEST_F(GemTest, EveryStarTurnsWithTheStarAnimation) {
    RndTransAnim *spin = Find<RndTransAnim>("star.tnm");
    Orv::Quat half;
    // A quarter turn about z, so the x axis ends on y and the y axis on -x. These are the two
    // matrix entries checked below.
    half.Set(Vector3(0, 0, 1), 3.14159265f / 2);
    spin->RotKeys().push_back(Key<Orv::Quat>(Orv::Quat(0, 0, 0, 1), 0));
    spin->RotKeys().push_back(Key<Orv::Quat>(half, 30));
    // The filter's range has to reach the last key, or frame 30 would not show the full turn.
    Find<RndAnimFilter>("star.filt")->SetProperty(Symbol("end"), DataNode(30));
    Pool();
    Find<RndMesh>("star.mesh")->LocalXfm().v.Set(1, 2, 3);
    Temp().SetStarFrame(30);
    for (const char *name : {"star.mesh", "star_base.mesh", "star2.mesh"}) {
        const Orv::Matrix3 &m = Find<RndMesh>(name)->LocalXfm().m;
        EXPECT_NEAR(m.x.y, 1, 1e-4) << name;
        EXPECT_NEAR(m.y.x, -1, 1e-4) << name;
    }
    // The rotation only: the star keeps its place.
    EXPECT_EQ(Find<RndMesh>("star.mesh")->LocalXfm().v, Vector3(1, 2, 3));
    // The miss star is not part of the animation and keeps its unturned matrix.
    EXPECT_NEAR(Find<RndMesh>("star_miss.mesh")->LocalXfm().m.x.x, 1, 1e-6);
}
