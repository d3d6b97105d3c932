#pragma once
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "render/Anim.h"
#include "world/CamShotFrame.h"
#include <utility>
#include <vector>

class Message;
class RndDrawable;
class RndTransAnim;
class Spotlight;
class WorldCrowd;

// A camera shot of the venue: keyframes laid out on a timeline that pose the world directory's
// camera, with the shot's lens, target filtering, height clamp, cut blur, an optional path the
// camera rides, drawables to hide while it is on, the crowd to show and the members it draws
// whole, and a spotlight whose colour tints the screen. A category and a weight let the camera
// manager choose among shots; the shot asks its script type (shot_ok) whether it may follow
// another.
class CamShot : public RndAnimatable {
    ORV_DECLARE_OBJECT(CamShot)
public:
    static const int REV = 20;

    CamShot();
    virtual ~CamShot();

    void StartAnim() override;
    void SetFrame(float frame, float blend) override;
    float StartFrame() override { return 0; }
    float EndFrame() override { return mDuration; }
    Orv::Object *AnimTarget() override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // Lays the keyframes out on the timeline and totals the duration.
    void CacheFrames();
    // The keyframes blended from (or null) and to at a frame, and the fraction of `to`.
    void GetKey(float frame, const CamShotFrame *&from, const CamShotFrame *&to, float &r) const;
    bool ShotOk(CamShot *previous);
    // The same, asked with a shot_ok message already built: the camera manager asks every
    // candidate of a pick with one.
    bool ShotOk(const Message &shotOk);
    void RestoreHiddenObjects();
    void Set3DCrowd();
    // One step of the hand-held shake: an offset in the camera's frame and rotation angles.
    void Shake(float freq, float amp, const Vector2 &maxAngle, Vector3 &offset, Vector3 &angles);
    DataNode OnSetPos(int index);

    ObjVector<CamShotFrame> &Keyframes() { return mKeyframes; }
    Symbol Category() const { return mCategory; }
    void SetCategory(Symbol c) { mCategory = c; }
    float SelectionWeight() const { return mSelectionWeight; }
    float Duration() const { return mDuration; }
    float Filter() const { return mFilter; }
    float ClampHeight() const { return mClampHeight; }
    float FadeTime() const { return mFadeTime; }
    float NearPlane() const { return mNearPlane; }
    float FarPlane() const { return mFarPlane; }
    bool UseDepthOfField() const { return mUseDepthOfField; }
    bool Looping() const { return mLooping; }
    RndTransAnim *Path() const { return mPath; }
    float PathEase() const { return mPathEase; }
    Spotlight *GlowSpot() const { return mGlowSpot; }
    WorldCrowd *Crowd() const { return mCrowd; }
    const std::vector<std::pair<int, int>> &CrowdChars() const { return mCrowdChars; }
    // The crowd's layout changed: the stored members name the old one.
    void ClearCrowdChars() { mCrowdChars.clear(); }
    const ObjPtrList<RndDrawable> &HideList() const { return mHideList; }
    const Vector3 &ShakeOffset() const { return mShakeOffset; }
    const Vector3 &ShakeAngles() const { return mShakeAngles; }

    bool mEnabled;
    bool mShown;
    bool mValid;

private:
    std::vector<std::pair<int, int>> GetSelectedCrowd();
    void AddCrowdChars(const std::vector<std::pair<Orv::Object *, int>> &picked);
    void OnCrowdChanged();
    void LoadTwoPoses(BinStream &s, int rev);
    // Asks the type definition, through Handle, without warnings.
    DataNode SendSelf(DataArray *msg) { return Handle(msg, false); }

    ObjVector<CamShotFrame> mKeyframes;
    bool mLooping;
    float mNearPlane;
    float mFarPlane;
    bool mUseDepthOfField;
    float mFilter;
    float mClampHeight;
    float mFadeTime;
    Symbol mCategory;
    float mSelectionWeight;
    ObjPtr<RndTransAnim> mPath;
    float mPathEase;
    ObjPtrList<RndDrawable> mHideList;
    ObjPtr<WorldCrowd> mCrowd;
    std::vector<std::pair<int, int>> mCrowdChars;
    // The crowd's stamp the list was stored with, while the crowd had not been read yet; else -1.
    int mCrowdStamp = -1;
    ObjPtr<Spotlight> mGlowSpot;
    Vector3 mShakeOffset;
    Vector3 mShakeAngles;
    Vector3 mShakeOffsetGoal;
    Vector3 mShakeAnglesGoal;
    Vector3 mShakeOffsetVel;
    Vector3 mShakeAnglesVel;
    const CamShotFrame *mLastToFrame;
    float mDuration;
    bool mStartPending;
    bool mOverSent;
};
