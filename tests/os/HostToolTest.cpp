/*
 * Plays the tool at the far end of the link that feeds script commands to the running program, and
 * checks how host programs are started from script. The fixture brings the child up with its
 * option set and learns the socket path; a test then connects, writes length-prefixed chunks of
 * serialized arrays and calls Poll, which is where commands run. Results are read back through
 * script variables, acknowledgements and the captured debug text. The tests outside the fixture
 * change the system arguments themselves, so they must also put them back.
 */
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "os/HostToolChild.h"
#include "os/HostToolExec.h"
#include "os/HostToolStream.h"
#include "os/System.h"
#include "support/Failure.h"
#include "utl/MemStream.h"
#include "utl/Str.h"
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The tool's side of the link.
class Tool {
public:
    // A constructor cannot use the ASSERT macros, so the outcome of the connection is kept and
    // each test checks it through Connected().
    explicit Tool(const char *path) {
        mFd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        // The address starts zeroed and at most size - 1 bytes are copied, so the path stays
        // terminated.
        strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
        mConnected = connect(mFd, (struct sockaddr *)&addr, sizeof(addr)) == 0;
    }
    ~Tool() { close(mFd); }
    bool Connected() const { return mConnected; }
    void SendChunk(const std::string &bytes) { SendRaw(Header((uint32_t)bytes.size()) + bytes); }
    // Writes bytes with no length in front, which lets a test send a header that does not match
    // its payload. A failed ASSERT leaves only this method; the calling test goes on.
    void SendRaw(const std::string &bytes) { ASSERT_EQ(write(mFd, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
    // The program's acknowledgement of its n-th chunk; -1 when the link closed.
    int ReadAck() {
        unsigned char b[4];
        size_t got = 0;
        // A stream socket may deliver the four bytes in pieces, so reading goes on until all have
        // come. The bytes are unsigned so that values above 127 do not spread their sign when
        // shifted.
        while (got < 4) {
            ssize_t n = read(mFd, b + got, 4 - got);
            if (n <= 0) return -1;
            got += n;
        }
        return (int)(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
    }
    static std::string Header(uint32_t n) {
        // Lowest byte first: a length of 16385 (0x4001) goes out as 01 40 00 00.
        char h[4] = {(char)n, (char)(n >> 8), (char)(n >> 16), (char)(n >> 24)};
        return std::string(h, 4);
    }

private:
    int mFd;
    bool mConnected;
};

// A command as the tool sends it: the array in the binary array form.
std::string Command(const char *text) {
    // Parsing wraps the text in an outer array, so the command itself is node 0. The outer array
    // owns it and may be released only after the command is written out.
    DataArray *parsed = DataReadString(text);
    MemStream ms(true);
    ms << (const DataArray *)(DataArray *)parsed->Node(0).Value();
    parsed->Release();
    // The binary form can hold zero bytes, so the length is given explicitly.
    return std::string(ms.Buffer(), ms.BufferSize());
}

class HostToolTest : public testing::Test {
protected:
    // The order matters: the arguments must hold -app_child before Init looks for it, and the
    // debug text is reflected first so that whatever Init prints reaches mOut too.
    void SetUp() override {
        DataInit();
        mSavedArgs = gSystemArgs;
        gSystemArgs = {"prog", "-app_child"};
        TheDebug.SetReflect(&mOut);
        AppChild::Init();
        ASSERT_TRUE(TheAppChild);
        mPath = TheAppChild->Stream()->SocketPath();
    }
    // Also runs when SetUp stopped at its ASSERT or when a test has already ended the child, so
    // Terminate must bear both. The reflection is dropped after the child ends but before mOut is
    // destroyed, since the debug object holds a pointer to it.
    void TearDown() override {
        AppChild::Terminate();
        TheDebug.SetReflect(nullptr);
        gSystemArgs = mSavedArgs;
        DataTerminate();
    }
    int Var(const char *name) { return DataVariable(Symbol(name))->Int(); }

    std::vector<const char *> mSavedArgs;
    String mOut;
    std::string mPath;
};

TEST_F(HostToolTest, ACommandFromTheToolRunsInTheNextPoll) {
    EXPECT_EQ(Var("app_child"), 1);
    *DataVariable(Symbol("tool_said")) = DataNode(0);
    Tool tool(mPath.c_str());
    ASSERT_TRUE(tool.Connected());
    TheAppChild->Poll();
    tool.SendChunk(Command("{set $tool_said 42}"));
    // Sending alone changes nothing; the command waits in the socket until Poll reads it.
    EXPECT_EQ(Var("tool_said"), 0);
    TheAppChild->Poll();
    EXPECT_EQ(Var("tool_said"), 42);
    EXPECT_EQ(tool.ReadAck(), 1);
    EXPECT_NE(std::string(mOut.c_str()).find("ToolStream socket: " + mPath), std::string::npos);
}

// Poll and the tool have to run at the same time here. On one thread the test would hang: Poll
// sits in a read for the second half, which is sent only after the acknowledgement that Poll
// itself gives.
TEST_F(HostToolTest, ACommandSplitOverTwoChunksIsReadWhole) {
    std::string cmd = Command("{set $split (1 2 3 4 5 6 7 8)}");
    size_t half = cmd.size() / 2;
    Tool tool(mPath.c_str());
    ASSERT_TRUE(tool.Connected());
    tool.SendChunk(cmd.substr(0, half));
    // The second half comes only once the first is acknowledged: the read waits for it.
    std::thread sender([&] {
        if (tool.ReadAck() == 1) tool.SendChunk(cmd.substr(half));
    });
    TheAppChild->Poll();
    // Joined before the next ReadAck, so that two threads never read acknowledgements from the
    // same socket at once.
    sender.join();
    DataArray *split = DataVariable(Symbol("split"))->Array();
    ASSERT_EQ(split->Size(), 8);
    EXPECT_EQ(split->Int(7), 8);
    // The thread has already taken acknowledgement 1. The count is of chunks, not commands, so one
    // command in two chunks ends at 2.
    EXPECT_EQ(tool.ReadAck(), 2);
    EXPECT_EQ(TheAppChild->Stream()->Acknowledged(), 2);
}

TEST_F(HostToolTest, DisablingStopsCommandsUntilEnabledAgain) {
    Tool tool(mPath.c_str());
    ASSERT_TRUE(tool.Connected());
    TheAppChild->Poll();
    // All three commands travel in one chunk. The poll must stop right after the second and keep
    // the third unread: n becomes 1, stays 1 through a further poll, and becomes 2 only after
    // enabling.
    tool.SendChunk(Command("{set $n 1}") + Command("{disable_app_child}") + Command("{set $n 2}"));
    TheAppChild->Poll();
    EXPECT_EQ(Var("n"), 1);
    EXPECT_FALSE(TheAppChild->Enabled());
    TheAppChild->Poll();
    EXPECT_EQ(Var("n"), 1);
    // Evaluated directly, because a disabled child takes no commands from the link, not even the
    // one that would enable it.
    DataArray *enable = DataReadString("{enable_app_child}");
    enable->Node(0).Evaluate();
    enable->Release();
    TheAppChild->Poll();
    EXPECT_EQ(Var("n"), 2);
}

TEST_F(HostToolTest, AFailingCommandIsReportedAndTheNextRuns) {
    Tool tool(mPath.c_str());
    ASSERT_TRUE(tool.Connected());
    TheAppChild->Poll();
    // Both commands share a chunk, so the failure of the first must leave the stream exactly at
    // the start of the second.
    tool.SendChunk(Command("{no_such_function 1}") + Command("{set $after 3}"));
    TheAppChild->Poll();
    EXPECT_EQ(Var("after"), 3);
    EXPECT_NE(std::string(mOut.c_str()).find("AppChild: "), std::string::npos) << mOut.c_str();
}

TEST_F(HostToolTest, BytesThatAreNotACommandCloseTheLink) {
    *DataVariable(Symbol("after_garbage")) = DataNode(0);
    Tool tool(mPath.c_str());
    ASSERT_TRUE(tool.Connected());
    TheAppChild->Poll();
    // An array record whose first node has a kind no array may hold, then a good command.
    std::string garbage("\x01\x01\x00\x01\x00\x00\x00\x77\x00\x00\x00", 11);
    // Unlike a command that fails while running, a broken record gives no reliable place where the
    // next one starts. The good command behind it must therefore not run, and the link is given
    // up.
    tool.SendChunk(garbage + Command("{set $after_garbage 1}"));
    TheAppChild->Poll();
    EXPECT_EQ(Var("after_garbage"), 0);
    EXPECT_NE(std::string(mOut.c_str()).find("AppChild: "), std::string::npos) << mOut.c_str();
    EXPECT_EQ(tool.ReadAck(), -1) << "the link is closed";
}

TEST_F(HostToolTest, AChunkLongerThanTheDataAreaIsRefused) {
    *DataVariable(Symbol("refused")) = DataNode(0);
    {
        // The inner block closes this end of the link before the second tool connects.
        Tool tool(mPath.c_str());
        ASSERT_TRUE(tool.Connected());
        TheAppChild->Poll();
        // The header announces one byte more than the data area holds while far fewer follow. The
        // refusal must come from the length alone, without waiting for the rest.
        tool.SendRaw(Tool::Header(ToolStream::kDataSize + 1) + Command("{set $refused 1}"));
        TheAppChild->Poll();
        EXPECT_EQ(Var("refused"), 0);
        EXPECT_EQ(tool.ReadAck(), -1) << "the link is closed";
        EXPECT_NE(std::string(mOut.c_str()).find("refused a chunk of 16385 bytes"), std::string::npos);
    }
    // A new link works.
    Tool again(mPath.c_str());
    ASSERT_TRUE(again.Connected());
    TheAppChild->Poll();
    again.SendChunk(Command("{set $refused 2}"));
    TheAppChild->Poll();
    EXPECT_EQ(Var("refused"), 2);
}

TEST_F(HostToolTest, TheLinkIsOnlyForThisUser) {
    struct stat dir, sock;
    std::string folder = mPath.substr(0, mPath.rfind('/'));
    ASSERT_EQ(stat(folder.c_str(), &dir), 0);
    ASSERT_EQ(stat(mPath.c_str(), &sock), 0);
    // The folder must have exactly the owner's rights, while for the socket only the group and
    // other bits have to be clear.
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    EXPECT_EQ(sock.st_mode & 0077, 0u);
    EXPECT_EQ(dir.st_uid, getuid());
    AppChild::Terminate();
    EXPECT_NE(stat(folder.c_str(), &dir), 0) << "removed at the end";
}

TEST_F(HostToolTest, ADescriptorFromTheToolServesAsTheLink) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ToolStream stream(true, fds[0]);
    ASSERT_TRUE(stream.Connect());
    // Eof means that no bytes are waiting now, not that the link has closed: it turns false once a
    // chunk arrives and true again when the chunk is used up.
    EXPECT_TRUE(stream.Eof());
    std::string chunk = Tool::Header(4) + std::string("\x01\x02\x03\x04", 4);
    ASSERT_EQ(write(fds[1], chunk.data(), chunk.size()), 8);
    EXPECT_FALSE(stream.Eof());
    int value = 0;
    stream >> value;
    EXPECT_EQ(value, 0x04030201);
    // The position counts payload only: eight bytes crossed the link, but four of them were the
    // header.
    EXPECT_EQ(stream.Tell(), 4);
    EXPECT_TRUE(stream.Eof());
    EXPECT_FAILS_WITH(stream << 5, "Can't write to a PS ToolStream");
    close(fds[1]);
}

TEST(AppChildOptionTest, WithoutTheOptionThereIsNoChild) {
    DataInit();
    std::vector<const char *> saved = gSystemArgs;
    gSystemArgs = {"prog"};
    AppChild::Init();
    EXPECT_EQ(TheAppChild, nullptr);
    EXPECT_EQ(DataVariable(Symbol("app_child"))->Int(), 0);
    // The script functions must exist even with no child, and then both answer 0 instead of
    // failing.
    DataArray *calls = DataReadString("{disable_app_child} {enable_app_child}");
    EXPECT_EQ(calls->Node(0).Evaluate().Int(), 0);
    EXPECT_EQ(calls->Node(1).Evaluate().Int(), 0);
    calls->Release();
    gSystemArgs = saved;
    DataTerminate();
}

TEST(SystemExecTest, RunsOnlyWhenAllowedAndNeverThroughAShell) {
    DataInit();
    String out;
    TheDebug.SetReflect(&out);
    std::vector<const char *> saved = gSystemArgs;
    // The process id keeps test runs going on at the same time from sharing a marker file.
    std::string marker = "/tmp/orv_exec_" + std::to_string(getpid());
    std::string touch = "touch " + marker;
    gSystemArgs = {"prog"};
    SystemExecInit();
    EXPECT_EQ(SystemExec(touch.c_str()), -1);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "nothing ran";
    EXPECT_NE(std::string(out.c_str()).find("-allow_exec"), std::string::npos);
    // The option takes effect through SystemExecInit, so it is called again after every change of
    // the arguments.
    gSystemArgs = {"prog", "-allow_exec"};
    SystemExecInit();
#ifdef ORV_DEBUG
    // The option counts only in a build with ORV_DEBUG; in the other branch the same call is still
    // expected to be refused. Results are the program's exit status, or -1 when nothing could be
    // started.
    struct Case {
        std::string cmd;
        int result;
    } cases[] = {
        {"true", 0},
        {"false", 1},
        {"orv_no_such_program_anywhere", -1},
        {"", -1},
        // No shell: the redirection is only words for echo.
        {"echo x > " + marker, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(SystemExec(c.cmd.c_str()), c.result) << c.cmd;
    // With a shell, the echo case would have created this file.
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    EXPECT_EQ(SystemExec(touch.c_str()), 0);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    DataArray *script = DataReadString("{system_exec \"false\"}");
    EXPECT_EQ(script->Node(0).Evaluate().Int(), 1);
    script->Release();
    unlink(marker.c_str());
#else
    EXPECT_EQ(SystemExec(touch.c_str()), -1);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
#endif
    gSystemArgs = saved;
    TheDebug.SetReflect(nullptr);
    DataTerminate();
}

} // namespace
