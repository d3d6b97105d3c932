/*
 * Tests DataNode, the typed value that holds a number, symbol, text, array, variable, object or
 * file directive. The cases cover the typed readers and their failure messages, evaluation through
 * variables, equality, type compatibility, printing and reference counting. Arr builds an array
 * inside a node and ArrayOf exposes the raw pointer, which lets the last tests watch the count
 * while nodes are copied, moved and overwritten. The fixture's own array has one job: it is passed
 * to readers so that their messages can name a file and line.
 */
#include "obj/Data.h"
#include "support/Failure.h"
#include "utl/Str.h"
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A node holding a new array of the given nodes; the node owns the only reference.
DataNode Arr(std::vector<DataNode> nodes, DataType type = kDataArray) {
    DataArray *a = new DataArray((int)nodes.size());
    for (size_t i = 0; i < nodes.size(); i++) a->Node((int)i) = nodes[i];
    DataNode n(a, type);
    // Gives up the creator's reference, so that the returned node alone keeps the array alive.
    a->Release();
    return n;
}

// An unchecked cast that takes no reference. It is also used on text nodes, whose raw value points
// to a counted holder.
DataArray *ArrayOf(const DataNode &n) { return (DataArray *)n.Value(); }

// With quote set, a symbol or text is printed with its quote marks; without it, as bare
// characters.
std::string Printed(const DataNode &n, bool quote) {
    String s;
    n.Print(s, quote);
    return s.c_str();
}

DataNode TestFunc(DataArray *) { return DataNode(1); }

DataNode SymDirective(DataType type, const char *name) {
    // The value is the address of the symbol's interned text, which stays valid after the
    // temporary Symbol is gone.
    return DataNode(type, (intptr_t)Symbol(name).Str());
}

class DataNodeTest : public testing::Test {
protected:
    void SetUp() override {
        mOwner = new DataArray(1);
        mOwner->SetFileLine("test.dta", 7);
    }
    void TearDown() override { mOwner->Release(); }
    DataArray *mOwner;
};

TEST_F(DataNodeTest, TypedReadersGiveTheirValues) {
    EXPECT_EQ(DataNode(5).Int(), 5);
    EXPECT_EQ(DataNode(-5).LiteralInt(), -5);
    // An integer node can be read as a float; the reverse fails, as the next test shows.
    EXPECT_EQ(DataNode(2).Float(), 2.0f);
    EXPECT_EQ(DataNode(2.5f).LiteralFloat(), 2.5f);
    EXPECT_EQ(DataNode(Symbol("abc")).Sym(), Symbol("abc"));
    EXPECT_STREQ(DataNode(Symbol("abc")).Str(), "abc");
    EXPECT_STREQ(DataNode("text").Str(), "text");
    EXPECT_STREQ(DataNode(String("owned")).LiteralStr(), "owned");

    // A text is interned on demand: the same symbol as one built from the text.
    EXPECT_EQ(DataNode("forced").ForceSym(), Symbol("forced"));
    EXPECT_EQ(DataNode(Symbol("plain")).ForceSym(), Symbol("plain"));

    DataNode func(&TestFunc);
    EXPECT_EQ(func.Func(), &TestFunc);

    DataNode array = Arr({DataNode(1)});
    EXPECT_EQ(array.Array(), ArrayOf(array));
    DataNode command = Arr({DataNode(1)}, kDataCommand);
    EXPECT_EQ(command.Command(), ArrayOf(command));
}

TEST_F(DataNodeTest, WrongKindFailsNamingNodeAndPlace) {
    struct Case {
        const char *name;
        DataNode node;
        // The second argument supplies the place for the message and may be null.
        std::function<void(const DataNode &, const DataArray *)> read;
        const char *text;
    };
    // The kind named is the one the reader needed. ForceSym and GetObj therefore ask for a String
    // when given an integer, since both work from a name. Arrays, commands and properties are
    // separate kinds, although each holds an array.
    std::vector<Case> cases = {
        {"float as int", DataNode(1.5f), [](const DataNode &n, const DataArray *a) { n.Int(a); }, "is not Int"},
        {"text as int", DataNode("x"), [](const DataNode &n, const DataArray *a) { n.LiteralInt(a); },
         "Data \"x\" is not Int"},
        {"symbol as float", DataNode(Symbol("s")), [](const DataNode &n, const DataArray *a) { n.Float(a); },
         "Data 's' is not Float"},
        {"text as symbol", DataNode("abc"), [](const DataNode &n, const DataArray *a) { n.Sym(a); },
         "Data \"abc\" is not Symbol"},
        {"int as text", DataNode(3), [](const DataNode &n, const DataArray *a) { n.Str(a); },
         "Data 3 is not String"},
        {"int forced to symbol", DataNode(3), [](const DataNode &n, const DataArray *a) { n.ForceSym(a); },
         "Data 3 is not String"},
        {"int as literal text", DataNode(4), [](const DataNode &n, const DataArray *a) { n.LiteralStr(a); },
         "Data 4 is not String"},
        {"int as func", DataNode(3), [](const DataNode &n, const DataArray *a) { n.Func(a); },
         "Data 3 is not Func"},
        {"symbol as array", DataNode(Symbol("a")), [](const DataNode &n, const DataArray *a) { n.Array(a); },
         "Data 'a' is not Array"},
        {"property as command", Arr({DataNode(Symbol("p"))}, kDataProperty),
         [](const DataNode &n, const DataArray *a) { n.Command(a); }, "Data [ 'p' ] is not Command"},
        {"array as command", Arr({DataNode(1)}), [](const DataNode &n, const DataArray *a) { n.Command(a); },
         "Data ( 1 ) is not Command"},
        {"symbol as var", DataNode(Symbol("v")), [](const DataNode &n, const DataArray *a) { n.Var(a); },
         "Data 'v' is not Var"},
        {"int as object", DataNode(3), [](const DataNode &n, const DataArray *a) { n.GetObj(a); },
         "Data 3 is not String"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string withArray = FailureText([&] { c.read(c.node, mOwner); });
        EXPECT_NE(withArray.find(std::string(c.text) + " (file test.dta, line 7)"), std::string::npos)
            << withArray;
        // The same read without an array must give the same complaint but no file or line.
        std::string alone = FailureText([&] { c.read(c.node, nullptr); });
        EXPECT_NE(alone.find(c.text), std::string::npos) << alone;
        EXPECT_EQ(alone.find("(file"), std::string::npos) << alone;
    }
}

TEST_F(DataNodeTest, GetObjByName) {
    EXPECT_EQ(DataNode((Orv::Object *)nullptr).GetObj(), nullptr);
    // The empty name means no object and is not looked up.
    EXPECT_EQ(DataNode(Symbol("")).GetObj(), nullptr);
    EXPECT_EQ(DataNode("").GetObj(), nullptr);
    // A name that matches no object is a failure, not a null result.
    EXPECT_FAILS_WITH(DataNode(Symbol("no_such_object")).GetObj(), "Could not find no_such_object");
    EXPECT_FAILS_WITH(DataNode("no_such_text").GetObj(), "Could not find no_such_text");
}

TEST_F(DataNodeTest, VariablesEvaluateToTheirOwnNode) {
    DataNode target(5);
    // The node stores the address of target, not a copy, so target has to outlive it.
    DataNode var(kDataVar, (intptr_t)&target);
    EXPECT_EQ(&var.Evaluate(), &target);
    EXPECT_EQ(var.Var(), &target);
    EXPECT_EQ(var.Int(), 5);
    // The variable picks up the new value and its new type, since each read goes to target again.
    target = DataNode(Symbol("later"));
    EXPECT_EQ(var.Sym(), Symbol("later"));
    // Literal readers do not look through the variable.
    EXPECT_FAILS_WITH(var.LiteralInt(), "is not Int");

    DataNode plain(7);
    // Any node that is not a variable evaluates to itself, and by reference, so no copy is made.
    EXPECT_EQ(&plain.Evaluate(), &plain);
}

TEST_F(DataNodeTest, Equality) {
    DataNode shared = Arr({DataNode(1)});
    struct Case {
        const char *name;
        DataNode a, b;
        bool equal;
    };
    // Integers and floats are compared as numbers, symbols and texts by their characters, and
    // arrays by identity, so two arrays that both hold 1 differ. 0.0f and -0.0f are unequal here,
    // although C++ itself calls them equal.
    std::vector<Case> cases = {
        {"same ints", DataNode(3), DataNode(3), true},
        {"different ints", DataNode(3), DataNode(4), false},
        {"negative int built from raw", DataNode(kDataInt, -1), DataNode(-1), true},
        {"symbol and text", DataNode(Symbol("a")), DataNode("a"), true},
        {"texts compared by content", DataNode("same"), DataNode("same"), true},
        {"different texts", DataNode("a"), DataNode("b"), false},
        {"different symbols", DataNode(Symbol("a")), DataNode(Symbol("b")), false},
        {"int and float of same value", DataNode(2), DataNode(2.0f), true},
        {"int and other float", DataNode(2), DataNode(2.5f), false},
        {"zero and negative zero", DataNode(0.0f), DataNode(-0.0f), false},
        {"int and symbol", DataNode(1), DataNode(Symbol("a")), false},
        {"same array", shared, shared, true},
        {"equal contents, other array", Arr({DataNode(1)}), Arr({DataNode(1)}), false},
        {"null object and empty name", DataNode((Orv::Object *)nullptr), DataNode(Symbol("")), true},
        {"null object and a name", DataNode((Orv::Object *)nullptr), DataNode("obj"), false},
        {"unhandled", DataNode(kDataUnhandled, 0), DataNode(kDataUnhandled, 0), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Each pair is tried both ways round, because the two sides may be of different kinds.
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST_F(DataNodeTest, EqualityOfUncomparableKindsFails) {
    // Comparing a text with a number fails instead of giving false: the number is read as a
    // string, and the message names it. An integer against a symbol, in the test above, is simply
    // unequal.
    EXPECT_FAILS_WITH((void)(DataNode("a") == DataNode(1)), "Data 1 is not String");
    EXPECT_FAILS_WITH((void)(DataNode(Symbol("s")) == DataNode(1.0f)), "Data 's' is not Float");
    EXPECT_FAILS_WITH((void)(DataNode((Orv::Object *)nullptr) == DataNode(1)), "Data 1 is not String");
}

TEST_F(DataNodeTest, CompatibleType) {
    struct Case {
        DataNode node;
        DataType type;
        bool ok;
    };
    // Compatibility runs one way. An integer can serve as a float but not the reverse, and a
    // symbol as a string but not the reverse. Symbols and texts both pass as objects, because an
    // object can be found by name.
    std::vector<Case> cases = {
        {DataNode(1), kDataInt, true},         {DataNode(1), kDataFloat, true},
        {DataNode(1.0f), kDataInt, false},     {DataNode(Symbol("s")), kDataString, true},
        {DataNode(Symbol("s")), kDataObject, true}, {DataNode("t"), kDataObject, true},
        {DataNode("t"), kDataSymbol, false},   {DataNode((Orv::Object *)nullptr), kDataSymbol, false},
        {Arr({}), kDataArray, true},           {Arr({}), kDataCommand, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Printed(c.node, true) + " as " + std::to_string(c.type));
        EXPECT_EQ(c.node.CompatibleType(c.type), c.ok);
    }
}

TEST_F(DataNodeTest, Printing) {
    String floatText;
    // The expected text comes from String's own float output, so the test does not depend on how
    // many digits that prints.
    floatText << 1.5f;
    // Long enough that the text goes out in several pieces, with quotes at a piece boundary.
    std::string longText = std::string(300, 'x') + "\"" + std::string(254, 'y') + "\"\"z";
    // Each inner quote turns into two characters, a backslash and q, and the whole gains an outer
    // pair: 558 characters become 558 + 3 + 2 = 563.
    std::string longQuoted = "\"" + std::string(300, 'x') + "\\q" + std::string(254, 'y') + "\\q\\qz\"";
    struct Case {
        DataNode node;
        // These point into the strings built above, which must stay alive and unchanged while the
        // cases run.
        const char *quoted;
        const char *plain;
    };
    // The quote flag acts on the printed node itself, so symbols inside an array keep their quotes
    // either way. Directives ignore the flag and put a newline on both sides. A type outside the
    // known ones prints nothing.
    std::vector<Case> cases = {
        {DataNode(-12), "-12", "-12"},
        {DataNode(1.5f), floatText.c_str(), floatText.c_str()},
        {DataNode(Symbol("sym")), "'sym'", "sym"},
        {DataNode(Symbol("")), "''", ""},
        {DataNode("say \"hi\""), "\"say \\qhi\\q\"", "say \"hi\""},
        {DataNode(""), "\"\"", ""},
        {DataNode(longText.c_str()), longQuoted.c_str(), longText.c_str()},
        {DataNode((Orv::Object *)nullptr), "<null>", "<null>"},
        {DataNode(kDataUnhandled, 0), "invalid", "invalid"},
        {SymDirective(kDataIfdef, "X"), "\n#ifdef X\n", "\n#ifdef X\n"},
        {SymDirective(kDataIfndef, "X"), "\n#ifndef X\n", "\n#ifndef X\n"},
        {SymDirective(kDataDefine, "M"), "\n#define M\n", "\n#define M\n"},
        {SymDirective(kDataInclude, "a.dta"), "\n#include a.dta\n", "\n#include a.dta\n"},
        {SymDirective(kDataMerge, "b.dta"), "\n#merge b.dta\n", "\n#merge b.dta\n"},
        {DataNode(kDataElse, 0), "\n#else\n", "\n#else\n"},
        {DataNode(kDataEndif, 0), "\n#endif\n", "\n#endif\n"},
        {DataNode(kDataAutorun, 0), "\n#autorun\n", "\n#autorun\n"},
        {Arr({DataNode(Symbol("a")), DataNode(1)}), "( 'a' 1 )", "( 'a' 1 )"},
        {Arr({DataNode(Symbol("cmd"))}, kDataCommand), "{ 'cmd' }", "{ 'cmd' }"},
        {Arr({DataNode(Symbol("prop")), DataNode(0)}, kDataProperty), "[ 'prop' 0 ]", "[ 'prop' 0 ]"},
        {DataNode((DataType)99, 0), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(Printed(c.node, true), c.quoted);
        EXPECT_EQ(Printed(c.node, false), c.plain);
    }

    // Quoting is done while printing; the text itself keeps its quotes.
    DataNode text("a\"b");
    Printed(text, true);
    EXPECT_STREQ(text.Str(), "a\"b");

    String streamed;
    // Streaming a node prints it without quotes.
    streamed << DataNode(Symbol("bare")) << DataNode("t");
    EXPECT_STREQ(streamed.c_str(), "baret");
}

TEST_F(DataNodeTest, ArrayReferencesFollowTheNodes) {
    DataArray *a = new DataArray(2);
    {
        DataNode n(a, kDataArray);
        EXPECT_EQ(a->RefCount(), 2);
        DataNode copy(n);
        EXPECT_EQ(a->RefCount(), 3);
        // Self-assignment must not lose the reference that the node already holds.
        copy = copy;
        EXPECT_EQ(a->RefCount(), 3);
        copy = DataNode(1);
        EXPECT_EQ(a->RefCount(), 2);
        // A move hands the reference over, so the count stays at 2.
        DataNode moved(std::move(n));
        EXPECT_EQ(a->RefCount(), 2);
        // The source becomes a plain integer, so destroying it releases nothing.
        EXPECT_EQ(n.Type(), kDataInt);
        n = std::move(moved);
        EXPECT_EQ(a->RefCount(), 2);
    }
    // Leaving the block destroys the one node that still held the array, and the creator's
    // reference remains.
    EXPECT_EQ(a->RefCount(), 1);
    a->Release();

    // Texts share their holder instead of copying the text.
    DataNode text("shared");
    DataNode textCopy = text;
    // Equal raw values mean that both nodes point to one holder, and its count of 2 below confirms
    // it.
    EXPECT_EQ(text.Value(), textCopy.Value());
    EXPECT_EQ(ArrayOf(text)->RefCount(), 2);
}

TEST_F(DataNodeTest, AssigningFromInsideTheOnlyHolderOfTheArray) {
    // n holds the only reference to the array whose node 0 is assigned to n.
    DataNode n = Arr({Arr({DataNode(Symbol("inner"))}), DataNode(2)});
    // Overwriting n releases the outer array, and with it the very node being copied. The inner
    // array's reference must be taken before the old one is released, or the inner array would be
    // destroyed on the way.
    n = ArrayOf(n)->Node(0);
    ASSERT_EQ(n.Type(), kDataArray);
    EXPECT_EQ(Printed(n, true), "( 'inner' )");
    // The outer array's slot is gone with it, so n holds the one remaining reference.
    EXPECT_EQ(ArrayOf(n)->RefCount(), 1);

    DataNode m = Arr({Arr({DataNode(3)})});
    // The same hazard with a move: the source lies inside the array that the assignment destroys,
    // so its value must be taken out first.
    m = std::move(ArrayOf(m)->Node(0));
    EXPECT_EQ(Printed(m, true), "( 3 )");
}

}
