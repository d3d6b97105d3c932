#pragma once
// The gameplay rules played from scripts: a song written by the test and loaded into song data
// with the multiplayer analyser, a song database over it, the game configuration, options and
// a game panel that records what it is told, the performer group, and player 0's beat matcher
// whose judgements reach player 0 as the player matcher hands them on. Frames of 10 ms on the
// virtual clock, the task clocks following the song.
#include "beatmatch/MatcherRig.h"
#include "platform/ee/ClockControl.h"
#include "support/PlayRig.h"
#include "beatmatch/MidiParserMgr.h"
#include "game/play/BandPlayer.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/MidiLoaderPanel.h"
#include "game/play/MultiplayerAnalyzer.h"
#include "game/flow/Options.h"
#include "game/play/PerformerGroup.h"
#include "game/play/Player.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/Scoring.h"
#include "game/play/SongDBInterface.h"
#include "game/play/StarPower.h"
#include "game/track/Track.h"
#include "obj/DataFunc.h"
#include "obj/TaskMgr.h"
#include "os/Frame.h"
#include "render/Overlay.h"
#include <cfloat>
#include <cmath>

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

class PlayTest : public MatcherTest {
protected:
    void SetUp() override {
        MatcherTest::SetUp();
        UseConfig((MatcherConfig(kPlayBeatmatcher) + kPlaySections + kOptionsSound).c_str());
        DataRegisterFunc(Symbol("play_log"), PlayLogFunc);
        PlayLog().clear();
        RndOverlay::Init();
        TheTaskMgr.Init();
        mGame.reset(new RecordingGame);
        mConfig.reset(new GameConfig);
        mOptions.reset(new Options);
        SetMode("quickplay");
        // No pads here: the players play the guitar controller's layout.
        for (int p = 0; p < GameConfig::kMaxPlayers; p++) TheGameConfig->GetPlayerConfig(p)->SetController(Symbol("guitar"));
    }
    void TearDown() override {
        EndSong();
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

    // The configuration of the tests with one piece of its text replaced.
    void UseConfigWith(const char *from, const char *to) {
        std::string text = MatcherConfig(kPlayBeatmatcher) + kPlaySections;
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, strlen(from), to);
        UseConfig(text.c_str());
    }

    // The song's performers, matcher and data gone.
    void EndSong() {
        mGroup.reset();
        TheSongDB = nullptr;
        delete mController;
        mController = nullptr;
        mMatcher.reset();
        mDB.reset();
        mSong.reset();
    }

    // Loads the song for the mode's players (each on the first instrument at the difficulty
    // unless set before), makes the performers, and starts player 0's matcher.
    void StartSong(const std::string &bytes, const char *instruments = "(guitar)", int difficulty = 3) {
        EndSong();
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

    // Frame by frame (os/Frame.h) to `endMs`: as the frame's game, the matcher's poll, the task
    // clocks and every player's poll at the frame's time; after the frame, the script's inputs
    // of that time.
    void Perform(const Script &script, float endMs) {
        size_t next = 0;
        FrameStepScope game(kFrameGame, PollGame, this);
        for (;;) {
            float t = mClock.Ms();
            RunFrame();
            for (; next < script.size() && script[next].ms <= t; next++) Do(script[next].action);
            if (t >= endMs) break;
            ClockAdvance(ClockMsToCycles(kFrameMs));
        }
    }
    static void PollGame(void *test) {
        PlayTest *p = static_cast<PlayTest *>(test);
        float t = p->mClock.Ms();
        if (t != p->mLastPollMs) {
            p->mMatcher->Poll(t);
            p->PollPlayers(t);
        }
        p->mLastPollMs = t;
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
    PlayerSink mToPlayer;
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
