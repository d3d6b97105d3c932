/*
 * Tests DataArray, the reference-counted array of DataNode values, from printing and keyed lookup
 * through sorting, editing and cloning to the sharing pointer DataArrayPtr. Arr builds an array
 * inside a node, ArrayOf borrows the raw pointer back, and Printed turns the contents into text,
 * so many cases compare one printed line with the expected one. The two fixtures keep such a node
 * as a member, and their array pointer is valid just as long as that node holds it. Failing calls
 * are matched by message, which often ends in the file and line recorded on the array, so the
 * places set in the setup code are part of the expected results.
 */
#include "math/Color.h"
#include "math/Geo.h"
#include "math/Vec.h"
#include "obj/Data.h"
#include "support/Failure.h"
#include "utl/Str.h"
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A node holding a new array of the given nodes; the node owns the only reference.
DataNode Arr(std::vector<DataNode> nodes, DataType type = kDataArray, int line = 0) {
    // A new array starts with one reference, which belongs to this function until the end.
    DataArray *a = new DataArray((int)nodes.size());
    for (size_t i = 0; i < nodes.size(); i++) a->Node((int)i) = nodes[i];
    if (line) a->SetFileLine("cfg.dta", line);
    DataNode n(a, type);
    // The node took a second reference, so dropping the creator's brings the count from 2 to 1.
    // Without this the array would outlive every node that holds it.
    a->Release();
    return n;
}

// A bare cast with no type check, so it serves commands and properties too. The caller must pass a
// node that holds an array and must keep a node holding it alive, because the pointer takes no
// reference.
DataArray *ArrayOf(const DataNode &n) { return (DataArray *)n.Value(); }

// DataNode("a") would make a text, which prints in double quotes; going through Symbol makes a
// symbol, which prints in single quotes.
DataNode S(const char *s) { return DataNode(Symbol(s)); }

// Compact is the default here so that an array of plain values, or one with texts at its top
// level, can be compared as a single line. The characters are copied into the result before the
// local String is destroyed.
std::string Printed(const DataArray *a, DataType type = kDataArray, bool compact = true) {
    String s;
    a->Print(s, type, compact);
    return s.c_str();
}

TEST(DataArrayTest, PrintsShortAndLongForms) {
    struct Case {
        const char *name;
        DataNode array;
        DataType type;
        bool compact;
        const char *text;
    };
    // An array with a nested array or a text in it takes the long form, one node per line with an
    // indent of three spaces. The compact flag changes the outermost array alone: in "compact top
    // only" the middle array still breaks into lines. A long form ends in its own newline, which
    // is why "nested long forms" has an empty line after the inner closing bracket.
    std::vector<Case> cases = {
        {"plain values", Arr({S("a"), DataNode(1)}), kDataArray, false, "( 'a' 1 )"},
        {"empty", Arr({}), kDataArray, false, "( )"},
        {"nested array", Arr({S("a"), Arr({S("b")})}), kDataArray, false, "(\n   'a'\n   ( 'b' )\n)\n"},
        {"text", Arr({S("a"), DataNode("t")}), kDataArray, false, "(\n   'a'\n   \"t\"\n)\n"},
        {"compact top only", Arr({S("a"), Arr({S("b"), Arr({S("c")})})}), kDataArray, true,
         "( 'a' (\n   'b'\n   ( 'c' )\n)\n )"},
        {"nested long forms", Arr({S("a"), Arr({S("b"), Arr({S("c")})})}), kDataArray, false,
         "(\n   'a'\n   (\n      'b'\n      ( 'c' )\n   )\n\n)\n"},
        {"command", Arr({S("print"), DataNode("x")}), kDataCommand, false, "{\n   'print'\n   \"x\"\n}\n"},
        {"property", Arr({S("p"), DataNode(2)}), kDataProperty, false, "[ 'p' 2 ]"},
        {"property inside", Arr({S("set"), Arr({S("p")}, kDataProperty)}), kDataCommand, true,
         "{ 'set' [ 'p' ] }"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Printed(ArrayOf(c.array), c.type, c.compact), c.text);
    }

    DataNode a = Arr({S("a"), Arr({S("b")})});
    String streamed;
    // Streaming uses the long form. The casts choose the overload for array pointers, which
    // accepts null and writes a marker for it.
    streamed << (const DataArray *)ArrayOf(a) << " " << (const DataArray *)nullptr;
    EXPECT_STREQ(streamed.c_str(), "(\n   'a'\n   ( 'b' )\n)\n <null>");
}

class DataArrayNodesTest : public testing::Test {
protected:
    void SetUp() override {
        // One integer, one symbol and one text, so each typed reader below finds a node of the
        // wrong kind.
        mHolder = Arr({DataNode(1), S("x"), DataNode("t")});
        mArray = ArrayOf(mHolder);
        mArray->SetFileLine("test.dta", 12);
    }
    // Owns the array; mArray is a borrowed pointer into it and takes no reference.
    DataNode mHolder;
    DataArray *mArray;
};

TEST_F(DataArrayNodesTest, IndexOutsideFailsWithPlace) {
    const DataArray *constArray = mArray;
    // The array has three nodes, so -1 and 3 are the nearest indexes outside the range 0 to 2.
    for (int i : {-1, 3, 100}) {
        SCOPED_TRACE(i);
        std::string text = "Array doesn't have node " + std::to_string(i) + " (file test.dta, line 12)";
        EXPECT_FAILS_WITH(mArray->Node(i), text);
        EXPECT_FAILS_WITH(constArray->Node(i), text);
        EXPECT_FAILS_WITH(mArray->Int(i), text);
    }
    EXPECT_EQ(mArray->Type(1), kDataSymbol);
    // The index is fine but the kind is not, so the message shows the node's printed value instead
    // of the index, followed by the same place.
    EXPECT_FAILS_WITH(mArray->Int(1), "Data 'x' is not Int (file test.dta, line 12)");
    EXPECT_FAILS_WITH(mArray->Sym(2), "Data \"t\" is not Symbol (file test.dta, line 12)");
    // Sym refuses a text, while ForceSym turns it into the symbol with the same spelling.
    EXPECT_EQ(mArray->ForceSym(2), Symbol("t"));
    EXPECT_FAILS_WITH(mArray->Array(0), "Data 1 is not Array (file test.dta, line 12)");
}

TEST_F(DataArrayNodesTest, LinesAreClamped) {
    struct Case {
        int line, recorded;
    };
    // The largest line kept is 32767. A line of 32768 is recorded as 32767 rather than wrapping
    // round, and the file name is stored as usual.
    for (Case c : {Case{5, 5}, Case{32767, 32767}, Case{32768, 32767}, Case{100000, 32767}}) {
        mArray->SetFileLine("f.dta", c.line);
        EXPECT_EQ(mArray->Line(), c.recorded);
        EXPECT_EQ(mArray->File(), Symbol("f.dta"));
    }
}

TEST(DataArrayTest, NewArraysAreIntegerZerosBuiltInCode) {
    DataArray *a = new DataArray(3);
    EXPECT_EQ(a->Size(), 3);
    EXPECT_EQ(Printed(a), "( 0 0 0 )");
    EXPECT_TRUE(a->File().Null());
    EXPECT_EQ(a->Line(), 0);
    EXPECT_EQ(a->NumSorted(), 0);
    // The single reference belongs to whoever called new, and the Release below gives it up and
    // destroys the array.
    EXPECT_EQ(a->RefCount(), 1);
    a->Release();

    DataArray *empty = new DataArray(0);
    // An array without nodes has no storage block, so its text pointer is null.
    EXPECT_EQ(empty->Text(), nullptr);
    empty->Release();
}

// The configuration most lookups below read, with each child on its own line.
class DataConfigTest : public testing::Test {
protected:
    void SetUp() override {
        int line = 5;
        std::vector<DataNode> kids = {
            Arr({S("alpha"), DataNode("first")}, kDataArray, line++),
            Arr({S("name"), S("hello")}, kDataArray, line++),
            Arr({S("count"), DataNode(3)}, kDataArray, line++),
            Arr({S("scale"), DataNode(2)}, kDataArray, line++),
            Arr({S("ratio"), DataNode(0.5f)}, kDataArray, line++),
            Arr({S("on"), DataNode(1)}, kDataArray, line++),
            Arr({S("off"), DataNode(0)}, kDataArray, line++),
            Arr({S("neg"), DataNode(-1)}, kDataArray, line++),
            Arr({S("pos"), DataNode(1), DataNode(2), DataNode(3.5f)}, kDataArray, line++),
            Arr({S("plane"), DataNode(1), DataNode(0), DataNode(0), DataNode(-2)}, kDataArray, line++),
            Arr({S("color"), DataNode(1), DataNode(0.5f), DataNode(0)}, kDataArray, line++),
            Arr({S("tint"), DataNode(1), DataNode(0.5f), DataNode(0), DataNode(0.25f)}, kDataArray, line++),
            Arr({S("badcolor"), DataNode(1), S("x"), DataNode(0)}, kDataArray, line++),
            Arr({DataNode(7), S("seven")}, kDataArray, line++),
            Arr({DataNode(-1), S("minus")}, kDataArray, line++),
            Arr({S("hidden"), DataNode(1)}, kDataCommand, line++),
            Arr({S("empty_first")}, kDataArray, line++),
            Arr({}, kDataArray, line++),
            Arr({S("outer"), Arr({S("inner"), Arr({S("leaf"), DataNode(9)}, kDataArray, 50)}, kDataArray, 40)},
                kDataArray, line++),
            DataNode(Symbol("loose")),
        };
        mHolder = Arr(kids, kDataArray, 4);
        mCfg = ArrayOf(mHolder);
    }
    DataNode mHolder;
    DataArray *mCfg;
};

TEST_F(DataConfigTest, FindArrayScansChildArrays) {
    struct Case {
        DataNode key;
        const char *found;  // node 1 of the array found, or null
    };
    // A key matches node 0 of a child that is a plain array, and it may be a symbol or an integer.
    // The bare symbol "loose" is no array and is passed over, as is the empty child, which has no
    // node 0 to compare.
    std::vector<Case> cases = {
        {S("name"), "hello"}, {DataNode(7), "seven"}, {DataNode(-1), "minus"}, {S("outer"), "inner"},
        {S("hidden"), nullptr},  // commands are not searched
        {S("loose"), nullptr},   {S("missing"), nullptr}, {DataNode(8), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.Type() == kDataInt ? std::to_string(c.key.Int()) : c.key.Str());
        // Integer and symbol keys go through separate overloads. Passing false makes a missing key
        // give null instead of a failure.
        DataArray *a = c.key.Type() == kDataInt ? mCfg->FindArray(c.key.Int(), false)
                                                : mCfg->FindArray(c.key.Sym(), false);
        if (!c.found) {
            EXPECT_EQ(a, nullptr);
        } else {
            ASSERT_NE(a, nullptr);
            // Node 1 of "outer" is itself an array, so its own first name, "inner", is compared;
            // the other children hold a symbol there.
            EXPECT_STREQ(a->Node(1).Type() == kDataArray ? a->Array(1)->Str(0) : a->Str(1), c.found);
        }
    }
    // A child with a key and no value still counts as found.
    EXPECT_NE(mCfg->FindArray("empty_first", false), nullptr);
}

TEST_F(DataConfigTest, FindArrayFailures) {
    EXPECT_FAILS_WITH(mCfg->FindArray(Symbol("missing")), "Couldn't find 'missing' in array (file cfg.dta, line 4)");
    EXPECT_FAILS_WITH(mCfg->FindArray(8), "Couldn't find 8 in array (file cfg.dta, line 4)");
    EXPECT_FAILS_WITH(mCfg->FindArray("hidden"), "Couldn't find 'hidden' in array (file cfg.dta, line 4)");

    // Paths: each level reports the array it searched.
    EXPECT_EQ(mCfg->FindArray(Symbol("outer"), Symbol("inner"))->Line(), 40);
    // The last key of a path may also be a plain C string.
    EXPECT_EQ(mCfg->FindArray(Symbol("outer"), "inner")->Line(), 40);
    EXPECT_EQ(mCfg->FindArray(Symbol("outer"), Symbol("inner"), Symbol("leaf"))->Int(1), 9);
    EXPECT_FAILS_WITH(mCfg->FindArray(Symbol("outer"), Symbol("nope")),
                      "Couldn't find 'nope' in array (file cfg.dta, line 23)");
    EXPECT_FAILS_WITH(mCfg->FindArray(Symbol("outer"), Symbol("inner"), Symbol("nope")),
                      "Couldn't find 'nope' in array (file cfg.dta, line 40)");
    EXPECT_FAILS_WITH(mCfg->FindArray(Symbol("nope"), Symbol("inner")),
                      "Couldn't find 'nope' in array (file cfg.dta, line 4)");
}

TEST_F(DataConfigTest, FindDataReadsTheValueAfterTheKey) {
    const char *text = nullptr;
    EXPECT_TRUE(mCfg->FindData("alpha", text));
    EXPECT_STREQ(text, "first");
    // A C string can be read from a symbol as well as from a text.
    EXPECT_TRUE(mCfg->FindData("name", text));
    EXPECT_STREQ(text, "hello");
    Symbol sym;
    EXPECT_TRUE(mCfg->FindData("name", sym));
    EXPECT_EQ(sym, Symbol("hello"));
    String str;
    EXPECT_TRUE(mCfg->FindData("alpha", str));
    EXPECT_STREQ(str.c_str(), "first");
    int i = 0;
    EXPECT_TRUE(mCfg->FindData("count", i));
    EXPECT_EQ(i, 3);
    float f = 0;
    // The configuration holds the integer 2, and reading it as a float converts it.
    EXPECT_TRUE(mCfg->FindData("scale", f));
    EXPECT_EQ(f, 2.0f);
    EXPECT_TRUE(mCfg->FindData("ratio", f));
    EXPECT_EQ(f, 0.5f);

    struct BoolCase {
        const char *key;
        bool value;
    };
    // An integer reads as true when it is above zero: -1 gives false, unlike a C++ conversion to
    // bool.
    for (BoolCase c : {BoolCase{"on", true}, BoolCase{"off", false}, BoolCase{"neg", false}}) {
        // Starting from the opposite value shows that the call really wrote to b.
        bool b = !c.value;
        EXPECT_TRUE(mCfg->FindData(c.key, b));
        EXPECT_EQ(b, c.value) << c.key;
    }

    Vector2 v2;
    // "pos" has three numbers. A Vector2 takes the first two and ignores the third, and the
    // Vector3 below takes all of them.
    EXPECT_TRUE(mCfg->FindData("pos", v2));
    EXPECT_EQ(v2.x, 1.0f);
    EXPECT_EQ(v2.y, 2.0f);
    Vector3 v3;
    EXPECT_TRUE(mCfg->FindData("pos", v3));
    EXPECT_EQ(v3.x, 1.0f);
    EXPECT_EQ(v3.y, 2.0f);
    EXPECT_EQ(v3.z, 3.5f);
    Plane plane;
    EXPECT_TRUE(mCfg->FindData("plane", plane));
    EXPECT_EQ(plane, Plane(1, 0, 0, -2));

    struct ColorCase {
        const char *key;
        Orv::Color color;
    };
    // Three numbers leave alpha at 1, and a fourth number supplies it, here 0.25. The 9s put in
    // beforehand would show up in any channel that was not written.
    for (ColorCase c : {ColorCase{"color", Orv::Color(1, 0.5f, 0, 1)}, ColorCase{"tint", Orv::Color(1, 0.5f, 0, 0.25f)}}) {
        Orv::Color color(9, 9, 9, 9);
        EXPECT_TRUE(mCfg->FindData(c.key, color));
        EXPECT_EQ(color, c.color) << c.key;
    }
}

TEST_F(DataConfigTest, FindDataMissingOrWrong) {
    int i = 42;
    // An optional key that is missing returns false and leaves the output alone, so a caller can
    // put a default in it first.
    EXPECT_FALSE(mCfg->FindData("missing", i, false));
    EXPECT_EQ(i, 42);
    Orv::Color color(9, 9, 9, 9);
    EXPECT_FALSE(mCfg->FindData("missing", color, false));
    EXPECT_EQ(color, Orv::Color(9, 9, 9, 9));
    EXPECT_FAILS_WITH(mCfg->FindData("missing", i), "Couldn't find 'missing' in array (file cfg.dta, line 4)");

    EXPECT_FAILS_WITH(mCfg->FindData("name", i), "Data 'hello' is not Int (file cfg.dta, line 6)");
    EXPECT_FAILS_WITH(mCfg->FindData("ratio", i), "is not Int (file cfg.dta, line 9)");
    // The child holds its key alone, so reading node 1 fails as a bad index.
    EXPECT_FAILS_WITH(mCfg->FindData("empty_first", i), "Array doesn't have node 1 (file cfg.dta, line 21)");
    // A bad channel leaves the colour as it was.
    EXPECT_FAILS_WITH(mCfg->FindData("badcolor", color), "Data 'x' is not Float (file cfg.dta, line 17)");
    // The first channel, 1, was readable, yet it was not stored either: the output changes when
    // all channels have been read, or not at all.
    EXPECT_EQ(color, Orv::Color(9, 9, 9, 9));
}

// An array of `count` arrays keyed by distinct symbols, in an order unrelated to their addresses,
// with a few other nodes mixed in.
DataNode KeyedArrays(int count, std::vector<Symbol> &keys) {
    std::vector<DataNode> nodes;
    for (int i = 0; i < count; i++) {
        // 1009 is prime and does not divide 7919, so the numbers stay distinct for any count up to
        // 1009. They jump about: i = 0, 1, 2 gives key_0, key_856, key_703.
        Symbol key(("key_" + std::to_string((i * 7919) % 1009)).c_str());
        keys.push_back(key);
        // Node 1 records the position in keys, so a lookup of keys[i] must return an array whose
        // value is i.
        nodes.push_back(Arr({DataNode(key), DataNode(i)}));
        // Adds a plain integer after children 2, 7, 12 and so on. With the leading symbol, a count
        // of 17 gives 17 + 3 + 1 = 21 nodes.
        if (i % 5 == 2) nodes.push_back(DataNode(i));
    }
    nodes.insert(nodes.begin(), S("head"));
    return Arr(nodes);
}

TEST(DataArraySortTest, BinarySearchFindsEveryKey) {
    for (int count : {1, 2, 3, 4, 17, 64}) {
        SCOPED_TRACE(count);
        std::vector<Symbol> keys;
        DataNode holder = KeyedArrays(count, keys);
        DataArray *a = ArrayOf(holder);
        int size = a->Size();
        // Sorting moves the keyed arrays to the front and the other nodes behind them; none is
        // dropped. NumSorted is then the length of that front run.
        a->Sort();
        EXPECT_EQ(a->Size(), size);
        ASSERT_EQ(a->NumSorted(), count);
        for (int i = 0; i < count; i++) {
            ASSERT_EQ(a->Type(i), kDataArray);
            if (i > 0) {
                // Order goes by the raw value of the key node, which for a symbol is an address,
                // not by spelling. Strictly less also shows that no array appears twice.
                EXPECT_LT(a->Array(i - 1)->Node(0).Value(), a->Array(i)->Node(0).Value());
            }
        }
        for (int i = count; i < size; i++) EXPECT_NE(a->Type(i), kDataArray);
        // Every key, which includes those that sorted first and last.
        for (int i = 0; i < count; i++) {
            DataArray *found = a->FindArray(keys[i], false);
            ASSERT_NE(found, nullptr) << keys[i].Str();
            // Checks that the array returned is the right one, not merely that something was
            // found.
            EXPECT_EQ(found->Int(1), i);
        }
        EXPECT_EQ(a->FindArray(a->Array(0)->Sym(0), false), a->Array(0));
        EXPECT_EQ(a->FindArray(a->Array(count - 1)->Sym(0), false), a->Array(count - 1));
        EXPECT_EQ(a->FindArray(Symbol("not_a_key"), false), nullptr);
        EXPECT_EQ(a->FindArray(Symbol(""), false), nullptr);
    }
}

TEST(DataArraySortTest, EditsKeepLookupsRight) {
    std::vector<Symbol> keys;
    DataNode holder = KeyedArrays(10, keys);
    DataArray *a = ArrayOf(holder);
    a->Sort();
    a->Insert(0, Arr({S("added"), DataNode(99)}));
    EXPECT_EQ(a->FindArray("added")->Int(1), 99);
    // The array inserted at 0 pushed the run up by one, so index 1 now holds the key that had
    // sorted first.
    Symbol removed = a->Array(1)->Sym(0);
    a->Remove(1);
    for (Symbol key : keys) EXPECT_EQ(a->FindArray(key, false) != nullptr, key != removed) << key.Str();
    // Cuts the array down to fewer nodes than had been sorted, after which no sorted run may be
    // claimed.
    a->Resize(3);
    EXPECT_EQ(a->NumSorted(), 0);

    // A sorted run overwritten through Node() still answers every key left in it.
    keys.clear();
    DataNode other = KeyedArrays(9, keys);
    DataArray *b = ArrayOf(other);
    b->Sort();
    Symbol lost = b->Array(4)->Sym(0);
    // Node() hands out a plain reference, so the array cannot notice this write. Index 4 is the
    // middle of the nine sorted arrays, where a search by halving would begin, and it now holds a
    // number with no key.
    b->Node(4) = DataNode(5);
    for (Symbol key : keys) EXPECT_EQ(b->FindArray(key, false) != nullptr, key != lost) << key.Str();
}

TEST(DataArraySortTest, ArraysAddedAfterTheSortedRunAreFound) {
    struct Case {
        const char *name;
        std::function<void(DataArray *)> edit;
        bool stillSorted;
    };
    // A lookup that trusted the sorted run would miss an array placed behind it. Such an insert
    // therefore drops the sorted state, while a plain value can be added without harm because
    // lookups never return one.
    const Case cases[] = {
        {"insert at the run's end", [](DataArray *a) { a->Insert(a->NumSorted(), Arr({S("added"), DataNode(99)})); },
         false},
        {"insert at the end", [](DataArray *a) { a->Insert(a->Size(), Arr({S("added"), DataNode(99)})); }, false},
        {"insert nodes at the end",
         [](DataArray *a) {
             DataNode more = Arr({DataNode(1), Arr({S("added"), DataNode(99)})});
             a->InsertNodes(a->Size(), ArrayOf(more));
         },
         false},
        {"plain value at the end", [](DataArray *a) { a->Insert(a->Size(), DataNode(5)); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Symbol> keys;
        DataNode holder = KeyedArrays(10, keys);
        DataArray *a = ArrayOf(holder);
        a->Sort();
        c.edit(a);
        // NumSorted of 0 means that nothing is treated as sorted.
        EXPECT_EQ(a->NumSorted() != 0, c.stillSorted);
        for (Symbol key : keys) EXPECT_NE(a->FindArray(key, false), nullptr) << key.Str();
        if (!c.stillSorted) {
            DataArray *added = a->FindArray("added", false);
            ASSERT_NE(added, nullptr);
            EXPECT_EQ(added->Int(1), 99);
        }
    }
}

TEST(DataArraySortTest, ArraysWithoutKeysAreRefused) {
    // An empty array has no node 0 to sort by. A text is refused too, unlike the numbers and
    // symbols that Sort moves behind the run.
    for (DataNode bad : {Arr({}), DataNode("text")}) {
        DataNode holder = Arr({Arr({S("b")}), bad, Arr({S("a")})});
        DataArray *a = ArrayOf(holder);
        std::string before = Printed(a);
        EXPECT_FAILS_WITH(a->Sort(), "Can't sort node 1");
        // The refusal comes before any node is moved: "b" is still ahead of the bad node and "a"
        // behind it.
        EXPECT_EQ(Printed(a), before);
        EXPECT_EQ(a->NumSorted(), 0);
    }
}

TEST(DataArrayEditTest, ResizeInsertRemove) {
    // The lambdas below capture these two by reference, so they must outlive the case list.
    DataNode extra = Arr({DataNode(7), DataNode(8)});
    DataNode none = Arr({});
    struct Case {
        const char *name;
        std::function<void(DataArray *)> edit;
        const char *result;
    };
    // Every edit starts from ( 1 2 3 2 ). Growing fills with integer zeros, and an insert index
    // equal to the size appends. Remove with an int takes an index, while Remove with a DataNode
    // takes a value and drops the last match: removing 2 leaves ( 1 2 3 ). The "own node" and
    // "itself" cases pass a reference into the array being edited, so the value must survive the
    // move of its storage.
    std::vector<Case> cases = {
        {"grow", [](DataArray *a) { a->Resize(6); }, "( 1 2 3 2 0 0 )"},
        {"shrink", [](DataArray *a) { a->Resize(2); }, "( 1 2 )"},
        {"same size", [](DataArray *a) { a->Resize(4); }, "( 1 2 3 2 )"},
        {"to nothing", [](DataArray *a) { a->Resize(0); }, "( )"},
        {"insert first", [](DataArray *a) { a->Insert(0, DataNode(9)); }, "( 9 1 2 3 2 )"},
        {"insert inside", [](DataArray *a) { a->Insert(1, DataNode(9)); }, "( 1 9 2 3 2 )"},
        {"insert at end", [](DataArray *a) { a->Insert(4, DataNode(9)); }, "( 1 2 3 2 9 )"},
        {"insert own node", [](DataArray *a) { a->Insert(0, a->Node(2)); }, "( 3 1 2 3 2 )"},
        {"insert nodes", [&](DataArray *a) { a->InsertNodes(1, ArrayOf(extra)); }, "( 1 7 8 2 3 2 )"},
        {"insert nodes at end", [&](DataArray *a) { a->InsertNodes(4, ArrayOf(extra)); }, "( 1 2 3 2 7 8 )"},
        {"insert no nodes", [&](DataArray *a) { a->InsertNodes(2, ArrayOf(none)); }, "( 1 2 3 2 )"},
        {"insert itself", [](DataArray *a) { a->InsertNodes(0, a); }, "( 1 2 3 2 1 2 3 2 )"},
        {"remove first", [](DataArray *a) { a->Remove(0); }, "( 2 3 2 )"},
        {"remove last", [](DataArray *a) { a->Remove(3); }, "( 1 2 3 )"},
        {"remove last equal value", [](DataArray *a) { a->Remove(DataNode(2)); }, "( 1 2 3 )"},
        {"remove absent value", [](DataArray *a) { a->Remove(DataNode(5)); }, "( 1 2 3 2 )"},
        {"remove by own node", [](DataArray *a) { a->Remove(a->Node(0)); }, "( 2 3 2 )"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh array for each case, so that no edit carries over to the next.
        DataNode holder = Arr({DataNode(1), DataNode(2), DataNode(3), DataNode(2)});
        c.edit(ArrayOf(holder));
        EXPECT_EQ(Printed(ArrayOf(holder)), c.result);
    }
}

TEST(DataArrayEditTest, RemovingEverythingLeavesNoBlock) {
    DataNode holder = Arr({DataNode(5)});
    DataArray *a = ArrayOf(holder);
    // Removing the last node must free the storage as well; shrinking to zero below has to end in
    // the same state.
    a->Remove(0);
    EXPECT_EQ(a->Size(), 0);
    EXPECT_EQ(a->Text(), nullptr);
    a->Resize(2);
    a->Resize(0);
    EXPECT_EQ(a->Text(), nullptr);
}

TEST(DataArrayEditTest, RemoveComparesValuesNotKinds) {
    Symbol s("sym");
    DataNode holder = Arr({S("sym"), DataNode(1)});
    // This node has another type but the same raw value, the address of the interned text. Remove
    // matches on that value and so takes out the symbol.
    ArrayOf(holder)->Remove(DataNode(kDataVar, (intptr_t)s.Str()));
    EXPECT_EQ(Printed(ArrayOf(holder)), "( 1 )");
}

TEST(DataArrayEditTest, DroppedNodesReleaseTheirArrays) {
    DataNode inner = Arr({DataNode(1)});
    DataArray *in = ArrayOf(inner);
    DataNode holder = Arr({inner, inner, DataNode(0)});
    // One reference is held by inner and one by each of the two slots.
    EXPECT_EQ(in->RefCount(), 3);
    ArrayOf(holder)->Remove(0);
    EXPECT_EQ(in->RefCount(), 2);
    ArrayOf(holder)->Insert(0, inner);
    EXPECT_EQ(in->RefCount(), 3);
    // The array is now inner, inner, 0. Keeping one node drops the second slot's reference, and
    // emptying holder afterwards drops the first.
    ArrayOf(holder)->Resize(1);
    EXPECT_EQ(in->RefCount(), 2);
    holder = DataNode();
    EXPECT_EQ(in->RefCount(), 1);
}

TEST(DataArrayEditTest, BadEditsFailAndChangeNothing) {
    struct Case {
        const char *name;
        std::function<void(DataArray *)> edit;
        const char *text;
    };
    // With three nodes, inserting is allowed at 0 to 3 and removing at 0 to 2, so 4 and 3 are the
    // first bad indexes.
    std::vector<Case> cases = {
        {"insert before start", [](DataArray *a) { a->Insert(-1, DataNode(9)); }, "Array doesn't have node -1"},
        {"insert past end", [](DataArray *a) { a->Insert(4, DataNode(9)); }, "Array doesn't have node 4"},
        {"insert nodes past end", [](DataArray *a) { a->InsertNodes(5, a); }, "Array doesn't have node 5"},
        {"remove past end", [](DataArray *a) { a->Remove(3); }, ""},
        {"remove before start", [](DataArray *a) { a->Remove(-1); }, ""},
        {"negative size", [](DataArray *a) { a->Resize(-1); }, "Array can't hold -1 nodes (file e.dta, line 3)"},
        {"too large", [](DataArray *a) { a->Resize(DataArray::kMaxSize + 1); },
         "Array can't hold 32768 nodes (file e.dta, line 3)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DataNode holder = Arr({DataNode(1), DataNode(2), DataNode(3)});
        // The size failures quote this place.
        ArrayOf(holder)->SetFileLine("e.dta", 3);
        std::string text = FailureText([&] { c.edit(ArrayOf(holder)); });
        EXPECT_NE(text, "");
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // A failed edit must leave the contents as they were, so the checks have to come before
        // any node is touched.
        EXPECT_EQ(Printed(ArrayOf(holder)), "( 1 2 3 )");
    }
}

TEST(DataArrayEditTest, SizeNeverPassesTheLimit) {
    EXPECT_FAILS_WITH(new DataArray(DataArray::kMaxSize + 1), "Array can't hold 32768 nodes");
    EXPECT_FAILS_WITH(new DataArray(-2), "Array can't hold -2 nodes");

    DataArray *full = new DataArray(DataArray::kMaxSize);
    // Marks the last node, which an insert at 0 would shift if it began moving nodes before
    // checking the size.
    full->Node(DataArray::kMaxSize - 1) = DataNode(5);
    DataNode two = Arr({DataNode(1), DataNode(2)});
    EXPECT_FAILS_WITH(full->Insert(0, DataNode(1)), "Array can't hold 32768 nodes");
    // The message gives the size that was asked for: 32767 + 2 = 32769.
    EXPECT_FAILS_WITH(full->InsertNodes(0, ArrayOf(two)), "Array can't hold 32769 nodes");
    EXPECT_EQ(full->Size(), DataArray::kMaxSize);
    EXPECT_EQ(full->Int(DataArray::kMaxSize - 1), 5);
    full->Release();
}

TEST(DataArrayCloneTest, DeepCloneCopiesOnlyPlainArrays) {
    DataNode holder = Arr({S("a"), Arr({S("b")}), Arr({S("c")}, kDataCommand), Arr({S("p")}, kDataProperty),
                           DataNode("text")},
                          kDataArray, 8);
    DataArray *a = ArrayOf(holder);
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep);
        DataArray *clone = a->Clone(deep);
        EXPECT_EQ(Printed(clone), Printed(a));
        EXPECT_TRUE(clone->File().Null());
        EXPECT_EQ(clone->Line(), 0);
        EXPECT_EQ(clone->NumSorted(), 0);
        for (int i = 0; i < a->Size(); i++) {
            bool copied = deep && a->Type(i) == kDataArray;
            // The raw value of these children is a pointer, so a different value means a separate
            // copy. Commands, properties and texts stay shared even in a deep clone.
            EXPECT_EQ(clone->Node(i).Value() != a->Node(i).Value(), copied) << i;
            EXPECT_EQ(clone->Type(i), a->Type(i));
        }
        clone->Release();
    }

    DataNode keyed = Arr({Arr({S("k")}), Arr({S("j")})});
    ArrayOf(keyed)->Sort();
    DataArray *unsorted = ArrayOf(keyed)->Clone(true);
    EXPECT_EQ(unsorted->NumSorted(), 0);
    unsorted->Release();

    // A deep clone is independent of the original all the way down.
    DataNode nested = Arr({S("a"), Arr({S("b"), Arr({DataNode(1)})})});
    DataArray *clone = ArrayOf(nested)->Clone(true);
    // Changes the innermost array through the clone; the original must still read 1 there.
    clone->Array(1)->Array(1)->Node(0) = DataNode(2);
    EXPECT_EQ(ArrayOf(nested)->Array(1)->Array(1)->Int(0), 1);
    clone->Release();
}

TEST(DataArrayRefTest, ManyReferencesKeepTheArrayAlive) {
    DataArray *a = new DataArray(1);
    a->Node(0) = DataNode("payload");
    {
        // The count has to go well past 32767. The vector copies the node 40000 times and the
        // temporary is gone afterwards, so with the creator's reference the total is 40001.
        std::vector<DataNode> holders(40000, DataNode(a, kDataArray));
        EXPECT_EQ(a->RefCount(), 40001);
        holders.resize(1);
        EXPECT_EQ(a->RefCount(), 2);
    }
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_STREQ(a->Str(0), "payload");
    a->Release();
}

TEST(DataArrayRefTest, DestroyingReleasesChildren) {
    DataNode inner = Arr({DataNode(1)});
    DataArray *outer = new DataArray(2);
    outer->Node(0) = inner;
    outer->Node(1) = inner;
    EXPECT_EQ(ArrayOf(inner)->RefCount(), 3);
    // Destroying the outer array destroys its two nodes, and each gives back its reference to
    // inner.
    outer->Release();
    EXPECT_EQ(ArrayOf(inner)->RefCount(), 1);
}

TEST(DataArrayPtrTest, FillsInOrderAndShares) {
    DataArrayPtr one(S("a"));
    EXPECT_EQ(Printed(one.Ptr()), "( 'a' )");
    DataArrayPtr five(S("a"), DataNode(1), DataNode(2.0f), DataNode("t"), S("e"));
    EXPECT_EQ(five->Size(), 5);
    EXPECT_EQ(five->Sym(4), Symbol("e"));
    // Node() writes into the array itself, so anything sharing it sees the change.
    five.Node(1) = DataNode(10);
    EXPECT_EQ(five->Int(1), 10);

    // A default pointer holds a real array of size 0, not null.
    DataArrayPtr empty;
    EXPECT_EQ(empty->Size(), 0);

    DataArrayPtr copy(five);
    EXPECT_EQ(copy.Ptr(), five.Ptr());
    EXPECT_EQ(five->RefCount(), 2);
    // Assignment gives up the reference to five's array and takes one on one's array.
    copy = one;
    EXPECT_EQ(five->RefCount(), 1);
    EXPECT_EQ(one->RefCount(), 2);
    // Self-assignment must leave the count as it was.
    copy = copy;
    EXPECT_EQ(one->RefCount(), 2);

    DataArray *owned = new DataArray(1);
    {
        // Wrapping a raw pointer adds a reference rather than taking over the creator's, so the
        // explicit Release at the end is still needed.
        DataArrayPtr held(owned);
        EXPECT_EQ(owned->RefCount(), 2);
    }
    EXPECT_EQ(owned->RefCount(), 1);
    owned->Release();
}

}
