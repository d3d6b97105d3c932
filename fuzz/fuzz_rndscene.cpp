// Loads any bytes as a scene file of renderer objects (directories inside directories, proxies
// of another file, groups, filters, sets, environment, material, transform, camera, light, mesh
// vertex, morph and particle system animations, meshes, transform arrays, records of every
// revision) and then uses what it made: frames set, drawn, entered, polled and collided, groups
// sorted, filters asked for their safe targets, the directory synced again. Bad input must be refused or played, never end in a crash or an endless
// recursion.
#include "FuzzRnd.h"
#include "math/Trig.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "os/BufFile.h"
#include "os/Debug.h"
#include "render/AnimFilter.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/NullRnd.h"
#include "render/Set.h"
#include "render/TransAnim.h"
#include "utl/ChunkStream.h"
#include "utl/File.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The folder inputs load in, which holds the one file their records may name.
std::string gFolder;

void RemoveFolder() {
    unlink((gFolder + "/sub.kr").c_str());
    rmdir(gFolder.c_str());
}

// A file that records may name as a subdirectory or a proxy.
void WriteSubScene() {
    RndDir *sub = new RndDir;
    sub->SetName("sub", sub);
    RndGroup *g = new RndGroup;
    g->SetName("sub_group", sub);
    RndTransAnim *a = new RndTransAnim;
    a->SetName("sub_anim", sub);
    a->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 0), 0));
    a->TransKeys().push_back(Key<Vector3>(Vector3(1, 2, 3), 30));
    a->SetTrans(g);
    g->AddObject(a, nullptr);
    DirLoader::SaveObjects((gFolder + "/sub.kr").c_str(), sub);
    delete sub;
}

void Init() {
    fuzz::StartRndObjects("(Poll (types)) (Mesh (types)) (MultiMesh (types)) (Anim (types)) (AnimFilter (types))"
                          " (TransAnim (types)) (EnvAnim (types)) (MatAnim (types)) (Group (types)) (RndDir (types))"
                          " (ParticleSys (types)) (CamAnim (types)) (LightAnim (types)) (MeshAnim (types))"
                          " (Morph (types)) (ParticleSysAnim (types))"
                          " (TransArray (types (grid) (ring) (trans_anim)))"
                          " (Set (types (color_alpha (editor (color color) (alpha float)))))",
                          kPlatformPS2);
    // Rotations (ring layouts, material animations) take their sines from the table.
    TrigTableInitSize(32);
    TheTaskMgr.Init();
    TheRnd->Init();
    // A folder of its own for each run, left as it was found: the working folder stays, so the
    // fuzzer still finds its corpus by the paths it was given.
    gFolder = "/tmp/orv_fuzz_rndscene_" + std::to_string(getpid());
    FileMkDir(gFolder.c_str());
    atexit(RemoveFolder);
    WriteSubScene();
}

// Uses what the scene holds as a frame of the game would, and as the editor's messages do.
void Exercise(RndDir *dir) {
    for (float f : {0.0f, 7.5f, 30.0f, -4.0f, 1e6f}) dir->SetFrame(f, f < 10 ? 1.0f : 0.5f);
    dir->EndFrame();
    RndCam *cam = TheRnd->DefaultCam();
    if (cam) cam->Select();
    dir->Draw(RndDrawable::kDrawNormal);
    dir->Draw(RndDrawable::kDrawHighlight);
    dir->Enter();
    dir->Poll();
    dir->Exit();
    Segment seg(Vector3(-100, -100, -100), Vector3(100, 100, 100));
    float dist;
    Plane plane;
    dir->CollideShowing(seg, dist, plane);
    dir->CollidePlane(Plane(0, 0, 1, 0));
    std::list<RndDrawable::Collision> hits;
    dir->CollideList(seg, hits);
    dir->UpdateSphere();
    std::vector<Orv::Object *> objs;
    for (ObjDirItr<Orv::Object> it(dir, true); it != nullptr; ++it) objs.push_back(it);
    DataArray *msg = new DataArray(3);
    msg->Node(1) = DataNode(Symbol("safe_anims"));
    msg->Node(2) = DataNode(static_cast<ObjectDir *>(dir));
    for (Orv::Object *obj : objs) {
        if (RndAnimatable *a = dynamic_cast<RndAnimatable *>(obj)) {
            a->SetFrame(a->EndFrame(), 1);
            a->StartFrame();
        }
        if (RndGroup *g = dynamic_cast<RndGroup *>(obj)) {
            g->SortDraws();
            g->UpdateSphere();
        }
        if (RndAnimFilter *f = dynamic_cast<RndAnimFilter *>(obj)) {
            msg->Node(0) = DataNode(obj);
            f->Handle(msg, false);
        }
        if (RndDir *d = dynamic_cast<RndDir *>(obj)) {
            d->SetFrame(3, 1);
            d->Draw(RndDrawable::kDrawNormal);
        }
    }
    msg->Release();
    dir->SyncObjects();
    dir->SetFrame(1, 1);
    dir->Draw(RndDrawable::kDrawNormal);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    size_t revs = Orv::Object::sRevs.size();
    std::list<Loader *> before = TheLoadMgr.Loaders();
    // Named in the folder, so the paths its records name are found there.
    static const std::string sName = gFolder + "/fuzz.kr";
    ChunkStream stream(new BufFile(data, (int)size), sName.c_str(), ChunkStream::kRead, 0x10000, true, true);
    ObjectDir *dir = nullptr;
    DebugTry([&] { dir = DirLoader::LoadObjects(FilePath(sName.c_str()), nullptr, &stream); });
    if (RndDir *rnd = dynamic_cast<RndDir *>(dir)) fuzz::Run([&] { Exercise(rnd); });
    fuzz::Run([&] { delete dir; });
    TheTaskMgr.ClearTasks();
    // Loaders the file queued would wait for a poll that never comes: they go with their input.
    for (;;) {
        const std::list<Loader *> &now = TheLoadMgr.Loaders();
        auto left = std::find_if(now.begin(), now.end(), [&](Loader *l) {
            return std::find(before.begin(), before.end(), l) == before.end();
        });
        if (left == now.end()) break;
        Loader *l = *left;
        DebugTry([&] { delete l; });
    }
    Orv::Object::sRevs.resize(revs);
    return 0;
}
