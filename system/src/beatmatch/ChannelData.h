#pragma once
#include "audio/FXCore.h"

class Fader;
class SlipTrack;
class Stream;

// One channel of the song stream as the song audio mixer keeps it: its "base" fader at the
// channel's volume, its pans, its effect core and, while a player's track owns it, the slip
// track that plays it, with the speed and pitch shift that the whammy and practice mode set.
class ChannelData {
public:
    // Adds the "base" fader to the channel's group at the volume, and gives the stream the pan
    // and the core.
    ChannelData(Stream *stream, int channel, float volumeDb, float pan, FXCore core);
    ~ChannelData();
    ChannelData(const ChannelData &) = delete;
    ChannelData &operator=(const ChannelData &) = delete;

    // Playable channels have a slip track; others have none.
    void SetPlayable(bool playable);
    // Slipped playback on, in sync, until told otherwise.
    void ForceOn();
    void Poll();
    // Takes effect at the next change of the slip speed.
    void SetPitchShift(float shift);
    void SetSlipTrackSpeed(float speed);
    void ResetSlipTrack();
    void PlayChunk(float startMs, float endMs);

    Stream *mStream;
    int mChannel;
    Fader *mBaseFader;
    // -1 left to 1 right: the pan in stereo, and the pan of the song entry.
    float mPan;
    float mConfigPan;
    FXCore mCore;
    SlipTrack *mSlipTrack;
    float mPitchShift;
    float mSlipSpeed;
    bool mSlipChanged;
};
