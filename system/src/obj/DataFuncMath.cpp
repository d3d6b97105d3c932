// Built-ins for arithmetic, comparison, logic and random numbers.
#include "obj/DataFuncBuiltins.h"
#include "utl/Rand.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <cmath>

namespace {

// Nodes 1 and 2, evaluated and read in place. A command's result is overwritten by the next
// command, so node 1's value is copied aside only when node 2 runs one (or reads a property).
struct Operands {
    // Node 1 is evaluated before node 2 because a is declared ahead of b; members are built in
    // declaration order, whatever order this list has.
    [[gnu::always_inline]] explicit Operands(DataArray *cmd) : a(First(cmd)), b(cmd->Evaluate(2)) {}
    // A copy's a could still refer to the held of the object it was copied from, so copying is
    // barred.
    Operands(const Operands &) = delete;
    Operands &operator=(const Operands &) = delete;
    bool Floats() const { return a.Type() == kDataFloat || b.Type() == kDataFloat; }

    // Has to stay declared before a: First assigns to it while a is being bound, so it must
    // already be constructed.
    DataNode held;
    const DataNode &a;
    const DataNode &b;

private:
    // The test looks at node 2's type before node 2 runs. With $x at 3 and a node 2 command that
    // raises $x to 4, a reference to the variable would read 4 on both sides; the held copy keeps
    // 3, so a subtraction gives -1.
    [[gnu::always_inline]] const DataNode &First(DataArray *cmd) {
        const DataNode &first = cmd->Evaluate(1);
        if (cmd->Size() > 2) {
            DataType next = cmd->Node(2).Type();
            if (next != kDataCommand && next != kDataProperty) return first;
        }
        held = first;
        return held;
    }
};

// Keeps the low 32 bits of a result worked out in 64, so integer arithmetic wraps instead of
// overflowing a signed int: 2147483647 + 1 comes out as -2147483648.
int Wrap(long long v) { return (int)(unsigned int)(unsigned long long)v; }

bool Floats(const DataNode &a, const DataNode &b) { return a.Type() == kDataFloat || b.Type() == kDataFloat; }

}

// One float operand is enough to make the whole sum a float; two ints stay an int. Compound
// assignment passes this same function as its operation, so a change here changes both.
DataNode DataAddValues(const DataNode &a, const DataNode &b, DataArray *cmd) {
    if (Floats(a, b)) return DataNode(a.LiteralFloat(cmd) + b.LiteralFloat(cmd));
    // The cast applies to the first operand before the addition, which makes the addition itself
    // 64 bits wide.
    return DataNode(Wrap((long long)a.LiteralInt(cmd) + b.LiteralInt(cmd)));
}

DataNode DataSubValues(const DataNode &a, const DataNode &b, DataArray *cmd) {
    if (Floats(a, b)) return DataNode(a.LiteralFloat(cmd) - b.LiteralFloat(cmd));
    return DataNode(Wrap((long long)a.LiteralInt(cmd) - b.LiteralInt(cmd)));
}

DataNode DataMultiplyValues(const DataNode &a, const DataNode &b, DataArray *cmd) {
    if (Floats(a, b)) return DataNode(a.LiteralFloat(cmd) * b.LiteralFloat(cmd));
    // The product of two 32-bit ints fits in 64 bits, so nothing is lost before Wrap: 65536 *
    // 65536 is 2^32, whose low 32 bits are 0.
    return DataNode(Wrap((long long)a.LiteralInt(cmd) * b.LiteralInt(cmd)));
}

// There is no integer form: 7 divided by 2 is 3.5, and 6 by 2 is the float 3.
DataNode DataDivideValues(const DataNode &a, const DataNode &b, DataArray *cmd) {
    return DataNode(a.LiteralFloat(cmd) / b.LiteralFloat(cmd));
}

namespace {

// The general forms, apart so that the plain path needs no frame.
[[gnu::noinline]] DataNode AddOperands(DataArray *cmd) {
    Operands o(cmd);
    return DataAddValues(o.a, o.b, cmd);
}

[[gnu::noinline]] DataNode LessThan(DataArray *cmd) { return DataNode(cmd->Float(1) < cmd->Float(2) ? 1 : 0); }

}

DataNode DataAdd(DataArray *cmd) {
    int sum;
    // AddOperands evaluates both nodes from the start, so the quick path has to decline before it
    // runs a command, or that command would run twice.
    if (DataAddInts(cmd, sum)) return DataNode(sum);
    return AddOperands(cmd);
}

DataNode DataSub(DataArray *cmd) {
    Operands o(cmd);
    return DataSubValues(o.a, o.b, cmd);
}

DataNode DataMultiply(DataArray *cmd) {
    Operands o(cmd);
    return DataMultiplyValues(o.a, o.b, cmd);
}

DataNode DataDivide(DataArray *cmd) {
    Operands o(cmd);
    return DataDivideValues(o.a, o.b, cmd);
}

// With one float operand both are compared as floats and the result is a float, so 2 and 3.5 give
// 2.0. Equal values give the first.
DataNode DataMin(DataArray *cmd) {
    Operands o(cmd);
    if (o.Floats()) {
        float a = o.a.LiteralFloat(cmd), b = o.b.LiteralFloat(cmd);
        return DataNode(b < a ? b : a);
    }
    int a = o.a.LiteralInt(cmd), b = o.b.LiteralInt(cmd);
    return DataNode(b < a ? b : a);
}

DataNode DataMax(DataArray *cmd) {
    Operands o(cmd);
    if (o.Floats()) {
        float a = o.a.LiteralFloat(cmd), b = o.b.LiteralFloat(cmd);
        return DataNode(a < b ? b : a);
    }
    int a = o.a.LiteralInt(cmd), b = o.b.LiteralInt(cmd);
    return DataNode(a < b ? b : a);
}

DataNode DataMod(DataArray *cmd) {
    Operands o(cmd);
    if (o.Floats()) {
        float a = o.a.LiteralFloat(cmd), b = o.b.LiteralFloat(cmd);
        // A zero float divisor quietly gives 0, where fmodf would give NaN; the integer branch
        // below reports a failure instead.
        if (b == 0.0f) return DataNode(0.0f);
        float r = fmodf(a, b);
        // fmodf takes the sign of a, so a negative remainder is moved up by the divisor: for -7.5
        // and 2 it leaves -1.5, which becomes 0.5.
        return DataNode(r < 0.0f ? r + b : r);
    }
    int a = o.a.LiteralInt(cmd), b = o.b.LiteralInt(cmd);
    // Tested before the % below, since integer division by zero is undefined.
    if (b == 0) {
        DebugFail(MakeString("mod by zero (file %s, line %d)", cmd->File(), cmd->Line()));
        return DataNode(0);
    }
    // The one quotient that overflows has remainder 0.
    int r = b == -1 ? 0 : a % b;
    // For a positive divisor the result lies from 0 to b - 1: -7 % 3 is -1, and adding 3 gives 2.
    return DataNode(r < 0 ? Wrap((long long)r + b) : r);
}

// t is not clamped, so values outside 0 to 1 extrapolate: 10, 20 and 1.5 give 25.
DataNode DataInterp(DataArray *cmd) {
    float a = cmd->Float(1), b = cmd->Float(2), t = cmd->Float(3);
    return DataNode(a + (b - a) * t);
}

// The inverse of DataInterp, but clamped to 0 through 1: 10, 20 and 15 give 0.5, while 25 gives 1.
// A descending range works too, as both differences change sign.
DataNode DataReverseInterp(DataArray *cmd) {
    float a = cmd->Float(1), b = cmd->Float(2), x = cmd->Float(3);
    // An empty range would divide by zero; it counts as fully crossed, whatever x is.
    if (b == a) return DataNode(1.0f);
    float t = (x - a) / (b - a);
    if (t > 1.0f) t = 1.0f;
    if (t < 0.0f) t = 0.0f;
    return DataNode(t);
}

// Node 1 goes in the low byte, node 2 above it, node 3 above that. The masks keep a channel from
// spilling into its neighbour. 1.0, 0.5 and 0.0 become 255, 127 and 0, packed as 32767.
DataNode DataPackColor(DataArray *cmd) {
    int r = DataTruncate(cmd->Float(1) * 255.0f) & 0xFF;
    int g = DataTruncate(cmd->Float(2) * 255.0f) & 0xFF;
    int b = DataTruncate(cmd->Float(3) * 255.0f) & 0xFF;
    return DataNode(r | (g << 8) | (b << 16));
}

DataNode DataUnpackColor(DataArray *cmd) {
    // Read before the loop writes, so one of the target variables may also be the source.
    int packed = cmd->Int(1);
    for (int i = 0; i < 3; i++) {
        // Nodes 2 to 4 take bytes 0 to 2, scaled back to 0 through 1; a target that gives no
        // variable is skipped. 32767 yields 1.0, about 0.498 and 0.0.
        if (DataNode *var = cmd->Node(2 + i).Var(cmd)) {
            *var = DataNode((float)((packed >> (8 * i)) & 0xFF) / 255.0f);
        }
    }
    return DataNode();
}

DataNode DataRandomInt(DataArray *cmd) {
    // The generator asserts "high > low" and answers low otherwise.
    return DataNode(RandomInt(cmd->Int(1), cmd->Int(2)));
}

DataNode DataRandomFloat(DataArray *cmd) {
    // A size of 1 means the command has no arguments, as node 0 is not one.
    if (cmd->Size() == 1) return DataNode(RandomFloat());
    float low = cmd->Float(1), high = cmd->Float(2);
    return DataNode(low + RandomFloat() * (high - low));
}

DataNode DataRandomElem(DataArray *cmd) {
    DataArray *a = cmd->Array(1);
    if (!a) return DataNode();
    // Checked first because RandomInt needs its high above its low, and 0 to 0 is no range.
    if (a->Size() == 0) {
        DebugFail(MakeString("Empty array (file %s, line %d)", cmd->File(), cmd->Line()));
        return DataNode();
    }
    return a->Node(RandomInt(0, a->Size()));
}

// Uses the nodes' own equality, so the int 1 equals the float 1.0, and a symbol equals a string
// with the same text.
DataNode DataEq(DataArray *cmd) {
    Operands o(cmd);
    return DataNode(o.a == o.b ? 1 : 0);
}

DataNode DataNe(DataArray *cmd) {
    Operands o(cmd);
    return DataNode(o.a != o.b ? 1 : 0);
}

DataNode DataLe(DataArray *cmd) { return DataNode(cmd->Float(1) <= cmd->Float(2) ? 1 : 0); }
DataNode DataLt(DataArray *cmd) {
    int less;
    if (DataLessInts(cmd, less)) return DataNode(less);
    return LessThan(cmd);
}
DataNode DataGe(DataArray *cmd) { return DataNode(cmd->Float(1) >= cmd->Float(2) ? 1 : 0); }
DataNode DataGt(DataArray *cmd) { return DataNode(cmd->Float(1) > cmd->Float(2) ? 1 : 0); }

DataNode DataNot(DataArray *cmd) { return DataNode(DataTrue(cmd->Evaluate(1)) ? 0 : 1); }

// Stops at the first false operand, leaving later ones unevaluated, so their side effects don't
// happen. The result is 1 or 0, not the deciding operand's value; with no operands it is 1.
DataNode DataAnd(DataArray *cmd) {
    for (int i = 1; i < cmd->Size(); i++) {
        if (!DataTrue(cmd->Evaluate(i))) return DataNode(0);
    }
    return DataNode(1);
}

// Stops at the first true operand; with no operands it gives 0.
DataNode DataOr(DataArray *cmd) {
    for (int i = 1; i < cmd->Size(); i++) {
        if (DataTrue(cmd->Evaluate(i))) return DataNode(1);
    }
    return DataNode(0);
}

// Takes exactly two operands, unlike DataBitOr, which folds in as many as the command has.
DataNode DataBitAnd(DataArray *cmd) {
    ORV_ASSERT_MSG(cmd->Size() == 3, "array->Size() == 3");
    return DataNode(cmd->Int(1) & cmd->Int(2));
}

DataNode DataBitOr(DataArray *cmd) {
    int v = cmd->Int(1);
    for (int i = 2; i < cmd->Size(); i++) v |= cmd->Int(i);
    return DataNode(v);
}
