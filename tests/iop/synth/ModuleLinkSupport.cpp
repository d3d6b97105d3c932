/*
 * Plays the main program's part against the loaded sound module. SetUp starts the server thread,
 * loads the module and then opens the client; Run moves things on a millisecond at a time.
 * Incoming messages are appended to sReceived on the server thread and read from there by the
 * test's thread, with mAnswered marking how far the data requests have been dealt with. TearDown
 * lets a held server go before it stops the module and joins the thread.
 */
#include "ModuleLinkSupport.h"
#include "platform/iop/IopKernelControl.h"
#include "platform/iop/IopModulesControl.h"
#include <algorithm>

std::vector<LinkMessage> ModuleLinkTest::sReceived;
bool ModuleLinkTest::sHold = false;
int ModuleLinkTest::sHoldSema = -1;

void ModuleLinkTest::ServerEntry(void *) {
    CtlServerInit(GetThreadId(), kRpcIdEE, Record);
    CtlServerLoop();
}

void ModuleLinkTest::Record(int op, const unsigned char *data, int size) {
    LinkMessage m;
    m.mOp = op;
    if (size > 0) m.mData.assign(data, data + size);
    m.mCycle = ClockCycles();
    sReceived.push_back(m);
    if (sHold) {
        // Held inside the batch: the module's call stays in flight.
        CritSecExit();
        // The critical section is left for the wait so that other threads can enter it, and taken
        // again afterwards because the caller expects to hold it on return.
        WaitSema(sHoldSema);
        CritSecEnter();
    }
}

void ModuleLinkTest::HoldServer(bool hold) {
    bool was = sHold;
    sHold = hold;
    // Signals just on the change from held to free: TearDown clears the hold unconditionally, and
    // a spare signal would let the next held message straight through.
    if (was && !hold) SignalSema(sHoldSema);
}

void ModuleLinkTest::SetUp() {
    sReceived.clear();
    sHold = false;
    SemaParam sp = {};
    sp.maxCount = 1;
    sHoldSema = CreateSema(&sp);
    CritSecInit();
    IopConsoleCapture(&mConsole);
    ThreadParam param = {};
    param.entry = ServerEntry;
    param.stackSize = 16384;
    param.initPriority = 1;
    mServerThread = CreateThread(&param);
    ASSERT_GT(mServerThread, 0);
    StartThread(mServerThread, nullptr);
    IopRegisterModule(kSoundModuleName, SoundModuleStart);
    ASSERT_GT(IopLoadModule("host0:iop/ORV_synth_r.irx", 0, nullptr), 0);
    CtlClientInit(kRpcIdIOP);
    EXPECT_STREQ(SoundModuleFailure(), "");
}

void ModuleLinkTest::TearDown() {
    // A server still waiting in Record would not get back to its loop to end it, and the join
    // below would hang.
    HoldServer(false);
    IopUnregisterModule(kSoundModuleName);
    SoundModuleStop();
    CtlServerStop();
    JoinThread(false, mServerThread);
    // A call of the module's still on its way lands nowhere.
    EeSleepCycles(ClockMsToCycles(1));
    CritSecTerminate();
    DeleteSema(sHoldSema);
    IopConsoleCapture(nullptr);
}

std::vector<LinkMessage> ModuleLinkTest::Of(int op) const {
    std::vector<LinkMessage> out;
    for (const LinkMessage &m : sReceived)
        if (m.mOp == op) out.push_back(m);
    return out;
}

std::vector<uint8_t> ModuleLinkTest::Blocks(int blocks, int channel, double period, bool end) {
    // A 16-byte block holds 28 samples. The flag byte carries the channel number, with 0x80 added
    // on the last block: channel 1 gives 0x01 and finally 0x81.
    std::vector<uint8_t> data = AdpcmEncode(Sine(blocks * 28, period, 12000), 0);
    for (int b = 0; b < blocks; b++) AdpcmSetFlags(data, b, (uint8_t)channel);
    if (end) AdpcmSetFlags(data, blocks - 1, (uint8_t)(0x80 | channel));
    return data;
}

void ModuleLinkTest::CreateStream(int id, const std::vector<std::pair<int, bool>> &channels,
                                  const std::vector<std::vector<uint8_t>> &data) {
    StreamInfoArg info;
    memset(&info, 0, sizeof(info));
    info.mID = id;
    info.mNumChannels = (int16_t)channels.size();
    for (size_t c = 0; c < channels.size() && c < sizeof(info.mSlipEnabled); c++) {
        info.mSampleRates[c] = channels[c].first;
        info.mSlipEnabled[c] = channels[c].second;
    }
    Send(kOpIOP_StreamCreate, info);
    StreamData &s = mStreams[id];
    s.mChannels = data;
    s.mSent.assign(data.size(), 0);
}

void ModuleLinkTest::Answer() {
    // One round for each stream's requests of one batch, as the main program answers them.
    for (; mAnswered < sReceived.size(); mAnswered++) {
        const LinkMessage &m = sReceived[mAnswered];
        if (m.mOp != kOpEE_StreamData) continue;
        int id = m.Int(0), channel = m.Int(4), bytes = m.Int(8);
        auto it = mStreams.find(id);
        if (it != mStreams.end() && channel >= 0 && channel < (int)it->second.mChannels.size()) {
            StreamData &s = it->second;
            const std::vector<uint8_t> &all = s.mChannels[channel];
            // Whole 16-byte blocks, at most 4096 bytes and no more than is left. With 64 blocks,
            // 1024 bytes, a first request for 4096 gets 1024; the next gets no data but still its
            // kOpIOP_StreamEndData.
            int n = (int)std::min<size_t>(std::min(bytes, 4096), all.size() - s.mSent[channel]) & ~15;
            if (n > 0) {
                StreamDataInfoArg info;
                memset(&info, 0, sizeof(info));
                info.mID = id;
                info.mChannel = (int16_t)channel;
                // Goes ahead of the data, which itself names neither stream nor channel.
                Send(kOpIOP_StreamDataInfo, info);
                Send(kOpIOP_StreamData, all.data() + s.mSent[channel], n);
                s.mSent[channel] += n;
            }
        }
        // Requests of one stream that follow each other with the same cycle form one round. When
        // channels 0 and 1 are asked for together, the end goes out once, after channel 1's data.
        bool last = mAnswered + 1 == sReceived.size() || sReceived[mAnswered + 1].mOp != kOpEE_StreamData ||
                    sReceived[mAnswered + 1].Int(0) != id || sReceived[mAnswered + 1].mCycle != m.mCycle;
        if (last) SendInt(kOpIOP_StreamEndData, id);
    }
}

void ModuleLinkTest::Run(double ms) {
    for (double t = 0; t < ms; t += 1) {
        // Answers are queued before the poll so that they leave in this same millisecond.
        Answer();
        CtlClientPoll();
        EeSleepCycles(ClockMsToCycles(1));
    }
}
