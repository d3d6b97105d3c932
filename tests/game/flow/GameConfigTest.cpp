/*
 * Exercises the configuration of a game: mode, song, venue, and each player's part, difficulty,
 * character and guitar. The first tests call it directly. The later ones load a small set of
 * songs, characters and guitars and reach it through scripts and messages, as the game's data
 * does. The last two fixtures follow the choices into the world, where the song, venue and mode
 * decide which animation clips a band member keeps and which outfit files the stage characters
 * load. The song and venue must be chosen before those steps, and replacing the configuration
 * means choosing the song again.
 */
#include "game/play/PlayTestSupport.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharInit.h"
#include "char/Character.h"
#include "char/FaceFxLipSyncServo.h"
#include "char/OutfitLoader.h"
#include "game/flow/GuitarCharacter.h"
#include "obj/DirLoader.h"
#include "obj/ObjDirItr.h"
#include "render/Trans.h"
#include "support/Capture.h"
#include "utl/FilePath.h"
#include <cstdlib>
#include <unistd.h>

typedef PlayTest GameConfigTest;

TEST_F(GameConfigTest, TheModeIsItsEntryOverTheDefaults) {
    EXPECT_EQ(TheGameConfig->GetMode(), Symbol("quickplay"));
    EXPECT_EQ(TheGameConfig->GetNumPlayers(), 1);
    EXPECT_TRUE(TheGameConfig->ModeFlag(Symbol("crowd_rating_active")));
    EXPECT_FALSE(TheGameConfig->IsMultiplayerVs());
    // Player 1 can be configured although quickplay has one player. The bass given here is what
    // the mode change below has to undo.
    TheGameConfig->GetPlayerConfig(1)->SetTrackType(Symbol("bass"));
    TheGameConfig->SetProperty(Symbol("mode"), DataNode(Symbol("multi_faceoff")));
    EXPECT_EQ(TheGameConfig->Property(Symbol("mode"))->Sym(), Symbol("multi_faceoff"));
    EXPECT_EQ(TheGameConfig->GetNumPlayers(), 2);
    EXPECT_TRUE(TheGameConfig->IsMultiplayerVs());
    // A mode change puts the players back on their default part.
    EXPECT_EQ(TheGameConfig->GetPlayerConfig(1)->GetTrackSym(), Symbol("guitar"));
    EXPECT_FAILS_WITH(TheGameConfig->ModeFlag(Symbol("no_such_flag")), "no_such_flag");
    // Player configurations are bounded by the fixed maximum of two, whereas track numbers, in the
    // next test, are bounded by the current mode's number of players.
    EXPECT_FAILS_WITH(TheGameConfig->GetPlayerConfig(2), "( 0) <= (player) && (player) < ( kMaxPlayers)");
}

TEST_F(GameConfigTest, EachPlayerGetsTheSongTrackOfHisPart) {
    // The parser returns an array of all it read, so the song is its first element. The song has
    // two blocks with the same parts in a different order, which makes the track numbers tell
    // which block was used.
    DataArray *song = Parse("(s (song (tracks ((guitar) (bass) (drum)))) (alt (tracks ((bass) (guitar)))))")->Array(0);
    TheGameConfig->SetSongData(Symbol("s"), song);
    SetMode("multi_faceoff");
    TheGameConfig->GetPlayerConfig(1)->SetTrackType(Symbol("bass"));
    TheGameConfig->GetPlayerConfig(1)->SetDifficulty(kDifficultyHard);
    // A part's track number is its place in the tracks list: guitar 0 and bass 1. The difficulty
    // is copied along with it, with hard stored as 2.
    TheGameConfig->AssignTracks();
    EXPECT_EQ(TheGameConfig->GetTrackNum(0), 0);
    EXPECT_EQ(TheGameConfig->GetTrackNum(1), 1);
    EXPECT_EQ(TheGameConfig->GetTrackConfigList()->mConfigs[1].mDifficulty, 2);
    // Once the song assigns a track, that one.
    TheGameConfig->GetTrackConfigList()->mConfigs[0].mTrack = 3;
    EXPECT_EQ(TheGameConfig->GetTrackNum(0), 3);
    EXPECT_FAILS_WITH(TheGameConfig->GetTrackNum(2), "0 <= player && player < mNumPlayers");
    // The mode's song block, when the song has one.
    TheGameConfig->SetProperty(Symbol("song_block"), DataNode(Symbol("alt")));
    // In the alt block the bass comes first, so player 1 moves from track 1 to 0.
    EXPECT_EQ(TheGameConfig->GetOriginalTrackNum(1), 0);
    TheGameConfig->GetPlayerConfig(1)->SetTrackType(Symbol("rhythm"));
    // The rhythm part is known but absent from the alt block, which gives -1. A part unknown
    // altogether, such as the banjo below, is a failure instead.
    EXPECT_EQ(TheGameConfig->GetOriginalTrackNum(1), -1);
    EXPECT_FAILS_WITH(TheGameConfig->GetPlayerConfig(0)->SetTrackType(Symbol("banjo")), "unknown track banjo");
}

TEST_F(GameConfigTest, SongsComeFromTheConfigurationOrTheCaller) {
    EXPECT_FAILS_WITH(TheGameConfig->SetSong(Symbol("nothing")), "Song not found: nothing");
    UseConfig((MatcherConfig(kPlayBeatmatcher) + kPlaySections + "(songs (demo (song (tracks ((guitar))))))").c_str());
    TheGameConfig->SetSong(Symbol("demo"));
    EXPECT_EQ(TheGameConfig->GetSong(), Symbol("demo"));
    EXPECT_EQ(TheGameConfig->GetSongAudioData()->Sym(0), Symbol("song"));
    // Without a limit the value is the largest float, so a comparison with the song's position
    // never reaches it.
    EXPECT_EQ(TheGameConfig->GetSongLimitMs(), FLT_MAX);
    // The script gives seconds and the getter returns milliseconds: 90.5 becomes 90500.
    TheGameConfig->Handle(Message(Symbol("set_song_limit"), DataNode(90.5f)), true);
    EXPECT_FLOAT_EQ(TheGameConfig->GetSongLimitMs(), 90500);
    EXPECT_TRUE(TheGameConfig->UseNormalization());
    TheGameConfig->SetProperty(Symbol("use_normalization"), DataNode(0));
    EXPECT_FALSE(TheGameConfig->UseNormalization());
}

TEST_F(GameConfigTest, PracticeBoundsSpanTheChosenSections) {
    std::vector<PracticeSection> sections = {{Symbol("a"), 0, 960, 0, 960, 1},
                                             {Symbol("b"), 960, 1920, 960, 1920, 1},
                                             {Symbol("c"), 1920, 2880, 1920, 2880, 1}};
    // The length of 4000 reaches past the last section's end at 2880, so the full song and the sum
    // of the sections can be told apart.
    TheGameConfig->GetPracticeSectionProvider().SetSections(sections, 4000, 4000);
    EXPECT_TRUE(TheGameConfig->IsPracticeFullSong());
    int start = -1, end = -1;
    TheGameConfig->GetPracticeBounds(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4000);
    // The two numbers are the first and last section, both included: 1 starts at 960 and 2 ends at
    // 2880.
    TheGameConfig->SetProperty(Symbol("practice_sections"), DataNode(Parse("(1 2)")->Array(0), kDataArray));
    EXPECT_FALSE(TheGameConfig->IsPracticeFullSong());
    TheGameConfig->GetPracticeBounds(start, end);
    EXPECT_EQ(start, 960);
    EXPECT_EQ(end, 2880);
}

TEST_F(GameConfigTest, TheServicesAreSingle) {
#ifdef ORV_DEBUG
    // The fixture already holds one of each service, so building a second trips the assertion in
    // its constructor.
    EXPECT_FAILS_WITH(GamePanel(), "!TheGame");
    EXPECT_FAILS_WITH(GameConfig(), "!TheGameConfig");
    EXPECT_FAILS_WITH(Options(), "!TheOptions");
    // Asking whether the game was won is allowed only once it is over.
    EXPECT_FAILS_WITH(TheGame->WonGame(), "mGameOver");
#endif
    // A player without a track shows nothing, and says so.
    EXPECT_FALSE(TheGameConfig->GetPlayerConfig(0)->HasTrack());
    TheGameConfig->GetPlayerConfig(0)->GetTrack()->Hit(0, 0, kPhraseNone);
}

namespace {

// A song with three parts and its texts, another without a bass, their quickplay blocks, and
// the characters and guitars the players choose from.
const char *kGameSongs = R"(
#define DIFF_SYMBOLS (easy medium hard expert)
(characters (axel (axel_punk) (axel_suit)) (izzy (izzy_rock)))
(guitars
   (flying_v (type guitar) (skins (default (outfit v_default)) (sunburst (outfit v_sun))))
   (bass_musicman (type bass) (skins (default (outfit b_default)))))
(songs
   (demo (name "Demo Song") (artist "The Stand-Ins") (anim_tempo 2) (bpm 120)
      (song (tracks ((guitar 0) (bass 1) (rhythm 2))))
      (quickplay (venue small_club) (character_outfit axel_suit) (guitar flying_v) (guitar_skin sunburst)))
   (duet (name "Duet") (artist "Two") (anim_tempo 1) (bpm 90)
      (song (tracks ((rhythm 0) (guitar 1))))
      (quickplay (venue arena) (character_outfit izzy_rock) (guitar flying_v))))
)";

// Replaces the play tests' configuration by one with the songs, characters and guitars above,
// which the script tests choose from by name or by index.
class GameConfigScriptTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        UseConfig((MatcherConfig(kPlayBeatmatcher) + kPlaySections + kOptionsSound + kGameSongs).c_str());
        // The players were set up under the earlier configuration, so their data is reset to
        // choices that exist in this one.
        TheGameConfig->ResetPlayerData();
    }
};

TEST_F(GameConfigScriptTest, ScriptsChooseTheSongAndThePlayers) {
    // The mode comes first because changing it puts the players back on their default part; the
    // bass would be lost if it were set before.
    Run("{gamecfg set mode multi_faceoff}"
        "{gamecfg set_song demo}"
        "{{gamecfg get_player_config 0} set_difficulty expert}"
        "{{gamecfg get_player_config 1} set_difficulty hard}"
        "{{gamecfg get_player_config 1} set_track_type bass}");
    EXPECT_EQ(Run("{gamecfg get_num_players}").Int(), 2);
    EXPECT_EQ(Run("{gamecfg multiplayer_vs}").Int(), 1);
    EXPECT_EQ(Run("{gamecfg get_song}").Sym(), Symbol("demo"));
    EXPECT_EQ(Run("{gamecfg get_song_index}").Int(), 0);
    EXPECT_STREQ(Run("{gamecfg get_song_text}").Str(), "Demo Song");
    EXPECT_STREQ(Run("{gamecfg get_song_artist_text}").Str(), "The Stand-Ins");
    // This is the song's anim_tempo, not its speed in beats per minute, which get_bpm returns. The
    // clip filter tests depend on the same value.
    EXPECT_EQ(Run("{gamecfg get_song_tempo}").Int(), 2);
    EXPECT_EQ(Run("{gamecfg get_bpm}").Int(), 120);
    EXPECT_EQ(Run("{gamecfg get_difficulty_sym 0}").Sym(), Symbol("expert"));
    // The number is the place in DIFF_SYMBOLS counted from 0, so hard is 2.
    EXPECT_EQ(Run("{gamecfg get_difficulty 1}").Int(), 2);
    EXPECT_EQ(Run("{gamecfg get_track_sym 1}").Sym(), Symbol("bass"));
    TheGameConfig->AssignTracks();
    EXPECT_EQ(TheGameConfig->GetTrackNum(0), 0);
    EXPECT_EQ(TheGameConfig->GetTrackNum(1), 1);
    // A song track picks the part that plays it.
    Run("{gamecfg set_track 0 2}");
    // Track 2 of the demo song belongs to the rhythm part, so the player's part changes to match.
    EXPECT_EQ(TheGameConfig->GetTrackSym(0), Symbol("rhythm"));
    // The index follows the order of the songs block from 0, which makes 1 the duet.
    Run("{gamecfg set_song_index 1}");
    EXPECT_EQ(TheGameConfig->GetSong(), Symbol("duet"));
    EXPECT_FAILS_WITH(Run("{gamecfg set_song nothing}"), "Song not found: nothing");
    // A song that is not found leaves the earlier choice in place.
    EXPECT_EQ(TheGameConfig->GetSong(), Symbol("duet"));
    // One player: the second is no longer in the song.
    Run("{gamecfg set_num_players 1}");
    EXPECT_FAILS_WITH(TheGameConfig->GetTrackSym(1), "0 <= player && player < mNumPlayers");
}

TEST_F(GameConfigScriptTest, CoopGivesTheSecondPlayerTheBassOrWhatTheSongHas) {
    // In order: the bass player keeps the bass through validation, and a song without a bass
    // gives him a guitar again.
    struct Case {
        const char *song;
        const char *second;
        const char *guitar;
        const char *skin;
    } cases[] = {{"demo", "bass", "bass_musicman", "default"}, {"duet", "rhythm", "flying_v", "default"}};
    // The demo song has a bass, so player 1 takes the bass guitar. The duet has only rhythm and
    // guitar, so he gets the rhythm part and must give up the bass guitar still held from the
    // first case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.song);
        SetMode("multi_coop");
        TheGameConfig->SetSong(Symbol(c.song));
        Run("{gamecfg set_coop_instruments}");
        EXPECT_EQ(TheGameConfig->GetTrackSym(0), Symbol("guitar"));
        EXPECT_EQ(TheGameConfig->GetTrackSym(1), Symbol(c.second));
        EXPECT_EQ(Run("{{gamecfg get_player_config 1} get_guitar}").Sym(), Symbol(c.guitar));
        EXPECT_EQ(Run("{{gamecfg get_player_config 1} get_guitar_skin}").Sym(), Symbol(c.skin));
        EXPECT_EQ(Run("{{gamecfg get_player_config 0} get_guitar}").Sym(), Symbol("flying_v"));
    }
    SetMode("quickplay");
    // Callable only in the coop mode; any other mode is an assertion failure.
    EXPECT_FAILS_WITH(TheGameConfig->SetCoopInstruments(), "GetMode() == \"multi_coop\"");
}

TEST_F(GameConfigScriptTest, QuickplayTakesTheSongsVenueAndChoices) {
    TheGameConfig->SetSong(Symbol("demo"));
    // The song's quickplay block supplies the venue, the outfit, the guitar and its skin in one
    // step.
    Run("{gamecfg set_quickplay}");
    EXPECT_EQ(Run("{gamecfg get_venue}").Sym(), Symbol("small_club"));
    PlayerConfig *p0 = TheGameConfig->GetPlayerConfig(0);
    EXPECT_EQ(p0->GetOutfit(), Symbol("axel_suit"));
    EXPECT_EQ(p0->GetGuitarSkin(), Symbol("sunburst"));
    // A block without a skin takes the guitar's first.
    TheGameConfig->SetSong(Symbol("duet"));
    TheGameConfig->SetQuickplay();
    EXPECT_EQ(TheGameConfig->GetVenue(), Symbol("arena"));
    // The block names an outfit, izzy_rock, and the character who owns it is found from that.
    EXPECT_EQ(p0->GetCharacter(), Symbol("izzy"));
    // The sunburst chosen for the demo song must not carry over, although both songs use the same
    // guitar.
    EXPECT_EQ(p0->GetGuitarSkin(), Symbol("default"));
}

TEST_F(GameConfigScriptTest, WhatIsNotHereYetSaysSoAndChangesNothing) {
    TheGameConfig->SetSong(Symbol("demo"));
    NoticeCatcher notices;
    CaptureDebug debug;
    for (const char *verb : {"set_career_song", "set_career_venue", "win_campaign_song"}) {
        notices.Clear();
        // Each of these verbs answers 0 with exactly one notice, so the notices are emptied for
        // every verb.
        EXPECT_EQ(Run(MakeString("{gamecfg %s}", verb)).Int(), 0);
        ASSERT_EQ(notices.Notices().size(), 1u) << verb;
        EXPECT_NE(notices.Notices()[0].find("no career"), std::string::npos);
    }
    EXPECT_EQ(TheGameConfig->GetSong(), Symbol("demo"));
    for (const char *verb : {"get_song_provider", "video_provider", "practice_section_provider"}) {
        DataNode r = Run(MakeString("{gamecfg %s}", verb));
        // The answer is an object node holding null, not an integer 0, so a script that expects an
        // object still gets that type.
        EXPECT_EQ(r.Type(), kDataObject) << verb;
        EXPECT_EQ(r.GetObj(), nullptr) << verb;
    }
    Run("{gamecfg set_controller joypad_guitar}");
    EXPECT_NE(debug.Text().find("{set_controller} has been disabled\n"), std::string::npos);
    // Unknown to the configuration, then to player 0's: reported once.
    notices.Clear();
    // The configuration passes verbs it does not know to player 0's, which answers here with the
    // first character listed. Only a verb that neither knows is reported.
    EXPECT_EQ(Run("{gamecfg get_character}").Sym(), Symbol("axel"));
    TheGameConfig->Handle(Message(Symbol("no_such_verb")), true);
    EXPECT_EQ(notices.Notices().size(), 1u);
}

TEST_F(GameConfigScriptTest, ControllerChecksCanBeTurnedOff) {
    // No pad is connected here.
    EXPECT_EQ(Run("{gamecfg is_missing_controller}").Int(), 1);
    EXPECT_EQ(Run("{gamecfg is_missing_multi_controller}").Int(), 1);
    // The property switches off both checks, for one player and for several, so neither reports a
    // missing controller any more.
    Run("{gamecfg set controller_checks 0}");
    EXPECT_EQ(Run("{gamecfg is_missing_controller}").Int(), 0);
    EXPECT_EQ(Run("{gamecfg is_missing_multi_controller}").Int(), 0);
}

TEST_F(GameConfigScriptTest, ForEachPlayerVisitsThePlayersOfTheSong) {
    SetMode("multi_faceoff");
    Run("{set $who before}"
        "{set $seen 0}"
        "{gamecfg foreach_player $who {set $seen {+ $seen 1}}}");
    // The loop uses $who for the player in turn and puts back its earlier value, so a script's
    // variable of the same name survives. The body ran once for each of the two players.
    EXPECT_EQ(Run("$who").Sym(), Symbol("before"));
    EXPECT_EQ(Run("$seen").Int(), 2);
}

TEST_F(GameConfigScriptTest, TheGuitarAndTheDrumsAreChosenFromTheOutfitLoader) {
    TheGameConfig->SetSong(Symbol("demo"));
    TheGameConfig->SetVenue(Symbol("arena"));
    struct Guitarist : public GuitarCharacter {};
    Guitarist guitarist;
    // The loader's character tells whose guitar is wanted. It is player 1, whose flying_v in
    // sunburst has the outfit v_sun, the second entry in the category, hence index 1.
    guitarist.SetPlayerNum(1);
    TheGameConfig->GetPlayerConfig(1)->SetGuitar(Symbol("flying_v"), Symbol("sunburst"));
    OutfitLoader loader;
    loader.SetCharacter(&guitarist);
    loader.AddCategory(Symbol("guitars"), {Symbol("v_default"), Symbol("v_sun"), Symbol("b_default")});
    loader.AddCategory(Symbol("drums"), {Symbol("kit_small_club"), Symbol("kit_arena")});
    TheGameConfig->Handle(Message(Symbol("change_guitar"), DataNode(&loader)), true);
    EXPECT_EQ(loader.FindCategory(Symbol("guitars"), true)->GetSelected(nullptr), 1);
    // The drums follow the venue by name: for arena the match is kit_arena, at index 1.
    TheGameConfig->Handle(Message(Symbol("change_drums"), DataNode(&loader)), true);
    EXPECT_EQ(loader.FindCategory(Symbol("drums"), true)->GetSelected(nullptr), 1);
    CaptureDebug debug;
    TheGameConfig->SetVenue(Symbol("stadium"));
    TheGameConfig->Handle(Message(Symbol("change_drums"), DataNode(&loader)), true);
    EXPECT_NE(debug.Text().find("Could not find drums for venue stadium\n"), std::string::npos);
    // With no kit for the venue the message is printed and the earlier selection stays.
    EXPECT_EQ(loader.FindCategory(Symbol("drums"), true)->GetSelected(nullptr), 1);
    // The singer's lip sync follows the song. (The servo's bone block keeps a transformable for
    // channels without a bone.)
    Orv::Object::RegisterFactory(RndTransformable::StaticClassName(), RndTransformable::NewObject);
    FaceFxLipSyncServo servo;
    TheGameConfig->Handle(Message(Symbol("set_lipsync_song"), DataNode(&servo)), true);
    EXPECT_EQ(servo.Song(), "demo");
}

// A band member's clip set: named clips in named groups, none locked.
class FilterClipsTest : public GameConfigScriptTest {
protected:
    void SetUp() override {
        GameConfigScriptTest::SetUp();
        CharInit();
        TheGameConfig->SetSong(Symbol("demo"));
        TheGameConfig->SetVenue(Symbol("arena"));
    }
    // Builds a set that is its own directory and is owned by mSets. A name listed in two groups
    // gives one clip in both, which the exclusion groups need: they name clips that also sit in
    // normal. The flags hold the tempo a clip is made for, 0 for none.
    CharClipSet *Set(const std::vector<std::pair<const char *, std::vector<const char *>>> &groups, int flags = 0) {
        CharClipSet *set = new CharClipSet;
        set->SetName("band.pexa", set);
        mSets.emplace_back(set);
        for (const auto &g : groups) {
            CharClipGroup *group = new CharClipGroup;
            group->SetName(g.first, set);
            for (const char *name : g.second) {
                CharClip *c = set->Find<CharClip>(name, false);
                if (!c) {
                    c = new CharClipSamples;
                    c->SetName(name, set);
                    // Play flags of 0 leave the clip unlocked; the filter refuses a locked clip in
                    // the shared group.
                    c->SetPlayFlags(0);
                    c->SetFlags(flags);
                }
                group->AddClip(c);
            }
        }
        return set;
    }
    // The group's clips in name order, or "-" for no group.
    static std::string Left(CharClipSet *set, const char *group) {
        CharClipGroup *g = set->Find<CharClipGroup>(group, false);
        // A missing group gives "-" and an emptied one gives "", so the tests can tell that
        // filtering removes clips and leaves their group in place.
        if (!g) return "-";
        std::vector<std::string> names;
        for (int i = 0; i < g->NumClips(); i++) names.push_back(g->Clip(i)->Name());
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string &n : names) out += (out.empty() ? "" : " ") + n;
        return out;
    }
    void Filter(CharClipSet *set) { TheGameConfig->Handle(Message(Symbol("filter_clips"), DataNode(set)), true); }
    void TearDown() override {
        // The sets go before the base class takes down the services they were made under.
        mSets.clear();
        GameConfigScriptTest::TearDown();
    }
    std::vector<std::unique_ptr<CharClipSet>> mSets;
};

// Every group the filter names, five clips each unless given.
std::vector<std::pair<const char *, std::vector<const char *>>> BandGroups(
    std::vector<std::pair<const char *, std::vector<const char *>>> more) {
    std::vector<std::pair<const char *, std::vector<const char *>>> groups = {
        {"intro", {"intro_a", "intro_b"}},
        {"lose", {"lose_a", "lose_b"}},
        {"normal", {"n1", "n2", "n3", "n4", "n5", "n6", "n7"}},
        {"extreme", {"x1", "x2"}},
        {"win", {"win_a", "win_b"}},
        {"win_finals", {"finals_a"}},
        {"win_idle", {"win_idle_a", "win_idle_b"}},
        {"lose_idle", {"lose_idle_a"}},
        {"star_power", {"sp1", "sp2", "sp3", "sp4"}},
        {"sync_head_bang", {"bang"}},
        {"sync_wag", {"wag"}},
        {"walk_walk", {"walk"}},
        {"walk_turn", {"turn"}},
        {"walk_stop", {"stop"}},
        {"interact_stage", {"stage_a"}},
        {"interact_right", {"right_a"}},
        {"interact_back", {"back_a"}},
        {"shared", {"shared_a", "shared_b", "shared_c"}},
    };
    // The extra groups come last, so the clips they share with the groups above have already been
    // made and are found by name.
    groups.insert(groups.end(), more.begin(), more.end());
    return groups;
}

TEST_F(FilterClipsTest, OnePlayerKeepsWhatTheSongCanPlay) {
    // The venue is arena, so only its own exclusions apply: n6 and odd go, while n1, listed for
    // small_club, is kept by that rule.
    CharClipSet *set = Set(BandGroups({{"arena_exclude", {"n6", "odd"}}, {"small_club_exclude", {"n1"}}}));
    // Tempo 2 is the song's: a clip for tempo 1 only goes, one for none stays.
    CharClip *slow = new CharClipSamples, *fast = new CharClipSamples, *any = new CharClipSamples;
    const struct {
        CharClip *clip;
        const char *name;
        int flags;
    } tempos[] = {{slow, "slow", 1}, {fast, "fast", 2}, {any, "any", 0}};
    // These three are in no group, so finding or missing them in the set afterwards shows the
    // tempo rule alone.
    for (const auto &t : tempos) {
        t.clip->SetName(t.name, set);
        t.clip->SetPlayFlags(0);
        t.clip->SetFlags(t.flags);
    }
    Filter(set);
    const struct {
        const char *group;
        std::string left;
    } want[] = {
        {"arena_exclude", ""},
        {"small_club_exclude", "n1"},
        {"normal", "5"},
        {"intro", "1"},
        // No career song is won here: the finals' win goes.
        {"win", "1"},
        {"win_finals", ""},
        {"sync_head_bang", ""},
        {"sync_wag", ""},
        {"star_power", "3"},
        {"walk_walk", "walk"},
        {"shared", "shared_a shared_b shared_c"},
    };
    // A wanted value that starts with a digit is a number of clips, used where the test fixes how
    // many stay but not which. The normal group has seven, loses n6 to the venue and is cut to 5;
    // star_power goes from four to 3.
    for (const auto &w : want) {
        std::string left = Left(set, w.group);
        if (!w.left.empty() && isdigit(w.left[0])) {
            CharClipGroup *g = set->Find<CharClipGroup>(w.group, false);
            EXPECT_EQ(g->NumClips(), atoi(w.left.c_str())) << w.group;
        } else {
            EXPECT_EQ(left, w.left) << w.group;
        }
    }
    // An excluded clip is gone from the set itself, not just from its groups.
    EXPECT_EQ(set->Find<CharClip>("n6", false), nullptr);
    EXPECT_EQ(set->Find<CharClip>("slow", false), nullptr);
    EXPECT_NE(set->Find<CharClip>("fast", false), nullptr);
    EXPECT_NE(set->Find<CharClip>("any", false), nullptr);
    // A group the filter needs that is missing stops it.
    CharClipSet *bare = Set({{"intro", {"i"}}});
    EXPECT_FAILS_WITH(Filter(bare), "Could not find win");
}

TEST_F(FilterClipsTest, TwoPlayersShareNoSharedClipAndDoNotWalk) {
    SetMode("multi_faceoff");
    CharClipSet *first = Set(BandGroups({{"arena_multi_exclude", {"n7"}}, {"multi_exclude", {"x2"}}}));
    CharClipSet *second = Set(BandGroups({}));
    Filter(first);
    // With two players the general and the venue's multiplayer exclusions both apply. The walks,
    // the finals' win and the stage interactions are emptied, but every one of these groups still
    // exists.
    for (const char *g : {"walk_walk", "walk_turn", "walk_stop", "win_finals", "interact_stage", "interact_right",
                          "interact_back", "arena_multi_exclude", "multi_exclude"})
        EXPECT_EQ(Left(first, g), "") << g;
    // One player loses this group's clip and two players keep it.
    EXPECT_EQ(Left(first, "sync_wag"), "wag");
    EXPECT_EQ(Left(first, "shared"), "shared_a shared_b shared_c");
    // The second takes none of the first's shared clips; a third starts over.
    second->Find<CharClip>("shared_c")->SetName("shared_d", second);
    Filter(second);
    EXPECT_EQ(Left(second, "shared"), "shared_d");
    // Has the same names as the first set and keeps all three, which shows that the record of
    // taken clips does not last beyond the pair.
    CharClipSet *third = Set(BandGroups({}));
    Filter(third);
    EXPECT_EQ(Left(third, "shared"), "shared_a shared_b shared_c");
    // A locked clip of the first's shared group is refused.
    CharClipSet *fourth = Set(BandGroups({}));
    fourth->Find<CharClip>("shared_a")->SetPlayFlags(CharClip::kPlayLocked);
    EXPECT_FAILS_WITH(Filter(fourth), "! (c->PlayFlags() & kPlayLocked)");
}

// A venue with its stage characters, and each outfit's file under a file root of its own.
class ChangeCharsTest : public GameConfigScriptTest {
protected:
    // The band and the quickplay choices are set before the characters change, so player 0 has the
    // outfit axel_suit. For every outfit a plain file and a horse file are written, and then the
    // venue with its stage characters is built in memory.
    void SetUp() override {
        GameConfigScriptTest::SetUp();
        CharInit();
        UseBand("singer keyboard drums");
        TheGameConfig->SetQuickplay();
        // A folder a test, since the suite runs them side by side.
        mRoot = ::testing::TempDir() + "change_chars_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an earlier run may have left, so a stale file cannot pass for one written
        // now.
        ASSERT_EQ(system(("rm -rf " + mRoot).c_str()), 0);
        for (std::string base : {"axel_suit", "izzy_rock", "singer", "keyboard", "drums"}) {
            std::string dir = mRoot + "/char/" + base + "/og";
            ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
            for (std::string name : {base, base + "_horse"}) {
                Character file;
                file.SetName((name + ".pexa").c_str(), &file);
                // An empty group named after the file is saved inside it. Became looks for this
                // marker to prove which file was really loaded, and not merely which path was set.
                CharClipGroup *marker = new CharClipGroup;
                marker->SetName(("from_" + name).c_str(), &file);
                ASSERT_TRUE(DirLoader::SaveObjects((dir + "/" + name + ".pexa").c_str(), &file));
            }
        }
        mVenue = new ObjectDir;
        mVenue->SetName("venue", mVenue);
        // Five of these are places for players and band members; crowd_a is a bystander that the
        // change must leave alone.
        for (const char *c : {"guitarist0", "guitarist1", "singer", "drummer", "bassist", "crowd_a"}) {
            Character *ch = new Character;
            ch->SetName(c, mVenue);
        }
    }
    void TearDown() override {
        delete mVenue;
        // Script variables outlive the test, so the cheat is switched off for the tests that
        // follow.
        Run("{set $cheat_enabled_horse_head_mode 0}");
        system(("rm -rf " + mRoot).c_str());
        GameConfigScriptTest::TearDown();
    }
    void UseBand(const char *band) {
        UseConfig((MatcherConfig(kPlayBeatmatcher) + kPlaySections + kOptionsSound + kGameSongs + "(default_band " +
                   band + ")")
                      .c_str());
        // The song has to be set again because UseConfig has replaced the configuration it came
        // from.
        TheGameConfig->SetSong(Symbol("demo"));
    }
    // What each character became: the file it points at (from the root on) and the marker it
    // loaded from there, "gone" when deleted.
    std::string Became(const char *name) {
        Character *c = mVenue->Find<Character>(name, false);
        if (!c) return "gone";
        std::string file = c->ProxyFile().c_str();
        // Walks the clip groups held by the character, and adds the marker's name after the path.
        for (ObjDirItr<CharClipGroup> t(c, false); t != nullptr; ++t) {
            if (!strncmp(t->Name(), "from_", 5)) file += std::string(" ") + t->Name();
        }
        return file;
    }
    // Run from the root, which holds the data.
    void Change() {
        // The outfit paths start at char/, so the working directory moves to the test's root for
        // the message and back afterwards. The file root is narrowed to the same place while this
        // method runs.
        char cwd[1024];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        ASSERT_EQ(chdir(mRoot.c_str()), 0);
        FilePathRootScope root(".");
        TheGameConfig->Handle(Message(Symbol("change_chars"), DataNode(mVenue)), true);
        EXPECT_EQ(chdir(cwd), 0);
    }
    std::string mRoot;
    ObjectDir *mVenue = nullptr;
};

TEST_F(ChangeCharsTest, EachPlayerAndBandMemberTakesAnOutfitAndTheRestGo) {
    // One player with a band of singer, keyboard and drums. The second guitarist and the bassist
    // have nobody to play them and are deleted, while crowd_a stays with no file set.
    Change();
    const struct {
        const char *character;
        const char *became;
    } want[] = {
        {"guitarist0", "char/axel_suit/og/axel_suit.pexa from_axel_suit"},
        {"guitarist1", "gone"},
        // The keyboard player stands where the singer does, and comes later.
        {"singer", "char/keyboard/og/keyboard.pexa from_keyboard"},
        {"drummer", "char/drums/og/drums.pexa from_drums"},
        {"bassist", "gone"},
        {"crowd_a", ""},
    };
    for (const auto &w : want) EXPECT_EQ(Became(w.character), w.became) << w.character;
}

TEST_F(ChangeCharsTest, TwoPlayersKeepOnlyTheDrummerAndTheHorseHeadLoadsItsFile) {
    SetMode("multi_faceoff");
    // Named by outfit, as in the quickplay blocks; the file loaded for guitarist1 shows that it
    // was taken.
    TheGameConfig->GetPlayerConfig(1)->SetCharacter(Symbol("izzy_rock"), false);
    Run("{set $cheat_enabled_horse_head_mode 1}");
    // The cheat changes only the file's name: axel_suit_horse.pexa is still read from the
    // axel_suit folder. The singer goes although the band lists one, because with two players only
    // the drummer remains from the band.
    Change();
    const struct {
        const char *character;
        const char *became;
    } want[] = {
        {"guitarist0", "char/axel_suit/og/axel_suit_horse.pexa from_axel_suit_horse"},
        {"guitarist1", "char/izzy_rock/og/izzy_rock_horse.pexa from_izzy_rock_horse"},
        {"singer", "gone"},
        {"drummer", "char/drums/og/drums_horse.pexa from_drums_horse"},
        {"bassist", "gone"},
    };
    for (const auto &w : want) EXPECT_EQ(Became(w.character), w.became) << w.character;
}

TEST_F(ChangeCharsTest, AMissingGuitaristOrAnUnknownMemberFails) {
    // A band member whose name is not known stops the change with a failure and is not skipped.
    UseBand("tuba");
    EXPECT_FAILS_WITH(Change(), "false");
    delete mVenue->Find<Character>("guitarist0", false);
    EXPECT_FAILS_WITH(Change(), "false");
}

} // namespace
