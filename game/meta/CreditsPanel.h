#pragma once
#include "math/Interp.h"
#include "ui/ListProvider.h"
#include "ui/UIPanel.h"
#include "utl/Timer.h"

class BinStream;
class Stream;
class UIList;

// Rolls the credits: the rows of "config/credits.dta" in the list "credits.lst", one row on
// each time the previous scroll has ended, while the credits music plays; the music fades in
// on entering and out on leaving, and the panel waits for the fade-out before it has exited.
class CreditsPanel : public ListProvider, public UIPanel {
    ORV_DECLARE_OBJECT(CreditsPanel)
public:
    enum State { kNoMusic = 0, kWaiting = 1, kFadingIn = 2, kPlaying = 3, kFadingOut = 4 };

    // Volume fades in dB against milliseconds of the panel's own stopwatch.
    class VolumeRamp {
    public:
        explicit VolumeRamp(CreditsPanel *panel) : mPanel(panel), mDurationMs(0) {}
        void Start(float target, float rate);
        void Poll();
        bool IsRunning();

    private:
        CreditsPanel *mPanel;
        LinearInterpolator mInterp;
        float mDurationMs;
        Timer mTimer;
    };

    CreditsPanel();
    virtual ~CreditsPanel();

    const char *Text(int display, int data, int slot) const override;
    RndMat *Mat(int, int, int) const override { return nullptr; }
    int NumData() const override;

    void Enter() override;
    void Exit() override;
    bool Exiting() override;
    void Poll() override;
    void Load() override;
    void Unload() override;
    bool IsLoaded() override;
    void FinishLoad() override;
    DataNode Handle(DataArray *msg, bool warn) override;

    int GetCreditsState() const { return mState; }
    Stream *GetStream() const { return mStream; }
    DataArray *Credits() const { return mCredits; }
    // Takes a reference on `credits`: the rows as a finished load leaves them.
    void SetCredits(DataArray *credits);
    void SetList(UIList *list);

private:
    void PrepareSong();
    void DestroyStream();
    void SetStreamVolume(float v);

    BinStream *mLoader;
    DataArray *mCredits;
    UIList *mList;
    int mState;
    Stream *mStream;
    VolumeRamp mRamp;
};
