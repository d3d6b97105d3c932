// Giving each player a track of the song, with copies where players share an instrument.
#include "BeatMatchTestSupport.h"

namespace {

std::vector<Symbol> Syms(std::initializer_list<const char *> names) {
    std::vector<Symbol> v;
    for (const char *n : names) v.push_back(Symbol(n));
    return v;
}

struct Player {
    const char *instrument;
    int difficulty;
};

}

TEST(PlayerTrackConfigTest, AssignsTracksAndAddsCopies) {
    struct Case {
        const char *what;
        std::vector<Symbol> tracks;
        std::vector<Player> players;
        // assigned has one entry per player; difficulty and source have one per track, copies
        // included.
        std::vector<int> assigned, difficulty, source;
    };
    // In the first case the second guitarist gets track 2, a copy added after the bass: its source
    // is 0 and its difficulty 1. The bass nobody plays keeps difficulty 0.
    const Case cases[] = {
        {"two guitars", Syms({"guitar", "bass"}), {{"guitar", 3}, {"guitar", 1}}, {0, 2}, {3, 0, 1}, {0, 1, 0}},
        {"different instruments", Syms({"guitar", "rhythm", "bass"}), {{"bass", 2}, {"guitar", 1}}, {2, 0},
         {1, 0, 2}, {0, 1, 2}},
        {"three guitars", Syms({"guitar"}), {{"guitar", 0}, {"guitar", 1}, {"guitar", 2}}, {0, 1, 2}, {0, 1, 2},
         {0, 0, 0}},
    };
    for (const Case &c : cases) {
        PlayerTrackConfigList list;
        // Track -1 stands for none yet; Process fills it in.
        for (const Player &p : c.players) list.AddConfig(-1, Symbol(p.instrument), p.difficulty);
        // Process takes a list it may change, so the const case is copied first.
        std::vector<Symbol> tracks = c.tracks;
        list.Process(tracks);
        std::vector<int> assigned;
        for (const PlayerTrackConfig &p : list.mConfigs) assigned.push_back(p.mTrack);
        EXPECT_EQ(assigned, c.assigned) << c.what;
        EXPECT_EQ(list.mTrackDifficulty, c.difficulty) << c.what;
        EXPECT_EQ(list.mTrackSource, c.source) << c.what;
    }
}

TEST(PlayerTrackConfigTest, Lookups) {
    PlayerTrackConfigList list;
    list.AddConfig(5, "guitar", 1);
    list.AddConfig(6, "bass", 1);
    // Guitar players are counted in the order they were added, so number 1 among them is player 2.
    list.AddConfig(7, "guitar", 1);
    // Before Process the configuration's tracks answer.
    EXPECT_EQ(list.TrackPlayer(6), 1);
    EXPECT_EQ(list.InstrumentPlayer("guitar", 1), 2);
    EXPECT_EQ(list.InstrumentPlayer("guitar", 2), -1);
    EXPECT_FALSE(list.InstrumentUsed("drum"));
    std::vector<Symbol> tracks = Syms({"guitar", "bass"});
    list.Process(tracks);
    // Process replaces the given tracks: the guitars now have 0 and the copy 2, the bass 1, and
    // track 6 belongs to nobody.
    EXPECT_EQ(list.TrackPlayer(2), 2);
    EXPECT_EQ(list.TrackPlayer(6), -1);
#ifdef ORV_DEBUG
    // A list can be processed once until Reset; the check is made in debug builds only.
    EXPECT_FAILS_WITH(list.Process(tracks), "!mProcessed");
#endif
    list.Reset();
    EXPECT_EQ(list.NumPlayers(), 0);
    EXPECT_FALSE(list.Processed());
}

TEST(PlayerTrackConfigTest, AnInstrumentTheSongLacksIsRefused) {
    PlayerTrackConfigList list;
    list.AddConfig(-1, "drum", 0);
    std::vector<Symbol> tracks = Syms({"guitar"});
    // The player number and the instrument are both named, so the faulty entry can be found.
    EXPECT_FAILS_WITH(list.Process(tracks), "Player 0 plays drum, which the song has no track for");
}
