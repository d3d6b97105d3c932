#pragma once
// Shared by the object tests: the script core with a configuration and the main directory,
// and small classes that expose fields, hold references and record the messages they get.
#include "ScriptTestSupport.h"
#include "math/Color.h"
#include "obj/MsgSource.h"
#include "obj/ObjRef_p.h"
#include "obj/Object.h"
#include "obj/ObjectDir.h"
#include "obj/PropSync_p.h"
#include "os/System.h"
#include <string>
#include <vector>

// The configuration every object test starts from.
inline const char *kObjectTestConfig = R"(
(system (main_dir 50 2048))
(objects
   (Object
      (types
         (speedy
            (speed 3.5)
            (colors (1 2 3))
            (answer {+ 40 2})
            (pair 1 2)
            (bump ($a) {+ $a 1})
            (nope kDataUnhandled))
         (plain)))
   (ObjectDir (types (roomy (size 9))))
   (TestObj
      (superclasses Object)
      (types (fast (speed 10) (ping {$this set pinged 1} pong))))
   (SubTestObj (superclasses TestObj))
   (OtherObj (superclasses Object)))
)";

// An object class with fields of each leaf kind, a held reference and a message of its own.
class TestObj : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(TestObj)
public:
    TestObj() : mInt(0), mFloat(0), mBool(false), mPtr(nullptr), mRef(this), mOwnerRef(this), mReplaceCalls(0) {}

    virtual DataNode Handle(DataArray *msg, bool warn) {
        static Symbol own("own"), get("get");
        Symbol m = msg->Sym(1);
        if (m == own) return DataNode(7);
        // Answers get of one name itself, and lets every other get go on to the base.
        if (m == get && msg->Size() == 3 && msg->Type(2) == kDataSymbol && msg->Sym(2) == Symbol("magic"))
            return DataNode(99);
        return Orv::Object::Handle(msg, warn);
    }

    virtual bool SyncProperty(DataArray *prop, DataNode &val, PropOp op) {
        static Symbol i("i"), f("f"), b("b"), s("s"), str("str"), color("color"), ptr("ptr");
        Symbol name = prop->Sym(0);
        if (name == i) return PropSync(mInt, val, prop, 1, op);
        if (name == f) return PropSync(mFloat, val, prop, 1, op);
        if (name == b) return PropSync(mBool, val, prop, 1, op);
        if (name == s) return PropSync(mSym, val, prop, 1, op);
        if (name == str) return PropSync(mStr, val, prop, 1, op);
        if (name == color) return PropSync(mColor, val, prop, 1, op);
        if (name == ptr) return PropSync(mPtr, val, prop, 1, op);
        return Orv::Object::SyncProperty(prop, val, op);
    }

    // Drops its owner-decided reference to whatever goes.
    virtual void Replace(Orv::Object *from, Orv::Object *to) {
        mReplaceCalls++;
        if (mOwnerRef.Ptr() == from) mOwnerRef = nullptr;
    }

    int mInt;
    float mFloat;
    bool mBool;
    Symbol mSym;
    String mStr;
    Orv::Color mColor;
    TestObj *mPtr;
    ObjPtr<Orv::Object> mRef;
    ObjOwnerPtr<Orv::Object> mOwnerRef;
    int mReplaceCalls;
};

class SubTestObj : public TestObj {
    ORV_DECLARE_OBJECT(SubTestObj)
};

class OtherObj : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(OtherObj)
};

// Records every message it is sent, with node 1 as it read during the call.
class RecordingObj : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(RecordingObj)
public:
    virtual DataNode Handle(DataArray *msg, bool warn) {
        mGot.push_back(msg->Sym(1).Str());
        return DataNode(kDataUnhandled, 0);
    }
    std::vector<std::string> mGot;
};

class TestSource : public MsgSource {
    ORV_DECLARE_OBJECT(TestSource)
public:
    virtual DataNode Handle(DataArray *msg, bool warn) {
        DataNode r = Orv::Object::Handle(msg, false);
        if (r.Type() != kDataUnhandled) return r;
        return MsgSource::Handle(msg, warn);
    }
};

class ObjectTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        DataArray *config = DataReadString(kObjectTestConfig);
        SetSystemConfig(config);
        config->Release();
        ObjectDir::Init();
        Orv::Object::RegisterFactory(TestObj::StaticClassName(), TestObj::NewObject);
        Orv::Object::RegisterFactory(SubTestObj::StaticClassName(), SubTestObj::NewObject);
        Orv::Object::RegisterFactory(OtherObj::StaticClassName(), OtherObj::NewObject);
        Orv::Object::RegisterFactory(RecordingObj::StaticClassName(), RecordingObj::NewObject);
        Orv::Object::RegisterFactory(TestSource::StaticClassName(), TestSource::NewObject);
        Main()->DeleteObjects();
    }
    void TearDown() override {
        Main()->DeleteObjects();
        Main()->SubDirs().clear();
        DataSetThis(Main());
        ScriptTest::TearDown();
    }

    static ObjectDir *Main() { return ObjectDir::sMainDir; }

    // The one array the text holds, such as a property path or a message.
    DataArray *Array(const char *text) { return Parse(text)->Array(0); }

    // A new object named in a directory (the main one by default).
    template <class T> T *Make(const char *name, ObjectDir *dir = nullptr) {
        T *obj = new T;
        obj->SetName(name, dir ? dir : Main());
        return obj;
    }

    // Replaces the configuration for the rest of the test.
    void UseConfig(const char *text) {
        DataArray *config = DataReadString(text);
        SetSystemConfig(config);
        config->Release();
    }
};
