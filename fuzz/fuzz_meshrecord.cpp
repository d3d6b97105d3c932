// Reads any bytes as a mesh record: a bad one must be refused (a report, or a failure caught as
// the tools catch it) with the mesh's faces still naming its own vertices; whatever was read is
// then synced, collided with, saved, and the saved record must read back. The first byte picks
// the stream's byte order and the cached mode (strip sets), the rest is the record.
#include "FuzzSupport.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/System.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Trans.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Init() {
    fuzz::Init(false);
    DataInit();
    DataArray *config = DataReadString("(system (main_dir 100 4000))"
                                       "(objects (Object (types)) (ObjectDir (types)) (Mesh (types)) (Mat (types))"
                                       " (Trans (types)))");
    SetSystemConfig(config);
    config->Release();
    TheLoadMgr.Init();
    ObjectDir::Init();
    // What records may name: bones, a material, another mesh to share.
    for (const char *name : {"b0", "b1", "b2", "b3"}) (new RndTransformable)->SetName(name, ObjectDir::sMainDir);
    (new RndMat)->SetName("mat", ObjectDir::sMainDir);
    (new RndMesh)->SetName("other", ObjectDir::sMainDir);
}

// Every face names a vertex the mesh has.
void CheckFaces(RndMesh *m) {
    RndMesh *owner = m->GeometryOwner();
    int nv = owner->Verts().size();
    for (const RndMesh::Face &f : owner->Faces()) {
        if (f.idx[0] >= nv || f.idx[1] >= nv || f.idx[2] >= nv) abort();
    }
    int sum = 0;
    for (unsigned char p : owner->Patches()) sum += p;
    if (sum > (int)owner->Faces().size()) abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool cached = data[0] & 1, little = !(data[0] & 2);
    TheLoadMgr.SetCacheMode(cached);
    BufStream stream((void *)(data + 1), (int)size - 1, little);
    RndMesh *m = new RndMesh;
    m->SetName("fuzz", ObjectDir::sMainDir);
    bool loaded = false;
    fuzz::Run([&] {
        m->Load(stream);
        loaded = !stream.Fail();
    });
    CheckFaces(m);
    RndMesh::FreeStriperResults();
    if (loaded) {
        fuzz::Run([&] {
            RndMesh *owner = m->GeometryOwner();
            if (owner->Faces().size() <= 64) m->SetVolume(RndMesh::kVolumeBSP);
            float dist;
            Plane plane;
            m->CollideShowing(Segment(Vector3(-1, -2, -3), Vector3(3, 2, 1)), dist, plane);
            m->CollidePlane(Plane(1, 0, 0, 0));
            m->PointCollide(Vector3(0, 0, 0));
            m->UpdateSphere();
            owner->Sync(RndMesh::kSyncAll | (data[0] & 4 ? RndMesh::kSyncLinearPatches : 0));
            CheckFaces(m);
            MemStream saved(little);
            m->Save(saved);
            RndMesh::FreeStriperResults();
            // What was saved reads back whole, into a mesh of the name it was saved under.
            m->SetName("fuzz_saved", ObjectDir::sMainDir);
            RndMesh *back = new RndMesh;
            back->SetName("fuzz", ObjectDir::sMainDir);
            saved.Seek(0, BinStream::kSeekBegin);
            bool ok = false;
            fuzz::Run([&] {
                back->Load(saved);
                ok = saved.Eof() && !saved.Fail();
            });
            if (!ok) {
                std::string err;
                saved.Seek(0, BinStream::kSeekBegin);
                DebugTry([&] { back->Load(saved); }, &err);
                fprintf(stderr, "readback: eof %d fail %d err %s\n", saved.Eof(), saved.Fail(), err.c_str());
                abort();
            }
            CheckFaces(back);
            RndMesh::FreeStriperResults();
            delete back;
        });
    }
    RndMesh::FreeStriperResults();
    delete m;
    TheLoadMgr.SetCacheMode(false);
    return 0;
}
