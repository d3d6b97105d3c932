#pragma once
#include "ui/UIPanel.h"
#include "utl/Str.h"

class Campaign;
class MetaMusic;
class SongProvider;

// The front end's root panel: it owns the career and its song list ("song_provider"), plays the menu music (a track of the
// `synth` `metamusic` `music` list, never one of the last three when there are four or more),
// plays the background effect at random intervals while the music plays, and plays movies.
class MetaPanel : public UIPanel {
    ORV_DECLARE_OBJECT(MetaPanel)
public:
    static const int kRecentTracks = 3;

    MetaPanel();
    virtual ~MetaPanel();
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    virtual void Load() override;
    virtual bool IsLoaded() override;
    virtual void Unload() override;
    virtual void Exit() override;
    virtual bool Exiting() override;
    virtual void Poll() override;

    // The factory and the script function headline_format.
    static void Init();
    // A track index from 1 to n - 1 (node 0 is the list's key).
    int PickLoopIndex(int n);
    void CalcSfxPlayTime();
    float NextSfxTime() const { return mNextSfxTime; }
    bool OnPlayMovie(Symbol name);

    // Movies play outside the disc only when set.
    static bool sTOOLMovie;
    // The movie player (path, skip delay, its memory's allocation pair), set by the program
    // that has one; null plays nothing.
    typedef bool MoviePlayerFunc(const char *path, float skipDelay, void *(*alloc)(int, int), void (*free)(void *));
    static MoviePlayerFunc *sPlayMovie;

private:
    Campaign *mCampaign;
    SongProvider *mSongs;
    String mSfxName;
    float mMinSfxDelaySec;
    float mMaxSfxDelaySec;
    float mNextSfxTime;
    int mRecent[kRecentTracks];
    int mRecentPos;
    MetaMusic *mMusic;
};
