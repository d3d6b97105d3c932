/*
 * Checks how script text becomes a DataArray tree: token kinds, brackets and line numbers,
 * comments, macros, conditionals, error messages, and files that include or merge others. Texts go
 * through Parse or DataReadString and files through DataReadFile, and the result is compared node
 * by node or as text made by Nodes. Cases that depend on macros restart the script core first,
 * because a macro outlasts the read that defined it. The failure tests also read something plain
 * afterwards, to show that an aborted read leaves no state behind.
 */
#include "ScriptTestSupport.h"
#include <unistd.h>
#include "obj/DataUtl.h"
#include <cstring>

namespace {

class ParseTest : public ScriptTest {};

// The top-level nodes, printed quoted and separated by blanks.
std::string Nodes(const DataArray *a) {
    // The brackets of the array itself are not printed, only those of arrays inside it: the file
    // "(a 1)" gives "( 'a' 1 )", while its node 0 passed here gives "'a' 1".
    String s;
    for (int i = 0; i < a->Size(); i++) {
        if (i) s << " ";
        a->Node(i).Print(s, true);
    }
    return s.c_str();
}

// A null printed form marks a float case, and only then is value looked at; the other rows leave
// it 0.
struct TokenCase {
    const char *text;
    DataType type;
    const char *printed; // unquoted print of the one node; floats are checked by value
    float value;
};

TEST_F(ParseTest, TokenFormsByLongestMatch) {
    // A text that starts like a number but goes on as something else is one symbol, as 12abc is,
    // and 1e5 too, since it has no point. In 0x123456789 the last eight digits are 23456789, which
    // is 591751049 in decimal. Within quotes \n becomes a line feed and \q a quote, but \t stays a
    // backslash and a t.
    const TokenCase cases[] = {
        {"0x1F", kDataInt, "31", 0},
        {"0xff", kDataInt, "255", 0},
        {"0xAB", kDataInt, "171", 0},
        {"0x123456789", kDataInt, "591751049", 0}, // only the last eight digits count
        {"-12", kDataInt, "-12", 0},
        {"+12", kDataInt, "12", 0},
        {"1.5e-5", kDataFloat, nullptr, 1.5e-5f},
        {".5", kDataFloat, nullptr, 0.5f},
        {"-2.", kDataFloat, nullptr, -2.0f},
        {".", kDataFloat, nullptr, 0.0f},
        {"+.", kDataFloat, nullptr, 0.0f},
        {"1e5", kDataSymbol, "1e5", 0},
        {"0X1F", kDataSymbol, "0X1F", 0},
        {"12abc", kDataSymbol, "12abc", 0},
        {"'a b'", kDataSymbol, "a b", 0},
        {"a;b", kDataSymbol, "a;b", 0},
        {"\"ab\"z", kDataSymbol, "\"ab\"z", 0},
        {"**/", kDataSymbol, "**/", 0},
        {"#", kDataSymbol, "#", 0},
        {"+", kDataSymbol, "+", 0},
        {"$", kDataSymbol, "$", 0},
        {"kDataUnhandled", kDataUnhandled, "invalid", 0},
        {"$parse_var", kDataVar, "$parse_var", 0},
        {"\"line\\none\"", kDataString, "line\none", 0},
        {"\"a\\qb\"", kDataString, "a\"b", 0},
        {"\"a\\tb\"", kDataString, "a\\tb", 0},
        {"\"two (words)\"", kDataString, "two (words)", 0},
    };
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(c.text);
        DataArray *a = Parse(c.text);
        // One node means the whole text was taken as a single token; the assertion also stops the
        // test before node 0 of an empty array is read.
        ASSERT_EQ(a->Size(), 1);
        EXPECT_EQ(a->Type(0), c.type);
        if (c.printed) {
            EXPECT_EQ(Printed(a->Node(0), false), c.printed);
        } else {
            // The comparison is exact, so the reader has to arrive at the same float as the
            // compiler does for the literal in the table.
            EXPECT_EQ(a->Node(0).LiteralFloat(), c.value);
        }
    }
}

TEST_F(ParseTest, NestedArraysCarryTheLineOfTheirBracket) {
    // An empty text gives an empty array, not null, and its line is 1.
    DataArray *empty = Parse("");
    EXPECT_EQ(empty->Size(), 0);
    EXPECT_EQ(empty->Line(), 1);

    DataArray *a = Parse("\n(a\n (b 1)\n [d]\n {e})");
    ASSERT_EQ(a->Size(), 1);
    DataArray *outer = a->Array(0);
    EXPECT_EQ(outer->Line(), 2);
    ASSERT_EQ(outer->Size(), 4);
    const DataType kinds[] = {kDataSymbol, kDataArray, kDataProperty, kDataCommand};
    for (int i = 0; i < 4; i++) EXPECT_EQ(outer->Type(i), kinds[i]);
    for (int i = 1; i < 4; i++) EXPECT_EQ(((DataArray *)outer->Node(i).Value())->Line(), i + 2);
    EXPECT_EQ(outer->File(), Symbol("<unnamed>"));
}

TEST_F(ParseTest, CommentsAndLineCounting) {
    struct Case {
        const char *text;
        const char *printed;
        int lineOfLast; // line of the last node, an array
    };
    const Case cases[] = {
        {"/* one */ (x)", "( 'x' )", 1},
        {"/* a * b */ (x)", "( 'x' )", 1},
        {"a ;b\n(c)", "'a' ( 'c' )", 2},
        // A whole comment and a text swallow their line feeds; a lone /* does not.
        {"/*\n\n*/ (q)", "( 'q' )", 1},
        {"\"x\ny\nz\" (q)", "\"x\ny\nz\" ( 'q' )", 1},
        {"/* a *\n b */ (q)", "( 'q' )", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        DataArray *a = Parse(c.text);
        EXPECT_EQ(Nodes(a), c.printed);
        // The last node of each text must hold an array, since its value is cast without a look at
        // its type.
        EXPECT_EQ(((DataArray *)a->Node(a->Size() - 1).Value())->Line(), c.lineOfLast);
    }
}

TEST_F(ParseTest, MacrosExpandWhereTheyAreUsed) {
    struct Case {
        const char *text;
        const char *printed;
    };
    // A macro's nodes are put in place of its name without their brackets, so (FOO 3) becomes ( 1
    // 2 3 ) and an empty macro leaves nothing. A name used before its #define stays a symbol, a
    // quoted name expands like a bare one, a macro may use an earlier one, and the last definition
    // wins.
    const Case cases[] = {
        {"#define FOO (1 2) (FOO 3)", "( 1 2 3 )"},
        {"#define BAR () (BAR)", "( )"},
        {"(LATER) #define LATER (x) (LATER)", "( 'LATER' ) ( 'x' )"},
        {"#define A (1) #define B (A 2) (B)", "( 1 2 )"},
        {"#define Q (1) ('Q')", "( 1 )"},
        {"#define R (1) #define R (2) (R)", "( 2 )"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Restarting the core drops the macros of the previous case, so no row depends on the
        // order of the table.
        DataTerminate();
        DataInit();
        EXPECT_EQ(Nodes(Parse(c.text)), c.printed);
    }
}

TEST_F(ParseTest, ConditionalsOnCommandLineMacros) {
    struct Case {
        bool defined;
        const char *text;
        const char *printed;
    };
    // In the sixth row CLI is defined, yet a is dropped because the outer section is false. The
    // inner #endif closes only the inner section, so c is dropped as well and just d is left.
    const Case cases[] = {
        {true, "#ifdef CLI a #else b #endif", "'a'"},
        {false, "#ifdef CLI a #else b #endif", "'b'"},
        {true, "#ifndef CLI a #else b #endif", "'b'"},
        {false, "#ifndef CLI a #endif c", "'a' 'c'"},
        {true, "#ifdef 'CLI' a #endif", "'a'"},
        // Inside a false section everything stays false, whatever the inner conditions.
        {true, "#ifdef NOPE #ifdef CLI a #else b #endif c #endif d", "'d'"},
        {true, "(x #ifdef NOPE (dropped) #endif y)", "( 'x' 'y' )"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        DataTerminate();
        DataInit();
        // This has to follow DataInit, as the restart would drop the macro again. A macro with a
        // null array still counts as defined.
        if (c.defined) DataSetMacro("CLI", nullptr);
        EXPECT_EQ(Nodes(Parse(c.text)), c.printed);
    }
}

TEST_F(ParseTest, ErrorsNameTheirFileAndLine) {
    struct Case {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"\n\n#foo", "bad # directive (file <unnamed>, line 3)"},
        {"#ifdef NOPE #foo #endif", "bad # directive (file <unnamed>, line 1)"},
        {"a )", "File <unnamed> ends with open array"},
        {"(a\n", "Array closed incorrectly (file <unnamed>, line 2)"},
        {"{a", "Command closed incorrectly (file <unnamed>, line 1)"},
        {"[a", "Property closed incorrectly (file <unnamed>, line 1)"},
        {"(a]", "Array closed incorrectly (file <unnamed>, line 1)"},
        {"#define 1 (x)", "DataReadFile: not symbol (file <unnamed>, line 1)"},
        {"#define X y", "DataReadFile: not array (file <unnamed>, line 1)"},
        {"#ifdef (x)", "DataReadFile: not macro symbol (file <unnamed>, line 1)"},
        {"#else", "DataReadFile: #else not in conditional (file <unnamed>, line 1)"},
        {"\n#endif", "DataReadFile: #endif not in conditional (file <unnamed>, line 2)"},
        {"#autorun (x)", "DataReadFile: not command (file <unnamed>, line 1)"},
        {"#include \"x.dta\"", "DataReadFile: including a non-symbol (file <unnamed>, line 1)"},
        {"#merge 5", "DataReadFile: merging a non-symbol (file <unnamed>, line 1)"},
        {"#ifdef NOPE\na", "DataReadFile: conditional block not closed (file <unnamed>)"},
        {"#ifndef NOPE\na", "DataReadFile: conditional block not closed (file <unnamed>)"},
        {"a\n/* never closed\n", "DataReadFile: comment not closed (file <unnamed>, line 2)"},
        // A file refused for leaving the data root fails as one that cannot be read.
        {"#include /etc/x.dta", "Couldn't open embedded file: /etc/x.dta (file <unnamed>, line 1)"},
        {"#include ../x.dta", "Couldn't open embedded file: ../x.dta (file <unnamed>, line 1)"},
        {"#merge c:/x.dta", "Couldn't open embedded file: c:/x.dta (file <unnamed>, line 1)"},
        {"#include missing_file.dta", "Couldn't open embedded file: missing_file.dta (file <unnamed>, line 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FAILS_WITH(DataReadString(c.text), c.message);
        // Nothing of the failed read is left behind for the next one.
        EXPECT_EQ(Nodes(Parse("(ok)")), "( 'ok' )");
    }
}

TEST_F(ParseTest, NestingIsBounded) {
    // The file's own array counts as the first level.
    std::string deep(kDataMaxArrayDepth - 1, '(');
    deep += std::string(kDataMaxArrayDepth - 1, ')');
    // An empty failure text means the read went through: 255 brackets and the file's own array
    // make exactly the 256 levels allowed.
    EXPECT_EQ(FailureText([&] { Parse(deep.c_str()); }), "");

    // One more bracket makes 257 levels with the file's own array.
    std::string tooDeep(kDataMaxArrayDepth, '(');
    tooDeep += std::string(kDataMaxArrayDepth, ')');
    EXPECT_FAILS_WITH(DataReadString(tooDeep.c_str()), "arrays nested more than 256 deep (file <unnamed>, line 1)");
}

TEST_F(ParseTest, AutorunRunsWhileTheFileIsRead) {
    // The command runs during the read and leaves no node, so only the arrays around it remain.
    DataArray *a = Parse("(before) #autorun {set $parse_autorun {+ 2 3}} (after)");
    EXPECT_EQ(Nodes(a), "( 'before' ) ( 'after' )");
    EXPECT_EQ(Var("parse_autorun").LiteralInt(), 5);
}

class ParseFileTest : public ParseTest {
protected:
    // Files are written through this directory and then read by bare name, so the tests rely on it
    // being the working directory.
    ScratchDir mDir{"parse"};
};

TEST_F(ParseFileTest, IncludePlacesTheFilesNodes) {
    mDir.Write("other.dta", "1 (two)\n");
    mDir.Write("main.dta", "(x #include other.dta y)\n(z)");
    ArrayRef a(DataReadFile("main.dta"));
    ASSERT_TRUE(a.Get());
    ASSERT_EQ(a->Size(), 2);
    // The included nodes are spliced in without brackets of their own, between x and y.
    EXPECT_EQ(Nodes(a->Array(0)), "'x' 1 ( 'two' ) 'y'");
    // The including file's lines go on after the directive.
    EXPECT_EQ(a->Array(1)->Line(), 2);
    // An array keeps the name of the file it was written in, even when it sits inside an array of
    // the including file.
    EXPECT_STREQ(a->Array(0)->Array(2)->File().Str(), "other.dta");
}

TEST_F(ParseFileTest, MergeAddsOnlyMissingTags) {
    // Arrays are matched by their first node. The tag a exists and keeps 1; b exists too, so the
    // merge goes into it, keeps (c 2) and adds (d 3); e is new and comes in whole; stray is no
    // tagged array and is left out.
    mDir.Write("defaults.dta", "(a 9) (b (c 8) (d 3)) (e 4) stray");
    mDir.Write("main.dta", "(a 1) (b (c 2)) #merge defaults.dta (z)");
    ArrayRef a(DataReadFile("main.dta"));
    ASSERT_TRUE(a.Get());
    ASSERT_EQ(a->Size(), 4);
    EXPECT_EQ(Nodes(a->Array(0)), "'a' 1");
    EXPECT_EQ(Nodes(a->Array(1)), "'b' ( 'c' 2 ) ( 'd' 3 )");
    EXPECT_EQ(Nodes(a->Array(2)), "'e' 4");
    EXPECT_EQ(Nodes(a->Array(3)), "'z'");
}

TEST_F(ParseFileTest, IncludesResolveFromTheIncludingFile) {
    mDir.Write("top.dta", "top");
    mDir.Write("sub/inner.dta", "inner");
    // Both names count from sub, where the including file lies, so inner.dta is sub/inner.dta and
    // ../top.dta is the file at the root.
    mDir.Write("sub/main.dta", "#include inner.dta #include ../top.dta");
    ArrayRef a(DataReadFile("sub/main.dta"));
    ASSERT_TRUE(a.Get());
    EXPECT_EQ(Nodes(a.Get()), "'inner' 'top'");

    // From sub, one .. reaches the root and the second one leaves it.
    mDir.Write("sub/escape.dta", "#include ../../outside.dta");
    // The failure message is the same as for a missing file; only the debug text tells the refusal
    // apart, so capturing has to begin before the read.
    CaptureDebug notes;
    EXPECT_FAILS_WITH(DataReadFile("sub/escape.dta"),
                      "Couldn't open embedded file: ../../outside.dta (file sub/escape.dta, line 1)");
    EXPECT_NE(notes.Text().find("Refusing ../../outside.dta: outside the data root"), std::string::npos)
        << notes.Text();
}

// The data root holds by where a path leads, not by its text: a symbolic link inside it that
// leads out is refused; one that stays inside is followed.
TEST_F(ParseFileTest, LinksThatLeadOutOfTheRootAreRefused) {
    ScratchDir outside{"parse_outside"};
    outside.Write("secret.dta", "secret");
    // The links below are made with relative names, which count from the working directory, so it
    // has to be mDir again after the second scratch directory was made.
    if (chdir(mDir.Path().c_str()) != 0) FAIL();
    mDir.Write("inside/kept.dta", "kept");
    ASSERT_EQ(symlink(outside.Path().c_str(), "away"), 0);
    ASSERT_EQ(symlink((outside.Path() + "/secret.dta").c_str(), "secret.dta"), 0);
    ASSERT_EQ(symlink("inside", "here"), 0);
    ASSERT_EQ(symlink("/nowhere/at/all", "dangling"), 0);
    // The names cover a link as a directory in the path and a link as the file itself, and a link
    // whose target does not exist in both places: that one is refused as outside the root too, not
    // merely as missing.
    for (const char *name : {"away/secret.dta", "secret.dta", "dangling/x.dta", "dangling"}) {
        SCOPED_TRACE(name);
        mDir.Write("main.dta", std::string("#include ") + name);
        // Made anew for each name, so that the note of an earlier one cannot satisfy the check.
        CaptureDebug notes;
        EXPECT_FAILS_WITH(DataReadFile("main.dta"), "Couldn't open embedded file:");
        EXPECT_NE(notes.Text().find("outside the data root"), std::string::npos) << notes.Text();
    }
    mDir.Write("main.dta", "#include here/kept.dta");
    ArrayRef a(DataReadFile("main.dta"));
    ASSERT_TRUE(a.Get());
    EXPECT_EQ(Nodes(a.Get()), "'kept'");
}

TEST_F(ParseFileTest, FileGivenFromOutsideTheRootMayIncludeBesideIt) {
    mDir.Write("side.dta", "side");
    mDir.Write("main.dta", "#include side.dta");
    // With the working directory elsewhere, the bare name side.dta can only be found beside the
    // including file.
    if (chdir("/") != 0) FAIL();
    ArrayRef a(DataReadFile((mDir.Path() + "/main.dta").c_str()));
    // Goes back before the assertion, because a failed ASSERT leaves the test at once and would
    // skip this step.
    if (chdir(mDir.Path().c_str()) != 0) FAIL();
    ASSERT_TRUE(a.Get());
    EXPECT_EQ(Nodes(a.Get()), "'side'");
}

TEST_F(ParseFileTest, FileThatIncludesItselfFails) {
    mDir.Write("self.dta", "(x)\n#include self.dta");
    EXPECT_FAILS_WITH(DataReadFile("self.dta"), "DataReadFile: files nested more than 32 deep at self.dta "
                                                "(file self.dta, line 2)");
    EXPECT_EQ(Nodes(Parse("(ok)")), "( 'ok' )");
}

TEST_F(ParseFileTest, UnclosedSectionsAreReportedForTheirOwnFile) {
    struct Case {
        const char *inner;
        const char *message;
    };
    const Case cases[] = {
        {"a /* open", "DataReadFile: comment not closed (file inner.dta, line 1)"},
        {"#ifdef NOPE a", "DataReadFile: conditional block not closed (file inner.dta)"},
        // An included file can't close what the including file opened.
        {"#endif", "DataReadFile: #endif not in conditional (file inner.dta, line 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inner);
        mDir.Write("inner.dta", c.inner);
        // NOPE is not defined, so the section is live and the include is carried out while that
        // section is still open. The third row would close it if sections were shared between
        // files.
        mDir.Write("outer.dta", "#ifndef NOPE #include inner.dta #endif");
        EXPECT_FAILS_WITH(DataReadFile("outer.dta"), c.message);
        mDir.Write("next.dta", "(next)");
        ArrayRef next(DataReadFile("next.dta"));
        ASSERT_TRUE(next.Get());
        EXPECT_EQ(Nodes(next.Get()), "( 'next' )");
    }
}

TEST_F(ParseFileTest, MissingFileGivesNull) {
    CaptureDebug capture;
    // A missing file given directly returns null with a debug note, unlike a missing include,
    // which fails the read.
    EXPECT_EQ(DataReadFile("no_such.dta"), nullptr);
    EXPECT_NE(capture.Text().find("DataReadFile: Can't open no_such.dta"), std::string::npos);
}

}
