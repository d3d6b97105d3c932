#pragma once
#include "obj/ObjRef_p.h"
#include "render/Poll.h"

class Character;
class RndMat;
class RndMovie;
class RndTex;
class RndTransformable;

// Drives one screen material of the venue every frame: a live close-up of a character (the
// rendered frame itself, zoomed in on it) while the character is on screen, large enough and not
// cut off too far, else a fallback movie; an overlay movie mixed over either by a second pass.
class VideoScreen : public RndPollable {
    ORV_DECLARE_OBJECT(VideoScreen)
public:
    static const int REV = 0;

    VideoScreen();
    virtual ~VideoScreen();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void Poll() override;

    void SetupMaterial();
    // Whether the last poll showed the live close-up.
    bool ShowingTarget() const { return mShowingTarget; }
    RndTex *LiveTex() const { return mLiveTex; }
    RndMat *OverlayMat() const { return mOverlayMat; }

private:
    RndTex *mLiveTex;
    ObjPtr<RndMat> mScreenMat;
    ObjPtr<RndMovie> mDefaultMovie;
    ObjPtr<RndMovie> mBlendMovie;
    ObjPtr<Character> mTarget;
    ObjPtr<RndTransformable> mSubpart;
    float mMinTarget;
    float mMaxTarget;
    float mBlend;
    bool mShowTarget;
    RndMat *mOverlayMat;
    bool mShowingTarget;
};
