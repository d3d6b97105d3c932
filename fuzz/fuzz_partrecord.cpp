// Reads any bytes as a particle system record, in the order the first byte picks, and then runs
// what it read: frames forwards, backwards and far ahead, draws, the sphere, and a save that
// must read back whole. A record must be refused or played, never allocate without bound,
// read outside the stream or give a step that runs for ever.
#include "FuzzRnd.h"
#include "math/Trig.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/NullRnd.h"
#include "render/Part.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>

namespace {

void Init() {
    fuzz::StartRndObjects("(ParticleSys (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    // Names a record may refer to.
    RndMat *mat = Orv::Object::New<RndMat>();
    mat->SetName("spark.mat", ObjectDir::sMainDir);
    RndTransformable *t = Orv::Object::New<RndTransformable>();
    t->SetName("floor", ObjectDir::sMainDir);
}

void Exercise(RndParticleSys *p) {
    if (RndCam *cam = TheRnd->DefaultCam()) cam->Select();
    for (float f : {0.0f, 1.0f, 2.5f, 40.0f, 10.0f, -5.0f, 1e6f, 1e6f + 1}) {
        p->SetFrame(f, 1);
        p->Draw(RndDrawable::kDrawNormal);
    }
    p->UpdateSphere();
    Sphere s;
    p->MakeWorldSphere(s, true);
    p->SetPreserveParticles(!p->PreserveParticles());
    p->SetFrame(1e6f + 2, 1);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    RndParticleSys *p = Orv::Object::New<RndParticleSys>();
    p->SetName("fuzz.part", ObjectDir::sMainDir);
    fuzz::Run([&] {
        BufStream s((void *)(data + 1), (int)size - 1, little);
        p->Load(s);
    });
    fuzz::Run([&] {
        Exercise(p);
        MemStream out(little);
        p->Save(out);
        int saved = out.Tell();
        out.Seek(0, BinStream::kSeekBegin);
        RndParticleSys *back = Orv::Object::New<RndParticleSys>();
        back->SetName("back.part", ObjectDir::sMainDir);
        back->Load(out);
        if (out.Tell() != saved) abort();
        delete back;
    });
    // What an old record made for its bounce plane goes with it.
    if (RndTransformable *bounce = ObjectDir::sMainDir->Find<RndTransformable>("fuzz_bounce.trans")) delete bounce;
    delete p;
    return 0;
}
