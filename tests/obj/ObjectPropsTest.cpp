// Properties by path: class fields, stored type-property values and type defaults, and the
// objects that values hold.
#include "ObjectTestSupport.h"

using Orv::Object;
using ObjectPropsTest = ObjectTest;

TEST_F(ObjectPropsTest, TypePropertiesReadDefaultsAndStoreValues) {
    Object *o = Make<Object>("o");
    o->SetType("speedy");
    struct Case {
        const char *script;
        std::string printed;
    } cases[] = {
        {"{o get speed}", "3.50"},
        {"{o get answer}", "42"},           // a default command runs on each read
        {"{o get (colors 2)}", "3"},
        {"{o size (colors)}", "3"},
        {"{o set speed 7}", "0"},
        {"{o get speed}", "7"},
        {"{o set (colors 2) 30}", "0"},     // copies the default array first
        {"{o get (colors 2)}", "30"},
        {"{o get (colors 0)}", "1"},
        {"{o insert (colors 0) 10}", "0"},
        {"{o get (colors 0)}", "10"},
        {"{o size (colors)}", "4"},
        {"{o remove (colors 3)}", "0"},
        {"{o size (colors)}", "3"},
        {"{o get_array colors}", "( 10 1 2 )"},
        {"{o set answer 5}", "0"},          // a stored value hides the command
        {"{o get answer}", "5"},
        {"{o set undeclared 1}", "0"},      // stored whether declared or not
        {"{o get undeclared}", "1"},
    };
    for (const Case &c : cases) EXPECT_EQ(Printed(Run(c.script)), c.printed) << c.script;

    // The definition itself never changes: another object still reads the defaults.
    Object *p = Make<Object>("p");
    p->SetType("speedy");
    EXPECT_EQ(Printed(Run("{p get_array colors}")), "( 1 2 3 )");
    EXPECT_FLOAT_EQ(p->Property("speed")->Float(), 3.5f);
}

TEST_F(ObjectPropsTest, PropertyFailures) {
    Object *o = Make<Object>("o");
    o->SetType("speedy");
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Run("{o get (speed 0)}"), "Property ( 'speed' 0 ) not found");
    EXPECT_FAILS_WITH(o->Property("nothing", true), "Couldn't find 'nothing' in array");
    Object untyped;
    EXPECT_FAILS_WITH(untyped.Property("nothing", true), "Property ( 'nothing' ) not found");
    EXPECT_FAILS_WITH(untyped.PropertySize(Array("(nothing)")), "Property nothing not found");
    EXPECT_FAILS_WITH(o->HandleProperty(Array("(nothing)"), Array("(a b)"), true), "Property ( 'nothing' ) not found");
    {
        CaptureDebug debug;
        EXPECT_EQ(o->Property("pair")->Int(), 1);
        EXPECT_NE(debug.Text().find("Property ( 'pair' ) specifies multiple values. Did you forget to use an array?"),
                  std::string::npos)
            << debug.Text();
    }
#endif
    EXPECT_EQ(o->Property("nothing", false), nullptr);
    EXPECT_EQ(o->HandleProperty(Array("(nothing)"), Array("(a b)"), false).Int(), 0);
    // Counting a value that is no array is refused in every configuration.
    EXPECT_FAILS_WITH(o->PropertySize(Array("(speed)")), "a->Type() == kDataArray");
    // An element outside the array fails as the array's node reader does; nothing changes.
    for (const char *script : {"{o set (colors 3) 1}", "{o set (colors -1) 1}", "{o insert (colors 4) 1}",
                               "{o remove (colors 3)}"}) {
        SCOPED_TRACE(script);
        EXPECT_FAILS_WITH(Run(script), "Array doesn't have node");
        EXPECT_EQ(Printed(Run("{o get_array colors}")), "( 1 2 3 )");
    }
}

// The path of each message is held while its value is evaluated: a command's result lives in a
// node the next command overwrites.
TEST_F(ObjectPropsTest, MessagePathsFromCommandsOutliveTheirValue) {
    Object *o = Make<Object>("o");
    o->SetType("speedy");
    Run("{o set where (colors 0)}");
    Run("{o insert {o get_array where} {+ 1 2}}");
    EXPECT_EQ(Printed(Run("{o get_array colors}")), "( 3 1 2 3 )");
    Run("{o set {o get_array where} {+ 4 5}}");
    EXPECT_EQ(Printed(Run("{o get_array colors}")), "( 9 1 2 3 )");
}

TEST_F(ObjectPropsTest, ClassFieldsComeFirst) {
    TestObj *t = Make<TestObj>("t");
    Run("{t set i 5 f 2 b 9 s abc str \"text\"}");
    EXPECT_EQ(t->mInt, 5);
    EXPECT_FLOAT_EQ(t->mFloat, 2.0f);
    EXPECT_TRUE(t->mBool);
    EXPECT_STREQ(t->mSym.Str(), "abc");
    EXPECT_STREQ(t->mStr.c_str(), "text");
    // Fields never reach the type properties.
    EXPECT_EQ(t->GetTypeProps().Size(), 0);
    EXPECT_EQ(Printed(Run("{t get b}")), "1");
    EXPECT_EQ(Printed(Run("{t get str}")), "\"text\"");
}

// An array value of object nodes.
static DataNode ObjectList(std::initializer_list<Orv::Object *> objs) {
    DataArray *a = new DataArray((int)objs.size());
    int i = 0;
    for (Orv::Object *o : objs) a->Node(i++) = DataNode(o);
    DataNode n(a, kDataArray);
    a->Release();
    return n;
}

TEST_F(ObjectPropsTest, ValuesHoldTheirObjects) {
    Object *holder = Make<Object>("holder");
    Object *a = Make<Object>("a");
    Object *b = Make<Object>("b");
    Object *c = Make<Object>("c");
    holder->SetProperty("one", DataNode(a));
    holder->SetProperty("list", ObjectList({b, b, c}));
    EXPECT_EQ(a->Refs().size(), 1u);
    EXPECT_EQ(b->Refs().size(), 2u);

    // Deleting leaves a null object node; the key stays.
    delete a;
    ASSERT_NE(holder->Property("one", false), nullptr);
    EXPECT_EQ(holder->Property("one")->Type(), kDataObject);
    EXPECT_EQ(holder->Property("one")->GetObj(), nullptr);

    // Replacing points the values at the replacement, which then knows the holder.
    Object *d = Make<Object>("d");
    holder->GetTypeProps().Replace(b, d);
    EXPECT_TRUE(b->Refs().empty());
    EXPECT_EQ(d->Refs().size(), 2u);
    EXPECT_EQ(Printed(Run("{holder get list}")), "( d d c )");

    // Overwriting releases what the old value held.
    holder->SetProperty("list", DataNode(0));
    EXPECT_TRUE(d->Refs().empty());
    EXPECT_TRUE(c->Refs().empty());
}

TEST_F(ObjectPropsTest, ChangedArrayValuesReleaseOnlyWhatWasRegistered) {
    Object *holder = Make<Object>("holder");
    Object *a = Make<Object>("a");
    Object *b = Make<Object>("b");
    holder->SetProperty("list", ObjectList({a}));
    // The script changes the shared array behind the values' back.
    Run("{set_elem {holder get list} 0 {object b}}");
    delete holder;
    // a was registered and is released; b never was and is left alone.
    EXPECT_TRUE(a->Refs().empty());
    EXPECT_TRUE(b->Refs().empty());
}

TEST_F(ObjectPropsTest, TypePropsStorage) {
    Object *o = Make<Object>("o");
    TypeProps &props = o->GetTypeProps();
    props.SetKeyValue("a", DataNode(1));
    props.SetKeyValue("b", DataNode(2));
    EXPECT_EQ(props.Size(), 2);
    EXPECT_EQ(props.KeyValue("b", false)->Int(), 2);
    props.SetKeyValue("b", *props.KeyValue("a", false));
    EXPECT_EQ(props.KeyValue("b", false)->Int(), 1);
    props.ClearKeyValue("a");
    props.ClearKeyValue("b");
    EXPECT_EQ(props.Map(), nullptr);
    EXPECT_EQ(props.Size(), 0);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(props.KeyValue("a", true), "Key a not found");
#endif
    // Element access with neither a stored array nor a definition is refused.
    EXPECT_FAILS_WITH(props.SetArrayValue("x", 0, DataNode(1), nullptr), "typeDef");
}
