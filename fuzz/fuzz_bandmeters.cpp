// Reads any bytes as the record of one of the band classes: the first byte picks the class, the
// byte order, whether the object is its own directory and whether it loads as a proxy. Then it
// runs a few messages and properties the next bytes choose, polls it, saves it, and the saved
// record must read back whole.
#include "FuzzRnd.h"
#include "band/BandCharacter.h"
#include "band/BandInit.h"
#include "band/BandLeadMeter.h"
#include "band/BandScoreDisplay.h"
#include "band/BandStarMeter.h"
#include "band/BandStreakDisplay.h"
#include "band/CrowdMeter.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

void Init() {
    fuzz::StartRndObjects("(BandCrowdMeterDir (types)) (BandStarMeterDir (types)) (BandStreakDisplay (types))"
                          " (BandScoreDisplay (types)) (BandLeadMeter (types)) (BandCharacter (types))",
                          kPlatformNone);
    BandRegisterClasses();
    TheRnd->Init();
}

// What records name, in the object's own directory: materials, meshes, groups, animations.
void Parts(ObjectDir *dir) {
    const char *mats[] = {"a.mat", "b.mat", "c.mat"};
    for (const char *n : mats) Orv::Object::New<RndMat>()->SetName(n, dir);
    RndMatAnim *anim = Orv::Object::New<RndMatAnim>();
    anim->SetName("c.anim", dir);
    anim->ColorKeys().Add(Orv::Color(1, 0, 0, 1), 0, false);
    anim->ColorKeys().Add(Orv::Color(0, 0, 1, 1), 4, false);
    RndMesh *mesh = Orv::Object::New<RndMesh>();
    mesh->SetName("m.mesh", dir);
    mesh->SetMat(dynamic_cast<RndMat *>(dir->FindObject("a.mat", false)));
    Orv::Object::New<RndGroup>()->SetName("g.grp", dir);
}

template <class T> T *Fresh(const char *name, bool own) {
    T *obj = Orv::Object::New<T>();
    if (own) {
        obj->SetName(name, obj);
        Parts(obj);
    } else {
        obj->SetName(name, ObjectDir::sMainDir);
    }
    return obj;
}

// A message or property of the band classes, chosen by a byte, with a value from the next.
void Poke(Orv::Object *obj, uint8_t pick, uint8_t arg) {
    static const char *const kMsgs[] = {"sp_engage", "blow_streak", "refresh", "set_value"};
    static const char *const kProps[] = {"value", "player", "multiplier", "partial_streak", "star_mode", "score",
                                         "score_diff", "blown_display_time", "using_star_power", "engaging_2"};
    float values[] = {(float)arg / 50, -1, NAN, INFINITY, 1e30f, 0.5f};
    if (pick & 0x80) {
        const char *m = kMsgs[pick % 4];
        obj->Handle(Message(Symbol(m), DataNode((int)(arg % 5) - 1), DataNode(values[arg % 6])), false);
    } else {
        const char *p = kProps[pick % 10];
        DataNode v = (pick & 0x40) ? DataNode(values[arg % 6]) : DataNode((int)arg - 20);
        obj->SetProperty(Symbol(p), v);
    }
}

template <class T> void Exercise(const uint8_t *data, size_t size, bool little, bool own, bool proxy) {
    T *obj = Fresh<T>("fuzz", own);
    size_t cut = size > 8 ? size - 8 : size;
    fuzz::Run([&] {
        BufStream s((void *)data, (int)cut, little);
        gLoadingProxy = proxy;
        obj->Load(s);
        gLoadingProxy = false;
    });
    gLoadingProxy = false;
    fuzz::Run([&] {
        for (size_t i = cut; i + 1 < size; i += 2) Poke(obj, data[i], data[i + 1]);
        TheTaskMgr.SetSecondsBeat(1, 0);
        TheTaskMgr.SetSecondsBeat(1.016f, 0);
        if (RndPollable *p = dynamic_cast<RndPollable *>(obj)) {
            p->Enter();
            p->Poll();
            p->Exit();
        }
        MemStream out(little);
        obj->Save(out);
        int saved = out.Tell();
        out.Seek(0, BinStream::kSeekBegin);
        T *back = Fresh<T>("back", own);
        back->Load(out);
        if (out.Tell() != saved) abort();
        delete back;
    });
    delete obj;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    uint8_t head = data[0];
    bool little = !(head & 1), own = head & 2, proxy = head & 4;
    switch ((head >> 3) % 6) {
    case 0: Exercise<BandScoreDisplay>(data + 1, size - 1, little, own, proxy); break;
    case 1: Exercise<BandStreakDisplay>(data + 1, size - 1, little, own, proxy); break;
    case 2: Exercise<BandStarMeter>(data + 1, size - 1, little, own, proxy); break;
    case 3: Exercise<CrowdMeter>(data + 1, size - 1, little, own, proxy); break;
    case 4: Exercise<BandLeadMeter>(data + 1, size - 1, little, own, proxy); break;
    default: Exercise<BandCharacter>(data + 1, size - 1, little, own, proxy); break;
    }
    return 0;
}
