// The venue's outside input. The first byte picks the byte order and what the rest is: a world
// directory's record of any revision (read, saved and read back whole); a camera shot's record
// of any revision in a venue holding what it may name (read, posed over a few frames, saved and
// read back whole); or script text whose arrays are handed to the camera manager as pick_shot
// categories and filters and as camera sequences, played over a few frames. Bad counts must be
// refused and no pose may reach the camera as other than finite numbers.
#include "FuzzDir.h"
#include "FuzzWorld.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/Msg.h"
#include "render/TransAnim.h"
#include "utl/BufStream.h"
#include "world/CamShot.h"
#include "world/Crowd.h"
#include "world/Spotlight.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Init() {
    fuzz::StartWorld("(WorldDir (types)) (CamShot (types)) (Spotlight (types)) (WorldCrowd (types))"
                     " (PanelDir (types)) (RndDir (types)) (TransAnim (types))");
}

// A venue with its camera and what shot records may name.
WorldDir *Venue(const char *name) {
    WorldDir *w = fuzz::VenueWithCam(name);
    RndTransformable *t = new RndTransformable;
    t->SetName("t", w);
    Transform x;
    x.Reset();
    x.v.Set(0, 10, 1);
    t->SetLocalXfm(x);
    (new WorldCrowd)->SetName("crowd", w);
    (new Spotlight)->SetName("spot", w);
    RndTransAnim *path = new RndTransAnim;
    path->SetName("path", w);
    path->TransKeys().push_back(Key<Vector3>(Vector3(0, -10, 5), 0));
    path->TransKeys().push_back(Key<Vector3>(Vector3(0, -5, 5), 10));
    return w;
}

void CheckCamera(WorldDir *w) {
    const Transform &x = w->Cam()->LocalXfm();
    const float *f = &x.m.x.x;
    for (const Vector3 *v : {&x.m.x, &x.m.y, &x.m.z, &x.v}) {
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) {
            fprintf(stderr, "camera pose not finite\n");
            abort();
        }
    }
    (void)f;
}

void DirRecord(const uint8_t *data, size_t size, bool little) {
    WorldDir *d = Venue("fuzz");
    BufStream stream((void *)data, (int)size, little);
    if (fuzz::DirLoad(d, stream)) {
        WorldDir *back = Venue("back");
        if (!fuzz::DirSaveReadsBack(d, back, little)) abort();
        delete back;
    }
    delete d;
}

void ShotRecord(const uint8_t *data, size_t size, bool little) {
    WorldDir *w = Venue("venue");
    CamShot *s = new CamShot;
    s->SetName("s", w);
    if (fuzz::LoadRecord(s, data, size, little)) {
        fuzz::Run([&] {
            w->SyncObjects();
            w->GetCameraManager().ForceCameraShot(s);
            for (int f = 0; f < 6; f++) {
                TheTaskMgr.SetSecondsBeat(f * 0.5f, f * 0.5f);
                w->Poll();
                CheckCamera(w);
            }
        });
        CamShot *back = fuzz::RecordReadsBack(s, w, little);
        if (back->Keyframes().size() != s->Keyframes().size()) {
            fprintf(stderr, "shot readback: %d keyframes of %d\n", (int)back->Keyframes().size(),
                    (int)s->Keyframes().size());
            abort();
        }
    }
    TheTaskMgr.SetSecondsBeat(0, 0);
    delete w;
}

void Scripts(const uint8_t *data, size_t size) {
    std::string text((const char *)data, size);
    DataArray *arrays = nullptr;
    fuzz::Run([&] { arrays = DataReadString(text.c_str()); });
    if (!arrays) return;
    WorldDir *w = Venue("venue");
    const char *cats[] = {"a", "b", ""};
    for (int i = 0; i < 6; i++) {
        CamShot *s = new CamShot;
        s->SetName(MakeString("s%d", i), w);
        s->SetCategory(Symbol(cats[i % 3]));
        CamShotFrame k(s);
        k.mDuration = (float)(i * 10);
        k.mOffsetXfm.Reset();
        s->Keyframes().push_back(k);
        s->CacheFrames();
    }
    w->SyncObjects();
    static Symbol pick("pick_shot"), seq("play_camera_sequence");
    for (int i = 0; i < arrays->Size() && i < 8; i++) {
        const DataNode &n = arrays->Node(i);
        DataArray *a = n.Type() == kDataArray ? n.Array() : nullptr;
        fuzz::Run([&] {
            Message m(pick, n, a && a->Size() > 0 ? a->Node(0) : DataNode(0));
            w->Handle(m, false);
        });
        if (!a) continue;
        fuzz::Run([&] {
            Message m(seq, n, DataNode(i & 1));
            w->Handle(m, false);
        });
        for (int f = 0; f < 4; f++) {
            fuzz::Run([&] {
                TheTaskMgr.SetSecondsBeat(f * 2.0f, f * 2.0f);
                w->Poll();
            });
            CheckCamera(w);
        }
    }
    TheTaskMgr.SetSecondsBeat(0, 0);
    arrays->Release();
    delete w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    switch ((data[0] >> 1) % 3) {
    case 0:
        DirRecord(data + 1, size - 1, little);
        break;
    case 1:
        ShotRecord(data + 1, size - 1, little);
        break;
    default:
        Scripts(data + 1, size - 1);
        break;
    }
    return 0;
}
