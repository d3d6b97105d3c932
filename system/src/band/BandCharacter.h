#pragma once
#include "band/BandTypes.h"
#include "char/Character.h"

// The band's character: a Character with a class name, record revision and allocation tag of
// its own, and nothing more; the game's band members derive from it.
class BandCharacter : public Character {
    BAND_DECLARE_OBJECT(BandCharacter, "BandCharacter")
public:
    static const int REV = 1;

    BandCharacter();
    virtual ~BandCharacter();
    // Tagged with the class name, derived classes too.
    static void *operator new(size_t bytes);
    static void operator delete(void *mem, size_t bytes);

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
};
