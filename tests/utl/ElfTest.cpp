// Function names for stack traces: the demangler, the program's symbol table, and the trace of
// a fatal failure.
#include "MemTestHeaps.h"
#include "platform/ee/ProgramImage.h"
#include "support/Failure.h"
#include "utl/Elf.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// In the older form a class name follows its length: Read__9BinStreamPvi is Read, then the nine
// letters of BinStream, then Pv for void* and i for int. T1 repeats the first parameter, so it
// cannot be read when it comes first.
TEST(ElfTest, DemangleRewritesNames) {
    struct Case {
        const char *mIn;
        const char *mOut;
    } cases[] = {
        {"Read__9BinStreamPvi", "BinStream::Read (void*,int)"},
        {"__9BinStreamb", "BinStream::BinStream (bool)"},
        {"Print__C6StringP10TextStream", "const String::Print (TextStream*)"},
        {"Find__Q23Obj3DirPCcb", "Obj::Dir::Find (const char*,bool)"},
        {"__Q23Obj3Dir", "Obj::Dir::Dir ()"},
        {"Size__t6Vector1Zi", "Vector<int>::Size ()"},
        {"__t6Vector1Zf", "Vector<float>::Vector ()"},
        {"Set__6StringRC6String", "String::Set (const String&)"},
        {"Swap__6StringR6StringT1", "String::Swap (String&,String&)"},
        {"Get__3FooUiUcScSi", "Foo::Get (uint,uchar,signed char,static int)"},
        {"sum__FPCcxe", "sum (const char*,long long,...)"},
        {"max__H1Zi_X01X01_X01", "max<int>->"},
        // Names it cannot read stay as they are.
        {"main", "main"},
        {"Copy__6StringT1", "Copy__6StringT1"},
        {"bad__3Foo!", "bad__3Foo!"},
        {"short__20Foo", "short__20Foo"},
        // This host's own names, in the same form.
        {"_ZN9BinStream4ReadEPvi", "BinStream::Read (void*,int)"},
        {"_ZNK6String5PrintEP10TextStream", "String::Print (TextStream*) const"},
        {"_ZN3FooC2Ev", "Foo::Foo ()"},
        {"_Z3sumPKcx", "sum (char const*,long long)"},
        {"_Z", "_Z"},
    };
    for (const Case &c : cases) {
        char buf[256];
        // The name is rewritten in place and usually grows, so the buffer must be larger than the
        // input.
        strcpy(buf, c.mIn);
        DemangleString(buf);
        EXPECT_STREQ(buf, c.mOut) << c.mIn;
    }
    char cut[32] = "Read__9BinStreamPvi";
    // The limit counts the terminator: 10 leaves nine characters.
    DemangleString(cut, 10);
    EXPECT_STREQ(cut, "BinStream");
}

// Kept out of line so that the function has an address of its own to look up.
__attribute__((noinline)) int ElfProbeTarget(int x) { return x * 3 + 1; }
int gElfProbeData = 5;

TEST(ElfTest, NamesTheFunctionHoldingAnAddress) {
    CaptureDebug out;
    Elf elf(ProgramImagePath());
    ASSERT_TRUE(elf.HasFile()) << out.Text();
    char name[256];
    // One byte past the start, so the lookup must find the function that holds the address and not
    // just an equal one.
    elf.GetFunction(name, sizeof(name), (unsigned long)&ElfProbeTarget + 1);
    EXPECT_NE(strstr(name, "ElfProbeTarget (int)"), nullptr) << name;
    elf.GetFunction(name, sizeof(name), (unsigned long)&gElfProbeData);
    EXPECT_STREQ(name, "") << "data is in no function";
    elf.GetString(name, sizeof(name), 0xFFFF, 0);
    EXPECT_STREQ(name, "");
    EXPECT_NE(out.Text().find("Can't get string\n"), std::string::npos) << out.Text();
}

TEST(ElfTest, UnreadableFilesAreReported) {
    CaptureDebug out;
    {
        // The report below shows the bare path, so the device prefix and the version suffix are
        // dropped before opening.
        Elf elf("host0:/nonexistent/stageplay.elf;1");
        EXPECT_FALSE(elf.HasFile());
        // Starts non-empty to show that a lookup without a file clears the buffer.
        char name[16] = "x";
        elf.GetFunction(name, sizeof(name), 0x1000);
        EXPECT_STREQ(name, "");
    }
    EXPECT_NE(out.Text().find("Failed to open: /nonexistent/stageplay.elf\n"), std::string::npos)
        << out.Text();

    char path[] = "/tmp/orv_elf_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // With its terminator this is 67 bytes, more than the 64 of a 64-bit ELF header, so the file
    // is refused for its content and not its length.
    const char text[] = "not a program, but long enough to hold a whole file header........";
    ASSERT_EQ(write(fd, text, sizeof(text)), (ssize_t)sizeof(text));
    close(fd);
    // Drops the notes of the first half so that the last check sees only this file's.
    out.Clear();
    {
        Elf elf(path);
        EXPECT_FALSE(elf.HasFile());
    }
    unlink(path);
    EXPECT_NE(out.Text().find("Section header size incorrect\n"), std::string::npos) << out.Text();
}

std::string gReport;
// Copies the text into a string, so the report can be examined after the failure has unwound the
// stack.
void KeepReport(bool &, char *text) { gReport = text; }

__attribute__((noinline)) void ElfTraceInner() {
    TheDebug.Fail("deep trouble");
    // Something must remain to be done after the call, or it could become a tail call and this
    // function would vanish from the trace.
    asm volatile("");
}
__attribute__((noinline)) void ElfTraceOuter() {
    ElfTraceInner();
    asm volatile("");
}

TEST(ElfTest, FatalFailureListsItsCallers) {
    Debug::ModalCallbackFunc *old = TheDebug.SetModalCallback(KeepReport);
    gReport.clear();
    EXPECT_THROW(ElfTraceOuter(), DebugExit);
    // Restored before the checks, since an ASSERT that fails returns from the test at once.
    TheDebug.SetModalCallback(old);
#ifdef ORV_DEBUG
    EXPECT_EQ(gReport.rfind("deep trouble", 0), 0u);
    size_t trace = gReport.find("\n\nStack Trace");
    ASSERT_NE(trace, std::string::npos) << gReport;
    // The search starts at the trace heading, so the message itself cannot match.
    size_t inner = gReport.find("\n   (anonymous namespace)::ElfTraceInner ()", trace);
    size_t outer = gReport.find("\n   (anonymous namespace)::ElfTraceOuter ()", trace);
    EXPECT_NE(inner, std::string::npos) << gReport;
    EXPECT_NE(outer, std::string::npos) << gReport;
    EXPECT_LT(inner, outer) << "innermost first";
#else
    EXPECT_EQ(gReport, "deep trouble") << "no native trace in the final configuration";
#endif
}

} // namespace
