#pragma once
#include "game/play/PlayerState.h"
#include "game/track/TrackConfig.h"
#include "obj/Object.h"
#include "render/Utl.h"
#include <list>
#include <vector>

class CharTrackSurface;
class DataArray;
class FreeCamera;
class GemManager;
class RndAnimFilter;
class RndBitmap;
class RndCam;
class RndEnviron;
class RndGroup;
class RndMat;
class RndMesh;
class RndTex;
class RndTransAnim;
class SideRailAnim;
class TrackObjects;

// One player's note highway: the scrolling surface and beat lines, the gems with their now bar,
// the side rails, the lightning of a star-power run, the explosion, the camera down the track
// and the fades of its far end. The gameplay calls it on every hit, miss, pass, release and
// fret change; made with the default constructor it builds nothing and those calls do nothing,
// which is what a game without a screen plays with.
class Track : public virtual Orv::Object {
    ORV_CLASSNAME(Track)
public:
    Track();
    Track(int player, Symbol trackSym, RndBitmap *surface, float speed);
    virtual ~Track();
    DataNode Handle(DataArray *msg, bool warn) override;

    virtual void Hit(float ms, int gem, PhraseState state);
    // slot: the strummed slot (0 to 4), or -1 for none.
    virtual void Miss(float ms, int gem, int slot);
    virtual void Pass(int gem);
    virtual void ReleaseGem(float ms, int gem);
    virtual void SetFretButtonPressed(int slot, bool pressed);
    // The player's own state and, in co-operative play, the band's; copied whole.
    virtual void SetPlayerState(const PlayerState &state) { mPlayerState = state; }
    virtual void SetCombinedState(const PlayerState &state) { mCombinedState = state; }

    void Poll(float ms);
    void Draw();
    void DrawMask();
    void Jump(float ms);
    void Explode();
    void SetShowing(bool showing);
    bool Showing() const;
    void SetGemsShowing(bool showing);
    void SetNowbarShowing(bool showing);
    void SetSmasherGlowing(int slot, bool on);
    void PopSmasher(int slot);
    void OnMissPhrase(int gem);
    void SetSurfaceShowing(bool showing);
    void SetBonusGems(bool on);
    // Multipliers 2 to 4; another is a notice and nothing else.
    void BlowStreak(int mult);
    void SetExtendTrackFrame(float frame);
    void UpdateFadeTex();

    bool Headless() const { return !mGemManager; }
    const TrackConfig &Config() const { return mConfig; }
    GemManager *Gems() const { return mGemManager; }
    TrackObjects *BeatLines() const { return mObjects; }
    CharTrackSurface *Surface() const { return mSurface; }
    SideRailAnim *Rails() const { return mRailAnim; }
    RndGroup *Top() const { return mTop; }
    RndGroup *Main() const { return mMain; }
    RndGroup *BeatLineGroup() const { return mBeatLineGroup; }
    RndGroup *GemGroup() const { return mGemGroup; }
    RndGroup *NowBarGroup() const { return mNowBarGroup; }
    RndGroup *Lightning() const { return mLightning; }
    RndCam *Cam() const { return mCam; }
    RndCam *ExplodeCam() const { return mExplodeCam; }
    RndTransAnim *ExtendAnim() const { return mExtendAnim; }
    RndTransAnim *ShakeAnim(int mult) const { return mShakeAnims[mult - 2]; }
    RndMesh *RailMesh() const { return mRailMesh; }
    RndMat *RailMat() const { return mRailMat; }
    bool Exploding() const { return mExploding; }
    float LightningStart() const { return mLightningStart; }
    FreeCamera *FreeCam() const { return mFreeCam; }
    const PlayerState &GetPlayerState() const { return mPlayerState; }
    const PlayerState &GetCombinedState() const { return mCombinedState; }
    RndTex *FadeTex() const { return mFadeTex; }

private:
    RndCam *CreateCamera(const char *name, RndGroup *parent);
    void SetupNormalMultiplayer();
    void SetupFade();
    void SetupLightning();
    void SetupExplosion();
    void MoveTrack(float ms);

    TrackConfig mConfig;
    DataArray *mGraphics;
    GemManager *mGemManager;
    TrackObjects *mObjects;
    CharTrackSurface *mSurface;
    RndGroup *mTop;
    RndGroup *mMain;
    RndGroup *mBeatLineGroup;
    RndGroup *mGemGroup;
    RndGroup *mNowBarGroup;
    RndTransAnim *mExtendAnim;
    std::vector<RndTransAnim *> mShakeAnims;
    RndMesh *mRailMesh;
    RndMat *mRailMat;
    SideRailAnim *mRailAnim;
    RndGroup *mLightning;
    std::list<ObjPair> mCopies;
    float mLightningStart;
    RndCam *mCam;
    RndCam *mExplodeCam;
    RndEnviron *mEnv;
    FreeCamera *mFreeCam;
    bool mExploding;
    float mExplodeStart;
    RndGroup *mExplodeView;
    RndAnimFilter *mExplodeFilter;
    RndMat *mExplodeMat;
    PlayerState mPlayerState;
    PlayerState mCombinedState;
    RndTex *mFadeTex;
    RndTex *mFadeTex2;
    RndMat *mFadeMat;
    RndMat *mFadeMat2;
    RndMat *mAddMat;
};
