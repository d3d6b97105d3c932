/*
 * Runs the MPEG library's demuxer and decoder on small streams and compares the results with what
 * the movie helpers compute. For decoding, LoadEs places a stream in DMA memory, sceMpegGetPicture
 * asks for data through OnNoData, and that callback starts the next transfer to the IPU and moves
 * mSent on. Demuxing takes another path: sceMpegDemuxPss is handed the bytes directly and passes
 * payloads to OnVideo and OnAudio, which append them to vectors. The callbacks find the fixture
 * through the pointer registered in SetUp, and LoadEs has to come before the first picture is
 * asked for.
 */
#include "IpuTestSupport.h"
#include "platform/ee/Clock.h"
#include "platform/ipu/Mpeg.h"
#include <algorithm>

namespace {

// A decoder on the library with callbacks that record what they get; the video elementary
// stream comes from DMA memory, 4 KB a no-data call, as the full-screen player sends it.
class MpegTest : public IpuTest {
protected:
    void SetUp() override {
        IpuTest::SetUp();
        // Sized before sceMpegCreate because the library gets a raw pointer into it; resizing it
        // later could move the storage under the decoder.
        mWork.assign(1 << 16, 0);
        ASSERT_EQ(sceMpegInit(), 0);
        ASSERT_NE(sceMpegCreate(&mMpeg, mWork.data(), (int)mWork.size()), nullptr);
        sceMpegAddCallback(&mMpeg, sceMpegCbError, OnError, this);
        sceMpegAddCallback(&mMpeg, sceMpegCbNodata, OnNoData, this);
        sceMpegAddCallback(&mMpeg, sceMpegCbBackground, OnBackground, this);
        sceMpegAddStrCallback(&mMpeg, sceMpegStrM2V, 0, OnVideo, this);
        sceMpegAddStrCallback(&mMpeg, sceMpegStrPCM, 0, OnAudio, this);
    }
    void TearDown() override {
        // The decoder goes before the base fixture it was built on, the reverse of SetUp.
        sceMpegDelete(&mMpeg);
        IpuTest::TearDown();
    }
    static MpegTest *T(void *p) { return (MpegTest *)p; }
    // Only records the message; each test decides whether an error was expected.
    static int OnError(sceMpeg *, sceMpegCbData *d, void *p) {
        T(p)->mErrors.push_back(d->error.errMessage);
        return 1;
    }
    static int OnNoData(sceMpeg *, sceMpegCbData *, void *p) {
        MpegTest &t = *T(p);
        t.mNoData++;
        // Once all is sent, no transfer is started and the decoder has to find the end by itself.
        // The check also keeps the unsigned subtraction below from wrapping, since mSent can end
        // up past mEsBytes.
        if (t.mSent >= t.mEsBytes) return 1;
        size_t left = t.mEsBytes - t.mSent;
        // Rounds up to whole 16-byte quadwords: with 100 bytes left, (100 + 15) / 16 gives 7, and
        // mSent grows by 112. It therefore stays a multiple of 16, which the division in the Addr
        // call relies on.
        int qwc = (int)((std::min<size_t>(left, 4096) + 15) / 16);
        t.StartNormal(kDmaToIpu, t.mStream->Addr((int)(t.mSent / 16)), qwc);
        t.mSent += (size_t)qwc * 16;
        return 1;
    }
    static int OnBackground(sceMpeg *, sceMpegCbData *, void *p) {
        T(p)->mBackground++;
        // Moves the clock on while the decoder waits for the unit.
        ClockSpin();
        return 1;
    }
    static int OnVideo(sceMpeg *, sceMpegCbData *d, void *p) {
        MpegTest &t = *T(p);
        // Refuses every other packet while mRefuse lasts: 1000 is even, so the packet is refused
        // and 999 remains; 999 is odd, so the next one is taken. At zero nothing is refused. A
        // refused payload is not recorded, so it must be offered again or mVideo comes out short.
        if (t.mRefuse && t.mRefuse-- % 2 == 0) return 0;
        t.mVideo.insert(t.mVideo.end(), d->str.data, d->str.data + d->str.len);
        return 1;
    }
    static int OnAudio(sceMpeg *, sceMpegCbData *d, void *p) {
        MpegTest &t = *T(p);
        t.mAudioPackets++;
        t.mAudio.insert(t.mAudio.end(), d->str.data, d->str.data + d->str.len);
        return 1;
    }
    void LoadEs(const std::vector<uint8_t> &es) {
        LoadStream(es);
        // The stream's own length in bytes, before OnNoData rounds its last block up.
        mEsBytes = es.size();
        mSent = 0;
    }

    std::vector<uint8_t> mWork;
    sceMpeg mMpeg;
    std::vector<std::string> mErrors;
    int mNoData = 0, mBackground = 0, mAudioPackets = 0, mRefuse = 0;
    size_t mEsBytes = 0, mSent = 0;
    std::vector<uint8_t> mVideo, mAudio;
};
GRAPHICS_TEST_P(MpegTest);

std::vector<movie::CodedPicture> Frames(int w, int h, int n, const char *flags = "") {
    movie::Flags f;
    std::string error;
    f.Parse(flags, error);
    std::vector<movie::CodedPicture> frames;
    for (int k = 0; k < n; k++) frames.push_back(movie::Encode(movie::PatternFrame(w, h, k), f));
    return frames;
}

TEST_P(MpegTest, DemuxHandsEachStreamItsPayloadsInWhateverPiecesTheyCome) {
    std::vector<movie::CodedPicture> frames = Frames(64, 32, 6);
    movie::Sound sound;
    // The two channels carry i and -i, so samples that are swapped or shifted change the bytes.
    // Values beyond 32767 wrap in the cast.
    for (int i = 0; i < 48000; i++) sound.frames.insert(sound.frames.end(), {(int16_t)i, (int16_t)-i});
    std::vector<uint8_t> pss = movie::ProgramStream(frames, &sound);
    std::vector<uint8_t> wantVideo, wantAudio;
    std::string error;
    ASSERT_TRUE(movie::DemuxProgramStream(pss, wantVideo, &wantAudio, error)) << error;
    struct Case {
        const char *what;
        size_t piece;
        int refuse;
    } cases[] = {{"whole packs", 16384, 0}, {"packs cut anywhere", 1001, 0}, {"a few bytes at a time", 7, 0},
                 {"every other video packet refused once", 5000, 1000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Drops whatever the previous case left in the demuxer, as each case starts again at the
        // first byte.
        sceMpegReset(&mMpeg);
        mVideo.clear();
        mAudio.clear();
        mAudioPackets = 0;
        mRefuse = c.refuse;
        int refusals = 0;
        // Moves on by what was taken, not by what was offered, so the bytes left over lead the
        // next call. The loop gets past a refused packet because OnVideo accepts it the next time.
        for (size_t at = 0; at < pss.size();) {
            size_t n = std::min(c.piece, pss.size() - at);
            int took = sceMpegDemuxPss(&mMpeg, pss.data() + at, (int)n);
            ASSERT_GE(took, 0);
            ASSERT_LE((size_t)took, n);
            refusals += (size_t)took < n;
            at += (size_t)took;
        }
        EXPECT_EQ(mVideo, wantVideo);
        ASSERT_GT(mAudioPackets, 0);
        // Each sound packet arrives with its 4-byte header.
        EXPECT_EQ(mAudio.size(), wantAudio.size() + 4 * (size_t)mAudioPackets);
        // A short take must happen exactly when packets are refused. Pieces of 7 or 1001 bytes
        // have to be taken whole, so the demuxer itself must carry a packet cut in two over to the
        // next call.
        EXPECT_EQ(c.refuse > 0, refusals > 0);
    }
}

TEST_P(MpegTest, PicturesComeColumnByColumnUntilTheEnd) {
    const int w = 64, h = 48, mbw = 4, mbh = 3;
    for (const char *flags : {"dtd,as,ivf,qst,idp1", ""}) {
        SCOPED_TRACE(flags);
        sceMpegReset(&mMpeg);
        std::vector<movie::CodedPicture> frames = Frames(w, h, 4, flags);
        LoadEs(movie::VideoStream(frames));
        std::vector<uint32_t> picture(mbw * mbh * 256);
        for (int k = 0; k < 4; k++) {
            uint64_t before = ClockCycles();
            ASSERT_FALSE(sceMpegIsEnd(&mMpeg));
            // The last argument is the buffer's size in macroblocks, here 4 * 3 = 12, and not in
            // bytes; each takes 256 words of the buffer.
            ASSERT_EQ(sceMpegGetPicture(&mMpeg, picture.data(), mbw * mbh), 0) << "picture " << k;
            // The unit's time for the picture passed, the background called meanwhile.
            EXPECT_GE(ClockCycles() - before, (uint64_t)mbw * mbh * kIpuMacroblockCycles);
            EXPECT_EQ(mMpeg.width, w);
            EXPECT_EQ(mMpeg.height, h);
            std::vector<uint32_t> want = movie::Reconstruct(frames[k]).rgb32;
            int worst = 0;
            for (int mx = 0; mx < mbw; mx++)
                for (int my = 0; my < mbh; my++)
                    for (int i = 0; i < 256; i++) {
                        // The decoder stores whole macroblocks, going down each column, while the
                        // reference is stored row by row. For mx 1, my 2, i 17 the first index is
                        // (1 * 3 + 2) * 256 + 17 = 1297 and the second is 33 * 64 + 17 = 2129:
                        // both are the pixel at x 17, y 33.
                        uint32_t got = picture[(mx * mbh + my) * 256 + i];
                        uint32_t ref = want[(size_t)(my * 16 + i / 16) * w + mx * 16 + i % 16];
                        // Compares the three low bytes; the top byte is left out.
                        for (int s = 0; s < 24; s += 8)
                            worst = std::max(worst, std::abs((int)((got >> s) & 0xFF) - (int)((ref >> s) & 0xFF)));
                    }
            // libmpeg2's inverse DCT is one off at times; the colour conversion spreads that.
            EXPECT_LE(worst, 5) << "picture " << k;
        }
        EXPECT_EQ(mMpeg.frameCount, 4);
        // A fifth request finds no picture and fails, and the end must be reported after it.
        EXPECT_EQ(sceMpegGetPicture(&mMpeg, picture.data(), mbw * mbh), -1);
        EXPECT_TRUE(sceMpegIsEnd(&mMpeg));
        EXPECT_GT(mBackground, 0);
        EXPECT_TRUE(mErrors.empty());
    }
}

TEST_P(MpegTest, AStreamCutShortEndsAfterItsLastWholePicture) {
    std::vector<movie::CodedPicture> frames = Frames(32, 32, 3);
    std::vector<uint8_t> es = movie::VideoStream(frames);
    // The end code and the last picture's last slice gone.
    es.resize(es.size() - 40);
    // Takes the shortened length, so OnNoData stops there and the missing bytes are never sent.
    LoadEs(es);
    std::vector<uint32_t> picture(4 * 256);
    int pictures = 0;
    while (!sceMpegIsEnd(&mMpeg) && sceMpegGetPicture(&mMpeg, picture.data(), 4) == 0) pictures++;
    // The first two pictures are whole and must come out. The third has lost its tail, and the
    // test accepts it either shown or dropped.
    EXPECT_GE(pictures, 2);
    EXPECT_LE(pictures, 3);
    EXPECT_TRUE(sceMpegIsEnd(&mMpeg));
    EXPECT_TRUE(Faults().empty()) << AllFaults();
}

TEST_P(MpegTest, AStreamThatDecodesNoPictureShowsNone) {
    // An MPEG-1 sequence of 64 x 9 with its own intra matrix, an intra picture's header, and
    // zeros where its slices should be: the decoder names a picture to show that it never
    // decoded (a buffer it never made).
    static const char kHead[] =
        "000001b304000900060033bfa48b32a4e264653ac76f90ea6cbe7287ead90bdb673c8e6a9b31dbf1d3ded0014022"
        "7fb8240028267fedf9590cc0f224000001000004fff8";
    std::vector<uint8_t> es;
    // Turns two hex digits at a time into one byte and stops at the string's terminator, so the
    // text must have an even number of digits.
    for (size_t i = 0; kHead[i]; i += 2) es.push_back((uint8_t)std::stoi(std::string(kHead + i, 2), nullptr, 16));
    es.resize(es.size() + 660, 0);
    LoadEs(es);
    // The fill pattern shows below whether the failed call wrote to the start of the buffer.
    std::vector<uint32_t> picture(4 * 256, 0x5A5A5A5A);
    EXPECT_EQ(sceMpegGetPicture(&mMpeg, picture.data(), 4), -1);
    EXPECT_TRUE(sceMpegIsEnd(&mMpeg));
    EXPECT_EQ(mMpeg.frameCount, 0);
    EXPECT_EQ(picture[0], 0x5A5A5A5Au);
    EXPECT_TRUE(Faults().empty()) << AllFaults();
}

TEST_P(MpegTest, AFieldPictureInAProgressiveSequenceEndsTheStream) {
    // A 32 x 16 sequence, a top field and then a frame picture, each with an intra slice; the
    // sequence extension's progressive flag is in byte 17 (0x08).
    static const char kEs[] =
        "000001b302001014249f2380000001b5148a00010080000001b80008004000000100000ffff8000001b58fff01000000"
        "00000002f341800000010123f87d29488b94a5222000000100004ffff8000001b58ffff341800000010123fb5df8929488";
    struct Case {
        bool progressive;
        bool refused;
    };
    // Both rounds use the same stream except for the progressive flag, so a different outcome can
    // only come from that flag.
    for (Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.progressive ? "progressive" : "interlaced");
        // Rebuilds the whole fixture for each round instead of only resetting the decoder. The
        // calls stay paired with those the test framework makes around the test. SetUp does not
        // empty mErrors, so that is done by hand.
        TearDown();
        SetUp();
        mErrors.clear();
        std::vector<uint8_t> es;
        for (size_t i = 0; kEs[i]; i += 2) es.push_back((uint8_t)std::stoi(std::string(kEs + i, 2), nullptr, 16));
        if (!c.progressive) es[17] &= ~0x08;
        LoadEs(es);
        std::vector<uint32_t> picture(2 * 256);
        while (!sceMpegIsEnd(&mMpeg) && sceMpegGetPicture(&mMpeg, picture.data(), 2) == 0) {
        }
        EXPECT_TRUE(sceMpegIsEnd(&mMpeg));
        // Looks for this one message among all errors; other errors in the interlaced round do not
        // fail the test.
        bool refused = std::find(mErrors.begin(), mErrors.end(), "a field picture in a progressive sequence") != mErrors.end();
        EXPECT_EQ(refused, c.refused);
        if (c.refused) {
            EXPECT_EQ(mMpeg.frameCount, 0);
        }
    }
}

TEST_P(MpegTest, APictureLargerThanItsBufferIsAnError) {
    LoadEs(movie::VideoStream(Frames(64, 64, 1)));
    std::vector<uint32_t> picture(16 * 256);
    // A 64 x 64 picture has 4 * 4 = 16 macroblocks, one more than the 15 allowed. The buffer
    // really has room for 16, so a decoder that ignored the limit would fail the checks and not
    // overrun memory.
    EXPECT_EQ(sceMpegGetPicture(&mMpeg, picture.data(), 15), -1);
    ASSERT_EQ(mErrors.size(), 1u);
    EXPECT_EQ(mErrors[0], "the picture has more macroblocks than its buffer holds");
    EXPECT_TRUE(sceMpegIsEnd(&mMpeg));
}

} // namespace
