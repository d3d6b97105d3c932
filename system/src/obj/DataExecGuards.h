#pragma once
#include "obj/DataUtl.h"

namespace Orv {
class Object;
}

// Scopes that put the script core's stacks back however the scope ends, a failure included.

// Variables saved on the variable stack, restored last saved first. What the scope saved is
// what lies above the top it began at: scopes end innermost first, failures included.
class DataVarSaves {
public:
    DataVarSaves() : mBase(gDataVarTop) {}
    ~DataVarSaves() { DataRestoreVars(mBase); }
    DataVarSaves(const DataVarSaves &) = delete;
    DataVarSaves &operator=(const DataVarSaves &) = delete;

    void Push(DataNode *var) { DataPushVar(var); }
    // Push, then the value; the value is still written when the stack is full.
    void Bind(DataNode *var, const DataNode &value) {
        if (!DataBindVar(var, value)) *var = value;
    }

private:
    DataVarStackEntry *mBase;
};

// The current object for the scope, when one is given (or always, null included). The one it
// replaced comes back at the end, or null when it was deleted meanwhile.
class DataThisScope {
public:
    explicit DataThisScope(Orv::Object *obj, bool always = false) : mSet(always || obj != nullptr) {
        if (mSet) mOld.Set(DataSetThis(obj));
    }
    ~DataThisScope() {
        if (mSet) DataSetThis(mOld.Get());
    }
    DataThisScope(const DataThisScope &) = delete;
    DataThisScope &operator=(const DataThisScope &) = delete;

private:
    bool mSet;
    DataSavedThis mOld;
};

// One value of a variable kept aside and written back at the end of the scope.
class DataVarRestore {
public:
    explicit DataVarRestore(DataNode *var) : mVar(var), mValue(var ? *var : DataNode()) {}
    ~DataVarRestore() {
        if (mVar) *mVar = mValue;
    }
    DataVarRestore(const DataVarRestore &) = delete;
    DataVarRestore &operator=(const DataVarRestore &) = delete;

private:
    DataNode *mVar;
    DataNode mValue;
};
