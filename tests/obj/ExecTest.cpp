/*
 * Runs small scripts through command execution, argument and block binding, stack traces, the
 * current object and macros, then checks both the result and the state left behind. The tests
 * share process-wide state: named script variables, registered functions, and the call and
 * variable stacks, whose depths are read back after failures. Both stacks hold one entry fewer
 * than their size constant, so the limit tests fill exactly size minus one entries and then try
 * one more. Native helpers registered under script names let a running script call the trace and
 * release code from inside.
 */
#include "ScriptTestSupport.h"
#include "obj/DataFunc.h"
#include "obj/Object.h"
#include <cstring>

namespace {

class ExecTest : public ScriptTest {};

// The buffer starts with text of its own, so the result shows that the trace is appended, not
// written over it. 512 bytes leave room for every frame the test sets up.
DataNode TraceFunc(DataArray *) {
    char buf[512] = "start";
    DataAppendStackTrace(buf, sizeof(buf));
    return DataNode(buf);
}

// 24 bytes fit "start\nData Stack Trace\n", which is 23 characters, and the terminator, so no
// frame line has room.
DataNode ShortTraceFunc(DataArray *) {
    char buf[24] = "start";
    DataAppendStackTrace(buf, sizeof(buf));
    return DataNode(buf);
}

TEST_F(ExecTest, FunctionNameIsLookedUpOnce) {
    CaptureDebug capture;
    DataArray *cmd = Parse("{print \"hi\"}")->Command(0);
    EXPECT_EQ(cmd->Type(0), kDataSymbol);
    cmd->Execute();
    // The first run replaces the symbol in node 0 with the function it names, and the second run
    // starts from that. The node still prints as the name.
    EXPECT_EQ(cmd->Type(0), kDataFunc);
    EXPECT_EQ(Printed(cmd->Node(0)), "print");
    cmd->Execute();
    EXPECT_EQ(capture.Text(), "hihi");
}

TEST_F(ExecTest, NothingCallableFailsWithBothForms) {
    Var("exec_three") = DataNode(3);
    EXPECT_FAILS_WITH(Run("{exec_nothing 1}"), "'exec_nothing' not function or object (file <unnamed>, line 1)");
    // A variable as head is reported with its name and its value, and the leading newline moves
    // the reported line to 2.
    EXPECT_FAILS_WITH(Run("\n{$exec_three}"), "$exec_three = 3 not function or object (file <unnamed>, line 2)");
    // A null object takes another path: the check on its value fails, not the test for something
    // callable.
    Var("exec_none") = DataNode((Orv::Object *)nullptr);
    EXPECT_FAILS_WITH(Run("{$exec_none name}"), "Error: n.Value()");
    EXPECT_EQ(DataCallStackDepth(), 0);
}

TEST_F(ExecTest, CallStackHolds99Executions) {
    // nested(2) gives "{+ 1 {+ 1 0}}", so a text of depth n needs n calls at once and evaluates to
    // n plus the value of the innermost part.
    auto nested = [](int depth, const char *innermost = "0") {
        std::string text;
        for (int i = 0; i < depth; i++) text += "{+ 1 ";
        text += innermost;
        for (int i = 0; i < depth; i++) text += "}";
        return text;
    };
    EXPECT_EQ(Parse(nested(HANDLE_STACK_SIZE - 1).c_str())->Command(0)->Execute().LiteralInt(),
              HANDLE_STACK_SIZE - 1);
    EXPECT_FAILS_WITH(Parse(nested(HANDLE_STACK_SIZE).c_str())->Command(0)->Execute(),
                      "Error: gCallStackPtr - gCallStack < HANDLE_STACK_SIZE - 1");
    EXPECT_EQ(DataCallStackDepth(), 0);

    // Innermost, nested commands whose inner ones are worked out without calls of their own once
    // their heads are resolved: one level deeper, they must still fail where a call would not fit.
    const struct {
        const char *innermost;
        // Stack entries the innermost command needs at its deepest: a do holding a set holding a +
        // needs 3.
        int calls;
        int value;
    } kInnermost[] = {
        {"{set $exec_deep {+ 1 1}}", 2, 2},
        {"{while {< $exec_deep 0}}", 2, 0},
        {"{do ($exec_deep 4) {+ $exec_deep 1}}", 2, 5},
        {"{do ($exec_deep 4) {set $exec_deep {+ $exec_deep 1}}}", 3, 5},
    };
    for (const auto &c : kInnermost) {
        SCOPED_TRACE(c.innermost);
        Var("exec_deep") = DataNode(0);
        // Leaves exactly c.calls entries for the innermost command, so the first run just fits.
        // Each wrapper adds 1 to the result.
        int wrappers = HANDLE_STACK_SIZE - 1 - c.calls;
        DataArray *deepest = Parse(nested(wrappers, c.innermost).c_str());
        EXPECT_EQ(deepest->Command(0)->Execute().LiteralInt(), wrappers + c.value);
        // The first run can change the variable, as the set row leaves 2 in it, so it is put back
        // before the second.
        Var("exec_deep") = DataNode(0);
        // Running the same array again keeps the heads that the first run resolved, and the eval
        // around it takes the one entry too many.
        Var("exec_cmd") = deepest->Node(0);
        EXPECT_FAILS_WITH(Parse("{eval $exec_cmd}")->Command(0)->Execute(),
                          "Error: gCallStackPtr - gCallStack < HANDLE_STACK_SIZE - 1");
        EXPECT_EQ(DataCallStackDepth(), 0);
        Var("exec_cmd") = DataNode();
    }
}

TEST_F(ExecTest, ScriptBindsAndRestoresArguments) {
    Var("exec_a") = DataNode(100);
    Var("exec_b") = DataNode(Symbol("old"));
    DataArray *handler = Parse("(msg ($exec_a $exec_b) {set $exec_sum {+ $exec_a $exec_b}} {+= $exec_sum 1} $exec_a)")
                             ->Array(0);
    DataArray *args = Parse("(msg 7 8)")->Array(0);
    // Both indices of 1 skip the leading msg. The arguments bind as 7 and 8, so $exec_sum becomes
    // 15 and then 16, and the final $exec_a is read as 7 before the old 100 comes back.
    DataNode result = handler->ExecuteScript(1, nullptr, args, 1);
    EXPECT_EQ(result.LiteralInt(), 7);
    EXPECT_EQ(Var("exec_sum").LiteralInt(), 16);
    EXPECT_EQ(Var("exec_a").LiteralInt(), 100);
    EXPECT_EQ(Printed(Var("exec_b")), "'old'");
    EXPECT_EQ(DataVarStackDepth(), 0);
}

TEST_F(ExecTest, ScriptResultWithoutCommands) {
    struct Case {
        const char *script;
        int firstCmd;
        const char *result;
    };
    // What follows the argument list is evaluated as the result, so $exec_v gives the bound 5, and
    // a script with nothing after msg gives 0.
    const Case cases[] = {
        {"(msg ($exec_v) 42)", 1, "42"},
        {"(msg ($exec_v) $exec_v)", 1, "5"},
        {"(msg)", 1, "0"},
        // A lone array after firstCmd is the result, not an argument list.
        {"(msg ($exec_v))", 1, "( $exec_v )"},
    };
    DataArray *args = Parse("(msg 5)")->Array(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        DataNode r = Parse(c.script)->Array(0)->ExecuteScript(c.firstCmd, nullptr, args, 1);
        EXPECT_EQ(Printed(r), c.result);
    }
}

TEST_F(ExecTest, ScriptFailuresLeaveTheStacksEmpty) {
    DataArray *args = Parse("(msg 7)")->Array(0);
    struct Case {
        const char *script;
        const char *message;
    };
    // The rows fail at different stages: an argument list longer than args, a name that is no
    // variable, a body node that is no command, and a failure inside a block with a binding of its
    // own.
    const Case cases[] = {
        {"(msg ($exec_p $exec_q) 0)", "Array doesn't have node 2"},
        {"(msg (notvar) 0)", "Data 'notvar' is not Var"},
        {"(msg ($exec_p) 5 {+ 1 1})", "Data 5 is not Command (file <unnamed>, line 1)"},
        {"(msg ($exec_p) {do ($exec_q 1) {fail_here}} 0)", "'fail_here' not function or object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        DataArray *script = Parse(c.script)->Array(0);
        EXPECT_FAILS_WITH(script->ExecuteScript(1, nullptr, args, 1), c.message);
        EXPECT_EQ(DataCallStackDepth(), 0);
        EXPECT_EQ(DataVarStackDepth(), 0);
    }
}

TEST_F(ExecTest, ABlockThatFillsTheVariableStackRestoresWhatItSaved) {
    std::string script = "{do";
    for (int i = 0; i < VAR_STACK_SIZE; i++) script += " ($exec_v" + std::to_string(i) + " 1)";
    script += " 0}";
    // Each variable gets a different old value, none of them the 1 that the block assigns, so a
    // missing or swapped restore shows.
    for (int i = 0; i < VAR_STACK_SIZE; i++) Var(("exec_v" + std::to_string(i)).c_str()) = DataNode(-i);
    EXPECT_FAILS_WITH(Run(script.c_str()), "Error: gVarStackPtr - gVarStack < VAR_STACK_SIZE");
    EXPECT_EQ(DataVarStackDepth(), 0);
    for (int i = 0; i < VAR_STACK_SIZE - 1; i++) {
        EXPECT_EQ(Var(("exec_v" + std::to_string(i)).c_str()).LiteralInt(), -i) << i;
    }

    // One declaration that does not fit, its initializer read in place or run.
    for (const char *init : {"7", "{+ 3 4}"}) {
        SCOPED_TRACE(init);
        DataNode *filler = DataVariable("exec_filler");
        // Fills the stack by hand, so the block's only declaration is the one that does not fit.
        for (int i = 0; i < VAR_STACK_SIZE - 1; i++) DataPushVar(filler);
        Var("exec_one") = DataNode(-1);
        std::string block = std::string("{do ($exec_one ") + init + ") $exec_one}";
        EXPECT_FAILS_WITH(Run(block.c_str()), "Error: gVarStackPtr - gVarStack < VAR_STACK_SIZE");
        // The failed block must take off only what it pushed itself; the filler entries stay until
        // the loop below removes them.
        EXPECT_EQ(DataVarStackDepth(), VAR_STACK_SIZE - 1);
        for (int i = 0; i < VAR_STACK_SIZE - 1; i++) DataPopVar();
        EXPECT_EQ(Var("exec_one").LiteralInt(), -1);
    }
}

TEST_F(ExecTest, VariableStackHolds99Values) {
    DataNode *v = DataVariable("exec_stacked");
    for (int i = 0; i < VAR_STACK_SIZE - 1; i++) {
        *v = DataNode(i);
        DataPushVar(v);
    }
    EXPECT_FAILS_WITH(DataPushVar(v), "Error: gVarStackPtr - gVarStack < VAR_STACK_SIZE");
    EXPECT_EQ(DataVarStackDepth(), VAR_STACK_SIZE - 1);
    // The pushes saved 0, 1, 2 and so on, and pops restore in reverse, so the last pop brings back
    // 0.
    for (int i = 0; i < VAR_STACK_SIZE - 1; i++) DataPopVar();
    EXPECT_EQ(v->LiteralInt(), 0);
    EXPECT_FAILS_WITH(DataPopVar(), "Error: gVarStackPtr > gVarStack");
}

TEST_F(ExecTest, StackTraceListsInnermostFirst) {
    DataRegisterFunc("exec_trace", TraceFunc);
    DataRegisterFunc("exec_short_trace", ShortTraceFunc);
    DataArray *file = Parse("{if 1 {set $exec_trace_text {exec_trace}}}");
    // Each nested command gets its own file and line so that its frame can be told apart; the
    // outer array keeps <unnamed>:1.
    file->Command(0)->SetFileLine("a.dta", 3);
    file->Command(0)->Command(2)->SetFileLine("b.dta", 10);
    file->Command(0)->Command(2)->Command(2)->SetFileLine("c.dta", 20);
    file->RunCommands(0);
    EXPECT_EQ(Printed(Var("exec_trace_text"), false),
              "start\nData Stack Trace\n   c.dta:20\n   b.dta:10\n   a.dta:3\n   <unnamed>:1");
    EXPECT_EQ(DataCallStackDepth(), 0);

    // With no call running nothing is added, not even the heading.
    char empty[32] = "text";
    DataAppendStackTrace(empty, sizeof(empty));
    EXPECT_STREQ(empty, "text");

    DataNode cut = Run("{exec_short_trace}");
    // Cut at the buffer, never past it.
    EXPECT_EQ(Printed(cut, false), "start\nData Stack Trace\n");
}

DataArray *gDropped = nullptr;

DataNode DropScript(DataArray *) {
    gDropped->Release();
    gDropped = nullptr;
    return DataNode();
}

TEST_F(ExecTest, ScriptThatDropsItselfRunsToTheEnd) {
    DataRegisterFunc("exec_drop", DropScript);
    gDropped = DataReadString("{exec_drop} {+ 1 2} {+ 3 4}");
    // A second pointer is needed because gDropped becomes null during the run. It must not be used
    // afterwards, as the array may be gone.
    DataArray *script = gDropped;
    // RunCommands has to keep the array alive itself, since the first command releases the test's
    // reference and the last must still give 3 + 4.
    EXPECT_EQ(script->RunCommands(0).LiteralInt(), 7);
    EXPECT_EQ(gDropped, nullptr);
}

TEST_F(ExecTest, CurrentObjectFollowsSetThis) {
    Orv::Object object;
    Orv::Object *obj = &object;
    EXPECT_EQ(DataSetThis(nullptr), nullptr);
    // DataSetThis returns the object that was current before the call, and $this changes along
    // with it.
    EXPECT_EQ(DataSetThis(obj), nullptr);
    EXPECT_EQ(DataThis(), obj);
    EXPECT_EQ(Var("this").Type(), kDataObject);
    EXPECT_EQ((Orv::Object *)Var("this").Value(), obj);
    EXPECT_EQ(DataSetThis(obj), obj);
    // The object lives on this test's stack, so it is unset before it goes out of scope.
    EXPECT_EQ(DataSetThis(nullptr), obj);
    EXPECT_EQ(Var("this").Value(), 0);
}

TEST_F(ExecTest, MacrosKeepOneReference) {
    // A null value still defines the name, as an empty array, whereas an unknown name gives null.
    DataSetMacro("EXEC_EMPTY", nullptr);
    ASSERT_TRUE(DataGetMacro("EXEC_EMPTY"));
    EXPECT_EQ(DataGetMacro("EXEC_EMPTY")->Size(), 0);
    EXPECT_EQ(DataGetMacro("EXEC_NONE"), nullptr);

    DataArray *value = Parse("1 2");
    DataSetMacro("EXEC_M", value);
    // One reference is the test's and one the macro's. Setting the same array again must not add a
    // third.
    EXPECT_EQ(value->RefCount(), 2);
    DataSetMacro("EXEC_M", value);
    EXPECT_EQ(value->RefCount(), 2);
    DataSetMacro("EXEC_M", nullptr);
    EXPECT_EQ(value->RefCount(), 1);
    DataSetMacro("EXEC_M", value);
    // Shutting down gives up the macro's reference too; the core is started again so that the test
    // ends with it running.
    DataTerminate();
    EXPECT_EQ(value->RefCount(), 1);
    DataInit();
}

}
