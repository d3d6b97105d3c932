#pragma once
// Shared by the band tests: the renderer's test rig with the band classes registered, the song
// clock stepped a frame at a time, small scene parts and record images.
#include "band/BandInit.h"
#include "obj/Msg.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "render/RndTestSupport.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/MemStream.h"

inline std::string BandTestConfig() {
    std::string c = RndTestConfig();
    // The band's blocks join the renderer's objects.
    size_t at = c.find("(objects") + 8;
    c.insert(at, " (BandCrowdMeterDir (types (loud))) (BandStarMeterDir (types)) (BandStreakDisplay (types))"
                 " (BandScoreDisplay (types)) (BandLeadMeter (types)) (BandCharacter (types (tall)))");
    return c;
}

class BandTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        UseConfig(BandTestConfig().c_str());
        BandRegisterClasses();
        mSeconds = 0;
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetSecondsBeat(0, 0);
    }
    // The song clock moved on by ms (its delta that much).
    void Step(float ms) {
        mSeconds += ms / 1000;
        TheTaskMgr.SetSecondsBeat(mSeconds, 0);
    }
    void At(float seconds) {
        mSeconds = seconds;
        TheTaskMgr.SetSecondsBeat(seconds, 0);
    }
    // A meter loaded from its own file: named into itself.
    template <class T> T *OwnMeter(const char *name) {
        T *m = new T;
        // Room for a test's parts without a resize notice.
        m->Reserve(256, 8192);
        m->SetName(name, m);
        return m;
    }
    template <class T> T *In(ObjectDir *dir, const char *name) {
        T *obj = new T;
        obj->SetName(name, dir);
        return obj;
    }
    RndMat *Mat(ObjectDir *dir, const char *name, const Orv::Color &c = Orv::Color(1, 1, 1, 1)) {
        RndMat *m = In<RndMat>(dir, name);
        m->SetColor(c);
        m->SetAlpha(c.a);
        return m;
    }
    // The bytes a fresh renderer directory writes: the part every meter's record ends with.
    static void DirPart(BinStream &s) {
        RndDir d;
        d.Save(s);
    }
    // Loads `bytes` into obj; true when the whole image was read.
    static bool LoadAll(Orv::Object *obj, MemStream &bytes) {
        bytes.Seek(0, BinStream::kSeekBegin);
        obj->Load(bytes);
        return bytes.Eof();
    }

    float mSeconds = 0;
};
