// Reads any text as a clip set's type definition (criteria, exclusions, bone weights) and runs
// the transition generator over every ordered pair of a small set of clips that move one bone:
// matching, exclusions, criteria with their restricts and tries, the distance map and its
// nodes. Every call must return.
#include "FuzzChar.h"
#include "char/CharBone.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/ClipGraphGenerator.h"
#include "obj/DataFile.h"
#include <memory>

#ifdef ORV_DEBUG
namespace {

void Init() {
    fuzz::StartCharObjects("(CharClipSet (types)) (CharBone (types))");
}

CharClipSet *MakeSet() {
    CharClipSet *set = new CharClipSet;
    set->SetName("fuzz.pexa", set);
    CharBone *bone = Orv::Object::New<CharBone>();
    bone->SetName("bone_a.trans", set);
    bone->SetPosition(true);
    const char *names[] = {"sway_a", "sway_b", "stop"};
    for (int i = 0; i < 3; i++) {
        CharClipSamples *c = Orv::Object::New<CharClipSamples>();
        c->SetName(names[i], set);
        c->SetFlags(1 << i);
        c->SetRange(0, 2, 30);
        c->SetBlendWidth(1);
        c->SetBeatAlignMode((i + 1) << 12);
        c->Full().Set({Symbol("bone_a.pos")}, 3, false);
        c->One().Set({}, 1, false);
        c->Delta().Set({}, 3, false);
        c->Allocate();
        for (int s = 0; s < 3; s++) ((float *)(c->Full().RawData() + s * c->Full().TotalSize()))[0] = (float)(s + i);
    }
    return set;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    DataArray *def = nullptr;
    std::string text = fuzz::Text(data, size);
    fuzz::Run([&] { def = DataReadString(text.c_str()); });
    if (!def) return 0;
    CharClipSet *set = MakeSet();
    set->SetTypeDef(def);
    def->Release();
    const std::vector<CharClip *> clips = set->Clips();
    ClipGraphGenerator gen(set);
    for (CharClip *a : clips) {
        for (CharClip *b : clips) {
            fuzz::Run([&] { gen.Excluded(a, b); });
            fuzz::Run([&] { gen.SetCriteria(a, b); });
            fuzz::Run([&] {
                std::unique_ptr<ClipDistMap> map(gen.GeneratePair(a, b, nullptr, nullptr));
            });
        }
    }
    set->SetTypeDef(nullptr);
    delete set;
    return 0;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }
#endif
