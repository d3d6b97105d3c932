// The crowd meter: its needle's chase, the state animation the rating and the needle choose,
// set_value, and its records.
#include "BandTestSupport.h"
#include "band/CrowdMeter.h"

namespace {

// The order of mAnims has to follow the values of the meter's states, because the state test uses
// a state as an index into what Ran() returns.
class CrowdMeterTest : public BandTest {
protected:
    // Builds a meter with its needle and all four state animations set. The caller deletes it.
    CrowdMeter *Full() {
        CrowdMeter *m = OwnMeter<CrowdMeter>("crowd");
        mNeedle = In<RndGroup>(m, "needle.grp");
        const char *names[] = {"warning_anim", "red_anim", "yellow_anim", "green_anim"};
        for (int i = 0; i < 4; i++) {
            mAnims[i] = In<TestAnim>(m, names[i]);
            m->SetProperty(Symbol(names[i]), DataNode(mAnims[i]));
        }
        m->SetProperty(Symbol("needle_anim"), DataNode(mNeedle));
        return m;
    }
    // Which animations were given a frame by the last poll.
    std::vector<bool> Ran() {
        std::vector<bool> ran;
        for (TestAnim *a : mAnims) {
            ran.push_back(!a->mSets.empty());
            // Emptying the record makes the next call cover later polls only. Tests call Ran() and
            // drop the result to start clean before the poll they measure.
            a->mSets.clear();
        }
        return ran;
    }
    RndGroup *mNeedle = nullptr;
    TestAnim *mAnims[4] = {};
};

TEST_F(CrowdMeterTest, TheNeedleChasesWithoutOvershootAndSnapsOnEnter) {
    CrowdMeter *m = Full();
    m->Enter();
    // A new meter stands at 0.5, and the needle's frame is the shown value times 100.
    EXPECT_FLOAT_EQ(mNeedle->Frame(), 50);
    m->SetValue(1);
    int frames = 0;
    // Each step of 16 moves the needle 1.44 frames. From 50 to 100 that is 34 full steps, up to
    // 98.96, and a 35th cut short at 100. The limit of 100 frames ends the loop if the needle
    // never arrives.
    for (; m->Displayed() < 1 && frames < 100; frames++) {
        float before = mNeedle->Frame();
        Step(16);
        m->Poll();
        EXPECT_LE(mNeedle->Frame(), 100.0f);
        // The arriving step is left out, since it covers only the 1.04 frames that remain.
        if (m->Displayed() < 1) {
            EXPECT_NEAR(mNeedle->Frame() - before, 1.44f, 1e-3f);
        }
    }
    EXPECT_EQ(frames, 35);
    EXPECT_FLOAT_EQ(mNeedle->Frame(), 100);
    // Down again; a value met needs no needle update, the state still runs.
    m->SetValue(0.9f);
    // Time enough for far more than the 0.1 to go, so this shows that the needle stops at the
    // value on the way down too.
    Step(1000);
    m->Poll();
    EXPECT_FLOAT_EQ(m->Displayed(), 0.9f);
    float frame = mNeedle->Frame();
    Ran();
    Step(16);
    m->Poll();
    EXPECT_FLOAT_EQ(mNeedle->Frame(), frame);
    EXPECT_EQ(Ran(), (std::vector<bool>{false, false, false, true}));
    // Entering snaps the needle to the value.
    m->SetValue(0.2f);
    m->Enter();
    EXPECT_FLOAT_EQ(m->Displayed(), 0.2f);
    EXPECT_FLOAT_EQ(mNeedle->Frame(), 20);
    delete m;
}

// The warning is judged by the value and the colours by the needle. A value of 0.05 warns although
// the needle shows 0.4, while a needle at 0.33 stays yellow with the value already at 0.2. Yellow
// begins at exactly 0.33 and green at exactly 0.66.
TEST_F(CrowdMeterTest, TheStateFollowsTheRatingsWarningAndTheNeedlesColours) {
    CrowdMeter *m = Full();
    struct Case {
        float shown, value;
        int state;
    } kCases[] = {
        {0.4f, 0.05f, CrowdMeter::kWarning}, {0.0f, 0.1f, CrowdMeter::kRed},     {0.3299f, 0.3299f, CrowdMeter::kRed},
        {0.33f, 0.33f, CrowdMeter::kYellow},  {0.33f, 0.2f, CrowdMeter::kYellow}, {0.6599f, 0.6599f, CrowdMeter::kYellow},
        {0.66f, 0.66f, CrowdMeter::kGreen},   {1, 1, CrowdMeter::kGreen},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.shown << " " << c.value);
        m->SetValue(c.shown);
        // Entering puts the needle on the first value. The second one, set afterwards, then
        // changes the rating alone.
        m->Enter();
        m->SetValue(c.value);
        Ran();
        At(2);
        // A frame with no time: the needle stays where it was.
        At(2);
        m->Poll();
        EXPECT_EQ(m->CurrentState(), c.state);
        std::vector<bool> want(4, false);
        want[c.state] = true;
        EXPECT_EQ(Ran(), want);
    }
    // The HUD's warning level from the rules.
    m->SetWarningLevel(0.3f);
    // No poll comes between, so the state is worked out when asked for. The needle still stands at
    // 1 from the last row, and the warning wins over its green.
    m->SetValue(0.25f);
    EXPECT_EQ(m->CurrentState(), CrowdMeter::kWarning);
    delete m;
}

TEST_F(CrowdMeterTest, SetValueAndTheValuePropertyRefuseWhatIsNoNumber) {
    CrowdMeter *m = Full();
    NoticeCatcher notices;
    EXPECT_EQ(Send(m, "(set_value 0.75)").Int(), 0);
    EXPECT_FLOAT_EQ(m->Value(), 0.75f);
    // NaN by message and an infinity by property are each refused with a notice of their own, and
    // the 0.75 stays.
    m->Handle(Message(Symbol("set_value"), DataNode(NAN)), true);
    m->SetProperty(Symbol("value"), DataNode(-INFINITY));
    EXPECT_FLOAT_EQ(m->Value(), 0.75f);
    EXPECT_EQ(notices.Notices().size(), 2u);
    m->SetProperty(Symbol("value"), DataNode(1.5f));
    EXPECT_FLOAT_EQ(m->Value(), 1.5f) << "no range test";
    delete m;
}

// In the table, `own` means that the meter is its own directory, `before` that its fields come
// ahead of the directory part, `refs` that the record names the animations and the needle, and
// `four` that it names yellow and green as well.
TEST_F(CrowdMeterTest, RecordsOfEveryRevision) {
    struct Case {
        int rev;
        bool own, before, refs, four;
    } kCases[] = {
        {0, false, false, true, false}, {1, false, false, true, false}, {2, false, true, false, false},
        {2, true, true, true, false},   {3, true, true, true, true},    {3, false, true, false, false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "rev " << c.rev << (c.own ? " own" : " inside"));
        CrowdMeter *m = new CrowdMeter;
        m->SetName("crowd", c.own ? static_cast<ObjectDir *>(m) : Main());
        ObjectDir *dir = c.own ? static_cast<ObjectDir *>(m) : Main();
        TestAnim *w = In<TestAnim>(dir, "w.anim"), *r = In<TestAnim>(dir, "r.anim"), *y = In<TestAnim>(dir, "y.anim");
        RndGroup *n = In<RndGroup>(dir, "n.grp");
        MemStream s;
        s << c.rev;
        auto refs = [&] {
            s << 0.25f << "w.anim" << "r.anim";
            // Green is given the red animation on purpose: the yellow one can then run only if the
            // third name was read as yellow.
            if (c.four) s << "y.anim" << "r.anim";
            s << "n.grp";
        };
        if (c.before) {
            if (c.refs) {
                refs();
            } else {
                // From revision 2 on, a meter inside another directory stores its value and no
                // names.
                s << 0.25f;
            }
        }
        DirPart(s);
        if (!c.before) refs();
        EXPECT_TRUE(LoadAll(m, s));
        EXPECT_FLOAT_EQ(m->Value(), 0.25f);
        EXPECT_EQ(m->Needle(), c.refs ? n : nullptr);
        // Old records share the red animation for yellow and green.
        m->SetValue(0.5f);
        // Snaps the needle to 0.5, in the yellow range, so the poll below runs whatever animation
        // the record gave to yellow.
        m->Enter();
        r->mSets.clear();
        y->mSets.clear();
        m->Poll();
        EXPECT_EQ(!r->mSets.empty(), c.refs && !c.four);
        EXPECT_EQ(!y->mSets.empty(), c.four);
        // In the rows inside Main() these objects do not belong to the meter, and the next row
        // makes new ones under the same names.
        delete w;
        delete r;
        delete y;
        delete n;
        delete m;
    }
    // A proxy keeps its value; a newer revision is refused.
    CrowdMeter *m = OwnMeter<CrowdMeter>("crowd");
    m->SetValue(0.125f);
    MemStream s;
    CrowdMeter *saved = OwnMeter<CrowdMeter>("saved");
    saved->SetValue(0.875f);
    saved->Save(s);
    gLoadingProxy = true;
    bool all = LoadAll(m, s);
    // The flag is global, so it is lowered before anything is checked.
    gLoadingProxy = false;
    EXPECT_TRUE(all);
    EXPECT_FLOAT_EQ(m->Value(), 0.125f);
    NoticeCatcher notices;
    MemStream newer;
    // One past the newest revision in the table. The 0.5 after it must not reach the meter.
    newer << 4 << 0.5f;
    LoadAll(m, newer);
    EXPECT_FLOAT_EQ(m->Value(), 0.125f);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new CrowdMeter");
    delete saved;
    delete m;
}

} // namespace
