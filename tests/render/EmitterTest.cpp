// The positional emitter: a scene object, placed by its transform and polled with its scene,
// that plays a sound effect by the listener's distance and direction; its record, its copy,
// and its icon and radii in edit mode.
#include "audio/SoundTestSupport.h"
#include "obj/DirLoader.h"
#include "os/File.h"
#include "render/NullRnd.h"
#include "render/SynthEmitter.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "audio/Sfx.h"
#include "audio/SfxInst.h"
#include "utl/MemStream.h"
#include <sys/stat.h>

namespace {

// A drawable, transformable scene directory, as a renderer directory is: it notes where it is
// drawn and answers picking as told.
class TestIconDir : public ObjectDir, public RndDrawable, public RndTransformable {
    ORV_CLASSNAME(TestIconDir)
    ORV_SETTYPE(TestIconDir)
    ORV_NEWOBJECT(TestIconDir)
public:
    void DrawShowing(DrawType type) override {
        const Vector3 &at = WorldXfm().v;
        sDraws.push_back(MakeString("icon %d at %g %g %g", (int)type, at.x, at.y, at.z));
    }
    RndDrawable *CollideShowing(const Segment &, float &, Plane &) override { return sHit ? this : nullptr; }
    int CollidePlane(const Plane &) override { return 1; }
    void Highlight() override { RndDrawable::Highlight(); }
    void Replace(Orv::Object *from, Orv::Object *to) override { RndTransformable::Replace(from, to); }
    DataNode Handle(DataArray *msg, bool warn) override { return ObjectDir::Handle(msg, warn); }
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override {
        return ObjectDir::SyncProperty(path, val, op);
    }
    void Save(BinStream &s) override { ObjectDir::Save(s); }
    void Load(BinStream &s) override { ObjectDir::Load(s); }
    void Copy(const Orv::Object *from, Orv::CopyType type) override { ObjectDir::Copy(from, type); }

    static inline std::vector<std::string> sDraws;
    static inline bool sHit = false;
};

class EmitterTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // The renderer's own registrations, as its Init makes them.
        Orv::Object::RegisterFactory(RndTransformable::StaticClassName(), RndTransformable::NewObject);
        SynthEmitter::Init();
        mSfx = Make<Sfx>("hum");
        mSfx->Maps().push_back(SfxMap(mSfx));
        mSfx->Maps().back().SetSample(Make<SynthSample>("hum.wav"));
        mEmitter = Make<SynthEmitter>("emitter");
        mListener = Make<RndTransformable>("camera");
        mEmitter->SetSfx(mSfx);
        mEmitter->SetListener(mListener);
    }
    void TearDown() override {
        TheLoadMgr.SetEditMode(false);
        SoundTest::TearDown();
    }
    static void Place(RndTransformable *t, float x, float y, float z) {
        Transform xfm;
        xfm.Reset();
        xfm.v.Set(x, y, z);
        t->SetLocalXfm(xfm);
    }
    TestVoice *Voice() { return TestVoice::sVoices.empty() ? nullptr : TestVoice::sVoices.back(); }

    Sfx *mSfx;
    SynthEmitter *mEmitter;
    RndTransformable *mListener;
};

TEST_F(EmitterTest, VolumeFallsOffInDecibelsBetweenTheRadii) {
    const struct {
        float distance;
        float db;
    } cases[] = {{0, 0}, {5, 0}, {10, 0}, {55, -20}, {100, -40}};
    for (auto &c : cases) {
        Place(mListener, 0, -c.distance, 0);
        mEmitter->Poll();
        ASSERT_TRUE(Voice()) << c.distance;
        EXPECT_TRUE(Near(Voice()->mRatio, DbToRatio(c.db), 1e-4f)) << c.distance;
    }
    EXPECT_EQ(TestVoice::sVoices.size(), 1u) << "one instance all along";
    EXPECT_EQ(Voice()->mStarts, 1);
    Place(mListener, 0, -100.01f, 0);
    mEmitter->Poll();
    EXPECT_EQ(mEmitter->Playing(), nullptr) << "out of range: stopped at once";
    EXPECT_TRUE(TestVoice::sVoices.empty());

    // Equal radii with the listener on them take the inner volume, without dividing by 0.
    mEmitter->mInnerRadius = mEmitter->mOuterRadius = 20;
    Place(mListener, 20, 0, 0);
    mEmitter->Poll();
    ASSERT_TRUE(Voice());
    EXPECT_TRUE(Near(Voice()->mRatio, 1.0f));
}

TEST_F(EmitterTest, ItsPlaceIsItsWorldTransformAndThePanFollowsTheListener) {
    // The listener looks along its +y with +x to its right.
    const struct {
        float x, y;
        float pan;
    } cases[] = {{0, 10, 0}, {10, 0, 2}, {-10, 0, -2}, {0, -10, 4}, {-10, -0.001f, 6}};
    for (auto &c : cases) {
        Place(mEmitter, c.x, c.y, 0);
        mEmitter->Poll();
        ASSERT_TRUE(Voice());
        EXPECT_TRUE(Near(Voice()->mPanSum, c.pan, 1e-3f)) << c.x << "," << c.y << ": " << Voice()->mPanSum;
    }
    // A turned listener: facing +x, the emitter ahead of the world's +y lies to its left.
    Transform turned;
    turned.m = Orv::Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1);
    turned.v.Set(0, 0, 0);
    mListener->SetLocalXfm(turned);
    Place(mEmitter, 0, 10, 0);
    mEmitter->Poll();
    EXPECT_TRUE(Near(Voice()->mPanSum, -2, 1e-3f)) << Voice()->mPanSum;
    // Carried by a parent: 60 along x from a listener at the origin facing +y, to its right.
    mListener->SetLocalXfm(Transform());
    Place(mListener, 0, 0, 0);
    RndTransformable *cart = Make<RndTransformable>("cart");
    Place(cart, 50, 0, 0);
    Place(mEmitter, 10, 0, 0);
    mEmitter->SetTransParent(cart, false);
    mEmitter->Poll();
    EXPECT_TRUE(Near(Voice()->mRatio, DbToRatio(-40 * 50.0f / 90), 1e-4f));
    EXPECT_TRUE(Near(Voice()->mPanSum, 2, 1e-3f)) << Voice()->mPanSum;
}

TEST_F(EmitterTest, ChangesStopOrRestartTheSound) {
    Place(mListener, 0, -55, 0);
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

TEST_F(EmitterTest, ItIsPolledTransformedAndHandledAsASceneObject) {
    RndPollable *pollable = mEmitter;
    Place(mListener, 0, -5, 0);
    pollable->Poll();
    EXPECT_TRUE(mEmitter->Playing());
    // The transformable's and the drawable's messages and properties, then the emitter's own.
    Run("{emitter set_local_pos 0 -30 0}");
    EXPECT_FLOAT_EQ(mEmitter->WorldXfm().v.y, -30);
    Run("{emitter set_showing 0}");
    EXPECT_FALSE(mEmitter->Showing());
    EXPECT_EQ(Run("{emitter get inner_radius}").Float(), 10.0f);
    Run("{emitter set listener ''}");
    EXPECT_EQ(mEmitter->Playing(), nullptr);
    EXPECT_EQ(mEmitter->Listener(), nullptr);
    EXPECT_TRUE(Orv::Object::RegisteredFactory(Symbol("SynthEmitter")));
}

TEST_F(EmitterTest, RecordsKeepWhatOlderRevisionsLack) {
    mEmitter->mInnerRadius = 3;
    mEmitter->mOuterRadius = 30;
    mEmitter->mInnerVolume = -1;
    mEmitter->mOuterVolume = -21;
    mEmitter->SetEnabled(false);
    Place(mEmitter, 1, 2, 3);
    mEmitter->SetShowing(false);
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
    EXPECT_FLOAT_EQ(copy->LocalXfm().v.z, 3);
    EXPECT_FALSE(copy->Showing());
    EXPECT_TRUE(m.Eof());

    // Revisions 0 and 1 end after "enabled"; revision 2 after the radii.
    const struct {
        int rev;
        float outer, outerVolume;
    } cases[] = {{0, 100, -40}, {1, 100, -40}, {2, 50, -40}};
    // The transformable and drawable parts as an emitter's record holds them.
    SynthEmitter parts;
    for (auto &c : cases) {
        MemStream s;
        s << c.rev;
        Orv::Object().Save(s);
        parts.RndTransformable::Save(s);
        parts.RndDrawable::Save(s);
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

    // A copy takes every setting and the transform, and a loaded or copied emitter starts afresh.
    copy->SetEnabled(true);
    copy->Poll();
    ASSERT_TRUE(copy->Playing());
    copy->Copy(mEmitter, Orv::kCopyInstance);
    EXPECT_EQ(copy->Playing(), nullptr);
    EXPECT_FALSE(copy->Enabled());
    EXPECT_EQ(copy->mOuterVolume, -21.0f);
    EXPECT_FLOAT_EQ(copy->LocalXfm().v.y, 2);
    EXPECT_FALSE(copy->Showing());
}

TEST_F(EmitterTest, InEditModeItShowsItsIconAndRadiiAndOtherwiseNothing) {
    Orv::Object::RegisterFactory(TestIconDir::StaticClassName(), TestIconDir::NewObject);
    TestIconDir::sDraws.clear();
    TextCapture log;
    TheNullRnd.SetLog(&log);
    Place(mEmitter, 4, 5, 6);
    Segment ray(Vector3(4, -100, 6), Vector3(4, 100, 6));
    float dist = 0;
    Plane plane;
    // Outside edit mode: nothing drawn, never picked.
    mEmitter->Highlight();
    mEmitter->Draw(RndDrawable::kDrawNormal);
    TestIconDir::sHit = true;
    EXPECT_EQ(mEmitter->CollideShowing(ray, dist, plane), nullptr);
    EXPECT_EQ(mEmitter->CollidePlane(plane), 0);
    EXPECT_TRUE(TestIconDir::sDraws.empty());
    EXPECT_TRUE(log.mText.empty()) << log.mText;

    TheLoadMgr.SetEditMode(true);
    {
        // No icon file: a failed assertion, in edit mode only; without assertions, no icon.
        ScratchDir none("emitter_noicon");
#ifdef ORV_DEBUG
        EXPECT_FAILS_WITH(mEmitter->Draw(RndDrawable::kDrawNormal), "gIconDir");
#else
        EXPECT_EQ(FailureText([&] { mEmitter->Draw(RndDrawable::kDrawNormal); }), "");
        EXPECT_TRUE(TestIconDir::sDraws.empty());
#endif
    }
    ScratchDir dir("emitter_icon");
    mkdir("run", 0777);
    mkdir("run/test", 0777);
    TestIconDir *icon = Orv::Object::New<TestIconDir>();
    ASSERT_TRUE(DirLoader::SaveObjects(FilePath(FileSystemRoot(), SynthEmitter::kIconFile).c_str(), icon));
    delete icon;
    mEmitter->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(TestIconDir::sDraws, std::vector<std::string>{"icon 0 at 4 5 6"});
    // Highlighted: the icon, then the inner radius in red and the outer in green, 8 around.
    log.mText.clear();
    mEmitter->Highlight();
    EXPECT_EQ(TestIconDir::sDraws.back(), "icon 1 at 4 5 6");
    EXPECT_NE(log.mText.find("1 0 0 1"), std::string::npos) << log.mText;
    EXPECT_NE(log.mText.find("0 1 0 1"), std::string::npos) << log.mText;
    EXPECT_LT(log.mText.find("1 0 0 1"), log.mText.find("0 1 0 1"));
    // Picking asks the icon, and a hit is the emitter's.
    EXPECT_EQ(mEmitter->CollideShowing(ray, dist, plane), mEmitter);
    TestIconDir::sHit = false;
    EXPECT_EQ(mEmitter->CollideShowing(ray, dist, plane), nullptr);
    EXPECT_EQ(mEmitter->CollidePlane(plane), 1);
    // One icon for all emitters, placed where each is drawn.
    SynthEmitter *other = Make<SynthEmitter>("other");
    Place(other, -1, 0, 0);
    other->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(TestIconDir::sDraws.back(), "icon 0 at -1 0 0");
    TheNullRnd.SetLog(nullptr);
}

} // namespace
