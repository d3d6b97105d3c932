#include "SoundTestSupport.h"
#include "audio/Sfx.h"
#include "audio/SfxInst.h"
#include "audio/SynthEmitter.h"
#include "utl/MemStream.h"
#include <map>

namespace {

// Where things are, as the renderer would say.
class TestScene : public SynthScene {
public:
    virtual bool WorldXfm(Orv::Object *obj, Transform &out) {
        auto it = mXfms.find(obj);
        if (it == mXfms.end()) return false;
        out = it->second;
        return true;
    }
    void Place(Orv::Object *obj, float x, float y, float z) {
        Transform t;
        t.Reset();
        t.v.Set(x, y, z);
        mXfms[obj] = t;
    }
    std::map<Orv::Object *, Transform> mXfms;
};

class EmitterTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        TheSynthScene = &mScene;
        mSfx = Make<Sfx>("hum");
        mSfx->Maps().push_back(SfxMap(mSfx));
        mSfx->Maps().back().SetSample(Make<SynthSample>("hum.wav"));
        mEmitter = Make<SynthEmitter>("emitter");
        mListener = Make<Orv::Object>("camera");
        mScene.Place(mEmitter, 0, 0, 0);
        mScene.Place(mListener, 0, 0, 0);
        mEmitter->SetSfx(mSfx);
        mEmitter->SetListener(mListener);
    }
    void TearDown() override {
        TheSynthScene = nullptr;
        SoundTest::TearDown();
    }
    TestVoice *Voice() { return TestVoice::sVoices.empty() ? nullptr : TestVoice::sVoices.back(); }

    TestScene mScene;
    Sfx *mSfx;
    SynthEmitter *mEmitter;
    Orv::Object *mListener;
};

TEST_F(EmitterTest, VolumeFallsOffInDecibelsBetweenTheRadii) {
    const struct {
        float distance;
        float db;
    } cases[] = {{0, 0}, {5, 0}, {10, 0}, {55, -20}, {100, -40}};
    for (auto &c : cases) {
        mScene.Place(mListener, 0, -c.distance, 0);
        mEmitter->Poll();
        ASSERT_TRUE(Voice()) << c.distance;
        EXPECT_TRUE(Near(Voice()->mRatio, DbToRatio(c.db), 1e-4f)) << c.distance;
    }
    EXPECT_EQ(TestVoice::sVoices.size(), 1u) << "one instance all along";
    EXPECT_EQ(Voice()->mStarts, 1);
    mScene.Place(mListener, 0, -100.01f, 0);
    mEmitter->Poll();
    EXPECT_EQ(mEmitter->Playing(), nullptr) << "out of range: stopped at once";
    EXPECT_TRUE(TestVoice::sVoices.empty());

    // Equal radii with the listener on them take the inner volume, without dividing by 0.
    mEmitter->mInnerRadius = mEmitter->mOuterRadius = 20;
    mScene.Place(mListener, 20, 0, 0);
    mEmitter->Poll();
    ASSERT_TRUE(Voice());
    EXPECT_TRUE(Near(Voice()->mRatio, 1.0f));
}

TEST_F(EmitterTest, PanFollowsTheListener) {
    // The listener looks along its +y with +x to its right.
    const struct {
        float x, y;
        float pan;
    } cases[] = {{0, 10, 0}, {10, 0, 2}, {-10, 0, -2}, {0, -10, 4}, {-10, -0.001f, 6}};
    for (auto &c : cases) {
        mScene.Place(mEmitter, c.x, c.y, 0);
        mEmitter->Poll();
        ASSERT_TRUE(Voice());
        EXPECT_TRUE(Near(Voice()->mPanSum, c.pan, 1e-3f)) << c.x << "," << c.y << ": " << Voice()->mPanSum;
    }
    // A turned listener: facing +x, the emitter ahead of the world's +y lies to its left.
    Transform turned;
    turned.m = Orv::Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1);
    turned.v.Set(0, 0, 0);
    mScene.mXfms[mListener] = turned;
    mScene.Place(mEmitter, 0, 10, 0);
    mEmitter->Poll();
    EXPECT_TRUE(Near(Voice()->mPanSum, -2, 1e-3f)) << Voice()->mPanSum;
}

TEST_F(EmitterTest, ChangesStopOrRestartTheSound) {
    mScene.Place(mListener, 0, -55, 0);
    mEmitter->Poll();
    SfxInst *first = mEmitter->Playing();
    ASSERT_TRUE(first);
    // The volumes and radii take effect at the next poll without a restart.
    mEmitter->SetProperty(Symbol("outer_volume"), DataNode(-60.0f));
    mEmitter->Poll();
    EXPECT_EQ(mEmitter->Playing(), first);
    EXPECT_TRUE(Near(Voice()->mRatio, DbToRatio(-30), 1e-4f));
    // Disabling deletes the instance; enabling starts a new one at the next poll.
    mEmitter->SetProperty(Symbol("enabled"), DataNode(0));
    EXPECT_EQ(mEmitter->Playing(), nullptr);
    EXPECT_TRUE(TestVoice::sVoices.empty());
    mEmitter->Poll();
    EXPECT_EQ(mEmitter->Playing(), nullptr);
    Run("{emitter set enabled 1}");
    mEmitter->Poll();
    ASSERT_TRUE(mEmitter->Playing());
    // A sound that ends while in range starts again at the next poll.
    Voice()->End();
    Frame();
    EXPECT_EQ(mEmitter->Playing(), nullptr);
    mEmitter->Poll();
    ASSERT_TRUE(Voice());
    EXPECT_EQ(Voice()->mStarts, 1);
    // A deleted listener leaves the sound to end by itself, and nothing starts again.
    delete mListener;
    mEmitter->Poll();
    ASSERT_TRUE(mEmitter->Playing());
    EXPECT_TRUE(Voice()->mPlaying);
    Voice()->End();
    Frame();
    mEmitter->Poll();
    EXPECT_EQ(mEmitter->Playing(), nullptr);
}

TEST_F(EmitterTest, RecordsKeepWhatOlderRevisionsLack) {
    mEmitter->mInnerRadius = 3;
    mEmitter->mOuterRadius = 30;
    mEmitter->mInnerVolume = -1;
    mEmitter->mOuterVolume = -21;
    mEmitter->SetEnabled(false);
    MemStream m;
    mEmitter->Save(m);
    m.Seek(0, BinStream::kSeekBegin);
    SynthEmitter *copy = Make<SynthEmitter>("copy");
    copy->Load(m);
    EXPECT_EQ(copy->GetSfx(), mSfx);
    EXPECT_EQ(copy->Listener(), mListener);
    EXPECT_FALSE(copy->Enabled());
    EXPECT_EQ(copy->mInnerRadius, 3.0f);
    EXPECT_EQ(copy->mOuterRadius, 30.0f);
    EXPECT_EQ(copy->mInnerVolume, -1.0f);
    EXPECT_EQ(copy->mOuterVolume, -21.0f);
    EXPECT_TRUE(m.Eof());

    // Revision 1 ends after "enabled"; revision 2 after the radii.
    const struct {
        int rev;
        float outer, outerVolume;
    } cases[] = {{1, 100, -40}, {2, 50, -40}};
    for (auto &c : cases) {
        MemStream s;
        s << c.rev;
        Orv::Object().Save(s);
        s << "hum" << "camera" << true;
        if (c.rev >= 2) s << 50.0f << 5.0f;
        s.Seek(0, BinStream::kSeekBegin);
        SynthEmitter *old = Make<SynthEmitter>(MakeString("old%d", c.rev));
        old->Load(s);
        EXPECT_EQ(old->GetSfx(), mSfx);
        EXPECT_EQ(old->mOuterRadius, c.outer) << c.rev;
        EXPECT_EQ(old->mOuterVolume, c.outerVolume) << c.rev;
        EXPECT_TRUE(s.Eof()) << c.rev;
    }
    MemStream newer;
    newer << 4 << 0;
    newer.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    copy->Load(newer);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new SynthEmitter"});
    EXPECT_EQ(newer.Tell(), 4);

    // A copy takes every setting, and a loaded or copied emitter starts afresh.
    mScene.Place(copy, 0, 0, 0);
    copy->SetEnabled(true);
    copy->Poll();
    ASSERT_TRUE(copy->Playing());
    copy->Copy(mEmitter, Orv::kCopyInstance);
    EXPECT_EQ(copy->Playing(), nullptr);
    EXPECT_FALSE(copy->Enabled());
    EXPECT_TRUE(Orv::Object::RegisteredFactory(Symbol("SynthEmitter")));
}

} // namespace
