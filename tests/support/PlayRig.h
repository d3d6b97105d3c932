/*
 * Gives gameplay tests a song database and a matcher sink that work on real song data and a real
 * player. As song data reports its tracks and phrases, TestSongDB keeps the phrases as tick ranges
 * and its analyser gathers the maxima, while gems are read straight from the song data's lists.
 * When the matcher judges a note, PlayerSink rates the timing through the scoring rules and calls
 * the configured player. The two meet through the global TheSongDB and TheGameConfig, so both must
 * be set, with a player in the configuration, before judgements arrive.
 */
#pragma once
// What the gameplay tests and the gameplay fuzz target share: the configuration of the rules,
// a song database over loaded song data, and the sink that hands a beat matcher's judgements
// to its player.
#include "beatmatch/BeatMatchSink.h"
#include "beatmatch/GameGemList.h"
#include "beatmatch/Phrase.h"
#include "beatmatch/SongData.h"
#include "game/flow/GameConfig.h"
#include "game/play/MultiplayerAnalyzer.h"
#include "game/play/Player.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/Scoring.h"
#include "game/play/SongDBInterface.h"
#include <cmath>
#include <utility>
#include <vector>

// The rules of the tests: head 50, tail 20 a beat; perfect within 20 ms, good within 50;
// multipliers x2 from 4 notes, x3 from 8, x4 from 12.
inline const char *kPlaySections = R"(
#define TRACK_SYMBOLS (bass rhythm guitar)
(rnd (overlays (score (lines 4) (showing 0))))
(scoring
   (points (head 50) (tail 20))
   (error_class (good 50) (perfect 20))
   (streaks (4 2) (8 3) (12 4))
   (standard
      (star_power (recharge_rate 0.1) (deploy_rate 0.25) (star_phrase 0.5) (whammy_rate 0.25)
         (ready_level 0.5) (multiplier 2) (crowd_boost 2.0) (min_length 1.0) (whammy_speed 0.1)
         (whammy_timeout 0.2))
      (crowd
         (0 (range 0.2 0.8) (note_weight 0.1) (warning_level 0.3) (lose_level 0.1) (free_ride 0.25))
         (1 (range 0.3 0.7) (note_weight 0.2) (warning_level 0.3) (lose_level 0.1) (free_ride 0))
         (2 (range 0.2 0.8) (note_weight 0.1) (warning_level 0.3) (lose_level 0.1) (free_ride 0))
         (3 (range 0.2 0.8) (note_weight 0.1) (warning_level 0.3) (lose_level 0.1) (free_ride 0))))
   (star_ratings
      (thresholds (0 0.5 0.8) (1 0.5 0.8) (2 0.5 0.8) (3 0.5 0.8))
      (symbols (three four five))
      (coop (max_scores (song (1000 2000))) (thresholds (0 0.5) (1 0.9)))))
(player
   (handlers
      (star_gem_hit {play_log star_gem_hit})
      (phrase_captured ($p) {play_log phrase_captured $p})
      (phrase_miss ($g) {play_log phrase_miss $g})
      (start_using ($p) {play_log start_using $p})
      (stop_using ($p) {play_log stop_using $p})
      (depleted {play_log depleted})
      (held_note_released_callback ($f) {play_log held_note_released_callback $f})
      (whammy_start {play_log whammy_start})
      (whammy_end {play_log whammy_end})))
(modes
   (defaults (num_players 1) (score_config standard) (competitive 0) (shared_star_meter 0)
      (star_power_disable 0) (crowd_rating_active 1) (force_autoplay 0) (separate_parts 0)
      (practice_sections (-1 -1)))
   (quickplay)
   (practice (crowd_rating_active 0))
   (multi_coop (num_players 2) (shared_star_meter 1))
   (multi_faceoff (num_players 2) (competitive 1)))
)";

// The options' volume table (dB for the indices 0 to 11) and master volumes, for a configuration
// with no `sound` section of its own.
inline const char *kOptionsSound = R"(
(sound
   (options_screen (slider -40 -30 -24 -20 -16 -12 -9 -6 -4 -2 -1 0))
   (master_volume 0)
   (master_volume_mono -3))
)";

// The beatmatcher entries beyond the matcher tests': big-note parsers and a tilt filter.
inline const char *kPlayBeatmatcher =
    "(midi_parsers (big_note_parser_guitar (type text) (track_name \"PART GUITAR\")"
    " (mappings (all (events (big_note big_note)))))"
    " (big_note_parser_bass (type text) (track_name \"PART BASS\") (mappings (all (events (big_note big_note))))))"
    "(mercury_switch_filter (any_sign_filter (window 0.05) (num_frames 2)))";

// The song database over loaded song data: the gems of the song data's lists, star-phrase
// marks from the phrases it reports, and the analyser's maxima.
class TestSongDB : public SongDBInterface, public SongParserSink {
public:
    // Both sinks are registered here, so the database must exist before the song data reports its
    // tracks and phrases. It holds a reference to the song data, which must therefore outlive it.
    explicit TestSongDB(SongData &data) : mData(data) {
        data.AddSink(this);
        data.AddSink(&mAnalyzer);
    }

    // Grows the table so that the track number can index it directly. It never shrinks, so tracks
    // announced in another order keep the phrases they already have.
    void AddTrack(int track, Symbol name, bool drumStyle) override {
        if ((int)mPhrases.size() <= track) mPhrases.resize(track + 1);
    }
    // Nothing is stored, because gems are looked up in the song data's own lists.
    void AddMultiGem(int track, const GameGem &gem) override {}
    // Stores the half-open range from start to end: a phrase at tick 480 lasting 960 covers 480 to
    // 1439, and a gem at 1440 lies outside it. The table grows here too, so a phrase may come
    // before its track is announced.
    void AddPhrase(int track, const Phrase &p) override {
        if ((int)mPhrases.size() <= track) mPhrases.resize(track + 1);
        mPhrases[track].push_back({p.GetTick(), p.GetTick() + p.GetDurationTicks()});
    }

    // The index counts every gem on the track, whoever can play it, and the track must have a gem
    // list. A number from GetTotalGems is not a bound for this index, since that one counts a
    // single player's gems.
    const GameGem &GetGem(int track, int index) const override { return mData.GetGemList(track)->GetGem(index); }
    // Counts only the gems this player can play. An unknown track or one without a list gives 0.
    int GetTotalGems(int track, int player) const override {
        const GameGemList *list = track >= 0 && track < mData.NumTracks() ? mData.GetGemList(track) : nullptr;
        int n = 0;
        for (int i = 0; list && i < list->NumGems(); i++) n += list->GetGem(i).PlayableBy(player);
        return n;
    }
    // A length above 0 given through SetLengthMs wins; otherwise the song's own end is used.
    float GetSongDurationMs() const override { return mLengthMs > 0 ? mLengthMs : mData.SongEndMs(); }
    bool IsStarPhraseStart(int track, int gem) const override { return State(track, gem) & 1; }
    bool IsInStarPhrase(int track, int gem) const override { return State(track, gem) & 2; }
    bool IsStarPhraseEnd(int track, int gem) const override { return State(track, gem) & 4; }
    // The analyser's factor is shared by all players; only the player number differs in the call.
    float GetScoreMultiplier(int player) const override {
        return ScoreMultiplierForFactor(mAnalyzer.GetNormalizationFactor(), player);
    }
    int GetBaseMaxPoints(int player) const override { return mAnalyzer.GetMaxPoints(player); }
    float GetNormalizedBaseMaxPoints() const override { return GetBaseMaxPoints(0) * GetScoreMultiplier(0); }

    MultiplayerAnalyzer &Analyzer() { return mAnalyzer; }
    void SetLengthMs(float ms) { mLengthMs = ms; }

private:
    // Bit 0 starts a phrase, bit 1 lies in one, bit 2 ends one.
    int State(int track, int gem) const {
        // A track that never reported itself or a phrase has no marks, and indexing the table with
        // it would read out of bounds.
        if (track < 0 || track >= (int)mPhrases.size()) return 0;
        const GameGemList *list = mData.GetGemList(track);
        auto phraseOf = [&](int g) {
            // Neighbours before the first gem and after the last count as outside every phrase, so
            // a phrase that reaches either end of the song still gets its start or end mark.
            if (g < 0 || g >= list->NumGems()) return -1;
            int tick = list->GetGem(g).GetTick();
            // The first matching phrase wins, so where phrases overlap a gem belongs to the one
            // reported earlier.
            for (size_t p = 0; p < mPhrases[track].size(); p++)
                if (mPhrases[track][p].first <= tick && tick < mPhrases[track][p].second) return (int)p;
            return -1;
        };
        int p = phraseOf(gem);
        if (p == -1) return 0;
        // A mark comes from comparing the gem with its neighbours. With gems at ticks 0, 480 and
        // 960 and a phrase from 480 to 1440, gem 1 gives 2|1 = 3 and gem 2, the last, gives 2|4 =
        // 6. A phrase with a single gem gives 7.
        return 2 | (phraseOf(gem - 1) != p ? 1 : 0) | (phraseOf(gem + 1) != p ? 4 : 0);
    }

    SongData &mData;
    MultiplayerAnalyzer mAnalyzer;
    std::vector<std::vector<std::pair<int, int>>> mPhrases;
    float mLengthMs = 0;
};

// Hands a matcher's judgements to its player as the player matcher does.
class PlayerSink : public BeatMatchSink {
public:
    explicit PlayerSink(int player = 0) : mPlayer(player) {}
    // Looked up afresh on each call, so the sink follows a player that is replaced in the
    // configuration.
    Player *P() const { return TheGameConfig->GetPlayerConfig(mPlayer)->GetPlayer(); }
    // The gem comes from the player's own track, not from the track argument. The error is taken
    // without its sign, so 15 ms early and 15 ms late are rated alike.
    void Hit(int track, float ms, int gem, bool hopo) override {
        const GameGem &g = TheSongDB->GetGem(P()->GetTrack(), gem);
        Scoring::HitType type = GetScoring()->ClassifyHit(std::fabs(ms - g.GetMs()));
        // Kept in the order of the hits, so a test can check the ratings apart from the score.
        mHitTypes.push_back(type);
        P()->Hit(ms, gem, type);
    }
    void Miss(int track, int slot, float ms, int gem) override {
        P()->Miss(ms, gem);
    }
    // Passes not flagged as current are dropped and do not reach the player.
    void Pass(int track, float ms, int gem, bool current) override {
        if (current) P()->Pass(ms, gem);
    }
    void ReleaseGem(int track, float ms, int gem, float left) override {
        P()->ReleaseGem(ms, gem);
    }
    void MercurySwitch(bool on, float ms) override {
        P()->SetMercurySwitch(on);
    }
    // The player gets only the filtered value; the raw WhammyBar below is ignored, so one movement
    // is not applied twice.
    void FilteredWhammyBar(float value) override { P()->SetWhammyBar(value); }
    void SeeGem(int track, float ms, int gem) override {}
    void Swing(int track, int slot, float ms) override {}
    void Ignore(int track, float ms, int gem) override {}
    void PlayGem(int track, float ms, int gem) override {}
    void Capture(int track, const PhraseInfo &phrase, bool flag) override {}
    void Capturing(int track, bool on) override {}
    void ChangeTrack(int track) override {}
    void FretButtonDown(int slot, float ms) override {}
    void FretButtonUp(int slot, float ms) override {}
    void WhammyBar(float value) override {}
    void SwingAtHopo(int track, float ms, int gem) override {}
    void Hopo(int track, float ms, int gem) override {}
    void SetCurrentPhrase(int track, const PhraseInfo &phrase) override {}
    void NoCurrentPhrase(int track) override {}

    int mPlayer;
    std::vector<Scoring::HitType> mHitTypes;
};

