// The full-screen movie player on the console renderer, the pads and the sound chip: who may
// skip, what is put back afterwards, a file that is not there, sound that comes late, and the
// disc's stream file.
#include "PsRndTestSupport.h"
#include "audio/Synth.h"
#include "os/Joypad.h"
#include "platform/cdvd/CdvdReadControl.h"
#include "platform/ee/ClockControl.h"
#include "platform/host/HostIoControl.h"
#include "platform/pad/PadDevice.h"
#include "platform/sif/SifDma.h"
#include "platform/spu2/Libsd.h"
#include "platform/spu2/Spu2.h"
#include "render_ps2/MoviePlayer.h"
#include "render_ps2/PsMovie.h"
#include "render_ps2/StreamFile.h"
#include "support/Capture.h"
#include "tools/movietool/MovieEncoder.h"
#include "utl/SystemArgs.h"
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SetUp cuts this into its top-level sections and puts each in place of the one of the same name.
// zb_guitar and dualshock both ask for type 2, so only the stick held at -1.0 on both axes sets a
// guitar apart; Hold moves the stick for that reason.
const char kMovieConfig[] = R"(
(joypad
   (disable 0) (deadzone 20) (threshold 0.5) (hold_ms 500) (repeat_ms 100) (ignore)
   (controllers
      (zb_guitar (detect (type 2) (stick 0 X -1.0) (stick 0 Y -1.0)))
      (dualshock2 (detect (type 3)))
      (dualshock (detect (type 2)))))
(synth
   (use_null_synth 1) (mics 0) (bank_slots 0) (mute 0) (level_analysis 0)
   (mic (gain 1) (dma 1) (compressor 0 0.25) (fx 0) (volume 0))
   (fx (chain 0) (core_0 (mode 0) (volume 0) (delay 0) (feedback 0)) (core_1 (mode 0) (volume 0) (delay 0) (feedback 0)))
   (iop (max_sfx 48) (max_streams 12) (spu_buffers 8) (max_slip 250))
   (sfx (distance_scale 1) (listener_radius 1) (sound_speed 340) (max_angle_delta 0.1))
   (metamusic (fade_rate 2) (volume -6) (play_from_memory 1) (use_rnd_heap 0)))
)";

// A synth that keeps its effect settings, and the calls made of them.
class RecordingSynth : public Synth {
public:
    // The setters store the value and log the call without passing it on to Synth. The text is
    // compared whole in the restore test, so %g matters: -96 must come out as "fx_volume 0 -96",
    // with no decimals.
    void SetFXVolume(int core, float db) override {
        mFxVolume[core] = db;
        mCalls.push_back(MakeString("fx_volume %d %g", core, db));
    }
    float GetFXVolume(int core) const override { return mFxVolume[core]; }
    void SetFXChain(bool chain) override {
        mChain = chain;
        mCalls.push_back(MakeString("fx_chain %d", chain));
    }
    bool GetFXChain() const override { return mChain; }
    // The two cores start at different levels, and both differ from the movie's -96, so a level
    // not put back, or put back on the wrong core, shows up in the restore test.
    float mFxVolume[2] = {-3, -9};
    bool mChain = true;
    std::vector<std::string> mCalls;
};

// What the chip plays.
class SoundSink : public Spu2Sink {
public:
    // A frame is a left and a right sample, so count frames are 2 * count values. Everything is
    // kept until the sink goes, and the tests look for the peak over both channels together.
    void Write(const int16_t *frames, int count) override { mFrames.insert(mFrames.end(), frames, frames + 2 * count); }
    std::vector<int16_t> mFrames;
};

// Each test writes its movie with the encoder into a directory of its own, plays it through
// PlayMovie, and judges the result by machine time, by what the chip played, or by the state left
// behind. Time is counted on the emulated clock, so the speed of the host does not enter into the
// bounds.
class MoviePlayerTest : public PsRndTest {
protected:
    void SetUp() override {
        PsRndTest::SetUp();
        DataArray *more = DataReadString(kMovieConfig);
        // These sections take the place of the renderer tests' own.
        for (int i = 0; i < more->Size(); i++) {
            Symbol name = more->Array(i)->Sym(0);
            // The old section has to go before the new one is appended, or the config would hold
            // two of one name. FindArray is asked not to insist, so a section the renderer tests
            // lack is simply added.
            if (DataArray *old = SystemConfig()->FindArray(name, false)) SystemConfig()->Remove(DataNode(old, kDataArray));
            SystemConfig()->Insert(SystemConfig()->Size(), more->Node(i));
        }
        more->Release();
        PadReset();
        // Comes after the sections above are in place, so that the joypad section in force is this
        // file's.
        JoypadInit();
        // The process id keeps test programs running side by side out of each other's files. Tests
        // of one process share the name, which works because TearDown deletes the directory after
        // each.
        mDir = "/tmp/orv_movie_" + std::to_string(getpid());
        mkdir(mDir.c_str(), 0755);
    }
    void TearDown() override {
        JoypadTerminate();
        PadReset();
        // Some tests point TheSynth at a synth on their own stack, which is gone by now; the next
        // test must not find that pointer.
        TheSynth = nullptr;
        std::string cmd = "rm -rf " + mDir;
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
        PsRndTest::TearDown();
    }
    // A movie of the pattern: `frames` pictures of 64 x 32 (or, large, of 640 x 448 at the
    // finest quantiser: 40 KB each), a square wave a little longer.
    std::string WriteMovie(const char *name, int frames, int audioLead = 0x6000 + 0x800, bool large = false) {
        std::vector<movie::CodedPicture> coded;
        movie::Flags flags;
        if (large) flags.qsc = 1;
        for (int k = 0; k < frames; k++)
            coded.push_back(movie::Encode(movie::PatternFrame(large ? 640 : 64, large ? 448 : 32, k), flags));
        movie::Sound tone;
        // Pictures run at 30 a second and the sound at 48,000 frames. Twelve pictures last 0.4 s,
        // or 19,200 sound frames, and the 4,800 more make 0.5 s, so the sound outlasts the
        // pictures by a tenth of a second.
        for (int i = 0; i < 48000 * frames / 30 + 4800; i++) {
            // The sign turns every 55 samples, which makes a period of 110 and a tone of about 436
            // Hz.
            int16_t v = (int16_t)(8000 * ((i / 55) % 2 ? 1 : -1));
            tone.frames.insert(tone.frames.end(), {v, v});
        }
        movie::StreamOptions options;
        // Stereo 16-bit sound at 48 kHz is 192,000 bytes a second. The default of 26,624 bytes
        // puts the sound about 0.14 s ahead; a negative lead puts it behind, so -48,000 is a
        // quarter of a second late.
        options.audioLeadBytes = audioLead;
        std::vector<uint8_t> pss = movie::ProgramStream(coded, &tone, options);
        std::string path = mDir + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller opens the path.
        std::ofstream(path, std::ios::binary).write((const char *)pss.data(), (std::streamsize)pss.size());
        return path;
    }
    // Plugs player 0's controller with `buttons` held, and lets the joypads see it.
    void Hold(PadModel model, unsigned buttons) {
        // The polls with nothing plugged in let the joypads see the old controller leave, so that
        // the type is detected afresh for the next model. Stick and buttons are set before the
        // second run of polls and stay as they are, so the button is already down when the movie
        // starts.
        PadUnplug(0, 0);
        Polls(10);
        PadPlug(0, 0, model, true);
        if (model == kPadModelGuitar) PadSetStick(0, 0, 0, 0, 0);
        PadSetButtons(0, 0, buttons);
        Polls(30);
    }
    void Polls(int n) {
        for (int i = 0; i < n; i++) {
            // Each poll is given a sixtieth of a second of machine time, so the 30 polls after
            // plugging in amount to half a second.
            ClockAdvance(kEeClockHz / 60);
            JoypadPoll();
        }
    }
    // The machine time the movie took, in frames of the display.
    double Play(const std::string &path, float skipDelay = 0) {
        // One second of machine time comes back as 29.97. PlayMovie has to succeed here, so a test
        // of a missing file calls it directly.
        uint64_t start = ClockCycles();
        EXPECT_TRUE(PlayMovie(path.c_str(), skipDelay, nullptr, nullptr));
        return (double)(ClockCycles() - start) * 29.97 / kEeClockHz;
    }

    std::string mDir;
};
PS_RND_TEST_P(MoviePlayerTest);

TEST_P(MoviePlayerTest, Player0SkipsByStartOrTheButtonOfItsControllerOnceTheDelayIsOver) {
    // Twelve pictures are the yardstick: a movie that was not skipped takes at least 12 frames,
    // and a skipped one must stay under that.
    std::string path = WriteMovie("skip.pss", 12);
    struct Case {
        const char *what;
        PadModel model;
        unsigned buttons;
        float delay;
        bool skips;
    } cases[] = {
        {"nothing held", kPadModelDualShock2, 0, 0, false},
        {"Start on a pad", kPadModelDualShock2, 1u << kJoypadStart, 0, true},
        {"Cross on a pad", kPadModelDualShock2, 1u << kJoypadCross, 0, true},
        {"R2 on a pad", kPadModelDualShock2, 1u << kJoypadR2, 0, false},
        {"Start on a guitar", kPadModelGuitar, 1u << kJoypadStart, 0, true},
        {"R2 on a guitar", kPadModelGuitar, 1u << kJoypadR2, 0, true},
        {"Cross on a guitar", kPadModelGuitar, 1u << kJoypadCross, 0, false},
        {"Start before the delay is over", kPadModelDualShock2, 1u << kJoypadStart, 0.2f, true},
        {"Start, with a delay past the end", kPadModelDualShock2, 1u << kJoypadStart, 60, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Hold(c.model, c.buttons);
        // If the guitar were taken for a plain pad, the R2 and Cross cases below would be testing
        // the wrong rule.
        if (c.model == kPadModelGuitar) {
            EXPECT_STREQ(JoypadControllerType(0).Str(), "zb_guitar");
        }
        double frames = Play(path, c.delay);
        if (!c.skips) {
            EXPECT_GE(frames, 12);
        } else if (c.delay == 0) {
            // The first picture can be skipped already.
            EXPECT_LE(frames, 4);
        } else {
            // With a delay of 0.2 s the bound is 0.2 * 29.97, about 6 frames. The button is down
            // from the start, so the movie must hold out until then and still end before its
            // twelfth frame.
            EXPECT_GE(frames, c.delay * 29.97);
            EXPECT_LT(frames, 12);
        }
    }
}

TEST_P(MoviePlayerTest, TheDisplayAndTheAudioEnginesSettingsArePutBack) {
    std::string path = WriteMovie("restore.pss", 4);
    RecordingSynth synth;
    synth.Init();
    TheSynth = &synth;
    synth.SetMasterVolume(-6);
    struct Mode {
        int width, bpp;
        bool progressive;
    } modes[] = {{512, 16, false}, {640, 32, true}};
    // The two modes differ in width, depth and scan, so going back to one fixed mode would fail
    // for at least one of them.
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.width);
        ASSERT_TRUE(ThePsRnd.Reset(m.width, 448, m.bpp, false, m.progressive));
        // Forgets the calls of the previous round, so that the first three entries are the ones
        // this movie made.
        synth.mCalls.clear();
        Play(path);
        EXPECT_EQ(ThePsRnd.ScreenWidth(), m.width);
        EXPECT_EQ(ThePsRnd.ScreenHeight(), 448);
        EXPECT_EQ(ThePsRnd.ScreenBpp(), m.bpp);
        EXPECT_EQ(ThePsRnd.Progressive(), m.progressive);
        EXPECT_FALSE(ThePsRnd.MovieSync());
        EXPECT_TRUE(PsMovie::Holding());
        EXPECT_FLOAT_EQ(synth.GetMasterVolume(), -6);
        EXPECT_TRUE(synth.GetFXChain());
        EXPECT_FLOAT_EQ(synth.GetFXVolume(0), -3);
        EXPECT_FLOAT_EQ(synth.GetFXVolume(1), -9);
        // Quiet while the movie played.
        std::vector<std::string> during(synth.mCalls.begin(), synth.mCalls.begin() + std::min<size_t>(3, synth.mCalls.size()));
        // The list was cut to at most three calls, so a movie that made fewer fails the comparison
        // instead of reading past the end. The chain is switched off first, then both cores are
        // turned down.
        EXPECT_EQ(during, (std::vector<std::string>{"fx_chain 0", "fx_volume 0 -96", "fx_volume 1 -96"}));
        // The chip's master volume stays where the movie set it.
        EXPECT_EQ(Iop::sceSdGetParam(Iop::kSdCoreMasterVolL | 1), 0x3FFF);
    }
    synth.Terminate();
}

TEST_P(MoviePlayerTest, AFileThatIsNotThereChangesNothing) {
    RecordingSynth synth;
    synth.Init();
    TheSynth = &synth;
    ASSERT_TRUE(ThePsRnd.Reset(512, 448, 16, false, false));
    int blocks = 0;
    {
        CaptureDebug capture;
        EXPECT_FALSE(PlayMovie((mDir + "/none.pss").c_str(), 0, nullptr, nullptr));
#ifdef ORV_DEBUG
        EXPECT_NE(capture.Text().find("Couldn't open " + mDir + "/none.pss\n"), std::string::npos) << capture.Text();
#endif
    }
    EXPECT_EQ(ThePsRnd.ScreenWidth(), 512);
    EXPECT_EQ(ThePsRnd.ScreenBpp(), 16);
    // Not even calls that cancel each other out are allowed, so the file has to be found before
    // the effects are silenced.
    EXPECT_TRUE(synth.mCalls.empty());
    EXPECT_TRUE(PsMovie::Holding());
    (void)blocks;
    synth.Terminate();
}

TEST_P(MoviePlayerTest, SoundThatComesLateIsWaitedForThenPlays) {
    // The sound a quarter of a second behind large pictures: the video ring is full before the
    // sound's first packet comes.
    std::string path = WriteMovie("late.pss", 16, -48000, true);
    SoundSink sink;
    Spu2AddSink(&sink);
    CaptureDebug capture;
    Play(path);
    // The sink is a local, so it has to be taken off the chip before the test returns.
    Spu2RemoveSink(&sink);
#ifdef ORV_DEBUG
    const std::string line = "Audio delayed, need to increase video buffer\n";
    size_t count = 0;
    for (size_t at = capture.Text().find(line); at != std::string::npos; at = capture.Text().find(line, at + 1)) count++;
    EXPECT_GE(count, 3u) << capture.Text();
#endif
    // Then the square wave plays at its level.
    int peak = 0;
    for (int16_t v : sink.mFrames) peak = std::max(peak, std::abs((int)v));
    // The wave was written at 8,000; the lower bound leaves room for what coding and mixing
    // change, yet is far above silence.
    EXPECT_GT(peak, 6000);
}

TEST_P(MoviePlayerTest, SoundPacketsShorterThanTheirHeaderOrLargerThanTheRingAreDroppedAndTheMovieGoesOn) {
    std::string path = WriteMovie("odd.pss", 12);
    // The untouched movie is timed first, since the same path is overwritten below.
    double plain = Play(path);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The new packets go in where a pack begins, so the packs on both sides stay whole and the
    // later ones merely move back.
    const size_t at = 4 * 2048;
    ASSERT_EQ(bytes.substr(at, 4), std::string("\0\0\1\xBA", 4)) << "a pack starts there";
    // Private stream 1 packets of channel 0: 2 bytes, and 60,000 (the ring holds 49,152).
    auto packet = [](const std::string &payload) {
        // The length field counts what follows it: three header bytes and the payload. For 60,000
        // bytes that is 60,003, or 0xEA63, which still fits the field's 16 bits. The literals
        // carry explicit sizes because they contain zero bytes.
        size_t length = 3 + payload.size();
        return std::string("\0\0\1\xBD", 4) + (char)(length >> 8) + (char)length + std::string("\x80\0\0", 3) + payload;
    };
    std::string big = std::string("\xA0\0\0\0", 4) + std::string(60000 - 4, '\0');
    bytes.insert(at, packet(std::string("\xA0\0", 2)) + packet(big));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    SoundSink sink;
    Spu2AddSink(&sink);
    NoticeCatcher notices;
    double odd = Play(path);
    Spu2RemoveSink(&sink);
    std::string all;
    for (const std::string &n : notices.Notices()) all += n + "\n";
    EXPECT_NE(all.find("Movie: a sound packet of 2 bytes dropped (shorter than its 4-byte header)"), std::string::npos) << all;
    EXPECT_NE(all.find("Movie: a sound packet of 60000 bytes dropped (the ring holds 49152)"), std::string::npos) << all;
    // Exactly one notice for each bad packet; a packet tried again would add more.
    EXPECT_EQ(notices.Notices().size(), 2u) << all;
    // Neither is offered again and again: the movie takes its time, and its sound plays.
    EXPECT_NEAR(odd, plain, 2);
    int peak = 0;
    for (int16_t v : sink.mFrames) peak = std::max(peak, std::abs((int)v));
    EXPECT_GT(peak, 6000);
}

// The disc's stream file: the console name, reads of what has arrived, and the file's end.
TEST_P(MoviePlayerTest, TheStreamFileReadsToTheFilesEndAndNoFurther) {
    std::string disc = mDir + "/disc";
    mkdir(disc.c_str(), 0755);
    mkdir((disc + "/videos").c_str(), 0755);
    mkdir((disc + "/videos/a").c_str(), 0755);
    std::string bytes;
    // The letters repeat every 23 bytes, and 2,048 leaves a remainder of 1, so each of the file's
    // ten sectors starts on a different letter and a misplaced one is noticed. The pattern ends at
    // w, so a z can only come from next.pss.
    for (int i = 0; i < 20000; i++) bytes += (char)('a' + i % 23);
    std::ofstream(disc + "/videos/a/b.pss", std::ios::binary) << bytes;
    std::ofstream(disc + "/videos/next.pss", std::ios::binary) << std::string(50000, 'z');
    HostIoSetDiscRoot(disc.c_str());
    CdvdResetDrive();
    sceCdlFILE next;
    // A file after it on the disc, whose sectors must not be read as the movie's.
    ASSERT_EQ(sceCdSearchFile(&next, "\\VIDEOS\\NEXT.PSS;1"), 1);
    EXPECT_EQ(NewStreamFile("videos/none.pss"), nullptr);
    File *f = NewStreamFile("videos/a/b.pss");
    ASSERT_NE(f, nullptr);
    std::vector<char> buf(16384, 0);
    int got = 0;
    ASSERT_TRUE(f->ReadAsync(buf.data(), 16384));
    EXPECT_FALSE(f->ReadDone(got)) << "the drive is still seeking";
    while (!f->ReadDone(got)) ClockSpin();
    EXPECT_EQ(got, 16384);
    EXPECT_EQ(std::string(buf.data(), 16384), bytes.substr(0, 16384));
    // The ring holds 8 sectors by now: the next read completes inside its start.
    ClockAdvance(ClockMsToCycles(20));
    // This asks for 16,384 bytes although 3,616 are left. The count must be 3,616, even though the
    // file's last sector reaches past its end.
    ASSERT_TRUE(f->ReadAsync(buf.data(), 16384));
    EXPECT_TRUE(f->ReadDone(got));
    EXPECT_EQ(got, 20000 - 16384) << "the read stops at the file's end";
    EXPECT_EQ(std::string(buf.data(), got), bytes.substr(16384));
    // Asking again after completion gives the same count and does not start another read.
    EXPECT_TRUE(f->ReadDone(got));
    EXPECT_EQ(got, 20000 - 16384);
    // At the end of the file a read is still accepted, and completes at once with 0 bytes.
    ASSERT_TRUE(f->ReadAsync(buf.data(), 16384));
    EXPECT_TRUE(f->ReadDone(got));
    EXPECT_EQ(got, 0);
    delete f;
    // No sound processor memory for its ring: no file.
    void *hog = nullptr;
    // Tries from 2 MB downwards in steps of 4 KB and keeps the first block granted, so what
    // remains is too little for the stream's 163,856 bytes, which is 80 sectors of 2,048 and 16
    // bytes.
    for (int size = 0x200000; size >= 0x1000 && !hog; size -= 0x1000) hog = sceSifAllocIopHeap(size);
    {
        CaptureDebug capture;
        EXPECT_EQ(NewStreamFile("videos/a/b.pss"), nullptr);
#ifdef ORV_DEBUG
        EXPECT_NE(capture.Text().find("Failed to allocate 163856 bytes on IOP.\n"), std::string::npos) << capture.Text();
#endif
    }
    // The heap, the drive and the disc root outlive this test, so all three are put back for the
    // next one.
    sceSifFreeIopHeap(hog);
    CdvdResetDrive();
    HostIoSetDiscRoot(".");
}

TEST_P(MoviePlayerTest, AMovieCutShortOnTheDiscEndsAtItsLastPicture) {
    std::string disc = mDir + "/disc";
    mkdir(disc.c_str(), 0755);
    mkdir((disc + "/videos").c_str(), 0755);
    std::ifstream in(WriteMovie("whole.pss", 10, 0x6000 + 0x800, true), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cut falls at half the bytes, wherever that lands in a picture or a pack, so the player
    // also has to cope with a broken last piece.
    std::ofstream(disc + "/videos/cut.pss", std::ios::binary) << whole.substr(0, whole.size() / 2);
    // Another movie's sectors follow it on the disc.
    std::ofstream(disc + "/videos/after.pss", std::ios::binary) << whole;
    HostIoSetDiscRoot(disc.c_str());
    CdvdResetDrive();
    sceCdlFILE f;
    ASSERT_EQ(sceCdSearchFile(&f, "\\VIDEOS\\CUT.PSS;1"), 1);
    ASSERT_EQ(sceCdSearchFile(&f, "\\VIDEOS\\AFTER.PSS;1"), 1);
    SetUsingCD(true);
    // The initialisers run from left to right, so the cut movie plays first and the whole one
    // gives the time to compare with.
    double cut = Play("videos/cut.pss"), all = Play("videos/after.pss");
    SetUsingCD(false);
    // About half the pictures, and none of the next file's.
    EXPECT_LT(cut, all - 3);
    EXPECT_GE(cut, 3);
    CdvdResetDrive();
    HostIoSetDiscRoot(".");
}

} // namespace
