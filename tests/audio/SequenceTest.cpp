/*
 * Plays effect, wait and group sequences on a synth whose voices record the values they are given,
 * and checks which voices start and how long the instances live. A play makes an instance, a
 * group's instance holds those of its children, and an effect at the bottom starts a voice that
 * the tests find through its sample. Time moves by hand: SetSeconds sets the clock that waits
 * read, and Frame runs the poll in which finished instances are freed. The last test saves, loads
 * and refuses records.
 */
#include "SoundTestSupport.h"
#include "utl/Rand.h"
#include "obj/DirLoader.h"
#include "audio/SeqInst.h"
#include "audio/Sequence.h"
#include "audio/Sfx.h"
#include "audio/SfxInst.h"
#include "utl/MemStream.h"

namespace {

class SequenceTest : public SoundTest {
protected:
    // An effect of one sample and the sequence that plays it.
    SfxSeq *SfxSequence(const char *name) {
        Sfx *sfx = Make<Sfx>(MakeString("%s_sfx", name));
        // SoundTest registers TestSample under this class name, so the sample made here hands out
        // the TestVoice that VoiceOf looks for.
        SynthSample *s = Make<SynthSample>(MakeString("%s_wav", name));
        sfx->Maps().push_back(SfxMap(sfx));
        sfx->Maps().back().SetSample(s);
        SfxSeq *seq = Make<SfxSeq>(name);
        seq->SetSfx(sfx);
        return seq;
    }
    WaitSeq *Wait(const char *name, float secs) {
        WaitSeq *w = Make<WaitSeq>(name);
        w->SetAvgWaitSeconds(secs);
        return w;
    }
    template <class G> G *Group(const char *name, std::vector<Sequence *> children) {
        G *g = Make<G>(name);
        for (Sequence *c : children) g->Children().push_back(c);
        return g;
    }
    // The voice an effect sequence's playing instance started, or null.
    static TestVoice *VoiceOf(SfxSeq *seq) {
        // A voice is listed until it is deleted, so one that has ended or been stopped is still
        // returned until a poll frees its instance. With several voices on the same sample the
        // oldest is returned, and the effect must have at least one mapping.
        for (TestVoice *v : TestVoice::sVoices) {
            if (v->mSample == seq->GetSfx()->Maps()[0].mSample.Ptr()) return v;
        }
        return nullptr;
    }
};

TEST_F(SequenceTest, EffectSequencesAddTheirOwnValues) {
    SfxSeq *seq = SfxSequence("click");
    seq->SetAvgVolume(-6);
    seq->SetAvgPan(0.5f);
    seq->SetAvgTranspose(12);
    // The play's volume adds to the sequence's in decibels: -3 and -6 give -9. Pan adds likewise,
    // and 12 semitones up is one octave, so the speed is 2.
    SfxSeqInst *inst = dynamic_cast<SfxSeqInst *>(seq->Play(-3, 0, 0));
    ASSERT_TRUE(inst);
    TestVoice *v = VoiceOf(seq);
    ASSERT_TRUE(v);
    EXPECT_TRUE(Near(v->mRatio, DbToRatio(-9)));
    EXPECT_TRUE(Near(v->mPanSum, 0.5f));
    EXPECT_TRUE(Near(v->mSpeed, 2.0f));
    // This replaces the -3 given to Play and leaves the sequence's -6 in force, hence -16. No
    // frame runs before the check, so the voice must hear of it at once.
    inst->SetVolume(-10);
    EXPECT_TRUE(Near(v->mRatio, DbToRatio(-16)));
    // Running while the effect plays; deleted at the poll after it ends.
    Frame();
    EXPECT_EQ(seq->Insts().size(), 1);
    v->End();
    Frame();
    Frame();
    EXPECT_TRUE(seq->Insts().empty());
    EXPECT_FALSE(seq->IsPolling());
    // Without an effect nothing plays.
    SfxSeq *none = Make<SfxSeq>("none");
    EXPECT_EQ(none->Play(0, 0, 0), nullptr);
}

TEST_F(SequenceTest, SerialGroupsWaitTheirPauses) {
    SfxSeq *a = SfxSequence("a");
    SfxSeq *b = SfxSequence("b");
    SerialGroupSeq *serial = Group<SerialGroupSeq>("serial", {a, Wait("pause", 1), b});
    SetSeconds(10);
    serial->Play(0, 0, 0);
    ASSERT_TRUE(VoiceOf(a));
    EXPECT_FALSE(VoiceOf(b));
    VoiceOf(a)->End();
    Frame();
    Frame();
    EXPECT_FALSE(VoiceOf(b)) << "the pause has begun";
    // 0.999 seconds of the pause have passed here; at 11.0 the elapsed time equals the wait, and
    // that is enough to end it.
    SetSeconds(10.999f);
    Frame();
    EXPECT_FALSE(VoiceOf(b));
    SetSeconds(11.0f);
    Frame();
    ASSERT_TRUE(VoiceOf(b)) << "B starts at the first poll after the pause";
    EXPECT_EQ(serial->Insts().size(), 1);
    VoiceOf(b)->End();
    Frame();
    Frame();
    EXPECT_TRUE(serial->Insts().empty());

    // Stopped in its pause: B's instance goes unstarted and the group ends at the next poll.
    serial->Play(0, 0, 0);
    VoiceOf(a)->End();
    Frame();
    // The instance is there although B has no voice: the group makes its children's instances
    // ahead of their turn.
    EXPECT_EQ(b->Insts().size(), 1);
    serial->Stop();
    // No frame has run since Stop, so the unstarted instance was dropped by Stop itself.
    EXPECT_TRUE(b->Insts().empty());
    Frame();
    Frame();
    EXPECT_TRUE(serial->Insts().empty());
    EXPECT_FALSE(VoiceOf(b));

    // An empty group plays nothing and is finished at its first poll.
    SerialGroupSeq *empty = Group<SerialGroupSeq>("empty", {});
    empty->Play(0, 0, 0);
    Frame();
    EXPECT_TRUE(empty->Insts().empty());
}

TEST_F(SequenceTest, ParallelGroupsLayer) {
    SfxSeq *a = SfxSequence("a");
    SfxSeq *b = SfxSequence("b");
    // A wait of 0 seconds adds a layer that makes no sound and does not hold the group open once A
    // and B are done.
    ParallelGroupSeq *layers = Group<ParallelGroupSeq>("layers", {a, b, Wait("w", 0)});
    layers->Play(-6, 0, 0);
    ASSERT_TRUE(VoiceOf(a) && VoiceOf(b));
    EXPECT_TRUE(Near(VoiceOf(a)->mRatio, DbToRatio(-6))) << "the play's volume reaches every layer";
    EXPECT_TRUE(Near(VoiceOf(b)->mRatio, DbToRatio(-6)));
    VoiceOf(a)->End();
    Frame();
    Frame();
    EXPECT_EQ(layers->Insts().size(), 1) << "running until the last layer stops";
    VoiceOf(b)->End();
    Frame();
    Frame();
    EXPECT_TRUE(layers->Insts().empty());
}

TEST_F(SequenceTest, RandomGroupsChooseAndReproduceFromASeed) {
    std::vector<Sequence *> kids;
    std::vector<SfxSeq *> sfx;
    for (const char *n : {"r0", "r1", "r2", "r3", "r4"}) {
        sfx.push_back(SfxSequence(n));
        // The spread makes a play draw volumes as well as children, so the comparison of the two
        // runs covers both kinds of draw.
        sfx.back()->SetVolSpread(6);
        kids.push_back(sfx.back());
    }
    RandomGroupSeq *pick = Group<RandomGroupSeq>("pick", kids);
    pick->SetNumSimul(2);
    auto playOnce = [&] {
        std::vector<std::pair<int, float>> heard;
        RandomGroupSeqInst *inst = dynamic_cast<RandomGroupSeqInst *>(pick->Play(0, 0, 0));
        EXPECT_EQ(inst->Chosen().size(), 2u);
        for (size_t i = 0; i < sfx.size(); i++) {
            if (TestVoice *v = VoiceOf(sfx[i])) heard.push_back({(int)i, v->mRatio});
        }
        // The voices must be gone before the next play, or VoiceOf would find those of this one
        // and report children that were not chosen.
        pick->Stop();
        for (int f = 0; f < 3; f++) Frame();
        return heard;
    };
    std::vector<std::vector<std::pair<int, float>>> runs[2];
    for (auto &run : runs) {
        SeedRand(1234);
        for (int i = 0; i < 6; i++) run.push_back(playOnce());
    }
    EXPECT_EQ(runs[0], runs[1]) << "the same seed plays the same children at the same volumes";
    bool differ = false;
    for (auto &heard : runs[0]) {
        ASSERT_EQ(heard.size(), 2u) << "two distinct children";
        EXPECT_LT(heard[0].first, heard[1].first) << "in the children's order";
        differ = differ || heard != runs[0][0];
    }
    EXPECT_TRUE(differ) << "the choice is made afresh each play";

    // One at a time, or more than there are: all of them in order without a draw.
    const struct {
        int numSimul;
        size_t started;
    } cases[] = {{1, 1}, {5, 5}, {9, 5}, {0, 0}};
    // With five children the number started is the smaller of the setting and 5: a setting of 9
    // starts 5, and 0 starts none. The frames after Stop clear the voices for the next case.
    for (auto &c : cases) {
        pick->SetNumSimul(c.numSimul);
        pick->Play(0, 0, 0);
        size_t started = 0;
        for (SfxSeq *s : sfx) started += VoiceOf(s) ? 1 : 0;
        EXPECT_EQ(started, c.started) << c.numSimul;
        pick->Stop();
        for (int f = 0; f < 3; f++) Frame();
        EXPECT_TRUE(pick->Insts().empty()) << c.numSimul;
    }

    // No children: nothing to choose from, said so, and finished at the first poll.
    RandomGroupSeq *empty = Group<RandomGroupSeq>("empty", {});
    NoticeCatcher notices;
    empty->Play(0, 0, 0);
    EXPECT_EQ(notices.Notices().size(), 1u);
    Frame();
    EXPECT_TRUE(empty->Insts().empty());
}

TEST_F(SequenceTest, NoSpreadDrawsNoRandomNumber) {
    SerialGroupSeq *g = Group<SerialGroupSeq>("g", {SfxSequence("a"), Wait("w", 0.5f)});
    // The first number after seeding with 99 is noted, the seed is set again, and the play runs in
    // between. Had the play drawn even one number, the last call would return the second of the
    // series.
    SeedRand(99);
    int expected = RandomInt();
    SeedRand(99);
    g->Play(-3, 0.5f, 2);
    EXPECT_EQ(RandomInt(), expected);
}

TEST_F(SequenceTest, ChangingTheEffectDeletesInstancesGroupsHold) {
    SfxSeq *a = SfxSequence("a");
    SfxSeq *b = SfxSequence("b");
    ParallelGroupSeq *layers = Group<ParallelGroupSeq>("layers", {a, b});
    GroupSeqInst *inst = dynamic_cast<GroupSeqInst *>(layers->Play(0, 0, 0));
    ASSERT_TRUE(inst);
    a->SetSfx(b->GetSfx());
    EXPECT_TRUE(a->Insts().empty());
    // The entry stays in the list as null, so B keeps index 1. Code that walks a group instance's
    // children has to allow for null entries.
    EXPECT_EQ(inst->Children()[0].Ptr(), nullptr) << "the group's entry cleared";
    EXPECT_TRUE(inst->Children()[1]);
    Frame();
    EXPECT_EQ(layers->Insts().size(), 1) << "the group carries on";
}

TEST_F(SequenceTest, ScriptsPlayStopAndEditChildren) {
    SfxSeq *a = SfxSequence("a");
    ParallelGroupSeq *g = Group<ParallelGroupSeq>("g", {a});
    EXPECT_EQ(Printed(Run("{g play}")), "0");
    ASSERT_TRUE(VoiceOf(a));
    EXPECT_EQ(Printed(Run("{g stop}")), "0");
    // The check comes before any frame, while the stopped voice still exists; once a poll frees
    // it, VoiceOf returns null.
    EXPECT_FALSE(VoiceOf(a)->mPlaying);
    Run("{g insert (children 1) a}");
    EXPECT_EQ(g->Children().size(), 2) << "one sequence may be a child twice";
    EXPECT_EQ(Printed(Run("{g get (children 1)}")), "a");
    // The children list takes sequences only, in every configuration.
    Make<Sfx>("not_a_sequence");
    EXPECT_FAILS_WITH(Run("{g insert (children 0) not_a_sequence}"), "obj");
    EXPECT_EQ(g->Children().size(), 2);
    Run("{g set avg_volume -4} {a set avg_pan 0.5}");
    EXPECT_EQ(g->GetAvgVolume(), -4.0f);
    EXPECT_EQ(a->GetAvgPan(), 0.5f);
}

TEST_F(SequenceTest, AGroupThatHoldsItselfIsRefused) {
    SerialGroupSeq *outer = Group<SerialGroupSeq>("outer", {SfxSequence("a")});
    ParallelGroupSeq *inner = Group<ParallelGroupSeq>("inner", {outer});
    outer->Children().push_back(inner);
    NoticeCatcher notices;
    SeqInst *inst = outer->Play(0, 0, 0);
    ASSERT_TRUE(inst);
    EXPECT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("a group that holds itself cannot play"), std::string::npos);
}

TEST_F(SequenceTest, RecordsRoundTripAndOldRevisionsLoad) {
    ScratchDir scratch("synth_seqrec");
    {
        // The bank dies with this block, so what the checks below find can only have come from the
        // saved file.
        ObjectDir bank;
        Sfx *sfx = Make<Sfx>("hit", &bank);
        SfxSeq *s = Make<SfxSeq>("s", &bank);
        s->SetSfx(sfx);
        s->SetAvgVolume(-3);
        s->SetVolSpread(1);
        s->SetProperty(Symbol("transpose_spread"), DataNode(0.25f));
        WaitSeq *w = Make<WaitSeq>("w", &bank);
        w->SetAvgWaitSeconds(0.5f);
        w->SetWaitSpread(0.1f);
        RandomGroupSeq *r = Make<RandomGroupSeq>("r", &bank);
        r->Children().push_back(s);
        r->Children().push_back(w);
        r->SetNumSimul(2);
        SerialGroupSeq *serial = Make<SerialGroupSeq>("serial", &bank);
        serial->Children().push_back(r);
        serial->Children().push_back(s);
        Make<ParallelGroupSeq>("par", &bank)->Children().push_back(w);
        ASSERT_TRUE(DirLoader::SaveObjects("seqs.pexa", &bank));
    }
    ObjectDir *bank = DirLoader::LoadObjects(FilePath("seqs.pexa"), nullptr, nullptr);
    ASSERT_TRUE(bank);
    SfxSeq *s = bank->Find<SfxSeq>("s");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetSfx(), bank->Find<Sfx>("hit"));
    EXPECT_EQ(s->GetAvgVolume(), -3.0f);
    EXPECT_EQ(s->GetVolSpread(), 1.0f);
    EXPECT_EQ(s->GetTransposeSpread(), 0.25f);
    WaitSeq *w = bank->Find<WaitSeq>("w");
    EXPECT_EQ(w->AvgWaitSeconds(), 0.5f);
    EXPECT_EQ(w->WaitSpread(), 0.1f);
    RandomGroupSeq *r = bank->Find<RandomGroupSeq>("r");
    EXPECT_EQ(r->GetNumSimul(), 2);
    EXPECT_EQ(r->Children().size(), 2);
    SerialGroupSeq *serial = bank->Find<SerialGroupSeq>("serial");
    ASSERT_EQ(serial->Children().size(), 2);
    EXPECT_EQ(serial->Children().front(), r);
    EXPECT_EQ(bank->Find<ParallelGroupSeq>("par")->Children().front(), w);
    delete bank;

    // The older forms, each read to its end.
    ObjectDir dir;
    dir.Reserve(256, 4096);
    Sfx *hit = Make<Sfx>("hit", &dir);
    SfxSeq *child = Make<SfxSeq>("child", &dir);
    auto header = [](MemStream &m) { Orv::Object().Save(m); };
    {
        // Effect sequences of revisions 0 to 2 carry the object header.
        for (int rev = 0; rev <= 2; rev++) {
            MemStream m;
            m << rev;
            header(m);
            m << "hit";
            // Only revision 2 has the six floats. The first comes back as the average volume, -2,
            // and the fourth as the transpose spread, 0.5; revisions 0 and 1 end at the name and
            // leave both at 0.
            if (rev == 2) m << -2.0f << 0.0f << 1.0f << 0.5f << 0.0f << 0.0f;
            m.Seek(0, BinStream::kSeekBegin);
            SfxSeq *old = Make<SfxSeq>("old", &dir);
            old->Load(m);
            EXPECT_EQ(old->GetSfx(), hit) << rev;
            EXPECT_EQ(old->GetAvgVolume(), rev == 2 ? -2.0f : 0.0f) << rev;
            EXPECT_EQ(old->GetTransposeSpread(), rev == 2 ? 0.5f : 0.0f) << rev;
            EXPECT_TRUE(m.Eof()) << rev;
            // Frees the name for the next revision.
            delete old;
        }
    }
    {
        // A wait of revision 1 keeps its spread; groups below revision 2 are only children.
        MemStream m;
        // The first 1 is the wait's own revision and the second that of the Sequence part,
        // followed by its six floats; the last float is the wait, 2 seconds.
        m << 1 << 1 << 0.f << 0.f << 0.f << 0.f << 0.f << 0.f << 2.0f;
        m.Seek(0, BinStream::kSeekBegin);
        WaitSeq *old = Make<WaitSeq>("oldwait", &dir);
        // The record has no spread to give, so a value set beforehand shows that loading leaves it
        // alone.
        old->SetWaitSpread(0.3f);
        old->Load(m);
        EXPECT_EQ(old->AvgWaitSeconds(), 2.0f);
        EXPECT_EQ(old->WaitSpread(), 0.3f);
        EXPECT_TRUE(m.Eof());
    }
    for (int rev = 0; rev <= 2; rev++) {
        MemStream m;
        // First the serial group's revision, 0, then that of the group part. At group revision 2 a
        // Sequence part follows, with its own revision 1 and six floats beginning with the volume,
        // -1.
        m << 0 << rev;
        if (rev == 2) m << 1 << -1.f << 0.f << 0.f << 0.f << 0.f << 0.f;
        m << 2 << "child" << "missing";
        m.Seek(0, BinStream::kSeekBegin);
        SerialGroupSeq *old = Make<SerialGroupSeq>("oldgroup", &dir);
        NoticeCatcher notices;
        old->Load(m);
        EXPECT_EQ(old->Children().size(), 1) << "a name that is not there leaves no entry";
        EXPECT_EQ(old->Children().front(), child);
        EXPECT_EQ(old->GetAvgVolume(), rev == 2 ? -1.0f : 0.0f);
        EXPECT_TRUE(m.Eof()) << rev;
        delete old;
    }

    const struct {
        const char *cls;
        // Revisions in the order they are read, derived class first. The last one is too new: in
        // {1, 4} the parallel group's own 1 is accepted and the group part's 4 is refused.
        std::vector<int> words;
        const char *notice;
    } newer[] = {
        {"SfxSeq", {4}, "Can't load new SfxSeq"},
        {"WaitSeq", {3}, "Can't load new WaitSeq"},
        {"RandomGroupSeq", {2}, "Can't load new RandomGroupSeq"},
        {"SerialGroupSeq", {2}, "Can't load new SerialGroupSeq"},
        {"ParallelGroupSeq", {1, 4}, "Can't load new GroupSeq"},
        {"WaitSeq", {2, 2}, "Can't load new Sequence"},
    };
    for (auto &c : newer) {
        MemStream m;
        for (int w : c.words) m << w;
        m.Seek(0, BinStream::kSeekBegin);
        Orv::Object *obj = Orv::Object::NewObject(Symbol(c.cls));
        NoticeCatcher notices;
        obj->Load(m);
        EXPECT_EQ(notices.Notices(), std::vector<std::string>{c.notice}) << c.cls;
        // An int takes 4 bytes in the stream, so the position is 4 after one revision and 8 after
        // two.
        EXPECT_EQ(m.Tell(), 4 * (int)c.words.size()) << "nothing more is read";
        delete obj;
    }
}

} // namespace
