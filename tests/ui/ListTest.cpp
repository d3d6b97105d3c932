#include "AllocCount.h"
#include "UITestSupport.h"
#include "utl/MemStream.h"
#include <cstring>
#include <set>

namespace {

typedef std::vector<std::string> Lines;

// A text that notes its string and its font material's colour as it draws.
class ColorText : public RndText {
    ORV_CLASSNAME(Text)
    ORV_NEWOBJECT(ColorText)
public:
    void DrawShowing(DrawType type) override {
        RndMat *m = Font() ? Font()->Mat() : nullptr;
        if (m && sLogging)
            Log().push_back(MakeString("%s %g %g %g %g", Text(), m->GetColor().r, m->GetColor().g, m->GetColor().b,
                                       m->GetColor().a));
        RndText::DrawShowing(type);
    }
    static bool sLogging;
    static std::vector<std::string> &Log() {
        static std::vector<std::string> sLog;
        return sLog;
    }
};

bool ColorText::sLogging = true;

// Rows "r0", "r1", ... of which some are inactive and some have a gap after them; every call
// the lists make of it is noted.
class TestProvider : public ListProvider {
public:
    explicit TestProvider(int n) : mNum(n) {}
    const char *Text(int, int data, int slot) const override { return MakeString("r%d", data); }
    RndMat *Mat(int, int, int) const override { return mMat; }
    Symbol DataSymbol(int data) const override { return Symbol(MakeString("r%d", data)); }
    int DataIndex(Symbol s) const override {
        for (int i = 0; i < mNum; i++)
            if (DataSymbol(i) == s) return i;
        return -1;
    }
    int NumData() const override { return mNum; }
    bool IsActive(int data) const override {
        mCalls.push_back(MakeString("active %d", data));
        return !mInactive.count(data);
    }
    void InitData(RndDir *dir) override { mCalls.push_back(std::string("init ") + (dir ? dir->Name() : "-")); }
    float GapSize(int showing) const override { return mGaps.count(showing) ? 10.0f : 0.0f; }

    int mNum;
    std::set<int> mInactive, mGaps;
    RndMat *mMat = nullptr;
    mutable Lines mCalls;
};

// An object that notes the messages a list state sends.
class MsgLog : public Orv::Object {
    ORV_CLASSNAME(MsgLog)
    ORV_NEWOBJECT(MsgLog)
public:
    DataNode Handle(DataArray *msg, bool) override {
        mLog.push_back(msg->Sym(1) == ListScrollStartMsg::Type() ? "start" : "scroll");
        return DataNode(0);
    }
    Lines mLog;
};

class ListTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Orv::Object::RegisterFactory(RndText::StaticClassName(), ColorText::NewObject);
        WriteResources();
        ColorText::Log().clear();
    }
    void TearDown() override {
        Orv::Object::RegisterFactory(RndText::StaticClassName(), RndText::NewObject);
        UITest::TearDown();
    }
    UIList *List(const char *name, const char *type) {
        UIList *l = Orv::Object::New<UIList>();
        l->SetName(name, Main());
        l->SetType(Symbol(type));
        return l;
    }
    // The UI clock at `t` and a poll of the list.
    void PollAt(UIList *l, float t) {
        TheTaskMgr.SetUISeconds(t);
        l->Poll();
    }
    Lines Drawn(UIList *l) {
        ColorText::Log().clear();
        l->DrawShowing(RndDrawable::kDrawNormal);
        Lines out = ColorText::Log();
        ColorText::Log().clear();
        return out;
    }
    static std::vector<float> Positions(const ListDisplay &d) {
        std::vector<float> out;
        for (ListElement *e : d.Displays()) out.push_back(d.IsVertical() ? -e->LocalXfm().v.z : e->LocalXfm().v.x);
        return out;
    }
    static std::vector<float> Fades(const ListDisplay &d) {
        std::vector<float> out;
        for (ListElement *e : d.Displays()) out.push_back(e->Fade());
        return out;
    }
    static Lines Texts(const ListDisplay &d) {
        Lines out;
        for (ListElement *e : d.Displays()) out.push_back(static_cast<TextSlot *>(e->Slots()[0])->Text()->Text());
        return out;
    }
};

TEST_F(ListTest, DataProviderRows) {
    DataArray *empty = Array("()"), *twice = Array("(a b a)"), *plain = Array("(no_such_token)");
    DataProvider e(empty), t(twice), p(plain);
    // No rows: row 0 is the empty row, read from no node.
    EXPECT_EQ(e.NumData(), 0);
    EXPECT_EQ(e.DataIndex(Symbol("a")), -1);
    EXPECT_STREQ(e.Text(0, 0, 0), "");
    EXPECT_EQ(e.DataSymbol(0), Symbol());
    // The first of a symbol listed twice.
    EXPECT_EQ(t.NumData(), 3);
    EXPECT_EQ(t.DataIndex(Symbol("a")), 0);
    EXPECT_EQ(t.DataIndex(Symbol("b")), 1);
    EXPECT_EQ(t.DataSymbol(2), Symbol("a"));
    // A token the language file lacks shows as itself.
    EXPECT_STREQ(p.Text(0, 0, 0), "no_such_token");
    EXPECT_TRUE(p.IsActive(0));
    EXPECT_EQ(p.GapSize(0), 0.0f);
    // The provider holds the array: a list's set_data twice lets the first go.
    UIList *l = List("l", "menu");
    int before = twice->RefCount();
    l->SetData(twice);
    EXPECT_EQ(twice->RefCount(), before + 1);
    DataProvider *first = l->GetDataProvider();
    l->SetData(plain);
    EXPECT_NE(l->GetDataProvider(), first);
    EXPECT_EQ(twice->RefCount(), before);
    EXPECT_EQ(l->State().Provider(), l->GetDataProvider());
}

TEST_F(ListTest, TheListAsksItsProviderWhenItShouldAndKeepsItAgainstNonProviders) {
    UIList *l = List("l", "menu");
    TestProvider p(10);
    p.mInactive = {1, 2};
    l->SetSelected(3);
    l->SetProvider(&p);
    // Set with the resource directory, then the selection goes back to row 0.
    EXPECT_EQ(p.mCalls, (Lines{"init list.pexa"}));
    EXPECT_EQ(l->Selected(), 0);
    p.mCalls.clear();
    // A scroll steps over the inactive rows, asking each.
    l->Scroll(1);
    EXPECT_EQ(p.mCalls, (Lines{"active 1", "active 2", "active 3"}));
    EXPECT_EQ(l->Selected(), 3);
    // Not a provider: a notice, and the provider stays.
    NoticeCatcher notices;
    UIComponent *other = Make<UIComponent>("other");
    Send(l, "(set_provider other)");
    EXPECT_EQ(notices.Notices(), (Lines{"main/l: set_provider: main/other is not a list provider"}));
    EXPECT_EQ(l->State().Provider(), &p);
    (void)other;
    // Selection by symbol through the provider.
    Send(l, "(set_selected r7)");
    EXPECT_EQ(l->Selected(), 7);
    EXPECT_EQ(Send(l, "(selected_sym)").Sym(), Symbol("r7"));
    EXPECT_FAILS_WITH(Send(l, "(set_selected nowhere)"), "DataIndex() not implemented for UIList provider");
    EXPECT_FAILS_WITH(Send(l, "(set_selected \"text\")"), "bad arg to set_selected");
    l->SetProvider(l);
}

TEST_F(ListTest, DummyRowsComeFromTheTypesStrings) {
    UIList *l = List("l", "menu");
    EXPECT_EQ(l->NumData(), 100);
    PollAt(l, 0);
    EXPECT_EQ(Texts(l->Display()), (Lines{"item0", "item1", "item2", "item3", "item4"}));
    // Without DataSymbol the selected symbol is a failure.
    EXPECT_FAILS_WITH(Send(l, "(selected_sym)"), "DataSymbol() not implemented in UIList provider");
    // A slot past the strings shows nothing; a string naming a material gives that material.
    EXPECT_STREQ(l->Text(0, 3, 1), "");
    EXPECT_EQ(l->Mat(0, 3, 1), nullptr);
    UIList *icons = List("icons", "icons");
    ASSERT_NE(icons->Mat(0, 3, 1), nullptr);
    EXPECT_STREQ(icons->Mat(0, 3, 1)->Name(), "icon.mat");
    EXPECT_EQ(icons->Mat(0, 3, 0), nullptr);
    PollAt(icons, 0);
    MeshSlot *slot = static_cast<MeshSlot *>(icons->Display().Displays()[0]->Slots()[1]);
    EXPECT_EQ(slot->Mesh()->Mat(), icons->Mat(0, 0, 1));
    EXPECT_TRUE(slot->Mesh()->Showing());
}

// The state through its messages: each case sets the list up, runs its steps and ends where
// it says. Steps: "+" and "-" scroll, "sN" selects row N, "pT" polls at UI time T, "iN" and
// "aN" make row N inactive and active.
TEST_F(ListTest, StateScrollsSelectsAndRefuses) {
    struct Case {
        const char *name;
        bool circular;
        int rows, display;
        std::vector<int> inactive;
        Lines steps;
        Lines messages;
        int first, target, selected;
        float speed;
    };
    const Case kCases[] = {
        {"at the last row of the last window", false, 10, 5, {}, {"s9", "+"}, {}, 5, 5, 9, 0.25f},
        {"inside the window", false, 10, 5, {}, {"s0", "+", "+", "+"}, {"scroll", "scroll", "scroll"}, 0, 0, 3, 0.25f},
        {"selected at the top of its window", false, 10, 5, {}, {"s2", "+"}, {"scroll"}, 2, 2, 3, 0.25f},
        {"circular step", true, 10, 5, {}, {"s0", "+", "p0", "p0.2", "p0.25"}, {"start", "scroll"}, 9, 9, 1, 0.25f},
        {"circular half way round", true, 10, 5, {}, {"s2", "+", "+", "+", "+", "+", "+"}, {}, 0, 5, 2, 0.25f},
        {"inactive rows stepped over", false, 10, 5, {1, 2}, {"s0", "+"}, {"scroll"}, 0, 0, 3, 0.25f},
        {"circular inactive rows", true, 10, 5, {1, 2}, {"s0", "+"}, {}, 8, 1, 0, 0.25f},
        {"all inactive", false, 10, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {"s0", "+", "-"}, {}, 0, 0, 0, 0.25f},
        {"circular all inactive", true, 10, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {"s0", "+", "-"}, {}, 8, 8, 0, 0.25f},
        {"against a running scroll", false, 10, 5, {}, {"s0", "+", "+", "+", "+", "+", "-"},
         {"scroll", "scroll", "scroll", "scroll", "scroll"}, 0, 1, 4, 0.25f},
        // The refused step would be asked again for ever.
        {"against a scroll to a row gone inactive", false, 10, 5, {}, {"s0", "+", "+", "+", "+", "+", "i5", "-"},
         {"scroll", "scroll", "scroll", "scroll"}, 0, 1, 4, 0.25f},
        {"speed 0: a step a poll", true, 10, 5, {}, {"s0", "+", "+", "+", "p0", "p0", "p0"},
         {"start", "scroll", "start", "scroll", "start", "scroll"}, 1, 1, 3, 0.0f},
        {"steps timed from the last", true, 10, 5, {}, {"s0", "+", "+", "p1", "p1.25", "p1.4", "p1.5"},
         {"start", "scroll", "start", "scroll"}, 0, 0, 2, 0.25f},
        {"fewer rows than display rows", false, 3, 5, {}, {"s2", "+"}, {}, 0, 0, 2, 0.25f},
        {"circular, fewer rows", true, 3, 5, {}, {"s0"}, {}, 1, 1, 0, 0.25f},
        {"no rows", false, 0, 5, {}, {"s3", "+", "-"}, {}, 0, 0, 0, 0.25f},
        {"circular, no rows", true, 0, 5, {}, {"s3", "+", "p0", "p1"}, {}, 0, 0, 0, 0.25f},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TestProvider p(c.rows);
        p.mInactive.insert(c.inactive.begin(), c.inactive.end());
        ListState s(&p);
        s.SetCircular(c.circular, false);
        s.SetNumDisplay(c.display, false);
        s.SetSpeed(c.speed);
        MsgLog log;
        s.AddSink(&log);
        for (const std::string &step : c.steps) {
            if (step == "+") s.Scroll(1);
            else if (step == "-") s.Scroll(-1);
            else if (step[0] == 's') s.SetSelected(atoi(step.c_str() + 1));
            else if (step[0] == 'p') s.Poll((float)atof(step.c_str() + 1));
            else if (step[0] == 'i') p.mInactive.insert(atoi(step.c_str() + 1));
        }
        EXPECT_EQ(log.mLog, c.messages);
        EXPECT_EQ(s.FirstShowing(), c.first);
        EXPECT_EQ(s.Target(), c.target);
        EXPECT_EQ(s.Selected(), c.selected);
        s.RemoveSink(&log);
    }
}

TEST_F(ListTest, StateStepTimesAndRefusedSettings) {
    TestProvider p(10);
    ListState s(&p);
    s.SetCircular(true, true);
    EXPECT_EQ(s.FirstShowing(), 8);
    s.Scroll(1);
    EXPECT_EQ(s.CurrentScroll(), 1);
    EXPECT_EQ(s.Highlight(), -1);
    s.Poll(2.0f);
    EXPECT_EQ(s.StepStart(), 2.0f);
    s.Poll(2.1f);
    EXPECT_NEAR(s.StepPercent(), 0.4f, 1e-5);
    // Late frames: the step ends with the next; the percent is not held at 1 before.
    s.Poll(2.3f);
    EXPECT_EQ(s.StepPercent(), 0.0f);
    EXPECT_EQ(s.Highlight(), 2);
    // The shorter way round, a tie going the direct way.
    EXPECT_EQ(s.ScrollToTarget(1), 2);
    EXPECT_EQ(s.ScrollToTarget(7), -2);
    EXPECT_EQ(s.ScrollToTarget(4), -5);
    // Settings out of range from records or scripts: refused in every configuration.
    NoticeCatcher notices;
    EXPECT_FALSE(s.SetNumDisplay(0, true));
    EXPECT_FALSE(s.SetNumDisplay(257, true));
    EXPECT_FALSE(s.SetSpeed(-1));
    EXPECT_EQ(s.NumDisplay(), 5);
    EXPECT_EQ(s.Speed(), 0.25f);
    EXPECT_EQ(notices.Notices(), (Lines{"Can't show 0 display rows (1 to 256)", "Can't show 257 display rows (1 to 256)",
                                        "Can't set scroll time to -1"}));
    EXPECT_TRUE(s.SetNumDisplay(256, false));
}

TEST_F(ListTest, DisplayPlacesAndFadesRows) {
    UIList *l = List("l", "menu");
    l->SetFadeOffset(1);
    PollAt(l, 0);
    // Rows below 20 and above 60 fade.
    EXPECT_EQ(Positions(l->Display()), (std::vector<float>{0, 20, 40, 60, 80}));
    EXPECT_EQ(Fades(l->Display()), (std::vector<float>{0.5f, 1, 1, 1, 0.5f}));
    l->SetFadeOffset(0);
    // A forward step out of the window: the incoming row starts below the last and all slide.
    for (int i = 0; i < 4; i++) l->Scroll(1);
    PollAt(l, 0);
    l->Scroll(1);
    PollAt(l, 1);
    ASSERT_EQ(l->Display().Displays().size(), 6u);
    EXPECT_EQ(Positions(l->Display()), (std::vector<float>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(Texts(l->Display()).back(), "item5");
    // A request against the step is refused; the step goes on with all its rows.
    l->Scroll(-1);
    EXPECT_EQ(l->Display().Displays().size(), 6u);
    PollAt(l, 1.125f);
    EXPECT_EQ(Positions(l->Display()), (std::vector<float>{-10, 10, 30, 50, 70, 90}));
    EXPECT_EQ(Fades(l->Display()).front(), 0.5f);
    PollAt(l, 1.25f);
    EXPECT_EQ(l->Display().Displays().size(), 5u);
    EXPECT_EQ(Texts(l->Display()), (Lines{"item1", "item2", "item3", "item4", "item5"}));
    // Backwards from the top of the window: the incoming row comes in above.
    l->SetSelected(1);
    PollAt(l, 2);
    l->Scroll(-1);
    PollAt(l, 3);
    EXPECT_EQ(Texts(l->Display()).front(), "item0");
    EXPECT_EQ(Positions(l->Display()).front(), -20.0f);
    // The selection set during a step ends it: the next step starts with a whole window.
    l->SetSelected(50);
    EXPECT_EQ(l->Display().Displays().size(), 5u);
    PollAt(l, 4);
    l->Scroll(1);
    l->Scroll(1);
    l->Scroll(1);
    l->Scroll(1);
    l->Scroll(1);
    PollAt(l, 5);
    EXPECT_EQ(l->Display().Displays().size(), 6u);
}

TEST_F(ListTest, DisplayFillsOnlyRowsThereAreAndGapsSpaceThem) {
    UIList *l = List("l", "menu");
    TestProvider p(3);
    l->SetProvider(&p);
    PollAt(l, 0);
    EXPECT_EQ(Texts(l->Display()), (Lines{"r0", "r1", "r2", "", ""}));
    // Only the rows there are draw, each in its state's colour set just before it draws,
    // though all share one material.
    p.mInactive = {2};
    EXPECT_EQ(Drawn(l), (Lines{"r0 1 0 0 1", "r1 0 1 0 1", "r2 0 0 1 1"}));
    l->SetState(UIComponent::kFocused);
    l->Scroll(1);
    EXPECT_EQ(Drawn(l), (Lines{"r0 0.5 1 0.5 1", "r1 1 0.5 0.5 1", "r2 0.5 0.5 1 1"}));
    // The highlight follows the selection; the next arrow sits past the last display row.
    EXPECT_EQ(l->Display().HighlightMesh()->LocalXfm().v.z, -20.0f);
    EXPECT_EQ(l->Display().NextArrow()->LocalXfm().v.z, -110.0f);
    EXPECT_EQ(l->Display().BackArrow()->LocalXfm().v.z, 30.0f);
    // A gap after row 0 pushes the rest, the arrow and the highlight down; display rows past
    // the provider's wrap to its rows, row 0's gap again among them.
    p.mGaps = {0};
    PollAt(l, 0);
    Drawn(l);
    EXPECT_EQ(Positions(l->Display()), (std::vector<float>{0, 30, 50, 70, 100}));
    EXPECT_EQ(l->Display().HighlightMesh()->LocalXfm().v.z, -30.0f);
    EXPECT_EQ(l->Display().NextArrow()->LocalXfm().v.z, -130.0f);
    l->SetFadeOffset(1);
    EXPECT_FAILS_WITH(PollAt(l, 0), "Can't have list with gaps and fade offset");
    l->SetFadeOffset(0);
    l->SetProvider(l);
}

TEST_F(ListTest, DisplayCollidesWithItsMeshesAndRows) {
    UIList *l = List("l", "menu");
    PollAt(l, 0);
    l->DrawShowing(RndDrawable::kDrawNormal);
    Segment seg;
    float dist;
    Plane plane;
    // Through the highlight at row 0.
    seg.start.Set(0, -100, 0);
    seg.end.Set(0, 100, 0);
    EXPECT_EQ(l->CollideShowing(seg, dist, plane), l);
    seg.start.Set(500, -100, 0);
    seg.end.Set(500, 100, 0);
    EXPECT_EQ(l->CollideShowing(seg, dist, plane), nullptr);
    // A list of another type without decorations hides them but keeps them under the list.
    UIList *icons = List("icons", "icons");
    EXPECT_FALSE(icons->Display().BackArrow()->Showing());
    EXPECT_EQ(icons->Display().BackArrow()->TransParent(), icons);
}

#ifdef ORV_DEBUG
TEST_F(ListTest, ScrollingAllocatesNothing) {
    UIList *l = List("l", "menu");
    l->SetCircular(true);
    float t = 0;
    PollAt(l, t);
    auto frames = [&] {
        for (int i = 0; i < 40; i++) {
            if (i % 4 == 0) l->Scroll(i % 8 ? 1 : -1);
            t += 0.1f;
            PollAt(l, t);
            l->DrawShowing(RndDrawable::kDrawNormal);
        }
    };
    frames();
    // The test's own logs stay out of the count.
    TheNullRnd.SetLog(nullptr);
    ColorText::sLogging = false;
    TheUI.SetTrace(nullptr);
    long n = AllocationsOf(frames);
    TheNullRnd.SetLog(&mLog);
    ColorText::sLogging = true;
    TheUI.SetTrace(TraceFunc);
    ASSERT_GE(n, 0) << "no memory tracker";
    EXPECT_EQ(n, 0);
}
#endif

TEST_F(ListTest, ButtonsScrollAndSelect) {
    const struct {
        const char *type;
        int back, next, ignored1, ignored2;
    } kCases[] = {{"menu", 12, 14, 13, 15}, {"icons", 15, 13, 12, 14}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.type);
        UIList *l = List("l", c.type);
        l->SetSpeed(0);
        TakeTrace();
        EXPECT_EQ(Press(0, 0).Type(), kDataUnhandled);
        EXPECT_EQ(l->Handle(ButtonDownMsg(c.next, 0), false).Type(), kDataInt);
        EXPECT_EQ(l->Selected(), 1);
        EXPECT_EQ(TakeTrace(), (Lines{"ui component_scroll l selected 1"}));
        EXPECT_EQ(l->Handle(ButtonDownMsg(c.ignored1, 0), false).Type(), kDataUnhandled);
        EXPECT_EQ(l->Handle(ButtonDownMsg(c.ignored2, 0), false).Type(), kDataUnhandled);
        l->Handle(ButtonDownMsg(c.back, 0), false);
        EXPECT_EQ(l->Selected(), 0);
        TakeTrace();
        // Steps out of the window tell the UI once each, as they end.
        for (int i = 0; i < 4; i++) l->Handle(ButtonDownMsg(c.next, 0), false);
        EXPECT_EQ(TakeTrace().size(), 4u);
        l->Handle(ButtonDownMsg(c.next, 0), false);
        EXPECT_TRUE(TakeTrace().empty());
        PollAt(l, 0);
        EXPECT_EQ(TakeTrace(), (Lines{"ui component_scroll l selected 5"}));
        // Cross starts a selection, whatever the list's state.
        EXPECT_EQ(l->Handle(ButtonDownMsg(6, 1), false).Type(), kDataInt);
        EXPECT_EQ(TakeTrace(), (Lines{"ui component_select_start l 6 1"}));
        EXPECT_EQ(l->GetState(), UIComponent::kSelecting);
        EXPECT_EQ(Send(l, "(selected_pos)").Int(), 5);
        delete l;
    }
}

TEST_F(ListTest, PropertiesRecordsAndCopies) {
    UIList *l = List("l", "menu");
    const struct {
        const char *prop;
        DataNode value;
    } kProps[] = {{"spacing", DataNode(40.0f)}, {"arrow_offset", DataNode(12.0f)}, {"fade_offset", DataNode(1)},
                  {"display_num", DataNode(7)},  {"circular", DataNode(1)},        {"scroll_time", DataNode(0.5f)}};
    for (const auto &p : kProps) l->SetProperty(Symbol(p.prop), p.value);
    for (const auto &p : kProps) {
        SCOPED_TRACE(p.prop);
        const DataNode *v = l->Property(Symbol(p.prop));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->Type() == kDataFloat ? v->Float() : (float)v->Int(),
                  p.value.Type() == kDataFloat ? p.value.Float() : (float)p.value.Int());
    }
    EXPECT_EQ(l->Display().Displays().size(), 7u);
    // Refused values keep the old ones.
    NoticeCatcher notices;
    l->SetProperty(Symbol("display_num"), DataNode(0));
    l->SetProperty(Symbol("fade_offset"), DataNode(-2));
    l->SetProperty(Symbol("scroll_time"), DataNode(-1.0f));
    EXPECT_EQ(l->NumDisplay(), 7);
    EXPECT_EQ(l->FadeOffset(), 1);
    EXPECT_EQ(l->Speed(), 0.5f);
    EXPECT_EQ(notices.Notices().size(), 3u);

    // Revision 2 as saved; revision 1 carries two more ints; revision 0 is revision 2's
    // layout; 3 is refused. Loading applies the settings without resetting the selection.
    MemStream s;
    l->Save(s);
    std::string rec((const char *)s.Buffer(), s.Tell());
    std::string rev1 = rec, rev0 = rec;
    int one = 1, zero = 0, three = 3;
    memcpy(&rev1[0], &one, 4);
    rev1.append(8, '\0');
    memcpy(&rev0[0], &zero, 4);
    const struct {
        const char *name;
        std::string bytes;
        bool loads;
    } kRecords[] = {{"rev 2", rec, true}, {"rev 1", rev1, true}, {"rev 0", rev0, true}};
    for (const auto &r : kRecords) {
        SCOPED_TRACE(r.name);
        UIList *back = List("back", "menu");
        back->SetCircular(false);
        back->SetSelected(9);
        MemStream in;
        in.Write(r.bytes.data(), (int)r.bytes.size());
        in.Seek(0, BinStream::kSeekBegin);
        back->Load(in);
        EXPECT_TRUE(in.Eof());
        EXPECT_EQ(back->Spacing(), 40.0f);
        EXPECT_EQ(back->NumDisplay(), 7);
        EXPECT_TRUE(back->IsCircular());
        EXPECT_EQ(back->Speed(), 0.5f);
        EXPECT_EQ(back->State().FirstShowing(), 9);
        EXPECT_EQ(back->Display().Displays().size(), 7u);
        // Set afterwards, the row count resets the selection.
        back->SetNumDisplay(5);
        EXPECT_EQ(back->Selected(), 0);
        delete back;
    }
    std::string rev3 = rec;
    memcpy(&rev3[0], &three, 4);
    UIList *newer = List("newer", "menu");
    notices.Clear();
    MemStream in;
    in.Write(rev3.data(), (int)rev3.size());
    in.Seek(0, BinStream::kSeekBegin);
    newer->Load(in);
    EXPECT_EQ(notices.Notices(), (Lines{"Can't load new UIList"}));
    // A copy takes the settings.
    UIList *copy = List("copy", "menu");
    copy->Copy(l, Orv::kCopyFull);
    EXPECT_EQ(copy->Spacing(), 40.0f);
    EXPECT_EQ(copy->ArrowOffset(), 12.0f);
    EXPECT_EQ(copy->NumDisplay(), 7);
    EXPECT_TRUE(copy->IsCircular());
}

TEST_F(ListTest, ScriptMessages) {
    UIList *l = List("l", "menu");
    Send(l, "(set_data (alpha beta gamma))");
    EXPECT_EQ(Send(l, "(set_selected 2)").Int(), 1);
    EXPECT_EQ(Send(l, "(selected_pos)").Int(), 2);
    EXPECT_EQ(Send(l, "(selected_sym)").Sym(), Symbol("gamma"));
    Send(l, "(set_selected beta)");
    EXPECT_EQ(l->Selected(), 1);
    NoticeCatcher notices;
    EXPECT_EQ(Send(l, "(no_such_message)").Type(), kDataUnhandled);
#ifdef ORV_DEBUG
    EXPECT_EQ(notices.Notices(), (Lines{"Unhandled msg: no_such_message"}));
#endif
}

} // namespace
