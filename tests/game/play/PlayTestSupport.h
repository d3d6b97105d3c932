#pragma once
// The gameplay rules played from scripts: a song written by the test and loaded into song data
// with the multiplayer analyser, a song database over it, the game configuration, options and
// a game panel that records what it is told, the performer group, and player 0's beat matcher
// whose judgements reach player 0 as the player matcher hands them on. Frames of 10 ms on the
// virtual clock, the task clocks following the song.
#include "beatmatch/MatcherRig.h"
#include "beatmatch/MidiParserMgr.h"
#include "game/play/BandPlayer.h"
#include "game/play/GameConfig.h"
#include "game/play/GamePanel.h"
#include "game/play/MultiplayerAnalyzer.h"
#include "game/play/Options.h"
#include "game/play/PerformerGroup.h"
#include "game/play/Player.h"
#include "game/play/PlayerConfig.h"
#include "game/play/Scoring.h"
#include "game/play/SongDBInterface.h"
#include "game/play/StarPower.h"
#include "obj/DataFunc.h"
#include "obj/TaskMgr.h"
#include "rnd/Overlay.h"
#include <cmath>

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

// The beatmatcher entries beyond the matcher tests': big-note parsers and a tilt filter.
inline const char *kPlayBeatmatcher =
    "(midi_parsers (big_note_parser_guitar (type text) (track_name \"PART GUITAR\")"
    " (mappings (all (events (big_note big_note)))))"
    " (big_note_parser_bass (type text) (track_name \"PART BASS\") (mappings (all (events (big_note big_note))))))"
    "(mercury_switch_filter (any_sign_filter (window 0.05) (num_frames 2)))";

// A message as a line: its symbol and arguments, objects by name.
inline std::string MsgLine(DataArray *msg, int first = 1) {
    std::string line;
    for (int i = first; i < msg->Size(); i++) {
        if (!line.empty()) line += " ";
        const DataNode &n = msg->Node(i);
        if (n.Type() == kDataObject) {
            line += n.GetObj() ? n.GetObj()->Name() : "null";
        } else if (n.Type() == kDataFloat) {
            char buf[32];
            snprintf(buf, sizeof(buf), "%g", n.Float());
            line += buf;
        } else {
            line += Printed(n, false);
        }
    }
    return line;
}

// What the player's script handlers and the game panel hear, in order.
inline std::vector<std::string> &PlayLog() {
    static std::vector<std::string> sLog;
    return sLog;
}

inline DataNode PlayLogFunc(DataArray *args) {
    std::string line;
    for (int i = 1; i < args->Size(); i++) {
        if (!line.empty()) line += " ";
        DataNode n = args->Evaluate(i);
        if (n.Type() == kDataFloat) {
            char buf[32];
            snprintf(buf, sizeof(buf), "%g", n.Float());
            line += buf;
        } else {
            line += Printed(n, false);
        }
    }
    PlayLog().push_back("player: " + line);
    return DataNode(0);
}

// The game panel: every message it gets and each end of the game, into the log.
class RecordingGame : public GamePanel {
public:
    DataNode Handle(DataArray *msg, bool warn) override {
        PlayLog().push_back("game: " + MsgLine(msg));
        return DataNode(0);
    }
    void SetGameOver(bool won) override {
        GamePanel::SetGameOver(won);
        PlayLog().push_back(won ? "game over: won" : "game over: lost");
    }
};

// The song database over loaded song data: the gems of the song data's lists, star-phrase
// marks from the phrases it reports, and the analyser's maxima.
class TestSongDB : public SongDBInterface, public SongParserSink {
public:
    explicit TestSongDB(SongData &data) : mData(data) {
        data.AddSink(this);
        data.AddSink(&mAnalyzer);
    }

    void AddTrack(int track, Symbol name, bool drumStyle) override {
        if ((int)mPhrases.size() <= track) mPhrases.resize(track + 1);
    }
    void AddMultiGem(int track, const GameGem &gem) override {}
    void AddPhrase(int track, const Phrase &p) override {
        if ((int)mPhrases.size() <= track) mPhrases.resize(track + 1);
        mPhrases[track].push_back({p.GetTick(), p.GetTick() + p.GetDurationTicks()});
    }

    const GameGem &GetGem(int track, int index) const override { return mData.GetGemList(track)->GetGem(index); }
    int GetTotalGems(int track, int player) const override {
        const GameGemList *list = track >= 0 && track < mData.NumTracks() ? mData.GetGemList(track) : nullptr;
        int n = 0;
        for (int i = 0; list && i < list->NumGems(); i++) n += list->GetGem(i).PlayableBy(player);
        return n;
    }
    float GetSongDurationMs() const override { return mLengthMs > 0 ? mLengthMs : mData.SongEndMs(); }
    bool IsStarPhraseStart(int track, int gem) const override { return State(track, gem) & 1; }
    bool IsInStarPhrase(int track, int gem) const override { return State(track, gem) & 2; }
    bool IsStarPhraseEnd(int track, int gem) const override { return State(track, gem) & 4; }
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
        if (track < 0 || track >= (int)mPhrases.size()) return 0;
        const GameGemList *list = mData.GetGemList(track);
        auto phraseOf = [&](int g) {
            if (g < 0 || g >= list->NumGems()) return -1;
            int tick = list->GetGem(g).GetTick();
            for (size_t p = 0; p < mPhrases[track].size(); p++)
                if (mPhrases[track][p].first <= tick && tick < mPhrases[track][p].second) return (int)p;
            return -1;
        };
        int p = phraseOf(gem);
        if (p == -1) return 0;
        return 2 | (phraseOf(gem - 1) != p ? 1 : 0) | (phraseOf(gem + 1) != p ? 4 : 0);
    }

    SongData &mData;
    MultiplayerAnalyzer mAnalyzer;
    std::vector<std::vector<std::pair<int, int>>> mPhrases;
    float mLengthMs = 0;
};

// Hands player 0's judgements to its player as the player matcher does.
class PlayerSink : public CallRecorder<BeatMatchSink> {
public:
    PlayerSink(std::vector<std::string> *log) : CallRecorder<BeatMatchSink>(log, "") {}
    Player *P() const { return TheGameConfig->GetPlayerConfig(0)->GetPlayer(); }
    void Hit(int track, float ms, int gem, bool hopo) override {
        CallRecorder<BeatMatchSink>::Hit(track, ms, gem, hopo);
        const GameGem &g = TheSongDB->GetGem(P()->GetTrack(), gem);
        Scoring::HitType type = GetScoring()->ClassifyHit(std::fabs(ms - g.GetMs()));
        mHitTypes.push_back(type);
        P()->Hit(ms, gem, type);
    }
    void Miss(int track, int slot, float ms, int gem) override {
        CallRecorder<BeatMatchSink>::Miss(track, slot, ms, gem);
        P()->Miss(ms, gem);
    }
    void Pass(int track, float ms, int gem, bool current) override {
        CallRecorder<BeatMatchSink>::Pass(track, ms, gem, current);
        if (current) P()->Pass(ms, gem);
    }
    void ReleaseGem(int track, float ms, int gem, float left) override {
        CallRecorder<BeatMatchSink>::ReleaseGem(track, ms, gem, left);
        P()->ReleaseGem(ms, gem);
    }
    void MercurySwitch(bool on, float ms) override {
        CallRecorder<BeatMatchSink>::MercurySwitch(on, ms);
        P()->SetMercurySwitch(on);
    }
    void FilteredWhammyBar(float value) override { P()->SetWhammyBar(value); }

    std::vector<Scoring::HitType> mHitTypes;
};

class PlayTest : public MatcherTest {
protected:
    void SetUp() override {
        MatcherTest::SetUp();
        UseConfig((MatcherConfig(kPlayBeatmatcher) + kPlaySections).c_str());
        DataRegisterFunc(Symbol("play_log"), PlayLogFunc);
        PlayLog().clear();
        RndOverlay::Init();
        TheTaskMgr.Init();
        mGame.reset(new RecordingGame);
        mConfig.reset(new GameConfig);
        mOptions.reset(new Options);
        SetMode("quickplay");
    }
    void TearDown() override {
        mGroup.reset();
        TheSongDB = nullptr;
        delete mController;
        mController = nullptr;
        mMatcher.reset();
        mDB.reset();
        mSong.reset();
        mOptions.reset();
        mConfig.reset();
        mGame.reset();
        delete gScoring;
        gScoring = nullptr;
        TheTaskMgr.Terminate();
        RndOverlay::Terminate();
        MatcherTest::TearDown();
    }

    void SetMode(const char *mode) { TheGameConfig->SetMode(Symbol(mode)); }

    // Loads the song for the mode's players (each on the first instrument at the difficulty
    // unless set before), makes the performers, and starts player 0's matcher.
    void StartSong(const std::string &bytes, const char *instruments = "(guitar)", int difficulty = 3) {
        mGroup.reset();
        TheSongDB = nullptr;
        delete mController;
        mController = nullptr;
        mMatcher.reset();
        mDB.reset();
        mSong.reset();
        delete TheMidiParserMgr;
        TheMidiParserMgr = new MidiParserMgr;
        int players = TheGameConfig->GetNumPlayers();
        DataArray *songData = Parse(MakeString("(song (song (midi_file \"song.mid\") (tracks (%s))))", instruments))->Array(0);
        TheGameConfig->SetSongData(Symbol("song"), songData);
        for (int p = 0; p < players; p++) {
            PlayerConfig *pc = TheGameConfig->GetPlayerConfig(p);
            if (!mKeepPlayers) {
                pc->SetDifficulty((Difficulty)difficulty);
                pc->SetTrackType(songData->FindArray("song")->FindArray("tracks")->Array(1)->Array(0)->Sym(0));
            }
        }
        TheGameConfig->AssignTracks();
        mSong.reset(new SongData(players));
        mDB.reset(new TestSongDB(*mSong));
        mDB->Analyzer().Configure(TheGameConfig->GetTrackConfigList());
        DataArray *audio = TheGameConfig->GetSongAudioData();
        mMatcher.reset(new BeatMatcher(0, players, Symbol("guitar"), mSong.get(), audio,
                                       SystemConfig(Symbol("beatmatcher")), &mAudio));
        mMatcher->RegisterSink(mToPlayer);
        SongStream stream(bytes);
        mSong->Load(stream, audio, 4, TheGameConfig->GetTrackConfigList(), Symbol());
        TheSongDB = mDB.get();
        mGroup.reset(new PerformerGroup(*TheGameConfig));
        mGame->SetPerformerGroup(mGroup.get());
        for (int p = 0; p < players; p++) mGroup->GetPlayer(p)->PostLoad();
        mMatcher->SetTrack(TheGameConfig->GetTrackNum(0));
        mController = NewController(0, ControllerConfig("guitar"), mMatcher.get(), false);
        mMatcher->Start();
        mClock.Reset(0);
        mClock.Start();
        mLastPollMs = -1;
        PlayLog().clear();
    }

    // Frame by frame to `endMs`: the matcher's poll, the task clocks and every player's poll at
    // the frame's time, then the script's inputs of that time.
    void Perform(const Script &script, float endMs) {
        size_t next = 0;
        for (;;) {
            float t = mClock.Ms();
            if (t != mLastPollMs) {
                mMatcher->Poll(t);
                PollPlayers(t);
            }
            mLastPollMs = t;
            for (; next < script.size() && script[next].ms <= t; next++) Do(script[next].action);
            if (t >= endMs) break;
            ClockAdvance(ClockMsToCycles(kFrameMs));
        }
    }
    void PollPlayers(float ms) {
        SongPos pos = mSong->CalcSongPos(ms);
        TheTaskMgr.SetSecondsBeat(ms / 1000.0f, pos.mTotalTick / 480.0f);
        for (int p = 0; p < mGroup->NumPlayers(); p++) mGroup->GetPlayer(p)->Poll(ms, pos);
    }

    Player *P(int n = 0) const { return mGroup->GetPlayer(n); }
    // The log lines that start with the prefix.
    std::vector<std::string> Logged(const char *prefix) const {
        std::vector<std::string> lines;
        for (const std::string &l : PlayLog())
            if (l.compare(0, strlen(prefix), prefix) == 0) lines.push_back(l);
        return lines;
    }

    std::unique_ptr<RecordingGame> mGame;
    std::unique_ptr<GameConfig> mConfig;
    std::unique_ptr<Options> mOptions;
    std::unique_ptr<TestSongDB> mDB;
    std::unique_ptr<PerformerGroup> mGroup;
    PlayerSink mToPlayer{&mLog};
    // Set when the test chose the players' tracks and difficulties itself.
    bool mKeepPlayers = false;
};

// A script that plays each gem at its time: fret down, strum, fret up 5 ms later (chords
// press every slot).
inline Script PlayGems(const std::vector<TestGem> &gems, int offsetMs = 0) {
    Script s;
    for (const TestGem &g : gems) {
        for (int slot = 0; slot < 5; slot++)
            if (g.slots & (1 << slot)) s.push_back({(float)g.tick + offsetMs - 10, "down " + std::to_string(slot)});
        s.push_back({(float)g.tick + offsetMs, "strum"});
        for (int slot = 0; slot < 5; slot++)
            if (g.slots & (1 << slot)) s.push_back({(float)g.tick + offsetMs + 5, "up " + std::to_string(slot)});
    }
    std::stable_sort(s.begin(), s.end(), [](const Input &a, const Input &b) { return a.ms < b.ms; });
    return s;
}

// A one-part song (every difficulty) at 125 beats a minute, with star phrases (tick, length).
inline std::string PhraseSong(const std::vector<TestGem> &gems, const std::vector<std::pair<int, int>> &phrases,
                              const std::vector<int> &bigNotes = {}) {
    SongWriter w;
    w.Tempo(0, 125);
    int t = w.Part("PART GUITAR");
    for (int d = 0; d < 4; d++) {
        for (const TestGem &g : gems) w.Gem(t, d, g.tick, g.duration, g.slots);
        for (const auto &p : phrases) w.Phrase(t, d, p.first, p.second);
    }
    for (int tick : bigNotes) w.Text(t, tick, "[big_note]");
    return w.Bytes();
}
