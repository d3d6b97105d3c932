// The sources the module shares with the main program, in the module's build: what they report
// stops the module (not the main program), and what they allocate is the sound processor's.
#include "ModuleTestSupport.h"
#include <functional>

namespace {

using namespace SynthIop;

class SharedSourcesTest : public ModuleTest {};

TEST_F(SharedSourcesTest, ARingsRefusalsStopTheModuleWithTheRingsText) {
    const unsigned char bytes[32] = {};
    const struct {
        std::function<void()> run;
        const char *failure;
    } cases[] = {
        {[&] {
             StreamingBuffer ring(16);
             ring.WriteFrom(bytes, 20, true);
         },
         "StreamingBuffer: buffer overflow.\n  Capacity: 16 bytes\n  Current: 0 bytes\n  Write request: 20 bytes\n"},
        {[&] {
             StreamingBuffer ring(16);
             ring.WriteFrom(bytes, 12, true);
             unsigned char out[16];
             ring.ReadTo(out, 16, true);
         },
         "StreamingBuffer: buffer underflow.\n  Capacity: 16 bytes\n  Current: 12 bytes\n  Read request: 16 bytes\n"},
        // The module names a source without its folder and extension.
        {[] { StreamingBuffer ring(0); }, "File: StreamingBuffer Line: "},
        {[] { StreamingBuffer ring(nullptr, 16); }, "Error: mBuffer"},
    };
    for (const auto &c : cases) {
        mConsole.clear();
        EXPECT_NE(HaltOf(c.run).find(c.failure), std::string::npos) << c.failure;
        EXPECT_NE(mConsole.find(c.failure), std::string::npos) << mConsole;
    }
    // A quiet refusal is no failure.
    StreamingBuffer ring(16);
    EXPECT_EQ(HaltOf([&] { EXPECT_FALSE(ring.WriteFrom(bytes, 20, false)); }), "");
}

TEST_F(SharedSourcesTest, ARingsOwnMemoryComesFromTheSoundProcessorsHeap) {
    unsigned int before = Iop::QueryTotalFreeMemSize();
    {
        StreamingBuffer ring(65536);
        ASSERT_EQ(ring.Size(), 65536);
        EXPECT_LE(Iop::QueryTotalFreeMemSize(), before - 65536);
    }
    EXPECT_EQ(Iop::QueryTotalFreeMemSize(), before);
    // Too large for it: a ring of nothing, and no failure.
    std::string failure = HaltOf([] { EXPECT_EQ(StreamingBuffer(Iop::kIopMemBytes).Size(), 0); });
    EXPECT_EQ(failure, "");
}

} // namespace
