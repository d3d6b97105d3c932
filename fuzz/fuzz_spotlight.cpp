// A spotlight's record of any revision with its beams, read in a venue that holds what it may
// name (a target, a material, a drawable), then aimed, drawn on its own and by the venue,
// picked, saved and read back whole. The first byte picks the byte order. A refused revision
// is an answer; beams too long or with bad borders must be left out, not built.
#include "FuzzDir.h"
#include "FuzzWorld.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "world/Spotlight.h"
#include <cstdio>
#include <cstdlib>

namespace {

void Init() { fuzz::StartWorld("(WorldDir (types)) (Spotlight (types))"); }

WorldDir *Venue() {
    WorldDir *w = fuzz::VenueWithCam("venue");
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
    bool loaded = fuzz::LoadRecord(s, data + 1, size - 1, little);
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
        Spotlight *back = fuzz::RecordReadsBack(s, w, little);
        if (back->Beams().size() != s->Beams().size()) {
            fprintf(stderr, "spotlight readback: %d beams of %d\n", (int)back->Beams().size(), (int)s->Beams().size());
            abort();
        }
    }
    TheTaskMgr.SetSecondsBeat(0, 0);
    delete w;
    return 0;
}
