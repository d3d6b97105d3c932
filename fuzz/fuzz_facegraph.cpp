// Reads any bytes as a face graph: a bad file must be refused by the reader and by the kit's
// archive alike, and a graph that reads must write back the same, link and tick with registers
// on every combiner without harm, and give every block back when its actor goes.
#include "platform/facekit/FaceFx.h"
#include "platform/facekit/FaceFxControl.h"
#include "platform/facekit/FaceFxFiles.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace OC3Ent::Face;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sStarted = FxSDKStartup();
    (void)sStarted;
    FkGraphDesc graph;
    std::string err;
    bool ok = FkReadGraph(data, size, graph, err);
    long blocks = FaceFxRecorded().LiveBlocks();
    {
        FxArchive arc(FxArchiveStoreMemory::Create(data, size), FxArchive::AM_Load);
        if (arc.IsValid() != ok) abort();
        if (!ok) return 0;
        std::string again = FkWriteGraph(graph);
        if (again != std::string((const char *)data, size)) abort();
        FxActor *actor = new FxActor;
        actor->GetFaceGraph().Serialize(arc);
        if (actor->GetFaceGraph().GetNumNodes() != graph.nodes.size()) abort();
        FxFaceGraph &g = actor->GetFaceGraph();
        for (FxSize i = 0; i < g.GetNumNodes(); i++)
            if (g.GetNode(i)->GetKind() == FxFaceGraphNode::kCombiner) actor->AddRegister(g.GetNode(i)->GetName());
        actor->GetMasterBoneList().Link(g);
        FxActorInstance *inst = new FxActorInstance(actor);
        for (int tick = 0; tick < 3; tick++) {
            for (FxSize r = 0; r < actor->GetNumRegisters(); r++)
                inst->SetRegister(actor->GetRegister(r), 0.5f * (float)tick - 0.25f * (float)r, (FxRegisterOp)(r % 3), 0);
            inst->Tick(tick, (float)tick);
            for (FxSize i = 0; i < g.GetNumNodes(); i++) {
                float v = g.GetNode(i)->GetValue();
                if (!(v >= g.GetNode(i)->GetMin() && v <= g.GetNode(i)->GetMax())) abort();
            }
            FxArray<FxMasterBoneList::ActivePose> poses;
            inst->BeginFrame();
            actor->GetMasterBoneList().GetActivePoses(poses);
            inst->EndFrame();
        }
        delete inst;
        delete actor;
    }
    if (FaceFxRecorded().LiveBlocks() != blocks) abort();
    return 0;
}
