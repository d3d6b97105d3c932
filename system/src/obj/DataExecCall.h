#pragma once
#include "obj/Data.h"
#include "obj/DataUtl.h"

// The script call stack, for the interpreter and the built-ins that call commands themselves.

extern DataArray *gDataCallStack[HANDLE_STACK_SIZE];
extern DataArray **gDataCallStackPtr;
[[gnu::cold, gnu::noinline]] void DataCallStackFull();

// One more call fits (with `within` more calls inside it): the check DataPushCall makes, for a
// call that takes no slot of its own.
inline bool DataCallFits(int within = 0) {
    // Against the last slot's address: no subtraction at run time.
    return gDataCallStackPtr + within < gDataCallStack + (HANDLE_STACK_SIZE - 1);
}

// Pushes an array; checked in every configuration, so a runaway script gets a failure
// instead of a write past the stack. Gives the slot it took, or null after the failure when
// the stack is full. The array is held while it runs: a script may drop the last other
// reference to its own commands (redefining itself).
inline DataArray **DataPushCall(DataArray *a) {
    DataArray **slot = gDataCallStackPtr;
    if (!DataCallFits()) {
        DataCallStackFull();
        return nullptr;
    }
    a->AddRef();
    *slot = a;
    gDataCallStackPtr = slot + 1;
    return slot;
}

// Pops what DataPushCall pushed at the end of the scope, however it ends. The pointer is put
// back to the slot rather than counted down, so the pop need not wait for the pushes within.
class DataCallEntry {
public:
    DataCallEntry(DataArray *a, DataArray **slot) : mArray(a), mSlot(slot) {}
    ~DataCallEntry() {
        gDataCallStackPtr = mSlot;
        mArray->Release();
    }
    DataCallEntry(const DataCallEntry &) = delete;
    DataCallEntry &operator=(const DataCallEntry &) = delete;

private:
    DataArray *mArray;
    DataArray **mSlot;
};

// A command run as Execute runs it, a function head called here rather than through Execute.
[[gnu::always_inline]] inline DataNode DataExecuteCommand(DataArray *cmd) {
    if (cmd->Size() > 0) {
        if (DataFunc *f = cmd->Node(0).FuncOrNull()) {
            DataArray **slot = DataPushCall(cmd);
            if (!slot) return DataNode();
            DataCallEntry entry(cmd, slot);
            return f(cmd);
        }
    }
    return cmd->ExecuteHead();
}
