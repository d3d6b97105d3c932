// Reads any text as arrays of property paths and values for a character's bench: each array's
// first node is the operation (get, set or size), its second the value, the rest the path after
// "CharacterTesting". The character has a driver, two clips with transition nodes and a servo;
// the bench is polled after each. Every call must return.
#include "FuzzRnd.h"
#include "char/CharBone.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharInit.h"
#include "char/CharServoBone.h"
#include "char/Character.h"
#include "char/CharacterTest.h"
#include "math/Trig.h"
#include "obj/DataFile.h"
#include "obj/LoadMgr.h"
#include "render/NullRnd.h"

#ifdef ORV_DEBUG
namespace {

void Init() {
    fuzz::StartRndObjects("(CharClipSet (types)) (Character (types)) (CharDriver (types)) (CharServoBone (types))",
                          kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    CharInit();
    // The bench acts only for the editor. Its metronome's scene is not built here: the first
    // poll's lookup fails, an answer like any other.
    TheLoadMgr.SetEditMode(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    DataArray *text = nullptr;
    std::string str = fuzz::Text(data, size);
    fuzz::Run([&] { text = DataReadString(str.c_str()); });
    if (!text) return 0;
    Character *ch = new Character;
    ch->SetName("bench", ch);
    CharDriver *drv = Orv::Object::New<CharDriver>();
    drv->SetName("main.drv", ch);
    CharServoBone *servo = Orv::Object::New<CharServoBone>();
    servo->SetName("bone.servo", ch);
    drv->SetBones(servo);
    CharClipSet *set = new CharClipSet;
    set->SetName("clips.pexa", set);
    CharClip *clips[2];
    for (int i = 0; i < 2; i++) {
        CharClipSamples *c = Orv::Object::New<CharClipSamples>();
        c->SetName(i ? "b" : "a", set);
        c->SetRange(0, 4, 30);
        clips[i] = c;
    }
    CharClip::AddNode(clips[0]->GetNodeDesc(clips[1]), 1, 0.5f);
    CharClip::AddNode(clips[0]->GetNodeDesc(clips[1]), 2, 1.5f);
    drv->SetClips(set);
    ch->SyncObjects();
    for (int i = 0; i < text->Size(); i++) {
        if (text->Type(i) != kDataArray) continue;
        DataArray *a = text->Array(i);
        if (!a || a->Size() < 2) continue;
        DataArray *path = new DataArray(a->Size() - 1);
        path->Node(0) = DataNode(Symbol("CharacterTesting"));
        for (int k = 2; k < a->Size(); k++) path->Node(k - 1) = a->Node(k);
        int op = a->Type(0) == kDataInt ? a->Int(0) : 0;
        DataNode value = a->Node(1);
        fuzz::Run([&] {
            if (op == 1) ch->Property(path, false);
            else if (op == 2) ch->PropertySize(path);
            else ch->SetProperty(path, value);
        });
        fuzz::Run([&] {
            float beat = 0, deltaBeat = 0, seconds = 1.0f / 60;
            if (ch->Test()) ch->Test()->Poll(beat, beat, deltaBeat, seconds);
        });
        path->Release();
    }
    text->Release();
    delete ch;
    return 0;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }
#endif
