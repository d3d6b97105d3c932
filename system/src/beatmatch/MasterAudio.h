#pragma once
#include "beatmatch/BeatMasterSink.h"
#include "beatmatch/TrackData.h"
#include "audio/FXCore.h"
#include "utl/Symbol.h"
#include <vector>

class BeatMaster;
class ChannelData;
class DataArray;
class Fader;
class GameGem;
class PlayerTrackConfigList;
class SongData;
class Stream;
class SubmixCollection;

// The song audio mixer. A song's audio is one multichannel stream whose channels are stems:
// each instrument track owns some, the rest are background. The mixer makes the stream from
// the song's entry, gives every channel its faders, and follows the play: a hit keeps a track
// audible and a miss mutes it ("unmute" style), or each hit plays just the hit gem's stretch
// through the channels' slip tracks ("slip" style). It pans players' tracks apart, attenuates
// unplayed parts and follows the song's submix changes. Owned by the beat master, whose sink it
// is. Volumes are fader values in dB; a channel sounds at the sum of its group's faders.
class MasterAudio : public BeatMasterSink {
public:
    // Reads `beatmatcher` `audio` and registers with the beat master.
    MasterAudio(DataArray *audioConfig, int numPlayers, BeatMaster *master);
    virtual void Beat(int measure, int beat) {}
    virtual void UpdateSongPos(const SongPos &pos) {}
    virtual void ActivePlayersChanged(float ms, int playerMask);
    virtual void HandleSubmix(int track, const char *text);
    virtual ~MasterAudio();
    MasterAudio(const MasterAudio &) = delete;
    MasterAudio &operator=(const MasterAudio &) = delete;

    // Set-up: the song data, then the song's entry. Without a track list every track is played
    // and none is copied.
    void SetSongData(SongData *data) { mSongData = data; }
    void Load(DataArray *songEntry, PlayerTrackConfigList *players);
    bool IsReady() const;
    bool IsPlaying() const;
    void Play();
    // Turns off the slip chunks whose time has passed.
    void Poll();
    // Stopped at the time, every track muted at once and its flags cleared.
    void Jump(float ms);
    float GetTime() const;
    void SetPaused(bool paused);
    void SetMasterVolume(float db);
    void SetForegroundVolume(float db);
    void SetBackgroundVolume(float db);
    void SetPracticeMode(bool on);
    void SetStereo(bool stereo);
    void SetPitchShift(float shift);
    void SetSpeed(int track, int player, float speed);
    void ResetSlipTrack(int track, int player);
    void SetFX(int track, FXCore core, bool on);
    void EnableFocusVolumes(bool enable);
    // 0 dB, then each level of the array from node 1 on (null: just 0 dB).
    void SetLevels(DataArray *levels);
    int NumPlayTracks() const { return (int)mTracks.size(); }

    // The gameplay, through each player's audio; a slot is a gem's lowest, -1 for all.
    void SeeGem(int track, int player, int slot);
    void Hit(int track, int player, int gemId, int slot);
    void Miss(int track, int player, int slot);
    void Ignore(int track, int player, int slot);
    void ReleaseGem(int track, int player, int gemId, float msLeft);
    void Capturing(int track, int player, bool on);
    void ChangeTrack(int player, int oldTrack, int newTrack);
    void MuteTrack(int track, int player, int slot, float fadeMs);
    void UnmuteTrack(int track, int player, int slot);
    void MuteAllTracks(float fadeMs);
    void PlayChunk(int track, int player, int slot, float startMs, float endMs);
    void SetTrackFader(int track, int player, int slot, Symbol fader, float db, float fadeMs);

    Stream *GetStream() const { return mSongStream; }
    SongData *GetSongData() const { return mSongData; }
    int NumPlayers() const { return mNumPlayers; }
    int NumChannels() const { return (int)mChannels.size(); }
    // Null outside the channels (with a failure) or the tracks.
    ChannelData *Channel(int channel) const;
    TrackData *Track(int track) const;
    const std::vector<float> &Levels() const { return mLevels; }
    Fader *MasterFader() const { return mMasterFader; }
    Fader *ForegroundFader() const { return mForegroundFader; }
    Fader *BackgroundFader() const { return mBackgroundFader; }
    Fader *CommonFader() const { return mCommonFader; }
    Fader *PracticeFader() const { return mPracticeFader; }
    float MuteVolume() const { return mMuteVolume; }

private:
    bool ValidTrack(int track) const;
    // The track's gem; null (reported) for an id outside its list.
    const GameGem *GemAt(int track, int gemId) const;
    void SetupTrackChannel(int channel, int player);
    void SetupBackgroundChannel(int channel, float extraDb);
    void CopyTrack(int source, int player);
    void CreateSecondaryTrack(int source, int player);
    int NumCapturedTracks() const;
    float NumTracksToVolume(int n) const;
    void UpdateFocusVolumes();

    AudioStyle mDefaultStyle;
    int mNumPlayers;
    Stream *mSongStream;
    SongData *mSongData;
    Fader *mMasterFader;
    Fader *mForegroundFader;
    Fader *mBackgroundFader;
    Fader *mCommonFader;
    Fader *mPracticeFader;
    SubmixCollection *mSubmixes;
    std::vector<ChannelData *> mChannels;
    std::vector<TrackData *> mTracks;
    std::vector<float> mLevels;
    bool mFocusVolumesEnabled;
    int mFocusTrack;
    float mMultiplayerScale;
    float mMultiplayerAttenuation;
    float mCommonAttenuation;
    float mBackgroundAttenuation;
    float mMuteVolume;
    float mUnplayedAttenuation;
    float mCueAttenuation;
    float mPracticeAttenuation;
    bool mPaused;
};
