// Built-ins for variables and assignment.
#include "obj/DataExecObject.h"
#include "obj/DataFuncBuiltins.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include <cstdlib>

int DataTruncate(float f) {
    if (f != f) return 0;
    if (f >= 2147483648.0f) return 0x7fffffff;
    if (f <= -2147483648.0f) return (int)0x80000000;
    return (int)f;
}

void DataAssign(DataArray *cmd, const DataNode &value) {
    const DataNode &target = cmd->Node(1);
    if (target.Type() == kDataProperty) {
        Orv::Object *gDataThis = DataThis();
        if (!ORV_CHECK(gDataThis)) return;
        // A property node always holds its path.
        DataSetThisProperty((DataArray *)target.Value(), value);
        return;
    }
    if (DataNode *var = target.Var(cmd)) *var = value;
}

DataNode DataSet(DataArray *cmd) {
    DataNode value = cmd->Evaluate(2);
    DataAssign(cmd, value);
    return value;
}

namespace {

DataNode Store(DataArray *cmd, DataNode value) {
    DataAssign(cmd, value);
    return value;
}

DataNode Step(DataArray *cmd, int by) {
    DataNode *var = cmd->Node(1).Var(cmd);
    if (!var) return DataNode();
    int i = var->LiteralInt(cmd);
    *var = DataNode((int)((unsigned int)i + (unsigned int)by));
    return *var;
}

}

DataNode DataAddEq(DataArray *cmd) { return Store(cmd, DataAdd(cmd)); }
DataNode DataSubEq(DataArray *cmd) { return Store(cmd, DataSub(cmd)); }
DataNode DataMultiplyEq(DataArray *cmd) { return Store(cmd, DataMultiply(cmd)); }
DataNode DataDivideEq(DataArray *cmd) { return Store(cmd, DataDivide(cmd)); }
DataNode DataIncrement(DataArray *cmd) { return Step(cmd, 1); }
DataNode DataDecrement(DataArray *cmd) { return Step(cmd, -1); }

DataNode DataVar(DataArray *cmd) {
    return DataNode(kDataVar, (intptr_t)DataVariable(cmd->ForceSym(1)));
}

DataNode DataSymbol(DataArray *cmd) { return DataNode(cmd->ForceSym(1)); }

DataNode DataInt(DataArray *cmd) {
    DataNode n = cmd->Evaluate(1);
    switch (n.Type()) {
    case kDataSymbol:
        return DataNode((int)strtol(n.LiteralStr(cmd), nullptr, 10));
    case kDataObject:
        // The address, as the console's 32-bit word would hold it.
        return DataNode((int)(intptr_t)n.Value());
    default:
        return DataNode(DataTruncate(n.LiteralFloat(cmd)));
    }
}

DataNode DataLiteral(DataArray *cmd) { return cmd->Node(1); }

DataNode DataEval(DataArray *cmd) {
    DataNode n = cmd->Evaluate(1);
    return n.Evaluate();
}
