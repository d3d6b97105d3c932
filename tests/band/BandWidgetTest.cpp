/*
 * Drives the band's widgets the way the game's UI would, with messages, pad presses, draws,
 * properties and saved records. The fixture puts the band's blocks into the UI tests'
 * configuration, writes the resource directories those blocks name, and then initialises the
 * classes, which depend on both. Widget names an object into the panel mDir, sets its type and
 * calls Update to build its parts. Time is the UI clock, moved by hand before a draw or a poll.
 * Colours and focus settings are properties of mDir, so widgets in one test share them, and the
 * checks read state, traced messages, notices and record bytes.
 */
#include "ui/UITestSupport.h"
#include "band/BandButton.h"
#include "band/BandCharacter.h"
#include "band/BandInit.h"
#include "band/BandLeadMeter.h"
#include "band/BandScoreDisplay.h"
#include "band/BandSlider.h"
#include "band/BandStarMeter.h"
#include "band/BandStreakDisplay.h"
#include "band/BandTextEntry.h"
#include "band/CheckBox.h"
#include "band/CrowdMeter.h"
#include "band/BandLabel.h"
#include "obj/ObjectDir.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <cstring>
#include <sys/stat.h>

namespace {

// The band's widget blocks beside the UI's own, on the UI tests' label resource.
std::string BandWidgetConfig() {
    std::string c = UITestConfig();
    // The types bad_text and no_text name none.tmpl, which the slider and entry resources written
    // below don't hold, so making a widget of either must fail. The pose tests count with the
    // focus duration of 0.5 seconds, and the entry tests with the lengths 3 and 8.
    const char *blocks = R"(
   (BandCrowdMeterDir (types)) (BandStarMeterDir (types)) (BandStreakDisplay (types))
   (BandScoreDisplay (types)) (BandLeadMeter (types)) (BandCharacter (types))
   (BandButton
      (focus_anim_duration 0.5)
      (resource_file "label.pexa")
      (texts (text text.tmpl (normal white.font) (focused yellow.font) (disabled grey.font) (selecting red.font)))
      (types (big)))
   (BandLabel
      (resource_file "label.pexa")
      (texts (text text.tmpl (normal white.font)))
      (types (big)))
   (BandSlider
      (resource_file "bslider.pexa")
      (meshes (bar.mesh (normal white.mat)) (knob.mesh (normal white.mat)))
      (texts (text cap.tmpl (normal white.font) (focused yellow.font) (selecting red.font)))
      (types
         (five (text cap.tmpl) (texts (text cap.tmpl (normal white.font) (focused yellow.font) (selecting red.font))))
         (bad_text (text none.tmpl))))
   (CheckBox
      (resource_file "check.pexa")
      (types (box (mat_on on.mat) (mat_off off.mat) (mesh box.mesh)) (no_mesh (mat_on on.mat) (mat_off off.mat))))
   (BandTextEntry
      (resource_file "entry.pexa")
      (types
         (abc (text entry.tmpl) (characters "ABC") (length 3))
         (ab (text entry.tmpl) (characters "AB") (length 8))
         (no_text (text none.tmpl) (characters "ABC") (length 3)))))";
    // Eight is the length of "(objects", so the blocks land inside that list, ahead of the UI's
    // own entries. The configuration has to contain that text.
    c.insert(c.find("(objects") + 8, blocks);
    return c;
}

class BandWidgetTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        UseConfig(BandWidgetConfig().c_str());
        WriteResources();
        WriteButtonScene();
        WriteBandSliderResource();
        WriteCheckResource();
        WriteEntryResource();
        // Init needs the configuration for settings such as the animation's duration, and
        // ui/button.pexa for the directory of poses, so it comes after both are in place.
        BandButton::Init();
        BandSlider::Init();
        CheckBox::Init();
        BandLabel::Init();
        BandTextEntry::Init();
        mDir = NewPanelDir("widgets");
        // The clock is global and would otherwise keep the time at which the previous test
        // stopped.
        TheTaskMgr.SetUISeconds(0);
    }
    void TearDown() override {
        delete mDir;
        delete BandButton::ButtonDir();
        // The directory is held statically and outlives the fixture. Clearing the pointer keeps
        // the next test from finding a deleted directory.
        BandButton::SetButtonDir(nullptr);
        UITest::TearDown();
    }
    // ui/button.pexa: button.tnm moves its target 10 units along x a frame, so the local x
    // shows the pose's frame, and scales it by the frame.
    void WriteButtonScene() {
        // The result is ignored: when the directory is there already the call fails and nothing
        // more is needed.
        mkdir("ui", 0777);
        RndDir *dir = new RndDir;
        dir->SetName("button.pexa", dir);
        RndTransAnim *anim = Orv::Object::New<RndTransAnim>();
        anim->SetName("button.tnm", dir);
        anim->TransKeys().Add(Vector3(0, 0, 0), 0, false);
        anim->TransKeys().Add(Vector3(40, 0, 0), 4, false);
        // The scale on x and z is the frame plus one, so frame 2 shows 3, while y stays at 1.
        anim->ScaleKeys().Add(Vector3(1, 1, 1), 0, false);
        anim->ScaleKeys().Add(Vector3(5, 1, 5), 4, false);
        ASSERT_TRUE(DirLoader::SaveObjects("ui/button.pexa", dir));
        delete dir;
    }
    // bslider.pexa: the UI slider's bar, knob and knob.anim, and the caption cap.tmpl with a
    // font per state.
    void WriteBandSliderResource() {
        RndDir *dir = new RndDir;
        dir->SetName("bslider.pexa", dir);
        RndMat *white = Orv::Object::New<RndMat>();
        white->SetName("white.mat", dir);
        for (const char *name : {"bar.mesh", "knob.mesh"}) Square(name, dir, 5)->SetTransParent(dir, false);
        RndTransAnim *anim = Orv::Object::New<RndTransAnim>();
        anim->SetName("knob.anim", dir);
        // The knob is found by name, so the loop above must have made it first.
        anim->SetTrans(dir->Find<RndMesh>("knob.mesh"));
        anim->TransKeys().Add(Vector3(-100, 0, 0), 0, false);
        anim->TransKeys().Add(Vector3(100, 0, 0), 1, false);
        for (const char *state : {"white", "yellow", "red"}) {
            // Each state's font has a material of its own, so colouring the caption in one state
            // doesn't touch the fonts of the others.
            RndMat *mat = Orv::Object::New<RndMat>();
            mat->SetName(MakeString("%s.fmat", state), dir);
            RndFont *font = Orv::Object::New<RndFont>();
            font->SetName(MakeString("%s.font", state), dir);
            font->SetMat(mat);
        }
        RndText *t = Orv::Object::New<RndText>();
        t->SetName("cap.tmpl", dir);
        t->SetFont(dir->Find<RndFont>("white.font"));
        // The slider must not take this string over as its caption; the caption test expects an
        // empty one on a new slider.
        t->SetText("template text");
        ASSERT_TRUE(DirLoader::SaveObjects("bslider.pexa", dir));
        delete dir;
    }
    // check.pexa: box.mesh and its two materials.
    void WriteCheckResource() {
        RndDir *dir = new RndDir;
        dir->SetName("check.pexa", dir);
        for (const char *name : {"on.mat", "off.mat"}) Orv::Object::New<RndMat>()->SetName(name, dir);
        Square("box.mesh", dir, 8)->SetTransParent(dir, false);
        ASSERT_TRUE(DirLoader::SaveObjects("check.pexa", dir));
        delete dir;
    }
    // entry.pexa: the entry's text entry.tmpl on its own font and the two arrows.
    void WriteEntryResource() {
        RndDir *dir = new RndDir;
        dir->SetName("entry.pexa", dir);
        RndMat *mat = Orv::Object::New<RndMat>();
        mat->SetName("entry.fmat", dir);
        RndFont *font = Orv::Object::New<RndFont>();
        font->SetName("entry.font", dir);
        font->SetMat(mat);
        RndText *t = Orv::Object::New<RndText>();
        t->SetName("entry.tmpl", dir);
        t->SetFont(font);
        t->SetText("");
        // No type block names these two meshes, so the entry has to find them by exactly these
        // names.
        for (const char *name : {"char_back.mesh", "char_next.mesh"}) Square(name, dir, 2)->SetTransParent(dir, false);
        ASSERT_TRUE(DirLoader::SaveObjects("entry.pexa", dir));
        delete dir;
    }
    // The band widgets' traced messages since the last call.
    static std::vector<std::string> BandTrace() {
        // TakeTrace empties the trace, so the lines filtered out here are gone as well. What is
        // left can be compared with an exact list, without other UI messages getting in the way.
        std::vector<std::string> out;
        for (const std::string &t : TakeTrace()) {
            if (t.find("slider") != std::string::npos || t.find("component_select_start") != std::string::npos)
                out.push_back(t);
        }
        return out;
    }
    // The order matters: the name puts the widget into the panel whose properties it reads, the
    // type picks its block in the configuration, and Update builds its parts from what that block
    // names. An empty type leaves the class's own settings in force.
    template <class T> T *Widget(const char *name, const char *type = "") {
        T *w = Orv::Object::New<T>();
        w->SetName(name, mDir);
        w->SetType(Symbol(type));
        w->Update();
        return w;
    }
    // The pose's frame after a draw at UI time `t`.
    float FrameAt(BandButton *b, float t) {
        TheTaskMgr.SetUISeconds(t);
        b->DrawShowing(RndDrawable::kDrawNormal);
        return b->LocalXfm().v.x / 10;
    }
    static std::string Saved(Orv::Object *o) {
        MemStream s;
        o->Save(s);
        return std::string(s.Buffer(), s.BufferSize());
    }
    // Loads the bytes; true when every one was read.
    static bool LoadFrom(Orv::Object *o, const std::string &bytes) {
        MemStream s;
        s.Write(bytes.data(), (int)bytes.size());
        s.Seek(0, BinStream::kSeekBegin);
        o->Load(s);
        return s.Eof();
    }
    // These are the raw four bytes in the machine's own order, which is how the records compared
    // here hold their numbers.
    static std::string Int(int v) { return std::string((const char *)&v, 4); }
    static std::string Float(float v) { return std::string((const char *)&v, 4); }

    PanelDir *mDir = nullptr;
};

// The frame read back stands for the state: 0 disabled, 1 normal, 2 focused and 3 selecting. Of
// the changes made here only normal to focused takes time; the others show their pose at the next
// draw.
TEST_F(BandWidgetTest, TheFocusedPoseIsReachedOverTheAnimation) {
    BandButton *b = Widget<BandButton>("b");
    EXPECT_EQ(BandButton::AnimDuration(), 0.5f);
    EXPECT_FLOAT_EQ(FrameAt(b, 1), 1);
    b->SetState(UIComponent::kFocused);
    EXPECT_EQ(b->FocusStart(), 1);
    // A quarter second of the half second has passed, so the pose is half way from frame 1 to
    // frame 2.
    EXPECT_FLOAT_EQ(FrameAt(b, 1.25f), 1.5f);
    // Setting the state it has changes nothing.
    b->SetState(UIComponent::kFocused);
    EXPECT_EQ(b->FocusStart(), 1);
    EXPECT_FLOAT_EQ(FrameAt(b, 2), 2);
    // The draw at 2 comes after the end of the animation at 1.5 and clears the start time. A start
    // of 0 means no animation is running.
    EXPECT_EQ(b->FocusStart(), 0);
    EXPECT_FLOAT_EQ(b->LocalXfm().m.x.x, 3) << "the focused pose is larger";
    // Back from selecting: the focused pose at once.
    b->SetState(UIComponent::kSelecting);
    EXPECT_FLOAT_EQ(FrameAt(b, 3), 3);
    b->SetState(UIComponent::kFocused);
    // Focus reached from selecting starts no animation, so the start time stays 0 and the draw
    // below gives the full frame 2 with no time passed.
    EXPECT_EQ(b->FocusStart(), 0);
    EXPECT_FLOAT_EQ(FrameAt(b, 3), 2);
    b->SetState(UIComponent::kDisabled);
    EXPECT_FLOAT_EQ(FrameAt(b, 4), 0);
}

TEST_F(BandWidgetTest, TheTextTakesItsStatesColourFromTheDirectory) {
    BandButton *b = Widget<BandButton>("b");
    // Colours are packed with red in the lowest byte: 255 is full red, 65280 is 0xFF00 and so full
    // green. The disabled value has bits in the fourth byte only and comes out black.
    mDir->SetProperty(Symbol("normal_color"), DataNode(255));
    mDir->SetProperty(Symbol("focus_color"), DataNode(65280));
    mDir->SetProperty(Symbol("disabled_color"), DataNode(0x7F000000));
    b->Text()->SetColor(Orv::Color(0.25f, 0.5f, 0.75f, 1));
    RndMat *mat = b->Text()->Font()->Mat();
    const struct {
        UIComponent::State state;
        Orv::Color color;
    } cases[] = {
        {UIComponent::kNormal, {1, 0, 0, 1}},
        {UIComponent::kFocused, {0, 1, 0, 1}},
        // Only the low three bytes count.
        {UIComponent::kDisabled, {0, 0, 0, 1}},
        // No colour of its own: the text's.
        {UIComponent::kSelecting, {0.25f, 0.5f, 0.75f, 1}},
    };
    for (const auto &c : cases) {
        b->SetState(c.state);
        // Each colour in the table has an alpha of 1, so a draw that wrote alpha too would replace
        // this 0.5.
        mat->SetAlpha(0.5f);
        b->DrawShowing(RndDrawable::kDrawNormal);
        EXPECT_FLOAT_EQ(mat->GetColor().r, c.color.r) << c.state;
        EXPECT_FLOAT_EQ(mat->GetColor().g, c.color.g) << c.state;
        EXPECT_FLOAT_EQ(mat->GetColor().b, c.color.b) << c.state;
        EXPECT_EQ(mat->GetColor().a, 0.5f) << "alpha is the material's";
    }
    BandLabel *l = Widget<BandLabel>("l");
    l->SetProperty(Symbol("color"), DataNode(0xFF4080));
    l->DrawShowing(RndDrawable::kDrawNormal);
    // 0xFF4080 has 0x40 as its middle byte, and 64 / 255 is 0.251, close to a quarter but not
    // equal to it.
    EXPECT_NEAR(l->Text()->Font()->Mat()->GetColor().g, 0.25f, 0.01f);
}

TEST_F(BandWidgetTest, ASettledFocusedButtonReJittersAtTheInterval) {
    const struct {
        bool set;
        float interval;
        // Each re-jitter moves the seed on by one, so the seed counts them.
        int seed;
    } cases[] = {{true, 0.5f, 4}, {true, 0, 0}, {false, 0, 0}};
    for (const auto &c : cases) {
        BandButton *b = Widget<BandButton>("b");
        if (c.set) mDir->SetProperty(Symbol("focus_jitter_interval"), DataNode(c.interval));
        TheTaskMgr.SetUISeconds(1);
        b->SetState(UIComponent::kFocused);
        // Nothing while the animation runs; then every half second.
        for (float t = 1.1f; t < 3.55f; t += 0.1f) FrameAt(b, t);
        // Focus at 1 and half a second of animation leave the time from 1.5 to 3.5, which is four
        // intervals of 0.5. The loop's limit of 3.55 lies between two steps, so rounding in the
        // sum of tenths can't drop the last draw. With an interval of 0 the seed stays where it
        // was.
        EXPECT_EQ(b->Seed(), c.seed) << c.interval;
        // Frees the name for the next case, which needs a new button with its seed at 0.
        delete b;
    }
}

// The pose keys live in the static button directory, not in a button. One button's draw writes the
// panel's focus scale into them, and the other button then shows it.
TEST_F(BandWidgetTest, FocusScaleReachesTheSharedKeys) {
    BandButton *a = Widget<BandButton>("a");
    BandButton *b = Widget<BandButton>("b");
    mDir->SetProperty(Symbol("focus_scale"), DataNode(1.5f));
    a->DrawShowing(RndDrawable::kDrawNormal);
    RndTransAnim *shared = BandButton::ButtonDir()->Find<RndTransAnim>("button.tnm");
    const Keys<Vector3, Vector3> &k = shared->ScaleKeys();
    // One key inserted at the focused frame, the one at the selected end replaced.
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[1].frame, 2);
    EXPECT_EQ(k[1].value, Vector3(1.5f, 1, 1.5f));
    EXPECT_EQ(k[2].frame, 4);
    EXPECT_EQ(k[2].value, Vector3(1.5f, 1, 1.5f));
    b->SetState(UIComponent::kFocused);
    // The focus began at time 0, so at 10 the animation is long over and the pose is frame 2. The
    // file's own keys would give a scale of 3 there.
    FrameAt(b, 10);
    EXPECT_FLOAT_EQ(b->LocalXfm().m.x.x, 1.5f);
}

// The two text messages replace what is drawn and leave the token alone, so get_text still answers
// play while the text shows something else.
TEST_F(BandWidgetTest, MessagesShowTextsWithoutChangingTheToken) {
    BandButton *b = Widget<BandButton>("b");
    b->SetTextToken(Symbol("play"));
    Send(b, "(set_text other)");
    EXPECT_STREQ(b->Text()->Text(), "other");
    EXPECT_EQ(Send(b, "(get_text)").Sym(), Symbol("play"));
    Send(b, "(set_localized_text \"as is\")");
    EXPECT_STREQ(b->Text()->Text(), "as is");
    Send(b, "(set_caps 1)");
    EXPECT_TRUE(b->AllCaps());
    EXPECT_EQ(b->Text()->GetCapsMode(), RndText::kForceUpper);
    Send(b, "(jitter_text)");
    EXPECT_EQ(b->Seed(), 1);
    Send(b, "(set_state 2)");
    EXPECT_EQ(Send(b, "(get_state)").Int(), 2);
    {
        NoticeCatcher n;
        EXPECT_EQ(Send(b, "(no_such_message)").Type(), kDataUnhandled);
    }
    BandLabel *l = Widget<BandLabel>("l");
    Send(l, "(set_wrap_width 123)");
    EXPECT_EQ(l->WrapWidth(), 123);
    // The component keeps the wrap width and hands it to the text as well, so both places are
    // checked.
    EXPECT_EQ(l->Text()->WrapWidth(), 123);
    Send(l, "(set_text hello)");
    EXPECT_STREQ(l->Text()->Text(), "hello");
}

TEST_F(BandWidgetTest, PropertiesGoThroughTheSetters) {
    for (const char *cls : {"BandButton", "BandLabel"}) {
        // Made by class name, so the same steps can run on both classes through the bases they
        // share.
        Orv::Object *o = Orv::Object::NewObject(Symbol(cls));
        o->SetName("w", mDir);
        o->SetType(Symbol());
        dynamic_cast<UIComponent *>(o)->Update();
        BandTextComp *comp = dynamic_cast<BandTextComp *>(o);
        ASSERT_TRUE(comp) << cls;
        // The negative amount and the zero size below tell a setter from a plain write to the
        // field: -2 has to come back as 2, and 0 has to be refused so that the size stays 30.
        o->SetProperty(Symbol("deltaX"), DataNode(-2.0f));
        o->SetProperty(Symbol("deltaRot"), DataNode(3.0f));
        o->SetProperty(Symbol("width"), DataNode(250.0f));
        o->SetProperty(Symbol("height"), DataNode(20.0f));
        o->SetProperty(Symbol("text_size"), DataNode(0.0f));
        o->SetProperty(Symbol("all_caps"), DataNode(1));
        EXPECT_EQ(comp->JitterX(), 2) << cls;
        EXPECT_EQ(comp->JitterRot(), 3) << cls;
        EXPECT_EQ(comp->Width(), 250) << cls;
        EXPECT_EQ(comp->Height(), 20) << cls;
        EXPECT_EQ(comp->TextSize(), 30) << cls;
        EXPECT_EQ(o->Property(Symbol("all_caps"))->Int(), 1) << cls;
        EXPECT_EQ(o->Property(Symbol("width"))->Float(), 250) << cls;
        // Both classes use the name w in the same panel, so the first object goes before the next
        // one is made.
        delete o;
    }
}

TEST_F(BandWidgetTest, TheButtonIsHitInsideItsBox) {
    BandButton *b = Widget<BandButton>("b");
    b->SetSize(100, 40, false);
    b->Text()->LocalXfm().v.Set(5, 0, 0);
    b->SetLocalXfm(Translation(0, 0, 0));
    b->SetState(UIComponent::kNormal);
    float dist = -7;
    Plane plane;
    const struct {
        // The box starts at the text's x of 5 and is 100 wide, with its height of 40 spread evenly
        // about z 0. That gives 5 to 105 on x and -20 to 20 on z; the upper edges, x 105 and z 20,
        // already count as outside.
        float x, z;
        bool hit;
    } cases[] = {{5 + 50, 10, true}, {5 - 1, 0, false}, {5 + 99, -19, true}, {5 + 100, 0, false}, {5 + 10, 20, false}};
    for (const auto &c : cases) {
        // Each segment runs along y through 0, where the box lies, so only x and z decide.
        Segment seg(Vector3(c.x, -5, c.z), Vector3(c.x, 5, c.z));
        EXPECT_EQ(b->CollideShowing(seg, dist, plane), c.hit ? b : nullptr) << c.x << " " << c.z;
    }
    EXPECT_EQ(dist, -7) << "the distance is not written";
    // This segment starts at y 1 and leads away from the box, so it misses although its x and z
    // are inside.
    EXPECT_EQ(b->CollideShowing(Segment(Vector3(55, 1, 0), Vector3(55, 5, 0)), dist, plane), nullptr);
    // Planes across x: through the box, in front of it, behind it.
    EXPECT_EQ(b->CollidePlane(Plane(Vector3(5, 0, 0), Vector3(1, 0, 0))), 0);
    EXPECT_EQ(b->CollidePlane(Plane(Vector3(-100, 0, 0), Vector3(1, 0, 0))), 1);
    EXPECT_EQ(b->CollidePlane(Plane(Vector3(100, 0, 0), Vector3(1, 0, 0))), -1);
}

// Records of older revisions are put together from pieces of a current one, so each piece keeps
// its real layout and only the difference is written by hand.
TEST_F(BandWidgetTest, ButtonRecordsOfEveryRevisionRead) {
    BandButton *b = Widget<BandButton>("b");
    b->SetTextToken(Symbol("tok"));
    b->SetSize(120, 30, false);
    b->SetJitter(1, 2, 3, false);
    b->SetWrapWidth(250, false);
    b->SetBaseKerning(0.5f, false);
    b->SetTextSize(12, false);
    std::string rec = Saved(b);
    BandButton *back = Widget<BandButton>("back");
    EXPECT_TRUE(LoadFrom(back, rec));
    EXPECT_EQ(Saved(back), rec);
    EXPECT_EQ(back->TextToken(), Symbol("tok"));

    // A button's record is four bytes of revision, the UI component's part and 49 bytes from
    // BandTextComp. The last piece has a fixed size, so it is cut off by counting from the end.
    std::string base = rec.substr(4, rec.size() - 4 - 49), comp = rec.substr(rec.size() - 49);
    // 9: no wrap width, it follows the width.
    BandButton *r9 = Widget<BandButton>("r9");
    // The wrap width is the last float of the component's part, so 45 of the 49 bytes leave it
    // out.
    EXPECT_TRUE(LoadFrom(r9, Int(9) + base + comp.substr(0, 45)));
    EXPECT_EQ(r9->WrapWidth(), 120);
    EXPECT_EQ(r9->TextSize(), 12);
    // 8: sixteen ignored bytes before the kerning.
    BandButton *r8 = Widget<BandButton>("r8");
    // The first 37 bytes end with the caps byte, and the 8 after the filler are the kerning and
    // the text size. The filler isn't zero, so reading it as either value would show.
    EXPECT_TRUE(LoadFrom(r8, Int(8) + base + comp.substr(0, 37) + std::string(16, '\x7f') + comp.substr(37, 8)));
    EXPECT_EQ(r8->Kerning(), 0.5f);
    EXPECT_EQ(r8->TextSize(), 12);
    // 4: the transform and drawable parts, then the type before the fit flag.
    MemStream parts;
    // The qualified calls write just these two parts, without the button's own revision and fields
    // around them.
    b->RndTransformable::Save(parts);
    b->RndDrawable::Save(parts);
    // A string is its length followed by its characters, hence the 3 before big and the 5 before
    // older. In this revision the fit is a single byte, and a 1 is read as kFitStretch.
    std::string old = Int(4) + std::string(parts.Buffer(), parts.BufferSize()) + Int(7) + Float(1) + Float(2) +
                      Float(3) + Int(3) + "big" + '\x01' + '\x01' + Float(80) + Float(16) + Int(5) + "older";
    BandButton *r4 = Widget<BandButton>("r4");
    r4->LocalXfm().m.x.Set(2, 0, 0);
    EXPECT_TRUE(LoadFrom(r4, old));
    EXPECT_EQ(r4->Type(), Symbol("big"));
    EXPECT_EQ(r4->Seed(), 7);
    EXPECT_EQ(r4->FitType(), BandTextComp::kFitStretch);
    EXPECT_TRUE(r4->AllCaps());
    EXPECT_EQ(r4->Width(), 80);
    EXPECT_EQ(r4->WrapWidth(), 80);
    EXPECT_EQ(r4->TextToken(), Symbol("older"));
    // Newer: told, and the rest left unread.
    NoticeCatcher n;
    BandButton *r11 = Widget<BandButton>("r11");
    // The body is a valid one, so the number 11 alone is what has it refused.
    EXPECT_FALSE(LoadFrom(r11, Int(11) + base + comp));
    EXPECT_EQ(n.Notices(), std::vector<std::string>{"Can't load new Button"});
}

TEST_F(BandWidgetTest, LabelRecordsOfEveryRevisionRead) {
    BandLabel *l = Widget<BandLabel>("l");
    l->SetTextToken(Symbol("tok"));
    l->SetSize(120, 30, false);
    l->SetLeading(1.5f, false);
    l->SetWrapWidth(250, false);
    l->SetProperty(Symbol("color"), DataNode(0xFF4080));
    std::string rec = Saved(l);
    BandLabel *back = Widget<BandLabel>("back");
    EXPECT_TRUE(LoadFrom(back, rec));
    EXPECT_EQ(Saved(back), rec);
    EXPECT_NEAR(back->GetColor().g, 0.25f, 0.01f);

    // A label's record ends with its colour, four floats in 16 bytes, after the 49 bytes of the
    // component, so both cuts are counted from the end.
    std::string base = rec.substr(4, rec.size() - 4 - 49 - 16), comp = rec.substr(rec.size() - 49 - 16, 49),
                color = rec.substr(rec.size() - 16);
    BandLabel *r11 = Widget<BandLabel>("r11");
    EXPECT_TRUE(LoadFrom(r11, Int(11) + base + comp.substr(0, 45) + color));
    EXPECT_EQ(r11->WrapWidth(), 120);
    // 10: fit, width and height, leading, alignment, seed and jitter, caps, colour, kerning
    // and size; the wrap width keeps its 400.
    BandLabel *r10 = Widget<BandLabel>("r10");
    // The colour stands between the caps byte and the kerning here, not at the end, so this tail
    // is written out value by value.
    std::string rev10 = Int(10) + base + Int(2) + Float(90) + Float(20) + Float(2) + Int(0x11) + Int(3) + Float(1) +
                        Float(1) + Float(1) + '\x01' + color + Float(0.25f) + Float(14);
    EXPECT_TRUE(LoadFrom(r10, rev10));
    // Revision 11 falls back to the record's width, but revision 10 doesn't: the default of 400
    // stays although the width read is 90.
    EXPECT_EQ(r10->WrapWidth(), 400);
    EXPECT_EQ(r10->FitType(), BandTextComp::kFitShrink);
    EXPECT_EQ(r10->Leading(), 2);
    EXPECT_EQ(r10->Alignment(), RndText::kTopLeft);
    EXPECT_EQ(r10->TextSize(), 14);
    EXPECT_EQ(r10->GetColor().b, 1);
    NoticeCatcher n;
    BandLabel *r13 = Widget<BandLabel>("r13");
    EXPECT_FALSE(LoadFrom(r13, Int(13) + base + comp + color));
    EXPECT_EQ(n.Notices(), std::vector<std::string>{"Can't load new BandLabel"});
}

TEST_F(BandWidgetTest, TheSliderStepsByThePadAndTellsTheUI) {
    typedef std::vector<std::string> Lines;
    BandSlider *s = Widget<BandSlider>("s", "five");
    // The five steps are numbered 0 to 4, which is why the presses below stop at 4.
    s->SetNumSteps(5);
    Send(s, "(set_current 2)");
    s->SetState(UIComponent::kFocused);
    // Drops what making, setting and focusing the slider traced, so each list below holds only the
    // presses since the one before.
    TakeTrace();
    const int kUp = 12, kRight = 13, kDown = 14, kSelect = 6, kCancel = 4;
    // Not selecting: up is the panel's; right steps and tells.
    EXPECT_EQ(s->Handle(ButtonDownMsg(kUp, 0), false).Type(), kDataUnhandled);
    // An unhandled answer leaves the press to the panel, and the slider must not have moved on it.
    EXPECT_EQ(s->Current(), 2);
    s->Handle(ButtonDownMsg(kRight, 0), false);
    EXPECT_EQ(s->Current(), 3);
    EXPECT_EQ(BandTrace(), Lines{"ui slider_start_msg s 3"});
    // Selecting: up and down step, cancel leaves the mode once.
    s->Handle(ButtonDownMsg(kSelect, 1), false);
    EXPECT_TRUE(s->Selecting());
    EXPECT_EQ(s->StateSym(), Symbol("selecting"));
    // The message names the slider, then the button and the second number of the press that
    // started it.
    EXPECT_EQ(BandTrace(), Lines{"ui component_select_start s 6 1"});
    EXPECT_EQ(s->Handle(ButtonDownMsg(kDown, 0), false).Int(), 1);
    EXPECT_EQ(s->Current(), 2);
    s->Handle(ButtonDownMsg(kUp, 0), false);
    s->Handle(ButtonDownMsg(kUp, 0), false);
    s->Handle(ButtonDownMsg(kUp, 0), false);
    EXPECT_EQ(s->Current(), 4) << "no step past the end";
    // One press of down and three of up give three messages: 3 goes to 2, then to 3 and 4, and the
    // last press at 4 changes nothing and so tells nothing.
    EXPECT_EQ(BandTrace(), (Lines{"ui slider_start_msg s 2", "ui slider_start_msg s 3", "ui slider_start_msg s 4"}));
    EXPECT_EQ(s->Handle(ButtonDownMsg(kCancel, 0), false).Int(), 1);
    EXPECT_FALSE(s->Selecting());
    EXPECT_EQ(BandTrace(), Lines{"ui slider_select_cancel s"});
    // The first cancel was used up by leaving the mode. Out of it, the button belongs to the panel
    // again.
    EXPECT_EQ(s->Handle(ButtonDownMsg(kCancel, 0), false).Type(), kDataUnhandled);
    // A second select press leaves the mode and is told again.
    s->Handle(ButtonDownMsg(kSelect, 0), false);
    s->Handle(ButtonDownMsg(kSelect, 0), false);
    EXPECT_FALSE(s->Selecting());
    EXPECT_EQ(BandTrace(), (Lines{"ui component_select_start s 6 0", "ui component_select_start s 6 0"}));
    // Scripts set the step quietly.
    Send(s, "(set_current 0)");
    Send(s, "(set_current 0)");
    EXPECT_EQ(s->Current(), 0);
    EXPECT_EQ(BandTrace(), Lines{});
}

TEST_F(BandWidgetTest, TheSliderCaptionFollowsItsTokenStateAndRecord) {
    BandSlider *s = Widget<BandSlider>("s", "five");
    EXPECT_STREQ(s->Text()->Text(), "") << "the template's text is not the caption's";
    Send(s, "(set_text volume)");
    EXPECT_STREQ(s->Text()->Text(), "volume");
    // On the slider, set_text changes the token itself, unlike on the button, where the token
    // stays.
    EXPECT_EQ(s->Property(Symbol("text_token"))->Sym(), Symbol("volume"));
    mDir->SetProperty(Symbol("focus_color"), DataNode(0xFF0000));
    s->SetState(UIComponent::kFocused);
    s->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_EQ(s->Text()->Font()->Name(), std::string("yellow.font"));
    // 0xFF0000 has its bits in the third byte, which is blue.
    EXPECT_EQ(s->Text()->Font()->Mat()->GetColor().b, 1);
    s->Handle(ButtonDownMsg(6, 0), false);
    s->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_EQ(s->Text()->Font()->Name(), std::string("red.font"));

    std::string rec = Saved(s);
    BandSlider *back = Widget<BandSlider>("back", "five");
    EXPECT_TRUE(LoadFrom(back, rec));
    EXPECT_EQ(Saved(back), rec);
    EXPECT_STREQ(back->Text()->Text(), "volume");
    // The slider was selecting when its record was made, so the mode isn't part of the record.
    EXPECT_FALSE(back->Selecting());
    NoticeCatcher n;
    BandSlider *newer = Widget<BandSlider>("newer", "five");
    // Only the revision in front is replaced, so a refusal can't come from the rest of the record.
    // Too new and too old each give their own notice.
    EXPECT_FALSE(LoadFrom(newer, Int(3) + rec.substr(4)));
    EXPECT_FALSE(LoadFrom(newer, Int(0) + rec.substr(4)));
    EXPECT_EQ(n.Notices(), (std::vector<std::string>{"Can't load new Slider",
                                                     "Sliders older than version 1 are no longer supported"}));
    EXPECT_FAILS_WITH(Widget<BandSlider>("bad", "bad_text"), "Could not find none.tmpl");
}

TEST_F(BandWidgetTest, TheCheckBoxShowsItsStatesMaterial) {
    CheckBox *c = Widget<CheckBox>("c", "box");
    ASSERT_NE(c->MatOn(), nullptr);
    EXPECT_EQ(c->Mesh()->Mat(), c->MatOff());
    Send(c, "(toggle)");
    EXPECT_EQ(c->Mesh()->Mat(), c->MatOn());
    EXPECT_EQ(Send(c, "(get_check)").Int(), 1);
    Send(c, "(set_check 0)");
    EXPECT_EQ(c->Mesh()->Mat(), c->MatOff());
    c->SetProperty(Symbol("state"), DataNode(5));
    // A number other than 0 counts as checked and reads back as 1, not as the 5 that was set.
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(c->Property(Symbol("state"))->Int(), 1);
    // The mesh is drawn and hit where the box is.
    c->SetLocalXfm(Translation(100, 0, 0));
    float dist;
    Plane plane;
    // The hit answers the check box, not the mesh inside it, and follows the box's own transform;
    // the place at x 0 is empty after the move.
    EXPECT_EQ(c->CollideShowing(Segment(Vector3(100, -5, 0), Vector3(100, 5, 0)), dist, plane), c);
    EXPECT_EQ(c->CollideShowing(Segment(Vector3(0, -5, 0), Vector3(0, 5, 0)), dist, plane), nullptr);
    // The state is not saved: a loaded box is unchecked.
    std::string rec = Saved(c);
    CheckBox *back = Widget<CheckBox>("back", "box");
    EXPECT_TRUE(LoadFrom(back, rec));
    EXPECT_EQ(Saved(back), rec);
    // The box was checked when its record was made, so a saved state would show up here.
    EXPECT_FALSE(back->Checked());
    EXPECT_EQ(back->Mesh()->Mat(), back->MatOff());
    NoticeCatcher n;
    CheckBox *newer = Widget<CheckBox>("newer", "box");
    EXPECT_FALSE(LoadFrom(newer, Int(1) + rec.substr(4)));
    EXPECT_EQ(n.Notices(), std::vector<std::string>{"Can't load new CheckBox"});
}

TEST_F(BandWidgetTest, BandInitMakesEveryClassAndLoadsTheButtonPoses) {
    // The fixture has already initialised the buttons. The directory and the duration are undone,
    // with 0.25 differing from the configured 0.5, so what is found afterwards must be the work of
    // BandInit.
    delete BandButton::ButtonDir();
    BandButton::SetButtonDir(nullptr);
    BandButton::SetAnimDuration(0.25f);
    NoticeCatcher notices;
    BandInit();
    EXPECT_TRUE(notices.Notices().empty());
    ASSERT_NE(BandButton::ButtonDir(), nullptr);
    EXPECT_NE(BandButton::ButtonDir()->Find<RndTransAnim>("button.tnm"), nullptr);
    EXPECT_EQ(BandButton::AnimDuration(), 0.5f);
    const char *const kNames[] = {"BandCrowdMeterDir", "BandCharacter",    "BandLabel",         "BandButton",
                                  "BandPlacer",        "BandSlider",        "BandStarMeterDir", "BandTextEntry", "CheckBox",          "BandScoreDisplay",
                                  "BandStreakDisplay", "BandLeadMeter", "CompositeCharacter", "CompositeTexture"};
    for (const char *n : kNames) {
        Orv::Object *o = Orv::Object::NewObject(Symbol(n));
        ASSERT_NE(o, nullptr) << n;
        EXPECT_EQ(o->ClassName(), Symbol(n));
        // ClassName answers a symbol only, so the two widgets that share the text component are
        // also checked for their C++ type.
        if (!strcmp(n, "BandButton")) {
            EXPECT_NE(dynamic_cast<BandButton *>(o), nullptr);
        }
        if (!strcmp(n, "BandLabel")) {
            EXPECT_NE(dynamic_cast<BandLabel *>(o), nullptr);
        }
        delete o;
    }
}

// Presses a pad button on the entry; the answer, 1 or -1 for a message left unhandled.
int EntryPress(BandTextEntry *e, int button) {
    DataNode r = e->Handle(ButtonDownMsg(button, 0), false);
    // An unhandled answer holds no number to read, so it is sorted out before Int is called.
    return r.Type() == kDataUnhandled ? -1 : r.Int();
}

TEST_F(BandWidgetTest, TheTextEntryEditsByThePad) {
    typedef std::vector<std::string> Lines;
    const int kBack = 4, kSelect = 6, kStart = 11, kUp = 12, kDown = 14;
    BandTextEntry *e = Widget<BandTextEntry>("e", "abc");
    // Making the entry may trace messages of its own, and the lists below are compared whole.
    TakeTrace();
    // The set wraps both ways.
    const struct {
        int button;
        const char *shown;
    } steps[] = {{kDown, "B"}, {kDown, "C"}, {kDown, "A"}, {kUp, "C"}, {kUp, "B"}};
    // From A, three presses of down pass B and C and wrap to A; two of up wrap to C and go back to
    // B. Each of the five tells the UI once, the wrapping ones too.
    for (const auto &st : steps) {
        EXPECT_EQ(EntryPress(e, st.button), 1);
        EXPECT_STREQ(e->DynamicText()->Text(), st.shown);
    }
    EXPECT_EQ(TakeTrace(), Lines(5, "ui component_scroll e"));
    // Triangle on nothing is refused and left to the panel.
    EXPECT_EQ(EntryPress(e, kBack), -1);
    EXPECT_EQ(TakeTrace(), Lines{"ui component_bad_selection"});
    // Three appended fill the entry of length 3; the candidate stays where it was.
    for (int i = 0; i < 3; i++) EXPECT_EQ(EntryPress(e, kSelect), 1);
    EXPECT_STREQ(e->EntryText()->Text(), "BBB");
    // The candidate is kept as an index into the set, here 1 for the B of ABC. Appending it
    // doesn't change the index.
    EXPECT_EQ(e->CharIndex(), 1);
    EXPECT_EQ(TakeTrace(), Lines(3, "ui component_select_start e 6 0"));
    EXPECT_EQ(Send(e, "(user_can_scroll)").Int(), 0);
    // UpdateEntry works out which arrows and texts are shown, so it is called by hand before they
    // are looked at, here and after the removal below.
    e->UpdateEntry();
    EXPECT_FALSE(e->BackArrow()->Showing());
    EXPECT_FALSE(e->DynamicText()->Showing());
    // A full entry still takes scrolling and selecting, so the panel never sees them, but answers
    // both with a bad selection and keeps its candidate.
    EXPECT_EQ(EntryPress(e, kDown), 1);
    EXPECT_EQ(EntryPress(e, kSelect), 1);
    EXPECT_STREQ(e->DynamicText()->Text(), "B");
    EXPECT_EQ(TakeTrace(), (Lines{"ui component_bad_selection", "ui component_bad_selection"}));
    // Removing a letter makes room again, so the next arrow comes back once the entry is updated.
    EXPECT_EQ(EntryPress(e, kBack), 1);
    EXPECT_STREQ(e->EntryText()->Text(), "BB");
    EXPECT_EQ(TakeTrace(), Lines{"ui screen_back"});
    e->UpdateEntry();
    EXPECT_TRUE(e->NextArrow()->Showing());
    // Start finishes each time it is pressed, and is left to the panel.
    EXPECT_EQ(EntryPress(e, kStart), -1);
    EXPECT_EQ(EntryPress(e, kStart), -1);
    EXPECT_EQ(TakeTrace(), (Lines{"ui text_entry BB", "ui text_entry BB"}));
    EXPECT_EQ(Send(e, "(is_done)").Int(), 1);
    // Once done, up is left to the panel while select is still taken, but neither edits anything
    // or tells the UI.
    EXPECT_EQ(EntryPress(e, kUp), -1);
    EXPECT_EQ(EntryPress(e, kSelect), 1);
    EXPECT_STREQ(e->EntryText()->Text(), "BB") << "nothing edits once done";
    EXPECT_EQ(TakeTrace(), Lines{});
    // Resuming clears the done state and puts the candidate back to the first of the set; the
    // entered BB stays.
    Send(e, "(resume_input)");
    EXPECT_EQ(Send(e, "(is_done)").Int(), 0);
    EXPECT_STREQ(e->DynamicText()->Text(), "A");
    EXPECT_EQ(e->CharIndex(), 0);
    EXPECT_EQ(Send(e, "(length)").Int(), 2);
}

TEST_F(BandWidgetTest, TheTextEntryAnswersItsTextTidied) {
    BandTextEntry *e = Widget<BandTextEntry>("e", "ab");
    EXPECT_EQ(Send(e, "(no_text_entered)").Int(), 1);
    Send(e, "(set_text \"  ab  cd \")");
    // Reading drops the spaces at the ends and makes one of each run inside. The stored text keeps
    // all nine characters, 2 + 2 + 2 + 2 + 1, which is also more than the type's length of 8: the
    // message doesn't cut to it.
    EXPECT_STREQ(Send(e, "(get_text)").Str(), "ab cd");
    EXPECT_STREQ(e->Property(Symbol("default_text"))->Str(), "ab cd");
    EXPECT_EQ(Send(e, "(length)").Int(), 9) << "the length is of the text as stored";
    EXPECT_EQ(Send(e, "(no_text_entered)").Int(), 0);
    e->SetProperty(Symbol("default_text"), DataNode("xy"));
    // Text set from outside isn't held to the type's characters; neither x nor y is in the set AB.
    EXPECT_STREQ(e->EntryText()->Text(), "xy");
}

TEST_F(BandWidgetTest, TheCandidateAndArrowsFollowTheTextsWidth) {
    BandTextEntry *e = Widget<BandTextEntry>("e", "ab");
    // Letters a cell wide on the resource's font.
    RndFont *font = e->EntryText()->Font();
    // The resource's font was saved with nothing but a material, so it gets cells and letter sizes
    // here for an appended letter to widen the text.
    font->SetBitmapSize(Vector2(16, 32), 256, 512);
    for (char c : {'A', 'B', 'C'}) font->OwnCharInfo(c) = {0, 0, 1, 1};
    float scale = e->TextScale();
    EXPECT_FLOAT_EQ(e->DynamicText()->LocalXfm().m.x.x, scale);
    EXPECT_FLOAT_EQ(e->DynamicText()->LocalXfm().m.y.y, 1);
    // Start positions are taken before any letter is entered. Later checks use the differences
    // from them, so where the resource placed the parts doesn't matter.
    float x0 = e->DynamicText()->LocalXfm().v.x, back0 = e->BackArrow()->LocalXfm().v.x,
          next0 = e->NextArrow()->LocalXfm().v.x;
    EXPECT_GT(e->BackArrow()->LocalXfm().v.z, e->NextArrow()->LocalXfm().v.z) << "back above, next below";
    float w0 = e->EntryText()->MaxLineWidth();
    EntryPress(e, 6);
    EntryPress(e, 6);
    // The candidate and both arrows move by exactly what the line has grown, so they stay at its
    // end.
    float dx = e->EntryText()->MaxLineWidth() - w0;
    ASSERT_GT(dx, 0);
    EXPECT_FLOAT_EQ(e->DynamicText()->LocalXfm().v.x - x0, dx);
    EXPECT_FLOAT_EQ(e->BackArrow()->LocalXfm().v.x - back0, dx);
    EXPECT_FLOAT_EQ(e->NextArrow()->LocalXfm().v.x - next0, dx);
    // Two removals take back the two letters, and the candidate returns to where it began.
    EntryPress(e, 4);
    EntryPress(e, 4);
    EXPECT_FLOAT_EQ(e->DynamicText()->LocalXfm().v.x, x0);
    // The offset pushes the arrows apart.
    float gap = e->BackArrow()->LocalXfm().v.z - e->NextArrow()->LocalXfm().v.z;
    e->SetProperty(Symbol("arrow_offset"), DataNode(3.0f));
    // The offset of 3 moves one arrow up and the other down, so the gap grows by twice as much.
    EXPECT_FLOAT_EQ(e->BackArrow()->LocalXfm().v.z - e->NextArrow()->LocalXfm().v.z, gap + 6);
}

TEST_F(BandWidgetTest, TheCandidateFlashesOnTheUIClock) {
    BandTextEntry *e = Widget<BandTextEntry>("e", "abc");
    TheTaskMgr.SetUISeconds(10);
    e->Handle(UITransitionCompleteMsg(nullptr, nullptr), false);
    int toggles = 0;
    bool was = e->FlashOn();
    for (int frame = 0; frame <= 60; frame++) {
        TheTaskMgr.SetUISeconds(10 + frame / 60.0f);
        e->Poll();
        if (e->FlashOn() != was) toggles++;
        was = e->FlashOn();
    }
    // Frame 20 is 0.3333 s, just past the flash time, and frames 40 and 60 pass twice and three
    // times that. The loop has to include frame 60 to see the third toggle.
    EXPECT_EQ(toggles, 3) << "a toggle every 0.333 s";
    e->Poll();
    EXPECT_EQ(e->DynamicText()->Showing(), e->FlashOn());
    // Drawing colours each text's font.
    e->SetProperty(Symbol("entered_color"), DataNode(0x0000FF));
    e->SetProperty(Symbol("dynamic_color"), DataNode(0xFF0000));
    EXPECT_EQ(e->Property(Symbol("entered_color"))->Int(), 0x0000FF);
    // The entry's resource has one font and so one material, which takes the colour of whichever
    // text is drawn. With the candidate hidden, the entered text's colour is the one left to read.
    e->DynamicText()->SetShowing(false);
    e->DrawShowing(RndDrawable::kDrawNormal);
    const Orv::Color &c = e->EntryText()->Font()->Mat()->GetColor();
    // The entered colour 0x0000FF has only its low byte set, so it is pure red.
    EXPECT_EQ(c.r, 1);
    EXPECT_EQ(c.b, 0);
}

TEST_F(BandWidgetTest, TextEntryRecordsOfEveryRevisionRead) {
    BandTextEntry *e = Widget<BandTextEntry>("e", "abc");
    e->SetProperty(Symbol("text_scale"), DataNode(2.0f));
    e->SetProperty(Symbol("flash_time"), DataNode(0.5f));
    e->SetProperty(Symbol("dynamic_color"), DataNode(0x0000FF));
    std::string rec = Saved(e);
    ASSERT_EQ(rec.substr(0, 4), Int(3));
    // The last 44 bytes are eleven floats: three for the scale, flash time and arrow offset, then
    // two colours of four each. Revision 2 ends after the first 12 of these bytes.
    const std::string comp = rec.substr(4, rec.size() - 4 - 44), floats = rec.substr(rec.size() - 44);
    BandTextEntry *back = Widget<BandTextEntry>("back", "abc");
    EXPECT_TRUE(LoadFrom(back, rec));
    EXPECT_EQ(Saved(back), rec);
    // The default colour has a blue of 1, so a 0 shows that the record's colour was read.
    EXPECT_EQ(back->DynamicColor().b, 0);
    EXPECT_FLOAT_EQ(back->DynamicText()->LocalXfm().m.x.x, 2);
    // Older records keep the defaults of what they lack.
    BandTextEntry *r2 = Widget<BandTextEntry>("r2", "abc");
    EXPECT_TRUE(LoadFrom(r2, Int(2) + comp + floats.substr(0, 12)));
    EXPECT_EQ(r2->FlashTime(), 0.5f);
    EXPECT_EQ(r2->DynamicColor().b, 1);
    BandTextEntry *r1 = Widget<BandTextEntry>("r1", "abc");
    EXPECT_TRUE(LoadFrom(r1, Int(1) + comp));
    // Revision 1 has none of the eleven floats, so scale, flash time and arrow offset keep their
    // defaults.
    EXPECT_EQ(r1->TextScale(), 1.5f);
    EXPECT_EQ(r1->FlashTime(), 0.333f);
    EXPECT_EQ(r1->ArrowOffset(), 0);
    // Revision 0: the transform, the drawable and the type.
    MemStream s0;
    s0 << 0;
    e->RndTransformable::Save(s0);
    e->RndDrawable::Save(s0);
    s0 << Symbol("ab");
    BandTextEntry *r0 = Widget<BandTextEntry>("r0", "abc");
    EXPECT_TRUE(LoadFrom(r0, std::string(s0.Buffer(), s0.BufferSize())));
    EXPECT_EQ(r0->Type(), Symbol("ab"));
    // The entry was made as abc, with a length of 3. The 8 shows that the type in the record has
    // replaced it along with its settings.
    EXPECT_EQ(r0->CharMaxWidth(), 8);
    NoticeCatcher n;
    BandTextEntry *newer = Widget<BandTextEntry>("newer", "abc");
    EXPECT_FALSE(LoadFrom(newer, Int(4) + comp + floats));
    EXPECT_EQ(n.Notices(), std::vector<std::string>{"Can't load new BandTextEntry"});
    // Copies take the settings.
    BandTextEntry *copy = Widget<BandTextEntry>("copy", "abc");
    copy->Copy(e, Orv::kCopyInstance);
    EXPECT_EQ(copy->FlashTime(), 0.5f);
    EXPECT_EQ(copy->DynamicColor().b, 0);
}

TEST_F(BandWidgetTest, ATypeOfAShorterSetPutsTheCandidateBack) {
    BandTextEntry *e = Widget<BandTextEntry>("e", "abc");
    // Up from the first character wraps to the last, index 2, which the set AB doesn't have.
    EntryPress(e, 12);
    ASSERT_EQ(e->CharIndex(), 2);
    e->SetType(Symbol("ab"));
    // The new type's characters are taken in here. The index that no longer fits goes to 0, not to
    // the new last character.
    e->Update();
    EXPECT_EQ(e->CharIndex(), 0);
    // Scrolling goes on in the new set, from A to B.
    EntryPress(e, 14);
    EXPECT_STREQ(e->DynamicText()->Text(), "B");
    EXPECT_FAILS_WITH(Widget<BandTextEntry>("bad", "no_text"), "Could not find none.tmpl");
}

} // namespace
