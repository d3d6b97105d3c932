#pragma once
#include "obj/DataExecCall.h"
#include "obj/DataExecGuards.h"
#include "obj/DataFuncBuiltins.h"

// DataArray::ExecuteScript, inline for callers that know its arguments.

[[gnu::cold, gnu::noinline]] void DataScriptNoArguments();
// The body with the object current; apart, so that the common call without one stays small.
[[gnu::noinline]] DataNode DataRunBodyWithThis(DataArray *a, int firstCmd, Orv::Object *thisObj);

[[gnu::always_inline]] inline DataNode DataRunScript(DataArray *script, int firstCmd, Orv::Object *thisObj,
                                                     const DataArray *args, int firstArg) {
    DataArray **slot = DataPushCall(script);
    if (!slot) return DataNode();
    DataCallEntry entry(script, slot);
    DataVarSaves saves;
    if (firstCmd < script->Size() - 1 && script->Type(firstCmd) == kDataArray) {
        DataArray *vars = (DataArray *)script->Node(firstCmd).Value();
        int numVars = vars ? vars->Size() : 0;
        if (numVars > 0 && !args) {
            DataScriptNoArguments();
            return DataNode();
        }
        for (int j = 0; j < numVars; j++) {
            DataNode *var = vars->Node(j).Var(vars);
            if (!var) return DataNode();
            // Evaluated with the caller's $this, before the variable changes.
            saves.Bind(var, args->Evaluate(firstArg + j));
        }
        firstCmd++;
    }
    if (firstCmd >= script->Size()) return DataNode();
    if (thisObj) return DataRunBodyWithThis(script, firstCmd, thisObj);
    return DataRunBody(script, firstCmd);
}
