#pragma once
// Shared by the world tests: a venue (a world directory that is the root of its file) with its
// camera, shots made in it, the clocks set by hand and a script log of the shots' messages.
#include "ui/UITestSupport.h"
#include "render/TransAnim.h"
#include "obj/ObjDirItr.h"
#include "utl/Rand.h"
#include "world/CamShot.h"
#include "world/Crowd.h"
#include "world/Dir.h"
#include "world/Spotlight.h"
#include "world/WorldInit.h"
#include <cmath>
#include <string>
#include <vector>

class WorldTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        WorldInit();
        DataRegisterFunc("world_log", WorldLogFunc);
        WorldLog().clear();
        mVenue = new WorldDir;
        mVenue->SetName("venue", mVenue);
        mCam = new RndCam;
        mCam->SetName("venue.cam", mVenue);
        mVenue->SetCam(mCam);
        Clock(0, 0);
    }
    void TearDown() override {
        delete mVenue;
        WorldLog().clear();
        UITest::TearDown();
    }
    static std::vector<std::string> &WorldLog() {
        static std::vector<std::string> sLog;
        return sLog;
    }
    static DataNode WorldLogFunc(DataArray *a) {
        std::string line;
        for (int i = 1; i < a->Size(); i++) {
            if (i > 1) line += " ";
            const DataNode &n = a->Evaluate(i);
            line += n.Type() == kDataObject ? (n.GetObj() ? n.GetObj()->Name() : "null") : n.Str();
        }
        WorldLog().push_back(line);
        return DataNode(0);
    }
    void Clock(float seconds, float beat) { TheTaskMgr.SetSecondsBeat(seconds, beat); }
    // A shot in the venue of a category on the seconds clock, with keyframes of (duration, blend).
    CamShot *Shot(const char *name, const char *category, std::vector<std::pair<float, float>> keys = {{30, 0}},
                  float weight = 1) {
        CamShot *s = new CamShot;
        s->SetName(name, mVenue);
        s->SetCategory(Symbol(category));
        s->SetProperty(Symbol("selection_weight"), DataNode(weight));
        for (auto &k : keys) {
            CamShotFrame f(s);
            f.mDuration = k.first;
            f.mBlend = k.second;
            f.mOffsetXfm.Reset();
            s->Keyframes().push_back(f);
        }
        s->CacheFrames();
        return s;
    }
    // A transformable in the venue at a point.
    RndTransformable *Marker(const char *name, const Vector3 &at) {
        RndTransformable *t = new RndTransformable;
        t->SetName(name, mVenue);
        Transform x;
        x.Reset();
        x.v = at;
        t->SetLocalXfm(x);
        return t;
    }
    DataNode Msg(Orv::Object *obj, const char *text) { return Send(obj, text); }
    CameraManager &Mgr() { return mVenue->GetCameraManager(); }

    WorldDir *mVenue = nullptr;
    RndCam *mCam = nullptr;
};
