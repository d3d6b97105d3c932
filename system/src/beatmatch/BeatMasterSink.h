#pragma once

struct SongPos;

// The song-wide callbacks of the beat master, each poll in this order: the position, then a
// new beat, the submix changes due and a change of the active players.
class BeatMasterSink {
public:
    virtual void Beat(int measure, int beat) = 0;
    virtual void UpdateSongPos(const SongPos &pos) = 0;
    // The player mask of the gems being played changed.
    virtual void ActivePlayersChanged(float ms, int playerMask) = 0;
    // A submix event of a track fell due.
    virtual void HandleSubmix(int track, const char *text) = 0;

protected:
    // Not deleted through this interface.
    ~BeatMasterSink() {}
};
