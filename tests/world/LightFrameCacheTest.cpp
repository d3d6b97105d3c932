/*
 * Checks how a preset's cached timeline follows from its keyframe list: the start of each
 * keyframe, the end frame, and the flags for entries that differ from the keyframe before.
 * Keyframes are pushed straight into the preset with hand-made entries, so nothing is derived
 * until a test calls CacheFrames. After that the starts, the end and the flag strings are
 * compared, with looping on or off deciding whether the first keyframe has a predecessor.
 */
#include "WorldTestSupport.h"
#include "world/LightPreset.h"

namespace {

class LightFrameCacheTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        mPreset = Make<LightPreset>("preset", mVenue);
        // The flag is static and outlives the fixture, so TearDown has to clear it or later tests
        // would start with it set.
        LightPreset::sLoading = true;
    }
    void TearDown() override {
        LightPreset::sLoading = false;
        WorldTest::TearDown();
    }
    // A keyframe of three spotlight entries and one environment entry, all alike.
    void Add(float duration, float fade) {
        LightPreset::Keyframe k(mPreset);
        k.duration = duration;
        k.mFadeOutTime = fade;
        k.mSpotlightEntries.assign(3, LightPreset::SpotlightEntry(mPreset));
        k.mEnvironmentEntries.resize(1);
        mPreset->mKeyframes.push_back(k);
    }
    // Writes one digit per entry, spotlights before the slash and environments after: "001/0"
    // means only the third spotlight changed.
    static std::string Flags(const LightPreset::Keyframe &k) {
        std::string s;
        for (bool b : k.mSpotlightChanged) s += b ? '1' : '0';
        s += '/';
        for (bool b : k.mEnvironmentChanged) s += b ? '1' : '0';
        return s;
    }
    LightPreset *mPreset = nullptr;
};

TEST_F(LightFrameCacheTest, EmptyAndSingleKeyframeTimelines) {
    mPreset->CacheFrames();
    EXPECT_EQ(mPreset->EndFrame(), 0);
    Add(10, 5);
    for (bool looping : {false, true}) {
        SCOPED_TRACE(looping);
        mPreset->SetLooping(looping);
        mPreset->CacheFrames();
        EXPECT_EQ(mPreset->mKeyframes[0].mFrame, 0);
        EXPECT_EQ(mPreset->EndFrame(), 15);
        // A lone keyframe has nothing to differ from, even when looping makes it follow itself.
        EXPECT_EQ(Flags(mPreset->mKeyframes[0]), "000/0");
    }
}

TEST_F(LightFrameCacheTest, FlagsMarkWhatDiffersFromTheKeyframeBefore) {
    Add(10, 5);
    Add(0, 0);
    Add(20, 2.5f);
    std::vector<LightPreset::Keyframe> &k = mPreset->mKeyframes;
    // Keyframes 1 and 2 share the 200, so that spotlight is flagged in 1 and not in 2, where only
    // the fog is new. Looping compares keyframe 0 with keyframe 2, which differs in both.
    k[1].mSpotlightEntries[2].mIntensity = 200;
    k[2].mSpotlightEntries[2].mIntensity = 200;
    k[2].mEnvironmentEntries[0].mFogEnd = 100;
    const struct {
        bool looping;
        const char *flags[3];
    } kCases[] = {
        {false, {"000/0", "001/0", "000/1"}},
        {true, {"001/1", "001/0", "000/1"}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.looping);
        mPreset->SetLooping(c.looping);
        mPreset->CacheFrames();
        for (int i = 0; i < 3; i++) EXPECT_EQ(Flags(k[i]), c.flags[i]) << i;
        // A keyframe of no length shares the next one's start.
        EXPECT_EQ(k[1].mFrame, 15);
        EXPECT_EQ(k[2].mFrame, 15);
        // Each keyframe adds its duration and its fade: 15 + 0 + 22.5.
        EXPECT_EQ(mPreset->EndFrame(), 37.5f);
    }
}

TEST_F(LightFrameCacheTest, EntriesTheKeyframeBeforeLacksCountAsChanged) {
    Add(1, 0);
    Add(1, 0);
    std::vector<LightPreset::Keyframe> &k = mPreset->mKeyframes;
    k[1].mSpotlightEntries.push_back(LightPreset::SpotlightEntry(mPreset));
    mPreset->CacheFrames();
    EXPECT_EQ(Flags(k[1]), "0001/0");
    // Flags the cache has not sized since an entry was added read as changed.
    k[1].mEnvironmentEntries.resize(2);
    EXPECT_TRUE(LightPreset::Changed(k[1].mEnvironmentChanged, 1));
    EXPECT_FALSE(LightPreset::Changed(k[1].mEnvironmentChanged, 0));
}

} // namespace
