#pragma once
#include "math/Color.h"
#include "math/Rect.h"
#include "obj/ObjPtrList.h"
#include "obj/Task.h"
#include "ui/PanelDir.h"
#include "utl/FilePath.h"
#include "world/CameraManager.h"
#include "world/LightPresetManager.h"
#include <functional>
#include <unordered_map>

class RndMat;
class RndTex;
class Spotlight;
class WorldCrowd;

// The venue: a panel directory drawn behind the note tracks. It runs its camera manager and
// lighting every frame before its own pollables, keeps its crowds and its spotlights grouped
// by colour, draws the blur a cut starts and the glow of a shot's spotlight over the frame, and
// answers the venue scripts' shot and lighting messages. There is one: TheWorldDir.
class WorldDir : public PanelDir {
    ORV_DECLARE_OBJECT(WorldDir)
public:
    static const int REV = 11;

    WorldDir();
    virtual ~WorldDir();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void SyncObjects() override;
    void PreSave() override;
    void PostSave() override;
    void Poll() override;
    void Enter() override;
    void DrawShowing(DrawType type) override;

    void SetCrowd(WorldCrowd *crowd);
    void StartBlur(float length, float fade, Task::Units clock);
    // `old` is the spotlight's effective colour before the change.
    void SpotlightColorChanged(Spotlight *spot, const Orv::Color &old);
    // A spotlight going away leaves the colour table and the shadow.
    void SpotlightRemoved(Spotlight *spot);
    void DrawBlur();
    void LoadHUD();
    void SetVenueTest(bool on);

    CameraManager &GetCameraManager() { return mCameraManager; }
    LightPresetManager &GetLightPresetManager() { return mLightPresetManager; }
    const ObjPtrList<WorldCrowd> &Crowds() const { return mCrowds; }
    Spotlight *ShadowSpot() const { return mShadowSpot; }
    struct ColorHash {
        size_t operator()(const Orv::Color &c) const;
    };
    typedef std::unordered_multimap<Orv::Color, Spotlight *, ColorHash> ColorTable;
    const ColorTable &ColorSpots() const { return mColorTable; }
    bool VenueTest() const { return mVenueTest; }
    float BlurAlpha() const { return mCurBlurAlpha; }
    RndDir *HudDir() const { return mHudDir; }
    // Whether a colour is black at 8 bits: such spotlights are not in the table.
    static bool Black(const Orv::Color &c);

private:
    void AddSpot(Spotlight *spot);

    bool mVenueTest;
    // The record was too new: its part after the objects is not read.
    bool mSkipPostLoad = false;
    ObjPtrList<WorldCrowd> mCrowds;
    Task::Units mBlurUnits;
    float mBlurEnd;
    float mBlurGrow;
    float mBlurDuration;
    Orv::Rect mBlurRect;
    RndMat *mBlurMat;
    RndTex *mBlurTex;
    float mBlurAlpha;
    float mCurBlurAlpha;
    RndMat *mGlowMat;
    FilePath mHudFilename;
    RndDir *mHudDir;
    bool mShowHud;
    CameraManager mCameraManager;
    LightPresetManager mLightPresetManager;
    Spotlight *mShadowSpot;
    ColorTable mColorTable;
};

extern WorldDir *TheWorldDir;
