#pragma once
#include "obj/Data.h"
#include "utl/Symbol.h"
#include <new>

class ObjectDir;
namespace Orv {
class Object;
}

// The script core's state: global variables and the stack that saves them while arguments are
// bound, the current object $this, the macros of the text format, and start and shutdown.

const int HANDLE_STACK_SIZE = 100;
const int VAR_STACK_SIZE = 100;

// Read the cached form of script files in place of the text.
extern bool gDataReadCached;

// Sets up the script core: the cached-read switch, gEmptyArray and the built-in functions.
void DataInit();
// Releases the macros and gEmptyArray, clears $this and empties the function table.
// Variables live on.
void DataTerminate();

// The variable's node, created as integer 0 on first use; it never moves.
DataNode *DataVariable(Symbol name);

// Saves the variable's value on the variable stack (false when the stack is full), and
// restores the last one saved.
bool DataPushVar(DataNode *var);
void DataPopVar();

struct DataVarStackEntry {
    DataNode *var;
    DataNode value;
};
extern DataVarStackEntry gDataVarStack[VAR_STACK_SIZE];
extern DataVarStackEntry *gDataVarTop;
// The failures of a full and an empty stack.
[[gnu::cold]] bool DataPushVarFull();
[[gnu::cold]] void DataPopVarEmpty();

// One more value fits. Checked before the pointer moves up, in the terms of the pointer once
// moved, against the end's address: no subtraction at run time.
inline bool DataVarFits() { return gDataVarTop + 1 < gDataVarStack + VAR_STACK_SIZE; }

inline bool DataPushVar(DataNode *var) {
    if (!DataVarFits()) return DataPushVarFull();
    gDataVarTop++;
    gDataVarTop->var = var;
    new (&gDataVarTop->value) DataNode(*var);
    return true;
}

// Saves the variable's value and gives it `value` (which may be the variable itself), moving the
// old value aside rather than copying it; false, with nothing changed, when the stack is full.
inline bool DataBindVar(DataNode *var, const DataNode &value) {
    if (!DataVarFits()) return DataPushVarFull();
    DataNode taken(value);
    DataVarStackEntry *e = ++gDataVarTop;
    e->var = var;
    // A slot above the top holds integer 0, and so does a node moved from: neither has
    // anything to release.
    new (&e->value) DataNode(static_cast<DataNode &&>(*var));
    new (var) DataNode(static_cast<DataNode &&>(taken));
    return true;
}

// The same for an integer value.
inline bool DataBindInt(DataNode *var, int value) {
    if (!DataVarFits()) return DataPushVarFull();
    DataVarStackEntry *e = ++gDataVarTop;
    e->var = var;
    new (&e->value) DataNode(static_cast<DataNode &&>(*var));
    new (var) DataNode(value);
    return true;
}

inline void DataPopVar() {
    if (gDataVarTop <= gDataVarStack) return DataPopVarEmpty();
    // Moved back: the saved slot is left holding integer 0.
    *gDataVarTop->var = static_cast<DataNode &&>(gDataVarTop->value);
    gDataVarTop->var = nullptr;
    gDataVarTop--;
}
// Restores the values saved above `base`, last saved first, and leaves the stack at `base`.
// The top is put back once, at the end, rather than counted down value by value.
inline void DataRestoreVars(DataVarStackEntry *base) {
    DataVarStackEntry *e = gDataVarTop;
    if (e <= base) return;
    for (; e > base; e--) {
        *e->var = static_cast<DataNode &&>(e->value);
        e->var = nullptr;
    }
    gDataVarTop = base;
}
// The number of values saved on the variable stack.
int DataVarStackDepth();

// Makes the object current and returns the one that was; $this follows it, and so does the
// directory in which script names are looked up (the object's own, or the main one for null).
Orv::Object *DataSetThis(Orv::Object *obj);
Orv::Object *DataThis();
// That directory: null until the first DataSetThis, and moved to the main one when it goes.
ObjectDir *DataDirOfThis();
// Told by every object as it goes: the current object, the directory, and each object kept
// aside by a DataSavedThis let go of it.
void DataObjectGone(Orv::Object *obj);

// Counts the changes to what an object name finds: objects named, renamed, deleted and
// directories gone. Lookups remembered under an older count are stale.
extern uint64_t gDataNamesVersion;
inline void DataNamesChanged() { gDataNamesVersion++; }

// What a command's symbol found in the directory scripts look names up in, by the symbol's
// interned text and that directory. Only hits in the directory's own table are kept: such a
// hit changes only when an object is named or goes, which moves the version on.
struct DataFoundName {
    const char *name;
    ObjectDir *dir;
    Orv::Object *obj;
    uint64_t version;
    bool Holds(const char *interned, ObjectDir *d) const {
        return version == gDataNamesVersion && name == interned && dir == d;
    }
};
const int kDataFoundNamesBits = 7;
extern DataFoundName gDataFoundNames[1 << kDataFoundNamesBits];
// The directory of the current object (DataDirOfThis), for the lookups made inline.
extern ObjectDir *gDataDir;

inline DataFoundName &DataFoundSlot(const char *interned, ObjectDir *dir) {
    uintptr_t key = ((uintptr_t)interned >> 3) ^ ((uintptr_t)dir >> 4);
    return gDataFoundNames[(key * 0x9E3779B97F4A7C15ull) >> (64 - kDataFoundNamesBits)];
}

// DataFindObjectBySymbol with a remembered hit found inline.
inline Orv::Object *DataFindObjectNamed(const char *interned) {
    if (ObjectDir *dir = gDataDir) {
        const DataFoundName &found = DataFoundSlot(interned, dir);
        if (found.Holds(interned, dir)) return found.obj;
    }
    return DataFindObjectBySymbol(interned);
}

// A current object kept aside while another is current, to be made current again; it becomes
// null when the object is deleted meanwhile.
class DataSavedThis {
public:
    DataSavedThis();
    ~DataSavedThis();
    DataSavedThis(const DataSavedThis &) = delete;
    DataSavedThis &operator=(const DataSavedThis &) = delete;
    void Set(Orv::Object *obj) { mObj = obj; }
    Orv::Object *Get() const { return mObj; }

private:
    friend void DataObjectGone(Orv::Object *obj);
    Orv::Object *mObj;
    DataSavedThis *mPrev;
};

// Defines or redefines a macro; a null value defines it as empty. The table keeps a reference.
void DataSetMacro(Symbol name, DataArray *value);
// The macro's value, or null when it is not defined.
DataArray *DataGetMacro(Symbol name);

// The arrays being executed, innermost last.
int DataCallStackDepth();
DataArray *DataCallStackEntry(int i);
