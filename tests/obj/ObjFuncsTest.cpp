// The built-ins for arrays, text and objects.
#include "ObjectTestSupport.h"
#include <string>

using Orv::Object;
using ObjFuncsTest = ObjectTest;

TEST_F(ObjFuncsTest, ArrayAndTextBuiltIns) {
    DataArray *macro = Array("(a b)");
    DataSetMacro("MAC", macro);
    struct Case {
        const char *script;
        std::string printed;
    } cases[] = {
        {"{array 3}", "( 0 0 0 )"},
        {"{size (1 2 3)}", "3"},
        {"{elem (a b c) 1}", "'b'"},
        {"{do ($a (1 2 3)) {set_elem $a 1 9} $a}", "( 1 9 3 )"},
        {"{do ($a (1 2 3)) {insert_elem $a 0 7} $a}", "( 7 1 2 3 )"},
        {"{do ($a (1 2)) {insert_elems $a 1 (8 9)} $a}", "( 1 8 9 2 )"},
        {"{do ($a (1 2 1 3)) {remove_elem $a 1} $a}", "( 1 2 3 )"}, // the last one goes
        {"{do ($a (1 2)) {remove_elem $a 5} $a}", "( 1 2 )"},
        {"{do ($a (1 2)) {resize $a 4} $a}", "( 1 2 0 0 )"},
        {"{do ($a (1)) {push_back $a x} $a}", "( 1 'x' )"},
        {"{do ($i -1) {find_elem (5 6 5) 5 $i} $i}", "0"}, // the first one is found
        {"{do ($i -1) {find_elem (5 6) 7 $i} $i}", "-1"},
        {"{find_elem (5 6) 6}", "1"},
        {"{find ((graphics (width 640))) graphics width}", "( 'width' 640 )"},
        {"{find_exists ((graphics (width 640))) graphics height}", "invalid"},
        {"{find_exists (1 2)}", "( 1 2 )"},
        {"{find_exists ((3 x)) 3}", "( 3 'x' )"},
        {"{macro_elem \"MAC\" 1}", "'b'"},
        {"{macro_elem \"MAC\"}", "'a'"},
        {"{has_substr abc d}", "0"},
        {"{!= {has_substr \"hello\" ell} 0}", "1"},
        {"{!= {has_substr abc \"\"} 0}", "1"},
        {"{strneq abcd abxy 2}", "1"},
        {"{strneq abcd abxy 3}", "0"},
        {"{strneq ab ab 10}", "1"},
        {"{do ($r keep) {search_replace \"aXbXc\" X \"--\" $r} $r}", "\"a--b--c\""},
        {"{do ($r keep) {search_replace abc Y Z $r} $r}", "'keep'"},
        {"{do ($r keep) {search_replace abc \"\" Z $r} $r}", "'keep'"},
        {"{basename \"dir/file.ext\"}", "\"file\""},
        {"{basename \"dir\\\\file.ext\"}", "\"file\""},
    };
    for (const Case &c : cases) EXPECT_EQ(Printed(Run(c.script)), c.printed) << c.script;

    EXPECT_FAILS_WITH(Run("{macro_elem \"MAC\" 2}"), "macro && macro->Size() > i");
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Run("{find ((a (b))) a c}"), "Couldn't find key (file <unnamed>, line 1)");
    EXPECT_FAILS_WITH(Run("{find ((a (b))) 1.5}"), "Bad key 1.50 (file <unnamed>, line 1)");
#endif
}

TEST_F(ObjFuncsTest, SearchReplaceIsNotBoundToAFixedBuffer) {
    std::string text(300, 'a');
    std::string script = "{do ($r 0) {search_replace \"" + text + "\" a bb $r} $r}";
    DataNode result = Run(script.c_str());
    ASSERT_EQ(result.Type(), kDataString);
    EXPECT_EQ(std::string(result.Str()), std::string(600, 'b'));
}

TEST_F(ObjFuncsTest, ElemVarSurvivesTheArrayChanging) {
    EXPECT_EQ(Run("{do ($v {elem_var (1 2 3) 1}) {eval $v}}").Int(), 2);
    // The variable must not point into the old node block once the array is resized or gone.
    EXPECT_EQ(Run("{do ($a {array 3}) ($v 0) {set_elem $a 1 5} {set $v {elem_var $a 1}} {resize $a 40} "
                  "{set $a 0} {eval $v}}")
                  .Int(),
              5);
}

// elem_var refers to the element itself: reads see later changes and assignments write into
// the array; the variable holds the array and its index, however many are made.
TEST_F(ObjFuncsTest, ElemVarRefersToTheElement) {
    struct Case {
        const char *script;
        std::string printed;
    } cases[] = {
        {"{do ($a (1 2 3)) ($v 0) {set $v {elem_var $a 1}} {set_elem $a 1 7} {eval $v}}", "7"},
        {"{do ($a (1 2 3)) {set {elem_var $a 1} 9} $a}", "( 1 9 3 )"},
        {"{do ($a (1 2 3)) {+= {elem_var $a 0} 10} {++ {elem_var $a 2}} {-- {elem_var $a 1}} $a}", "( 11 1 4 )"},
        {"{do ($a (1 2)) ($v 0) {set $v {elem_var $a 0}} {foreach_int $i 0 20 {elem_var (5 6) 1}} {eval $v}}",
         "1"},
        // Assigning the element through the variable after the array grew.
        {"{do ($a (1 2)) ($v 0) {set $v {elem_var $a 1}} {resize $a 50} {set {eval {literal $v}} 8} {elem $a 1}}",
         "8"},
    };
    for (const Case &c : cases) EXPECT_EQ(Printed(Run(c.script)), c.printed) << c.script;
    EXPECT_FAILS_WITH(Run("{do ($a (1 2 3)) ($v 0) {set $v {elem_var $a 2}} {resize $a 1} {eval $v}}"),
                      "Array doesn't have node 2");
    EXPECT_FAILS_WITH(Run("{do ($a (1 2 3)) {set {elem_var $a 3} 1}}"), "Array doesn't have node 3");
}

TEST_F(ObjFuncsTest, CreatingFindingAndDeletingObjects) {
    Run("{new TestObj t}");
    TestObj *t = Main()->Find<TestObj>("t");
    ASSERT_NE(t, nullptr);
    Run("{new Object typed speedy}");
    EXPECT_STREQ(Main()->FindObject("typed", false)->Type().Str(), "speedy");
    // An inline definition: the command is the type.
    EXPECT_EQ(Run("{do ($o {new Object (speed 4) (twice ($x) {* $x 2})}) ($r {+ {$o get speed} {$o twice 5}}) "
                  "{delete $o} $r}")
                  .Int(),
              14);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Run("{new TestObj t}"), "t already exists");
#endif
    EXPECT_FAILS_WITH(Run("{new NoSuchClass x}"), "Unknown class NoSuchClass");

    EXPECT_EQ(Run("{object \"\"}").GetObj(), nullptr);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Run("{object nothing}"), "Could not find nothing");
#endif
    Run("{delete \"\"}");
    Run("{delete t}");
    EXPECT_EQ(Main()->FindObject("t", false), nullptr);
}

TEST_F(ObjFuncsTest, FindObjWalksDirectoriesFromTheRoot) {
    ObjectDir *sub = Make<ObjectDir>("sub");
    Object *x = Make<Object>("x", sub);
    Make<Object>("plain");
    ObjectDir *included = new ObjectDir;
    Main()->AppendSubDir(included);
    Object *y = Make<Object>("y", included);
    EXPECT_EQ(Run("{find_obj sub x}").GetObj(), x);
    EXPECT_EQ(Run("{find_obj y}").GetObj(), y);
    EXPECT_EQ(Run("{find_obj x}").GetObj(), nullptr);
    EXPECT_EQ(Run("{find_obj plain x}").GetObj(), nullptr);
    EXPECT_EQ(Run("{find_obj nothing x}").GetObj(), nullptr);
}

TEST_F(ObjFuncsTest, HandleSendsToReceiversThatExist) {
    TestObj *t = Make<TestObj>("t");
    Run("{handle (t set i 3) (nobody set i 4) ({object t} set f 2)}");
    EXPECT_EQ(t->mInt, 3);
    EXPECT_FLOAT_EQ(t->mFloat, 2.0f);
}

TEST_F(ObjFuncsTest, SetThisFollowsItsObject) {
    Object *o = Make<Object>("o");
    o->SetType("speedy");
    Run("{set_this o}");
    EXPECT_EQ(DataThis(), o);
    EXPECT_EQ(Run("{size [colors]}").Int(), 3);
    EXPECT_EQ(Run("{+ [speed] 1}").Float(), 4.5f);
    delete o;
    EXPECT_EQ(DataThis(), nullptr);
}

TEST_F(ObjFuncsTest, ScriptDefinedFunctions) {
    EXPECT_EQ(Run("{func add2 ($a $b) {+ $a $b}} {add2 1 2}").Int(), 3);
    Object *first = Main()->FindObject("add2", false);
    ASSERT_NE(first, nullptr);
    TestObj *watcher = Make<TestObj>("watcher");
    watcher->mRef = first;
    // Redefining deletes the old definition.
    EXPECT_EQ(Run("{func add2 ($a $b) {- $a $b}} {add2 1 2}").Int(), -1);
    EXPECT_EQ(watcher->mRef.Ptr(), nullptr);
    // $this stays the caller's inside the function.
    Object *o = Make<Object>("o");
    DataSetThis(o);
    EXPECT_EQ(Run("{func me {$this name}} {me}").Str(), std::string("o"));
    // A function named like the root directory must not delete it.
    EXPECT_FAILS_WITH(Run("{func main {+ 1 2}}"), "func main would delete the main directory (file <unnamed>, line 1)");
    EXPECT_EQ(Main()->FindObject("main", false), static_cast<Object *>(Main()));
}

TEST_F(ObjFuncsTest, BoundVariablesGetTheirValuesAndCountsBack) {
    // $exec_p and $exec_q hold arrays of their own; whatever a block or a function binds, and
    // however it ends, both hold them again with the counts they had.
    DataArray *p = new DataArray(1);
    DataArray *q = new DataArray(2);
    Run("{func exec_id ($exec_p) $exec_p}"
        "{func exec_pair ($exec_q $exec_p) {+ {size $exec_q} {size $exec_p}}}"
        "{func exec_fails ($exec_q) {do ($exec_p $exec_q) {exec_missing}}}"
        "{func exec_deep ($exec_p $exec_n) {if_else {> $exec_n 0} {exec_deep $exec_q {- $exec_n 1}} {size $exec_p}}}"
        // Deletes itself, and with it its definition's other reference, while it runs.
        "{func exec_redefine ($exec_p) {func exec_redefine ($exec_p) 0} {size $exec_p}}");
    struct Case {
        const char *script;
        const char *result; // null: the script fails
    };
    const Case cases[] = {
        // The argument is the variable it is bound to.
        {"{exec_id $exec_p}", "( 0 )"},
        {"{exec_id $exec_q}", "( 0 0 )"},
        // Later arguments are evaluated after the earlier ones are bound.
        {"{exec_pair $exec_p $exec_q}", "2"},
        {"{exec_deep $exec_p 3}", "2"},
        {"{do ($exec_p $exec_q) $exec_p}", "( 0 0 )"},
        // Saved before the initializer runs, which may change the variable.
        {"{do ($exec_p {set $exec_p $exec_q}) {size $exec_p}}", "2"},
        {"{do ($exec_p 1) ($exec_p 2) ($exec_q $exec_p) $exec_q}", "2"},
        {"{do ($exec_p 1) {exec_id $exec_q}}", "( 0 0 )"},
        {"{+ {exec_redefine $exec_q} {* 10 {exec_redefine $exec_q}}}", "2"},
        {"{exec_fails $exec_p}", nullptr},
        {"{do ($exec_p $exec_q) {exec_deep 1 2} {exec_missing}}", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        Var("exec_p") = DataNode(p, kDataArray);
        Var("exec_q") = DataNode(q, kDataArray);
        if (c.result) {
            EXPECT_EQ(Printed(Run(c.script)), c.result);
        } else {
            EXPECT_FAILS_WITH(Run(c.script), "'exec_missing' not function or object");
        }
        // The shared result node lets go of what the script gave.
        Run("{+ 0 0}");
        EXPECT_EQ(Var("exec_p").Value(), (intptr_t)p);
        EXPECT_EQ(Var("exec_q").Value(), (intptr_t)q);
        EXPECT_EQ(p->RefCount(), 2);
        EXPECT_EQ(q->RefCount(), 2);
        EXPECT_EQ(DataVarStackDepth(), 0);
        EXPECT_EQ(DataCallStackDepth(), 0);
    }
    Var("exec_p") = DataNode();
    Var("exec_q") = DataNode();
    p->Release();
    q->Release();
}

TEST_F(ObjFuncsTest, ACommandReachesWhatItsNameNamesNow) {
    // One command run again and again: what its name found is remembered between runs, and
    // must follow objects named, renamed, deleted and the directory of $this.
    DataArray *call = Parse("{who get i}");
    auto who = [&] { return call->RunCommands(0).Int(); };
    TestObj *first = Make<TestObj>("who");
    first->mInt = 1;
    EXPECT_EQ(who(), 1);
    first->SetName("was_who", Main());
    TestObj *second = Make<TestObj>("who");
    second->mInt = 2;
    EXPECT_EQ(who(), 2);
    delete second;
    EXPECT_FAILS_WITH(who(), "'who' not function or object (file <unnamed>, line 1)");
    first->SetName("who", Main());
    EXPECT_EQ(who(), 1);
    ObjectDir *room = Make<ObjectDir>("room");
    Make<TestObj>("who", room)->mInt = 3;
    DataSetThis(room);
    EXPECT_EQ(who(), 3);
    DataSetThis(nullptr);
    EXPECT_EQ(who(), 1);
    // A redefined function is the new definition, even where it takes the old one's memory.
    DataArray *twice = Parse("{twice 4}");
    for (int factor = 2; factor < 5; factor++) {
        Run(("{func twice ($x) {* $x " + std::to_string(factor) + "}}").c_str());
        EXPECT_EQ(twice->RunCommands(0).Int(), 4 * factor);
    }
    delete room;
    EXPECT_EQ(who(), 1);
}

TEST_F(ObjFuncsTest, ADirectoryOfTypedObjectsFromAScript) {
    UseConfig(R"((system (main_dir 50 2048))
        (objects
           (ObjectDir (types))
           (Object (types
              (greeter
                 (greeting "hello")
                 (count 0)
                 (greet ($who) {$this set count {+ {$this get count} 1}} {sprint {$this get greeting} ", " $who}))))))");
    CaptureDebug debug;
    Run(R"(
        {new ObjectDir room}
        {set_this room}
        {new Object lamp}
        {new Object g greeter}
        {lamp set brightness 7 colors (1 2 3)}
        {print {path_name g} " " {lamp get brightness} " " {lamp get (colors 1)} "\n"}
        {print {g greet world} " " {g greet again} " " {g get count} "\n"}
        {g set target {object lamp}}
        {delete lamp}
        {print {g get target} " " {room exists lamp} "\n"}
        {set_this main})");
    EXPECT_EQ(debug.Text(), "room/g 7 2\nhello, world hello, again 2\n<null> 0\n");
}
