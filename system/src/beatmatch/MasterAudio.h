#pragma once
#include "beatmatch/BeatMasterSink.h"

class BeatMaster;
class DataArray;

// The song audio mixer, owned by the beat master and registered as its sink. This is its silent
// form: it follows the beat master and sounds nothing.
class MasterAudio : public BeatMasterSink {
public:
    MasterAudio(DataArray *audioConfig, int numPlayers, BeatMaster *master);
    virtual void Beat(int measure, int beat) {}
    virtual void UpdateSongPos(const SongPos &pos) {}
    virtual void ActivePlayersChanged(float ms, int playerMask) {}
    virtual void HandleSubmix(int track, const char *text) {}
    virtual ~MasterAudio() {}

    int NumPlayers() const { return mNumPlayers; }

private:
    int mNumPlayers;
};
