#pragma once
#include "obj/Object.h"

class PerformerGroup;

// The song screen's panel as the gameplay sees it: it hears the gameplay's script messages
// (through Handle, warnings off), records the end of the song and its outcome, and holds the
// time-paused and realtime flags. The game flow's panel adds loading, the song's lifecycle and
// the UI; this one is enough to play a song headless. There is at most one: TheGame.
class GamePanel : public virtual Orv::Object {
public:
    GamePanel();
    virtual ~GamePanel();

    // Once per performer that ends the song.
    virtual void SetGameOver(bool won);
    // The outcome recorded; the game must be over.
    virtual bool WonGame() const;
    bool IsGameOver() const { return mGameOver; }

    virtual void SetTimePaused(bool paused) { mTimePaused = paused; }
    bool IsTimePaused() const { return mTimePaused; }
    virtual void SetRealtime(bool on) { mRealtime = on; }
    bool IsRealtime() const { return mRealtime; }

    // The song's performers, from whoever owns the gameplay hub.
    virtual PerformerGroup *GetPerformerGroup() const { return mPerformerGroup; }
    void SetPerformerGroup(PerformerGroup *group) { mPerformerGroup = group; }

private:
    bool mGameOver;
    bool mWon;
    bool mTimePaused;
    bool mRealtime;
    PerformerGroup *mPerformerGroup;
};

extern GamePanel *TheGame;

// Sends a message to the game panel with warnings off; nothing when there is none.
void SendToGame(DataArray *msg);
