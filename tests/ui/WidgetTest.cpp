/*
 * Checks the widget classes and triggers on their own, mostly by calling the object directly: what
 * their records save and read back, what they draw with, how they answer presses, and when a
 * trigger holds its directory. WidgetTest writes the resource files before a test runs, and Widget
 * makes a named object and then sets its type. Saved and LoadFrom pass records through memory, so
 * a test can alter bytes in between. TriggerTest adds an animation, and its tests set the UI clock
 * by hand, so the expected end times can be worked out exactly.
 */
#include "UITestSupport.h"
#include "utl/MemStream.h"
#include <cstring>

namespace {

typedef std::vector<std::string> Lines;

class WidgetTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // Has to follow the base set-up, which switches the file root that the writers save under.
        WriteResources();
    }
    template <class T> T *Widget(const char *name, const char *type, ObjectDir *dir = nullptr) {
        T *w = Orv::Object::New<T>();
        w->SetName(name, dir ? dir : Main());
        // This step gives the widget its resource: those made with plain Make in
        // AWidgetWithoutAResource skip it and have none.
        w->SetType(Symbol(type));
        return w;
    }
    std::string Saved(Orv::Object *o) {
        MemStream s;
        o->Save(s);
        return std::string((const char *)s.Buffer(), s.Tell());
    }
    void LoadFrom(Orv::Object *o, const std::string &bytes) {
        MemStream s;
        s.Write(bytes.data(), (int)bytes.size());
        // Writing leaves the position at the end; without the seek, Load would start past the
        // record.
        s.Seek(0, BinStream::kSeekBegin);
        o->Load(s);
    }
};

TEST_F(WidgetTest, LabelRecordsKeepTokensAndLiteralTexts) {
    UILabel *l = Widget<UILabel>("l", "");
    l->SetProperty(Symbol("text_token"), DataNode(Symbol("hello")));
    EXPECT_STREQ(l->Text()->Text(), "hello");
    // A string set directly is shown, but the token is what a save keeps.
    Send(l, "(set_localized \"shown\")");
    EXPECT_STREQ(l->Text()->Text(), "shown");
    std::string rec = Saved(l);
    UILabel *back = Widget<UILabel>("back", "");
    LoadFrom(back, rec);
    EXPECT_EQ(back->TextToken(), Symbol("hello"));
    EXPECT_STREQ(back->Text()->Text(), "hello");
    // Localize off: the token's text becomes the string; saved and read back as a literal.
    l->SetProperty(Symbol("localize"), DataNode(0));
    EXPECT_STREQ(l->Text()->Text(), "hello");
    Send(l, "(set_localized \"literal\")");
    UILabel *lit = Widget<UILabel>("lit", "");
    LoadFrom(lit, Saved(l));
    EXPECT_FALSE(lit->Localize());
    EXPECT_STREQ(lit->Text()->Text(), "literal");
    EXPECT_EQ(lit->TextToken(), Symbol());
    // Revision 0 has no localize byte: localised.
    std::string rev0 = rec;
    int zero = 0;
    memcpy(&rev0[0], &zero, 4);
    // A label's record is its 4-byte revision, the UIComponent part, then the localize byte.
    // Saving a bare component gives the length of the middle part, so if that were 20 bytes, the
    // byte at index 24 would go. This holds only while both save the component part at the same
    // length.
    size_t byteAt = Saved(Make<UIComponent>("plain")).size() + 4;
    rev0.erase(byteAt, 1);
    UILabel *old = Widget<UILabel>("old", "");
    LoadFrom(old, rev0);
    EXPECT_TRUE(old->Localize());
    EXPECT_EQ(old->TextToken(), Symbol("hello"));
    // Copies take the token and the flag, not the string.
    UILabel *copy = Widget<UILabel>("copy", "");
    copy->Copy(back, Orv::kCopyFull);
    EXPECT_EQ(copy->TextToken(), Symbol("hello"));
    EXPECT_STREQ(copy->Text()->Text(), "hello");
    EXPECT_EQ(l->Property(Symbol("text_token"))->Sym(), Symbol("hello"));
    EXPECT_EQ(l->Property(Symbol("localize"))->Int(), 0);
}

TEST_F(WidgetTest, NewerRecordsAreRefused) {
    const struct {
        const char *cls;
        int rev;
        const char *notice;
    } kCases[] = {
        {"UILabel", 2, "Can't load new UILabel"},
        {"UIButton", 1, "Can't load new UIButton"},
        {"UISlider", 1, "Can't load new UISlider"},
        {"UITrigger", 1, "Can't load new UITrigger"},
        {"UIPicture", 1, "Can't load new UIPicture"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.cls);
        Orv::Object *o = Orv::Object::NewObject(Symbol(c.cls));
        o->SetName("o", Main());
        o->SetType(Symbol());
        std::string rec = Saved(o);
        // The revision is the first int of a record, and a number too new for the class is put
        // over it. Exactly one notice is expected. The object is deleted at the end of the row, so
        // the next one can use the name o again.
        memcpy(&rec[0], &c.rev, 4);
        NoticeCatcher notices;
        LoadFrom(o, rec);
        EXPECT_EQ(notices.Notices(), (Lines{c.notice}));
        delete o;
    }
}

TEST_F(WidgetTest, ALabelDrawsWithItsStatesFont) {
    UILabel *l = Widget<UILabel>("l", "");
    l->SetProperty(Symbol("text_token"), DataNode(Symbol("AAA")));
    const struct {
        UIComponent::State state;
        const char *mat;
    } kCases[] = {{UIComponent::kNormal, "white.mat"},
                  {UIComponent::kFocused, "yellow.mat"},
                  {UIComponent::kDisabled, "grey.mat"},
                  {UIComponent::kSelecting, "red.mat"}};
    for (const auto &c : kCases) {
        l->SetState(c.state);
        TakeLog();
        l->DrawShowing(RndDrawable::kDrawNormal);
        EXPECT_EQ(l->Text()->Font()->Name(), std::string(c.mat).replace(std::string(c.mat).find(".mat"), 4, ".font"));
    }
    // The template's layout.
    EXPECT_EQ(l->Text()->GetStyle().mSize, 2);
    EXPECT_EQ(l->Text()->WrapWidth(), 300);
    EXPECT_EQ(l->Text()->GetAlignment(), RndText::kMiddleCenter);
}

TEST_F(WidgetTest, AWidgetWithoutAResource) {
    NoticeCatcher notices;
    UILabel *l = Make<UILabel>("l");
    EXPECT_FAILS_WITH(l->Update(), "UILabel main/l has no UI resource");
    UIButton *b = Make<UIButton>("b");
    EXPECT_FAILS_WITH(b->DrawShowing(RndDrawable::kDrawNormal), "UIButton main/b has no UI resource");
    // A slider draws and collides with nothing, after one notice.
    UISlider *s = Make<UISlider>("s");
    TakeLog();
    s->DrawShowing(RndDrawable::kDrawNormal);
    s->DrawShowing(RndDrawable::kDrawNormal);
    float dist;
    Plane plane;
    EXPECT_EQ(s->CollideShowing(Segment(Vector3(0, -10, 0), Vector3(0, 10, 0)), dist, plane), nullptr);
    EXPECT_TRUE(Starting(TakeLog(), "mesh").empty());
    EXPECT_EQ(notices.Notices(), (Lines{"main/s: no UI resource to draw with"}));
}

TEST_F(WidgetTest, AButtonSelectsOnCrossOnlyWhileFocused) {
    PanelDir *d = NewPanelDir("panel");
    UIButton *b = Widget<UIButton>("b", "", d);
    UIButton *c = Widget<UIButton>("c", "", d);
    d->SyncObjects();
    TakeTrace();
    const struct {
        UIButton *button;
        int pressed;
        bool selects;
    } kCases[] = {{c, 6, false}, {b, 7, false}, {b, 6, true}};
    // Only b holds the directory's focus after SyncObjects. The row that selects comes last, as it
    // leaves b in kSelecting; its trace line names the component, the button and the pad: b 6 1.
    for (const auto &k : kCases) {
        SCOPED_TRACE(k.button->Name());
        DataNode r = k.button->Handle(ButtonDownMsg(k.pressed, 1), false);
        EXPECT_EQ(r.Type() != kDataUnhandled, k.selects);
        EXPECT_EQ(k.button->GetState() == UIComponent::kSelecting, k.selects);
    }
    EXPECT_EQ(TakeTrace(), (Lines{"ui component_select_start b 6 1"}));
    // Through the directory, which hands the press on to its focus.
    for (int i = 0; i < 10; i++) d->Poll();
    EXPECT_EQ(TakeTrace(), (Lines{"ui component_select b"}));
    d->Handle(ButtonDownMsg(6, 0), false);
    EXPECT_EQ(b->GetState(), UIComponent::kSelecting);
    delete d;
}

TEST_F(WidgetTest, SliderStepsAndFrames) {
    UISlider *s = Widget<UISlider>("s", "");
    const struct {
        int steps, current;
        float frame;
    } kFrames[] = {{5, 4, 1.0f}, {5, 2, 0.5f}, {5, 0, 0.0f}, {1, 0, 0.0f}, {3, 1, 0.5f}};
    // The frame is current / (steps - 1): step 2 of 5 gives 2 / 4 = 0.5. A single step gives 0
    // instead of a division by zero.
    for (const auto &c : kFrames) {
        s->SetNumSteps(c.steps);
        s->SetCurrent(c.current);
        EXPECT_FLOAT_EQ(s->Frame(), c.frame) << c.steps << " " << c.current;
    }
    // Presses past the ends are swallowed; across the direction they are not the slider's.
    s->SetNumSteps(5);
    s->SetCurrent(4);
    const struct {
        int button;
        bool handled;
        int after;
    } kPresses[] = {{13, true, 4}, {15, true, 3}, {15, true, 2}, {12, false, 2}, {13, true, 3}};
    // Starts from 4, the last of 5 steps: 13 cannot raise it further but is still handled, 15
    // lowers it by one, and 12 comes back unhandled with the value unchanged.
    for (const auto &p : kPresses) {
        DataNode r = s->Handle(ButtonDownMsg(p.button, 0), false);
        EXPECT_EQ(r.Type() != kDataUnhandled, p.handled) << p.button;
        EXPECT_EQ(s->Current(), p.after) << p.button;
    }
    UISlider *v = Widget<UISlider>("v", "vertical");
    v->SetNumSteps(2);
    EXPECT_TRUE(v->Vertical());
    v->Handle(ButtonDownMsg(14, 0), false);
    EXPECT_EQ(Send(v, "(current)").Int(), 1);
    // Fewer steps than the current one: it stays, beyond frame 1, until set.
    Send(s, "(set_num_steps 2)");
    EXPECT_EQ(Send(s, "(num_steps)").Int(), 2);
    EXPECT_EQ(s->Current(), 3);
    // The presses left the value at 3, so the frame is 3 / (2 - 1) = 3, past the knob animation's
    // last key.
    EXPECT_FLOAT_EQ(s->Frame(), 3.0f);
    EXPECT_FAILS_WITH(Send(s, "(set_num_steps 0)"), "Can't set num steps to 0 (must be greater than 1)");
    EXPECT_FAILS_WITH(Send(s, "(set_current 2)"), "Can't set slider to 2 (2 steps)");
    EXPECT_FAILS_WITH(s->SetCurrent(-1), "Can't set slider to -1 (2 steps)");
}

TEST_F(WidgetTest, TwoSlidersOfOneResourceDrawEachAtItsPlaceAndFrame) {
    UISlider *a = Widget<UISlider>("a", "");
    UISlider *b = Widget<UISlider>("b", "");
    ASSERT_EQ(a->Resource(), b->Resource());
    a->SetNumSteps(5);
    a->SetCurrent(1);
    b->SetNumSteps(3);
    b->SetCurrent(2);
    Transform xa, xb;
    xa.v.Set(320, 0, 360);
    xb.v.Set(-50, 0, 10);
    a->SetLocalXfm(xa);
    b->SetLocalXfm(xb);
    b->SetState(UIComponent::kFocused);
    TakeLog();
    a->DrawShowing(RndDrawable::kDrawNormal);
    b->DrawShowing(RndDrawable::kDrawNormal);
    a->DrawShowing(RndDrawable::kDrawNormal);
    // For a, step 1 of 5 is frame 0.25, which puts the knob at -50, and 320 - 50 = 270. For b,
    // step 2 of 3 is frame 1, so -50 + 100 = 50. Both share one resource, so the second draw of a
    // must set its place, frame and materials again after b changed them.
    EXPECT_EQ(Starting(TakeLog(), "mesh"),
              (Lines{"mesh \"knob.mesh\" \"white.mat\" 270 0 360", "mesh \"bar.mesh\" \"white.mat\" 320 0 360",
                     "mesh \"knob.mesh\" \"yellow.mat\" 50 0 10", "mesh \"bar.mesh\" \"yellow.mat\" -50 0 10",
                     "mesh \"knob.mesh\" \"white.mat\" 270 0 360", "mesh \"bar.mesh\" \"white.mat\" 320 0 360"}));
}

class TriggerTest : public WidgetTest {
protected:
    // Puts a trigger and a 60-frame animation into d, which lasts 2 seconds at the UI clock's 30
    // frames a second. The animation comes back through anim. It is attached before the trigger
    // registers, and SyncObjects runs once both are in the directory.
    UITrigger *Trigger(PanelDir *d, bool block, TestAnim **anim) {
        UITrigger *t = Widget<UITrigger>("t", "", d);
        *anim = new TestAnim;
        (*anim)->SetName("a.anim", d);
        (*anim)->mStart = 0;
        (*anim)->mEnd = 60;
        t->SetAnim(*anim);
        t->SetBlockTransition(block);
        t->RegisterEvent();
        d->SyncObjects();
        return t;
    }
};

TEST_F(TriggerTest, ABlockingTriggerHoldsTheDirectoryForItsAnimation) {
    const struct {
        bool block;
        bool heldAt11;
    } kCases[] = {{true, true}, {false, false}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.block);
        PanelDir *d = NewPanelDir("panel");
        TestAnim *anim;
        UITrigger *t = Trigger(d, c.block, &anim);
        EXPECT_EQ(anim->Rate(), RndAnimatable::k30_fps_ui);
        TheTaskMgr.SetUISeconds(10.0f);
        d->Enter();
        // Fired at 10 seconds, plus 60 / 30 = 2 seconds of animation.
        EXPECT_FLOAT_EQ(t->EndTime(), 12.0f);
        TheTaskMgr.SetUISeconds(11.0f);
        EXPECT_EQ(d->Entering(), c.heldAt11);
        EXPECT_EQ(t->Exiting(), c.heldAt11);
        TheTaskMgr.SetUISeconds(12.0f);
        EXPECT_FALSE(d->Entering());
        // Entered again: an earlier firing holds nothing.
        TheTaskMgr.SetUISeconds(11.0f);
        // The clock is back at 11, inside the earlier firing's span, which ends at 12. Only the
        // trigger is entered, not the directory, whose Enter would fire it again.
        t->Enter();
        EXPECT_FALSE(d->Entering());
        // The tasks go before the directory, since the animation they may still be running is in
        // it.
        TheTaskMgr.ClearTasks();
        delete d;
    }
}

TEST_F(TriggerTest, TheEventPropertyMovesTheRegistration) {
    PanelDir *d = NewPanelDir("panel");
    TestAnim *anim;
    UITrigger *t = Trigger(d, true, &anim);
    t->SetProperty(Symbol("event"), DataNode(Symbol("ui_exit")));
    EXPECT_EQ(t->Property(Symbol("event"))->Sym(), Symbol("ui_exit"));
    TheTaskMgr.SetUISeconds(1.0f);
    d->Enter();
    // Still 0, because the trigger no longer listens for the directory's entering. The exit at 1
    // second then fires it and gives 1 + 60 / 30 = 3.
    EXPECT_FLOAT_EQ(t->EndTime(), 0.0f);
    d->Exit();
    EXPECT_FLOAT_EQ(t->EndTime(), 3.0f);
    EXPECT_TRUE(d->Exiting());
    // A copy registers for the same event with the same animation.
    UITrigger *copy = Widget<UITrigger>("copy", "", d);
    copy->Copy(t, Orv::kCopyFull);
    EXPECT_EQ(copy->Anim(), anim);
    d->Exit();
    EXPECT_FLOAT_EQ(copy->EndTime(), 3.0f);
    // Saved and read back: the same event, animation and flag.
    std::string rec = Saved(t);
    UITrigger *back = Widget<UITrigger>("back", "", d);
    LoadFrom(back, rec);
    EXPECT_EQ(back->Event(), Symbol("ui_exit"));
    EXPECT_EQ(back->Anim(), anim);
    EXPECT_TRUE(back->BlockTransition());
    TheTaskMgr.ClearTasks();
    delete d;
}

TEST_F(TriggerTest, WithoutAnAnimationOrAMessageSource) {
    PanelDir *d = NewPanelDir("panel");
    UITrigger *bare = Widget<UITrigger>("bare", "", d);
    bare->SetBlockTransition(true);
    bare->RegisterEvent();
    d->SyncObjects();
    d->Enter();
    // Even a direct trigger with the blocking flag set holds nothing when there is no animation to
    // wait for.
    Send(bare, "(trigger)");
    EXPECT_FALSE(bare->IsBlocking());
    EXPECT_FLOAT_EQ(bare->EndTime(), 0.0f);
    delete d;
    // In a directory that is no message source it never fires by event, but does when told.
    ObjectDir *plain = new ObjectDir;
    plain->SetName("plain", plain);
    UITrigger *t = Widget<UITrigger>("t", "", plain);
    TestAnim *anim = new TestAnim;
    anim->SetName("a.anim", plain);
    anim->mEnd = 30;
    anim->SetRate(RndAnimatable::k30_fps);
    // Set as a property: the rate is switched to the UI clock's.
    t->SetProperty(Symbol("anim"), DataNode(anim));
    EXPECT_EQ(anim->Rate(), RndAnimatable::k30_fps_ui);
    plain->Handle(Message(Symbol("ui_enter")), false);
    EXPECT_FLOAT_EQ(t->EndTime(), 0.0f);
    // The rate is put back so that the check after (trigger) shows the firing itself switching it.
    // With the clock at 2 seconds, 30 frames at 30 a second end at 3.
    anim->SetRate(RndAnimatable::k30_fps);
    TheTaskMgr.SetUISeconds(2.0f);
    Send(t, "(trigger)");
    EXPECT_FLOAT_EQ(t->EndTime(), 3.0f);
    EXPECT_EQ(anim->Rate(), RndAnimatable::k30_fps_ui);
    TheTaskMgr.ClearTasks();
    delete plain;
}

} // namespace
