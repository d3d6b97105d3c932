#pragma once
// Shared by the renderer tests: the renderer started on the null renderer with a small
// configuration, its log as lines, and writers of record images field by field.
#include "support/TestDrawable.h"
#include "obj/TaskMgr.h"
#include "render/Anim.h"
#include "render/Poll.h"
#include "math/Trig.h"
#include "obj/ObjectTestSupport.h"
#include "obj/AutoTimer.h"
#include "obj/DataFunc.h"
#include "os/Frame.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/NullRnd.h"
#include "render/Overlay.h"
#include "render/PostProc.h"
#include "render/Utl.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

// A font with every glyph empty but 'A': a box outline, a point and a stroke of one number.
inline std::string TestFont() {
    std::string font = "(font";
    for (int c = 0; c < 127; c++) font += c == 'A' ? " ((0 0 1 0 1 1 0 1 0 0) (0.5 0.5) (0.25))" : " ()";
    return font + ")";
}

inline std::string RndTestConfig() {
    return std::string(R"(
(system (main_dir 50 2048) (keyboard (disable 0)) (multitap (disable 0)))
(joypad
   (disable 0) (deadzone 20) (threshold 0.5) (hold_ms 500) (repeat_ms 100) (ignore)
   (controllers (dualshock2 (detect (type 3))) (dualshock (detect (type 2)))))
(objects
   (Object (types)) (ObjectDir (types)) (Draw (types)) (Trans (types)) (Cam (superclasses Trans) (types))
   (Light (superclasses Trans) (types)) (Environ (types)) (PostProc (types)) (Tex (types)) (Mat (types))
   (Flare (superclasses Trans) (types)) (Font (types)) (Mesh (superclasses Draw Trans) (types))
   (MultiMesh (superclasses Draw) (types)) (ParticleSys (superclasses Anim Draw Trans) (types))
   (Generator (superclasses Anim Draw Trans) (types))
   (Text (superclasses Draw Trans) (types)) (Mem (types)) (Line (superclasses Draw Trans) (types))
   (Blur (superclasses Draw) (types)) (ScreenMask (superclasses Draw) (types)) (Shader (types))
   (Movie (superclasses Anim) (types)) (RenderedTex (superclasses Draw Anim) (types))
   (Cursor (superclasses Anim Draw) (types))
   (TestDraw (types (marked (size 3))))
   (Poll (types)) (Anim (types)) (AnimFilter (types)) (TransAnim (types)) (EnvAnim (types)) (MatAnim (types))
   (CamAnim (types)) (LightAnim (types)) (MeshAnim (types)) (Morph (types)) (ParticleSysAnim (types))
   (Group (superclasses Anim Draw Trans) (types)) (TestAnim (types))
   (RndDir
      (types
         (scripted (enter {test_record enter $this}) (exit {test_record exit $this}))
         (pinged (ping {test_record ping $this} 5))))
   (TestPoll (types (scripted (enter {test_record enter $this}) (exit {test_record exit $this}))))
   (TransArray (types (grid) (ring) (trans_anim) (spiral)))
   (Set (types (color_alpha (editor (color color) (alpha float))) (odd (editor (color) (alpha float))))))
(rnd
   (width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0.3 0.3 0.3) (show_timers 0) (sync 0)
   (shadow_plane 0 0 1 0) (console_buffer 20) (limit_uv_range 2) (guard_band 0 0)
   (overlays
      (rate (lines 1) (showing 0))
      (heap (lines 1) (showing 0))
      (stats (lines 2) (showing 0))
      (free_camera (lines 1) (showing 0))
      (paramedit (lines 2) (showing 0))
      (output (lines 4) (showing 0))
      (input (lines 1) (showing 0))
      (two (lines 2) (color 0 0 1 0.5))
      (none (lines 0) (showing 0)))
   )") + TestFont() + ")";
}

// What test_record was given, in order, one node per argument.
inline std::vector<DataNode> &RndRecorded() {
    static std::vector<DataNode> sRecorded;
    return sRecorded;
}

inline DataNode RndTestRecord(DataArray *a) {
    for (int i = 1; i < a->Size(); i++) RndRecorded().push_back(a->Evaluate(i));
    return DataNode(0);
}

// An animatable over a set range that records each frame it is given with its blend, and can
// name another object as its target.
class TestAnim : public RndAnimatable {
    ORV_CLASSNAME(TestAnim)
    ORV_SETTYPE(TestAnim)
    ORV_NEWOBJECT(TestAnim)
public:
    struct Set {
        float frame;
        float blend;
    };
    bool Loop() override { return mLoop; }
    void SetFrame(float frame, float blend) override {
        RndAnimatable::SetFrame(frame, blend);
        mSets.push_back(Set{frame, blend});
    }
    float StartFrame() override { return mStart; }
    float EndFrame() override { return mEnd; }
    Orv::Object *AnimTarget() override { return mTarget ? mTarget : this; }
    void StartAnim() override { mStarted++; }
    DataNode Handle(DataArray *msg, bool warn) override {
        DataNode r = RndAnimatable::Handle(msg, false);
        if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, warn);
        return r;
    }
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override {
        return RndAnimatable::SyncProperty(path, val, op) || Orv::Object::SyncProperty(path, val, op);
    }
    void Save(BinStream &s) override {
        Orv::Object::Save(s);
        RndAnimatable::Save(s);
    }
    void Load(BinStream &s) override {
        Orv::Object::Load(s);
        RndAnimatable::Load(s);
    }
    float LastFrame() const { return mSets.empty() ? -1 : mSets.back().frame; }

    float mStart = 0;
    float mEnd = 0;
    bool mLoop = false;
    Orv::Object *mTarget = nullptr;
    int mStarted = 0;
    std::vector<Set> mSets;
};

// A pollable that records its polls, enters and exits in one shared log.
class TestPoll : public RndPollable {
    ORV_CLASSNAME(TestPoll)
    ORV_SETTYPE(TestPoll)
    ORV_NEWOBJECT(TestPoll)
public:
    void Poll() override { Log().push_back(std::string("poll ") + Name()); }
    void Enter() override {
        Log().push_back(std::string("enter ") + Name());
        RndPollable::Enter();
    }
    void Exit() override {
        Log().push_back(std::string("exit ") + Name());
        RndPollable::Exit();
    }
    static std::vector<std::string> &Log() {
        static std::vector<std::string> sLog;
        return sLog;
    }
};

class RndTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        UseConfig(RndTestConfig().c_str());
        // Room for the objects of every test in one run, without a resize notice.
        Main()->Reserve(2000, 60000);
        TrigTableInitSize(32);
        AutoTimer::Init(nullptr);
        Orv::Object::RegisterFactory(TestDraw::StaticClassName(), TestDraw::NewObject);
        Orv::Object::RegisterFactory(TestAnim::StaticClassName(), TestAnim::NewObject);
        Orv::Object::RegisterFactory(TestPoll::StaticClassName(), TestPoll::NewObject);
        DataRegisterFunc(Symbol("test_record"), RndTestRecord);
        RndRecorded().clear();
        TestPoll::Log().clear();
        TheTaskMgr.Init();
        TheRnd = &TheNullRnd;
        TheNullRnd.SetLog(&mLog);
        TheNullRnd.Init();
        mLog.mText.clear();
    }
    void TearDown() override {
        TheTaskMgr.ClearTasks();
        TheTaskMgr.Terminate();
        RndRecorded().clear();
        TheNullRnd.SetLog(nullptr);
        TheNullRnd.ClearDepth();
        TheNullRnd.Terminate();
        AutoTimer::Init(nullptr);
        TrigTableTerminate();
        ObjectTest::TearDown();
    }

    // The log since the last call, a line an entry.
    std::vector<std::string> TakeLog() {
        std::vector<std::string> lines;
        std::istringstream in(mLog.mText);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        mLog.mText.clear();
        return lines;
    }
    // The entries of the log that start with `prefix`.
    static std::vector<std::string> Starting(const std::vector<std::string> &lines, const std::string &prefix) {
        std::vector<std::string> out;
        for (const std::string &l : lines) {
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        }
        return out;
    }
    // A frame with nothing in it but the renderer's drawing.
    void Frame() { RunFrame(); }
    // A new object of obj's class named `name`, loaded from obj's record; the whole record must
    // be read back.
    template <class T> T *RoundTrip(T *obj, const char *name) {
        MemStream s;
        obj->Save(s);
        T *back = Make<T>(name);
        s.Seek(0, BinStream::kSeekBegin);
        back->Load(s);
        EXPECT_TRUE(s.Eof());
        return back;
    }
    // A message to an object, built from script text such as "(set_local_pos 1 2 3)".
    DataNode Send(Orv::Object *obj, const char *msgText) {
        std::string text = std::string("(0 ") + (msgText + 1);
        DataArray *msg = Array(text.c_str());
        msg->Node(0) = DataNode(obj);
        return obj->Handle(msg, true);
    }

    TextCapture mLog;
};

// A record image written field by field.
class Image {
public:
    Image &Int(int v) {
        mS << v;
        return *this;
    }
    Image &Float(float v) {
        mS << v;
        return *this;
    }
    Image &Floats(std::initializer_list<float> fs) {
        for (float f : fs) mS << f;
        return *this;
    }
    Image &Short(unsigned short v) {
        mS << v;
        return *this;
    }
    Image &Byte(unsigned char b) {
        mS << b;
        return *this;
    }
    Image &Str(const char *s) {
        mS << s;
        return *this;
    }
    // The object part: revision 0, no type, no stored properties.
    Image &ObjectPart() { return Int(0).Str("").Byte(0); }
    Image &Xfm(const Transform &t) {
        mS << t;
        return *this;
    }
    MemStream &Stream() {
        mS.Seek(0, BinStream::kSeekBegin);
        return mS;
    }
    bool AllRead() { return mS.Eof(); }

private:
    MemStream mS;
};

// A transformable part of the latest revision, as classes other than "Trans" write it.
inline void WriteTransPart(Image &im) {
    Transform t;
    t.Reset();
    im.Int(RndTransformable::TRANS_REV).Xfm(t).Xfm(t);
    im.Int(0).Str("").Byte(0).Str("");
}

inline Transform Translation(float x, float y, float z) {
    Transform t;
    t.Reset();
    t.v.Set(x, y, z);
    return t;
}

inline bool Near(const Vector3 &a, const Vector3 &b, float eps = 1e-4f) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}
