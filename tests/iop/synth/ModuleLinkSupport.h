#pragma once
// The sound module loaded as the main program loads it, on the sound processor's threads, and
// the main program's end of the control link in the test: its client sends batches to the
// module, its server records every message the module sends. The test lets the machine run by
// waiting on the clock. Only the main program's headers may stand beside this one.
#include "iop/synth/SoundModule.h"
#include "os/CritSec.h"
#include "support/AdpcmTestEncoder.h"
#include "platform/ClockTestSupport.h"
#include "platform/ee/Clock.h"
#include "platform/ee/Kernel.h"
#include "platform/iop/IopKernel.h"
#include "platform/iop/IopModules.h"
#include "platform/spu2/Libsd.h"
#include "platform/spu2/Spu2.h"
#include "audio/ControlLink.h"
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

struct LinkMessage {
    int mOp;
    std::vector<uint8_t> mData;
    // When its batch arrived: the messages of one batch share it.
    uint64_t mCycle;
    int32_t Int(int offset) const {
        int32_t v = 0;
        if (offset >= 0 && offset + 4 <= (int)mData.size()) memcpy(&v, mData.data() + offset, 4);
        return v;
    }
    int16_t Short(int offset) const {
        int16_t v = 0;
        if (offset >= 0 && offset + 2 <= (int)mData.size()) memcpy(&v, mData.data() + offset, 2);
        return v;
    }
};

class ModuleLinkTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Queued for the module's next batch.
    void Send(int op, const void *data = nullptr, int size = 0) { EXPECT_TRUE(CtlClientCall(op, data, size)) << op; }
    template <class T> void Send(int op, const T &arg) { Send(op, &arg, (int)sizeof(arg)); }
    void SendInt(int op, int32_t v) { Send(op, &v, 4); }
    void Init(const SynthConfig &config) { Send(kOpIOP_Init, config); }
    // Lets `ms` go by, sending the batch every millisecond and answering the module's data
    // requests from the streams' data.
    void Run(double ms);
    // Runs until `done` holds, at most `mostMs`; false when it never did.
    template <class F> bool RunUntil(F done, double mostMs) {
        for (double t = 0; t < mostMs; t += 1) {
            if (done()) return true;
            Run(1);
        }
        return done();
    }

    std::vector<LinkMessage> Of(int op) const;
    int Count(int op) const { return (int)Of(op).size(); }
    const std::vector<LinkMessage> &Received() const { return sReceived; }
    void Clear() {
        sReceived.clear();
        mAnswered = 0;
    }

    // A stream of the given channels (rate, slip), its data answered from `data` per channel.
    void CreateStream(int id, const std::vector<std::pair<int, bool>> &channels,
                      const std::vector<std::vector<uint8_t>> &data);
    // A channel's data: a sine at 1/period of the rate, the last block marked as the end.
    static std::vector<uint8_t> Blocks(int blocks, int channel, double period = 48, bool end = true);

    // While set, the main program's server holds the first batch it gets (it answers it when
    // cleared), so the module's sends pile up.
    static void HoldServer(bool hold);

    SynthConfig mConfig = {2, 8, 4, 24, 0, 250};
    std::string mConsole;

private:
    static void ServerEntry(void *);
    static void Record(int op, const unsigned char *data, int size);
    void Answer();

    struct StreamData {
        std::vector<std::vector<uint8_t>> mChannels;
        std::vector<size_t> mSent;
    };
    std::map<int, StreamData> mStreams;
    size_t mAnswered = 0;
    int mServerThread = 0;
    static std::vector<LinkMessage> sReceived;
    static bool sHold;
    static int sHoldSema;
};
