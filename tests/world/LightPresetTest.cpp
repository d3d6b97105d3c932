/*
 * Exercises a single preset: looking up keyframes by frame, blending them into the venue, stepping
 * by hand, editing its objects and keyframes, and reading, writing and copying it. Keyframes
 * capture the ambient colour of one environment, and SetFrameEx writes the blended colour back, so
 * that colour is the main evidence of what was applied. Manual steps go through a static event
 * list, which the fixture resets before and after each test. The second fixture writes records
 * field by field as each revision lays them out, so Load can be checked against old formats.
 */
#include "WorldTestSupport.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "support/Capture.h"
#include "world/LightPreset.h"

namespace {

class LightPresetTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The event list is static, so a request left by one test would otherwise be taken by the
        // next one's preset.
        LightPreset::ResetEvents();
        mEnv = Make<RndEnviron>("stage.env", mVenue);
        mPreset = Make<LightPreset>("preset", mVenue);
        // Has to precede any Key call, because a keyframe gets entries for the objects the preset
        // holds at that moment.
        mPreset->AddEnvironment(mEnv);
    }
    void TearDown() override {
        LightPreset::ResetEvents();
        WorldTest::TearDown();
    }
    // A keyframe capturing the stage with the ambient colour given.
    void Key(float duration, float fade, const Orv::Color &ambient) {
        // Set before the keyframe is built, which is when the colour is captured. The environment
        // keeps this colour afterwards, so a test that cares about the starting state sets it
        // again.
        mEnv->SetAmbientColor(ambient);
        LightPreset::Keyframe k(mPreset);
        k.duration = duration;
        k.mFadeOutTime = fade;
        mPreset->mKeyframes.push_back(k);
        // Pushing into the list directly leaves starts and change flags stale until the cache is
        // run.
        mPreset->CacheFrames();
    }
    void TwoKeys(float fade = 5) {
        // With the default fade, the starts are 0 and 15 and the timeline ends at 30.
        Key(10, fade, kBlue);
        Key(10, fade, kRed);
    }
    const Orv::Color kBlue = Orv::Color(0, 0, 1, 1);
    const Orv::Color kRed = Orv::Color(1, 0, 0, 1);
    RndEnviron *mEnv = nullptr;
    LightPreset *mPreset = nullptr;
};

TEST_F(LightPresetTest, TimelineLookup) {
    TwoKeys();
    Key(0, 0, kRed); // a third key, so a frame can land on a middle start
    mPreset->mKeyframes.pop_back();
    mPreset->CacheFrames();
    EXPECT_EQ(mPreset->EndFrame(), 30);
    // Each keyframe holds for its duration, then fades to the next. Frame 12.5 is halfway through
    // the fade from 10 to 15, hence keys 0 and 1 at 0.5. A before of -1 means no fade, with weight
    // 1. Without looping the last key has nothing to fade to, so 29 and 500 both hold it. With
    // looping the time wraps: 42.5 is 12.5 again, and 27.5 fades from key 1 back to key 0.
    const struct {
        bool looping;
        float frame;
        int before;
        int after;
        float weight;
    } kCases[] = {
        {false, -3, -1, 0, 1},  {false, 0, -1, 0, 1},  {false, 10, -1, 0, 1},    {false, 12.5f, 0, 1, 0.5f},
        {false, 15, -1, 1, 1},  {false, 29, -1, 1, 1}, {false, 500, -1, 1, 1},   {true, 27.5f, 1, 0, 0.5f},
        {true, 31, -1, 0, 1},   {true, 15, -1, 1, 1},  {true, 42.5f, 0, 1, 0.5f},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::to_string(c.looping) + " " + std::to_string(c.frame));
        mPreset->SetLooping(c.looping);
        int before, after;
        float weight;
        mPreset->GetKey(c.frame, before, after, weight);
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
        EXPECT_FLOAT_EQ(weight, c.weight);
    }
}

TEST_F(LightPresetTest, TimelineLookupOnStartsAndWithoutFades) {
    Key(10, 0, kBlue);
    Key(10, 0, kRed);
    Key(10, 0, kBlue);
    mPreset->SetLooping(true);
    // With no fades, a frame exactly on a start belongs to the keyframe starting there, and 30,
    // the end, wraps to key 0. The weight has to be exactly 1, so a fade of zero length must not
    // enter the arithmetic.
    const struct {
        float frame;
        int after;
    } kCases[] = {{10, 1}, {20, 2}, {29.9f, 2}, {30, 0}, {35, 0}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.frame);
        int before, after;
        float weight;
        mPreset->GetKey(c.frame, before, after, weight);
        EXPECT_EQ(before, -1);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(weight, 1);
    }
}

TEST_F(LightPresetTest, FramesCrossFadeTheVenueBetweenKeyframes) {
    TwoKeys();
    // Green matches neither keyframe, so the first row can only pass if the preset writes the
    // colour.
    mEnv->SetAmbientColor(Orv::Color(0, 1, 0, 1));
    const struct {
        float frame;
        float blend;
        Orv::Color ambient;
    } kCases[] = {
        {5, 1, Orv::Color(0, 0, 1, 1)},
        {12.5f, 1, Orv::Color(0.5f, 0, 0.5f, 1)},
        {16, 1, Orv::Color(1, 0, 0, 1)},
        {0, 0.5f, Orv::Color(0.5f, 0, 0.5f, 1)}, // half of blue laid over red
    };
    // The rows depend on their order: the last lays half of blue over the red that the row before
    // it left in the environment.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.frame);
        mPreset->SetFrameEx(c.frame, c.blend, false);
        EXPECT_FLOAT_EQ(mEnv->AmbientColor().r, c.ambient.r);
        EXPECT_FLOAT_EQ(mEnv->AmbientColor().b, c.ambient.b);
    }
    // The same key and weight again with skip set leaves the venue alone.
    mPreset->SetFrameEx(0, 1, false);
    // Changed behind the preset's back, so that a write by the next call would show.
    mEnv->SetAmbientColor(kRed);
    mPreset->SetFrameEx(0, 1, true);
    EXPECT_EQ(mEnv->AmbientColor(), kRed);
    mPreset->SetFrameEx(0, 1, false);
    EXPECT_EQ(mEnv->AmbientColor(), kBlue);
}

TEST_F(LightPresetTest, APresetWithoutKeyframesTouchesNothing) {
    mEnv->SetAmbientColor(kRed);
    mPreset->SetFrameEx(50, 1, false);
    // The frame is still recorded, though there is nothing to apply.
    EXPECT_EQ(mPreset->Frame(), 50);
    EXPECT_EQ(mEnv->AmbientColor(), kRed);
}

TEST_F(LightPresetTest, ManualStepsEndTheirFadeOnTheDueBeat) {
    mPreset->SetRate(RndAnimatable::k480_fpb);
    // 960 frames are two beats at this rate. A request on beat 10 falls due on beat 14, so its
    // step can be taken from beat 12.
    Key(10, 960, kBlue);
    Key(10, 960, kRed);
    mPreset->SetProperty(Symbol("manual"), DataNode(1));
    // Taken on beat 12, the step has its whole two-beat fade. On 13 only 480 frames remain before
    // the due beat, so a shorter fade starts from 0. On 15 the due beat has passed and the new key
    // is at full weight at once.
    const struct {
        float takenAt;
        float fadeFrames;
        float weightAtTaking;
    } kCases[] = {{12, 960, 0}, {13, 480, 0}, {15, 0, 1}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.takenAt);
        LightPreset::ResetEvents();
        Clock(0, 0);
        // Puts the preset back on keyframe 0, so the rows do not affect one another.
        mPreset->StartAnim();
        Clock(0, 10);
        mPreset->OnNext();
        Clock(0, 11.9f);
        mPreset->SetFrameEx(11.9f * 480, 1, false);
        // A tenth of a beat before the fade may begin, the request is still waiting.
        EXPECT_EQ(mPreset->ManualKey(), 0);
        Clock(0, c.takenAt);
        mPreset->SetFrameEx(c.takenAt * 480, 1, false);
        EXPECT_EQ(mPreset->ManualKey(), 1);
        EXPECT_EQ(mPreset->ManualPrevKey(), 0);
        EXPECT_FLOAT_EQ(mPreset->LastWeight(), c.weightAtTaking);
        Clock(0, 14);
        mPreset->SetFrameEx(14 * 480, 1, false);
        // However late the step was taken, its fade is complete on beat 14.
        EXPECT_FLOAT_EQ(mPreset->LastWeight(), 1);
        EXPECT_EQ(mEnv->AmbientColor(), kRed);
        EXPECT_TRUE(LightPreset::sManualEvents.empty());
    }
    // A request made before the preset started is dropped.
    Clock(0, 10);
    mPreset->OnNext();
    Clock(0, 20);
    mPreset->StartAnim();
    mPreset->SetFrameEx(0, 1, false);
    EXPECT_EQ(mPreset->ManualKey(), 0);
    EXPECT_TRUE(LightPreset::sManualEvents.empty());
}

TEST_F(LightPresetTest, ManualStepsWrapOnlyWhenLooping) {
    Key(10, 0, kBlue);
    Key(10, 0, kRed);
    Key(10, 0, kBlue);
    mPreset->SetProperty(Symbol("manual"), DataNode(1));
    // A step of 1 goes forward, -1 back, and 0 returns to the first keyframe. Three steps forward
    // from key 0 stop at key 2 without looping and come round to key 0 with it.
    const struct {
        bool looping;
        std::vector<int> steps;
        int key;
    } kCases[] = {
        {false, {-1}, 0}, {true, {-1}, 2}, {false, {1, 1, 1}, 2}, {true, {1, 1, 1}, 0}, {false, {1, 0}, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.key);
        mPreset->StartAnim();
        mPreset->SetLooping(c.looping);
        for (int s : c.steps) mPreset->AdvanceManual(s);
        EXPECT_EQ(mPreset->ManualKey(), c.key);
    }
    // First on the first keyframe changes nothing.
    mPreset->StartAnim();
    mPreset->AdvanceManual(0);
    // The previous key stays at -1, its value after StartAnim, so no fade from a keyframe to
    // itself is set up.
    EXPECT_EQ(mPreset->ManualPrevKey(), -1);
}

TEST_F(LightPresetTest, ObjectsComeAndGoWithTheirEntriesInEveryKeyframe) {
    TwoKeys();
    Spotlight *a = Make<Spotlight>("a.spot", mVenue);
    Spotlight *b = Make<Spotlight>("b.spot", mVenue);
    b->SetColorIntensity(Orv::Color(1, 1, 1, 1), 1);
    // With true the new spotlight enters each keyframe dark; with false its present state is
    // captured, so b's intensity of 1 is stored as 255.
    mPreset->AddSpotlight(a, true);
    mPreset->AddSpotlight(b, false);
    for (const LightPreset::Keyframe &k : mPreset->mKeyframes) {
        ASSERT_EQ(k.mSpotlightEntries.size(), 2u);
        EXPECT_EQ(k.mSpotlightEntries[0].mIntensity, 0);
        EXPECT_EQ(k.mSpotlightEntries[1].mIntensity, 255);
    }
    // Entries added since the cache ran count as changed: the fade blends them.
    mPreset->mKeyframes[1].mSpotlightEntries[1].mIntensity = 0;
    mPreset->SetFrameEx(12.5f, 1, false);
    // Halfway from 255 to 0; the tolerance leaves room for intensity being stored in whole steps
    // of 1/255.
    EXPECT_NEAR(b->Intensity(), 0.5f, 0.01f);

    // Spotlights, keyframe entries and saved state are matched by index, so all three must lose
    // the same slot when the object goes.
    delete a;
    ASSERT_EQ(mPreset->Spotlights().size(), 1u);
    EXPECT_EQ(mPreset->Spotlights()[0].Ptr(), b);
    for (const LightPreset::Keyframe &k : mPreset->mKeyframes) EXPECT_EQ(k.mSpotlightEntries.size(), 1u);
    EXPECT_EQ(mPreset->mSpotlightState.size(), 1u);

    RndLight *l = Make<RndLight>("l", mVenue);
    mPreset->AddLight(l);
    RndLight *l2 = Make<RndLight>("l2", mVenue);
    // The replacement takes over the slot, so the keyframe entries at that index now drive the new
    // light.
    mPreset->Replace(l, l2);
    EXPECT_EQ(mPreset->Lights()[0].Ptr(), l2);
    mPreset->RemoveEnvironment(0);
    for (const LightPreset::Keyframe &k : mPreset->mKeyframes) EXPECT_TRUE(k.mEnvironmentEntries.empty());
    // No expectation follows: the call only has to get through keyframes that no longer hold an
    // environment entry.
    mPreset->SetFrameEx(3, 1, false);
}

TEST_F(LightPresetTest, KeyframeEditsForgetTheLastKeyAndClampManualKeys) {
    TwoKeys();
    mPreset->SetProperty(Symbol("manual"), DataNode(1));
    mPreset->AdvanceManual(1);
    mPreset->SetFrameEx(1, 1, false);
    EXPECT_EQ(mPreset->LastKey(), 1);
    // Afterwards the last key is forgotten, since its index may now mean another keyframe, and the
    // manual key drops from 1 to the only one left. The previous key is 0 and still valid.
    mPreset->RemoveProperty(Array("(keyframes 1)"));
    EXPECT_EQ(mPreset->LastKey(), -1);
    EXPECT_EQ(mPreset->ManualKey(), 0);
    EXPECT_EQ(mPreset->ManualPrevKey(), 0);
    mPreset->RemoveProperty(Array("(keyframes 0)"));
    // With no keyframes left, even 0 is out of range.
    EXPECT_EQ(mPreset->ManualPrevKey(), -1);
    mPreset->SetFrameEx(5, 1, false); // an empty list leaves manual mode idle
    EXPECT_EQ(mPreset->EndFrame(), 0);
}

TEST_F(LightPresetTest, KeyframePropertiesInsertCaptureAndView) {
    mEnv->SetAmbientColor(kBlue);
    // Insertion captures the stage at once, so blue has to be set first.
    mPreset->InsertProperty(Array("(keyframes 0)"), DataNode(0));
    mPreset->SetProperty(Array("(keyframes 0 duration)"), DataNode(12.0f));
    mPreset->SetProperty(Array("(keyframes 0 description)"), DataNode("wash"));
    ASSERT_EQ(mPreset->mKeyframes.size(), 1u);
    EXPECT_EQ(mPreset->mKeyframes[0].mEnvironmentEntries[0].mAmbientColor, kBlue);
    // No call to CacheFrames here: setting the duration through the property brings the end frame
    // up to date by itself.
    EXPECT_EQ(mPreset->EndFrame(), 12);
    EXPECT_EQ(std::string(mPreset->Property(Array("(keyframes 0 description)"))->Str()), "wash");

    mEnv->SetAmbientColor(kRed);
    // Captures the stage into an existing keyframe; view_keyframe below goes the other way and
    // applies the keyframe to the stage.
    Msg(mPreset, "(set_keyframe 0)");
    EXPECT_EQ(mPreset->mKeyframes[0].mEnvironmentEntries[0].mAmbientColor, kRed);
    mEnv->SetAmbientColor(kBlue);
    Msg(mPreset, "(view_keyframe 0)");
    EXPECT_EQ(mEnv->AmbientColor(), kRed);
    // An index past the end is answered with 0.
    EXPECT_EQ(Msg(mPreset, "(view_keyframe 7)").Int(), 0);
}

class LightPresetRecordTest : public LightPresetTest {
protected:
    // A record of an old revision: the two base parts from a fresh preset, then the fields.
    void Write(MemStream &s, int rev, const std::vector<const char *> &spots) {
        LightPreset scratch;
        s << rev;
        scratch.Orv::Object::Save(s);
        scratch.RndAnimatable::Save(s);
        s << 1; // one keyframe with one environment entry and no others
        s << 10.0f << 5.0f << (int)0 << (int)1;
        LightPreset::EnvironmentEntry e;
        e.mAmbientColor = kRed;
        e.Save(s);
        s << (int)0;
        if (rev >= 6) s << "desc";
        s << (int)spots.size();
        for (const char *n : spots) s << n;
        s << (int)1 << "stage.env" << (int)0;
        if (rev < 5) s << (unsigned char)0;
        s << (unsigned char)1 << Symbol("verse") << (int)1 << Symbol("bright");
        if (rev >= 7) s << "";
        else s << "old trigger";
        if (rev < 5) s << "old text";
        s << 480.0f;
        if (rev >= 1) s << 2;
        if (rev >= 3) s << 3;
        if (rev >= 4) s << (unsigned char)1 << (unsigned char)0;
        // Load reads from the current position, so the stream is rewound here.
        s.Seek(0, BinStream::kSeekBegin);
    }
};

TEST_F(LightPresetRecordTest, EveryRevisionReads) {
    // Fields that a revision lacks get a fallback: revision 1 has no maximum excitement, so it
    // takes the minimum, 2, and before revision 4 manual is off. Up to revision 6 the record names
    // a trigger, which is reported in a notice; from 7 on that string is empty.
    const struct {
        int rev;
        int minEx;
        int maxEx;
        bool manual;
        bool notice;
    } kCases[] = {{0, 0, 0, false, true}, {1, 2, 2, false, true}, {3, 2, 3, false, true},
                  {4, 2, 3, true, true},  {5, 2, 3, true, true},  {7, 2, 3, true, false}, {8, 2, 3, true, false}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.rev);
        LightPreset *p = Make<LightPreset>("loaded", mVenue);
        MemStream s;
        Write(s, c.rev, {});
        // Created just before Load so that it collects what loading reports.
        NoticeCatcher notices;
        p->Load(s);
        // Shows that the whole record was consumed; a field skipped or read at the wrong width
        // would usually leave the stream short of its end.
        EXPECT_TRUE(s.Eof());
        EXPECT_EQ(p->Category(), Symbol("verse"));
        EXPECT_TRUE(p->Looping());
        EXPECT_EQ(p->FadeIn(), 480);
        EXPECT_EQ(p->MinExcitement(), c.minEx);
        EXPECT_EQ(p->MaxExcitement(), c.maxEx);
        EXPECT_EQ(p->Manual(), c.manual);
        ASSERT_EQ(p->mKeyframes.size(), 1u);
        EXPECT_EQ(p->EndFrame(), 15);
        EXPECT_EQ(p->Environments().size(), 1u);
        EXPECT_EQ(std::string(p->mKeyframes[0].description.c_str()), c.rev >= 6 ? "desc" : "");
        bool said = false;
        for (const std::string &n : notices.Notices()) said |= n.find("loaded: old trigger") != std::string::npos;
        EXPECT_EQ(said, c.notice && c.rev < 7);
        delete p;
    }
}

TEST_F(LightPresetRecordTest, LoadingPrunesUndrivenObjectsAndMatchesKeyframes) {
    Spotlight *on = Make<Spotlight>("on.spot", mVenue);
    Spotlight *off = Make<Spotlight>("off.spot", mVenue);
    // A spotlight with this property off is taken out of the loaded list.
    off->SetProperty(Symbol("animate_from_preset"), DataNode(0));
    LightPreset *p = Make<LightPreset>("loaded", mVenue);
    MemStream s;
    // The keyframe holds no spotlight entries though the preset names two.
    Write(s, 8, {"off.spot", "missing", "on.spot"});
    NoticeCatcher notices;
    p->Load(s);
    // The undriven and the missing go; the venue's spotlights the preset lacks come back dark.
    ASSERT_EQ(p->Spotlights().size(), 2u);
    // The record listed on.spot last, but once the two names before it are gone it comes first,
    // and off.spot returns behind it as a dark entry.
    EXPECT_EQ(p->Spotlights()[0].Ptr(), on);
    EXPECT_EQ(p->Spotlights()[1].Ptr(), off);
    // The record's keyframe had no spotlight entries, so loading must fill it up to one for each
    // spotlight.
    ASSERT_EQ(p->mKeyframes[0].mSpotlightEntries.size(), 2u);
    EXPECT_EQ(p->mKeyframes[0].mSpotlightEntries[1].mIntensity, 0);
    EXPECT_EQ(p->mSpotlightState.size(), 2u);
    ASSERT_FALSE(notices.Notices().empty());
    EXPECT_NE(notices.Notices()[0].find("loaded"), std::string::npos);

    // Saved and read again, it comes back with the shorter lists.
    p->mKeyframes[0].mSpotlightEntries[0].mIntensity = 77;
    MemStream out;
    p->Save(out);
    LightPreset *back = Make<LightPreset>("back", mVenue);
    out.Seek(0, BinStream::kSeekBegin);
    back->Load(out);
    EXPECT_TRUE(out.Eof());
    ASSERT_EQ(back->Spotlights().size(), 2u);
    EXPECT_EQ(back->mKeyframes[0].mSpotlightEntries[0].mIntensity, 77);
    EXPECT_EQ(back->Adjectives(), std::vector<Symbol>{Symbol("bright")});
    EXPECT_EQ(std::string(back->mKeyframes[0].description.c_str()), "desc");
}

TEST_F(LightPresetRecordTest, NewerRecordsLeaveThePresetEmpty) {
    // Gives the preset contents, so the empty list below proves that Load clears what was there.
    TwoKeys();
    MemStream s;
    // One past the newest revision that loads. Nothing follows it in the stream, so Load has to
    // stop after reading the number.
    s << 9;
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    mPreset->Load(s);
    EXPECT_TRUE(mPreset->mKeyframes.empty());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("LightPreset not forward-compatable"), std::string::npos);
    // The early way out must also clear the static loading flag, which would otherwise stay set
    // for other presets.
    EXPECT_FALSE(LightPreset::sLoading);
}

TEST_F(LightPresetRecordTest, CopiesHoldTheirOwnTargets) {
    TwoKeys();
    Spotlight *spot = Make<Spotlight>("spot", mVenue);
    RndTransformable *t = Marker("t", Vector3(0, 3, 0));
    // Gives each keyframe a spotlight entry, so there is one to hold the target.
    mPreset->AddSpotlight(spot, false);
    mPreset->mKeyframes[0].mSpotlightEntries[0].mTarget = t;
    LightPreset *copy = Make<LightPreset>("copy", mVenue);
    copy->Copy(mPreset, Orv::kCopyFull);
    // With the source gone, whatever the copy still shows has to be its own.
    delete mPreset;
    mPreset = nullptr;
    ASSERT_EQ(copy->mKeyframes.size(), 2u);
    EXPECT_EQ(copy->mKeyframes[0].mSpotlightEntries[0].mTarget.Ptr(), t);
    // The target pointer must belong to the copy, not to the deleted source: that ownership is
    // what lets the copy's pointer be cleared when t is deleted below.
    EXPECT_EQ(copy->mKeyframes[0].mSpotlightEntries[0].mTarget.Owner(), copy);
    EXPECT_EQ(copy->EndFrame(), 30);
    delete t;
    EXPECT_EQ(copy->mKeyframes[0].mSpotlightEntries[0].mTarget.Ptr(), nullptr);
}

} // namespace
