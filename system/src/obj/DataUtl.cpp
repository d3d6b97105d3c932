// Script variables, the variable stack, the current object and the macro table.
#include "obj/DataUtl.h"
#include "obj/DataFunc.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Option.h"
#include <map>

bool gDataReadCached = false;

namespace {

// A variable's node never moves once made, so variable nodes point straight at it.
std::map<Symbol, DataNode> gDataVars;

}

// Entry 0 is never used: the pointer rests there while nothing is saved.
DataVarStackEntry gDataVarStack[VAR_STACK_SIZE];
DataVarStackEntry *gDataVarTop = gDataVarStack;

ObjectDir *gDataDir = nullptr;

namespace {

Orv::Object *gDataThis = nullptr;
// The objects kept aside, innermost first.
DataSavedThis *gSavedThis = nullptr;

DataNode *ThisVar() {
    static DataNode *sThisVar = DataVariable("this");
    return sThisVar;
}

std::map<Symbol, DataArray *> gMacroTable;

}

DataNode *DataVariable(Symbol name) { return &gDataVars[name]; }

const char *DataVarName(const DataNode *var) {
    for (auto &entry : gDataVars) {
        if (&entry.second == var) return entry.first.Str();
    }
    return nullptr;
}

bool DataPushVarFull() {
    // Both configurations: an overflow would write past the stack.
    ORV_CHECK_MSG(false, "gVarStackPtr - gVarStack < VAR_STACK_SIZE");
    return false;
}

void DataPopVarEmpty() { ORV_CHECK_MSG(false, "gVarStackPtr > gVarStack"); }

int DataVarStackDepth() { return (int)(gDataVarTop - gDataVarStack); }

Orv::Object *DataSetThis(Orv::Object *obj) {
    if (obj == gDataThis) return obj;
    Orv::Object *old = gDataThis;
    gDataThis = obj;
    // Kept, not worked out again at each lookup: the object may go while its script runs.
    gDataDir = obj ? obj->DataDir() : ObjectDir::sMainDir;
    *ThisVar() = DataNode(obj);
    return old;
}

Orv::Object *DataThis() { return gDataThis; }

ObjectDir *DataDirOfThis() { return gDataDir; }

void DataObjectGone(Orv::Object *obj) {
    if (!obj) return;
    // As when set_this's object goes: no current object, the main directory.
    if (obj == gDataThis) DataSetThis(nullptr);
    if (obj == static_cast<Orv::Object *>(gDataDir))
        gDataDir = gDataDir == ObjectDir::sMainDir ? nullptr : ObjectDir::sMainDir;
    for (DataSavedThis *s = gSavedThis; s; s = s->mPrev) {
        if (s->mObj == obj) s->mObj = nullptr;
    }
}

DataSavedThis::DataSavedThis() : mObj(nullptr), mPrev(gSavedThis) { gSavedThis = this; }

DataSavedThis::~DataSavedThis() {
    // Scopes end innermost first, failures included; the walk is for safety only.
    DataSavedThis **link = &gSavedThis;
    while (*link && *link != this) link = &(*link)->mPrev;
    if (*link) *link = mPrev;
}

uint64_t gDataNamesVersion = 1;

DataFoundName gDataFoundNames[1 << kDataFoundNamesBits];

namespace {

// A name not remembered: looked up, and remembered when the directory's own table has it.
[[gnu::noinline]] Orv::Object *FindNameInDir(const char *interned, ObjectDir *dir, DataFoundName &found) {
    ObjectDir::Entry *entry = dir->FindEntry(interned, false);
    if (entry && entry->obj) {
        found = {interned, dir, entry->obj, gDataNamesVersion};
        return entry->obj;
    }
    return dir->FindObject(interned, true);
}

}

Orv::Object *DataFindObjectBySymbol(const char *interned) {
    ObjectDir *dir = gDataDir ? gDataDir : ObjectDir::sMainDir;
    if (!dir) return nullptr;
    DataFoundName &found = DataFoundSlot(interned, dir);
    if (found.Holds(interned, dir)) return found.obj;
    return FindNameInDir(interned, dir, found);
}

void DataSetMacro(Symbol name, DataArray *value) {
    // Take the new reference first: the new value may be the old one.
    if (value) {
        value->AddRef();
    } else {
        value = new DataArray(0);
    }
    DataArray *&slot = gMacroTable[name];
    if (slot) slot->Release();
    slot = value;
}

DataArray *DataGetMacro(Symbol name) {
    auto it = gMacroTable.find(name);
    return it == gMacroTable.end() ? nullptr : it->second;
}

void DataInit() {
    gDataReadCached = FileCapturingOpens() || OptionBool("use_dtb", false);
    if (!gEmptyArray) gEmptyArray = new DataArray(0);
    DataInitFuncs();
}

void DataTerminate() {
    for (auto &entry : gMacroTable) entry.second->Release();
    gMacroTable.clear();
    if (gEmptyArray) gEmptyArray->Release();
    gEmptyArray = nullptr;
    gDataThis = nullptr;
    gDataDir = nullptr;
    DataTermFuncs();
}
