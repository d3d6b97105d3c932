#include "SoundTestSupport.h"
#include "obj/DirLoader.h"
#include "audio/Adpcm.h"
#include "audio/WavCache.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstring>
#include <sys/stat.h>
#include <utime.h>

namespace {

void Poke32(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) s[at + i] = (char)(v >> (8 * i));
}

void Poke16(std::string &s, size_t at, uint16_t v) {
    s[at] = (char)v;
    s[at + 1] = (char)(v >> 8);
}

// The fmt fields of a file WavImage wrote: tag, channels, rate, bytes a second, block align,
// bits.
void SetFormat(std::string &s, int tag, int channels, int rate, int bits) {
    Poke16(s, 20, (uint16_t)tag);
    Poke16(s, 22, (uint16_t)channels);
    Poke32(s, 24, (uint32_t)rate);
    Poke32(s, 28, (uint32_t)(rate * channels * bits / 8));
    Poke16(s, 32, (uint16_t)(channels * bits / 8));
    Poke16(s, 34, (uint16_t)bits);
}

class SampleTest : public SoundTest {};

TEST_F(SampleTest, SizesInEachFormat) {
    const struct {
        int frames;
        int pcm;
        int adpcm;
    } cases[] = {{0, 0, 0}, {1, 2, 64}, {112, 224, 64}, {113, 226, 128}, {22050, 44100, 12608}};
    for (auto &c : cases) {
        SampleData d;
        d.Set(SampleData::kPCM, c.frames, 22050, nullptr, 0);
        EXPECT_EQ(d.SizeAs(SampleData::kPCM), c.pcm) << c.frames;
        EXPECT_EQ(d.SizeAs(SampleData::kOldPCM), c.pcm) << c.frames;
        EXPECT_EQ(d.SizeAs(SampleData::kADPCM), c.adpcm) << c.frames;
    }
    NoticeCatcher notices;
    SampleData d;
    d.Set(SampleData::kXMA, 100, 22050, nullptr, 0);
    EXPECT_EQ(d.SizeAs(SampleData::kXMA), 20);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"don't know size as XMA"});
}

TEST_F(SampleTest, WavFilesOfAnotherShapeAreRefusedWithOneNotice) {
    std::string good = ToneWav(100);
    std::string stereo = ToneWav(100, 2);
    std::string eightBit = good, compressed = good, eightBitStereo = stereo, noChannels = good, noRate = good;
    SetFormat(eightBit, 1, 1, 22050, 8);
    SetFormat(compressed, 3, 1, 22050, 16);
    SetFormat(eightBitStereo, 1, 2, 22050, 8);
    SetFormat(noChannels, 1, 0, 22050, 16);
    SetFormat(noRate, 1, 1, 0, 16);
    std::string wideFrames = good;
    Poke16(wideFrames, 32, 1);
    Poke32(wideFrames, 28, 22050);
    std::string dataPastEnd = good, riffPastEnd = good, negativeChunk = good;
    Poke32(dataPastEnd, 40, 1000000);
    Poke32(riffPastEnd, 4, 1000000);
    Poke32(negativeChunk, 16, 0xFFFFFFF0u);
    std::string riffSign = good;
    Poke32(riffSign, 4, 0x80000000u);
    std::string notRiff = good;
    notRiff.replace(0, 4, "JUNK");
    const struct {
        const char *name;
        std::string bytes;
        const char *notice;
    } cases[] = {
        {"stereo", stereo, "Wave file w.wav has multiple channels"},
        {"8-bit", eightBit, "Wave file w.wav is not 16-bit"},
        {"compressed", compressed, "Wave file w.wav is compressed"},
        // Only the first check that fails speaks.
        {"8-bit stereo", eightBitStereo, "Wave file w.wav has multiple channels"},
        {"no channels", noChannels, "Wave file w.wav is unreadable"},
        {"no rate", noRate, "Wave file w.wav has a sample rate of 0"},
        // The debug reader's own assertion refuses it first.
        {"frames of 1 byte", wideFrames,
#ifdef ORV_DEBUG
         "Wave file w.wav is unreadable"},
#else
         "Wave file w.wav has frames of 1 bytes"},
#endif
        {"data past the end", dataPastEnd, "Wave file w.wav is unreadable"},
        {"RIFF past the end", riffPastEnd, "Wave file w.wav is unreadable"},
        {"negative chunk", negativeChunk, "Wave file w.wav is unreadable"},
        {"RIFF length at the sign bit", riffSign, "Wave file w.wav is unreadable"},
        {"not RIFF", notRiff, "Wave file w.wav is unreadable"},
        {"cut short", good.substr(0, 30), "Wave file w.wav is unreadable"},
    };
    for (auto &c : cases) {
        NoticeCatcher notices;
        SampleData d;
        std::string bytes = c.bytes;
        BufStream s(&bytes[0], (int)bytes.size(), true);
        d.LoadWAV(s, FilePath("w.wav"));
        EXPECT_EQ(d.Data(), nullptr) << c.name;
        EXPECT_EQ(d.NumSamples(), 0) << c.name;
        ASSERT_EQ(notices.Notices().size(), 1u) << c.name;
        EXPECT_EQ(notices.Notices()[0].find(c.notice), 0u) << c.name << ": " << notices.Notices()[0];
    }

    NoticeCatcher notices;
    SampleData d;
    BufStream s(&good[0], (int)good.size(), true);
    d.LoadWAV(s, FilePath("w.wav"));
    EXPECT_TRUE(notices.Notices().empty());
    EXPECT_EQ(d.GetFormat(), SampleData::kPCM);
    EXPECT_EQ(d.NumSamples(), 100);
    EXPECT_EQ(d.SampleRate(), 22050);
    ASSERT_EQ(d.SizeBytes(), 200);
    EXPECT_EQ(SampleFrames(d), Tone(100));
}

TEST_F(SampleTest, DataRecordsAndOldCachedSamples) {
    std::vector<int16_t> pcm = Tone(300);
    SampleData adpcm, pcmData;
    pcmData.Set(SampleData::kPCM, 300, 22050, pcm.data(), 600);
    SampleToADPCM(pcmData, adpcm);
    EXPECT_EQ(adpcm.SizeBytes(), adpcm.SizeAs(SampleData::kADPCM)) << "whole groups of four blocks";
    MemStream out;
    adpcm.Save(out);

    SampleData back;
    BufStream in(const_cast<char *>(out.Buffer()), out.BufferSize(), true);
    back.Load(in, FilePath("a.wav"));
    EXPECT_EQ(back.GetFormat(), SampleData::kADPCM);
    EXPECT_EQ(back.NumSamples(), 300);
    EXPECT_EQ(back.SampleRate(), 22050);
    ASSERT_EQ(back.SizeBytes(), adpcm.SizeBytes());
    EXPECT_EQ(memcmp(back.Data(), adpcm.Data(), back.SizeBytes()), 0);

    // A file that starts with its rate is an old cached sample: ADPCM on the console, PCM
    // elsewhere.
    const struct {
        Platform platform;
        SampleData::Format format;
        int frames;
    } old[] = {{kPlatformPS2, SampleData::kADPCM, 56}, {kPlatformXBox, SampleData::kOldPCM, 16}};
    for (auto &c : old) {
        TheLoadMgr.SetPlatform(c.platform);
        MemStream s;
        s << 22050 << 32;
        char bytes[32] = {0};
        s.Write(bytes, 32);
        s.Seek(0, BinStream::kSeekBegin);
        CaptureDebug debug;
        SampleData d;
        d.Load(s, FilePath("old.wav"));
        EXPECT_EQ(debug.Text(), "old.wav: loading old cached sample\n");
        EXPECT_EQ(d.GetFormat(), c.format);
        EXPECT_EQ(d.SampleRate(), 22050);
        EXPECT_EQ(d.NumSamples(), c.frames);
    }
    TheLoadMgr.SetPlatform(kPlatformPS2);

    // Newer records, the gap below the old rates, and sizes the file cannot hold.
    const struct {
        std::vector<int> words;
        const char *notice;
    } refused[] = {
        {{12, 2, 10, 22050, 16}, "can't load new SampleData: r.wav"},
        {{500, 16}, "can't load new SampleData: r.wav"},
        {{-1, 2, 10, 22050, 16}, "can't load new SampleData: r.wav"},
        {{150000, 16}, "can't load new SampleData: r.wav"},
        {{11, 9, 10, 22050, 16}, "can't load new SampleData: r.wav"},
        {{10, 2, 10, 22050, 1 << 30}, "SampleData r.wav: 1073741824 bytes of data do not fit in the file"},
        {{10, 2, 10, 22050, -4}, "SampleData r.wav: -4 bytes of data do not fit in the file"},
        {{22050, 1000}, "SampleData r.wav: 1000 bytes of data do not fit in the file"},
    };
    for (auto &c : refused) {
        MemStream s;
        for (int w : c.words) s << w;
        s.Seek(0, BinStream::kSeekBegin);
        NoticeCatcher notices;
        CaptureDebug out;
        SampleData d;
        d.Load(s, FilePath("r.wav"));
        EXPECT_EQ(d.Data(), nullptr) << c.notice;
        EXPECT_EQ(d.SizeBytes(), 0) << c.notice;
        EXPECT_EQ(notices.Notices(), std::vector<std::string>{c.notice});
    }
}

TEST_F(SampleTest, CachedNamesByPlatform) {
    const struct {
        Platform platform;
        const char *path;
        const char *cached;
    } cases[] = {
        {kPlatformPS2, "x/y.wav", "x/gen/y.wav_ps2"},
        {kPlatformXBox, "sfx/hit.wav", "sfx/gen/hit.wav_xbox"},
        {kPlatformPS2, "solo.wav", "./gen/solo.wav_ps2"},
        {kPlatformPC, "x/y.wav", "x/y.wav"},
    };
    ScratchDir scratch("synth_cachename");
    // No WAV is there to convert: only the names count here.
    NoticeCatcher missing;
    CaptureDebug out;
    for (auto &c : cases) {
        TheLoadMgr.SetPlatform(c.platform);
        const char *name = Synth::CacheWav(c.path);
        ASSERT_TRUE(name) << c.path;
        EXPECT_STREQ(name, c.cached);
    }
    TheLoadMgr.SetPlatform(kPlatformNone);
    EXPECT_EQ(Synth::CacheWav("x/y.wav"), nullptr);
    TheLoadMgr.SetPlatform(kPlatformPS2);
    EXPECT_EQ(Synth::CacheWav(""), nullptr);
    EXPECT_EQ(Synth::CacheWav(nullptr), nullptr);
    NoticeCatcher notices;
    EXPECT_EQ(Synth::CacheWav((std::string(250, 'a') + ".wav").c_str()), nullptr) << "no room for the name";
    EXPECT_EQ(notices.Notices().size(), 1u);
}

TEST_F(SampleTest, ACacheFolderThatIsALinkOutOfTheDataRootIsRefused) {
    ScratchDir scratch("synth_cachelink");
    std::string away = scratch.Path() + "_away";
    ASSERT_EQ(system(("rm -rf '" + away + "' && mkdir '" + away + "'").c_str()), 0);
    scratch.Write("sfx/hit.wav", ToneWav(300));
    ASSERT_EQ(symlink(away.c_str(), "sfx/gen"), 0);
    NoticeCatcher notices;
    CaptureDebug out;
    SynthSample *s = Make<SynthSample>("hit.wav");
    s->SetFile("sfx/hit.wav");
    EXPECT_EQ(Synth::CacheWav("sfx/hit.wav"), nullptr);
    ASSERT_FALSE(notices.Notices().empty());
    EXPECT_EQ(notices.Notices()[0], "Refusing sfx/gen/hit.wav_ps2: outside the data root");
    // Nothing was written where the link leads.
    struct stat st;
    EXPECT_NE(stat((away + "/hit.wav_ps2").c_str(), &st), 0);
    EXPECT_EQ(s->Data().NumSamples(), 0);
    EXPECT_EQ(system(("rm -rf '" + away + "'").c_str()), 0);
}

TEST_F(SampleTest, WavFilesAreCachedInProcessOnceForTheConsole) {
    ScratchDir scratch("synth_wavcache");
    scratch.Write("sfx/hit.wav", ToneWav(500));
    SynthSample *s = Make<SynthSample>("hit.wav");
    {
        CaptureDebug out;
        s->SetFile("sfx/hit.wav");
        EXPECT_EQ(out.Text(), "Caching sfx/hit.wav (ps2)\n");
    }
    EXPECT_EQ(s->Data().GetFormat(), SampleData::kADPCM);
    EXPECT_EQ(s->Data().NumSamples(), 500);
    EXPECT_EQ(s->GetSampleRate(), 22050);
    EXPECT_EQ(s->Data().SizeBytes(), 320);
    struct stat st;
    EXPECT_EQ(stat("sfx/gen/hit.wav_ps2", &st), 0);
    EXPECT_NE(stat("sfx/gen/hit.wav_ps2.tmp", &st), 0) << "the temporary file is renamed into place";
    std::vector<int16_t> back = SampleFrames(s->Data());
    ASSERT_EQ(back.size(), 500u);
    std::vector<int16_t> tone = Tone(500);
    double err = 0, sig = 0;
    for (int i = 0; i < 500; i++) {
        sig += (double)tone[i] * tone[i];
        err += ((double)tone[i] - back[i]) * ((double)tone[i] - back[i]);
    }
    EXPECT_GT(10 * log10(sig / err), 30.0);

    // The cached file is up to date: the next load reads it without converting.
    {
        CaptureDebug out;
        s->SetFile("sfx/hit.wav");
        EXPECT_EQ(out.Text(), "");
        EXPECT_EQ(s->Data().NumSamples(), 500);
    }
    // A WAV newer than its cached form is converted again.
    scratch.Write("sfx/hit.wav", ToneWav(200));
    struct utimbuf later = {time(nullptr) + 100, time(nullptr) + 100};
    utime("sfx/hit.wav", &later);
    {
        CaptureDebug out;
        s->SetFile("sfx/hit.wav");
        EXPECT_EQ(out.Text(), "Caching sfx/hit.wav (ps2)\n");
        EXPECT_EQ(s->Data().NumSamples(), 200);
    }
    // On pc the WAV itself is read.
    TheLoadMgr.SetPlatform(kPlatformPC);
    s->SetFile("sfx/hit.wav");
    EXPECT_EQ(s->Data().GetFormat(), SampleData::kPCM);
    EXPECT_EQ(s->Data().NumSamples(), 200);
    TheLoadMgr.SetPlatform(kPlatformPS2);
}

TEST_F(SampleTest, SamplePathsStayInsideTheDataRoot) {
    ScratchDir scratch("synth_samplepath");
    NoticeCatcher notices;
    SynthSample *s = Make<SynthSample>("x");
    s->SetFile("../../etc/passwd.wav");
    EXPECT_EQ(s->Data().Data(), nullptr);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("outside the data root"), std::string::npos) << notices.Notices()[0];
    // The name reaches no command line: what a shell would run is only a file that is not there.
    notices.Clear();
    CaptureDebug out;
    s->SetFile("x.wav\"; touch pwned; \".wav");
    EXPECT_EQ(s->Data().Data(), nullptr);
    EXPECT_FALSE(notices.Notices().empty());
    struct stat st;
    EXPECT_NE(stat("pwned", &st), 0);
}

TEST_F(SampleTest, PropertiesAndBankSize) {
    ObjectDir *bank = Make<ObjectDir>("bank");
    SynthSample *a = Make<SynthSample>("a", bank);
    std::vector<int16_t> pcm = Tone(1000);
    SampleData pcmData;
    pcmData.Set(SampleData::kPCM, 1000, 22050, pcm.data(), 2000);
    SampleToADPCM(pcmData, a->Data());
    // 1000 frames take 9 groups of 64 bytes: 576 bytes, 1 kB.
    EXPECT_EQ(a->GetPlatformSize(kPlatformPS2), 576);
    EXPECT_EQ(a->GetPlatformSize(kPlatformPC), 2000);
    EXPECT_EQ(Printed(*a->Property(Symbol("bank_size_kb_ps2"))), "\"1 kB\"");
    EXPECT_EQ(a->OnBankSize(false, kPlatformPS2).Str(), std::string("9 blocks"));
    EXPECT_EQ(a->Property(Symbol("sample_rate"))->Int(), 22050);
    EXPECT_EQ(a->Property(Symbol("size_ps2"))->Int(), 576);
    // A second sample counts too, also in a subdirectory; the synth answers the same.
    SynthSample *b = Make<SynthSample>("b", bank);
    SampleToADPCM(pcmData, b->Data());
    EXPECT_EQ(TheSynth->GetSampleMem(bank, kPlatformPS2), 1152);
    EXPECT_EQ(TheSynth->GetSampleMem(nullptr, kPlatformPS2), 0);
    EXPECT_EQ(Printed(*b->Property(Symbol("bank_size_kb_ps2"))), "\"2 kB\"");

    SynthSample loose;
    EXPECT_EQ(loose.OnBankSize(true, kPlatformPS2).Str(), std::string("0"));

    NoticeCatcher notices;
    a->SetProperty(Symbol("sample_rate"), DataNode(8000));
    EXPECT_EQ(a->GetSampleRate(), 22050);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"can't set property sample_rate"});

    a->SetProperty(Symbol("looped"), DataNode(1));
    a->SetProperty(Symbol("loop_start_sample"), DataNode(10));
    a->SetProperty(Symbol("loop_end_sample"), DataNode(900));
    EXPECT_TRUE(a->IsLooped());
    EXPECT_EQ(a->LoopStartSamp(), 10);
    EXPECT_EQ(a->LoopEndSamp(), 900);
    EXPECT_EQ(a->Property(Symbol("looped"))->Int(), 1);
    EXPECT_EQ(a->Property(Symbol("other"), false), nullptr) << "not the sample's";
}

// The samples of a bank, saved and loaded in both modes of the load manager.
TEST_F(SampleTest, RecordsRoundTripWithAndWithoutInlineData) {
    ScratchDir scratch("synth_samplerec");
    scratch.Write("sfx/tone.wav", ToneWav(700));
    {
        ObjectDir bank;
        SynthSample *s = Make<SynthSample>("tone.wav", &bank);
        s->SetFile("sfx/tone.wav");
        s->SetIsLooped(true);
        s->SetLoopStartSamp(28);
        s->SetLoopEndSamp(600);
        ASSERT_TRUE(DirLoader::SaveObjects("plain.pexa", &bank));
        TheLoadMgr.SetCacheMode(true);
        ASSERT_TRUE(DirLoader::SaveObjects("cached.pexa", &bank));
        TheLoadMgr.SetCacheMode(false);
    }
    ObjectDir *plain = DirLoader::LoadObjects(FilePath("plain.pexa"), nullptr, nullptr);
    ASSERT_TRUE(plain);
    SynthSample *p = plain->Find<SynthSample>("tone.wav");
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->IsLooped());
    EXPECT_EQ(p->LoopStartSamp(), 28);
    EXPECT_EQ(p->LoopEndSamp(), 600);
    EXPECT_EQ(p->Data().NumSamples(), 700) << "read through the wav loader";
    delete plain;

    // In cache mode the data comes with the record: no file is read.
    remove("sfx/tone.wav");
    remove("sfx/gen/tone.wav_ps2");
    TheLoadMgr.SetCacheMode(true);
    ObjectDir *cached = DirLoader::LoadObjects(FilePath("cached.pexa"), nullptr, nullptr);
    TheLoadMgr.SetCacheMode(false);
    ASSERT_TRUE(cached);
    SynthSample *c = cached->Find<SynthSample>("tone.wav");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Data().GetFormat(), SampleData::kADPCM);
    EXPECT_EQ(c->Data().NumSamples(), 700);
    delete cached;
}

TEST_F(SampleTest, OlderAndNewerRecords) {
    ScratchDir scratch("synth_samplerevs");
    const struct {
        int rev;
        int loopEnd;
    } cases[] = {{2, -1}, {3, 99}, {4, 99}};
    for (auto &c : cases) {
        MemStream s;
        s << c.rev;
        if (c.rev >= 2) {
            Orv::Object plain;
            plain.Save(s);
        }
        s << "" << true << 5;
        if (c.rev >= 3) s << 99;
        s.Seek(0, BinStream::kSeekBegin);
        SynthSample sample;
        sample.SetLoopEndSamp(1234);
        sample.Load(s);
        EXPECT_TRUE(sample.IsLooped()) << c.rev;
        EXPECT_EQ(sample.LoopStartSamp(), 5) << c.rev;
        EXPECT_EQ(sample.LoopEndSamp(), c.loopEnd) << c.rev;
        EXPECT_TRUE(s.Eof()) << c.rev;
    }
    MemStream s;
    s << 6 << 1 << 2;
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    SynthSample sample;
    sample.Load(s);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new Sample"});
    EXPECT_EQ(s.Tell(), 4);
}

} // namespace
