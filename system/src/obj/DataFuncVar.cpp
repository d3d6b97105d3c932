// Built-ins for variables and assignment.
#include "obj/DataExecObject.h"
#include "obj/DataFuncBuiltins.h"
#include "obj/DataUtl.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <cstdlib>

int DataTruncate(float f) {
    if (f != f) return 0;
    if (f >= 2147483648.0f) return 0x7fffffff;
    if (f <= -2147483648.0f) return (int)0x80000000;
    return (int)f;
}

namespace {

// Node 1 of an assignment: a property of $this, a variable, or a command whose value is a
// variable (what elem_var gives), held for the call and written through when the value is in.
class AssignTarget {
public:
    explicit AssignTarget(DataArray *cmd) : mCmd(cmd), mProperty(nullptr) {
        const DataNode &target = cmd->Node(1);
        if (target.Type() == kDataProperty) {
            // A property node always holds its path.
            mProperty = (DataArray *)target.Value();
            mVar = target;
        } else if (target.Type() == kDataCommand) {
            mVar = target.Evaluate();
        } else {
            mVar = target;
        }
    }
    // The current value, evaluated once.
    DataNode Value() const {
        if (mProperty) return mVar.Evaluate();
        DataNode *var = mVar.Var(mCmd);
        return var ? *var : DataNode();
    }
    void Set(const DataNode &value) const {
        if (mProperty) {
            Orv::Object *gDataThis = DataThis();
            if (ORV_CHECK(gDataThis)) DataSetThisProperty(mProperty, value);
            return;
        }
        // Looked up again: evaluating the value may have moved an element.
        if (DataNode *var = mVar.Var(mCmd)) *var = value;
    }

private:
    DataArray *mCmd;
    DataArray *mProperty;
    DataNode mVar;
};

typedef DataNode Operation(const DataNode &a, const DataNode &b, DataArray *cmd);

DataNode Compound(DataArray *cmd, Operation *op) {
    const DataNode &node = cmd->Node(1);
    if (node.Type() == kDataVar && !node.IsElemVar()) {
        // A plain variable's node never moves; its value is copied before the operand runs.
        DataNode *var = node.Var(cmd);
        DataNode a = var ? *var : DataNode();
        DataNode result = op(a, cmd->Evaluate(2), cmd);
        if (var) *var = result;
        return result;
    }
    AssignTarget target(cmd);
    DataNode a = target.Value();
    DataNode b = cmd->Evaluate(2);
    DataNode result = op(a, b, cmd);
    target.Set(result);
    return result;
}

DataNode Step(DataArray *cmd, int by) {
    AssignTarget target(cmd);
    DataNode value = target.Value();
    int i = value.LiteralInt(cmd);
    DataNode result((int)((unsigned int)i + (unsigned int)by));
    target.Set(result);
    return result;
}

}

DataNode DataSet(DataArray *cmd) {
    DataNode value = DataEvaluated(cmd->Node(2));
    const DataNode &target = cmd->Node(1);
    // A plain variable's node never moves: written straight through.
    if (target.Type() == kDataVar && !target.IsElemVar()) {
        if (DataNode *var = target.Var(cmd)) *var = value;
        return value;
    }
    AssignTarget(cmd).Set(value);
    return value;
}

DataNode DataAddEq(DataArray *cmd) { return Compound(cmd, DataAddValues); }
DataNode DataSubEq(DataArray *cmd) { return Compound(cmd, DataSubValues); }
DataNode DataMultiplyEq(DataArray *cmd) { return Compound(cmd, DataMultiplyValues); }
DataNode DataDivideEq(DataArray *cmd) { return Compound(cmd, DataDivideValues); }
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
