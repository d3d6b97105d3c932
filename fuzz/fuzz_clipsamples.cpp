// Reads any bytes as a sampled clip's record of any revision (the first byte picks the byte
// order) into a clip beside another clip its transitions may name, in a directory of bones;
// then evaluates every channel it has at a few frames, adds it into a pose bound to the bones
// (with and without its facing channels), composes and scales it, poses the bones, and saves it:
// bad counts, headers and names must be refused, and the saved record must read back whole.
#include "FuzzRnd.h"
#include "char/CharBonesMeshes.h"
#include "char/CharClipSamples.h"
#include "char/CharInit.h"
#include "math/Trig.h"
#include "obj/ObjectDir.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>
#include <list>

namespace {

void Init() {
    fuzz::StartRndObjects("(CharClipSamples (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    CharInit();
    for (const char *name : {"bone_pelvis.trans", "bone_facing.trans", "bone_L-thigh.trans", "a.trans"}) {
        RndTransformable *t = Orv::Object::New<RndTransformable>();
        t->SetName(name, ObjectDir::sMainDir);
    }
    CharClipSamples *other = Orv::Object::New<CharClipSamples>();
    other->SetName("other", ObjectDir::sMainDir);
}

void Exercise(CharClipSamples *clip) {
    std::list<Symbol> names;
    clip->StuffBones(names);
    CharBonesMeshes *pose = new CharBonesMeshes;
    pose->SetName("fuzz.pose", ObjectDir::sMainDir);
    CharBonesAlloc facing;
    fuzz::Run([&] {
        pose->AddBones(names);
        std::vector<Symbol> deltas{Symbol("bone_facing_delta.pos"), Symbol("bone_facing_delta.rotz")};
        facing.AddBones(deltas);
        float start = clip->StartFrame(), end = clip->EndFrame();
        for (float frame : {start, (start + end) / 2, end, start - 3, end + 7, 0.0f}) {
            for (Symbol s : names) {
                if (void *h = clip->GetChannel(s)) {
                    alignas(16) float out[4];
                    clip->EvaluateChannel(out, h, frame);
                }
            }
            clip->ScaleDown(*pose, 0);
            clip->ScaleAdd(*pose, 1, frame, 1);
            clip->ScaleAdd(facing, 0.5f, frame, 2);
            clip->Rotate(*pose, frame);
            clip->ScaleDown(*pose, 0.5f);
            pose->PoseMeshes();
        }
        clip->SamplesPerSec();
        clip->AllocSize();
    });
    delete pose;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    CharClipSamples *clip = Orv::Object::New<CharClipSamples>();
    clip->SetName("clip", ObjectDir::sMainDir);
    bool loaded = false;
    fuzz::Run([&] {
        BufStream s((void *)(data + 1), (int)size - 1, little);
        clip->Load(s);
        loaded = true;
    });
    Exercise(clip);
    if (loaded) {
        fuzz::Run([&] {
            MemStream out(little);
            clip->Save(out);
            int saved = out.Tell();
            out.Seek(0, BinStream::kSeekBegin);
            clip->Load(out);
            if (out.Tell() != saved) abort();
        });
    }
    delete clip;
    return 0;
}
