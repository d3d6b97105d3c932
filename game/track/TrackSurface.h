#pragma once
#include <vector>

class RndAnimFilter;
class RndCam;
class RndGroup;
class RndMat;
class RndMatAnim;
class RndMesh;
class RndTex;
class RndTransformable;
class TrackConfig;

// The road of one highway: the surface mesh, the lane lines, the mask that cuts the track out
// of other layers, and the marker of the track's far end on screen.
class TrackSurface {
public:
    explicit TrackSurface(const TrackConfig &config);
    virtual ~TrackSurface();
    TrackSurface(const TrackSurface &) = delete;
    TrackSurface &operator=(const TrackSurface &) = delete;

    virtual void SetFrame(float pos) = 0;
    virtual void SetCharTexture(RndMat *mat) = 0;

    RndMesh *Surface() const { return mMeshes[0]; }
    const std::vector<RndMesh *> &Meshes() const { return mMeshes; }
    RndMesh *Mask() const { return mMask; }
    RndTransformable *FadeMarker() const { return mFadeMarker; }
    void AddToGroup(RndGroup *group);
    void SetShowing(bool showing);
    void DrawMask();
    // The far end of the track in screen pixels through the camera.
    void GetFadeCenter(int &x, int &y, RndCam *cam);

protected:
    std::vector<RndMesh *> mMeshes;
    RndMesh *mMask;
    RndTransformable *mFadeMarker;
};

// The surface in the player's own image, on a private material that scrolls with the song and
// flashes when a streak raises the multiplier.
class CharTrackSurface : public TrackSurface {
public:
    explicit CharTrackSurface(const TrackConfig &config);
    ~CharTrackSurface() override;

    void SetFrame(float pos) override;
    // Puts this surface's texture on the material; null does nothing.
    void SetCharTexture(RndMat *mat) override;
    // The flash of a multiplier, 2 to 4; another is a notice and nothing else.
    void Flash(int mult);

    RndMat *Mat() const { return mMat; }
    RndTex *Tex() const { return mTex; }
    RndMatAnim *MatAnim() const { return mMatAnim; }
    RndAnimFilter *Filter() const { return mFilter; }
    RndMatAnim *FlashAnim(int mult) const { return mFlashes[mult - 2]; }

private:
    RndMat *mMat;
    RndTex *mTex;
    RndMatAnim *mMatAnim;
    RndAnimFilter *mFilter;
    std::vector<RndMatAnim *> mFlashes;
};
