// Which channels sound for which slot: a track's channel list from the song entry, the
// submixes of the audio configuration, and the mix events that switch a track to one.
#include "BeatMatchTestSupport.h"
#include "beatmatch/SlotChannelMapping.h"
#include "beatmatch/Submix.h"
#include "beatmatch/TrackData.h"

namespace {

class SlotChannelMappingTest : public BeatMatchTest {
protected:
    // The song entry of one track: its instrument and channel lists.
    TrackData *Track(const char *entry, bool drum, const char *submixes = "(submixes (kit ((0 1) 2)))") {
        // The track gets a bare pointer to the collection, so the collection is made first. In the
        // default submix, kit, positions 0 and 1 belong to slot 0 and position 2 to slot 1.
        mSubmixes.reset(new SubmixCollection(Parse(submixes)->Array(0)));
        mTrack.reset(new TrackData(mSubmixes.get(), Parse(entry)->Array(0), kAudioStyleUnmute, drum));
        // The fixture keeps ownership, and the pointer is good only until the next call of Track.
        return mTrack.get();
    }
    // Slot -1 asks for the channels of all slots together.
    static std::vector<int> Channels(const TrackData *t, int slot) {
        std::vector<int> list;
        t->FillChannelList(list, slot);
        return list;
    }

    // Declared before mTrack and therefore destroyed after it, as the track points to it.
    std::unique_ptr<SubmixCollection> mSubmixes;
    std::unique_ptr<TrackData> mTrack;
};

typedef std::vector<int> Ints;

TEST_F(SlotChannelMappingTest, SpecificationsOfTheSongEntry) {
    struct Case {
        const char *entry;
        bool drum;
        std::vector<Ints> slots;
        Ints all;
        // Whether success is kept per slot instead of for the track as a whole.
        bool multiSlot;
    };
    // The same list means different things by instrument. Two channels sound for every slot on
    // either one; from three entries on, a drum track gives each entry its own slot, and a nested
    // pair such as (4 5) shares one. For (kit 7 8 9) positions 0 and 1 pick 7 and 8, and position
    // 2 picks 9.
    const Case cases[] = {
        {"(guitar 3)", false, {{3}, {3}, {3}}, {3}, false},
        {"(guitar (3 4))", false, {{3, 4}, {3, 4}}, {3, 4}, false},
        // Three or more on a guitar: all together, with a flag per slot all the same.
        {"(guitar (2 3 4))", false, {{2, 3, 4}, {2, 3, 4}}, {2, 3, 4}, true},
        {"(drum (3 4))", true, {{3, 4}, {3, 4}}, {3, 4}, false},
        {"(drum (2 3 (4 5) 6))", true, {{2}, {3}, {4, 5}, {6}}, {2, 3, 4, 5, 6}, true},
        // The submix's positions index the channels after its name.
        {"(drum (kit 7 8 9))", true, {{7, 8}, {9}}, {7, 8, 9}, true},
    };
    for (const Case &c : cases) {
        TrackData *t = Track(c.entry, c.drum);
        ASSERT_TRUE(t->mMapping) << c.entry;
        for (size_t s = 0; s < c.slots.size(); s++) EXPECT_EQ(Channels(t, (int)s), c.slots[s]) << c.entry << " " << s;
        EXPECT_EQ(Channels(t, -1), c.all) << c.entry;
        EXPECT_EQ(t->mMultiSlot, c.multiSlot) << c.entry;
    }
}

TEST_F(SlotChannelMappingTest, ListsAreAppendedToNeverCleared) {
    TrackData *t = Track("(drum (2 3 (4 5) 6))", true);
    Ints list = {99};
    // Slot 2 adds 4 and 5 after the 99 already there; the call without a slot then adds every
    // channel, so 4 and 5 appear twice.
    t->FillChannelList(list, 2);
    t->mMapping->FillChannelList(list);
    EXPECT_EQ(list, (Ints{99, 4, 5, 2, 3, 4, 5, 6}));
}

TEST_F(SlotChannelMappingTest, MixEventsSwitchToASubmix) {
    TrackData *t = Track("(guitar 3)", false);
    EXPECT_FALSE(t->mMultiSlot);
    t->SetMapping("kit 7 8 9");
    EXPECT_TRUE(t->mMultiSlot);
    EXPECT_EQ(Channels(t, 0), (Ints{7, 8}));
    EXPECT_EQ(Channels(t, 1), (Ints{9}));
    // Without numbers the positions are the channels.
    t->SetMapping("kit");
    EXPECT_EQ(Channels(t, 0), (Ints{0, 1}));
    EXPECT_EQ(Channels(t, 1), (Ints{2}));
    // Reading stops at anything but spaces and digits.
    t->SetMapping("kit  4 5 6x 7");
    // The 6 is still read, since the text ends being a number only at the x, and the 7 after it is
    // lost. The double space does no harm.
    EXPECT_EQ(Channels(t, -1), (Ints{4, 5, 6}));
}

TEST_F(SlotChannelMappingTest, TheFirstOfTwoSubmixesOfOneNameCounts) {
    TrackData *t = Track("(guitar 0)", false, "(submixes (kit (0 1)) (kit (1 0)))");
    t->SetMapping("kit 5 6");
    // By the second declaration, which has the positions the other way round, slot 0 would sound
    // channel 6.
    EXPECT_EQ(Channels(t, 0), (Ints{5}));
    ASSERT_TRUE(mSubmixes->Find(Symbol("kit")));
    EXPECT_EQ(mSubmixes->Find(Symbol("drums")), nullptr);
}

TEST_F(SlotChannelMappingTest, AMixThatCannotBeMadeIsNotedAndTheTrackKeepsItsChannels) {
    TrackData *t = Track("(drum (2 3 4))", true);
    const struct {
        const char *mix;
        // Channels count from 0, so a stream of 6 has 0 to 5. The case with 9 has room for both
        // channels named, which leaves the position without a number as its only fault.
        int streamChannels;
        const char *notice;
    } cases[] = {
        {"nope 1 2", 6, "Submix nope is not declared"},
        {"kit 7 8", 9, "Submix kit: position 2 has no channel in 2 given"},
        {"kit 7 8 9", 6, "Mix kit 7 8 9 names channel 7, which the song's stream does not have (it has 6)"},
        // Without numbers the positions are the channels.
        {"kit", 2, "Mix kit names channel 2, which the song's stream does not have (it has 2)"},
    };
    for (const auto &c : cases) {
        CaptureDebug capture;
        // An empty text means that nothing failed: a mix in the song that cannot be made is only
        // noted, and the track plays on as before.
        EXPECT_EQ(FailureText([&] { t->SetMapping(c.mix, c.streamChannels); }), "") << c.mix;
        EXPECT_NE(capture.Text().find(c.notice), std::string::npos) << c.mix << ": " << capture.Text();
        EXPECT_NE(capture.Text().find("the track keeps its channels"), std::string::npos) << capture.Text();
        EXPECT_EQ(Channels(t, -1), (Ints{2, 3, 4})) << c.mix;
    }
    // A refused mix leaves nothing behind that would stop a later valid one.
    t->SetMapping("kit 3 4 5", 6);
    EXPECT_EQ(Channels(t, -1), (Ints{3, 4, 5}));
    // A song entry naming no submix is the configuration's fault.
    EXPECT_FAILS_WITH(Track("(drum (nope 1 2 3))", true), "Submix nope is not declared");
}

TEST_F(SlotChannelMappingTest, BadTextsAndSlotsFail) {
    TrackData *t = Track("(drum (2 3 4))", true);
    // The name and numbers together may have at most 63 characters.
    EXPECT_FAILS_WITH(t->SetMapping(std::string(64, 'k').c_str()), "len < 64");
    // Three channels make slots 0 to 2. Asking for slot 3 is a failure, not an empty list.
    EXPECT_FAILS_WITH(Channels(t, 3), "slot < mChannelsPerSlot.size()");
    EXPECT_FAILS_WITH(Track("(drum (2 three 4))", true), "not Int");
}

TEST_F(SlotChannelMappingTest, FurtherPlayersChannelsAndTracksWithoutSubmixes) {
    // A second number after the first is what a further player can be given.
    EXPECT_TRUE(Track("(guitar 0 1)", false)->HasMoreChannelsAvailable());
    EXPECT_FALSE(Track("(guitar 0)", false)->HasMoreChannelsAvailable());
    // An unplayed part's track has no mapping: it names no channels and follows no mix.
    TrackData empty(nullptr, Parse("(bass 2)")->Array(0), kAudioStyleUnmute, false);
    EXPECT_EQ(empty.mMapping, nullptr);
    // With no mapping to switch, the call does nothing, and the channel list below stays empty.
    empty.SetMapping("kit 1 2 3");
    EXPECT_EQ(Channels(&empty, -1), Ints());
}

TEST_F(SlotChannelMappingTest, SucceedingFlagsPerSlotOrWhole) {
    TrackData *single = Track("(guitar 3)", false);
    // Gem 4 in slot 2. A track with one flag reports success for slot 0 as well, and the miss on
    // slot 1 takes it away from all slots.
    single->Hit(4, 2);
    EXPECT_TRUE(single->GetSucceeding(0));
    EXPECT_EQ(single->mLastHitGem, 4);
    single->Miss(1);
    EXPECT_FALSE(single->GetSucceeding(2));

    TrackData *multi = Track("(drum (2 3 4))", true);
    multi->Hit(0, 1);
    EXPECT_TRUE(multi->GetSucceeding(1));
    EXPECT_FALSE(multi->GetSucceeding(0));
    // Slot -1 sets every flag at once, including that of slot 7, for which this track has no
    // channel.
    multi->SetSucceeding(true, -1);
    EXPECT_TRUE(multi->GetSucceeding(7));
    multi->Reset();
    EXPECT_FALSE(multi->GetSucceeding(1));
}

TEST_F(SlotChannelMappingTest, AudioStyles) {
    CaptureDebug capture;
    EXPECT_EQ(ParseStyle(Symbol("slip")), kAudioStyleSlip);
    EXPECT_EQ(ParseStyle(Symbol("unmute")), kAudioStyleUnmute);
    // A style that is not known is noted and replaced by unmute, so a misspelt configuration still
    // plays.
    EXPECT_EQ(ParseStyle(Symbol("wobble")), kAudioStyleUnmute);
    EXPECT_NE(capture.Text().find("Bad audio style 'wobble', using unmute"), std::string::npos) << capture.Text();
}

} // namespace
