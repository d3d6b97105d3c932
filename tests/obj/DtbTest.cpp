#include "ObjectTestSupport.h"
#include "utl/Rand.h"
#include "obj/DataDtb.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include "support/FileLimits.h"
#include "support/FolderSnapshot.h"
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace {

class DtbTest : public ScriptTest {};

std::vector<unsigned char> Bytes(const MemStream &ms) {
    return std::vector<unsigned char>(ms.Buffer(), ms.Buffer() + ms.BufferSize());
}

// A memory stream under a name, as a cached file read from disc would have.
class NamedStream : public BufStream {
public:
    NamedStream(std::vector<char> &bytes, const char *name)
        : BufStream(bytes.data(), (int)bytes.size(), true), mName(name) {}
    virtual const char *Name() const { return mName; }

private:
    const char *mName;
};

std::vector<char> CacheBytes(const DataArray *a, int seed = 1234) {
    MemStream ms;
    WriteCacheStream(ms, a, seed);
    return std::vector<char>(ms.Buffer(), ms.Buffer() + ms.BufferSize());
}

// The text's cache form, written and read back as a file of that name.
DataArray *CachedForm(const char *text, const char *name) {
    ArrayRef cacheForm(DataReadStringForCache(text));
    std::vector<char> bytes = CacheBytes(cacheForm.Get());
    NamedStream stream(bytes, name);
    return ReadCacheStream(stream);
}

std::vector<char> Scramble(const std::vector<unsigned char> &plain, int seed) {
    MemStream ms;
    ms << seed;
    Rand r(seed);
    for (unsigned char b : plain) ms << (unsigned char)(b ^ (r.Int() & 0xFF));
    return std::vector<char>(ms.Buffer(), ms.Buffer() + ms.BufferSize());
}

TEST_F(DtbTest, NodeRecordsKeepTheirBytes) {
    struct Case {
        DataNode node;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {DataNode(5), {0, 0, 0, 0, 5, 0, 0, 0}},
        {DataNode("ab"), {18, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}},
        {DataNode(Symbol("xy")), {5, 0, 0, 0, 2, 0, 0, 0, 'x', 'y'}},
        {DataNode(1.0f), {1, 0, 0, 0, 0, 0, 0x80, 0x3f}},
        {DataNode(kDataEndif, 0), {9, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Printed(c.node));
        MemStream ms;
        c.node.Save(ms);
        EXPECT_EQ(Bytes(ms), c.bytes);
        ms.Seek(0, BinStream::kSeekBegin);
        DataNode back;
        back.Load(ms);
        EXPECT_EQ(back.Type(), c.node.Type());
        EXPECT_EQ(Printed(back), Printed(c.node));
    }
}

TEST_F(DtbTest, ArraysRoundTripWithLineAndSortedCount) {
    DataArray *a = Parse("\n\n(1 2.5 sym \"te\\qxt\" (nested (deeper 1)) {cmd 2} [prop] $dtb_var kDataUnhandled)");
    DataArray *table = Parse("(zz 1) (aa 2) (mm 3)");
    table->Sort();
    for (DataArray *src : {a, table}) {
        MemStream ms;
        ms << src;
        ms.Seek(0, BinStream::kSeekBegin);
        DataArray::SetFile("loaded.dta");
        DataArray *back = nullptr;
        ms >> back;
        ArrayRef hold(back);
        ASSERT_TRUE(back);
        EXPECT_EQ(Printed(back), Printed(src));
        EXPECT_EQ(back->Line(), src->Line());
        EXPECT_EQ(back->NumSorted(), src->NumSorted());
        EXPECT_STREQ(back->File().Str(), "loaded.dta");
    }
    EXPECT_EQ(Parse("")->NumSorted(), 0);
    EXPECT_EQ(table->NumSorted(), 3);
    EXPECT_EQ(a->Array(0)->Line(), 3);

    MemStream none;
    none << (const DataArray *)nullptr;
    none.Seek(0, BinStream::kSeekBegin);
    DataArray *back = a;
    none >> back;
    EXPECT_EQ(back, nullptr);
}

TEST_F(DtbTest, CachedFileReadsBack) {
    std::vector<char> present = CacheBytes(Parse("(a 1) b"));
    NamedStream s1(present, "x.dtb");
    ArrayRef back(ReadCacheStream(s1));
    ASSERT_TRUE(back.Get());
    EXPECT_EQ(Printed(back.Get()), "(\n   ( 'a' 1 )\n   'b'\n)\n");

    // The writer scrambles exactly as the reader unscrambles.
    std::vector<char> empty = CacheBytes(nullptr, 77);
    EXPECT_EQ(empty, Scramble({0}, 77));
    NamedStream s2(empty, "x.dtb");
    EXPECT_EQ(ReadCacheStream(s2), nullptr);
}

TEST_F(DtbTest, DirectivesRunWhenTheCacheLoads) {
    const char *text = "(first USE)\n"
                       "#define USE (used 1)\n"
                       "(second USE)\n"
                       "#ifdef CLI (cli) #else (no_cli) #endif\n"
                       "#ifndef CLI (x #ifdef USE (nested) #endif) #endif\n"
                       "#autorun {set $dtb_autorun {+ 1 1}}\n"
                       "(last 'USE')";
    for (bool cli : {false, true}) {
        SCOPED_TRACE(cli);
        DataTerminate();
        DataInit();
        if (cli) DataSetMacro("CLI", nullptr);
        ArrayRef fromText(DataReadString(text));
        *DataVariable("dtb_autorun") = DataNode(0);

        DataTerminate();
        DataInit();
        if (cli) DataSetMacro("CLI", nullptr);
        ArrayRef fromCache(CachedForm(text, "dir/gen/text.dtb"));
        ASSERT_TRUE(fromCache.Get());
        EXPECT_EQ(Printed(fromCache.Get()), Printed(fromText.Get()));
        EXPECT_EQ(DataVariable("dtb_autorun")->LiteralInt(), 2);
        EXPECT_STREQ(fromCache->File().Str(), "dir/text.dtb");
        EXPECT_STREQ(fromCache->Array(0)->File().Str(), "dir/text.dtb");
    }
}

TEST_F(DtbTest, NestedConditionalsKeepWhatTheTextKeeps) {
    // Sections opened, flipped and closed inside sections that keep or drop their nodes, at the
    // top and inside arrays: the cache keeps what the text keeps, under every set of definitions.
    const char *texts[] = {
        "#ifdef A (a) #ifdef B (ab) #else (a_nb) #endif #else (na) #ifdef B (na_b) #else (na_nb) #endif #endif "
        "(after)",
        "(x #ifndef A (y #ifdef B 1 #else 2 #endif 3) #else 4 #endif 5) (z 6)",
        "(p #ifdef A #ifndef B 7 #endif #else #ifdef B 8 #else 9 #endif #endif 10)",
    };
    for (const char *text : texts) {
        for (int defined = 0; defined < 4; defined++) {
            SCOPED_TRACE(testing::Message() << text << ", definitions " << defined);
            auto define = [&] {
                DataTerminate();
                DataInit();
                if (defined & 1) DataSetMacro("A", nullptr);
                if (defined & 2) DataSetMacro("B", nullptr);
            };
            define();
            ArrayRef fromText(DataReadString(text));
            define();
            ArrayRef fromCache(CachedForm(text, "cond.dtb"));
            ASSERT_TRUE(fromCache.Get());
            EXPECT_EQ(Printed(fromCache.Get()), Printed(fromText.Get()));
        }
    }

    // A file refused inside a section that drops its nodes leaves the next file all of its own.
    std::vector<char> open = Scramble({1, 1, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 'X'}, 9);
    NamedStream refused(open, "open.dtb");
    EXPECT_FAILS_WITH(ArrayRef a(ReadCacheStream(refused)), "conditional block not closed");
    std::vector<char> good = CacheBytes(Parse("(kept 1) 2.5 name"));
    NamedStream next(good, "next.dtb");
    ArrayRef back(ReadCacheStream(next));
    ASSERT_TRUE(back.Get());
    EXPECT_EQ(Printed(back.Get()), Printed(Parse("(kept 1) 2.5 name")));
}

TEST_F(DtbTest, ReleasingAnArrayReleasesWhatAnyNodeAmongLiteralsHolds) {
    // Loaded arrays are mostly numbers and names, which an array's release passes over; one
    // node that holds something, anywhere among them, must still let it go.
    struct Holding {
        const char *what;
        DataNode (*make)(DataArray *held);
    };
    const Holding holdings[] = {
        {"array", [](DataArray *held) { return DataNode(held, kDataArray); }},
        {"command", [](DataArray *held) { return DataNode(held, kDataCommand); }},
        {"property", [](DataArray *held) { return DataNode(held, kDataProperty); }},
        {"element variable", [](DataArray *held) { return DataNode::ElemVar(held, 0); }},
    };
    for (const Holding &h : holdings) {
        for (int size : {1, 3, 9}) {
            for (int at : {0, size / 2, size - 1}) {
                SCOPED_TRACE(testing::Message() << h.what << " at " << at << " of " << size);
                DataArray *held = new DataArray(1);
                DataArray *outer = new DataArray(size);
                for (int i = 0; i < size; i++)
                    outer->Node(i) = i % 3 == 0 ? DataNode(i) : i % 3 == 1 ? DataNode(1.5f) : DataNode(Symbol("lit"));
                outer->Node(at) = h.make(held);
                EXPECT_EQ(held->RefCount(), 2);
                outer->Release();
                EXPECT_EQ(held->RefCount(), 1);
                held->Release();
            }
        }
    }
}

TEST_F(DtbTest, CorruptFilesAreRefused) {
    struct Case {
        const char *what;
        std::vector<unsigned char> plain;
        const char *message;
    };
    const Case cases[] = {
        {"truncated", {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}, "ends inside an array"},
        {"negative size", {1, 0xff, 0xff, 0, 0, 0, 0}, "bad array record"},
        {"array bit on an unknown kind", {1, 1, 0, 0, 0, 0, 0, 0x14, 0, 0, 0, 0, 0, 0, 0}, "Bad node kind 20"},
        {"sorted count past the size", {1, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0}, "bad sorted count 2"},
        {"sorted count over a non-array", {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}, "bad sorted count 1"},
        {"unregistered function", {1, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 'z', 'z'}, "Couldn't bind zz"},
        {"text longer than its record", {1, 1, 0, 0, 0, 0, 0, 18, 0, 0, 0, 9, 0, 0, 0, 'a'}, "ends inside an array"},
        {"unbalanced conditional", {1, 1, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 'X'},
         "DataReadFile: conditional block not closed (file bad.dtb)"},
        {"stray endif", {1, 1, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0},
         "DataReadFile: #endif not in conditional (file bad.dtb, line 0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> bytes = Scramble(c.plain, 9);
        NamedStream stream(bytes, "bad.dtb");
        std::string text = FailureText([&] { ArrayRef a(ReadCacheStream(stream)); });
        EXPECT_NE(text, "");
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }

    std::vector<unsigned char> deep;
    deep.push_back(1);
    for (int i = 0; i <= kDataMaxArrayDepth; i++) {
        const unsigned char level[] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0, 0};
        deep.insert(deep.end(), level, level + sizeof(level));
    }
    std::vector<char> bytes = Scramble(deep, 3);
    NamedStream stream(bytes, "deep.dtb");
    EXPECT_FAILS_WITH(ArrayRef a(ReadCacheStream(stream)), "arrays nested more than 256 deep");
}

// Read from memory, the bytes give what a stream read gives, the same array or the same
// failure, and leave the stream at the same place.
void ExpectMemoryReadAsStreamRead(std::vector<char> bytes) {
    std::string got[2], failure[2];
    int tell[2];
    bool failed[2];
    for (int memory = 0; memory < 2; memory++) {
        // A memory stream is read from memory; a growable one a record at a time.
        BufStream buf(bytes.data(), (int)bytes.size(), true);
        MemStream plain;
        if (!bytes.empty()) plain.Write(bytes.data(), (int)bytes.size());
        plain.Seek(0, BinStream::kSeekBegin);
        BinStream &s = memory ? (BinStream &)buf : (BinStream &)plain;
        failure[memory] = FailureText([&] {
            ArrayRef r(ReadCacheStream(s));
            got[memory] = r.Get() ? Printed(r.Get()) : "<null>";
        });
        tell[memory] = s.Tell();
        failed[memory] = s.Fail();
    }
    EXPECT_EQ(got[1], got[0]);
    EXPECT_EQ(failure[1], failure[0]);
    EXPECT_EQ(tell[1], tell[0]);
    EXPECT_EQ(failed[1], failed[0]);
}

TEST_F(DtbTest, MemoryAndStreamReadsAgreeOnEveryCut) {
    // A cached file cut at every length, and with bytes after its record.
    std::string text(300, 'q');
    DataArray *a = Parse(("(one 1 2.5 \"" + text + "\" (three (four $five)) {+ 1 2} [prop] 'six')").c_str());
    std::vector<char> files[4] = {CacheBytes(a, 4321), {}};
    files[0].push_back('!');
    // A symbol longer than a record may hold, its characters skipped.
    std::vector<unsigned char> longName = {1, 1, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0x58, 2, 0, 0};
    longName.resize(longName.size() + 700, 'n');
    files[1] = Scramble(longName, 5);
    // A text, a variable and a name with a zero inside: each is its part before the zero.
    files[2] = Scramble({1, 4, 0, 0, 0, 0, 0,                         // four nodes
                         0x12, 0, 0, 0, 5, 0, 0, 0, 'a', 'b', 0, 'c', 'd', // "ab"
                         2, 0, 0, 0, 3, 0, 0, 0, 'x', 0, 'y',             // $x
                         5, 0, 0, 0, 3, 0, 0, 0, 'p', 0, 'q',             // p
                         0, 0, 0, 0, 7, 0, 0, 0},
                        6);
    // An inner array of a negative size, with records after it.
    files[3] = Scramble({1, 2, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0xfe, 0xff, 3, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}, 7);
    for (const std::vector<char> &whole : files)
    for (size_t cut = 0; cut <= whole.size(); cut += cut < 40 || cut + 40 > whole.size() ? 1 : 37) {
        SCOPED_TRACE(testing::Message() << whole.size() << " bytes cut at " << cut);
        ExpectMemoryReadAsStreamRead(std::vector<char>(whole.begin(), whole.begin() + cut));
    }
}

TEST_F(DtbTest, ANameCutShortShowsNothingAnEarlierReadLeft) {
    // A long text read first leaves its bytes where names are read; a function name then cut
    // short by the end of the data must not show them, from memory or from a stream.
    std::string text(1500, 'x');
    ExpectMemoryReadAsStreamRead(CacheBytes(Parse(("(\"" + text + "\")").c_str()), 3));
    std::vector<char> cut = Scramble({1, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0xd8, 0, 0, 0, 'z'}, 8);
    ExpectMemoryReadAsStreamRead(cut);
    NamedStream stream(cut, "cut.dtb");
    std::string failure = FailureText([&] { ArrayRef a(ReadCacheStream(stream)); });
    EXPECT_NE(failure.find("Couldn't bind"), std::string::npos) << failure;
    EXPECT_EQ(failure.find('x'), std::string::npos) << failure;
}

TEST_F(DtbTest, MemoryReadsAgreeAcrossTheirWindow) {
    // Records of every kind and of uneven lengths through a file several times the memory
    // read's window, so values lie across each place it moves on; whole, cut near multiples
    // of the window, and with long texts and names near their limits.
    std::string text = "(";
    for (int i = 0; text.size() < (200u << 10); i++) {
        text += "(name_" + std::to_string(i % 300) + " " + std::to_string(i) + " 1.5 \"" +
                std::string(i % 61 + (i % 97 == 0 ? 1900 : 0), 't') + "\" $var_" + std::to_string(i % 7) +
                " {+ 1 " + std::to_string(i) + "} " + std::string(i % 53 == 0 ? 500 : i % 23 + 1, 's') + ")";
    }
    text += ")";
    std::vector<char> whole = CacheBytes(Parse(text.c_str()), 99);
    ASSERT_GT(whole.size(), 3u << 16);
    std::vector<size_t> cuts = {whole.size(), whole.size() - 1};
    // Near multiples of the window (8 KB) and of 64 KB.
    for (int shift : {13, 16})
        for (size_t k = 1; k <= 3; k++)
            for (size_t d = 0; d < 12; d++) cuts.push_back((k << shift) - 6 + d);
    for (size_t cut : cuts) {
        SCOPED_TRACE(testing::Message() << whole.size() << " bytes cut at " << cut);
        ExpectMemoryReadAsStreamRead(std::vector<char>(whole.begin(), whole.begin() + cut));
    }
}

TEST_F(DtbTest, SavingRefusesWhatCannotBeReadBack) {
    DataArray *loop = Parse("(a)")->Array(0);
    loop->Node(0) = DataNode(loop, kDataArray);
    MemStream ms;
    EXPECT_FAILS_WITH(loop->Save(ms), "Can't save arrays nested more than 256 deep");
    // Break the cycle so the array can go.
    loop->Node(0) = DataNode();

    std::string longText(2048, 'x');
    MemStream ms2;
    EXPECT_FAILS_WITH(DataNode(longText.c_str()).Save(ms2), "Can't save a text of 2048 characters");
    DataNode free(kDataVar, (intptr_t)&longText);
    MemStream ms3;
    EXPECT_FAILS_WITH(free.Save(ms3), "Can't save a variable that is not a script variable");
}

TEST_F(DtbTest, ObjectNodesLoadByName) {
    std::vector<unsigned char> nameless = {4, 0, 0, 0, 0, 0, 0, 0};
    MemStream ms;
    ms.Write(nameless.data(), (int)nameless.size());
    ms.Seek(0, BinStream::kSeekBegin);
    DataNode n(7);
    CaptureDebug capture;
    n.Load(ms);
    EXPECT_EQ(n.Type(), kDataObject);
    EXPECT_EQ(n.Value(), 0);
    EXPECT_EQ(capture.Text(), "");
}

class DtbObjectTest : public ObjectTest {};

TEST_F(DtbObjectTest, ObjectNodesFindTheirObjectFromTheDataDirectory) {
    TestObj *here = Make<TestObj>("here");
    struct Case {
        const char *name;
        Orv::Object *object;
        std::string notice;
    };
    const Case cases[] = {
        {"here", here, ""},
        {"gone", nullptr, std::string("Couldn't find gone from ") + Main()->Name()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemStream ms;
        DataNode(Symbol(c.name)).Save(ms);
        // The same record with the object kind.
        ms.Seek(0, BinStream::kSeekBegin);
        ms << (int)kDataObject;
        ms.Seek(0, BinStream::kSeekBegin);
        CaptureDebug capture;
        DataNode n;
        n.Load(ms);
        EXPECT_EQ(n.Type(), kDataObject);
        EXPECT_EQ((Orv::Object *)n.Value(), c.object);
        if (c.notice.empty()) {
            EXPECT_EQ(capture.Text(), "");
        } else {
            EXPECT_NE(capture.Text().find(c.notice), std::string::npos) << capture.Text();
        }
    }
}

class DtbFileTest : public DtbTest {
protected:
    ScratchDir mDir{"dtb"};
};

TEST_F(DtbFileTest, CachedReadingUsesTheGenFolder) {
    mDir.Write("config/three.dta", "(1) (2) (3)");
    mDir.Write("config/x.dta", "(head)\n#include three.dta\n#merge three.dta\n(tail)");
    ArrayRef text(DataReadFile("config/x.dta"));
    ASSERT_TRUE(text.Get());
    mkdir("config/gen", 0777);
    ASSERT_TRUE(DataWriteCacheFile("config/x.dta", DataCachePath("config/x.dta").c_str()));
    ASSERT_TRUE(DataWriteCacheFile("config/three.dta", DataCachePath("config/three.dta").c_str()));
    EXPECT_STREQ(DataCachePath("config/x.dta").c_str(), "config/gen/x.dtb");

    // The text files go, so only the cached ones can be read.
    remove("config/x.dta");
    remove("config/three.dta");
    gDataReadCached = true;
    ArrayRef cached(DataReadFile("config/x.dta"));
    gDataReadCached = false;
    ASSERT_TRUE(cached.Get());
    EXPECT_EQ(Printed(cached.Get()), Printed(text.Get()));
    EXPECT_EQ(cached->Size(), 5);
    EXPECT_STREQ(cached->File().Str(), "config/x.dtb");
    EXPECT_STREQ(cached->Array(1)->File().Str(), "config/three.dtb");
    EXPECT_STREQ(cached->Array(4)->File().Str(), "config/x.dtb");
}

// A cached file is written beside the old one and renamed into place: a write that fails
// (a full disc) leaves the old one whole and is reported.
TEST_F(DtbFileTest, AFailedWriteLeavesThePreviousFileWhole) {
    mDir.Write("small.dta", "(a 1)");
    ASSERT_TRUE(DataWriteCacheFile("small.dta", "out.dtb"));
    std::string before = FileBytes("out.dtb");
    ASSERT_FALSE(before.empty());
    std::string big = "(";
    for (int i = 0; i < 3000; i++) big += MakeString(" (key_%d %d)", i, i * 7);
    mDir.Write("big.dta", big + ")");
    std::map<std::string, std::string> folder = FolderSnapshot(".");

    // Full from the first byte: the file layer may only find out when it writes its buffer.
    CaptureDebug notes;
    bool written = true;
    std::string failure;
    {
        FileSizeLimit full(0);
        failure = FailureText([&] { written = DataWriteCacheFile("big.dta", "out.dtb"); });
    }
    EXPECT_EQ(failure, "");
    EXPECT_FALSE(written);
    EXPECT_NE(notes.Text().find("DataWriteCacheFile: Can't write out.dtb"), std::string::npos) << notes.Text();
    EXPECT_TRUE(FileBytes("out.dtb") == before);
    EXPECT_TRUE(FolderSnapshot(".") == folder) << "the temporary file is removed";

    // Filling up part way.
    {
        FileSizeLimit full(20000);
        failure = FailureText([&] { written = DataWriteCacheFile("big.dta", "out.dtb"); });
    }
    EXPECT_EQ(failure, "");
    EXPECT_FALSE(written);
    EXPECT_TRUE(FileBytes("out.dtb") == before);
    EXPECT_TRUE(FolderSnapshot(".") == folder);

    // A link planted at the old fixed temporary name is not written through.
    std::string outside = mDir.Path() + "_outside";
    std::ofstream(outside) << "theirs";
    ASSERT_EQ(symlink(outside.c_str(), "out.dtb.tmp"), 0);
    ASSERT_TRUE(DataWriteCacheFile("big.dta", "out.dtb"));
    EXPECT_GT(FileBytes("out.dtb").size(), 20000u);
    EXPECT_EQ(FileBytes(outside), "theirs");
    struct stat st;
    EXPECT_TRUE(lstat("out.dtb.tmp", &st) == 0 && S_ISLNK(st.st_mode));
    unlink(outside.c_str());
}

TEST_F(DtbFileTest, CachedIncludesStayInTheDataRoot) {
    std::vector<unsigned char> plain = {1, 1, 0, 0, 0, 0, 0, 0x21, 0, 0, 0, 9, 0, 0, 0};
    for (char c : std::string("../up.dta")) plain.push_back((unsigned char)c);
    std::vector<char> bytes = Scramble(plain, 5);
    NamedStream stream(bytes, "gen/escape.dtb");
    EXPECT_FAILS_WITH(ArrayRef a(ReadCacheStream(stream)),
                      "Couldn't open embedded file: ../up.dta (file escape.dtb, line 0)");
}

}
