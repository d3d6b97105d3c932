/*
 * Runs short scripts through the built-in script functions and compares type and printed text,
 * failure message or side effect with what is expected. Most tests are tables whose rows run in
 * order in one test, so script variables and other global state carry over from row to row unless
 * the script sets them itself. Some expectations depend on ORV_DEBUG, because certain misuse fails
 * in debug builds and yields a value or takes effect in others. Tests that replace global state,
 * such as the program arguments, put it back afterwards.
 */
#include "ScriptTestSupport.h"
#include "utl/Rand.h"
#include "obj/DataFunc.h"
#include "obj/DataFuncBuiltins.h"
#include "os/System.h"

namespace {

class FuncTest : public ScriptTest {};

// The script may hold several commands; the value compared is that of its last node, so a trailing
// $func_s reads a variable after the commands have run.
struct ValueCase {
    const char *script;
    DataType type;
    const char *printed; // quoted print; floats with the text stream's two decimals
};

// Being a macro, it makes a mismatch point at the test that uses it, and the trace names the row.
// The checks do not stop the loop, so later rows still run.
#define EXPECT_VALUES(cases)                                         \
    for (const ValueCase &c : cases) {                                 \
        SCOPED_TRACE(c.script);                                        \
        DataNode r = Run(c.script);                                    \
        EXPECT_EQ(r.Type(), c.type);                                   \
        EXPECT_EQ(Printed(r), c.printed);                              \
    }

TEST_F(FuncTest, EveryBuiltInComesWithTheScriptCore) {
    // The fixture starts the script core alone: no object model, no directories.
    const char *const names[] = {
        "printf", "sprintf", "sprint", "func", "elem", "elem_var", "foreach", "foreach_int", "min", "max", "+",
        "+=", "-", "-=", "*", "*=", "/", "/=", "mod", "symbol", "int", "set", "if_else", "if", "==", "!=", "<=",
        "<", ">=", ">", "!", "&&", "||", "&", "|", "while", "do", "new", "delete", "object", "exists",
        "localize", "strneq", "print", "time", "random_int", "random_float", "random_elem", "notify", "fail",
        "switch", "cond", "insert_elems", "insert_elem", "size", "remove_elem", "resize", "array", "set_elem",
        "literal", "eval", "reverse_interp", "interp", "++", "--", "run", "handle", "exit", "find",
        "find_exists", "find_elem", "find_obj", "basename", "has_substr", "search_replace", "push_back", "var",
        "pack_color", "unpack_color", "set_this", "macro_elem", "merge_dirs"};
    // Guards the list itself: a name lost from it in an edit would otherwise just go unchecked.
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), 82u);
    for (const char *name : names) EXPECT_NE(DataFindFunc(Symbol(name)), nullptr) << name;
    // So a configuration's start-up commands can use them.
    Run("#autorun {set $func_auto {+ {size (1 2 3)} {elem {find ((a 4 5)) a} 2}}}\n(x)");
    // The size is 3 and element 2 of the found (a 4 5) is 5, which makes 8.
    EXPECT_EQ(Var("func_auto").LiteralInt(), 8);
}

TEST_F(FuncTest, Arithmetic) {
    // Two integers give an integer, which wraps on overflow, and one float operand makes the
    // result a float, even for {min 3 3.0}. Division gives a float even when it comes out even.
    // The mod rows with a negative operand still give a result of zero or more: -7 mod 3 is 2.
    // {int 16777217} loses its last digit because the value passes through a float, which holds 24
    // significant bits, while values out of range stop at the integer limits.
    const ValueCase cases[] = {
        {"{+ 2 3}", kDataInt, "5"},
        {"{+ 2 3.0}", kDataFloat, "5.00"},
        {"{- 2 7}", kDataInt, "-5"},
        {"{* 3 -4}", kDataInt, "-12"},
        {"{+ 2147483647 1}", kDataInt, "-2147483648"},
        {"{set $func_v 2147483647} {+ $func_v 1}", kDataInt, "-2147483648"},
        {"{set $func_v 2.5} {+ $func_v 1}", kDataFloat, "3.50"},
        {"{/ 7 2}", kDataFloat, "3.50"},
        {"{/ 8 2}", kDataFloat, "4.00"},
        {"{mod -7 3}", kDataInt, "2"},
        {"{mod 7 -3}", kDataInt, "1"},
        {"{mod 7 3}", kDataInt, "1"},
        {"{mod -2147483648 -1}", kDataInt, "0"},
        {"{mod -7.5 2}", kDataFloat, "0.50"},
        {"{mod 5.0 0}", kDataFloat, "0.00"},
        {"{min 3 3.0}", kDataFloat, "3.00"},
        {"{min 4 2}", kDataInt, "2"},
        {"{max 2 5}", kDataInt, "5"},
        {"{max 3.0 3}", kDataFloat, "3.00"},
        {"{interp 0 10 0.25}", kDataFloat, "2.50"},
        {"{reverse_interp 2 2 5}", kDataFloat, "1.00"},
        {"{reverse_interp 0 10 -5}", kDataFloat, "0.00"},
        {"{reverse_interp 0 10 20}", kDataFloat, "1.00"},
        {"{reverse_interp 0 10 5}", kDataFloat, "0.50"},
        {"{pack_color 1 0.5 0}", kDataInt, "32767"},
        {"{pack_color 1.5 0 1}", kDataInt, "16711806"},
        {"{int '12abc'}", kDataInt, "12"},
        {"{int ' -3x'}", kDataInt, "-3"},
        {"{int abc}", kDataInt, "0"},
        {"{int 2.9}", kDataInt, "2"},
        {"{int -2.9}", kDataInt, "-2"},
        {"{int 16777217}", kDataInt, "16777216"},
        {"{int 1.0e30}", kDataInt, "2147483647"},
        {"{int -1.0e30}", kDataInt, "-2147483648"},
    };
    // In pack_color red is the low byte, and components are scaled by 255 and cut to whole
    // numbers: 1 and 0.5 give 255 + 127 * 256 = 32767. They are not clamped: 1.5 becomes 382, of
    // which the low byte 126 stays, and blue adds 255 * 65536, giving 16711806. reverse_interp
    // does clamp to 0 and 1, and gives 1 when both ends are equal.
    EXPECT_VALUES(cases);
}

TEST_F(FuncTest, ComparisonAndLogic) {
    // 0.0 is false, but -0.0, whose sign bit is set, is true, and the two do not compare equal. An
    // empty string is true as well. {fail never} stands where evaluation must already have
    // stopped. Without operands && gives 1 and || gives 0.
    const ValueCase cases[] = {
        {"{== 2 2.0}", kDataInt, "1"},
        {"{== a \"a\"}", kDataInt, "1"},
        {"{== a b}", kDataInt, "0"},
        {"{== 0.0 -0.0}", kDataInt, "0"},
        {"{!= 1 2}", kDataInt, "1"},
        {"{< 1 2.5}", kDataInt, "1"},
        // Integers are compared as floats, whether read in place or evaluated.
        {"{< 16777216 16777217}", kDataInt, "0"},
        {"{set $func_v 16777217} {< 16777216 $func_v}", kDataInt, "0"},
        {"{< 16777216 {+ 16777216 1}}", kDataInt, "0"},
        {"{<= 2 2}", kDataInt, "1"},
        {"{> 1 2}", kDataInt, "0"},
        {"{>= 2.5 3}", kDataInt, "0"},
        {"{! 0}", kDataInt, "1"},
        {"{! 0.0}", kDataInt, "1"},
        {"{! -0.0}", kDataInt, "0"},
        {"{! \"\"}", kDataInt, "0"},
        {"{&&}", kDataInt, "1"},
        {"{||}", kDataInt, "0"},
        {"{&& 1 a \"\"}", kDataInt, "1"},
        {"{&& 1 0 {fail never}}", kDataInt, "0"},
        {"{|| 0 1 {fail never}}", kDataInt, "1"},
        {"{|| 0 0.0}", kDataInt, "0"},
        {"{& 6 3}", kDataInt, "2"},
        {"{| 1 2 4}", kDataInt, "7"},
        {"{| 8}", kDataInt, "8"},
    };
    // 16777217 rounds to 16777216 as a float, so the less-than rows see two equal numbers and give
    // 0.
    EXPECT_VALUES(cases);
}

TEST_F(FuncTest, ControlFlow) {
    // The while row adds 0 + 1 + 2 + 3 + 4 = 10. foreach_int leaves out its upper bound and keeps
    // its own count, so 2 + 3 + 4 = 9 although the body sets the variable to 100. An if gives 0
    // whatever its body returns, unlike if_else, switch, cond and do, which pass on the value of
    // the chosen or last part.
    const ValueCase cases[] = {
        {"{if_else 1 a b}", kDataSymbol, "'a'"},
        {"{if_else 1 a {fail never}}", kDataSymbol, "'a'"},
        {"{if_else 0.0 {fail never} {+ 1 2}}", kDataInt, "3"},
        {"{switch 2 (1 one) ((2 3) two_or_three) other}", kDataSymbol, "'two_or_three'"},
        {"{switch 3 (1 one) ((2 3) two_or_three) other}", kDataSymbol, "'two_or_three'"},
        {"{switch 9 (1 one) ((2 3) two_or_three) other}", kDataSymbol, "'other'"},
        {"{switch 9 (1 one)}", kDataInt, "0"},
        {"{switch x}", kDataInt, "0"},
        {"{switch b (a {fail never} 1) (b {set $func_sw 4} {+ $func_sw 1})}", kDataInt, "5"},
        {"{cond ({== 1 2} a) ({== 1 1} b) (1 c)}", kDataSymbol, "'b'"},
        {"{cond ({== 1 2} a)}", kDataInt, "0"},
        {"{set $func_i 0} {set $func_s 0} {while {< $func_i 5} {+= $func_s $func_i} {++ $func_i}} $func_s",
         kDataInt, "10"},
        {"{set $func_r 0} {if 0.0 {set $func_r 1}} $func_r", kDataInt, "0"},
        {"{set $func_r 0} {if -0.0 {set $func_r 1}} $func_r", kDataInt, "1"},
        {"{set $func_r 0} {if \"\" {set $func_r 1} {+= $func_r 1}} $func_r", kDataInt, "2"},
        {"{if 1 {+ 1 1}}", kDataInt, "0"},
        {"{set $func_d 1} {do ($func_d 5) ($func_e) {set $func_d {+ $func_d 1}} $func_d}", kDataInt, "6"},
        {"{set $func_d 1} {do ($func_d 5) {set $func_d 9}} $func_d", kDataInt, "1"},
        // The initializer reads the variable's old value; the old value comes back after.
        {"{set $func_d 3} {do ($func_d {+ $func_d 1}) $func_d}", kDataInt, "4"},
        {"{set $func_d 3} {do ($func_d {set $func_d 7}) 0} $func_d", kDataInt, "3"},
        {"{set $func_d 3} {do ($func_d $func_d) {+= $func_d 1}} $func_d", kDataInt, "3"},
        {"{do}", kDataInt, "0"},
        {"{set $func_n 0} {foreach_int $func_k 2 5 {+= $func_n $func_k} {set $func_k 100}} $func_n", kDataInt,
         "9"},
        {"{set $func_n 0} {foreach_int $func_k 5 5 {+= $func_n 1}} $func_n", kDataInt, "0"},
        {"{set $func_x keep} {foreach $func_x (a b) {set $func_y $func_x}} $func_y", kDataSymbol, "'b'"},
        {"{set $func_x keep} {foreach $func_x (a b) {set $func_y $func_x}} $func_x", kDataSymbol, "'keep'"},
        {"{foreach $func_x (1 {+ 1 1}) {set $func_y $func_x}} $func_y", kDataCommand, "{ '+' 1 1 }"},
    };
    // Loop and block variables get their old value back at the end, which is why $func_x is 'keep'
    // again. foreach hands over elements unevaluated, so its last row ends with the command { '+'
    // 1 1 } and not with 2.
    EXPECT_VALUES(cases);
}

TEST_F(FuncTest, VariablesAndValues) {
    // A variable takes the type of each new result: 3 += 2.5 makes it a float, and so does 3 /= 2.
    // var and literal hand back a variable or command without evaluating it, and eval then runs a
    // command, even one held in a variable.
    const ValueCase cases[] = {
        {"{set $func_v 3}", kDataInt, "3"},
        {"{set $func_v 3} {+= $func_v 2.5}", kDataFloat, "5.50"},
        {"{set $func_v 3} {-= $func_v 1} {*= $func_v 4} $func_v", kDataInt, "8"},
        {"{set $func_v 3} {/= $func_v 2} $func_v", kDataFloat, "1.50"},
        {"{set $func_v 3} {-- $func_v} {-- $func_v}", kDataInt, "1"},
        {"{var func_w}", kDataVar, "$func_w"},
        {"{var \"func_w\"}", kDataVar, "$func_w"},
        {"{symbol \"ab c\"}", kDataSymbol, "'ab c'"},
        {"{literal {+ 1 2}}", kDataCommand, "{ '+' 1 2 }"},
        {"{literal $func_v}", kDataVar, "$func_v"},
        {"{eval {literal {+ 1 2}}}", kDataInt, "3"},
        {"{set $func_c {literal {+ 2 2}}} {eval $func_c}", kDataInt, "4"},
        {"{sprintf \"%s has %d items, %.1f%%\" abc 3 2.5}", kDataString, "\"abc has 3 items, 2.5%\""},
        {"{sprintf \"plain %%\"}", kDataString, "\"plain %%\""},
        // An argument that builds many texts itself leaves the text being formatted intact.
        {"{sprintf \"%s|%s\" first {do {foreach_int $func_i 0 9 {sprintf \"%d\" $func_i}} second}}",
         kDataString, "\"first|second\""},
        {"{sprint a 1 \"b\" (c)}", kDataString, "\"a1b( 'c' )\""},
        {"{unpack_color 0x00FF8000 $func_r $func_g $func_b} {+ $func_g $func_b}", kDataFloat, "1.50"},
    };
    // sprintf turns %% into one sign only when arguments follow; without them the format comes
    // back unchanged. In the last row green is 0x80 / 255, about 0.502, and blue is 0xFF / 255 =
    // 1, which prints as 1.50.
    EXPECT_VALUES(cases);
}

TEST_F(FuncTest, PrintingAnArrayThatHoldsItselfFails) {
    // An array can come to hold itself by replacing an element or by appending one. Printing
    // either would recurse without end, so a depth limit turns it into a failure.
    for (const char *make : {"{set $func_cyc (1 2)} {set_elem $func_cyc 0 $func_cyc}",
                             "{set $func_cyc (1)} {push_back $func_cyc $func_cyc}"}) {
        SCOPED_TRACE(make);
        Run(make);
        // Takes whatever print writes before it reaches the depth limit.
        CaptureDebug capture;
        EXPECT_FAILS_WITH(Run("{print $func_cyc}"), "Can't print arrays nested more than 256 deep");
        EXPECT_FAILS_WITH(Run("{sprint $func_cyc}"), "Can't print arrays nested more than 256 deep");
        // The cycle is broken so the array can go; printing works again.
        Run("{resize $func_cyc 0}");
        EXPECT_EQ(Printed(Var("func_cyc")), "( )");
        Var("func_cyc") = DataNode(0);
    }
}

TEST_F(FuncTest, OutputGoesToTheDebugStream) {
    CaptureDebug capture;
    Run("{printf \"%d-%s %.1f\\n\" 5 abc 2.5} {print a \" \" 1 \"\\n\"} {printf \"done\"}");
    // print and printf write strings without quotes and add no separators or line ends of their
    // own.
    EXPECT_EQ(capture.Text(), "5-abc 2.5\na 1\ndone");
}

TEST_F(FuncTest, MisusedBuiltinsFailClearly) {
    struct Case {
        const char *script;
        const char *message;
    };
    // Rows with a leading newline check that the reported line follows the command. {- 1} has
    // nodes 0 and 1 only, so asking for its second operand fails on node 2. In "%d %d" with one
    // argument the second conversion is left over and is reported. The [prop] rows fail because no
    // object is current.
    const Case cases[] = {
        // A value that does not suit its conversion fails as its typed reader does.
        {"{printf \"%d\" abc}", "Data 'abc' is not Int (file <unnamed>, line 1)"},
        {"\n{printf \"%d\" 2.5}", "Data 2.50 is not Int (file <unnamed>, line 2)"},
        {"{printf \"%s\" 3}", "Data 3 is not String (file <unnamed>, line 1)"},
        {"{printf \"%f\" abc}", "Data 'abc' is not Float (file <unnamed>, line 1)"},
        // The text after the last conversion belongs to its segment: what is left is empty.
        {"{sprintf \"x %d y\" 1 2}", "FormatString: Couldn't convert DataNode to ''"},
        {"{sprintf \"x\" 1}", "FormatString: Couldn't convert DataNode to 'x'"},
        {"{printf \"%d %d\" 1}", "FormatString: '%d' doesn't start with kInt"},
        // The first letter makes it an integer conversion, but C would read a text: a failure of
        // this system's own.
        {"{printf \"%hs\" 1}", "FormatString: can't print an argument through '%hs'"},
        {"{printf \"%n\" 1}", "FormatString: %n is not allowed in '%n'"},
        {"{- 1}", "Array doesn't have node 2"},
        {"{+ 1 a}", "Data 'a' is not Int"},
        {"{mod 1 0}", "mod by zero (file <unnamed>, line 1)"},
        {"{if_else 1 a}", "One condition and two alternatives expected (file <unnamed>, line 1)"},
        {"{if_else 1 a b c}", "One condition and two alternatives expected"},
        {"{do ($func_z 1 2) 0}", "do var has more than one initializer"},
        {"{random_elem ()}", "Empty array (file <unnamed>, line 1)"},
        {"{random_float 1}", "Array doesn't have node 2"},
        {"{set $func_v a} {++ $func_v}", "Data 'a' is not Int"},
        {"{set 3 4}", "Data 3 is not Var"},
        {"{if 1 3}", "Data 3 is not Command"},
        {"{set [prop] 1}", "Error: gDataThis"},
        {"{+= [prop] 1}", "Error: gDataThis"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_FAILS_WITH(Run(c.script), c.message);
        // A row that failed halfway, such as a do with a faulty declaration, must not leave
        // entries behind, or later rows would start on a partly filled stack.
        EXPECT_EQ(DataCallStackDepth(), 0);
        EXPECT_EQ(DataVarStackDepth(), 0);
    }
}

// A file refused for leaving the data root gives what an unreadable one gives, with a notice.
TEST_F(FuncTest, RunOfAFileOutsideTheRootGivesZero) {
    // One name is absolute and the other climbs out with "..", two separate ways to leave the
    // root.
    for (const char *name : {"/etc/passwd", "../up.dta"}) {
        SCOPED_TRACE(name);
        CaptureDebug notes;
        std::string script = std::string("{run ") + name + "}";
        DataNode r;
        // An empty text means nothing failed: the refusal reaches the script as an ordinary 0, and
        // only the notice tells why.
        EXPECT_EQ(FailureText([&] { r = Run(script.c_str()); }), "");
        EXPECT_EQ(r, DataNode(0));
        EXPECT_NE(notes.Text().find(std::string("Refusing ") + name + ": outside the data root"),
                  std::string::npos)
            << notes.Text();
    }
}

TEST_F(FuncTest, FailNotifyExitAndTime) {
#ifdef ORV_DEBUG
    {
        CaptureDebug capture;
        // The arguments are joined into one message, so "bad " and 7 give "bad 7".
        EXPECT_FAILS_WITH(Run("\n\n{fail \"bad \" 7}"), "bad 7");
        // The command stands after two newlines, and its line number, 3, goes to the debug stream.
        EXPECT_EQ(capture.Text(), "3\n");
    }
#else
    // Without ORV_DEBUG fail does not stop the script and returns 0.
    EXPECT_EQ(Run("{fail \"bad \" 7}").LiteralInt(), 0);
#endif
    // exit leaves by throwing DebugExit, so getting past Run is itself an error. The code is 0
    // even though the script passes 3.
    try {
        Run("{exit 3}");
        ADD_FAILURE() << "exit returned";
    } catch (const DebugExit &e) {
        EXPECT_EQ(e.Code(), 0);
    }
    CaptureDebug capture;
    DataNode ms = Run("{time label {+ 1 1}}");
    EXPECT_EQ(ms.Type(), kDataFloat);
    // The measured time differs from run to run, so only its type and sign can be checked.
    EXPECT_GE(ms.LiteralFloat(), 0.0f);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(capture.Text().rfind("label", 0), 0u);
}

TEST_F(FuncTest, RandomBuiltinsStayInRange) {
#ifdef ORV_DEBUG
    // An empty range fails in debug builds; in others it gives the lower bound.
    EXPECT_FAILS_WITH(Run("{random_int 5 5}"), "Error: high > low");
#else
    EXPECT_EQ(Run("{random_int 5 5}").LiteralInt(), 5);
#endif
    // A fixed seed repeats the same sequence, so a value out of range can be reproduced.
    SeedRand(5);
    for (int i = 0; i < 200; i++) {
        int n = Run("{random_int -2 3}").LiteralInt();
        // The upper bound is left out: -2 to 3 gives -2 to 2, and the float ranges work the same
        // way.
        EXPECT_TRUE(n >= -2 && n < 3) << n;
        float f = Run("{random_float 2 4}").LiteralFloat();
        EXPECT_TRUE(f >= 2.0f && f < 4.0f) << f;
        float u = Run("{random_float}").LiteralFloat();
        EXPECT_TRUE(u >= 0.0f && u < 1.0f) << u;
        // The element {c} must come back as a command and not be run, since nothing is called c.
        std::string e = Printed(Run("{random_elem (a b {c})}"));
        EXPECT_TRUE(e == "'a'" || e == "'b'" || e == "{ 'c' }") << e;
    }
}

// Adds the array's old size as a new last element, so (0) becomes (0 1) and then (0 1 2). The
// resize comes first because node n does not exist before it.
DataNode AppendOne(DataArray *cmd) {
    DataArray *a = cmd->Array(1);
    int n = a->Size();
    a->Resize(n + 1);
    a->Node(n) = DataNode(n);
    return DataNode();
}

TEST_F(FuncTest, ForeachSeesElementsTheBodyAdds) {
    DataRegisterFunc("func_append", AppendOne);
    // The array starts with one element. The body counts 1, 2 and 3 and appends each time, making
    // four elements, and the fourth pass appends nothing. Had foreach read the size once at the
    // start, the count would be 1.
    DataNode r = Run("{set $func_grow (0)} {set $func_seen 0}"
                     "{foreach $func_e $func_grow {++ $func_seen} {if {< $func_seen 4} {func_append $func_grow}}}"
                     "$func_seen");
    EXPECT_EQ(r.LiteralInt(), 4);
}

TEST_F(FuncTest, RegistrationKeepsOneFunctionPerName) {
    EXPECT_EQ(DataFindFunc("print"), DataPrint);
    // Registering the same function again under its own name is accepted without a failure.
    EXPECT_EQ(FailureText([] { DataRegisterFunc("print", DataPrint); }), "");
    EXPECT_STREQ(DataFuncName(DataPrint), "print");
    // ForeachSeesElementsTheBodyAdds registers AppendOne, so when both run in one process this
    // holds only if that registration does not outlive its test.
    EXPECT_EQ(DataFuncName(AppendOne), nullptr);
#ifdef ORV_DEBUG
    // A different function under a taken name fails in debug builds and leaves the first in place;
    // in others it replaces it.
    EXPECT_FAILS_WITH(DataRegisterFunc("print", DataPrintf), "Can't register different func print");
    EXPECT_EQ(DataFindFunc("print"), DataPrint);
#else
    DataRegisterFunc("print", DataPrintf);
    EXPECT_EQ(DataFindFunc("print"), DataPrintf);
#endif
    // Clears the table, built-ins included, so later lookups give null.
    DataTermFuncs();
    EXPECT_EQ(DataFindFunc("print"), nullptr);
}

TEST_F(FuncTest, OptionsAreConsumedByName) {
    struct Case {
        const char *script;
        const char *result; // the value of $func_opt afterwards, or of the call when null
        int returned;
    };
    // The order of rows matters, because a matched option is removed from gSystemArgs: the first
    // row takes -flag, so the same call then returns 0, and the second request for name leaves
    // $func_opt alone.
    const Case cases[] = {
        {"{option_bool flag}", nullptr, 1},
        {"{option_bool flag}", nullptr, 0},
        {"{set $func_opt none} {option_str name $func_opt}", "\"val\"", 1},
        {"{set $func_opt none} {option_str name $func_opt}", "'none'", 0},
        {"{set $func_opt none} {option_sym sym $func_opt}", "'word'", 1},
        {"{set $func_opt none} {option_sym empty $func_opt}", "'none'", 0},
        {"{set $func_opt none} {option_sym absent $func_opt}", "'none'", 0},
    };
    // The argument list is global, so it is kept here and put back at the end for other tests.
    std::vector<const char *> saved = gSystemArgs;
    gSystemArgs = {"prog", "-flag", "-name", "val", "-sym", "word", "-empty", "", "-other"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Run(c.script).LiteralInt(), c.returned);
        if (c.result) {
            EXPECT_EQ(Printed(Var("func_opt")), c.result);
        }
    }
    // Options and their values are gone, including -empty, which was taken even though its row
    // returned 0. The option that no row asked for stays, as does the program name.
    EXPECT_EQ(gSystemArgs, (std::vector<const char *>{"prog", "-other"}));
    gSystemArgs = saved;
}

class FuncFileTest : public FuncTest {
protected:
    // The test framework builds a new fixture for each test, so each gets a ScratchDir object of
    // its own.
    ScratchDir mDir{"func"};
};

TEST_F(FuncFileTest, RunExecutesAFilesCommands) {
    mDir.Write("scripts/inc.dta", "{+= $func_run 10}");
    // The include names inc.dta without a directory, and it is found beside run.dta in scripts.
    // The variable goes 1, 11, 111, and the last command returns 112 without storing it.
    mDir.Write("scripts/run.dta", "{set $func_run 1}\n#include inc.dta\n{+= $func_run 100}\n{+ $func_run 1}");
    EXPECT_EQ(Run("{run scripts/run.dta}").LiteralInt(), 112);
    EXPECT_EQ(Var("func_run").LiteralInt(), 111);
    CaptureDebug capture;
    // A file that does not exist gives 0 instead of failing.
    EXPECT_EQ(Run("{run scripts/none.dta}").LiteralInt(), 0);
}

}
