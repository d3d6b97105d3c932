/*
 * Steps RndParticleSys frame by frame and checks the particles it then holds: births, motion,
 * size, colour, death, saving and loading. A system takes a pool from SetPool and ranges from its
 * fields, and the first SetFrame emits nothing but fixes where the next step is measured from.
 * Sizes, colours and speeds are drawn at birth, so ranges are set before the step that emits;
 * several tests then set the emit rate to 0 to follow a single particle. New particles go to the
 * head of the list ActiveParticles returns. The record tests patch or build byte images by hand
 * and load them.
 */
#include "RndTestSupport.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Part.h"
#include "utl/Rand.h"

namespace {

class PartTest : public RndTest {
protected:
    // A system with a pool of `count` particles, emitting at `rate` a frame for `life` frames,
    // its first frame set.
    RndParticleSys *System(const char *name, int count, float rate, float life,
                           RndParticleSys::Type type = RndParticleSys::kBasicParticle) {
        RndParticleSys *p = Make<RndParticleSys>(name);
        p->SetPool(count, type, nullptr);
        p->mEmitRate.Set(rate, rate);
        p->mLife.Set(life, life);
        // Must come after the pool and ranges are set and before any step is measured. From here
        // SetFrame(1, 1) is a step of one frame and SetFrame(2, 1) a step of two, which doubles
        // what is emitted.
        p->SetFrame(0, 1);
        return p;
    }
    // Walks from the head, so the newest particle comes first. The pointers are the system's own
    // particles, not copies: a later step can move or free them, and deleting the system ends
    // them.
    static std::vector<RndParticle *> Live(RndParticleSys *p) {
        std::vector<RndParticle *> out;
        for (RndParticle *q = p->ActiveParticles(); q; q = q->next) out.push_back(q);
        return out;
    }
    // A rate divided by a phase of no length would turn up here as an infinity or a NaN, and
    // adding it at a later step would not bring the value back.
    static bool Finite(const RndParticle *p) {
        return std::isfinite(p->size) && std::isfinite(p->col.r) && std::isfinite(p->col.g) &&
               std::isfinite(p->col.b) && std::isfinite(p->col.a) && std::isfinite(p->pos.x) &&
               std::isfinite(p->pos.y) && std::isfinite(p->pos.z);
    }
};

// The fraction of a particle still owed is carried between steps: 0.5 after frame 1 gives nothing,
// 1.0 after frame 2 gives one and leaves 0. Six steps therefore give three particles and end with
// nothing owed.
TEST_F(PartTest, HalfAParticleAFrameEmitsOneEverySecondStep) {
    RndParticleSys *p = System("half.part", 10, 0.5f, 100);
    std::vector<int> counts;
    for (int f = 1; f <= 6; f++) {
        p->SetFrame((float)f, 1);
        counts.push_back(p->CalcActive());
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 2, 2, 3}));
    EXPECT_FLOAT_EQ(p->EmitCount(), 0);
    // Particles of one step share their birth frame.
    RndParticleSys *q = System("three.part", 10, 3, 100);
    // One step of two frames at a rate of 3 owes six particles. They are born at the frame the
    // step ends on, not spread over frames 1 and 2.
    q->SetFrame(2, 1);
    std::vector<RndParticle *> live = Live(q);
    ASSERT_EQ(live.size(), 6u);
    for (RndParticle *r : live) EXPECT_EQ(r->birthFrame, 2);
}

// At 4 a frame the counts run 4, 8, then 10, where 12 would be due: two find no room. With a life
// of 5 the pool frees places again while the loop runs, so the limit is met both while filling and
// while refilling.
TEST_F(PartTest, AnEmptyPoolDropsWhatIsOwed) {
    RndParticleSys *p = System("pool.part", 10, 4, 5);
    int most = 0;
    for (int f = 1; f <= 20; f++) {
        p->SetFrame((float)f, 1);
        int n = p->CalcActive();
        most = n > most ? n : most;
        EXPECT_LE(n, 10);
    }
    EXPECT_EQ(most, 10);
    // Full: the step's owed particles are dropped, not kept for later.
    EXPECT_EQ(p->EmitCount(), 0);
    // A new system's pool holds nothing, so it never emits.
    RndParticleSys *empty = Make<RndParticleSys>("empty.part");
    empty->SetFrame(0, 1);
    empty->SetFrame(10, 1);
    EXPECT_EQ(empty->CalcActive(), 0);
    EXPECT_EQ(empty->EmitCount(), 0);
    EXPECT_EQ(Send(empty, "(max_particles)").Int(), 0);
    EXPECT_EQ(Send(p, "(max_particles)").Int(), 10);
    // More than one particle is alive here, yet the answer is 1: the message tells whether there
    // are any, while CalcActive counts them.
    EXPECT_EQ(Send(p, "(active_particles)").Int(), 1);
}

TEST_F(PartTest, TheFirstFrameAndPreservingSystemsNeitherMoveNorEmit) {
    // Made without System, which would already have used up the first frame. Were frame 50 treated
    // as a step from 0, the pool would fill at once; instead it is just remembered, and the step
    // to 51 emits one particle.
    RndParticleSys *p = Make<RndParticleSys>("first.part");
    p->SetPool(10, RndParticleSys::kBasicParticle, nullptr);
    p->SetFrame(50, 1);
    EXPECT_EQ(p->CalcActive(), 0);
    EXPECT_EQ(p->LastFrame(), 50);
    p->SetFrame(51, 1);
    ASSERT_EQ(p->CalcActive(), 1);
    Vector3 at = p->ActiveParticles()->pos;
    p->SetPreserveParticles(true);
    p->SetFrame(60, 1);
    EXPECT_EQ(p->CalcActive(), 1);
    EXPECT_EQ(p->ActiveParticles()->pos, at);
    // The last frame follows along even while particles are preserved, so the nine frames skipped
    // here are not left over as a distance for a later step.
    EXPECT_EQ(p->LastFrame(), 60);
}

TEST_F(PartTest, SteppingBackMovesBackAndFreesTheUnborn) {
    RndParticleSys *p = System("back.part", 20, 1, 100);
    p->mSpeed.Set(2, 2);
    for (int f = 1; f <= 5; f++) p->SetFrame((float)f, 1);
    ASSERT_EQ(p->CalcActive(), 5);
    // A step of -2 frames. The particle born at 1 had reached y = 8 at frame 5 and goes back by 4
    // to y = 4; the one born at 2 goes from 6 to 2. The one born at 3 goes too, although its birth
    // frame equals the new frame.
    p->SetFrame(3, 1);
    std::vector<RndParticle *> live = Live(p);
    // Born at 1 and 2 stay; born at 3, 4, 5 go; nothing new.
    ASSERT_EQ(live.size(), 2u);
    for (RndParticle *r : live) {
        EXPECT_LT(r->birthFrame, 3);
        // Emitted along +y at two units a frame; moved forward to 5 and back to 3.
        EXPECT_NEAR(r->pos.y, 2 * (3 - r->birthFrame), 1e-4f);
    }
    // A life of 0 ends at the next step.
    RndParticleSys *brief = System("brief.part", 4, 1, 0);
    brief->SetFrame(1, 1);
    EXPECT_EQ(brief->CalcActive(), 1);
    // The count stays at 1 because one particle dies and another is born in the same step. The
    // birth frame of 2 shows that it is the new one.
    brief->SetFrame(2, 1);
    EXPECT_EQ(brief->CalcActive(), 1);
    EXPECT_EQ(brief->ActiveParticles()->birthFrame, 2);
}

TEST_F(PartTest, StagedParticlesGrowHoldAndShrink) {
    RndParticleSys *p = System("staged.part", 4, 1, 100, RndParticleSys::kStagedParticle);
    // Ratios are fractions of the life: with a life of 100 the particle grows until frame 25,
    // holds, and shrinks from frame 75. Both phases last 25 frames for a size of 2, so the rate is
    // 0.08 a frame. These must be set before the emitting step, since the rates are worked out at
    // birth.
    p->mGrowRatio = 0.25f;
    p->mShrinkRatio = 0.75f;
    p->mStartSize.Set(2, 2);
    // One particle, born at frame 0: emitted by the step from -1.
    p->SetFrame(-1, 1);
    // The system already stands at frame 0 from System, so it first steps back to -1, which emits
    // nothing. This step then gives the one particle birth frame 0, and frames in the table equal
    // its age.
    p->SetFrame(0, 1);
    p->mEmitRate.Set(0, 0);
    ASSERT_EQ(p->CalcActive(), 1);
    RndParticle *q = p->ActiveParticles();
    EXPECT_EQ(q->size, 0);
    std::vector<float> sizes(101);
    for (int f = 1; f <= 99; f++) {
        p->SetFrame((float)f, 1);
        sizes[f] = q->size;
    }
    // The frame a step ends on picks its phase. Frames 1 to 24 grow, 24 * 0.08 = 1.92, and frame
    // 25 already holds, so 2 is not reached. Frames 75 to 99 are 25 shrinking steps, 1.92 - 25 *
    // 0.08 = -0.08: the size is not clamped at 0. At frame 100 the particle is freed.
    const struct {
        int frame;
        float size;
    } table[] = {{1, 0.08f}, {24, 1.92f}, {25, 1.92f}, {74, 1.92f}, {75, 1.84f}, {99, -0.08f}};
    for (const auto &t : table) EXPECT_NEAR(sizes[t.frame], t.size, 1e-4f) << t.frame;
    p->SetFrame(100, 1);
    EXPECT_EQ(p->CalcActive(), 0);

    // With no shrinking, a delta of 1 is spread evenly from the grow end to death.
    RndParticleSys *even = System("even.part", 4, 1, 100, RndParticleSys::kStagedParticle);
    even->mGrowRatio = 0.25f;
    even->mDeltaSize.Set(1, 1);
    even->mStartSize.Set(2, 2);
    even->SetFrame(1, 1);
    even->mEmitRate.Set(0, 0);
    RndFancyParticle *r = static_cast<RndFancyParticle *>(even->ActiveParticles());
    // Growing takes 25 of the 100 frames, which leaves 75 for the delta of 1. With no shrink phase
    // the shrink frame falls on the death frame and its rate is 0 rather than a division by
    // nothing.
    EXPECT_FLOAT_EQ(r->sizeVel, 1.0f / 75);
    EXPECT_EQ(r->shrinkVel, 0);
    EXPECT_EQ(r->shrinkFrame, r->deathFrame);
    // Born at 1, the particle grows until frame 26: steps 2 to 25 add 24 * 0.08 = 1.92, and steps
    // 26 to 100 add 75 * 1 / 75 = 1.
    for (int f = 2; f <= 100; f++) even->SetFrame((float)f, 1);
    // 1.92 grown by the steps ending before the grow end, then 75 plateau steps of 1 / 75.
    EXPECT_NEAR(r->size, 2.92f, 1e-3f);
}

TEST_F(PartTest, StagedColoursPassTheMidColourAndStayInRange) {
    RndParticleSys *p = System("mid.part", 4, 1, 10, RndParticleSys::kStagedParticle);
    p->mStartColorLow = p->mStartColorHigh = Orv::Color(0, 0, 0, 1);
    p->mMidColorLow = p->mMidColorHigh = Orv::Color(1, 0.5f, 0, 1);
    p->mEndColorLow = p->mEndColorHigh = Orv::Color(0, 0, 1, 0);
    p->mMidColorRatio = 0.5f;
    // Born at 1 with a life of 10, the particle has its mid colour at frame 6 and its death at 11.
    // Red rises by 1 / 5 = 0.2 a frame and green by 0.5 / 5 = 0.1, so after four steps they stand
    // at 0.8 and 0.4.
    p->SetFrame(1, 1);
    p->mEmitRate.Set(0, 0);
    RndParticle *q = p->ActiveParticles();
    // Each step's rate is chosen by the frame it ends on: four steps towards the mid colour
    // (reached at frame 6), then five of the five frames to the end colour.
    for (int f = 2; f <= 5; f++) p->SetFrame((float)f, 1);
    EXPECT_NEAR(q->col.r, 0.8f, 1e-5f);
    EXPECT_NEAR(q->col.g, 0.4f, 1e-5f);
    // Five steps of -0.2 would take red from 0.8 to -0.2, and the clamp leaves it at 0. Blue gains
    // 5 * 0.2 = 1 and alpha loses 1 over the same steps.
    for (int f = 6; f <= 10; f++) p->SetFrame((float)f, 1);
    EXPECT_NEAR(q->col.r, 0, 1e-5f);
    EXPECT_NEAR(q->col.b, 1, 1e-5f);
    EXPECT_NEAR(q->col.a, 0, 1e-5f);

    // Past their ends staged colours clamp; basic ones run on.
    const struct {
        RndParticleSys::Type type;
        float red;
    } cases[] = {{RndParticleSys::kStagedParticle, 1}, {RndParticleSys::kBasicParticle, 1.85f}};
    for (const auto &c : cases) {
        RndParticleSys *s = System(MakeString("clamp%d.part", c.type), 4, 1, 10, c.type);
        s->mStartColorLow = s->mStartColorHigh = Orv::Color(0.5f, 0, 0, 1);
        s->mMidColorLow = s->mMidColorHigh = Orv::Color(0.5f, 0, 0, 1);
        s->mEndColorLow = s->mEndColorHigh = Orv::Color(2, 0, 0, 1);
        s->SetFrame(1, 1);
        s->mEmitRate.Set(0, 0);
        RndParticle *r = s->ActiveParticles();
        // One step of nine frames, ending a frame before death at 11. The basic particle spreads 2
        // - 0.5 over its whole life of 10, 0.15 a frame, so it gets to 0.5 + 9 * 0.15 = 1.85. The
        // staged one is held at 1.
        s->SetFrame(10, 1);
        EXPECT_NEAR(r->col.r, c.red, 1e-5f) << c.type;
    }
}

TEST_F(PartTest, PhasesOfNoLengthAreInstant) {
    // Life 0 with a grow ratio, the mid colour at death, the shrink starting where growing ends,
    // a wobble of no period.
    const struct {
        float life, grow, shrink, mid, period;
    } cases[] = {
        {0, 0.5f, 0.75f, 0.5f, 10}, {10, 0.25f, 0.75f, 1, 10}, {10, 0.5f, 0.5f, 0, 10}, {10, 0, 1, 0, 0},
        {0, 0, 1, 0, 0},
    };
    for (const auto &c : cases) {
        // Packs the case into one number for the failure message; the first case reads 0 + 50 +
        // 7.5 + 0.5 = 58.
        SCOPED_TRACE(c.life * 1000 + c.grow * 100 + c.shrink * 10 + c.mid);
        RndParticleSys *p = System("zero.part", 4, 1, c.life, RndParticleSys::kStagedParticle);
        p->mGrowRatio = c.grow;
        p->mShrinkRatio = c.shrink;
        p->mMidColorRatio = c.mid;
        p->mDeltaSize.Set(1, 1);
        // Without the wobble switched on, the period of 0 in the last two cases would not be put
        // to the test.
        p->mBubble = true;
        p->mBubblePeriod.Set(c.period, c.period);
        p->SetFrame(1, 1);
        RndFancyParticle *q = static_cast<RndFancyParticle *>(p->ActiveParticles());
        ASSERT_NE(q, nullptr);
        // Checked straight after birth, before a step uses the rates. The two lines cover the
        // divisions by the grow, shrink and plateau lengths, by both halves of the colour change
        // and by the wobble period.
        EXPECT_TRUE(std::isfinite(q->growVel) && std::isfinite(q->shrinkVel) && std::isfinite(q->sizeVel));
        EXPECT_TRUE(std::isfinite(q->colVel.r) && std::isfinite(q->midColVel.r) && std::isfinite(q->bubbleFreq));
        // Growing over no time starts the particle at its full size.
        if (c.life == 0 && c.grow != 0) {
            EXPECT_EQ(q->size, 1);
        }
        // The list is tested in the loop condition as well, since the rate is still 1 and
        // particles come and go while the frames run, above all with a life of 0.
        for (int f = 2; f < 12 && p->ActiveParticles(); f++) {
            p->SetFrame((float)f, 1);
            for (RndParticle *r = p->ActiveParticles(); r; r = r->next) EXPECT_TRUE(Finite(r)) << f;
        }
        // The next case makes a system of the same name.
        delete p;
    }
}

TEST_F(PartTest, ABouncePlaneTurnsParticlesMovingIntoIt) {
    RndParticleSys *p = System("bounce.part", 4, 0, 100);
    RndTransformable *plane = Make<RndTransformable>("floor");
    p->SetBounce(plane);
    // Particles taken straight from the pool skip emission, so the loop below fills in what a step
    // reads. The emit rate is 0, which keeps these three the only ones. The birth frame of -10
    // lies before the step, so none is freed as unborn.
    RndParticle *down = p->AllocParticle();
    RndParticle *up = p->AllocParticle();
    RndParticle *above = p->AllocParticle();
    for (RndParticle *q : {down, up, above}) {
        q->birthFrame = -10;
        q->deathFrame = 100;
        q->size = 1;
        q->sizeVel = 0;
        q->colVel = Orv::Color(0, 0, 0, 0);
    }
    down->pos.Set(0, 0, -1);
    down->vel.Set(0, 1, -2);
    up->pos.Set(0, 0, -1);
    up->vel.Set(0, 0, 3);
    above->pos.Set(0, 0, 5);
    above->vel.Set(0, 0, -1);
    // The new plane lies at the origin facing +z. The particle behind it and moving further in has
    // its z speed turned from -2 to 2 while y is kept; the one behind it but moving out is left
    // alone, so it is not turned back in; the one in front is not touched.
    p->SetFrame(1, 1);
    EXPECT_EQ(down->vel, Vector3(0, 1, 2));
    // The step still moves by the speed held before the bounce, -1 - 2 = -3. The turned speed
    // counts from the next step.
    EXPECT_EQ(down->pos, Vector3(0, 1, -3));
    EXPECT_EQ(up->vel, Vector3(0, 0, 3));
    EXPECT_EQ(above->vel, Vector3(0, 0, -1));
    // The force is added after the bounce.
    p->mForce.Set(0, 0, -0.5f);
    p->SetFrame(2, 1);
    EXPECT_EQ(above->vel, Vector3(0, 0, -1.5f));
}

TEST_F(PartTest, WobbleFollowsItsPhase) {
    RndParticleSys *p = System("wobble.part", 4, 1, 100);
    p->mBubble = true;
    p->mBubblePeriod.Set(20, 20);
    p->mBubbleSize.Set(0.5f, 0.5f);
    // With no speed of its own, the particle's whole movement is the wobble.
    p->mSpeed.Set(0, 0);
    p->SetFrame(1, 1);
    p->mEmitRate.Set(0, 0);
    RndParticle *q = p->ActiveParticles();
    // A full turn in radians over the period of 20 frames. The direction has the wobble size as
    // its length and stands at right angles to the emission along +y, hence its y of 0.
    EXPECT_FLOAT_EQ(q->bubbleFreq, 6.2831855f / 20);
    EXPECT_NEAR(Length(q->bubbleDir), 0.5f, 1e-5f);
    EXPECT_NEAR(q->bubbleDir.y, 0, 1e-6f);
    // The step to frame f moves by the wobble's rate there: it stays within its swing.
    Vector3 start = q->pos;
    for (int f = 2; f < 40; f++) {
        p->SetFrame((float)f, 1);
        // A swing of 0.5 to each side is 1.0 from end to end, the farthest a particle born at one
        // end can get. The extra 0.2 allows for moving in whole frames instead of along the curve.
        EXPECT_LE(Distance(q->pos, start), 1.0f + 0.2f) << f;
    }
}

TEST_F(PartTest, RelativeMotionCarriesParticlesByItsShare) {
    const struct {
        float factor;
        float x;
    } cases[] = {{0, 0}, {1, 10}, {0.5f, 5}};
    for (const auto &c : cases) {
        RndParticleSys *p = System("rel.part", 4, 1, 100);
        p->mSpeed.Set(0, 0);
        p->SetRelativeMotion(c.factor, nullptr);
        p->SetFrame(1, 1);
        p->mEmitRate.Set(0, 0);
        ASSERT_EQ(p->CalcActive(), 1);
        // The particle was born at the origin before this move of 10. A share of 0 leaves it at 0
        // in the world, 1 carries it the full 10, and 0.5 carries it 5.
        p->SetLocalXfm(Translation(10, 0, 0));
        p->Draw(RndDrawable::kDrawNormal);
        Vector3 world;
        // Positions are kept in particle space, so they mean nothing in the world until multiplied
        // by RelativeXfm.
        Multiply(p->ActiveParticles()->pos, p->RelativeXfm(), world);
        EXPECT_NEAR(world.x, c.x, 1e-4f) << c.factor;
        // New particles are born where the system is now, whatever the share.
        p->mEmitRate.Set(1, 1);
        p->SetFrame(2, 1);
        // The head of the list is now the particle born at frame 2. At a share of 0.5 particle
        // space itself has moved by 5, so its stored x must make up the other 5 to arrive at 10.
        Multiply(p->ActiveParticles()->pos, p->RelativeXfm(), world);
        EXPECT_NEAR(world.x, 10, 1e-4f) << c.factor;
        delete p;
    }
    // A half share of a quarter turn turns particle space by an eighth.
    RndParticleSys *p = System("turn.part", 4, 0, 100);
    p->SetRelativeMotion(0.5f, nullptr);
    Transform turn;
    turn.Reset();
    turn.m = Orv::Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1);
    p->SetLocalXfm(turn);
    p->Draw(RndDrawable::kDrawNormal);
    // The full turn takes the x axis to y, 90 degrees; half of it is 45 degrees or 0.785398
    // radians, so the x row is its cosine and sine.
    EXPECT_NEAR(p->RelativeXfm().m.x.x, std::cos(0.785398f), 1e-3f);
    EXPECT_NEAR(p->RelativeXfm().m.x.y, std::sin(0.785398f), 1e-3f);
}

// Runs one emission, then seeds again and repeats the same calls by hand. Moving, adding or
// dropping one draw in the emission shifts all later values and fails here.
TEST_F(PartTest, RandomDrawsComeInTheirOrder) {
    RndParticleSys *p = System("seeded.part", 4, 1, 0);
    p->mLife.Set(10, 20);
    p->mPosLow.Set(-1, -2, -3);
    p->mPosHigh.Set(1, 2, 3);
    p->mSpeed.Set(1, 2);
    p->mPitch.Set(0, 0.5f);
    p->mYaw.Set(-0.5f, 0.5f);
    p->mEmitRate.Set(1, 1.5f);
    p->mStartSize.Set(1, 3);
    p->mDeltaSize.Set(-1, 1);
    p->mStartColorLow = Orv::Color(0, 0, 0, 0);
    p->mEndColorLow = Orv::Color(0, 0, 0, 0);
    SeedRand(1234);
    p->SetFrame(1, 1);
    ASSERT_EQ(p->CalcActive(), 1);
    RndParticle *q = p->ActiveParticles();
    SeedRand(1234);
    // The rate comes first, once for the step. It lies between 1 and 1.5, so one particle is
    // emitted whatever is drawn, and a single set of draws has to be repeated.
    float rate = RandomFloat(1, 1.5f);
    EXPECT_GE(rate, 1);
    float life = RandomFloat(10, 20);
    // Separate declarators are evaluated from left to right, so x, y and z take their draws in
    // that order. As arguments of one call their order would be unspecified.
    float x = RandomFloat(-1, 1), y = RandomFloat(-2, 2), z = RandomFloat(-3, 3);
    float pitch = RandomFloat(0, 0.5f), yaw = RandomFloat(-0.5f, 0.5f);
    float speed = RandomFloat(1, 2);
    float col[4];
    // Each channel takes its own draw, so a start colour uses up four.
    for (float &c : col) c = RandomFloat(0, 1);
    float size = RandomFloat(1, 3);
    float delta = RandomFloat(-1, 1);
    float end[4];
    for (float &c : end) c = RandomFloat(0, 1);
    EXPECT_FLOAT_EQ(q->deathFrame, 1 + life);
    EXPECT_EQ(q->pos, Vector3(x, y, z));
    // Pitch lifts the direction from +y towards +z, and a positive yaw turns it towards -x. With
    // both at 0 the particle flies along +y.
    EXPECT_NEAR(q->vel.z, speed * std::sin(pitch), 0.01f);
    EXPECT_NEAR(q->vel.x, -speed * std::cos(pitch) * std::sin(yaw), 0.01f);
    EXPECT_EQ(q->col, Orv::Color(col[0], col[1], col[2], col[3]));
    EXPECT_FLOAT_EQ(q->size, size);
    // A delta below -size is cut to -size, so that a basic particle shrinks to 0 at death but not
    // past it. For a size of 1.2 and a delta of -2 the rate is -1.2 / life.
    EXPECT_FLOAT_EQ(q->sizeVel, (delta < -size ? -size : delta) / life);
    EXPECT_FLOAT_EQ(q->colVel.b, (end[2] - col[2]) / life);
    EXPECT_FLOAT_EQ(q->colVel.a, (end[3] - col[3]) / life);
}

TEST_F(PartTest, AMeshEmitsFromItsSurfaceAlongItsNormals) {
    // Two faces of a unit square at z = 2, normals up; a third vertex row tilts the second face.
    RndMesh *mesh = Make<RndMesh>("emit.mesh");
    RndMesh::VertVector &v = mesh->Verts();
    v.resize(5);
    const Vector3 pos[] = {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}, {9, 9, 9}};
    for (int i = 0; i < 5; i++) {
        v[i].pos = pos[i];
        // The fourth vertex points down, so across the second face the blended normal gets shorter
        // and can flip. The fifth vertex, at 9, belongs to no face and must not be emitted from.
        v[i].norm.Set(0, 0, i == 3 ? -1 : 1);
    }
    mesh->Faces() = {RndMesh::Face(0, 1, 2), RndMesh::Face(0, 2, 3)};
    RndParticleSys *p = System("mesh.part", 50, 50, 100);
    p->mSpeed.Set(2, 2);
    // The box and the angles are not used on a mesh.
    p->mPosLow.Set(-50, -50, -50);
    p->mPitch.Set(1, 1);
    Send(p, "(set_mesh emit.mesh)");
    EXPECT_EQ(p->Mesh(), mesh);
    // The mesh becomes the system's parent, which puts particles taken from its vertex positions
    // in the right space.
    EXPECT_EQ(p->TransParent(), mesh);
    SeedRand(99);
    p->SetFrame(1, 1);
    ASSERT_EQ(p->CalcActive(), 50);
    for (RndParticle *q : Live(p)) {
        EXPECT_NEAR(q->pos.z, 2, 1e-5f);
        EXPECT_TRUE(q->pos.x >= -1e-5f && q->pos.x <= 1 + 1e-5f && q->pos.y >= -1e-5f && q->pos.y <= 1 + 1e-5f)
            << q->pos.x << " " << q->pos.y;
        // A length of exactly the speed shows that the blended normal is normalised first. With
        // weights 0.4, 0.4 and 0.2 on the second face its own length would be 0.6.
        EXPECT_NEAR(Length(q->vel), 2, 1e-4f);
    }
    // The draws: the face by index, then two fractions folded into the triangle.
    SeedRand(7);
    RndParticleSys *one = System("one.part", 1, 1, 100);
    one->SetMesh(mesh);
    SeedRand(7);
    // Rate and life have equal bounds, but the system makes both calls, so they stay in the replay
    // to keep the later draws in line.
    float rate = RandomFloat(1, 1);
    float life = RandomFloat(100, 100);
    // The upper bound is not drawn: with two faces the result is 0 or 1 and can index the list.
    int face = RandomInt(0, 2);
    float a = RandomFloat(), b = RandomFloat();
    // Pairs past the diagonal lie outside the triangle and are mirrored back in. For example 0.7
    // and 0.6 become 0.3 and 0.4, which leaves 0.3 for the third corner.
    if (a + b > 1) {
        a = 1 - a;
        b = 1 - b;
    }
    (void)rate;
    (void)life;
    SeedRand(7);
    one->SetFrame(1, 1);
    ASSERT_EQ(one->CalcActive(), 1);
    const RndMesh::Face &f = mesh->Faces()[face];
    Vector3 want = pos[f.idx[0]] * a + pos[f.idx[1]] * b + pos[f.idx[2]] * (1 - a - b);
    EXPECT_TRUE(Near(one->ActiveParticles()->pos, want)) << face;

    // Saved by name; without faces the box emits again; cleared, the system is its own.
    RndParticleSys *back = RoundTrip(p, "back.part");
    EXPECT_EQ(back->Mesh(), mesh);
    mesh->Faces().clear();
    RndParticleSys *box = System("box.part", 5, 5, 100);
    box->SetMesh(mesh);
    box->mPosLow.Set(5, 5, 5);
    box->mPosHigh.Set(5, 5, 5);
    box->SetFrame(1, 1);
    EXPECT_EQ(box->ActiveParticles()->pos, Vector3(5, 5, 5));
    box->SetMesh(nullptr);
    EXPECT_EQ(box->TransParent(), nullptr);
}

TEST_F(PartTest, PreservedParticlesAreSavedAndLoaded) {
    RndParticleSys *p = System("keep.part", 8, 1, 100);
    p->mSpeed.Set(1, 1);
    for (int f = 1; f <= 5; f++) p->SetFrame((float)f, 1);
    p->SetPreserveParticles(true);
    std::vector<RndParticle *> live = Live(p);
    ASSERT_EQ(live.size(), 5u);
    MemStream s;
    p->Save(s);
    RndParticleSys *back = Make<RndParticleSys>("keep_back.part");
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    // Reaching the end shows that the particle list is the last thing in the record and was read
    // in full.
    EXPECT_TRUE(s.Eof());
    EXPECT_TRUE(back->PreserveParticles());
    EXPECT_EQ(back->MaxParticles(), 8);
    std::vector<RndParticle *> read = Live(back);
    ASSERT_EQ(read.size(), 5u);
    // Each one read goes to the head: the first saved ends up last.
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(read[i]->pos, live[4 - i]->pos);
        EXPECT_EQ(read[i]->col, live[4 - i]->col);
        EXPECT_EQ(read[i]->size, live[4 - i]->size);
    }
    // A preserving copy takes the particles, whatever the copy type.
    RndParticleSys *copy = Make<RndParticleSys>("keep_copy.part");
    copy->Copy(p, Orv::kCopyMerge);
    EXPECT_EQ(copy->CalcActive(), 5);
    // Copying reverses the order as loading does, so the oldest particle is at the head.
    EXPECT_EQ(copy->ActiveParticles()->pos, live[4]->pos);
    EXPECT_EQ(copy->mLife, Vector2(100, 100));

    // A record with more particles than its maximum reads them all and keeps what fits.
    Image im;
    MemStream head;
    RndParticleSys *small = System("small.part", 2, 0, 1);
    small->SetPreserveParticles(true);
    small->Save(head);
    int bytes = head.Tell();
    // The small system preserves but holds nothing, so its record ends in a four-byte count of 0.
    // That count is cut off and replaced by a count of 3 with three particles of eight floats
    // each: position, colour and size.
    std::string rec(bytes - 4, '\0');
    head.Seek(0, BinStream::kSeekBegin);
    head.Read(&rec[0], (int)rec.size());
    for (char c : rec) im.Byte((unsigned char)c);
    im.Int(3);
    for (int i = 0; i < 3; i++) im.Floats({(float)i, 0, 0, 1, 1, 1, 1, 2});
    RndParticleSys *over = Make<RndParticleSys>("over.part");
    over->Load(im.Stream());
    EXPECT_TRUE(im.AllRead());
    EXPECT_EQ(over->CalcActive(), 2);
    // Particles 0 and 1 fill the pool of two, with the later one at the head. The third is read
    // past and dropped.
    EXPECT_EQ(over->ActiveParticles()->pos.x, 1);
}

// The fields of a record after the four parts, for revision `rev`, as each revision lays them out.
void Fields(Image &im, int rev, int max, unsigned char relative) {
    // The first pair is the life, which the test reads back. The conditions below follow the order
    // of the record, so their sequence matters as much as their ranges.
    im.Floats({5, 5, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 2, 2, 1, 1});
    if (rev >= 16) im.Floats({0, 0});
    for (int i = 0; i < 4; i++) im.Floats({1, 1, 1, 1});
    // The bounce went through four forms: a name, a flag with a plane, a flag with a point and a
    // normal, and an integer flag with a plane. The plane (0, 0, 2, -4) holds where 2z = 4, so at
    // z = 2, the same place as the point form gives.
    if (rev >= 26) im.Str("");
    else if (rev >= 12) im.Byte(1).Floats({0, 0, 2, -4});
    else if (rev >= 2) im.Byte(1).Floats({0, 0, 2}).Floats({0, 0, 2});
    else im.Int(1).Floats({0, 0, 1, 0});
    im.Floats({0, 0, -1}).Str("");
    if (rev == 24) im.Str("");
    // From 18 on the record carries the type, 1 for staged, and the values that go with it.
    // Revisions 13 to 17 write nothing here.
    if (rev >= 18) im.Int(1).Floats({0.25f, 0.75f, 0.5f, 1, 1, 1, 1, 1, 1, 1, 1});
    else if (rev < 13) im.Int(0);
    im.Int(max);
    if (rev >= 3 && rev <= 12) im.Int(0);
    if (rev >= 4) im.Floats({10, 10, 1, 1}).Byte(0);
    if (rev >= 5 && rev <= 14) im.Byte(1);
    if (rev >= 6 && rev <= 16) im.Str("");
    if (rev == 8) im.Byte(0);
    if (rev == 13) im.Int(0);
    // The share was a byte before it became a float, and is absent before 13, where it loads as 0.
    if (rev >= 20) im.Float(relative ? 1.0f : 0.0f);
    else if (rev >= 13) im.Byte(relative);
    if (rev >= 27) im.Str("");
    if (rev >= 19) im.Str("");
    if (rev == 21) im.Int(0);
    if (rev >= 11) im.Byte(0);
}

TEST_F(PartTest, RecordsOfEveryRevisionLoad) {
    // The parts of a new system, cut from its record.
    RndParticleSys *plain = Make<RndParticleSys>("plain.part");
    MemStream saved;
    plain->Save(saved);
    std::string parts(saved.Tell(), '\0');
    saved.Seek(0, BinStream::kSeekBegin);
    saved.Read(&parts[0], (int)parts.size());
    // After the revision and the object part: the animatable (12 bytes), transformable and
    // drawable parts, up to the life.
    MemStream probe;
    plain->RndTransformable::Save(probe);
    plain->RndDrawable::Save(probe);
    // The first 13 bytes are the four-byte revision and an object part of nine bytes. The probe
    // measures the transformable and drawable parts so that the cut ends just before the life.
    std::string base = parts.substr(13, 12 + probe.Tell());
    for (int rev = 0; rev <= 27; rev++) {
        SCOPED_TRACE(rev);
        Image im;
        im.Int(rev);
        if (rev >= 23) im.ObjectPart();
        if (rev >= 1)
            for (char c : base) im.Byte((unsigned char)c);
        Fields(im, rev, 6, 1);
        RndParticleSys *p = Make<RndParticleSys>(MakeString("r%d.part", rev));
        p->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(p->MaxParticles(), 6);
        EXPECT_EQ(p->mLife, Vector2(5, 5));
        EXPECT_EQ(p->GetType(), rev >= 18 ? RndParticleSys::kStagedParticle : RndParticleSys::kBasicParticle);
        EXPECT_EQ(p->RelativeMotion(), rev >= 13 ? 1 : 0);
        // Revisions 2 to 25 held the bounce plane itself: a transformable is made for it.
        if (rev >= 2 && rev <= 25) {
            ASSERT_NE(p->Bounce(), nullptr);
            EXPECT_STREQ(p->Bounce()->Name(), MakeString("r%d_bounce.trans", rev));
            EXPECT_EQ(p->Bounce()->WorldXfm().v, Vector3(0, 0, 2));
            // The z row keeps the stored normal's length of 2; it is not normalised. Revisions 0
            // and 1 carry a plane too, but it is read and dropped.
            EXPECT_EQ(p->Bounce()->WorldXfm().m.z, Vector3(0, 0, 2));
        } else {
            EXPECT_EQ(p->Bounce(), nullptr);
        }
    }
    NoticeCatcher notices;
    Image newer;
    // One past the newest revision. The image holds nothing else, so the load has to stop at the
    // revision.
    newer.Int(28);
    plain->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new ParticleSys"});
}

TEST_F(PartTest, ANegativeOrHugeMaximumIsRefused) {
    RndParticleSys *plain = Make<RndParticleSys>("plain.part");
    plain->SetPool(3, RndParticleSys::kBasicParticle, nullptr);
    MemStream saved;
    plain->Save(saved);
    std::string rec(saved.Tell(), '\0');
    saved.Seek(0, BinStream::kSeekBegin);
    saved.Read(&rec[0], (int)rec.size());
    // The maximum, then the wobble ranges and flag, the relative motion and parent (the system
    // itself, by name), the mesh's empty name and the preserve flag.
    size_t at = rec.size() - (4 + 16 + 1 + 4 + 4 + strlen("plain.part") + 4 + 1);
    for (int max : {-1, RndParticleSys::kMaxParticles + 1, 0x7fffffff}) {
        std::string bad = rec;
        memcpy(&bad[at], &max, 4);
        MemStream s;
        s.Write(bad.data(), (int)bad.size());
        s.Seek(0, BinStream::kSeekBegin);
        NoticeCatcher notices;
        plain->Load(s);
        // A refused maximum does not end the load: the rest is read to the end, and the old pool
        // of 3 stays.
        EXPECT_TRUE(s.Eof());
        EXPECT_EQ(plain->MaxParticles(), 3) << max;
        EXPECT_EQ(notices.Notices(), std::vector<std::string>{MakeString("main/plain.part: %d particles refused", max)});
    }
}

TEST_F(PartTest, MessagesSetTheRanges) {
    RndParticleSys *p = Make<RndParticleSys>("msg.part");
    Send(p, "(set_start_color_int 255 65280 0.5 0.25)");
    // The lowest byte is red and the next green: 255 is full red, 65280 is 255 * 256 and so full
    // green. The last two numbers are the alphas.
    EXPECT_EQ(p->mStartColorLow, Orv::Color(1, 0, 0, 0.5f));
    EXPECT_EQ(p->mStartColorHigh, Orv::Color(0, 1, 0, 0.25f));
    Send(p, "(set_end_color (0.1 0.2 0.3 0.4) (1 1 1 1))");
    EXPECT_EQ(p->mEndColorLow, Orv::Color(0.1f, 0.2f, 0.3f, 0.4f));
    Send(p, "(set_emit_rate 1 3)");
    EXPECT_EQ(Send(p, "(hi_emit_rate)").Float(), 3);
    // Adds to both ends and stops at 0: (1, 3) becomes (-1, 1) and then (0, 1). The answer turns
    // to 1 when the high end reaches 0 as well, as the next call shows.
    EXPECT_EQ(Send(p, "(add_emit_rate -2)").Int(), 0);
    EXPECT_EQ(p->mEmitRate, Vector2(0, 1));
    EXPECT_EQ(Send(p, "(add_emit_rate -1)").Int(), 1);
    EXPECT_EQ(p->mEmitRate, Vector2(0, 0));
    Send(p, "(set_pos 1 2 3 4 5 6)");
    EXPECT_EQ(p->mPosHigh, Vector3(4, 5, 6));
    Send(p, "(set_life 3 4)");
    Send(p, "(set_speed 5 6)");
    Send(p, "(set_start_size 7 8)");
    EXPECT_EQ(p->mLife, Vector2(3, 4));
    EXPECT_EQ(p->mSpeed, Vector2(5, 6));
    EXPECT_EQ(p->mStartSize, Vector2(7, 8));
    // The animation ends with the longest life in the range.
    EXPECT_EQ(p->EndFrame(), 4);
    RndMat *mat = Make<RndMat>("part.mat");
    Send(p, "(set_mat part.mat)");
    EXPECT_EQ(p->Mat(), mat);
    RndTransformable *t = Make<RndTransformable>("parent");
    Send(p, "(set_relative_parent parent)");
    EXPECT_EQ(p->RelativeParent(), t);
    delete t;
    // A deleted parent is not left behind as a dangling pointer: the system becomes its own parent
    // again.
    EXPECT_EQ(p->RelativeParent(), p);
}

TEST_F(PartTest, TheNullRenderersFormLogsItsLiveCount) {
    RndParticleSys *p = dynamic_cast<RndParticleSys *>(Orv::Object::NewObject(Symbol("ParticleSys")));
    ASSERT_NE(dynamic_cast<NullParticleSys *>(p), nullptr);
    p->SetName("fountain", Main());
    p->SetPool(5, RndParticleSys::kBasicParticle, nullptr);
    p->SetFrame(0, 1);
    p->SetFrame(3, 1);
    // Empties the log, so that the line below comes from this draw alone. A step of three frames
    // at the default rate of one gave the three particles it reports.
    TakeLog();
    p->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"particles \"fountain\" 3"});
}

TEST_F(PartTest, AGroupPassesItsFrameOnAndTheRateIsKept) {
    RndParticleSys *p = System("grouped.part", 20, 1, 100);
    RndGroup *g = Make<RndGroup>("fx.grp");
    g->AddObject(p, nullptr);
    g->SetFrame(4, 1);
    EXPECT_FLOAT_EQ(p->Frame(), 4);
    // The group's frame arrives as a step of four from the frame 0 set in System, at one particle
    // a frame.
    EXPECT_EQ(p->CalcActive(), 4);
    // The animatable part of the record is the animatable's own: its rate comes back.
    ASSERT_TRUE(p->SetRate(RndAnimatable::k30_fps_ui));
    RndParticleSys *back = RoundTrip(p, "grouped.back");
    EXPECT_EQ(back->Rate(), RndAnimatable::k30_fps_ui);
    EXPECT_FLOAT_EQ(back->Frame(), 4);
}

}
