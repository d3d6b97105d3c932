#pragma once
#include "utl/Symbol.h"
#include <vector>

class DataArray;

// The guitars one player may choose for the current character, with their skins, from the
// configuration section `guitars`: each entry a guitar, its `type` the instrument it is for
// and its `skins` the skins it comes in. Until the career decides what is unlocked, every
// guitar of the player's instrument and every skin is.
class GuitarChoice {
public:
    GuitarChoice();

    void SetCharacter(Symbol character) { mCharacter = character; }
    // The instrument the guitars are for: "guitar" or "bass".
    void SetType(Symbol type) { mType = type; }
    void InitData();

    int NumData() const { return (int)mGuitars.size(); }
    // The guitar of a row; the empty symbol outside the list.
    Symbol GetGuitar(int row) const;
    // The guitar's row, or -1.
    int GetIndex(Symbol guitar) const;

    // The skins of a guitar that may be chosen, in order.
    void GetSkins(Symbol guitar, std::vector<Symbol> &skins) const;
    // Skin n of GetSkins; the empty symbol (and a failure) past them.
    Symbol GetGuitarSkin(Symbol guitar, int n) const;
    int GetSkinIndex(Symbol guitar, Symbol skin) const;
    int NumSkinElements(Symbol guitar) const;
    // Every skin the guitar has, chosen or not.
    int TotalNumSkinElements(Symbol guitar) const;
    bool IsValidSkin(Symbol guitar, Symbol skin) const;

private:
    // The guitar's `skins` array; null when it has none.
    DataArray *Skins(Symbol guitar) const;

    Symbol mCharacter;
    Symbol mType;
    std::vector<Symbol> mGuitars;
};
