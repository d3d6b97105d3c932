// Reads any bytes as a record of one of the keyframe animations (transform, camera, light, mesh
// vertex, morph, particle system), the first byte picking the class and the byte order, into a
// directory holding a mesh, a pose mesh, a camera, a light, a particle system and a
// transformable to drive, and animations of each class a record may name as its keys owner.
// Then it plays what it read: frames before, between and far past the keys at several blends,
// keys recorded, copies of every kind, and a save that must read back whole. A record must be
// refused or played, never allocate without bound or read outside its keys' vectors.
#include "FuzzRnd.h"
#include "math/Trig.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/CamAnim.h"
#include "render/LightAnim.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MeshAnim.h"
#include "render/Morph.h"
#include "render/NullRnd.h"
#include "render/Part.h"
#include "render/PartAnim.h"
#include "render/TransAnim.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>

namespace {

const int kNumClasses = 6;

RndAnimatable *NewAnim(int which) {
    switch (which) {
    case 0: return Orv::Object::New<RndTransAnim>();
    case 1: return Orv::Object::New<RndCamAnim>();
    case 2: return Orv::Object::New<RndLightAnim>();
    case 3: return Orv::Object::New<RndMeshAnim>();
    case 4: return Orv::Object::New<RndMorph>();
    default: return Orv::Object::New<RndParticleSysAnim>();
    }
}

template <class T> T *Named(const char *name) {
    T *obj = Orv::Object::New<T>();
    obj->SetName(name, ObjectDir::sMainDir);
    return obj;
}

RndMesh *MeshNamed(const char *name, int verts) {
    RndMesh *m = Named<RndMesh>(name);
    m->SetMutable(RndMesh::kSyncVerts);
    m->Verts().resize(verts);
    for (int i = 0; i < verts; i++) m->Verts()[i].pos.Set((float)i, 0, 0);
    m->Faces().assign(1, RndMesh::Face(0, 1, 2));
    m->Sync(RndMesh::kSyncAll);
    return m;
}

void Init() {
    fuzz::StartRndObjects("(Mesh (types)) (ParticleSys (types)) (Anim (types)) (TransAnim (types)) (CamAnim (types))"
                          " (LightAnim (types)) (MeshAnim (types)) (Morph (types)) (ParticleSysAnim (types))",
                          kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    // Names a record may refer to.
    MeshNamed("mesh", 4);
    MeshNamed("pose", 3);
    RndMesh *still = MeshNamed("still", 4);
    still->SetMutable(0);
    Named<RndCam>("cam");
    Named<RndLight>("light");
    Named<RndParticleSys>("sys")->SetPool(8, RndParticleSys::kBasicParticle, nullptr);
    Named<RndTransformable>("trans");
    const char *owners[kNumClasses] = {"owner.tnm", "owner.cnm", "owner.lnm", "owner.vnm", "owner.mrf", "owner.pnm"};
    for (int i = 0; i < kNumClasses; i++) NewAnim(i)->SetName(owners[i], ObjectDir::sMainDir);
}

void Exercise(RndAnimatable *a) {
    a->StartFrame();
    float end = a->EndFrame();
    for (float f : {-1.0f, 0.0f, 0.5f, end * 0.5f, end, end + 1, 1e9f, -1e9f}) {
        for (float blend : {1.0f, 0.5f, 0.0f}) a->SetFrame(f, blend);
    }
    if (RndTransAnim *t = dynamic_cast<RndTransAnim *>(a)) {
        Transform xfm;
        xfm.Reset();
        t->MakeTransform(3, xfm, true, 1);
    }
    if (RndMeshAnim *m = dynamic_cast<RndMeshAnim *>(a)) m->CopyVert(1, 0);
    a->SetKey(2);
    for (Orv::CopyType type : {Orv::kCopyFull, Orv::kCopyInstance, Orv::kCopyMerge}) {
        RndAnimatable *copy = dynamic_cast<RndAnimatable *>(Orv::Object::NewObject(a->ClassName()));
        copy->SetName("copy", ObjectDir::sMainDir);
        copy->Copy(a, type);
        copy->SetFrame(1, 1);
        delete copy;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    int which = (data[0] >> 1) % kNumClasses;
    RndAnimatable *a = NewAnim(which);
    a->SetName("fuzz", ObjectDir::sMainDir);
    fuzz::Run([&] {
        BufStream s((void *)(data + 1), (int)size - 1, little);
        a->Load(s);
    });
    fuzz::Run([&] {
        Exercise(a);
        MemStream out(little);
        a->Save(out);
        int saved = out.Tell();
        out.Seek(0, BinStream::kSeekBegin);
        RndAnimatable *back = NewAnim(which);
        back->SetName("back", ObjectDir::sMainDir);
        back->Load(out);
        if (out.Tell() != saved) abort();
        delete back;
    });
    delete a;
    return 0;
}
