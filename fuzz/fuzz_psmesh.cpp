// Any bytes as a mesh record read into the PS2 mesh: its load syncs it, which builds the face
// packet behind it (patches, strips cached in the record or made, the vertex cache, the packet's
// limits). A packet must hold only whole patches and, in its chained form, `ref` tags that point
// into the mesh's own vertices, as must a copy's. The first byte picks the stream's byte order,
// the cached mode (strip sets) and whether the mesh keeps its vertices mutable.
#include "FuzzSupport.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/System.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/GsStandIn.h"
#include "render/Mat.h"
#include "render/Trans.h"
#include "render_ps2/PsMesh.h"
#include "render_ps2/PsRnd.h"
#include "utl/BufStream.h"
#include "utl/Heap.h"
#include "utl/Mem.h"
#include "utl/MemHandle.h"
#include <cstdlib>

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
    TheLoadMgr.SetPlatform(kPlatformPS2);
    ObjectDir::Init();
    GraphicsPowerOn();
    AddHeap("rnd", 8 << 20, true, Heap::kFirstFit, 0);
    for (const char *name : {"b0", "b1", "b2", "b3"}) (new RndTransformable)->SetName(name, ObjectDir::sMainDir);
    (new RndMat)->SetName("mat", ObjectDir::sMainDir);
}

// A chained packet is `cnt` runs and `ref` tags into the mesh's vertices, ending on its last
// quadword.
void CheckPacket(PsMesh *m) {
    if (!m->FacePacket()) return;
    if (m->LastPatchSize() > 330) abort();
    if (!m->PacketRefsVerts()) return;
    const RndMesh::VertVector &v = m->Verts();
    if (v.empty()) abort();
    uint32_t lo = DmaPhysical(v.begin()), hi = DmaPhysical(v.end() - 1);
    const uint32_t *w = (const uint32_t *)m->FacePacket()->Lock();
    int q = 0, n = m->PacketQWords();
    while (q < n) {
        uint32_t tag = w[4 * q];
        int id = tag >> 28 & 7, qwc = tag & 0xFFFF;
        if (id == 1) q += 1 + qwc;
        else if (id == 3 && qwc == 4 && w[4 * q + 1] >= lo && w[4 * q + 1] <= hi) q++;
        else abort();
    }
    if (q != n) abort();
    m->FacePacket()->Unlock();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool cached = data[0] & 1, little = !(data[0] & 2), keep = data[0] & 4;
    TheLoadMgr.SetCacheMode(cached);
    BufStream stream((void *)(data + 1), (int)size - 1, little);
    PsMesh *m = new PsMesh;
    m->SetName("fuzz", ObjectDir::sMainDir);
    fuzz::Run([&] {
        if (keep) m->SetMutable(RndMesh::kSyncAll);
        m->Load(stream);
    });
    if (!RndMesh::sStriperResults.empty()) abort();
    CheckPacket(m);
    fuzz::Run([&] {
        PsMesh *copy = new PsMesh;
        copy->SetName("fuzz_copy", ObjectDir::sMainDir);
        copy->Copy(m, Orv::kCopyFull);
        CheckPacket(copy);
        MemHandle *packet;
        int qwords, patch;
        copy->GetMultiMeshPacket(packet, qwords, patch);
        if (packet && (qwords < 0 || qwords >= copy->PacketQWords())) abort();
        delete copy;
    });
    delete m;
    ThePsRnd.FreePackets();
    TheLoadMgr.SetCacheMode(false);
    return 0;
}
