#pragma once
#include "obj/Data.h"
#include "obj/DataExecCall.h"

// The built-in script functions, each given the whole command array unevaluated.

// Output and text building.
DataNode DataPrintf(DataArray *cmd);
DataNode DataSprintf(DataArray *cmd);
DataNode DataPrint(DataArray *cmd);
DataNode DataSprint(DataArray *cmd);
DataNode DataNotify(DataArray *cmd);
DataNode DataFailFunc(DataArray *cmd);
DataNode DataExit(DataArray *cmd);
DataNode DataTime(DataArray *cmd);

// Variables and assignment.
DataNode DataSet(DataArray *cmd);
DataNode DataAddEq(DataArray *cmd);
DataNode DataSubEq(DataArray *cmd);
DataNode DataMultiplyEq(DataArray *cmd);
DataNode DataDivideEq(DataArray *cmd);
DataNode DataIncrement(DataArray *cmd);
DataNode DataDecrement(DataArray *cmd);
DataNode DataVar(DataArray *cmd);
DataNode DataSymbol(DataArray *cmd);
DataNode DataInt(DataArray *cmd);
DataNode DataLiteral(DataArray *cmd);
DataNode DataEval(DataArray *cmd);

// Arithmetic.
DataNode DataAdd(DataArray *cmd);
// The same on two values, for the assignment forms; failures name the command.
DataNode DataAddValues(const DataNode &a, const DataNode &b, DataArray *cmd);
DataNode DataSubValues(const DataNode &a, const DataNode &b, DataArray *cmd);
DataNode DataMultiplyValues(const DataNode &a, const DataNode &b, DataArray *cmd);
DataNode DataDivideValues(const DataNode &a, const DataNode &b, DataArray *cmd);
DataNode DataSub(DataArray *cmd);
DataNode DataMultiply(DataArray *cmd);
DataNode DataDivide(DataArray *cmd);
DataNode DataMin(DataArray *cmd);
DataNode DataMax(DataArray *cmd);
DataNode DataMod(DataArray *cmd);
DataNode DataInterp(DataArray *cmd);
DataNode DataReverseInterp(DataArray *cmd);
DataNode DataPackColor(DataArray *cmd);
DataNode DataUnpackColor(DataArray *cmd);
DataNode DataRandomInt(DataArray *cmd);
DataNode DataRandomFloat(DataArray *cmd);
DataNode DataRandomElem(DataArray *cmd);

// Comparison and logic.
DataNode DataEq(DataArray *cmd);
DataNode DataNe(DataArray *cmd);
DataNode DataLe(DataArray *cmd);
DataNode DataLt(DataArray *cmd);
DataNode DataGe(DataArray *cmd);
DataNode DataGt(DataArray *cmd);
DataNode DataNot(DataArray *cmd);
DataNode DataAnd(DataArray *cmd);
DataNode DataOr(DataArray *cmd);
DataNode DataBitAnd(DataArray *cmd);
DataNode DataBitOr(DataArray *cmd);

// Control flow.
DataNode DataIf(DataArray *cmd);
DataNode DataIfElse(DataArray *cmd);
DataNode DataWhile(DataArray *cmd);
DataNode DataDo(DataArray *cmd);
DataNode DataSwitch(DataArray *cmd);
DataNode DataCond(DataArray *cmd);
DataNode DataForEach(DataArray *cmd);
DataNode DataForEachInt(DataArray *cmd);

// Script files.
DataNode DataRun(DataArray *cmd);

// Helpers of the built-ins.

// A condition holds when the node's value word is not zero, whatever its kind.
inline bool DataTrue(const DataNode &n) { return n.Value() != 0; }
// The integer of an integer literal or of a plain variable holding one, read in place; false
// for anything else, and for what reading could run or needs the general evaluate (a command,
// a property, an element or null variable).
[[gnu::always_inline]] inline bool DataPlainInt(const DataNode &n, int &i) {
    const DataNode *value = &n;
    if (n.Type() == kDataVar) {
        if (!n.Value() || n.IsElemVar()) return false;
        value = (const DataNode *)n.Value();
    }
    if (value->Type() != kDataInt) return false;
    i = value->LiteralInt();
    return true;
}
// Nodes 1 and 2 of the command as two integers, when both are plain and hold integers.
[[gnu::always_inline]] inline bool DataPlainInts(const DataArray *cmd, int &a, int &b) {
    if (cmd->Size() < 3) return false;
    return DataPlainInt(cmd->Node(1), a) && DataPlainInt(cmd->Node(2), b);
}
// The short paths of + and <: both operands plain integers. They run nothing and cannot fail.
[[gnu::always_inline]] inline bool DataAddInts(const DataArray *cmd, int &out) {
    int x, y;
    if (!DataPlainInts(cmd, x, y)) return false;
    out = (int)((unsigned int)x + (unsigned int)y);
    return true;
}
// Compared as floats, as the general form does.
[[gnu::always_inline]] inline bool DataLessInts(const DataArray *cmd, int &out) {
    int x, y;
    if (!DataPlainInts(cmd, x, y)) return false;
    out = (float)x < (float)y ? 1 : 0;
    return true;
}
// The value of a command headed by + or < whose short path applies, worked out in place of the
// call. Nothing on that path can see the call stack, so the command is not pushed; it must
// still fit, so that a stack too deep fails as the call would (with `within` calls around it).
[[gnu::always_inline]] inline bool DataArithCall(const DataArray *cmd, int &out, int within = 0) {
    if (cmd->Size() < 3) return false;
    DataFunc *f = cmd->Node(0).FuncOrNull();
    if (f == DataAdd) {
        if (!DataAddInts(cmd, out)) return false;
    } else if (f == DataLt) {
        if (!DataLessInts(cmd, out)) return false;
    } else {
        return false;
    }
    return DataCallFits(within);
}
// The same, and for a set of a plain variable to such a command's value: the variable written.
// Every caller leaves the value in the shared result node, where the set's own evaluation of
// its value would have left the same value just before; nothing runs between the two.
[[gnu::always_inline]] inline bool DataShortCall(const DataArray *cmd, int &out) {
    if (DataArithCall(cmd, out)) return true;
    if (cmd->Size() < 3 || cmd->Node(0).FuncOrNull() != DataSet) return false;
    const DataNode &target = cmd->Node(1);
    const DataNode &source = cmd->Node(2);
    if (target.Type() != kDataVar || !target.Value() || target.IsElemVar()) return false;
    if (source.Type() != kDataCommand || !DataArithCall((const DataArray *)source.Value(), out, 1)) return false;
    ((DataNode *)target.Value())->SetInt(out);
    return true;
}
// Whether a condition node holds, evaluated as Evaluate would, by a short path where one applies.
[[gnu::always_inline]] inline bool DataHolds(const DataNode &n) {
    if (n.Type() == kDataCommand) {
        int r;
        if (DataShortCall((const DataArray *)n.Value(), r)) {
            gDataEval.mNode.SetInt(r);
            return r != 0;
        }
    }
    return DataTrue(n.Evaluate());
}
// Runs node i of the array, which must be a command.
inline void DataRunCommand(DataArray *a, int i) {
    if (DataArray *cmd = a->Command(i)) DataExecuteCommand(cmd);
}
// The node's value as Evaluate gives it, copied out. A command's result goes straight into the
// copy and from there into the shared result node, where Evaluate would have left it.
[[gnu::always_inline]] inline DataNode DataEvaluated(const DataNode &n) {
    if (n.Type() != kDataCommand) return n.Evaluate();
    DataArray *cmd = (DataArray *)n.Value();
    int r;
    if (DataShortCall(cmd, r)) {
        gDataEval.mNode.SetInt(r);
        return DataNode(r);
    }
    DataNode value = DataExecuteCommand(cmd);
    gDataEval.mNode = value;
    return value;
}
// Runs nodes from `from` to the last but one as commands and gives the last evaluated
// (integer 0 when there is none).
[[gnu::always_inline]] inline DataNode DataRunBody(DataArray *a, int from) {
    int last = a->Size() - 1;
    for (int i = from; i < last; i++) DataRunCommand(a, i);
    if (last < from) return DataNode();
    return DataEvaluated(a->Node(last));
}
// Float to int, truncated toward zero and held to the int range.
int DataTruncate(float f);
