/*
 * Checks how animatables are played over time by AnimTask, and how their settings are read from
 * messages and records. A task is made by the animate message, by the native Animate or directly;
 * the tests then move one of the four clocks, poll TheTaskMgr, and read the frames and blends that
 * TestAnim logged. TheTaskMgr is shared, so its clocks carry over from step to step and a task
 * counts from the time at which it was started. Tasks on one target know of each other, which is
 * what blending and waiting rest on, and deleting an animatable ends the tasks that play it.
 */
#include "RndTestSupport.h"
#include "render/AnimFilter.h"
#include "render/Group.h"
#include "support/Failure.h"

namespace {

class AnimTest : public RndTest {
protected:
    // Rate 0, the default, plays 30 frames a second, which most of the expected numbers in these
    // tests build on.
    TestAnim *Anim(const char *name, float start, float end, int rate = 0) {
        TestAnim *a = Make<TestAnim>(name);
        a->mStart = start;
        a->mEnd = end;
        a->SetRate(rate);
        return a;
    }
    // Sets one clock and polls the tasks, as a frame does.
    static void At(Task::Units units, float time) {
        // Seconds and beats are set by one call, so the clock that should stand still is passed
        // its current value.
        switch (units) {
        case Task::kTaskSeconds:
            TheTaskMgr.SetSecondsBeat(time, TheTaskMgr.Beat());
            break;
        case Task::kTaskBeats:
            TheTaskMgr.SetSecondsBeat(TheTaskMgr.Seconds(), time);
            break;
        case Task::kTaskUISeconds:
            TheTaskMgr.SetUISeconds(time);
            break;
        default:
            TheTaskMgr.SetTutorialSeconds(time);
            break;
        }
        TheTaskMgr.Poll();
    }
};

TEST_F(AnimTest, TasksPlayTheirRangeOnEachClock) {
    struct Poll {
        float t;
        float frame;
        bool alive;
    };
    struct Case {
        const char *name;
        Task::Units units;
        float start, end, perUnit;
        bool loop;
        std::vector<Poll> polls;
    };
    // A task plays start + time * perUnit, towards lower frames if the end is below the start.
    // Looping over 10 to 20, time 1 gives 10 + 30 = 40, which wraps to 10. Backwards from 20 to
    // 10, 11/30 of a second is 11 frames, so 9, which wraps to 19. A task that does not loop is
    // still alive exactly at its end and goes at the first poll beyond it.
    const Case cases[] = {
        {"seconds, clamped and ending past the end", Task::kTaskSeconds, 0, 30, 30, false,
         {{0, 0, true}, {0.5f, 15, true}, {1, 30, true}, {1.1f, 30, false}}},
        {"beats, backwards", Task::kTaskBeats, 30, 0, 30, false,
         {{0, 30, true}, {0.5f, 15, true}, {1, 0, true}, {1.5f, 0, false}}},
        {"UI seconds, looping", Task::kTaskUISeconds, 10, 20, 30, true,
         {{0.5f, 15, true}, {1, 10, true}, {40, 10, true}}},
        {"tutorial seconds, looping backwards", Task::kTaskTutorialSeconds, 20, 10, 30, true,
         {{11.0f / 30, 19, true}}},
        {"a loop over no range", Task::kTaskSeconds, 7, 7, 30, true, {{0, 7, true}, {3, 7, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has moved its clock, and a task started then would begin at that time.
        for (int u = 0; u < Task::kNumTaskUnits; u++) At((Task::Units)u, 0);
        // Its own range is empty, so the frames can only come from the range given to the task.
        TestAnim *a = Anim("a", 0, 0);
        AnimTask *task = new AnimTask(a, c.start, c.end, c.perUnit, c.loop, 0);
        task->Start(0, c.units);
        for (const Poll &p : c.polls) {
            At(c.units, p.t);
            EXPECT_NEAR(a->LastFrame(), p.frame, 1e-4) << "t " << p.t;
            EXPECT_EQ(TheTaskMgr.NumTasks(), p.alive ? 1 : 0) << "t " << p.t;
        }
        // Looping tasks do not end by themselves; losing their animatable ends them.
        delete a;
        EXPECT_EQ(TheTaskMgr.NumTasks(), 0);
    }
}

TEST_F(AnimTest, AnimateKeywords) {
    struct Case {
        const char *msg;
        float min, max, scale, offset;
        bool loop;
        float blend;
        const char *notice;
    };
    // An animatable at frame 12 over 0 to 60, at 480 frames a beat.
    const Case cases[] = {
        {"(animate)", 0, 60, 480, 0, false, 0, nullptr},
        {"(animate (range 5 10))", 5, 10, 480, 5, false, 0, nullptr},
        {"(animate (loop 10 5))", 5, 10, -480, 10, true, 0, nullptr},
        {"(animate (dest 50))", 12, 50, 480, 12, false, 0, nullptr},
        {"(animate (dest 50) (range 0 10))", 12, 50, 480, 12, false, 0, nullptr},
        {"(animate (range 0 10) (loop 20 30))", 20, 30, 480, 20, true, 0, nullptr},
        {"(animate (period 2))", 0, 60, 30, 0, false, 0, nullptr},
        {"(animate (range 60 0) (period 4))", 0, 60, -15, 60, false, 0, nullptr},
        {"(animate (blend 2))", 0, 60, 480, 0, false, 2, nullptr},
        {"(animate (period 0))", 0, 60, 480, 0, false, 0, "main/a: animate with (period 0), played at its own rate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.msg);
        NoticeCatcher notices;
        TestAnim *a = Anim("a", 0, 60, RndAnimatable::k480_fpb);
        // Has to come before the message, since dest plays from the frame the animatable is at.
        a->SetFrame(12, 1);
        DataNode r = Send(a, c.msg);
        // The message replies with the task it made.
        AnimTask *task = dynamic_cast<AnimTask *>(r.GetObj());
        ASSERT_TRUE(task);
        EXPECT_EQ(task->Min(), c.min);
        EXPECT_EQ(task->Max(), c.max);
        EXPECT_EQ(task->Scale(), c.scale);
        EXPECT_EQ(task->Offset(), c.offset);
        EXPECT_EQ(task->Looping(), c.loop);
        EXPECT_EQ(task->BlendPeriod(), c.blend);
        // The animatable is told once that a task has started on it.
        EXPECT_EQ(a->mStarted, 1);
        if (c.notice) {
            ASSERT_EQ(notices.Notices().size(), 1u);
            EXPECT_EQ(notices.Notices()[0], c.notice);
        } else {
            EXPECT_TRUE(notices.Notices().empty());
        }
        delete a;
    }
}

TEST_F(AnimTest, AnimateClockDelayAndName) {
    for (int u = 0; u < Task::kNumTaskUnits; u++) At((Task::Units)u, 5);
    TestAnim *a = Anim("a", 0, 30);
    // Units 2 is the UI clock. With that clock at 5, a delay of 1 puts the start at 6, so at 6.5
    // half a second has been played: 15 frames. The name makes the task findable in the main
    // directory.
    Send(a, "(animate (units 2) (delay 1) (name later))");
    ASSERT_TRUE(Main()->Find<AnimTask>("later"));
    At(Task::kTaskSeconds, 7);
    At(Task::kTaskUISeconds, 5.5f);
    EXPECT_TRUE(a->mSets.empty()) << "not before its delay, and not on the seconds";
    At(Task::kTaskUISeconds, 6.5f);
    EXPECT_EQ(a->LastFrame(), 15);

    NoticeCatcher notices;
    TestAnim *b = Anim("b", 0, 30);
    // An unknown clock falls back to the one of the animatable's own rate, here seconds. The
    // seconds stand at 7, so at 8 the task has played 30 frames.
    Send(b, "(animate (units 9))");
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "main/b: no clock 9, playing on its own");
    At(Task::kTaskSeconds, 8);
    EXPECT_EQ(b->LastFrame(), 30) << "on the seconds, from 7";
    delete a;
    delete b;
}

TEST_F(AnimTest, NativeAnimateRanges) {
    NoticeCatcher notices;
    TestAnim *a = Anim("a", 0, 90);
    // With period 0 the scale is the standard rate of the chosen clock, not the animatable's own:
    // 480 on beats although its rate is 0. With a period it is range / period, so 60 / 3 = 20.
    const struct {
        Task::Units units;
        float period;
        float scale;
    } cases[] = {
        {Task::kTaskSeconds, 0, 30}, {Task::kTaskBeats, 0, 480}, {Task::kTaskUISeconds, 0, 30},
        {Task::kTaskSeconds, 3, 20}, {Task::kTaskTutorialSeconds, 0, 30},
    };
    for (const auto &c : cases) {
        AnimTask *task = a->Animate(0, 60, c.units, c.period, 0);
        EXPECT_EQ(task->Scale(), c.scale) << c.units << " " << c.period;
        EXPECT_FALSE(task->Looping());
        // Removed so that the next Animate does not find an earlier task on the same target.
        delete task;
    }
    // The tutorial clock has no rate of its own to fall back on: it plays as seconds do.
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "main/a: no standard rate on clock 3, playing 30 frames a unit");
    // The short form of Animate takes its range and looping from the animatable.
    a->mLoop = true;
    AnimTask *whole = a->Animate(0, false, 0);
    EXPECT_TRUE(whole->Looping());
    EXPECT_EQ(whole->Max(), 90);
    delete a;
    EXPECT_EQ(TheTaskMgr.NumTasks(), 0);
}

TEST_F(AnimTest, ANewTaskTakesOverTheTarget) {
    At(Task::kTaskSeconds, 0);
    TestAnim *a = Anim("a", 0, 300);
    AnimTask *first = a->Animate(0, false, 0);
    At(Task::kTaskSeconds, 1);
    AnimTask *second = a->Animate(0, false, 0);
    // The new task holds on to the one it replaces until its own first poll. Without a blend the
    // older one is not marked as blending out.
    EXPECT_EQ(second->BlendTask(), first);
    EXPECT_FALSE(first->BlendingOut());
    At(Task::kTaskSeconds, 2);
    EXPECT_EQ(TheTaskMgr.NumTasks(), 1) << "the first goes at the second's first poll";
    // The second task started at 1, so it has played one second; the first would have been at 60.
    EXPECT_EQ(a->LastFrame(), 30);
    EXPECT_EQ(second->BlendTask(), nullptr);

    // With a blend the older one keeps playing, and cannot end, until the blend is over.
    TestAnim *b = Anim("b", 0, 30);
    AnimTask *old = b->Animate(0, false, 0);
    // The old task took its range when it was made and still ends at 30; only the next one sees
    // 300.
    b->mEnd = 300;
    AnimTask *blending = b->Animate(2, false, 0);
    EXPECT_TRUE(old->BlendingOut());
    // Leaves just the frames of the next poll in the log.
    b->mSets.clear();
    At(Task::kTaskSeconds, 3);
    ASSERT_EQ(b->mSets.size(), 2u);
    EXPECT_EQ(b->mSets[0].frame, 30) << "the old task first, past its end";
    EXPECT_EQ(b->mSets[0].blend, 1);
    EXPECT_EQ(b->mSets[1].frame, 30);
    // The blend runs from 2 to 4, so at 3 it is half over.
    EXPECT_EQ(b->mSets[1].blend, 0.5f);
    At(Task::kTaskSeconds, 4);
    EXPECT_EQ(b->mSets.back().blend, 1);
    EXPECT_EQ(blending->BlendTask(), nullptr);
    // The two left are the second task on a, at frame 90 of 300, and the blending one.
    EXPECT_EQ(TheTaskMgr.NumTasks(), 2) << "the old one went at the blend's end";
    delete a;
    delete b;
    EXPECT_EQ(TheTaskMgr.NumTasks(), 0);
}

TEST_F(AnimTest, BlendingInFromAStillTarget) {
    At(Task::kTaskSeconds, 0);
    TestAnim *a = Anim("a", 0, 300);
    a->Animate(4, false, 0);
    const float times[] = {1, 2, 3, 4, 5};
    // With no older task to set the frame afresh, each poll blends over what the last one left.
    // The weight is therefore the time since the last poll divided by the time that was left then:
    // 1/4, 1/3, 1/2, 1/1. What remains of the still pose is 3/4, then 1/2, 1/4 and 0, an even fade
    // over the 4 seconds.
    const float weights[] = {0.25f, 1.0f / 3, 0.5f, 1, 1};
    for (int i = 0; i < 5; i++) {
        At(Task::kTaskSeconds, times[i]);
        EXPECT_FLOAT_EQ(a->mSets.back().blend, weights[i]) << times[i];
    }
    delete a;
}

TEST_F(AnimTest, WaitingForTheTaskBefore) {
    At(Task::kTaskSeconds, 0);
    TestDraw *target = Make<TestDraw>("target");
    TestAnim *a = Anim("a", 0, 60);
    TestAnim *b = Anim("b", 0, 30);
    TestAnim *other = Anim("other", 0, 30, RndAnimatable::k480_fpb);
    // Tasks are matched by target, so a shared one lets a task on b or other wait for the one on
    // a.
    a->mTarget = b->mTarget = other->mTarget = target;
    a->Animate(0, false, 0);
    At(Task::kTaskSeconds, 1);
    EXPECT_EQ(a->Frame(), 30);
    // The script's wait replaces the delay; the native one adds to it.
    Send(b, "(animate (wait 1) (delay 5))");
    b->Animate(0, true, 0.5f);
    At(Task::kTaskSeconds, 1.9f);
    EXPECT_TRUE(b->mSets.empty());
    At(Task::kTaskSeconds, 2);
    ASSERT_EQ(b->mSets.size(), 1u);
    EXPECT_EQ(b->mSets[0].frame, 0);
    At(Task::kTaskSeconds, 2.5f);
    // This poll adds two frames, one from each task on b.
    EXPECT_EQ(b->mSets.size(), 3u);

    NoticeCatcher notices;
    // This one runs on beats while the task before it runs on seconds, so there is nothing to wait
    // by. It leaves a notice and still gives a task.
    AnimTask *now = dynamic_cast<AnimTask *>(Send(other, "(animate (wait 1))").GetObj());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "other: need same rate to wait");
    EXPECT_TRUE(now);
    delete a;
    delete b;
    delete other;
    delete target;
}

TEST_F(AnimTest, StoppingAndDeletingEndTheTasks) {
    TestAnim *a = Anim("a", 0, 30);
    // Looping keeps the tasks from ending by themselves, so only the stop can bring the count
    // down.
    a->mLoop = true;
    a->Animate(0, false, 0);
    a->Animate(1, false, 0);
    Send(a, "(animate (delay 3))");
    // No poll has happened yet, so the replaced tasks still count, and so does the delayed one.
    EXPECT_EQ(TheTaskMgr.NumTasks(), 3);
    Send(a, "(stop_animation)");
    EXPECT_EQ(TheTaskMgr.NumTasks(), 0);

    // A filter's task refers to the filter and its target: deleting either ends it.
    TestAnim *b = Anim("b", 0, 30);
    b->mLoop = true;
    b->Animate(0, false, 0);
    b->Animate(2, false, 0);
    RndAnimFilter *filt = Make<RndAnimFilter>("filt");
    filt->SetAnim(b);
    filt->Animate(0, false, 0);
    EXPECT_EQ(TheTaskMgr.NumTasks(), 3);
    delete b;
    // The two tasks played on b itself go; the one played on the filter stays until the filter is
    // deleted.
    EXPECT_EQ(TheTaskMgr.NumTasks(), 1) << "the filter's task has lost its target only";
    delete filt;
    EXPECT_EQ(TheTaskMgr.NumTasks(), 0);
    // A poll long after the deletions, which must not reach a deleted object.
    At(Task::kTaskSeconds, 100);
    delete a;
}

TEST_F(AnimTest, ABeatTaskFollowsTheSongPosition) {
    TestAnim *a = Anim("a", 0, 1920, RndAnimatable::k480_fpb);
    // The task counts from the beat at which it starts, so the beat has to be 0 before Animate.
    TheTaskMgr.SetSecondsBeat(0, 0);
    a->Animate(0, false, 0);
    // The game sets the clocks from the song, which may pause, jump or run at another speed.
    const float beats[][2] = {{0.1f, 0.5f}, {0.4f, 0.5f}, {0.6f, 2}, {2, 4}, {3, 4.5f}};
    for (const auto &b : beats) {
        TheTaskMgr.SetSecondsBeat(b[0], b[1]);
        TheTaskMgr.Poll();
        EXPECT_EQ(a->LastFrame(), std::min(b[1] * 480, 1920.0f)) << b[1];
    }
    EXPECT_EQ(TheTaskMgr.NumTasks(), 0) << "past its end at beat 4.5";
    delete a;
}

TEST_F(AnimTest, RateIsATableIndex) {
    TestAnim *a = Anim("a", 0, 30);
    const struct {
        int rate;
        float perUnit;
        Task::Units units;
    } cases[] = {{0, 30, Task::kTaskSeconds}, {1, 480, Task::kTaskBeats}, {2, 30, Task::kTaskUISeconds}, {3, 1, Task::kTaskBeats}};
    for (const auto &c : cases) {
        a->SetProperty(Symbol("rate"), DataNode(c.rate));
        EXPECT_EQ(a->FramesPerUnit(), c.perUnit);
        EXPECT_EQ(a->Units(), c.units);
        EXPECT_EQ(a->Property(Symbol("rate"))->Int(), c.rate);
    }
    NoticeCatcher notices;
    a->SetProperty(Symbol("rate"), DataNode(4));
    a->SetProperty(Symbol("rate"), DataNode(-1));
    EXPECT_EQ(a->Rate(), 3);
    ASSERT_EQ(notices.Notices().size(), 2u);
    EXPECT_EQ(notices.Notices()[0], "main/a: rate 4 is not one of 0 to 3, kept 3");
    Image im;
    // A loaded rate outside the table is dropped like one set by property, but the frame next to
    // it is still taken.
    im.Int(4).Float(2).Int(77);
    a->RndAnimatable::Load(im.Stream());
    EXPECT_EQ(a->Rate(), 3);
    EXPECT_EQ(a->Frame(), 2);
    delete a;
}

TEST_F(AnimTest, Messages) {
    TestAnim *a = Anim("a", 0, 44);
    // Without a weight in the message the frame is set at full blend.
    Send(a, "(set_frame 7)");
    EXPECT_EQ(a->mSets.back().frame, 7);
    EXPECT_EQ(a->mSets.back().blend, 1);
    EXPECT_EQ(Send(a, "(frame)").Float(), 7);
    EXPECT_EQ(Send(a, "(end_frame)").Float(), 44);
    NoticeCatcher notices;
    EXPECT_EQ(Send(a, "(no_such)").Type(), kDataUnhandled);
    delete a;
}

TEST_F(AnimTest, RecordRevisions) {
    struct Case {
        int rev;
        float frame;
        int rate;
    };
    // An animatable at frame 9, rate 2, reading a record of frame 4 and rate 3.
    const Case cases[] = {{1, 9, 2}, {2, 4, 2}, {4, 4, 3}};
    for (const Case &c : cases) {
        TestAnim *a = Anim("a", 0, 0, 2);
        a->SetFrame(9, 1);
        Image im;
        im.Int(c.rev);
        if (c.rev >= 2) im.Float(4);
        if (c.rev >= 4) im.Int(3);
        a->RndAnimatable::Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << c.rev;
        EXPECT_EQ(a->Frame(), c.frame) << c.rev;
        EXPECT_EQ(a->Rate(), c.rate) << c.rev;
        delete a;
    }
    const struct {
        unsigned char byte;
        int rate;
    } bytes[] = {{1, 0}, {0, 1}};
    for (const auto &b : bytes) {
        TestAnim *a = Anim("a", 0, 0, 2);
        Image im;
        im.Int(3).Float(5).Byte(b.byte);
        a->RndAnimatable::Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(a->Rate(), b.rate);
        delete a;
    }
    TestAnim *a = Anim("a", 0, 0);
    Image newer;
    newer.Int(5);
    EXPECT_FAILS_WITH(a->RndAnimatable::Load(newer.Stream()), "Can't load new Animatable");
    MemStream s;
    a->SetFrame(3, 1);
    a->SetRate(1);
    a->RndAnimatable::Save(s);
    // Three values of four bytes: the revision, the frame and the rate.
    EXPECT_EQ(s.BufferSize(), 12);
    delete a;
}

TEST_F(AnimTest, TheFirstRecordsMakeFiltersAndGroups) {
    Make<TestDraw>("m1");
    Make<TestDraw>("m2");
    struct Case {
        const char *name;
        std::vector<int> keyTypes;
        bool filter;
    };
    // Only key types 0 and 1 make a filter. In the last case the range key comes after a skipped
    // one and must still be found.
    const Case cases[] = {
        {"no keys", {}, false},
        {"only skipped keys", {2, 3, 4, 7}, false},
        {"a scale key", {0}, true},
        {"a range key", {5, 1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NoticeCatcher notices;
        // The filter is named after the group without its directory and extension: "dir/walk.anm"
        // gives "walk.filt".
        RndGroup *g = Make<RndGroup>("dir/walk.anm");
        Image im;
        im.Int(0).Int((int)c.keyTypes.size());
        // Types 5 and 7 carry no data. The data of a skipped key must still be read, or the member
        // names after it would be read from the wrong place.
        for (int type : c.keyTypes) {
            im.Int(type);
            if (type == 0) im.Floats({2, 5});
            if (type == 1) im.Floats({10, 20}).Byte(1);
            if (type == 2 || type == 3) im.Floats({0, 0});
            if (type == 4) im.Floats({0, 0, 0});
        }
        im.Int(2).Str("m1").Str("m2");
        g->RndAnimatable::Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        std::list<RndDrawable *> draws;
        g->ListDrawChildren(draws);
        EXPECT_EQ(draws.size(), 3u) << "both members and the empty level of detail";
        RndAnimFilter *filt = Main()->Find<RndAnimFilter>("walk.filt");
        EXPECT_EQ(filt != nullptr, c.filter);
        if (filt) {
            EXPECT_EQ(filt->Anim(), g);
            bool scaled = c.keyTypes[0] == 0;
            EXPECT_EQ(filt->ScaleValue(), scaled ? 2 : 1);
            EXPECT_EQ(filt->Offset(), scaled ? 5 : 0);
            if (!scaled) {
                EXPECT_EQ(filt->Property(Symbol("min"))->Float(), 10);
                EXPECT_EQ(filt->Property(Symbol("loop"))->Int(), 1);
            }
            // The next case looks for the same name and must not find this filter.
            delete filt;
        }
        EXPECT_TRUE(notices.Notices().empty());
        delete g;
    }
    NoticeCatcher notices;
    // An animatable that is no group has nowhere to put the members of such a record, so it
    // reports them.
    TestAnim *plain = Anim("plain", 0, 0);
    Image im;
    im.Int(0).Int(0).Int(1).Str("m1");
    plain->RndAnimatable::Load(im.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "m1 not in group");
    delete plain;
}

TEST_F(AnimTest, PollablesRunTheirTypesEnterAndExit) {
    TestPoll *typed = Make<TestPoll>("typed");
    typed->SetType(Symbol("scripted"));
    TestPoll *plain = Make<TestPoll>("plain");
    NoticeCatcher notices;
    typed->Enter();
    plain->Enter();
    Send(typed, "(exit)");
    Send(plain, "(exit)");
    // The native enter and exit run for both objects, with or without a type. Only the typed one
    // has handlers, and each records two values, the message name and the object.
    EXPECT_EQ(TestPoll::Log(), std::vector<std::string>({"enter typed", "enter plain", "exit typed", "exit plain"}));
    ASSERT_EQ(RndRecorded().size(), 4u);
    EXPECT_EQ(RndRecorded()[0].Sym(), Symbol("enter"));
    EXPECT_EQ(RndRecorded()[1].GetObj(), typed);
    EXPECT_EQ(RndRecorded()[2].Sym(), Symbol("exit"));
    EXPECT_TRUE(notices.Notices().empty()) << "no handler, no report";
}

} // namespace
