// Built-ins for arrays: access, editing and lookup in nested arrays.
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "obj/ObjFuncs.h"
#include "obj/Object.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Str.h"

namespace {

// The array argument, held for the whole call: the node that an evaluated command leaves is
// shared, so a later argument's command could otherwise free the array under us.
class ArrayArg {
public:
    // The array pointer is taken from the node just stored, so it stays valid for as long as this
    // object lives, whatever script the later arguments run.
    ArrayArg(DataArray *cmd, int i) : mNode(cmd->Evaluate(i)), mArray(mNode.Array(cmd)) {}
    DataArray *operator->() const { return mArray; }
    operator DataArray *() const { return mArray; }

private:
    // Must stay declared before mArray: members are initialised in declaration order, and mArray
    // is read out of this node.
    DataNode mNode;
    DataArray *mArray;
};

DataNode DataArrayNew(DataArray *cmd) {
    int n = cmd->Int(1);
    if (!ORV_CHECK(n >= 0 && n <= DataArray::kMaxSize)) return DataNode(0);
    DataArray *a = new DataArray(n);
    DataNode node(a, kDataArray);
    // The node holds its own reference by now, so the one from construction is given up and the
    // returned node alone keeps the array alive.
    a->Release();
    return node;
}

DataNode DataSize(DataArray *cmd) {
    // A property argument is not evaluated to an array here: its path goes to the current $this
    // object, which counts the elements itself. With no such object the size is 0.
    if (cmd->Type(1) == kDataProperty) {
        Orv::Object *gDataThis = DataThis();
        if (!ORV_CHECK(gDataThis)) return DataNode(0);
        return DataNode(gDataThis->PropertySize((DataArray *)cmd->Node(1).Value()));
    }
    ArrayArg a(cmd, 1);
    return DataNode(a->Size());
}

DataNode DataElem(DataArray *cmd) {
    ArrayArg a(cmd, 1);
    int i = cmd->Int(2);
    // The element is copied into the result before the ArrayArg lets go of the array, so the
    // result outlives a temporary array.
    return a->Node(i);
}

// Builds its result from the array and the index, not from the element's value as elem does. An
// index outside the array gives a plain 0 instead.
DataNode DataElemVar(DataArray *cmd) {
    ArrayArg a(cmd, 1);
    int i = cmd->Int(2);
    if (!a->NodeOk(i)) return DataNode(0);
    return DataNode::ElemVar(a, i);
}

DataNode DataSetElem(DataArray *cmd) {
    ArrayArg a(cmd, 1);
    int i = cmd->Int(2);
    // Evaluated into a local before the slot is looked up: the argument's script may resize this
    // same array, and a slot reference taken earlier would then dangle.
    DataNode value = cmd->Evaluate(3);
    a->Node(i) = value;
    return value;
}

DataNode DataInsertElem(DataArray *cmd) {
    ArrayArg a(cmd, 1);
    int i = cmd->Int(2);
    DataNode value = cmd->Evaluate(3);
    // Tested after the value is evaluated, since that may change the size. An index equal to the
    // size is allowed and appends: with 3 elements, 0 to 3 pass and 4 is refused.
    if (!ORV_CHECK(i >= 0 && i <= a->Size())) return DataNode(0);
    a->Insert(i, value);
    return DataNode(0);
}

DataNode DataInsertElems(DataArray *cmd) {
    ArrayArg a(cmd, 1);
    int i = cmd->Int(2);
    // The second array is held like the first. Evaluating it can run script that resizes the
    // first, so the index is tested only afterwards.
    ArrayArg other(cmd, 3);
    if (!ORV_CHECK(i >= 0 && i <= a->Size())) return DataNode(0);
    a->InsertNodes(i, other);
    return DataNode(0);
}

// The second argument is a value to look for, not an index as in the other editing functions.
DataNode DataRemoveElem(DataArray *cmd) {
    ArrayArg a(cmd, 1);
    DataNode value = cmd->Evaluate(2);
    a->Remove(value);
    return DataNode(0);
}

DataNode DataResize(DataArray *cmd) {
    ArrayArg a(cmd, 1);
    int n = cmd->Int(2);
    if (!ORV_CHECK(n >= 0 && n <= DataArray::kMaxSize)) return DataNode(0);
    a->Resize(n);
    return DataNode(0);
}

DataNode DataPushBack(DataArray *cmd) {
    ArrayArg a(cmd, 1);
    DataNode value = cmd->Evaluate(2);
    // Read after the value is evaluated, in case that script changed the array. With 3 elements, n
    // is 3, the array grows to 4 and the value lands in slot 3.
    int n = a->Size();
    if (!ORV_CHECK(n < DataArray::kMaxSize)) return DataNode(0);
    a->Resize(n + 1);
    a->Node(n) = value;
    return DataNode(0);
}

// Linear search where the first match wins. Given (5 7 7) and the value 7, it returns 1 and stores
// index 1 in the optional variable. The result tells only whether there was a match, and on a miss
// the variable keeps its old value.
DataNode DataFindElem(DataArray *cmd) {
    ArrayArg a(cmd, 1);
    DataNode value = cmd->Evaluate(2);
    for (int i = 0; i < a->Size(); i++) {
        if (a->Node(i) == value) {
            if (cmd->Size() > 3) {
                DataNode *var = cmd->Node(3).Var(cmd);
                if (var) *var = DataNode(i);
            }
            return DataNode(1);
        }
    }
    return DataNode(0);
}

// find and find_exists: from the array, each key selects the child array it heads.
DataNode FindKeys(DataArray *cmd, bool fail) {
    // The node keeps the current level alive while the next key is evaluated, as that key may be a
    // command that changes the arrays. With no keys the loop is skipped and the array itself is
    // returned.
    DataNode held = cmd->Evaluate(1);
    DataArray *a = held.Array(cmd);
    for (int i = 2; i < cmd->Size() && a; i++) {
        DataNode key = cmd->Evaluate(i);
        DataArray *next = nullptr;
        if (key.Type() == kDataInt) {
            next = a->FindArray(key.Int(), false);
        } else if (key.Type() == kDataSymbol) {
            next = a->FindArray(key.Sym(), false);
        } else {
#ifdef ORV_DEBUG
            String text;
            key.Print(text, true);
            DebugFail(MakeString("Bad key %s (file %s, line %d)", text.c_str(), cmd->File(), cmd->Line()));
#endif
            // A key that is neither an int nor a symbol ends the search with an unhandled node,
            // the same result as a key that isn't found.
            return DataNode(kDataUnhandled, 0);
        }
        if (!next) {
#ifdef ORV_DEBUG
            if (fail) DebugFail(MakeString("Couldn't find key (file %s, line %d)", cmd->File(), cmd->Line()));
#endif
            return DataNode(kDataUnhandled, 0);
        }
        // Hold the child before letting go of its parent.
        held = DataNode(next, kDataArray);
        // Moves down one level, so the keys a and b find the array headed by b inside the one
        // headed by a.
        a = next;
    }
    if (!a) return DataNode(kDataUnhandled, 0);
    return DataNode(a, kDataArray);
}

// Differs from find_exists only in debug builds, where a missing key is reported; the returned
// value is the same.
DataNode DataFind(DataArray *cmd) { return FindKeys(cmd, true); }
DataNode DataFindExists(DataArray *cmd) { return FindKeys(cmd, false); }

// The name is read from the node as literal text. The index defaults to 0, and a missing macro or
// an index outside it gives 0.
DataNode DataMacroElem(DataArray *cmd) {
    DataArray *macro = DataGetMacro(Symbol(cmd->Node(1).LiteralStr(cmd)));
    int i = cmd->Size() > 2 ? cmd->Int(2) : 0;
    // Checked in every configuration: the index reaches into the macro.
    if (!ORV_CHECK(macro && macro->Size() > i) || i < 0) return DataNode(0);
    return macro->Node(i);
}

}

// A registered function receives the whole call as cmd, so its arguments start at node 1 and
// cmd->Size() is one more than their number.
void ObjFuncsArrayInit() {
    DataRegisterFunc("array", DataArrayNew);
    DataRegisterFunc("size", DataSize);
    DataRegisterFunc("elem", DataElem);
    DataRegisterFunc("elem_var", DataElemVar);
    DataRegisterFunc("set_elem", DataSetElem);
    DataRegisterFunc("insert_elem", DataInsertElem);
    DataRegisterFunc("insert_elems", DataInsertElems);
    DataRegisterFunc("remove_elem", DataRemoveElem);
    DataRegisterFunc("resize", DataResize);
    DataRegisterFunc("push_back", DataPushBack);
    DataRegisterFunc("find_elem", DataFindElem);
    DataRegisterFunc("find", DataFind);
    DataRegisterFunc("find_exists", DataFindExists);
    DataRegisterFunc("macro_elem", DataMacroElem);
}
