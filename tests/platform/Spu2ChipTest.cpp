#include "Spu2TestSupport.h"
#include "platform/host/HostAudio.h"
#include "platform/spu2/Spu2Reverb.h"
#include "platform/ee/ClockControl.h"
#include "support/FileLimits.h"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace Iop;

const uint32_t kSample = 0x10000;

// Ten blocks of a sine that end without repeat: a 280-sample burst.
std::vector<uint8_t> Burst() {
    std::vector<uint8_t> blocks = AdpcmEncode(Sine(280, 48, 16000));
    AdpcmSetFlags(blocks, 9, 0x01);
    return blocks;
}

long FirstSound(const MemorySink &out, size_t from) {
    for (size_t i = from; i < out.Count(); i++)
        if (out.L(i) != 0 || out.R(i) != 0) return (long)i;
    return -1;
}

uint64_t RamSum(uint32_t from, uint32_t to) {
    std::vector<uint8_t> bytes(to - from);
    Spu2ReadRam(from, bytes.data(), bytes.size());
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

class Spu2ChipTest : public Spu2Fixture {
protected:
    // Voice 0 of core 1 into the effect only; the core's effect on in `mode`.
    void EffectOnly(int mode, int delay = 0, int feedback = 0) {
        sceSdSetSwitch(kSdSwitchDryL | 1, 0);
        sceSdSetSwitch(kSdSwitchDryR | 1, 0);
        sceSdSetSwitch(kSdSwitchEffectL | 1, 1);
        sceSdSetSwitch(kSdSwitchEffectR | 1, 1);
        SetEffect(1, mode, delay, feedback);
    }
    void SetEffect(int core, int mode, int delay = 0, int feedback = 0) {
        sceSdSetCoreAttr(kSdAttrEffectEnable | core, 1);
        sceSdEffectAttr attr = {core, mode | SD_EFFECT_MODE_CLEAR, 0x7fff, 0x7fff, delay, feedback};
        ASSERT_EQ(sceSdSetEffectAttr(core, &attr), SCESD_OK);
    }
};

// A sink that plays as it is rendered: the chip renders on its own every 10 ms of the clock.
class LiveSink : public MemorySink {
public:
    virtual bool Live() const { return true; }
};

// In real time a clock read under the chip's lock finds the chip's own 10 ms render due: it
// waits for the first read after the lock is let go, where it once took the lock a second
// time and hung. And the chip's reads run nothing meanwhile for another thread to wait on.
TEST_F(Spu2ChipTest, TheLiveRenderDueAtAReadUnderTheChipsLockWaitsForItsRelease) {
    LiveSink live;
    ClockSetMode(kClockReal);
    Spu2AddSink(&live);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (int i = 0; i < 5; i++) {
            // Host time only: no clock read runs the render before the chip's call does.
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(25);
            while (std::chrono::steady_clock::now() < until) {
            }
            Spu2Flush();
            Envx(0, 0);
        }
        done = true;
    });
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!done) {
        // The reader holds the lock for ever: nothing after this could run.
        fprintf(stderr, "the chip's calls under a live sink never returned\n");
        std::_Exit(1);
    }
    reader.join();
    ClockCycles();
    Spu2RemoveSink(&live);
    ClockSetMode(kClockVirtual);
    EXPECT_GT(live.Count(), 0u);
}

TEST_F(Spu2ChipTest, TheEffectHasATailAndStaysInItsWorkArea) {
    Load(kSample, Burst());
    EffectOnly(SD_EFFECT_MODE_HALL);
    uint32_t start = sceSdGetAddr(kSdAddrEffectStart | 1);
    EXPECT_EQ(start, 0x1fffffu + 1 - Spu2EffectAreaBytes(kSpu2FxHall));
    uint64_t outside = RamSum(0, start);
    SetVoice(1, 0, kSample, 4096);
    size_t from = Now();
    KeyOn(1, 0);
    Run(kSpu2Rate / 2);
    // The dry burst is not heard; the reverb answers it after its first delay and rings on.
    EXPECT_EQ(Rms(from, from + 500), 0);
    EXPECT_GT(Rms(from, Now()), 50);
    EXPECT_GT(Rms(Now() - 2400, Now()), 0);
    // It dies away to silence.
    Run(20 * kSpu2Rate);
    EXPECT_EQ(FirstSound(mOut, Now() - kSpu2Rate), -1);
    EXPECT_EQ(RamSum(0, start), outside);
    // With the effect off the same send is silent.
    sceSdSetCoreAttr(kSdAttrEffectEnable | 1, 0);
    from = Now();
    KeyOn(1, 0);
    Run(kSpu2Rate / 4);
    EXPECT_EQ(FirstSound(mOut, from), -1);
}

TEST_F(Spu2ChipTest, AnEchoComesBackAfterItsDelay) {
    Load(kSample, Burst());
    long arrival[2];
    int delays[2] = {32, 64};
    for (int i = 0; i < 2; i++) {
        EffectOnly(SD_EFFECT_MODE_ECHO, delays[i], 0);
        SetVoice(1, 0, kSample, 4096);
        size_t from = Now();
        KeyOn(1, 0);
        Run(kSpu2Rate);
        arrival[i] = FirstSound(mOut, from) - (long)from;
        EXPECT_GT(arrival[i], 1000);
        // Without feedback it comes back once, as loud as it went.
        EXPECT_GT(Rms(from + arrival[i], from + arrival[i] + 280), 5000);
        EXPECT_EQ(Rms(from + arrival[i] + 300, Now()), 0);
    }
    EXPECT_NEAR((double)arrival[1] / arrival[0], 2.0, 0.02);
}

TEST_F(Spu2ChipTest, TheChainFeedsCore0IntoCore1sEffect) {
    Load(kSample, LoopingSine());
    SetEffect(1, SD_EFFECT_MODE_ROOM);
    for (bool chain : {true, false}) {
        // Core 1 hears core 0 only through its effect, and only while the chain is on.
        sceSdSetParam(kSdCoreMixer | 1, (unsigned short)(0xfc0 | (chain ? 0x3 : 0)));
        SetVoice(0, 0, kSample, 4096);
        size_t from = Now();
        KeyOn(0, 0);
        Run(kSpu2Rate / 4);
        EXPECT_EQ(Rms(from + 6000, Now()) > 100, chain) << chain;
        KeyOff(0, 0);
        Run(10 * kSpu2Rate);
    }
}

TEST_F(Spu2ChipTest, VoiceTransfersTakeTimeAndWrapAtTheEndOfSoundRam) {
    std::vector<unsigned char> bytes(64), back(64);
    for (int i = 0; i < 64; i++) bytes[i] = (unsigned char)(i * 7 + 1);
    EXPECT_EQ(sceSdVoiceTrans(1, SD_TRANS_MODE_WRITE, bytes.data(), 0x20000, 64), 64);
    EXPECT_EQ(sceSdVoiceTransStatus(1, 0), SCESD_TRANSFER_CONTINUE);
    // One transfer at a time on a channel; the other channel is free.
    EXPECT_EQ(sceSdVoiceTrans(1, SD_TRANS_MODE_WRITE, bytes.data(), 0x30000, 64), SCESD_EBUSY);
    EXPECT_EQ(sceSdVoiceTrans(0, SD_TRANS_MODE_WRITE, bytes.data(), 0x30000, 64), 64);
    ClockAdvance(64 * 16 - 1);
    EXPECT_EQ(sceSdVoiceTransStatus(1, 0), SCESD_TRANSFER_CONTINUE);
    ClockAdvance(1);
    EXPECT_EQ(sceSdVoiceTransStatus(1, 0), SCESD_TRANSFER_FINISHED);
    EXPECT_EQ(sceSdVoiceTrans(1, SD_TRANS_MODE_READ, back.data(), 0x20000, 64), 64);
    EXPECT_EQ(back, bytes);
    // Waiting lets the clock run until the transfer is done.
    EXPECT_EQ(sceSdVoiceTransStatus(1, 1), SCESD_TRANSFER_FINISHED);
    EXPECT_EQ(sceSdVoiceTrans(1, SD_TRANS_MODE_WRITE, bytes.data(), kSpu2RamBytes - 16, 64), 64);
    std::vector<unsigned char> head(48);
    Spu2ReadRam(0, head.data(), 48);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 16, bytes.end()), head);
    struct Case {
        const char *what;
        int result;
    } refused[] = {
        {"channel 2", sceSdVoiceTrans(2, SD_TRANS_MODE_WRITE, bytes.data(), 0, 64)},
        {"stop mode", sceSdVoiceTrans(0, SD_TRANS_MODE_STOP, bytes.data(), 0, 64)},
        {"no buffer", sceSdVoiceTrans(0, SD_TRANS_MODE_WRITE, nullptr, 0, 64)},
        {"status of channel 5", sceSdVoiceTransStatus(5, 0)},
    };
    for (const Case &c : refused) EXPECT_EQ(c.result, SCESD_EINVAL) << c.what;
}

TEST_F(Spu2ChipTest, ACaptureReadsTheOutputAreasRoundByRound) {
    Load(kSample, LoopingSine());
    SetVoice(1, 2, kSample, 4096);
    KeyOn(1, 2);
    Run(100);
    static unsigned char ring[36864];
    memset(ring, 0x55, sizeof(ring));
    auto offset = [](unsigned int status) { return (status - (unsigned int)(uintptr_t)ring) & 0xffffff; };
    ASSERT_EQ(sceSdBlockTrans(0, 0x6600 | SD_BLOCK_LOOP | SD_TRANS_MODE_READ, ring, sizeof(ring)), SCESD_OK);
    size_t start = Now();
    EXPECT_EQ(offset(sceSdBlockTransStatus(0, 0)), 0u);
    // A voice transfer waits while the channel captures.
    EXPECT_EQ(sceSdVoiceTrans(0, SD_TRANS_MODE_WRITE, ring, 0, 64), SCESD_EBUSY);
    Run(100);
    EXPECT_EQ(offset(sceSdBlockTransStatus(0, 0)), 1200u);
    // Six rounds of 512 samples fill the ring; then it wraps.
    Run(3072 - 100 + 50);
    EXPECT_EQ(offset(sceSdBlockTransStatus(0, 0)), 600u);
    unsigned int stopped = (unsigned int)sceSdBlockTrans(0, SD_TRANS_MODE_STOP, nullptr, 0);
    Run(1000);
    EXPECT_EQ(sceSdBlockTransStatus(0, 0), stopped);
    // The last round: core 1's dry sides are what the master volume turned into the output;
    // core 0 and the effect return are silent.
    const unsigned char *round = ring + 5 * 6144;
    auto area = [&](int k, int j) { return (int)(int16_t)(round[k * 1024 + 2 * j] | round[k * 1024 + 2 * j + 1] << 8); };
    for (int j = 0; j < 512; j++) {
        size_t frame = start + 2560 + j;
        ASSERT_EQ(mOut.L(frame), (area(0, j) * 0x7ffe) >> 15) << j;
        ASSERT_EQ(mOut.R(frame), (area(1, j) * 0x7ffe) >> 15) << j;
        for (int k = 2; k < 6; k++) ASSERT_EQ(area(k, j), 0) << k;
    }
}

TEST_F(Spu2ChipTest, AWriteTransferPlaysIntoTheSoundDataInput) {
    static unsigned char pcm[4096];
    for (int block = 0; block < 4; block++) {
        for (int j = 0; j < 256; j++) {
            int16_t l = 8000, r = -8000;
            memcpy(pcm + block * 1024 + 2 * j, &l, 2);
            memcpy(pcm + block * 1024 + 512 + 2 * j, &r, 2);
        }
    }
    sceSdSetParam(kSdCoreDataVolL, 0x7fff);
    sceSdSetParam(kSdCoreDataVolR, 0x7fff);
    ASSERT_EQ(sceSdBlockTrans(0, SD_BLOCK_LOOP | SD_TRANS_MODE_WRITE, pcm, sizeof(pcm)), SCESD_OK);
    size_t from = Now();
    Run(3000);
    for (size_t i = from; i < Now(); i++) {
        ASSERT_NEAR(mOut.L(i), 8000, 8) << i;
        ASSERT_NEAR(mOut.R(i), -8000, 8) << i;
    }
    sceSdBlockTrans(0, SD_TRANS_MODE_STOP, nullptr, 0);
    from = Now();
    Run(100);
    EXPECT_EQ(FirstSound(mOut, from), -1);
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t Le32(const std::string &s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | (unsigned char)s[at + i];
    return v;
}

std::vector<std::string> Entries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

class Spu2OutputTest : public Spu2Fixture {
protected:
    void SetUp() override {
        Spu2Fixture::SetUp();
        mDir = testing::TempDir() + "spu2_out_" + std::to_string(getpid());
        mkdir(mDir.c_str(), 0755);
    }
    void TearDown() override {
        std::string error;
        Spu2StopOutput(error);
        for (const std::string &name : Entries(mDir)) {
            std::string p = mDir + "/" + name;
            if (rmdir(p.c_str()) != 0) unlink(p.c_str());
        }
        rmdir(mDir.c_str());
        Spu2Fixture::TearDown();
    }
    std::string mDir;
};

TEST_F(Spu2OutputTest, TheWavFileHoldsWhatTheChipPlayedAndReplacesTheOldOneAtTheEnd) {
    std::string path = mDir + "/song.wav";
    { std::ofstream(path) << "the old take"; }
    Load(kSample, LoopingSine());
    std::string error;
    ASSERT_TRUE(Spu2StartOutput(path.c_str(), "sdl", true, error)) << error;
    // Headless: the device is left alone.
    EXPECT_FALSE(HostAudioIsOpen());
    size_t from = Now();
    SetVoice(1, 0, kSample, 4096);
    KeyOn(1, 0);
    Run(kSpu2Rate / 4);
    EXPECT_EQ(ReadFile(path), "the old take");
    ASSERT_TRUE(Spu2StopOutput(error)) << error;
    size_t frames = Now() - from;
    EXPECT_EQ(frames, (size_t)kSpu2Rate / 4);
    std::string wav = ReadFile(path);
    ASSERT_EQ(wav.size(), 44 + 4 * frames);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(wav, 4), 36 + 4 * frames);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(wav, 20), 0x00020001u);
    EXPECT_EQ(Le32(wav, 24), 48000u);
    EXPECT_EQ(Le32(wav, 28), 192000u);
    EXPECT_EQ(Le32(wav, 32), 0x00100004u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(Le32(wav, 40), 4 * frames);
    EXPECT_EQ(memcmp(wav.data() + 44, &mOut.mFrames[2 * from], 4 * frames), 0);
    EXPECT_EQ(Entries(mDir), std::vector<std::string>{"song.wav"});
}

TEST_F(Spu2OutputTest, FailuresAreReportedAndLeaveNothingBehind) {
    std::string error;
    std::string missing = mDir + "/no/such/dir/out.wav";
    EXPECT_FALSE(Spu2StartOutput(missing.c_str(), nullptr, true, error));
    EXPECT_EQ(error, "cannot write the audio output " + missing + ": No such file or directory");
    EXPECT_FALSE(Spu2StartOutput(nullptr, "oss", true, error));
    EXPECT_EQ(error, "unknown audio device oss (the one there is: sdl)");
    // A target that cannot be replaced (a folder) fails at the end, and its temporary goes.
    std::string folder = mDir + "/taken.wav";
    mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(Spu2StartOutput(folder.c_str(), nullptr, true, error)) << error;
    Run(480);
    EXPECT_FALSE(Spu2StopOutput(error));
    EXPECT_NE(error.find("cannot write the audio output " + folder), std::string::npos) << error;
    EXPECT_EQ(Entries(mDir), std::vector<std::string>{"taken.wav"});
    struct stat st;
    EXPECT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

} // namespace

TEST_F(Spu2OutputTest, AFullDiscIsReportedWithTheReasonOfTheWriteThatFailed) {
    std::string path = mDir + "/song.wav", error;
    { std::ofstream(path) << "the old take"; }
    Load(kSample, LoopingSine());
    ASSERT_TRUE(Spu2StartOutput(path.c_str(), nullptr, true, error)) << error;
    SetVoice(1, 0, kSample, 4096);
    KeyOn(1, 0);
    {
        // The output passes the limit while it plays, long before it is closed.
        FileSizeLimit limit(64 * 1024);
        Run(kSpu2Rate);
    }
    EXPECT_FALSE(Spu2StopOutput(error));
    EXPECT_EQ(error, "cannot write the audio output " + path + ": File too large");
    EXPECT_EQ(ReadFile(path), "the old take");
    EXPECT_EQ(Entries(mDir), std::vector<std::string>{"song.wav"});
}

