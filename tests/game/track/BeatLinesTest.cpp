/*
 * Checks how TrackObjects turns a song's measure map and length into a list of bar, beat and
 * half-beat lines, and how it gives meshes to those in view. Tests fill in the song data first,
 * then reach the lines through a helper that builds them on first use. From there Poll moves the
 * window of shown lines forward and Jump reseats it, while the tests read back the kinds, the
 * positions and which lines hold a mesh.
 */
#include "TrackTestSupport.h"
#include "game/track/BeatLines.h"
#include "render/Mesh.h"
#include "support/Failure.h"
#include <memory>
#include <set>

class BeatLinesTest : public TrackTest {
protected:
    void SetUp() override {
        TrackTest::SetUp();
        MakeHighwayScene();
        mGroup = Orv::Object::New<RndGroup>();
        mConfig.reset(new TrackConfig(0, Symbol("guitar"), nullptr));
        // The global points at the fixture's own member, so a test changes the song by editing
        // mSongDB.
        TheSongDB = &mSongDB;
    }
    void TearDown() override {
        // The lines go before the group, because they were built on it and their shown meshes
        // belong to it.
        mLines.reset();
        delete mGroup;
        TrackTest::TearDown();
    }
    // Built from mSongDB as it stands at the first call; a later change to the song needs
    // mLines.reset() to take effect.
    TrackObjects &Lines() {
        if (!mLines) mLines.reset(new TrackObjects(mGroup, *mConfig));
        return *mLines;
    }
    std::vector<ObjectType> Kinds() {
        std::vector<ObjectType> out;
        for (const TrackObjects::TrackObject &o : Lines().Objects()) out.push_back(o.type);
        return out;
    }
    // The indices of the lines holding meshes.
    std::vector<int> Shown() {
        std::vector<int> out;
        for (int i = 0; i < (int)Lines().Objects().size(); i++) {
            // Indices come out rising, so front() is the shown line nearest the removal line.
            if (Lines().Objects()[i].rep) out.push_back(i);
        }
        return out;
    }

    RndGroup *mGroup = nullptr;
    std::unique_ptr<TrackConfig> mConfig;
    std::unique_ptr<TrackObjects> mLines;
    TrackSongDB mSongDB;
};

TEST_F(BeatLinesTest, TheMeasureMapGivesBarBeatAndHalfBeatLines) {
    const ObjectType B = kBarLine, b = kBeatLine, h = kHalfBeatLine;
    struct Case {
        const char *what;
        int lengthTicks;
        int changeAt;
        int beats;
        std::vector<ObjectType> kinds;
    } cases[] = {
        {"two measures of 4/4", 2 * 1920, -1, 0, {B, h, b, h, b, h, b, h, B, h, b, h, b, h, b, h}},
        {"3/4 from measure 1", 1920 + 1440, 1, 3, {B, h, b, h, b, h, b, h, B, h, b, h, b, h}},
        {"2/4 from measure 0", 2 * 960, 0, 2, {B, h, b, h, B, h, b, h}},
        {"an empty song", 0, -1, 0, {}},
        {"a part of a half beat", 100, -1, 0, {B}},
    };
    // A changeAt of -1 keeps the default 4/4. Lines fall every 240 ticks from 0 and stop short of
    // the song's end: 3840 ticks give 16 lines, with none at 3840 itself.
    for (const Case &c : cases) {
        mLines.reset();
        mSongDB.mMeasures = MeasureMap();
        if (c.changeAt >= 0) mSongDB.mMeasures.AddTimeSignature(c.changeAt, c.beats, 4);
        mSongDB.mLengthTicks = c.lengthTicks;
        EXPECT_EQ(Kinds(), c.kinds) << c.what;
    }
    // Each line at its tick's time along the track.
    mLines.reset();
    mSongDB.mMeasures = MeasureMap();
    mSongDB.mLengthTicks = 1920;
    EXPECT_FLOAT_EQ(Lines().Objects()[3].y, 720 * 500.0f / 480 * 0.06f);
}

TEST_F(BeatLinesTest, LinesShowFromTheRemovalLineToTheHorizon) {
    // Lines every 250 ms (15 units): y = 15 i.
    mSongDB.mLengthTicks = 8 * 1920;
    struct Case {
        float ms;
        int first, last;
    } cases[] = {
        {0, 0, 7},          // 120 exactly at the horizon is not yet shown
        {1, 0, 8},
        {1250, 4, 12},      // the line at 60 stays until the removal line (p - 20) passes it
        {1334, 5, 13},
    };
    for (const Case &c : cases) {
        Lines().Poll(c.ms);
        std::vector<int> want;
        for (int i = c.first; i <= c.last; i++) want.push_back(i);
        EXPECT_EQ(Shown(), want) << c.ms;
        for (int i : want) {
            RndMesh *m = static_cast<MeshRep *>(Lines().Objects()[i].rep)->Mesh();
            EXPECT_EQ(GroupOwner(m), mGroup);
            EXPECT_FLOAT_EQ(m->LocalXfm().v.y, Lines().Objects()[i].y);
        }
    }
}

TEST_F(BeatLinesTest, MeshesComeBackFromThePoolAndJumpsReseatTheWindow) {
    mSongDB.mLengthTicks = 8 * 1920;
    Lines().Poll(0);
    int made = (int)Shown().size();
    std::set<TrackRep *> reps;
    for (int i : Shown()) reps.insert(Lines().Objects()[i].rep);
    // Standing still changes nothing; moving on reuses the meshes that fell behind.
    Lines().Poll(0);
    EXPECT_EQ((int)Shown().size(), made);
    for (float ms = 0; ms < 6000; ms += 16.7f) Lines().Poll(ms);
    int pooled = 0;
    for (int k = 0; k < kNumLineTypes; k++) pooled += Lines().Pool().Free((ObjectType)k);
    // Meshes are pooled by kind, so each kind's own peak counts: 140 units of track can hold 2
    // bar, 4 beat and 5 half-beat lines, 11 against the 8 at time 0.
    EXPECT_LE(pooled + (int)Shown().size(), made + 3);
    Lines().Jump(2000);
    EXPECT_TRUE(Shown().empty());
    // The first line past 2000 ms's position plus the removal offset (100): the line at 105.
    EXPECT_EQ(Lines().Begin(), 7);
    // A jump leaves the window empty at its new place; the next Poll fills it.
    EXPECT_EQ(Lines().End(), 7);
    Lines().Poll(2000);
    EXPECT_EQ(Shown().front(), 7);
    Lines().Jump(0);
    Lines().Poll(0);
    EXPECT_EQ(Shown().front(), 0);
    // Past the song's last line nothing shows again.
    Lines().Jump(60000);
    Lines().Poll(60000);
    EXPECT_EQ(Lines().Begin(), (int)Lines().Objects().size());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(BeatLinesTest, AMissingLineTemplateStopsTheTrackNamingIt) {
    delete Find<RndMesh>("half_beat_line5.mesh");
    // Lines() has not been called before this, so the lines are built inside the check, after the
    // template is gone.
    EXPECT_FAILS_WITH(Lines(), "Could not find half_beat_line5.mesh");
}
