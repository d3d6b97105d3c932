// Reads any bytes as a particle system or generator record (the first byte picks which, and the
// byte order), and then runs what it read: frames forwards, backwards and far ahead, draws, the
// sphere, and a save that must read back whole. A record must be refused or played, never
// allocate without bound, read outside the stream or give a step that runs for ever.
#include "FuzzRnd.h"
#include "math/Trig.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Generator.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/NullRnd.h"
#include "render/Part.h"
#include "render/TransAnim.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>

namespace {

void Init() {
    fuzz::StartRndObjects("(ParticleSys (types)) (Generator (types)) (TransAnim (types)) (MultiMesh (types))",
                          kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    // Names a record may refer to.
    RndMat *mat = Orv::Object::New<RndMat>();
    mat->SetName("spark.mat", ObjectDir::sMainDir);
    RndTransformable *t = Orv::Object::New<RndTransformable>();
    t->SetName("floor", ObjectDir::sMainDir);
    // And what a generator's may: a path, a mesh, a multi-mesh of it, a particle system.
    RndTransAnim *path = Orv::Object::New<RndTransAnim>();
    path->SetName("path.tnm", ObjectDir::sMainDir);
    path->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 0), 0));
    path->TransKeys().push_back(Key<Vector3>(Vector3(0, 30, 0), 30));
    RndMesh *mesh = Orv::Object::New<RndMesh>();
    mesh->SetName("box.mesh", ObjectDir::sMainDir);
    RndMultiMesh *mm = Orv::Object::New<RndMultiMesh>();
    mm->SetName("many.mm", ObjectDir::sMainDir);
    mm->SetMesh(mesh);
    RndParticleSys *spark = Orv::Object::New<RndParticleSys>();
    spark->SetName("spark.part", ObjectDir::sMainDir);
    spark->SetPool(8, RndParticleSys::kBasicParticle, nullptr);
}

const float kFrames[] = {0.0f, 1.0f, 2.5f, 40.0f, 10.0f, -5.0f, 1e6f, 1e6f + 1};

void Exercise(RndGenerator *g) {
    if (RndCam *cam = TheRnd->DefaultCam()) cam->Select();
    for (float f : kFrames) {
        g->SetFrame(f, 1);
        g->Draw(RndDrawable::kDrawNormal);
    }
    g->UpdateSphere();
}

void Exercise(RndParticleSys *p) {
    if (RndCam *cam = TheRnd->DefaultCam()) cam->Select();
    for (float f : kFrames) {
        p->SetFrame(f, 1);
        p->Draw(RndDrawable::kDrawNormal);
    }
    p->UpdateSphere();
    Sphere s;
    p->MakeWorldSphere(s, true);
    p->SetPreserveParticles(!p->PreserveParticles());
    p->SetFrame(1e6f + 2, 1);
}

// Loads the record into a fresh object of T, plays it, and checks its save reads back whole.
template <class T> void OneRecord(const uint8_t *data, size_t size, bool little) {
    T *obj = Orv::Object::New<T>();
    obj->SetName("fuzz.obj", ObjectDir::sMainDir);
    fuzz::Run([&] {
        BufStream s((void *)(data + 1), (int)size - 1, little);
        obj->Load(s);
    });
    fuzz::Run([&] {
        Exercise(obj);
        MemStream out(little);
        obj->Save(out);
        int saved = out.Tell();
        out.Seek(0, BinStream::kSeekBegin);
        T *back = Orv::Object::New<T>();
        back->SetName("back.obj", ObjectDir::sMainDir);
        back->Load(out);
        if (out.Tell() != saved) abort();
        delete back;
    });
    // What an old record made for its bounce plane goes with it.
    if (RndTransformable *bounce = ObjectDir::sMainDir->Find<RndTransformable>("fuzz_bounce.trans")) delete bounce;
    delete obj;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    if (data[0] & 2) OneRecord<RndGenerator>(data, size, little);
    else OneRecord<RndParticleSys>(data, size, little);
    return 0;
}
