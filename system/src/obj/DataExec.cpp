// The interpreter core: executing commands, running scripts, and the script call stack.
#include "obj/Data.h"
#include "obj/DataExecCall.h"
#include "obj/DataExecGuards.h"
#include "obj/DataExecScript.h"
#include "obj/DataExecObject.h"
#include "obj/DataFuncBuiltins.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <cstdio>

// Runs a command array by finding out what its node 0 stands for: a function is called, an object
// gets the array as a message, and what is left goes to the default handler or ends in a failure.
// Execute and ExecuteHead do this for one command, while ExecuteScript and RunCommands run a body
// of them. Each such run takes a slot on one shared call stack and gives it back at the end of its
// scope, and the stack trace is read from those slots.
DataFunc *DataArray::sDefaultHandler = nullptr;

DataArray *gDataCallStack[HANDLE_STACK_SIZE];
DataArray **gDataCallStackPtr = gDataCallStack;

void DataCallStackFull() { ORV_CHECK_MSG(false, "gCallStackPtr - gCallStack < HANDLE_STACK_SIZE - 1"); }

namespace {

String Quoted(const DataNode &n) {
    String s;
    n.Print(s, true);
    return s;
}

}

int DataCallStackDepth() { return (int)(gDataCallStackPtr - gDataCallStack); }

// Entry 0 is the outermost call. An index outside the current depth gives null, and no reference
// is added for the caller.
DataArray *DataCallStackEntry(int i) {
    return i >= 0 && i < DataCallStackDepth() ? gDataCallStack[i] : nullptr;
}

namespace {

// When the head prints the same as its value, naming both would say nothing more, so the shorter
// message is used.
[[gnu::cold, gnu::noinline]] void NotCallable(const DataArray *a, const DataNode &n) {
    String first = Quoted(a->Node(0));
    String value = Quoted(n);
    if (first == value) {
        DebugFail(MakeString("%s not function or object (file %s, line %d)", first.c_str(), a->File(),
                                 a->Line()));
    } else {
        DebugFail(MakeString("%s = %s not function or object (file %s, line %d)", first.c_str(),
                                 value.c_str(), a->File(), a->Line()));
    }
}

}

// What node 0 names, when it is not a function already and no object of a symbol's name was
// found: a variable's or command's value, a registered function, an object, the default handler.
DataNode DataArray::ExecuteNamed(bool objectLooked) {
    const DataNode &evaluated = Node(0).Evaluate();
    DataNode n = evaluated;
    switch (n.Type()) {
    case kDataFunc:
        if (DataFunc *f = n.Func(this)) return f(this);
        break;
    case kDataSymbol: {
        // ExecuteHead has already tried the object lookup for a symbol written as the head. A
        // symbol that came out of evaluating something else, such as a variable, is still looked
        // up here.
        Symbol name = n.Sym(this);
        if (!objectLooked) {
            if (Orv::Object *obj = DataFindObject(name.Str())) return DataHandleObject(obj, this);
        }
        // Reached only after the object lookup has failed, here or in ExecuteHead, so an object's
        // name comes before a function's.
        if (DataFunc *f = DataFindFunc(name)) {
            // Later executions call the function straight from the node.
            const_cast<DataNode &>(evaluated) = DataNode(f);
            return f(this);
        }
        break;
    }
    case kDataObject:
        if (!ORV_CHECK(n.Value())) return DataNode();
        return DataHandleObject(n.GetObj(this), this);
    case kDataString:
        if (Orv::Object *obj = DataFindObject(n.LiteralStr(this))) return DataHandleObject(obj, this);
        break;
    default:
        break;
    }
    // The last resort before the failure. A handler declines by returning kDataUnhandled; any
    // other result counts as the command's answer.
    if (sDefaultHandler) {
        DataNode result = sDefaultHandler(this);
        if (result.Type() != kDataUnhandled) return result;
    }
    NotCallable(this, n);
    return DataNode();
}

DataNode DataArray::Execute() { return DataExecuteCommand(this); }

DataNode DataArray::ExecuteHead() {
    DataArray **slot = DataPushCall(this);
    if (!slot) return DataNode();
    DataCallEntry entry(this, slot);
    const DataNode &head = Node(0);
    if (DataFunc *f = head.FuncOrNull()) return f(this);
    if (head.Type() == kDataSymbol) {
        if (Orv::Object *obj = DataFindObjectNamed((const char *)head.Value()))
            return DataHandleObject(obj, this);
        return ExecuteNamed(true);
    }
    return ExecuteNamed(false);
}

void DataScriptNoArguments() { ORV_CHECK_MSG(false, "args != nullptr || numVars == 0"); }

DataNode DataRunBodyWithThis(DataArray *a, int firstCmd, Orv::Object *thisObj) {
    DataThisScope scope(thisObj);
    return DataRunBody(a, firstCmd);
}

// With nodes (name ($a $b) {cmd}) and firstCmd 1, node 1 is an array and not the last node, so $a
// takes args node firstArg, $b the next one, and the body starts at node 2.
DataNode DataArray::ExecuteScript(int firstCmd, Orv::Object *thisObj, const DataArray *args, int firstArg) {
    return DataRunScript(this, firstCmd, thisObj, args, firstArg);
}

// Unlike ExecuteScript, this binds no variables and leaves the current object alone; node `start`
// is already part of the body.
DataNode DataArray::RunCommands(int start) {
    DataArray **slot = DataPushCall(this);
    if (!slot) return DataNode();
    DataCallEntry entry(this, slot);
    return DataRunBody(this, start);
}

// Goes from the innermost call out, so the place of the failure comes first. A null buffer or an
// empty stack adds nothing.
void DataAppendStackTrace(char *msg, int size) {
    if (!msg || gDataCallStackPtr == gDataCallStack) return;
    AppendText(msg, size, "\nData Stack Trace");
    for (DataArray **p = gDataCallStackPtr - 1; p >= gDataCallStack; p--) {
        char line[320];
        snprintf(line, sizeof(line), "\n   %s:%d", (*p)->File().Str(), (*p)->Line());
        AppendText(msg, size, line);
    }
}
