#pragma once
#include "obj/ObjRef_p.h"
#include "ui/UIScreen.h"

class AnimTask;
class ObjectDir;
class RndEnviron;
class RndTransAnim;
class Sfx;

// The game's screen: every change moves the front end's backdrop camera and fades from and to
// black over half a UI second; Triangle goes back to the screen this one was entered from when
// both allow it; in-game screens of a one-player game hear pad 0 only; a focused component's
// help text comes from the type's `helpbar` table; an exit can wait for a sound effect.
class KTScreen : public UIScreen {
    ORV_DECLARE_OBJECT(KTScreen)
public:
    static const float kTransitionSecs;
    static const float kLastFrame;

    KTScreen();
    virtual ~KTScreen();
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    virtual void SetTypeDef(DataArray *def) override;
    virtual void Draw() override;
    virtual void Enter(UIScreen *from) override;
    virtual bool Entering() override;
    virtual void Exit(UIScreen *to) override;
    virtual bool Exiting() override;

    // Loads the backdrop "ui/metacam.pexa" (its ui.env, ui.enm and three camera moves) and
    // registers the class.
    static void Init();
    // The backdrop's objects from a directory already loaded.
    static void InitFrom(ObjectDir *dir);
    static void Terminate();

    // Whether `s` is on this screen's chain of previous screens.
    bool IsPrevious(UIScreen *s) const;
    void UpdateHelpText(Symbol component);
    // The help bar's description last chosen (and handed to the help bar), or null.
    DataArray *HelpText() const { return mHelpText; }
    void ResetAmbient() { mAmbient = 0; }
    void TurnOffAmbient() { mAmbient = 1; }
    float Ambient() const { return mAmbient; }
    UIScreen *PreviousScreen() const { return mPrevious; }
    bool AllowBack() const { return mAllowBack; }
    bool Animating() const { return mAnimate; }

private:
    void AnimateTransition(bool entering);
    void ReadAnimate();
    DataNode OnButtonDown(DataArray *msg);
    float UITime() const;

    bool mAllowBack;
    UIScreen *mPrevious;
    bool mInGame;
    bool mAnimate;
    float mTransitionEnd;
    ObjPtr<AnimTask> mTask;
    float mFadeStart;
    bool mFadeIn;
    float mAmbient;
    DataArray *mHelpText;

    static bool sWentBack;
    static bool sAnimForward;
    static Sfx *sWaitForSfx;
    static RndEnviron *sEnv;
    static RndTransAnim *sCamAnimIn;
    static RndTransAnim *sCamAnimOut;
    static RndTransAnim *sCamAnimPauseOut;
    static ObjectDir *sBackdrop;
};
