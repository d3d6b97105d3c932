// Builds a face clip set of arbitrary channels from the bytes (bones with a position, a scale,
// any rotation type, root motion or not; a rest clip and a viseme clip of any frame count and
// values) and runs the facial kit bridge over it: the reference bones, a pose node per viseme,
// registers driving some of them, and the block posed from the kit's active poses. Channels the
// kit cannot hold must be refused, never read past.
#include "FuzzRnd.h"
#include "char/CharBone.h"
#include "char/CharBonesMeshes.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharInit.h"
#include "char/FaceFxUtils.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/ObjectDir.h"
#include "render/Trans.h"
#include "utl/MakeString.h"
#include <cmath>
#include <cstring>
#include <list>

using namespace OC3Ent::Face;

namespace {

void Init() {
    fuzz::StartRndObjects("(CharClipSamples (types)) (CharClipSet (types))", kPlatformNone);
    TrigTableInitSize(32);
    CharInit();
    // A bone block keeps a transformable for channels without a bone.
    Orv::Object::RegisterFactory(RndTransformable::StaticClassName(), RndTransformable::NewObject);
}

struct Bytes {
    const uint8_t *p;
    size_t n;
    uint8_t Byte() { return n ? (n--, *p++) : 0; }
    float Value() {
        int8_t b = (int8_t)Byte();
        return b / 16.0f;
    }
};

CharClipSamples *Clip(CharClipSet *set, const char *name, int samples, const std::vector<Symbol> &channels, Bytes &in) {
    CharClipSamples *c = new CharClipSamples;
    c->SetName(name, set);
    c->SetRange(0, (float)(samples - 1), 30);
    c->Full().Set(channels, samples, false);
    c->Allocate();
    CharBonesSamples &f = c->Full();
    int floats = f.TotalSize() / 4;
    for (int s = 0; s < samples; s++) {
        float *v = (float *)(f.RawData() + (size_t)s * f.TotalSize());
        for (int i = 0; i < floats; i++) v[i] = in.Value();
    }
    return c;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    Bytes in{data, size};
    CharClipSet *set = new CharClipSet;
    set->SetName("face.pexa", set);
    uint8_t head = in.Byte();
    int bones = head & 7;
    for (int b = 0; b < bones; b++) {
        uint8_t k = in.Byte();
        // A .trans and a .mesh may name one bone; a name met again is passed over.
        const char *name = MakeString("bone_%d.%s", k & 3, k & 4 ? "mesh" : "trans");
        uint8_t rot = in.Byte();
        if (set->FindObject(name, false)) continue;
        CharBone *bone = new CharBone;
        bone->SetName(name, set);
        bone->SetPosition(k & 8);
        bone->SetScale(k & 16);
        bone->SetRotation((k >> 5) + ((rot & 1) ? 3 : 0));
    }
    if (head & 8) set->SetProperty(Symbol("move_self"), DataNode(1));
    std::list<Symbol> names;
    set->StuffBones(names);
    std::vector<Symbol> channels(names.begin(), names.end());
    int frames = 1 + (in.Byte() & 15);
    if (!(head & 16)) Clip(set, "neutral", 1 + (in.Byte() & 3), channels, in);
    if (!(head & 32)) Clip(set, "visemes", frames, channels, in);
    set->SyncObjects();
    int visemes = in.Byte() & 31;
    std::string list = "(";
    for (int i = 0; i < visemes; i++) list += MakeString(" v%d", i);
    list += ")";
    DataArray *v = DataReadString(list.c_str());
    FxActor *actor = new FxActor;
    FxActorInstance *inst = nullptr;
    CharBonesMeshes *block = new CharBonesMeshes;
    block->SetName("pose", ObjectDir::sMainDir);
    fuzz::Run([&] {
        FaceFxUtils::SetupMasterBoneList(actor, set);
        FaceFxUtils::SetupFaceGraphPoses(actor, set, v->Array(0), nullptr);
        for (int i = 0; i < visemes; i++) actor->AddRegister(FxName(MakeString("v%d", i)));
        actor->GetMasterBoneList().Link(actor->GetFaceGraph());
        inst = new FxActorInstance(actor);
        for (int i = 0; i < visemes; i++) inst->SetRegister(FxName(MakeString("v%d", i)), in.Value(), RO_Replace, 0);
        inst->Tick(1, 1);
        block->AddBones(channels);
        inst->BeginFrame();
        FaceFxUtils::SetBones(actor->GetMasterBoneList(), set, *block);
        inst->EndFrame();
    });
    delete block;
    delete inst;
    delete actor;
    v->Release();
    delete set;
    return 0;
}
