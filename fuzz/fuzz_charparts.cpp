// Reads any bytes as the record of one of a character's dangling, blending and constraining
// parts: the first byte picks the byte order and the part (hair, blended bone, servo mirror,
// position constraint, weight setter, outfit loader). The part is read into a character with a
// bone chain, two servos and a driver, polled a few frames, and its record saved: the saved
// record must read back whole.
#include "FuzzChar.h"
#include "char/CharBlendBone.h"
#include "char/CharDriver.h"
#include "char/CharHair.h"
#include "char/CharMirror.h"
#include "char/CharPosConstraint.h"
#include "char/CharServoBone.h"
#include "char/CharWeightSetter.h"
#include "char/Character.h"
#include "char/OutfitLoader.h"
#include "obj/TaskMgr.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cmath>
#include <cstdlib>

namespace {

void Init() {
    fuzz::StartCharObjects("(CharServoBone (types)) (CharDriver (types)) (CharHair (types)) (CharBlendBone (types))"
                           " (CharPosConstraint (types)) (CharWeightSetter (types))"
                           " (CharMirror (types (mirror_arm (mappings (bone_R-hand.pos bone_L-hand.pos x)"
                           " (bone_R-hand.quat bone_L-hand.quat mirror_x) (bone_R-hand.scale bone_L-hand.scale)))))"
                           " (OutfitLoader (types (dressed (category (hat (none (no_load)) (cap (hide (hair long))))"
                           " (hair (long (no_load)) (short (no_load)))))))");
}

template <class T> T *Part(Character *ch, const char *name) {
    T *p = Orv::Object::New<T>();
    p->SetName(name, ch);
    return p;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    int which = (data[0] >> 1) % 6;
    Character *ch = Orv::Object::New<Character>();
    ch->SetName("dude", ch);
    RndTransformable *head = fuzz::Place(ch, "bone_head", ch, Vector3(0, 0, 0));
    RndTransformable *hair = fuzz::Place(ch, "bone_hair01", head, Vector3(0, 0, 0));
    for (const char *n : {"bone_hair02", "bone_hair03"}) hair = fuzz::Place(ch, n, hair, Vector3(0, 2, 0));
    fuzz::Place(ch, "bone_L-hand", head, Vector3(0, 3, 0));
    fuzz::Place(ch, "bone_R-hand", head, Vector3(0, -3, 0));
    CharServoBone *servo = Part<CharServoBone>(ch, "bone.servo");
    CharServoBone *mirror = Part<CharServoBone>(ch, "mirror.servo");
    std::vector<Symbol> left{Symbol("bone_L-hand.pos"), Symbol("bone_L-hand.quat"), Symbol("bone_L-hand.scale")};
    std::vector<Symbol> right{Symbol("bone_R-hand.pos"), Symbol("bone_R-hand.quat"), Symbol("bone_R-hand.scale")};
    mirror->AddBones(left);
    servo->AddBones(right);
    CharDriver *drv = Part<CharDriver>(ch, "main.drv");
    drv->SetBones(servo);
    Orv::Object *part = nullptr;
    switch (which) {
    case 0: part = Part<CharHair>(ch, "hair.hair"); break;
    case 1: part = Part<CharBlendBone>(ch, "blend.blend"); break;
    case 2: {
        CharMirror *m = Part<CharMirror>(ch, "arm.mirror");
        fuzz::Run([&] { m->SetType(Symbol("mirror_arm")); });
        part = m;
        break;
    }
    case 3: part = Part<CharPosConstraint>(ch, "hands.pc"); break;
    case 4: part = Part<CharWeightSetter>(ch, "reach.ws"); break;
    default: {
        OutfitLoader *l = Part<OutfitLoader>(ch, "outfits");
        fuzz::Run([&] { l->SetType(Symbol("dressed")); });
        part = l;
        break;
    }
    }
    BufStream in((void *)(data + 1), (int)size - 1, little);
    bool loaded = false;
    fuzz::Run([&] {
        part->Load(in);
        loaded = true;
    });
    fuzz::Run([&] {
        ch->SyncObjects();
        ch->Enter();
        for (int i = 1; i <= 8; i++) {
            TheTaskMgr.SetSecondsBeat(i * 0.1f, i * 0.1f);
            ch->Poll();
        }
    });
    if (loaded) fuzz::SavedReadsBackInPlace(part, little);
    // Deleting a bone the parts may hold, then polling again, must not reach freed memory.
    fuzz::Run([&] {
        delete ch->FindObject("bone_hair02", false);
        delete mirror;
        ch->Poll();
    });
    delete ch;
    return 0;
}
