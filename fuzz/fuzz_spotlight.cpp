// A spotlight's record of any revision with its beams, read in a venue that holds what it may
// name (a target, a material, a drawable), then aimed, drawn on its own and by the venue,
// picked, saved and read back whole. The first byte picks the byte order. A refused revision
// is an answer; beams too long or with bad borders must be left out, not built.
#include "FuzzRnd.h"
#include "math/Trig.h"
#include "obj/TaskMgr.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include "world/Dir.h"
#include "world/Spotlight.h"
#include "world/WorldInit.h"
#include <cstdio>
#include <cstdlib>

namespace {

void Init() {
    fuzz::StartRndObjects("(WorldDir (types)) (Spotlight (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    TheTaskMgr.Init();
    WorldInit();
}

WorldDir *Venue() {
    WorldDir *w = new WorldDir;
    w->SetName("venue", w);
    RndCam *cam = new RndCam;
    cam->SetName("venue.cam", w);
    w->SetCam(cam);
    RndTransformable *t = new RndTransformable;
    t->SetName("t", w);
    Transform x;
    x.Reset();
    x.v.Set(0, 10, -5);
    t->SetLocalXfm(x);
    RndMat *mat = Orv::Object::New<RndMat>();
    mat->SetName("beam.mat", w);
    RndMesh *extra = Orv::Object::New<RndMesh>();
    extra->SetName("extra", w);
    return w;
}

void CheckBeams(Spotlight *s) {
    for (const Spotlight::BeamDef &b : s->Beams()) {
        if (b.mBeam && b.mBeam->Verts().size() > 65535) {
            fprintf(stderr, "a beam of %d vertices\n", b.mBeam->Verts().size());
            abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    WorldDir *w = Venue();
    Spotlight *s = new Spotlight;
    s->SetName("spot", w);
    BufStream stream((void *)(data + 1), (int)size - 1, little);
    bool loaded = false;
    fuzz::Run([&] {
        s->Load(stream);
        loaded = !stream.Fail();
    });
    if (loaded) {
        CheckBeams(s);
        fuzz::Run([&] {
            for (int f = 0; f < 3; f++) {
                TheTaskMgr.SetSecondsBeat(f * 0.5f, f * 1.0f);
                s->Poll();
            }
            s->DrawShowing(RndDrawable::kDrawHighlight);
            Spotlight::DrawWorld(w, RndDrawable::kDrawNormal);
            Segment seg(Vector3(-50, 20, 0), Vector3(50, 20, 0));
            float dist;
            Plane plane;
            s->CollideShowing(seg, dist, plane);
            s->CollidePlane(Plane(0, 0, 1, 0));
            Sphere sphere;
            s->MakeWorldSphere(sphere, true);
        });
        MemStream saved(little);
        fuzz::Run([&] { s->Save(saved); });
        Spotlight *back = new Spotlight;
        back->SetName("back", w);
        saved.Seek(0, BinStream::kSeekBegin);
        bool ok = false;
        fuzz::Run([&] {
            back->Load(saved);
            ok = saved.Eof() && !saved.Fail();
        });
        if (!ok || back->Beams().size() != s->Beams().size()) {
            fprintf(stderr, "spotlight readback: eof %d fail %d\n", saved.Eof(), saved.Fail());
            abort();
        }
    }
    TheTaskMgr.SetSecondsBeat(0, 0);
    delete w;
    return 0;
}
