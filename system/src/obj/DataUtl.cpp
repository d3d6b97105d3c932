// Script variables, the variable stack, the current object and the macro table.
#include "obj/DataUtl.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "os/File.h"
#include "utl/MakeString.h"
#include "utl/Option.h"
#include <map>

bool gDataReadCached = false;

namespace {

// A variable's node never moves once made, so variable nodes point straight at it.
std::map<Symbol, DataNode> gDataVars;

struct VarStackEntry {
    DataNode *var;
    DataNode value;
};
// Entry 0 is never used: the pointer rests there while nothing is saved.
VarStackEntry gVarStack[VAR_STACK_SIZE];
VarStackEntry *gVarStackPtr = gVarStack;

Orv::Object *gDataThis = nullptr;

std::map<Symbol, DataArray *> gMacroTable;

}

DataNode *DataVariable(Symbol name) { return &gDataVars[name]; }

const char *DataVarName(const DataNode *var) {
    for (auto &entry : gDataVars) {
        if (&entry.second == var) return entry.first.Str();
    }
    return nullptr;
}

void DataPushVar(DataNode *var) {
    // Both configurations: an overflow would write past the stack.
    // Checked before the pointer moves up, in the terms of the pointer once moved.
    if (!ORV_CHECK_MSG(gVarStackPtr + 1 - gVarStack < VAR_STACK_SIZE, "gVarStackPtr - gVarStack < VAR_STACK_SIZE"))
        return;
    gVarStackPtr++;
    gVarStackPtr->var = var;
    gVarStackPtr->value = *var;
}

void DataPopVar() {
    if (!ORV_CHECK(gVarStackPtr > gVarStack)) return;
    *gVarStackPtr->var = gVarStackPtr->value;
    gVarStackPtr->value = DataNode();
    gVarStackPtr->var = nullptr;
    gVarStackPtr--;
}

int DataVarStackDepth() { return (int)(gVarStackPtr - gVarStack); }

Orv::Object *DataSetThis(Orv::Object *obj) {
    if (obj == gDataThis) return obj;
    static DataNode *sThisVar = DataVariable("this");
    // The data directory follows the object once objects have directories.
    Orv::Object *old = gDataThis;
    gDataThis = obj;
    *sThisVar = DataNode(obj);
    return old;
}

Orv::Object *DataThis() { return gDataThis; }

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
    DataTermFuncs();
}
