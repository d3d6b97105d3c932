#pragma once
#include "band/BandTypes.h"
#include "math/Color.h"
#include "ui/UIComponent.h"
#include "utl/Str.h"

class RndMesh;
class RndText;

// A short name typed with the pad: up and down cycle a candidate character through the type's
// set, select appends it, back deletes the last one and start finishes. The candidate flashes
// after the entered text between two arrows; all four are copied from the class's resource.
class BandTextEntry : public UIComponent {
    BAND_DECLARE_OBJECT(BandTextEntry, "BandTextEntry")
public:
    static const int TEXTENTRY_REV = 3;

    BandTextEntry();
    virtual ~BandTextEntry();
    static void Init();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void Poll() override;
    void DrawShowing(DrawType type) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    void Update() override { UpdateObjects(); }

    // The entered text tidied: no leading, trailing or doubled spaces.
    const char *Text();
    void SetText(const char *text);
    bool UserCanScroll() const;
    void UpdateObjects();
    void UpdateEntry();
    void UpdateEntryPosition(float oldWidth);
    void PositionArrows();
    void ScaleDynamicText(bool fromCurrent);
    static void MoveHorizontal(RndTransformable *xfm, float dx);
    void UpdateEnteredText(bool add);
    void ResumeInput();
    void ResetCharIndex() { mCharIndex = 0; }
    DataNode OnButtonDown(int button);

    int CharIndex() const { return mCharIndex; }
    bool Done() const { return mDone; }
    bool FlashOn() const { return mFlashOn; }
    RndText *EntryText() const { return mEntryText; }
    RndText *DynamicText() const { return mDynamicText; }
    RndMesh *BackArrow() const { return mBackArrow; }
    RndMesh *NextArrow() const { return mNextArrow; }
    const String &CharSet() const { return mCharSet; }
    int CharMaxWidth() const { return mCharMaxWidth; }
    float TextScale() const { return mTextScale; }
    float FlashTime() const { return mFlashTime; }
    float ArrowOffset() const { return mArrowOffset; }
    const Orv::Color &EnteredColor() const { return mEnteredColor; }
    const Orv::Color &DynamicColor() const { return mDynamicColor; }

private:
    int EntryLength() const;

    int mCharIndex;
    float mNextFlashTime;
    RndText *mEntryText;
    RndText *mDynamicText;
    String mTextBuffer;
    bool mFlashOn;
    int mCharMaxWidth;
    String mCharSet;
    bool mDone;
    RndMesh *mBackArrow;
    RndMesh *mNextArrow;
    float mTextScale;
    float mFlashTime;
    float mArrowOffset;
    Orv::Color mEnteredColor;
    Orv::Color mDynamicColor;
    // The record's revision, from its pre-load to its post-load.
    int mLoadRev;
};
