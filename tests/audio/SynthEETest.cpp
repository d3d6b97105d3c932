/*
 * Runs the console synth against a fake sound module that records each message it receives. A test
 * starts the synth with Start, calls TheSynth or ThePs2Synth, and lets frames pass before it looks
 * at the module, because messages cross only as time goes on. The other direction works alike:
 * Module().Send posts what the module would say, and the following polls deliver it. Settings can
 * therefore be checked twice, at once in the synth's own fields and later as bytes in the recorded
 * messages.
 */
#include "ConsoleSynthSupport.h"
#include "math/Decibels.h"
#include "os/File.h"
#include "platform/iop/IopModulesControl.h"
#include "audio/MetaMusic.h"
#include "audio/StreamEE.h"
#include "audio/SynthHud.h"
#include <cstring>
#include <memory>

namespace {

// Gives the console configuration another number of stream buffers. The searched text must be in
// the configuration exactly as written here: if find came back with npos, replace would throw
// std::out_of_range.
std::string WithSpuBuffers(int buffers) {
    std::string text = ConsoleSynthConfig();
    std::string from = "(spu_buffers 24)";
    text.replace(text.find(from), from.size(), "(spu_buffers " + std::to_string(buffers) + ")");
    return text;
}

// Terminates a synth whose poll would fail: the handshake and the release without a last poll.
void TerminateWithoutPoll() {
    // The callback goes first, otherwise SynthTerminate would still be called at exit for a synth
    // that was deleted here.
    TheDebug.RemoveExitCallback(SynthTerminate);
    TheSynth->Terminate();
    delete TheSynth;
    // A null pointer is what marks the synth as gone; in a debug build SynthInit refuses to start
    // while TheSynth is set.
    TheSynth = nullptr;
}

class SynthEETest : public ConsoleSynthTest {};

TEST_F(SynthEETest, TheConfigurationAndTheEffectSettingsGoFirst) {
    Start();
    Frames(2);
    const std::vector<FakeMessage> &got = Module().mMessages;
    std::vector<int> ops;
    for (const FakeMessage &m : got) ops.push_back(m.mOp);
    // Then SynthInit's microphone and effect settings (the chain, then each core's mode,
    // volume, delay and feedback) and the meters.
    std::vector<int> expected = {kOpIOP_Init,     kOpIOP_MicFX,    kOpIOP_MicXferVolume, kOpIOP_FXChain,
                                 kOpIOP_FXAttr,   kOpIOP_FXParams, kOpIOP_FXParams,      kOpIOP_FXParams,
                                 kOpIOP_FXAttr,   kOpIOP_FXParams, kOpIOP_FXParams,      kOpIOP_FXParams,
                                 kOpIOP_Levels};
    EXPECT_EQ(ops, expected);
    // The comparison above lets the test go on after a mismatch, so an empty list has to stop it
    // here before got[0] is read.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].mData.size(), 24u);
    EXPECT_EQ(Module().Of(kOpIOP_FXChain)[0].Int(0), 1);
    std::vector<FakeMessage> attrs = Module().Of(kOpIOP_FXAttr);
    ASSERT_EQ(attrs.size(), 2u);
    // Core 1's record: the core is at byte 0 and the mode at byte 4.
    EXPECT_EQ(attrs[1].Int(0), 1);
    EXPECT_EQ(attrs[1].Int(4), 4);
    std::vector<FakeMessage> params = Module().Of(kOpIOP_FXParams);
    ASSERT_EQ(params.size(), 6u);
    // Core 0 after its feedback: -6 dB, delay 0.5, -12 dB.
    EXPECT_EQ(params[2].Short(8), (int16_t)std::lround(DbToRatio(-6) * 32767));
    // The delay runs from 0 to 127, so 0.5 gives 63.5 and is rounded to 64. Feedback has the same
    // range, while the volume at byte 8 goes up to 32767. Index 2 is the third of core 0's
    // messages, and it repeats the volume and delay set before the feedback.
    EXPECT_EQ(params[2].Int(12), 64);
    EXPECT_EQ(params[2].Int(16), (int)std::lround(DbToRatio(-12) * 127));
    EXPECT_TRUE(Module().mFailures.empty());
}

TEST_F(SynthEETest, TheStreamBuffersMustBeTwiceTheStreams) {
    // With 24 accepted and 23 refused, the limit lies exactly at twice 12 streams.
    UseConfig(WithSpuBuffers(24).c_str());
    Start();
    // The first synth has to go before the next SynthInit, which would otherwise stop at its check
    // for an existing one.
    SynthTerminate();
#ifdef ORV_DEBUG
    UseConfig(WithSpuBuffers(23).c_str());
    EXPECT_FAILS_WITH(SynthInit(), "TheSynthConfig.mSPUStreamBuffers >= 2*TheSynthConfig.mMaxStreams");
    // The failed start leaves neither pointer set, so there is no half-built synth to shut down.
    EXPECT_FALSE(ThePs2Synth);
    EXPECT_FALSE(TheSynth);
#endif
}

struct FXCase {
    float db;
    int depth;
};

TEST_F(SynthEETest, EffectVolumesDelaysAndFeedbackAreStoredAsTheChipsFields) {
    Start();
    // Volumes above 0 dB stop at 32767: 6 dB is about twice full scale and would not fit the
    // signed 16-bit field. From -96 dB down the depth is exactly 0.
    const FXCase volumes[] = {{0, 32767}, {6, 32767}, {-6, (int)std::lround(DbToRatio(-6) * 32767)}, {-96, 0}, {-120, 0}};
    for (const FXCase &c : volumes) {
        TheSynth->SetFXVolume(1, c.db);
        EXPECT_EQ(ThePs2Synth->FXAttr(1).depth_L, c.depth) << c.db;
        EXPECT_EQ(ThePs2Synth->FXAttr(1).depth_R, c.depth) << c.db;
    }
    TheSynth->SetFXVolume(0, 0);
    EXPECT_FLOAT_EQ(TheSynth->GetFXVolume(0), 0);
    TheSynth->SetFXDelay(0, 0.5f);
    EXPECT_EQ(ThePs2Synth->FXAttr(0).delay, 64);
    // The getter answers from the rounded field, so the 0.5 set above comes back as 64 / 127,
    // about 0.504.
    EXPECT_FLOAT_EQ(TheSynth->GetFXDelay(0), 64 / 127.0f);
    TheSynth->SetFXFeedback(0, 0);
    EXPECT_EQ(ThePs2Synth->FXAttr(0).feedback, 127);
    TheSynth->SetFXMode(1, 7);
    EXPECT_EQ(TheSynth->GetFXMode(1), 7);
    TheSynth->SetFXChain(false);
    EXPECT_FALSE(TheSynth->GetFXChain());
    ThePs2Synth->SetInputFX(1, true);
    EXPECT_TRUE(ThePs2Synth->GetInputFX(1));
    Frames(2);
    // Volume, delay and feedback travel as FXParams, so of all the calls above only SetFXMode adds
    // an FXAttr.
    std::vector<FakeMessage> attr = Module().Of(kOpIOP_FXAttr);
    // Two from the configuration, then this one.
    ASSERT_EQ(attr.size(), 3u);
    EXPECT_EQ(attr[2].mData.size(), 20u);
    EXPECT_EQ(attr[2].Int(0), 1);
    EXPECT_EQ(attr[2].Int(4), 7);
    ASSERT_EQ(Module().Of(kOpIOP_InputFX).size(), 1u);
    EXPECT_EQ(Module().Of(kOpIOP_InputFX)[0].Int(0), 1);
    EXPECT_EQ(Module().Of(kOpIOP_InputFX)[0].Int(4), 1);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(TheSynth->SetFXVolume(2, 0), "core == 0 || core == 1");
    EXPECT_FAILS_WITH(TheSynth->SetFXDelay(0, 1.5f), "delay >= 0.0f && delay <= 1.0f");
#endif
}

TEST_F(SynthEETest, PeakLevelsHoldForSixtyPollsAndLevelsAreNotClamped) {
    Start();
    TheSynth->EnableLevels(true);
    // The module's raw levels: index 0 is read back below as the left level and index 2 as the
    // left peak. 40000 is above the full scale of 32767 and must come out as about 1.22.
    Module().mLevels[0] = 40000;
    Module().mLevels[1] = 200;
    Module().mLevels[2] = 1000;
    Module().mLevels[3] = 500;
    ASSERT_TRUE(FramesUntil([] { return TheSynth->GetLevel(Synth::kLevelPeakLeft) > 0; }, 10));
    EXPECT_FLOAT_EQ(TheSynth->GetLevel(Synth::kLevelPeakLeft), 1000 / 32767.0f);
    EXPECT_FLOAT_EQ(TheSynth->GetLevel(Synth::kLevelLeft), 40000 / 32767.0f);
    // A lower peak must not replace the held 1000 until the hold has run out.
    Module().mLevels[2] = 10;
    int held = 0;
    // The bound ends the loop even if the peak never drops; held is then 100 and the check below
    // fails.
    while (held < 100) {
        Frame();
        if (TheSynth->GetLevel(Synth::kLevelPeakLeft) != 1000 / 32767.0f) break;
        held++;
    }
    // The poll that showed 1000, then 59 more.
    EXPECT_EQ(held, 59);
    EXPECT_FLOAT_EQ(TheSynth->GetLevel(Synth::kLevelPeakLeft), 10 / 32767.0f);
    EXPECT_TRUE(TheSynth->LevelsEnabled());
}

TEST_F(SynthEETest, NoMicrophonesExistAndTheirMessagesChangeNothing) {
    Start();
    EXPECT_EQ(TheSynth->GetMic(0), nullptr);
    EXPECT_EQ(TheSynth->GetMic(1), nullptr);
    // An index past the microphones also gives null here, with no failed assertion.
    EXPECT_EQ(TheSynth->GetMic(5), nullptr);
    int32_t connected[2] = {0, 1}, select = 1, count = 2;
    Module().Send(kOpEE_MicConnected, connected, 8);
    Module().Send(kOpEE_MicSelect, &select, 4);
    Module().Send(kOpEE_MicData, connected, 8);
    Module().Send(kOpEE_NumMics, &count, 4);
    Frames(2);
    EXPECT_EQ(TheSynth->GetNumConnectedMics(), 2);
    TheSynth->SetMicVolume(-6);
    TheSynth->SetMicFX(true);
    Frames(2);
    // The first message is the one sent at start-up, so the new volume is at index 1.
    ASSERT_EQ(Module().Of(kOpIOP_MicXferVolume).size(), 2u);
    EXPECT_EQ(Module().Of(kOpIOP_MicXferVolume)[1].Int(0), (int)std::lround(DbToRatio(-6) * 32767));
    EXPECT_FLOAT_EQ(TheSynth->GetMicVolume(), -6);
}

TEST_F(SynthEETest, TheDebugMessageAnswersZeroAndReachesTheModule) {
    Start();
    CaptureDebug debug;
    // Parse returns the list of parsed expressions; Array(0) is the message itself.
    DataNode answer = TheSynth->Handle(Parse("(synth debug)")->Array(0), true);
    EXPECT_EQ(answer.Type(), kDataInt);
    EXPECT_EQ(answer.Int(), 0);
    EXPECT_EQ(debug.Text(), "debug\n");
    Frames(2);
    EXPECT_EQ(Module().Count(kOpIOP_Debug), 1);
}

TEST_F(SynthEETest, AShutdownTheModuleNeverAcknowledgesFailsAfterItsWait) {
    Start();
    Frames(2);
    Module().mAckTerminate = false;
    uint64_t start = ClockCycles();
    EXPECT_FAILS_WITH(TheSynth->Terminate(), "SynthEE: the sound module did not acknowledge the shutdown in 10000 ms");
    // The lower bound shows that the full time was waited, and that the call did not simply fail
    // at once.
    EXPECT_GE(ClockCycles() - start, ClockMsToCycles(10000));
    // Acknowledged late, the synth goes down.
    Module().Send(kOpEE_TerminateAck, nullptr, 0);
    Frames(2);
    // The fake still has mAckTerminate off, so only the acknowledgement sent by hand can have set
    // this.
    EXPECT_TRUE(ThePs2Synth->TerminateAcked());
}

TEST_F(SynthEETest, StartUpFailsClearlyWithoutTheModuleOrItsServer) {
    IopSetModuleFails("ORV_synth_r", true);
    EXPECT_FAILS_WITH(SynthInit(), "Couldn't load synth irxs (iop_modules)");
    // Loading has to work again, or the next SynthInit would stop at the load and never reach the
    // bind.
    IopSetModuleFails("ORV_synth_r", false);
    EXPECT_FALSE(TheSynth);
    // A module that never serves: the bind gives up.
    IopRegisterModule("ORV_synth_r", [](int, char **) { return 0; });
    EXPECT_FAILS_WITH(SynthInit(), "could not bind rpc 0x75433178: no server after 10000 ms");
    EXPECT_FALSE(ThePs2Synth);
}

TEST_F(SynthEETest, AnErrorFromTheModuleStopsTheProgramAtTheNextPoll) {
    Start();
    char text[SynthEE::kErrorBytes];
    memset(text, 'x', sizeof(text));
    // The 22 bytes leave out the literal's terminator, so the x fill follows directly and the text
    // has no end within the buffer. The expected message is 22 + 41 = 63 characters.
    memcpy(text, "sound module fell over", 22);
    Module().Send(kOpEE_Error, text, sizeof(text));
    // Time passes without a frame, because a frame polls and would meet the failure outside the
    // check below.
    EeSleepCycles(ClockMsToCycles(20));
    // The text is cut at 63 characters.
    EXPECT_FAILS_WITH(TheSynth->Poll(), "sound module fell over" + std::string(41, 'x'));
    TerminateWithoutPoll();
}

TEST_F(SynthEETest, AnUnknownOrShortMessageFromTheModuleIsAFailure) {
    Start();
    // kNumEEOps is the first number past the valid opcodes and -1 the last one before them, which
    // tests both ends of the range.
    EXPECT_FAILS_WITH(SynthEE::CtlDispatch(kNumEEOps, nullptr, 0), "illegal opCode");
    EXPECT_FAILS_WITH(SynthEE::CtlDispatch(-1, nullptr, 0), "illegal opCode");
    EXPECT_FAILS_WITH(SynthEE::CtlDispatch(kOpEE_StreamDone, nullptr, 0), "SynthEE: opcode 1 carries 0 bytes, not the 4 of its record");
    // Two integers are 8 bytes, which is 4 short of the record.
    int32_t half[2] = {};
    EXPECT_FAILS_WITH(SynthEE::CtlDispatch(kOpEE_StreamData, (unsigned char *)half, 8), "not the 12 of its record");
}

// Draws nowhere and keeps the text.
class RecordingCanvas : public SynthHudCanvas {
public:
    virtual void DrawString(const char *text, const Vector2 &pos, const Orv::Color &color) {
        mText.push_back(text);
        mPos.push_back(pos);
        mColor = color;
    }
    virtual void DrawRect(const Orv::Rect &, const Orv::Color &) {}
    virtual void RegisterEndDraw(int (*)(int)) {}
    std::vector<std::string> mText;
    std::vector<Vector2> mPos;
    Orv::Color mColor;
};

TEST_F(SynthEETest, TheHudShowsTheFreeSoundMemory) {
    RecordingCanvas canvas;
    // Set before Start, because a synth registers its end-draw callback with the canvas while it
    // initialises.
    TheSynthHudCanvas = &canvas;
    Start();
    int y = TheSynth->DrawHud(100);
    // Cleared before the first ASSERT, which could leave the test early with the pointer still on
    // a local canvas.
    TheSynthHudCanvas = nullptr;
    // 2 MB less the reserve, 24 stream buffers and the effect area of mode 0.
    int free = 0x200000 - (131072 + 128) - ((0x5010 + 24 * 2048 + 63) & ~63);
    ASSERT_EQ(canvas.mText.size(), 1u);
    // 20496 + 49152 = 69648 is rounded up to 69696, a multiple of 64. That leaves 1896256 bytes,
    // and the whole-number division prints 1851 KB.
    EXPECT_EQ(canvas.mText[0], "SPU free: " + std::to_string(free / 1024) + " KB (1 frag)");
    EXPECT_EQ(canvas.mPos[0].x, 30);
    EXPECT_EQ(canvas.mPos[0].y, 84);
    EXPECT_FLOAT_EQ(canvas.mColor.g, 0.8f);
    // The HUD grows upwards: the line takes 16 from the given 100, and the returned 84 is where
    // the next item would start.
    EXPECT_EQ(y, 84);
}

TEST_F(SynthEETest, MenuMusicPlaysFromMemoryThroughTheConsoleSynth) {
    ScratchDir dir("menumusic");
    std::vector<char> image = ToneVgs(2, 1000);
    dir.Write("music.vgs", std::string(image.begin(), image.end()));
    Start();
    File *file = nullptr;
    Symbol ext;
    TheSynth->NewStreamFile("music", file, ext);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), (int)image.size());
    EXPECT_EQ(ext, Symbol("vgs"));
    // The caller owns the file that NewStreamFile hands out.
    delete file;
    MetaMusic music;
    music.LoadAndPlay("music", true);
    float seconds = 0;
    ASSERT_TRUE(FramesUntil([&] {
        TheTaskMgr.SetUISeconds(seconds += 1 / 60.0f);
        music.Poll();
        return music.GetStream() && music.GetStream()->IsPlaying();
    }));
    // The cast fails for any other kind of stream, so it proves that the music runs through the
    // console's own.
    StreamEE *s = dynamic_cast<StreamEE *>(music.GetStream());
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->GetPan(0), -1);
    EXPECT_FLOAT_EQ(s->GetPan(1), 1);
    // It loops: after three seconds it still plays, and the module has had more than the file.
    for (int i = 0; i < 180; i++) {
        TheTaskMgr.SetUISeconds(seconds += 1 / 60.0f);
        music.Poll();
        Frame();
    }
    EXPECT_TRUE(s->IsPlaying());
    FakeStream *played = Module().FindStream(s->ID());
    ASSERT_TRUE(played);
    // The file holds both channels, so one channel's share is at most half of it. More than that
    // means data was sent again.
    EXPECT_GT(played->mChannels[0].mReceived.size(), image.size() / 2);
    EXPECT_FALSE(played->mChannels[0].mEnded);
}

} // namespace
