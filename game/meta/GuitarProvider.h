#pragma once
#include "beatmatch/DataEventList.h"
#include "obj/Object.h"
#include "ui/ListProvider.h"
#include <vector>

class DataArray;
class RndDir;
class RndMat;

// A list of guitars, the configuration's `guitars` arrays, for the front end's lists.
class GuitarProvider : public Orv::Object, public ListProvider {
    ORV_CLASSNAME(GuitarProvider)
public:
    // Named in the root directory unless the name is empty.
    explicit GuitarProvider(const char *name);
    virtual ~GuitarProvider() {}
    virtual DataNode Handle(DataArray *msg, bool warn) override;

    const char *Text(int row, int, int slot) const override;
    RndMat *Mat(int, int, int) const override;
    int NumData() const override { return (int)mGuitars.size(); }
    void InitData(RndDir *) override {}
    virtual std::vector<DataArray *> GetGuitars() const { return mGuitars; }

    Symbol GetGuitar(int row) const;

protected:
    bool RowInRange(int row) const;
    std::vector<DataArray *> mGuitars;
};

// The guitars or basses one player may choose for a character: "grim" plays only "scythe".
class SelectGuitarProvider : public GuitarProvider {
    ORV_CLASSNAME(SelectGuitarProvider)
public:
    SelectGuitarProvider();
    virtual void SetType(Symbol type) override { mInstrument = type; }
    void InitData(RndDir *dir) override;

    void SetCharacter(Symbol character) { mCharacter = character; }
    void SetQuickplayMode(bool on) { mQuickplay = on; }
    int GetIndex(Symbol guitar) const;
    // The guitar's skins that are unlocked (in quickplay at any difficulty).
    void GetSkins(Symbol guitar, SymbolVec &skins) const;
    // The empty symbol, with a notice, past the last skin.
    Symbol GetGuitarSkin(Symbol guitar, int n) const;
    int GetSkinIndex(Symbol guitar, Symbol skin) const;
    int NumSkinElements(Symbol guitar) const;
    int TotalNumSkinElements(Symbol guitar) const;
    bool IsValidSkin(Symbol guitar, Symbol skin) const;

private:
    DataArray *Skins(Symbol guitar) const;
    void RemoveSpecialGuitars();

    Symbol mCharacter;
    bool mQuickplay;
    Symbol mInstrument;
    DataArray *mGuitarsConfig;
};

// The guitars of the store, in stock once their tour requirement is met.
class StoreGuitarProvider : public GuitarProvider {
    ORV_CLASSNAME(StoreGuitarProvider)
public:
    StoreGuitarProvider();
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    void InitData(RndDir *dir) override;
    bool InStock(int row) const;
    Symbol GetType(int row) const;
    int GetDifficulty(int row) const;
};

// The store's skins whose guitars the profile owns. The script object "store_skin_provider".
class StoreSkinProvider : public Orv::Object, public ListProvider {
    ORV_CLASSNAME(StoreSkinProvider)
public:
    StoreSkinProvider();
    virtual ~StoreSkinProvider() {}
    virtual DataNode Handle(DataArray *msg, bool warn) override;

    const char *Text(int row, int, int) const override { return GetSkin(row).Str(); }
    RndMat *Mat(int, int, int) const override;
    int NumData() const override { return (int)mSkins.size(); }
    void InitData(RndDir *dir) override;

    Symbol GetSkin(int row) const;
    Symbol GetGuitar(int row) const { return GetOwnerGuitar(GetSkin(row)); }
    // The first guitar listing the skin; the empty symbol, with a notice, for none.
    Symbol GetOwnerGuitar(Symbol skin) const;

private:
    SymbolVec mSkins;
};
