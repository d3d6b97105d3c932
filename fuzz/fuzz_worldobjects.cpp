// The venue's objects as outside input. The first byte picks the byte order and what the rest
// is: a crowd, event trigger (any revision, old layouts included), reflection, video screen or
// world effect record in a venue holding what they may name (read, used for a frame, saved and
// read back whole); or script text whose arrays are sent as messages to a trigger chain and a
// crowd. Bad counts must be refused, a chain must end, and no list may be left corrupt.
#include "FuzzDir.h"
#include "FuzzWorld.h"
#include "char/Character.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/Msg.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Movie.h"
#include "utl/BufStream.h"
#include "world/Crowd.h"
#include "world/EventTrigger.h"
#include "world/Reflection.h"
#include "world/VideoScreen.h"
#include "world/WorldFx.h"
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Init() {
    fuzz::StartWorld("(WorldDir (types)) (CamShot (types)) (Spotlight (types)) (WorldCrowd (types))"
                     " (EventTrigger (types)) (WorldReflection (types)) (VideoScreen (types)) (WorldFx (types))"
                     " (PanelDir (types)) (RndDir (types)) (Character (types))");
}

// A venue with its camera and the objects records may name.
WorldDir *Venue(const char *name) {
    WorldDir *w = fuzz::VenueWithCam(name);
    RndCam *cam = w->Cam();
    Transform eye;
    eye.Reset();
    eye.v.Set(0, -300, 60);
    cam->SetLocalXfm(eye);
    Character *fan = new Character;
    fan->SetName("fan", w);
    for (const char *p : {"spot_head.trans", "spot_L-hand.trans", "spot_R-hand.trans"}) {
        RndTransformable *t = new RndTransformable;
        t->SetName(p, fan);
        t->SetTransParent(fan, false);
    }
    RndMesh *floor = new RndMesh;
    floor->SetName("floor.mesh", w);
    floor->Verts().resize(3);
    floor->Verts()[1].pos.Set(200, 0, 0);
    floor->Verts()[2].pos.Set(0, 200, 0);
    floor->Faces().push_back(RndMesh::Face(0, 1, 2));
    (new RndMat)->SetName("screen.mat", w);
    (new RndMovie)->SetName("a.mov", w);
    (new RndMovie)->SetName("b.mov", w);
    (new RndTransformable)->SetName("t", w);
    EventTrigger *t1 = new EventTrigger;
    t1->SetName("t1.trig", w);
    EventTrigger *t2 = new EventTrigger;
    t2->SetName("t2.trig", w);
    t1->mNextRandom = t2;
    return w;
}

// Reads a record into `obj`, uses it, saves it and reads the save into `back`, which must read
// to its end.
template <class T, class Use> void Record(const uint8_t *data, size_t size, bool little, Use use) {
    WorldDir *w = Venue("venue");
    T *obj = new T;
    obj->SetName("obj", w);
    if (fuzz::LoadRecord(obj, data, size, little)) {
        fuzz::Run([&] { use(w, obj); });
        fuzz::RecordReadsBack(obj, w, little);
    }
    delete w;
}

void CheckCrowd(WorldCrowd *c) {
    for (const WorldCrowd::CharData &d : c->Characters()) {
        if (d.m3DCharsShown.size() > d.m3DChars.size()) abort();
    }
}

void UseCrowd(WorldDir *w, WorldCrowd *c) {
    w->Cam()->Select();
    c->SetFullness(0.5f, 0.5f);
    c->Set3DCharList({{0, 0}, {0, 3}, {1, 1}, {0, 3}}, c);
    CheckCrowd(c);
    c->DrawShowing(RndDrawable::kDrawNormal);
    c->Set3DCharList({}, c);
    c->SetFullness(1, 1);
}

void UseTrigger(WorldDir *w, EventTrigger *t) {
    t->Trigger();
    Message m(t->Event());
    w->Export(m);
}

void UseReflection(WorldDir *w, WorldReflection *r) {
    w->Cam()->Select();
    r->DrawShowing(RndDrawable::kDrawNormal);
}

void UseScreen(WorldDir *w, VideoScreen *v) {
    w->Cam()->Select();
    TheTaskMgr.SetSecondsBeat(1, 1);
    v->Poll();
    TheTaskMgr.SetSecondsBeat(0, 0);
}

void FxRecord(const uint8_t *data, size_t size, bool little) {
    WorldDir *w = Venue("venue");
    WorldFx *fx = new WorldFx;
    fx->SetName("fx", fx);
    BufStream stream((void *)data, (int)size, little);
    if (fuzz::DirLoad(fx, stream)) {
        fuzz::Run([&] {
            fx->Start();
            fx->Poll();
            fx->Stop();
        });
        WorldFx *back = new WorldFx;
        back->SetName("back", back);
        if (!fuzz::DirSaveReadsBack(fx, back, little)) abort();
        delete back;
    }
    delete fx;
    delete w;
}

// Each array of the text is sent as a message to the head of a trigger chain that loops back
// and to a crowd of two kinds.
void Messages(const uint8_t *data, size_t size) {
    std::string text((const char *)data, size);
    DataArray *arrays = nullptr;
    fuzz::Run([&] { arrays = DataReadString(text.c_str()); });
    if (!arrays) return;
    WorldDir *w = Venue("venue");
    EventTrigger *t1 = dynamic_cast<EventTrigger *>(w->FindObject("t1.trig", false));
    EventTrigger *t2 = dynamic_cast<EventTrigger *>(w->FindObject("t2.trig", false));
    t2->mNextRandom = t1;
    WorldCrowd *c = new WorldCrowd;
    c->SetName("crowd", w);
    Character *fan = dynamic_cast<Character *>(w->FindObject("fan", false));
    for (int k = 0; k < 2; k++) {
        WorldCrowd::CharData d(c);
        d.mChar = fan;
        c->Characters().push_back(d);
    }
    c->OnSetPlacementMesh(dynamic_cast<RndMesh *>(w->FindObject("floor.mesh", false)));
    c->SetProperty(Symbol("num"), DataNode(12));
    fuzz::Run([&] { c->OnRebuild(); });
    for (int i = 0; i < arrays->Size() && i < 8; i++) {
        const DataNode &n = arrays->Node(i);
        if (n.Type() != kDataArray) continue;
        DataArray *a = n.Array();
        if (a->Size() < 1) continue;
        DataArray *msg = new DataArray(a->Size() + 1);
        for (int k = 0; k < a->Size(); k++) msg->Node(k + 1) = a->Node(k);
        for (Orv::Object *o : std::initializer_list<Orv::Object *>{t1, c}) {
            msg->Node(0) = DataNode(o);
            fuzz::Run([&] { o->Handle(msg, false); });
        }
        CheckCrowd(c);
        msg->Release();
    }
    arrays->Release();
    delete w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    const uint8_t *rest = data + 1;
    size_t n = size - 1;
    switch ((data[0] >> 1) % 6) {
    case 0:
        Record<WorldCrowd>(rest, n, little, UseCrowd);
        break;
    case 1:
        Record<EventTrigger>(rest, n, little, UseTrigger);
        break;
    case 2:
        Record<WorldReflection>(rest, n, little, UseReflection);
        break;
    case 3:
        Record<VideoScreen>(rest, n, little, UseScreen);
        break;
    case 4:
        FxRecord(rest, n, little);
        break;
    default:
        Messages(rest, n);
        break;
    }
    return 0;
}
