/*
 * Builds the world the UI tests run in and gives them ways to observe it. UITestConfig merges
 * script types for screens, panels and widgets into the renderer tests' config; UITest::SetUp
 * loads it and then starts the UI. Panel and Screen make an object and set its type, after which
 * its logging scripts reach LogFunc, while TraceFunc records UI messages. A test drains either
 * record with TakeScriptLog or TakeTrace and drives transitions with Settle. The Write helpers
 * save scenes whose file and object names have to match those in the config.
 */
#pragma once
// Shared by the UI tests: the UI started on the null renderer in a scratch data folder, panels
// that hold up their screen's transition while asked to, a script log of every callback the
// panels, screens and directories get, and the trace of every UI message.
#include "obj/DataFunc.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/TaskMgr.h"
#include "utl/File.h"
#include "os/JoypadMsgs.h"
#include "os/KeyboardMsgs.h"
#include "os/JoypadClient.h"
#include "platform/ee/ClockControl.h"
#include <algorithm>
#include "render/RndTestSupport.h"
#include "support/Failure.h"
#include "render/Dir.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include "ui/PanelDir.h"
#include "ui/UIButton.h"
#include "ui/UIComponent.h"
#include "ui/UILabel.h"
#include "ui/UIResource.h"
#include "ui/UIList.h"
#include "ui/UIPicture.h"
#include "ui/UIProxy.h"
#include "ui/Screenshot.h"
#include "ui/UISlider.h"
#include "ui/UITrigger.h"
#include "utl/MakeString.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include <memory>
#include <string>
#include <vector>

// A panel whose directory's transition animations are stood in for by two flags.
class TestPanel : public UIPanel {
    ORV_DECLARE_OBJECT(TestPanel)
public:
    TestPanel() : mEntering(false), mExiting(false) {}
    // A directory made in the test, kept as a loaded one is: the panel deletes it when it unloads.
    void SetDir(PanelDir *dir) { mDir = dir; }
    // A set flag can only add to the base answer: with mEntering false, an animation in the
    // directory still counts, and with it true the panel stays entering until the test clears it.
    bool Entering() override { return mEntering || UIPanel::Entering(); }
    bool Exiting() override { return mExiting || UIPanel::Exiting(); }
    bool mEntering;
    bool mExiting;
};

// The panels' callbacks as "NAME CALLBACK" in the script log.
#define UI_TEST_LOGGED                                                                             \
    "(load {ui_log $this load}) (finish_load {ui_log $this finish_load}) (enter {ui_log $this enter})" \
    " (exit {ui_log $this exit}) (exit_complete {ui_log $this exit_complete}) (unload {ui_log $this unload})"

// One slot's colours: red highlighted, green normal, blue disabled; brighter when focused.
#define UI_TEST_ROW_COLORS                                                                         \
    "((highlight (normal 1 0 0) (focused 1 0.5 0.5) (disabled 0.5 0 0) (selecting 1 1 0))"         \
    " (normal (normal 0 1 0) (focused 0.5 1 0.5) (disabled 0 0.5 0) (selecting 0 1 1))"            \
    " (disabled (normal 0 0 1) (focused 0.5 0.5 1) (disabled 0 0 0.5) (selecting 1 0 1)))"

inline std::string UITestConfig() {
    // The screen_change script logs whether a transition is running at that moment and then
    // answers kDataUnhandled. component_select_start answers 0 while $veto is non-zero and
    // kDataUnhandled otherwise; the init script starts $veto at 0.
    std::string ui = R"(
(joypad (hold_ms 500) (repeat_ms 100))
(ui
   (min_splash_time 0.5)
   (use_joypad 0)
   (cam (near 1) (far 1000) (fov 90) (y -224) (z-range 0 1))
   (env (ambient 1 1 1))
   (init {set $ui_inited 1} {set $veto 0})
   (screen_change ($new $old $back) {ui_log ui screen_change {ui in_transition}} kDataUnhandled)
   (component_select_start ($c $b $p) {if_else $veto 0 kDataUnhandled})))";
    // The raw string is closed and reopened around the macros, since a macro name inside it would
    // stay plain text; adjacent literals then join into one. The icons list has two elements, a
    // text and a mesh, and so carries the colour block twice, with a space literal between. A few
    // types name things that the Write helpers do not create, such as nothing.mesh.
    std::string objects = R"(
   (UIScreen
      (types
         (one (panels p1 shared force) (enter {ui_log $this enter}) (exit {ui_log $this exit}))
         (two (panels p2 shared force) (back one) (enter {ui_log $this enter}) (exit {ui_log $this exit}))
         (three (panels p3) (focus p3))
         (focused (panels p1 p2) (focus p2))
         (bare)
         (mixed (panels p1 not_a_panel p2))
         (back_zero (panels p3) (back {if_else $no_back 0 one}))
         (back_missing (back nowhere))
         (file_a (panels fp p3))
         (file_b (panels fp))
         (scripted (panels p1)
            (button_down ($button $player) {ui_log $this press $button} {if_else {== $button 7} 1 kDataUnhandled}))))
   (UIPanel (types (plain) (bad_reset (reset_focus 1))))
   (TestPanel
      (superclasses UIPanel)
      (types
         (logged )" UI_TEST_LOGGED R"()
         (force_logged (force_exit 1) )" UI_TEST_LOGGED R"()
         (player1 (player_num 1) (button_down ($b $p) {ui_log $this press $p} kDataUnhandled))
         (filed (file "panel.pexa") )" UI_TEST_LOGGED R"()
         (filed_other (file "other.pexa"))
         (filed_plain (file "plain.pexa"))))
   (UIComponent (select_frames 10) (types (plain) (other)))
   (UILabel
      (resource_file "label.pexa")
      (texts (text text.tmpl (normal white.font) (focused yellow.font) (disabled grey.font) (selecting red.font)))
      (types
         (title (resource_file "title.pexa") (texts (text title.tmpl (normal white.font) (focused yellow.font))))
         (same_file (resource_file "label.pexa"))
         (no_fonts (resource_file "title.pexa") (texts (text title.tmpl (focused yellow.font))))
         (no_template (texts (other text.tmpl (normal white.font))))))
   (UIButton
      (resource_file "label.pexa")
      (texts (text text.tmpl (normal white.font) (focused yellow.font) (disabled grey.font) (selecting red.font)))
      (types (shared (resource_file "title.pexa") (texts (text title.tmpl (normal grey.font) (focused red.font))))))
   (UISlider
      (resource_file "slider.pexa")
      (meshes
         (bar.mesh (normal white.mat) (focused yellow.mat))
         (knob.mesh (normal white.mat) (focused yellow.mat) (disabled grey.mat)))
      (types (vertical (vertical 1)) (copied_meshes (resource_file "slider2.pexa"))))
   (UIPicture
      (resource_file "picture.pexa")
      (types
         (default (mesh "pic.mesh"))
         (photo (mesh "pic.mesh") (tex_file "photo_keep.bmp"))
         (no_mat (mesh "bare.mesh"))
         (no_mesh (mesh "nothing.mesh"))))
   (UIList
      (resource_file "list.pexa")
      (types
         (menu
            (vertical 1)
            (colors )" UI_TEST_ROW_COLORS R"()
            (back_arrow "back.mesh") (next_arrow "next.mesh") (highlight "hl.mesh")
            (element (text "row.tmpl"))
            (provider ("item")))
         (icons
            (vertical 0)
            (colors )" UI_TEST_ROW_COLORS " " UI_TEST_ROW_COLORS R"()
            (back_arrow "") (next_arrow "") (highlight "")
            (element (text "row.tmpl") (mesh "icon.mesh"))
            (provider ("item" "icon.mat")))
         (plain
            (vertical 1)
            (colors )" UI_TEST_ROW_COLORS R"()
            (back_arrow "") (next_arrow "") (highlight "")
            (element (text "row.tmpl"))
            (provider ("item")))))
   (UIProxy
      (types
         (box (file "box.pexa"))
         (box_main (file "box.pexa") (main_trans "box.mesh"))
         (missing_main (file "box.pexa") (main_trans "nothing.mesh"))))
   (Screenshot (types))
   (UITrigger (types))
   (PanelDir
      (types
         (triggers
            (ui_enter {ui_log $this ui_enter}) (ui_enter_forward {ui_log $this ui_enter_forward})
            (ui_enter_back {ui_log $this ui_enter_back}) (ui_exit {ui_log $this ui_exit})
            (ui_exit_forward {ui_log $this ui_exit_forward}) (ui_exit_back {ui_log $this ui_exit_back}))))
)";
    std::string config = RndTestConfig();
    // The insertion point is just past "(objects", which is 8 characters long, so the class
    // entries land as the first children of that block. The base config therefore has to contain
    // that text. The ui and joypad blocks are separate top-level entries and go at the end.
    config.insert(config.find("(objects") + 8, objects);
    return config + ui;
}

class UITest : public RndTest {
protected:
    // Order matters here: the root is switched before a test writes files, and the TestPanel
    // factory, ui_log and the trace hook are in place before TheUI.Init, so scripts and messages
    // that run from then on can use them.
    void SetUp() override {
        mScratch.reset(new ScratchDir("ui"));
        RndTest::SetUp();
        UseConfig(UITestConfig().c_str());
        TheLoadMgr.Init();
        TheTaskMgr.Init();
        mOldRoot = FilePath::sRoot;
        FilePath::sRoot = FileRoot();
        Orv::Object::RegisterFactory(TestPanel::StaticClassName(), TestPanel::NewObject);
        DataRegisterFunc("ui_log", LogFunc);
        // Both records are static and outlive a fixture object, so lines from an earlier test have
        // to be cleared.
        Log().clear();
        Trace().clear();
        TheUI.SetTrace(TraceFunc);
        TheUI.Init();
        TakeLog();
    }
    void TearDown() override {
        // Unhooked first, so that messages sent during shutdown are not recorded. The UI then ends
        // before the task manager, the reverse of SetUp.
        TheUI.SetTrace(nullptr);
        TheUI.Terminate();
        TheTaskMgr.Terminate();
        RndTest::TearDown();
        FilePath::sRoot = mOldRoot;
        mScratch.reset();
    }

    static std::vector<std::string> &Log() {
        static std::vector<std::string> sLog;
        return sLog;
    }
    static std::vector<std::string> &Trace() {
        static std::vector<std::string> sTrace;
        return sTrace;
    }
    // {ui_log OBJECT WORD ...}: "NAME WORD ..." in the log.
    static DataNode LogFunc(DataArray *cmd) {
        std::string line;
        // Starts at 1 because element 0 is the function's own name. Each argument is evaluated
        // first, so {ui_log $this press $p} with $p as 1 on panel p gives "p press 1".
        for (int i = 1; i < cmd->Size(); i++) {
            DataNode n = cmd->Evaluate(i);
            if (i > 1) line += " ";
            if (n.Type() == kDataObject) {
                Orv::Object *o = n.GetObj(cmd);
                line += o ? o->Name() : "-";
            } else if (n.Type() == kDataInt) {
                line += std::to_string(n.Int(cmd));
            } else {
                line += n.Str(cmd);
            }
        }
        Log().push_back(line);
        // Gives the integer 0, not kDataUnhandled, so a handler that ends with ui_log counts as
        // having answered. Press scripts that must let the message travel on put kDataUnhandled
        // after it, as player1 does.
        return DataNode(0);
    }
    static void TraceFunc(DataArray *msg) { Trace().push_back(UITraceText(msg)); }
    static std::vector<std::string> TakeTrace() {
        std::vector<std::string> t = Trace();
        Trace().clear();
        return t;
    }
    static std::vector<std::string> TakeScriptLog() {
        std::vector<std::string> t = Log();
        Log().clear();
        return t;
    }

    template <class T = TestPanel> T *Panel(const char *name, const char *type) {
        // The default class is TestPanel, with the types listed under it; Panel<UIPanel> reaches
        // those listed under UIPanel, such as bad_reset. The name is given before the type, so a
        // failure raised by the type can quote it.
        T *p = Make<T>(name);
        p->SetType(Symbol(type));
        return p;
    }
    UIScreen *Screen(const char *name, const char *type) {
        // The panels a screen type lists are looked up when SetType runs, so make them first; a
        // name that is no panel is skipped with a notice.
        UIScreen *s = Make<UIScreen>(name);
        s->SetType(Symbol(type));
        return s;
    }
    // The panels the screen types list, all logged; "force" exits on every change.
    void MakePanels() {
        // The names are fixed by the screen types in UITestConfig. A test that uses file_a also
        // needs this call, since that type lists p3 next to fp.
        mP1 = Panel("p1", "logged");
        mP2 = Panel("p2", "logged");
        mP3 = Panel("p3", "logged");
        mShared = Panel("shared", "logged");
        mForce = Panel("force", "force_logged");
    }
    // Polls until no transition runs (at most `frames` polls); the polls it took.
    int Settle(int frames = 20) {
        // The load manager is polled ahead of the UI, so a load that finishes in a turn can be
        // seen by the UI in the same turn. A result of 0 means no transition was running. A result
        // equal to frames can mean that one still is, since the limit keeps a stuck panel from
        // hanging the test.
        int i = 0;
        while (TheUI.InTransition() && i < frames) {
            TheLoadMgr.Poll();
            TheUI.Poll();
            i++;
        }
        return i;
    }
    // Writes a panel directory file holding a camera named `cam` (none when empty).
    void WritePanelDir(const char *file, const char *cam = "") {
        PanelDir *dir = new PanelDir;
        dir->SetName(file, dir);
        if (*cam) {
            RndCam *c = Orv::Object::New<RndCam>();
            c->SetName(cam, dir);
            dir->SetCam(c);
        }
        ASSERT_TRUE(DirLoader::SaveObjects(file, dir));
        // Only the file remains; a test gets its directory by loading it.
        delete dir;
    }
    // Enters at TheUI, so the press takes the whole route through the current screen; tests that
    // want one object's answer call its Handle instead.
    DataNode Press(int button, int pad) { return TheUI.Handle(ButtonDownMsg(button, pad), false); }

    // The widgets' resource scenes: label.pexa and title.pexa (a text template text.tmpl,
    // title.tmpl in the second, and a font per state, each on a material of its own name),
    // slider.pexa and slider2.pexa (meshes bar.mesh and knob.mesh under the directory's
    // transform, materials per state, knob.anim moving the knob from x -100 at frame 0 to 100
    // at frame 1).
    void WriteResources() {
        WriteLabelResource("label.pexa", "text.tmpl");
        WriteLabelResource("title.pexa", "title.tmpl");
        WriteSliderResource("slider.pexa");
        WriteSliderResource("slider2.pexa");
        WritePictureResource("picture.pexa");
        WriteListResource("list.pexa");
        WriteBoxScene("box.pexa");
    }
    // box.pexa: box.mesh, a 10-unit square under the directory's transform.
    void WriteBoxScene(const char *file) {
        RndDir *dir = new RndDir;
        dir->SetName(file, dir);
        // The argument is half a side, so the corners lie at -10 and 10 and the square is 20 units
        // across.
        RndMesh *m = Square("box.mesh", dir, 10);
        m->SetTransParent(dir, false);
        ASSERT_TRUE(DirLoader::SaveObjects(file, dir));
        delete dir;
    }
    // A square mesh of `half` units each way in the screen's x-z plane.
    static RndMesh *Square(const char *name, ObjectDir *dir, float half) {
        RndMesh *m = Orv::Object::New<RndMesh>();
        m->SetName(name, dir);
        m->Verts().resize(4);
        // Unit corners scaled by half: with half 5, the third corner (1, 1) becomes (5, 0, 5). y
        // stays 0, and the two triangles share the diagonal from corner 0 to corner 2.
        const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; i++) m->Verts()[i].pos = Vector3(kCorners[i][0] * half, 0, kCorners[i][1] * half);
        m->Faces().push_back(RndMesh::Face(0, 1, 2));
        m->Faces().push_back(RndMesh::Face(0, 2, 3));
        m->Sync(RndMesh::kSyncAll);
        return m;
    }
    // list.pexa: the row text row.tmpl on row.font (row.mat), icon.mesh without a material,
    // icon.mat, and the decoration meshes back.mesh, next.mesh and hl.mesh (5-unit squares).
    void WriteListResource(const char *file) {
        RndDir *dir = new RndDir;
        dir->SetName(file, dir);
        RndMat *mat = Orv::Object::New<RndMat>();
        mat->SetName("row.mat", dir);
        RndFont *font = Orv::Object::New<RndFont>();
        font->SetName("row.font", dir);
        font->SetMat(mat);
        RndText *t = Orv::Object::New<RndText>();
        t->SetName("row.tmpl", dir);
        t->SetFont(font);
        // Not set on icon.mesh: the icons type names it in its provider row, beside the text item.
        Orv::Object::New<RndMat>()->SetName("icon.mat", dir);
        for (const char *name : {"icon.mesh", "back.mesh", "next.mesh", "hl.mesh"}) Square(name, dir, 5);
        ASSERT_TRUE(DirLoader::SaveObjects(file, dir));
        delete dir;
    }
    // pic.mesh, a 64-unit square in the screen's x-z plane around its origin on pic.mat, and bare.mesh,
    // the same square without a material.
    void WritePictureResource(const char *file) {
        RndDir *dir = new RndDir;
        dir->SetName(file, dir);
        RndMat *mat = Orv::Object::New<RndMat>();
        mat->SetName("pic.mat", dir);
        for (const char *name : {"pic.mesh", "bare.mesh"}) {
            RndMesh *m = Orv::Object::New<RndMesh>();
            m->SetName(name, dir);
            m->Verts().resize(4);
            const float kCorners[4][2] = {{-32, -32}, {32, -32}, {32, 32}, {-32, 32}};
            for (int i = 0; i < 4; i++) m->Verts()[i].pos = Vector3(kCorners[i][0], 0, kCorners[i][1]);
            m->Faces().push_back(RndMesh::Face(0, 1, 2));
            m->Faces().push_back(RndMesh::Face(0, 2, 3));
            if (std::string(name) == "pic.mesh") m->SetMat(mat);
            m->Sync(RndMesh::kSyncAll);
        }
        ASSERT_TRUE(DirLoader::SaveObjects(file, dir));
        delete dir;
    }
    void WriteLabelResource(const char *file, const char *tmpl) {
        RndDir *dir = new RndDir;
        dir->SetName(file, dir);
        RndText *t = Orv::Object::New<RndText>();
        t->SetName(tmpl, dir);
        // WidgetTest expects a label to take over this size, width and alignment, so a change here
        // has to be made there too.
        t->SetSize(2);
        t->SetWrapWidth(300);
        t->SetAlignment(RndText::kMiddleCenter);
        // One word names both the material and the font built on it, so a font can be told by its
        // material: yellow.font draws with yellow.mat.
        for (const char *state : {"white", "yellow", "grey", "red"}) {
            RndMat *mat = Orv::Object::New<RndMat>();
            mat->SetName(MakeString("%s.mat", state), dir);
            RndFont *font = Orv::Object::New<RndFont>();
            font->SetName(MakeString("%s.font", state), dir);
            font->SetMat(mat);
        }
        // Has to follow the loop, which creates the font looked up here. It is only the template's
        // own font; the (texts ...) tables in the config name one per state.
        t->SetFont(dir->Find<RndFont>("white.font"));
        ASSERT_TRUE(DirLoader::SaveObjects(file, dir));
        delete dir;
    }
    void WriteSliderResource(const char *file) {
        RndDir *dir = new RndDir;
        dir->SetName(file, dir);
        for (const char *state : {"white", "yellow", "grey"}) {
            RndMat *mat = Orv::Object::New<RndMat>();
            mat->SetName(MakeString("%s.mat", state), dir);
        }
        RndMesh *bar = Orv::Object::New<RndMesh>();
        bar->SetName("bar.mesh", dir);
        // As children of the directory, bar and knob move with its transform, which is how one
        // resource can be drawn at the places of several sliders.
        bar->SetTransParent(dir, false);
        RndMesh *knob = Orv::Object::New<RndMesh>();
        knob->SetName("knob.mesh", dir);
        knob->SetTransParent(dir, false);
        RndTransAnim *anim = Orv::Object::New<RndTransAnim>();
        anim->SetName("knob.anim", dir);
        anim->SetTrans(knob);
        // Two keys one frame apart let a slider's frame from 0 to 1 cover the knob's whole travel:
        // frame 0.25 gives -100 + 0.25 * 200 = -50.
        anim->TransKeys().Add(Vector3(-100, 0, 0), 0, false);
        anim->TransKeys().Add(Vector3(100, 0, 0), 1, false);
        ASSERT_TRUE(DirLoader::SaveObjects(file, dir));
        delete dir;
    }
    // A root panel directory that the test deletes.
    PanelDir *NewPanelDir(const char *name) {
        PanelDir *d = new PanelDir;
        d->SetName(name, d);
        return d;
    }

    std::unique_ptr<ScratchDir> mScratch;
    FilePath mOldRoot;
    TestPanel *mP1 = nullptr, *mP2 = nullptr, *mP3 = nullptr, *mShared = nullptr, *mForce = nullptr;
};
