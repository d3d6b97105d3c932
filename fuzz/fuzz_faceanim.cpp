// Reads any bytes as a facial animation: a bad file must be refused by the reader and by the
// kit's archive alike, and an animation that reads must write back the same and play on a face
// of its curves' nodes from before its start to past its end, stopping there, giving every
// block back when its actor goes.
#include "platform/facekit/FaceFx.h"
#include "platform/facekit/FaceFxControl.h"
#include "platform/facekit/FaceFxFiles.h"
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace OC3Ent::Face;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sStarted = FxSDKStartup();
    (void)sStarted;
    FkAnimDesc anim;
    std::string err;
    bool ok = FkReadAnim(data, size, anim, err);
    long blocks = FaceFxRecorded().LiveBlocks();
    {
        FxArchive arc(FxArchiveStoreMemory::Create(data, size), FxArchive::AM_Load);
        if (arc.IsValid() != ok) abort();
        if (!ok) return 0;
        if (FkWriteAnim(anim) != std::string((const char *)data, size)) abort();
        FxAnim fx;
        fx.Serialize(arc);
        FxActor *actor = new FxActor;
        // A pose node for each curve's node, wide open, so the curves show.
        for (const FkCurveDesc &c : anim.curves) {
            FxBonePoseNode *n = new FxBonePoseNode;
            n->SetName(FxName(c.node.c_str()));
            n->SetMin(-1e30f);
            n->SetMax(1e30f);
            actor->GetFaceGraph().AddNode(n);
        }
        actor->GetMasterBoneList().Link(actor->GetFaceGraph());
        actor->AddAnim(FxAnimGroup::Default, fx);
        FxActorInstance *inst = new FxActorInstance(actor);
        if (!inst->GetAnimPlayer().Play(fx.GetName(), FxAnimGroup::Default)) abort();
        float span = anim.end - anim.start;
        for (int step = -1; step <= 5; step++) {
            float t = anim.start + span * (float)step / 4.0f;
            if (!std::isfinite(t)) continue;
            inst->Tick(0, t);
            bool past = t > anim.end;
            if (inst->GetAnimPlayer().IsPlaying() == past) abort();
            FxArray<FxMasterBoneList::ActivePose> poses;
            inst->BeginFrame();
            actor->GetMasterBoneList().GetActivePoses(poses);
            inst->EndFrame();
            if (past) break;
        }
        for (const FkCurveDesc &c : anim.curves) {
            FxAnimCurve curve;
            curve.interp = c.interp == 1 ? FxAnimCurve::kLinear : FxAnimCurve::kHold;
            for (const FkKeyDesc &k : c.keys) curve.keys.push_back({k.time, k.value});
            // Every key's own time too, where the search meets its bounds.
            for (const FkKeyDesc &k : c.keys) (void)curve.Evaluate(k.time);
        }
        delete inst;
        delete actor;
    }
    if (FaceFxRecorded().LiveBlocks() != blocks) abort();
    return 0;
}
