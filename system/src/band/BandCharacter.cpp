/*
 * Gives Character a class name, a record revision and tagged allocation of its own; messages,
 * properties, copying and loading all go on to the base.
 */
#include "band/BandCharacter.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <climits>
#include <new>

BandCharacter::BandCharacter() {}

BandCharacter::~BandCharacter() {}

// The size is checked before the cast so that it cannot overflow the int, and a failed allocation
// throws, as callers of new expect.
void *BandCharacter::operator new(size_t bytes) {
    if (bytes > (size_t)INT_MAX) throw std::bad_alloc();
    void *mem = MemAlloc((int)bytes, "BandCharacter");
    if (!mem) throw std::bad_alloc();
    return mem;
}

void BandCharacter::operator delete(void *mem, size_t) { MemFree(mem); }

DataNode BandCharacter::Handle(DataArray *msg, bool warn) {
    DataNode r = Character::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    if (warn) TheDebug.Notify(MakeString("Unhandled msg: %s", msg->Sym(1).Str()));
    return r;
}

bool BandCharacter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return Character::SyncProperty(path, val, op);
}

void BandCharacter::Save(BinStream &s) {
    s << REV;
    Character::Save(s);
}

void BandCharacter::Copy(const Orv::Object *from, Orv::CopyType type) { Character::Copy(from, type); }

void BandCharacter::PreLoad(BinStream &s) {
    // Every revision reads the same.
    int rev;
    // Read only to move the stream on to Character's part.
    s >> rev;
    Character::PreLoad(s);
}

void BandCharacter::PostLoad(BinStream &s) { Character::PostLoad(s); }
