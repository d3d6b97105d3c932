// Built-ins for control flow.
#include "obj/DataExecGuards.h"
#include "obj/DataFuncBuiltins.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

namespace {

void RunCommands(DataArray *a, int from) {
    for (int i = from; i < a->Size(); i++) DataRunCommand(a, i);
}

// Holds an array for the scope, so a body that drops the last other reference can't free it.
class HeldArray {
public:
    explicit HeldArray(DataArray *a) : mArray(a) {
        if (mArray) mArray->AddRef();
    }
    ~HeldArray() {
        if (mArray) mArray->Release();
    }
    HeldArray(const HeldArray &) = delete;
    HeldArray &operator=(const HeldArray &) = delete;

private:
    DataArray *mArray;
};

}

DataNode DataIf(DataArray *cmd) {
    if (DataTrue(cmd->Evaluate(1))) RunCommands(cmd, 2);
    return DataNode();
}

DataNode DataIfElse(DataArray *cmd) {
    if (cmd->Size() != 4) {
        DebugFail(MakeString("One condition and two alternatives expected (file %s, line %d)",
                                 cmd->File(), cmd->Line()));
        return DataNode();
    }
    return cmd->Evaluate(DataTrue(cmd->Evaluate(1)) ? 2 : 3);
}

DataNode DataWhile(DataArray *cmd) {
    while (DataHolds(cmd->Node(1))) RunCommands(cmd, 2);
    return DataNode();
}

namespace {

[[gnu::cold, gnu::noinline]] void TooManyInitializers() { DebugFail("do var has more than one initializer"); }

// Any number of declarations, each with or without an initializer.
[[gnu::noinline]] DataNode DoDeclarations(DataArray *cmd) {
    DataVarSaves saves;
    int i = 1;
    for (; i < cmd->Size(); i++) {
        const DataNode &node = cmd->Node(i);
        if (node.Type() != kDataArray) break;
        DataArray *decl = (DataArray *)node.Value();
        if (!decl) return DataNode();
        int size = decl->Size();
        if (size > 2) {
            TooManyInitializers();
            return DataNode();
        }
        DataNode *var = decl->Node(0).Var(decl);
        if (!var) return DataNode();
        // Saved first: the initializer may read the variable or change it.
        saves.Push(var);
        if (size == 2) *var = decl->Evaluate(1);
    }
    // The result is copied out before the declared variables get their values back.
    return DataRunBody(cmd, i);
}

}

DataNode DataDo(DataArray *cmd) {
    // The common form: one plain variable with one initializer, then the body.
    if (cmd->Size() >= 3 && cmd->Node(1).Type() == kDataArray && cmd->Node(2).Type() != kDataArray) {
        DataArray *decl = (DataArray *)cmd->Node(1).Value();
        if (decl && decl->Size() == 2) {
            const DataNode &name = decl->Node(0);
            if (name.Type() == kDataVar && name.Value() && !name.IsElemVar()) {
                DataNode *var = (DataNode *)name.Value();
                DataVarSaves saves;
                const DataNode &init = decl->Node(1);
                int i;
                if (DataPlainInt(init, i)) {
                    // Nothing runs to read it: the old value moved aside, the integer in.
                    if (!DataBindInt(var, i)) var->SetInt(i);
                } else {
                    // Saved first: the initializer may read the variable or change it.
                    saves.Push(var);
                    *var = init.Evaluate();
                }
                return DataRunBody(cmd, 2);
            }
        }
    }
    return DoDeclarations(cmd);
}

namespace {

bool ClauseMatches(const DataNode &key, const DataNode &value) {
    if (key.Type() != kDataArray) return key == value;
    DataArray *keys = (DataArray *)key.Value();
    for (int i = 0; i < keys->Size(); i++) {
        if (keys->Node(i) == value) return true;
    }
    return false;
}

}

DataNode DataSwitch(DataArray *cmd) {
    if (cmd->Size() < 3) return DataNode();
    DataNode value = cmd->Evaluate(1);
    for (int i = 2; i < cmd->Size(); i++) {
        const DataNode &n = cmd->Node(i);
        if (n.Type() != kDataArray) {
            // The first node that is not a clause begins the default.
            return DataRunBody(cmd, i);
        }
        DataArray *clause = (DataArray *)n.Value();
        if (clause->Size() > 0 && ClauseMatches(clause->Node(0), value)) return DataRunBody(clause, 1);
    }
    return DataNode();
}

DataNode DataCond(DataArray *cmd) {
    for (int i = 1; i < cmd->Size(); i++) {
        DataArray *clause = cmd->Array(i);
        if (!clause) return DataNode();
        if (clause->Int(0) != 0) return DataRunBody(clause, 1);
    }
    return DataNode();
}

DataNode DataForEach(DataArray *cmd) {
    DataNode *var = cmd->Node(1).Var(cmd);
    DataArray *a = cmd->Array(2);
    if (!var || !a) return DataNode();
    HeldArray held(a);
    DataVarRestore restore(var);
    // The size is read every step: a body that appends to the array extends the loop.
    for (int i = 0; i < a->Size(); i++) {
        *var = a->Node(i);
        RunCommands(cmd, 3);
    }
    return DataNode();
}

DataNode DataForEachInt(DataArray *cmd) {
    DataNode *var = cmd->Node(1).Var(cmd);
    if (!var) return DataNode();
    int from = cmd->Int(2);
    int to = cmd->Int(3);
    DataVarRestore restore(var);
    for (int i = from; i < to; i++) {
        *var = DataNode(i);
        RunCommands(cmd, 4);
    }
    return DataNode();
}
