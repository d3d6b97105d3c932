// Reads any bytes as an outfit loader's type definition (script text up to the first zero
// byte) and drives the rest through Select: each pair of bytes picks a category and an outfit
// index, the low bit of the first the direction. Every call must return, and no exclusion
// count may go below zero (each rule is lifted exactly as it was applied).
#include "FuzzRnd.h"
#include "char/CharInit.h"
#include "char/Character.h"
#include "char/OutfitLoader.h"
#include "math/Trig.h"
#include "obj/DataFile.h"
#include "render/NullRnd.h"
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Init() {
    fuzz::StartRndObjects("(OutfitLoader (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    CharInit();
}

void CheckCounts(OutfitLoader *l) {
    for (OutfitLoader::Category &c : l->Categories()) {
        if (c.Shown() < -1 || c.Shown() >= c.NumOutfits()) abort();
        for (OutfitLoader::Outfit &o : c.Outfits()) {
            if (o.mExcluded < 0) abort();
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    const uint8_t *zero = (const uint8_t *)memchr(data, 0, size);
    size_t textSize = zero ? (size_t)(zero - data) : size;
    std::string text((const char *)data, textSize);
    DataArray *def = nullptr;
    fuzz::Run([&] { def = DataReadString(text.c_str()); });
    if (!def) return 0;
    Character *ch = Orv::Object::New<Character>();
    ch->SetName("dude", ch);
    OutfitLoader *l = Orv::Object::New<OutfitLoader>();
    l->SetName("outfits", ch);
    fuzz::Run([&] { l->SetTypeDef(def); });
    CheckCounts(l);
    for (size_t i = textSize + 1; i + 1 < size; i += 2) {
        int n = (int)l->Categories().size();
        if (n == 0) break;
        OutfitLoader::Category *c = &l->Categories()[data[i] % n];
        int outfit = (int)(int8_t)data[i + 1];
        int direction = data[i] & 1 ? 1 : -1;
        fuzz::Run([&] { l->Select(c, outfit, direction); });
        CheckCounts(l);
    }
    fuzz::Run([&] { l->Reset(); });
    CheckCounts(l);
    delete ch;
    def->Release();
    return 0;
}
