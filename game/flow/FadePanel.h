#pragma once
#include "math/Color.h"
#include "ui/UIPanel.h"

// Fades the whole screen to or from a colour over a time, the sound out with it when asked:
// scripts start a fade with (start_fade seconds [(color r g b a)] [(fade_synth b)] [(fade_out b)]).
// A finished fade holds its last alpha until the panel is entered again.
class FadePanel : public UIPanel {
    ORV_DECLARE_OBJECT(FadePanel)
public:
    FadePanel();
    virtual ~FadePanel();
    DataNode Handle(DataArray *msg, bool warn) override;

    void Draw() override;
    void Enter() override;
    void Poll() override;
    void Unload() override;

    void StartFade(float seconds, const Orv::Color &colour, bool fadeSynth, bool fadeOut);
    bool Fading() const { return mFading; }
    // The alpha drawn, 0 to 1.
    float Progress() const { return mProgress; }
    const Orv::Color &GetColor() const { return mColor; }

private:
    DataNode OnStartFade(DataArray *msg);

    bool mFading;
    float mStart;
    float mDuration;
    Orv::Color mColor;
    float mProgress;
    bool mFadeSynth;
    bool mFadeOut;
    float mWidth;
    float mHeight;
};
