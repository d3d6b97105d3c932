/*
 * Lists the guitars a player may pick and the skins each one comes in, read from the
 * configuration's `guitars` section. InitData builds the guitar list from the character and
 * instrument set before it, so it must run again after either changes. Skins are not kept: each
 * query reads them from the configuration by the guitar's name.
 */
#include "game/flow/GuitarChoice.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "os/System.h"
#include "os/Debug.h"

namespace {

DataArray *GuitarsSection() { return SystemConfig()->FindArray("guitars", false); }

} // namespace

GuitarChoice::GuitarChoice() : mType("guitar") {}

void GuitarChoice::InitData() {
    static Symbol grim("grim"), scythe("scythe"), type("type");
    mGuitars.clear();
    DataArray *guitars = GuitarsSection();
    if (!guitars) return;
    // This character plays one guitar only.
    if (mCharacter == grim) {
        if (guitars->FindArray(scythe, false)) mGuitars.push_back(scythe);
        // The type filter below is skipped, so the instrument makes no difference for this
        // character.
        return;
    }
    // Element 0 is the section's own name, so the entries begin at 1.
    for (int i = 1; i < guitars->Size(); i++) {
        if (guitars->Node(i).Type() != kDataArray) continue;
        DataArray *g = guitars->Array(i);
        DataArray *t = g->FindArray(type, false);
        // A guitar with no `type` value is kept for either instrument; only a different type rules
        // it out.
        if (t && t->Size() > 1 && t->Sym(1) != mType) continue;
        mGuitars.push_back(g->Sym(0));
    }
}

Symbol GuitarChoice::GetGuitar(int row) const {
    if (row < 0 || row >= (int)mGuitars.size()) return Symbol();
    return mGuitars[row];
}

int GuitarChoice::GetIndex(Symbol guitar) const {
    for (size_t i = 0; i < mGuitars.size(); i++) {
        if (mGuitars[i] == guitar) return (int)i;
    }
    return -1;
}

DataArray *GuitarChoice::Skins(Symbol guitar) const {
    DataArray *guitars = GuitarsSection();
    DataArray *g = guitars && !guitar.Null() ? guitars->FindArray(guitar, false) : nullptr;
    return g ? g->FindArray("skins", false) : nullptr;
}

void GuitarChoice::GetSkins(Symbol guitar, std::vector<Symbol> &skins) const {
    skins.clear();
    DataArray *s = Skins(guitar);
    for (int i = 1; s && i < s->Size(); i++) {
        const DataNode &n = s->Node(i);
        // A skin is either an array headed by its name or the bare name.
        skins.push_back(n.Type() == kDataArray ? n.Array(s)->Sym(0) : n.Sym(s));
    }
}

Symbol GuitarChoice::GetGuitarSkin(Symbol guitar, int n) const {
    std::vector<Symbol> skins;
    GetSkins(guitar, skins);
    if (n < 0 || n >= (int)skins.size()) {
        ORV_FAIL("Guitar %s: index %d is not < %d", guitar, n, (int)skins.size());
        return Symbol();
    }
    return skins[n];
}

int GuitarChoice::GetSkinIndex(Symbol guitar, Symbol skin) const {
    std::vector<Symbol> skins;
    GetSkins(guitar, skins);
    for (size_t i = 0; i < skins.size(); i++) {
        if (skins[i] == skin) return (int)i;
    }
    return -1;
}

int GuitarChoice::NumSkinElements(Symbol guitar) const {
    std::vector<Symbol> skins;
    GetSkins(guitar, skins);
    return (int)skins.size();
}

int GuitarChoice::TotalNumSkinElements(Symbol guitar) const {
    DataArray *s = Skins(guitar);
    // The array's head is not a skin: a Size of 4 means 3 skins.
    return s ? s->Size() - 1 : 0;
}

bool GuitarChoice::IsValidSkin(Symbol guitar, Symbol skin) const { return GetSkinIndex(guitar, skin) >= 0; }
