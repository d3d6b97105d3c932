#pragma once
#include "game/flow/CrowdAudio.h"
#include "obj/MsgSource.h"
#include "obj/Object.h"
#include "obj/ObjectDir.h"
#include "utl/Str.h"
#include "ui/UIPanel.h"
#include "utl/Profiler.h"
#include <vector>

class BeatMatch;
class BitmapLoader;
class EncoreStream;
class GameConfig;
class PerformerGroup;
class RndOverlay;

// The song screen's panel: it owns the game configuration "gamecfg", the gameplay hub, the
// crowd audio and the encore stream; it loads the song's banks and the hub while the screen
// loads, runs the intro when entered and every frame turns the song position into the task
// clocks, which never run backwards. It tells its own script type (and every sink of its
// message source) what happens: on_set_paused, excitement, start, intro_skip, intro_start_msg,
// extend_track, practice_end, game_won_msg, game_lost, encore_lost, game_over,
// game_outro_complete. There is at most one: TheGame.
//
// Made with no argument it is the panel the gameplay alone needs (tools and tests that play a
// song headless, over a configuration they make themselves): the song's end and outcome, the
// time-paused and realtime flags and the performers; the factory makes the song screen's.
class GamePanel : public UIPanel, public MsgSource {
    ORV_CLASSNAME(GamePanel)
    ORV_SETTYPE(GamePanel)
public:
    struct SongScreen {};
    GamePanel();
    explicit GamePanel(SongScreen);
    virtual ~GamePanel();
    static Orv::Object *NewObject() { return new GamePanel(SongScreen()); }

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Replace(Orv::Object *from, Orv::Object *to) override;

    void Enter() override;
    void Exit() override;
    void Poll() override;
    void SetPaused(bool paused) override;
    void Load() override;
    void Unload() override;
    bool IsLoaded() override;
    void FinishLoad() override;

    // The gameplay's calls.
    virtual void SetGameOver(bool won);
    virtual bool WonGame() const;
    bool IsGameOver() const { return mGameOver; }
    virtual void SetTimePaused(bool paused);
    bool IsTimePaused() const { return mTimePaused; }
    virtual void SetRealtime(bool on);
    bool IsRealtime() const { return mRealtime; }
    virtual PerformerGroup *GetPerformerGroup() const;
    // The headless panel's performers, from whoever owns the hub.
    void SetPerformerGroup(PerformerGroup *group) { mPerformerGroup = group; }

    void SetTimeOffset();
    void SetStartTime(float seconds);
    void LoadSong(Symbol song);
    bool StartSong();
    void StartSongNow();
    void SetTutorialRunning(bool on) { mTutorialRunning = on; }
    bool IsTutorialRunning() const { return mTutorialRunning; }
    void SetExcitementLevel(ExcitementLevel level);
    ExcitementLevel GetGameExcitement();
    ExcitementLevel GetExcitement() const { return mExcitement; }
    ExcitementLevel GetLastExcitement() const { return mLastExcitement; }
    void SetGameOutroComplete();
    bool DoingEncoreFX();
    bool NeedEncoreOutro();
    int NumStars() const;
    Symbol StarRating() const;
    void RetainWorldBank();
    void StartIntro();
    // One line a player, as songtool prints them, then "result won" or "result lost" (a song
    // not over counts as won); the song screen's script prints it at the end.
    String ResultText() const;

    BeatMatch *GetBeatMatch() const { return mBeatMatch; }
    GameConfig *Config() const { return mConfig; }
    CrowdAudio *GetCrowdAudio() const { return mCrowdAudio; }
    EncoreStream *GetEncoreStream() const { return mEncoreStream; }
    UIPanel *WinPreloadPanel() const { return mWinPreloadPanel; }
    ObjectDir *WorldBank() const { return mWorldBank; }
    bool NeedIntro() const { return mNeedIntro; }
    bool GameStarted() const { return mGameStarted; }
    bool OutroComplete() const { return mOutroComplete; }
    void SetSyncTaskClocks(bool on) { mSyncTaskClocks = on; }
    bool SyncTaskClocks() const { return mSyncTaskClocks; }
    void SetSkipIntro(bool on) { mSkipIntro = on; }
    void SetFastIntro(bool on) { mFastIntro = on; }
    void SetStartPaused(bool on) { mStartPaused = on; }
    float CrowdWarningLevel() const { return mCrowdWarningLevel; }
    int NumWinnerPics() const { return (int)mWinnerPics.size(); }

private:
    void Reset();
    void LoadBanks();
    void CreateBeatMatch();
    void StartLoadingPics();
    bool PicsAreLoaded();
    void StartGame();
    void UpdateNowBar();
    void ReleaseWorldBank();
    // The song position of this frame: seconds and beats.
    void SongPosition(float &seconds, float &beat);
    // To the panel itself, warnings off, then to the sinks of its events.
    void SendSelf(DataArray *msg);
    void Schedule(DataArray *msg, float seconds);
    void SetPlayersCrowd(float rating);

    BeatMatch *mBeatMatch;
    RndOverlay *mTimeOverlay;
    bool mSkipIntro;
    bool mStartPaused;
    bool mFastIntro;
    bool mTimePaused;
    bool mRealtime;
    float mRealtimeTempo;
    float mTimeOffset;
    float mRealtimeStartSeconds;
    float mRealtimeStartBeat;
    bool mNeedIntro;
    bool mGameStarted;
    bool mOutroComplete;
    bool mGameOver;
    bool mWon;
    bool mTutorialRunning;
    // Owned when the panel is the song screen's.
    GameConfig *mConfig;
    Profiler mLoadProfiler;
    UIPanel *mWinPreloadPanel;
    bool mSyncTaskClocks;
    ExcitementLevel mExcitement;
    ExcitementLevel mLastExcitement;
    float mCrowdWarningLevel;
    CrowdAudio *mCrowdAudio;
    EncoreStream *mEncoreStream;
    std::vector<BitmapLoader *> mWinnerPics;
    ObjDirPtr<ObjectDir> mWorldBank;
    String mWorldBankPath;
    PerformerGroup *mPerformerGroup;
    bool mSongScreen;
    bool mSubscribed;
};

extern GamePanel *TheGame;

// Sends a message to the game panel with warnings off; nothing when there is none.
void SendToGame(DataArray *msg);
