#pragma once
#include "render/Anim.h"
#include "ui/UIPanel.h"
#include <vector>

class BitmapLoader;
class DataArray;
class RndBitmap;
class RndDir;
class RndGroup;
class Track;

// The song screen's panel of the note highways: it loads the track scene (published as
// TheTrackDir for every highway object to copy from) and one surface image per player, makes
// and deletes one Track per player when the game panel asks, drives them with the song time
// and draws them. Animating the panel animates the tracks' extending intro.
class TrackPanel : public UIPanel, public RndAnimatable {
    ORV_DECLARE_OBJECT(TrackPanel)
public:
    TrackPanel();
    virtual ~TrackPanel();
    DataNode Handle(DataArray *msg, bool warn) override;

    void Draw() override;
    void Enter() override;
    void Poll() override;
    void Load() override;
    void Unload() override;
    bool IsLoaded() override;
    void FinishLoad() override;
    void SetFrame(float frame, float blend) override;

    void CreateTracks();
    void CleanUpTracks();
    void Reset();
    Track *GetTrack(int player) const;
    int NumTracks() const { return (int)mTracks.size(); }
    void DrawMasks();
    void Explode();
    void SetTracksShowing(bool showing);
    void SetSmasherGlowing(int slot, bool on);
    void PopSmasher(int slot);
    void ToggleNowbar();
    void ToggleSurface();
    void ToggleGems();
    void SetDualPerspective(bool on);
    bool DualPerspective() const { return mDualPerspective; }
    bool MaskShown() const { return mMaskShown; }
    void SyncToTime();
    // A track scene loaded without the panel's own load (tools, tests) as its directory.
    void UseTrackDir(RndDir *dir);
    // Starts reading each player's surface image, from `dir` when given (tools) instead of the
    // file root; FinishSurfaces takes them once SurfacesLoaded. An image that is missing or
    // that the bitmap reader refuses is fatal, naming the file.
    void LoadSurfaceBitmaps(const char *dir = nullptr);
    bool SurfacesLoaded();
    void FinishSurfaces();
    // The surface images of the players, in player order; given in place of a load by tests
    // (the panel owns them).
    void SetSurfaceBitmaps(const std::vector<RndBitmap *> &bitmaps);
    const std::vector<RndBitmap *> &SurfaceBitmaps() const { return mSurfaces; }
    // What the panel would load for a player: "track/surfaces/<name>_keep.bmp".
    static const char *SurfaceFile(int player);

private:
    void FreeSurfaces();
    void DeleteLoaders();

    DataArray *mConfig;
    RndGroup *mTrackAnims;
    RndGroup *mSpeedAnims;
    bool mDualPerspective;
    bool mMaskShown;
    std::vector<Track *> mTracks;
    std::vector<RndBitmap *> mSurfaces;
    std::vector<BitmapLoader *> mLoaders;
    // The track scene the panel loaded itself, from its type's track_file.
    RndDir *mOwnDir = nullptr;
};
