// Reads any bytes as a particle system record, in the order the first byte picks, and then runs
// what it read: frames forwards, backwards and far ahead, draws, the sphere, and a save that
// must read back whole. A record must be refused or played, never allocate without bound,
// read outside the stream or give a step that runs for ever.
#include "FuzzSupport.h"
#include "math/Trig.h"
#include "obj/DataFile.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Mat.h"
#include "render/NullRnd.h"
#include "render/Part.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>
#include <string>

namespace {

void Init() {
    fuzz::Init(false);
    DataInit();
    std::string text = "(system (main_dir 100 4000))"
                       "(objects (Object (types)) (ObjectDir (types)) (Draw (types)) (Trans (types)) (Cam (types))"
                       " (Light (types)) (Environ (types)) (PostProc (types)) (Tex (types)) (Mat (types))"
                       " (ParticleSys (types)))"
                       "(rnd (width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0 0 0)"
                       " (show_timers 0) (sync 0) (shadow_plane 0 0 1 0) (limit_uv_range 2)"
                       " (overlays (rate (lines 1)) (heap (lines 1)) (stats (lines 1)))"
                       " (font";
    for (int c = 0; c < 127; c++) text += " ()";
    text += "))";
    DataArray *config = DataReadString(text.c_str());
    SetSystemConfig(config);
    config->Release();
    TheLoadMgr.Init();
    TheLoadMgr.SetPlatform(kPlatformNone);
    ObjectDir::Init();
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
