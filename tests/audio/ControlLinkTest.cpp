#include "ConsoleSynthSupport.h"
#include "platform/iop/IopModulesControl.h"
#include "platform/sif/SifRpcControl.h"
#include <cstring>

namespace {

// The main program's client against the test module's server, and the module's client
// against a server of the main program's that records what it is handed (no synth runs).
class ControlLinkTest : public ConsoleSynthTest {
protected:
    void SetUp() override {
        ConsoleSynthTest::SetUp();
        ASSERT_GT(IopLoadModule("iop/ORV_synth_r.irx", 0, nullptr), 0);
        CtlClientInit(kRpcIdIOP);
        StartEeServer();
        // The module's client binds it within its next retry.
        EeSleepCycles(ClockMsToCycles(2));
    }
    void TearDown() override {
        StopEeServer();
        ConsoleSynthTest::TearDown();
    }

    // Lets queued batches cross (a whole 64 KB batch takes under 2 ms).
    void Cross() { EeSleepCycles(ClockMsToCycles(3)); }

    struct Received {
        int op;
        std::vector<uint8_t> data;
        bool null;
    };
    static inline std::vector<Received> sReceived;
    static void Record(int op, const unsigned char *data, int size) {
        sReceived.push_back({op, std::vector<uint8_t>(data, data + size), data == nullptr});
    }
    static void ServerEntry(void *) {
        CtlServerInit(GetThreadId(), kRpcIdEE, Record);
        CtlServerLoop();
    }
    void StartEeServer() {
        sReceived.clear();
        ThreadParam p = {};
        p.entry = ServerEntry;
        p.initPriority = 1;
        mEeServer = CreateThread(&p);
        ASSERT_GT(mEeServer, 0);
        StartThread(mEeServer, nullptr);
    }
    void StopEeServer() {
        if (mEeServer <= 0) return;
        CtlServerStop();
        EXPECT_TRUE(JoinThread(false, mEeServer));
        mEeServer = 0;
    }

    int mEeServer = 0;
};

TEST_F(ControlLinkTest, ABatchArrivesFramedPaddedAndInOrder) {
    const char three[] = "abc";
    const int32_t word = 0x01020304;
    const uint8_t twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    int before = CtlClientBytesAvail();
    EXPECT_TRUE(CtlClientCall(7));
    EXPECT_EQ(CtlClientBytesAvail(), before - 8);
    EXPECT_TRUE(CtlClientCall(8, three, 3));
    // Three bytes take a whole word.
    EXPECT_EQ(CtlClientBytesAvail(), before - 8 - 12);
    EXPECT_TRUE(CtlClientCall(9, word));
    EXPECT_TRUE(CtlClientCall(10, twelve, sizeof(twelve)));
    EXPECT_TRUE(CtlClientCall(11, true));
    CtlClientPoll();
    Cross();
    const std::vector<FakeMessage> &got = Module().mMessages;
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].mOp, 7);
    EXPECT_TRUE(got[0].mData.empty());
    EXPECT_TRUE(got[0].mNullData);
    EXPECT_EQ(got[1].mOp, 8);
    EXPECT_EQ(std::string(got[1].mData.begin(), got[1].mData.end()), "abc");
    EXPECT_EQ(got[2].Int(0), word);
    EXPECT_EQ(got[3].mData, std::vector<uint8_t>(twelve, twelve + 12));
    // A flag crosses as four bytes.
    EXPECT_EQ(got[4].mData, (std::vector<uint8_t>{1, 0, 0, 0}));
    for (const FakeMessage &m : got) EXPECT_EQ(m.mCycle, got[0].mCycle) << "one batch";
}

TEST_F(ControlLinkTest, AMessageReachingTheBatchsEndIsDroppedCountedAndReported) {
    NoticeCatcher notices;
    std::vector<uint8_t> big(kRpcBufferSize, 0x5A);
    int dropped = CtlClientDropped();
    // Header and payload would end exactly at the buffer's end.
    EXPECT_FALSE(CtlClientCall(20, big.data(), kRpcBufferSize - 8));
    EXPECT_EQ(CtlClientDropped(), dropped + 1);
    // One byte shorter fits; its padding ends at the end.
    EXPECT_TRUE(CtlClientCall(21, big.data(), kRpcBufferSize - 9));
    EXPECT_EQ(CtlClientBytesAvail(), -8);
    EXPECT_FALSE(CtlClientCall(22));
    CtlClientPoll();
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("2 messages (65528 bytes of payload) did not fit in the batch"), std::string::npos)
        << notices.Notices()[0];
    Cross();
    ASSERT_EQ(Module().mMessages.size(), 1u);
    EXPECT_EQ(Module().mMessages[0].mOp, 21);
    EXPECT_EQ(Module().mMessages[0].mData.size(), (size_t)kRpcBufferSize - 9);
    // Reported once.
    CtlClientPoll();
    EXPECT_EQ(notices.Notices().size(), 1u);
}

TEST_F(ControlLinkTest, WhileACallIsInFlightTheBatchGrowsAndGoesOutWithTheNextPoll) {
    // Nothing queued: nothing is sent.
    CtlClientPoll();
    EXPECT_EQ(SifRpcPending(), 0);
    CtlClientCall(1, (int32_t)1);
    CtlClientPoll();
    EXPECT_EQ(SifRpcPending(), 1);
    CtlClientCall(2, (int32_t)2);
    CtlClientPoll();
    CtlClientCall(3, (int32_t)3);
    // Still the first call only.
    EXPECT_EQ(SifRpcPending(), 1);
    Cross();
    CtlClientPoll();
    Cross();
    const std::vector<FakeMessage> &got = Module().mMessages;
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(got[i].Int(0), i + 1);
    EXPECT_LT(got[0].mCycle, got[1].mCycle);
    EXPECT_EQ(got[1].mCycle, got[2].mCycle);
}

TEST_F(ControlLinkTest, ABindWithoutAServerFailsAfterItsWaitAndNothingQueuesAfterIt) {
    unsigned long long start = ClockCycles();
    EXPECT_FAILS_WITH(CtlClientInit(0x1234, 50), "could not bind rpc 0x00001234: no server after 50 ms");
    EXPECT_GE(ClockCycles() - start, ClockMsToCycles(50));
    EXPECT_FALSE(CtlClientCall(1));
    CtlClientPoll();
    EXPECT_EQ(SifRpcPending(), 0);
}

TEST_F(ControlLinkTest, TheModulesBatchesReachTheMainProgramsServerInOrder) {
    int32_t a = 41, b = 42;
    Module().Send(kOpEE_StreamDone, &a, 4);
    Module().Send(kOpEE_BankSendDone, nullptr, 0);
    Module().Send(kOpEE_StreamReady, &b, 4);
    // The module binds the server once it exists, then sends with its next poll.
    EeSleepCycles(ClockMsToCycles(20));
    ASSERT_EQ(sReceived.size(), 3u);
    EXPECT_EQ(sReceived[0].op, kOpEE_StreamDone);
    EXPECT_EQ(sReceived[0].data, (std::vector<uint8_t>{41, 0, 0, 0}));
    EXPECT_EQ(sReceived[1].op, kOpEE_BankSendDone);
    EXPECT_TRUE(sReceived[1].null);
    EXPECT_EQ(sReceived[2].op, kOpEE_StreamReady);
    EXPECT_TRUE(Module().mFailures.empty());
}

TEST_F(ControlLinkTest, AMessageRunningPastItsBatchStopsTheWalkWithAFailure) {
    // A batch of our own making, on a client record of our own: one good message, then a
    // header whose size runs past the bytes sent.
    int32_t batch[5] = {kOpIOP_Debug, 0, 77, 100, 0};
    sceSifClientData client = {};
    ASSERT_EQ(sceSifBindRpc(&client, kRpcIdIOP, 0), SIF_RPC_OK);
    ASSERT_TRUE(client.server);
    ASSERT_EQ(sceSifCallRpc(&client, 0, 0, batch, sizeof(batch), nullptr, 0, nullptr, nullptr), SIF_RPC_OK);
    ASSERT_EQ(Module().mMessages.size(), 1u);
    EXPECT_EQ(Module().mMessages[0].mOp, kOpIOP_Debug);
    ASSERT_FALSE(Module().mFailures.empty());
    EXPECT_EQ(Module().mFailures.back(), "control link: the message at byte 8 of a 20-byte batch runs past its end");
}

struct PanCase {
    float pan;
    int16_t stored;
    int16_t expected;
};

TEST(VolumePanTest, FloatPansGoRoundTheCircleAndStayNearTheStoredPan) {
    const PanCase cases[] = {
        {0, 0, 0},       {0.5f, 0, 63},    {1, 0, 127},   {-1, 0, -127}, {2.5f, 0, 190},
        {-2.5f, 0, -190}, {8, 0, 0},       {4, 0, -254},  {-4, 0, -254},
        // The rear from the other side: the same direction, the nearer way round.
        {3.9f, -254, -258}, {-3.9f, 254, 258}, {3.9f, 254, 249},
    };
    for (const PanCase &c : cases) {
        VolumePan vp = {32767, c.stored};
        vp.SetFloatPan(c.pan);
        EXPECT_EQ(vp.mPan, c.expected) << "pan " << c.pan << " from " << c.stored;
        EXPECT_EQ(vp.mVolume, 32767);
    }
}

} // namespace
