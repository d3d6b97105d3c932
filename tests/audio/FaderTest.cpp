/*
 * Tests levels in decibels that can be set or faded over time, and the groups that sum them. The
 * link runs both ways: a group lists its faders and a fader lists its client groups, so a change
 * can mark the groups dirty and deleting either side unhooks it from the other. A fade is a task
 * in the static list FaderTask::sTasks, and it moves its fader only when the clock has advanced
 * and PollAll runs. A finished or cancelled task stays in that list until a poll frees it.
 */
#include "SynthTestSupport.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "audio/FaderGroup.h"

namespace {

class FaderTest : public SynthTest {
protected:
    // Polls the fade tasks once a frame for `ms`, collecting the values the fader took.
    std::vector<float> RunFrames(Fader &f, double ms) {
        std::vector<float> seen;
        // The time is tested before each step, so a part of a frame counts as a whole one: 20 ms
        // runs two frames. The clock must advance before the poll, or the fade would see no time
        // pass.
        for (double t = 0; t < ms; t += 1000.0 / 60.0) {
            AdvanceFrame();
            FaderTask::PollAll();
            seen.push_back(f.GetVal());
        }
        return seen;
    }
};

TEST_F(FaderTest, GroupsSumTheirFadersInDb) {
    Fader master, music;
    master.SetVal(-6);
    music.SetVal(-3.5f);
    FaderGroup empty(nullptr);
    EXPECT_EQ(empty.GetVal(), 0.0f);

    FaderGroup g(nullptr);
    g.Add(&master);
    g.AddLocal(Symbol("_default"))->SetVal(-1);
    g.Add(&music);
    // -6 - 1 - 3.5 = -10.5; with music at 0 the sum below is -6 - 1 + 0 = -7.
    EXPECT_FLOAT_EQ(g.GetVal(), -10.5f);

    // A change reaches the group only as its dirty mark; the user clears it.
    g.ClearDirty();
    music.SetVal(0);
    EXPECT_TRUE(g.Dirty());
    EXPECT_FLOAT_EQ(g.GetVal(), -7.0f);
}

TEST_F(FaderTest, MembersAreUniqueAndLocalNamesFindTheirFader) {
    Fader shared;
    FaderGroup g(nullptr);
    g.Add(&shared);
    // Adding a member again must change neither list, or its level would count twice in the sum.
    g.Add(&shared);
    EXPECT_EQ(g.Faders().size(), 1);
    EXPECT_EQ(shared.Clients().size(), 1u);

    Fader *mute = g.AddLocal(Symbol("mute"));
    g.ClearDirty();
    EXPECT_EQ(g.AddLocal(Symbol("mute")), mute);
    EXPECT_FALSE(g.Dirty()) << "a second AddLocal of a name adds nothing";
    EXPECT_EQ(g.FindLocal(Symbol("mute"), false), mute);
    EXPECT_EQ(g.FindLocal(Symbol(), false), nullptr) << "the shared fader has no local name";
    EXPECT_EQ(g.FindLocal(Symbol("focus"), false), nullptr);
    EXPECT_FAILS_WITH(g.FindLocal(Symbol("focus"), true), "bad local fader: focus");
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(g.AddLocal(Symbol()), "!name.Null()");
#endif
}

TEST_F(FaderTest, GroupsOwnTheirLocalFadersOnly) {
    // On the heap because the test deletes it while a group still holds it.
    Fader *shared = new Fader;
    FaderGroup keeper(nullptr);
    keeper.Add(shared);
    {
        FaderGroup g(nullptr);
        g.Add(shared);
        g.AddLocal(Symbol("_default"));
        EXPECT_EQ(shared->Clients().size(), 2u);
    }
    EXPECT_EQ(shared->Clients().size(), 1u) << "the deleted group let go of the shared fader";

    // A shared fader that goes leaves every group's list, without marking it.
    keeper.AddLocal(Symbol("_default"))->SetVal(-2);
    keeper.ClearDirty();
    delete shared;
    EXPECT_EQ(keeper.Faders().size(), 1);
    EXPECT_FALSE(keeper.Dirty());
    // The shared fader stood at its initial 0 dB, so the sum is the local fader's -2 with or
    // without it.
    EXPECT_EQ(keeper.GetVal(), -2.0f);
}

TEST_F(FaderTest, FadeRunsOnTheLineAndEndsExactlyOnItsTarget) {
    Fader f;
    f.SetVal(-20);
    f.DoFade(-4, 500);
    EXPECT_EQ(f.GetVal(), -20.0f) << "nothing moves before the first poll";
    // The 100 ms beyond the fade's end show that the value holds once it has reached the target.
    std::vector<float> seen = RunFrames(f, 600);
    ASSERT_FALSE(seen.empty());
    float last = -20;
    for (float v : seen) {
        EXPECT_GE(v, last) << "a rising fade never falls back";
        EXPECT_LE(v, -4.0f) << "and never goes beyond its target";
        last = v;
    }
    // Half-way through (frame 15 is at 250 ms) it is half-way up the line.
    EXPECT_NEAR(seen[14], -12.0f, 0.01f);
    EXPECT_EQ(seen.back(), -4.0f);
    EXPECT_FALSE(f.Fading());
    FaderTask::PollAll();
    EXPECT_TRUE(FaderTask::sTasks.empty()) << "the done task is freed by the next poll";
}

TEST_F(FaderTest, ZeroLengthFadeLandsAtTheNextPoll) {
    Fader f;
    f.DoFade(-96, 0);
    // Even a fade of no length goes through a task, so DoFade itself leaves the initial 0 dB in
    // place.
    EXPECT_EQ(f.GetVal(), 0.0f);
    AdvanceFrame();
    FaderTask::PollAll();
    EXPECT_EQ(f.GetVal(), -96.0f);
}

TEST_F(FaderTest, SetDuringAFadeStopsIt) {
    Fader f;
    FaderGroup g(nullptr);
    g.Add(&f);
    f.DoFade(-30, 1000);
    // A fifth of the way from 0 to -30 is about -6, well inside the bounds checked below.
    RunFrames(f, 200);
    float reached = f.GetVal();
    EXPECT_LT(reached, -1.0f);
    EXPECT_GT(reached, -30.0f);

    f.SetVal(-3);
    EXPECT_FALSE(f.Fading());
    EXPECT_EQ(FaderTask::sTasks.size(), 1u);
    // Longer than the 800 ms the cancelled fade had left, so any later move by it would show.
    RunFrames(f, 1000);
    EXPECT_EQ(f.GetVal(), -3.0f) << "the cancelled fade moves nothing";
    EXPECT_TRUE(FaderTask::sTasks.empty());

    // A new fade starts from wherever the fader is, and the fade reaches the group each frame.
    f.DoFade(-13, 100);
    // Cleared after DoFade, so the mark found below can only come from the fade's own steps.
    g.ClearDirty();
    RunFrames(f, 50);
    EXPECT_TRUE(g.Dirty());
    // The fade falls 10 dB in 100 ms, about 1.67 dB a frame. Three frames take -3 to -8, and the
    // tolerance is less than one frame's step.
    EXPECT_NEAR(f.GetVal(), -8.0f, 0.9f);
    f.CancelFade();
    float left = f.GetVal();
    RunFrames(f, 100);
    EXPECT_EQ(f.GetVal(), left);
}

TEST_F(FaderTest, AFaderDeletedMidFadeLeavesADoneTask) {
    Fader *f = new Fader;
    f->DoFade(-10, 1000);
    AdvanceFrame();
    FaderTask::PollAll();
    // The task outlives its fader here; the next poll must drop it without touching the deleted
    // object.
    delete f;
    AdvanceFrame();
    FaderTask::PollAll();
    EXPECT_TRUE(FaderTask::sTasks.empty());
#ifdef ORV_DEBUG
    Fader g;
    // Zero is a valid duration, a negative one is not; the assertion is expected in debug builds
    // only.
    EXPECT_FAILS_WITH(g.DoFade(-10, -1), "duration >= 0.0f");
#endif
}

TEST_F(FaderTest, ScriptsSetAndFadeAFaderByName) {
    Orv::Object::RegisterFactory(Fader::StaticClassName(), Fader::NewObject);
    Fader *f = dynamic_cast<Fader *>(Orv::Object::NewObject(Symbol("SynFader")));
    ASSERT_TRUE(f);
    // Scripts reach the fader through this name in the main directory.
    f->SetName("music_fader", ObjectDir::sMainDir);
    EXPECT_EQ(Printed(Run("{music_fader set_val -6}")), "0");
    EXPECT_EQ(f->GetVal(), -6.0f);
    EXPECT_EQ(Printed(Run("{music_fader fade -12 100}")), "0");
    EXPECT_TRUE(f->Fading());
    // Eight frames are about 133 ms, enough to finish the 100 ms fade.
    for (int i = 0; i < 8; i++) {
        AdvanceFrame();
        FaderTask::PollAll();
    }
    EXPECT_EQ(f->GetVal(), -12.0f);
    EXPECT_EQ(Printed(Run("{music_fader class_name}"), false), "SynFader") << "the base object answers the rest";

    NoticeCatcher notices;
    f->SetType(Symbol("loud"));
    f->SetType(Symbol("quiet"));
    // The fader stood at -12, so the -20 comes with the type quiet. The unknown type loud raises
    // only a notice.
    EXPECT_EQ(Printed(Run("{music_fader get volume}")), "-20");
#ifdef ORV_DEBUG
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("SynFader:main/music_fader couldn't find type loud"), std::string::npos)
        << notices.Notices()[0];
#endif
}

}
