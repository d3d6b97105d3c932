#pragma once
#include "band/BandTypes.h"
#include "ui/UISlider.h"

class RndText;

// The front end's slider: the UI's stepped slider with a caption drawn in its state's font and
// its directory's state colour, and a selecting mode: the select button switches it in, then up
// and down change the step; every step the pad makes is announced as "slider_start_msg".
class BandSlider : public UISlider {
    BAND_DECLARE_OBJECT(BandSlider, "BandSlider")
public:
    static const int SLIDER_REV = 2;

    BandSlider();
    virtual ~BandSlider();
    static void Init();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void DrawShowing(DrawType type) override;
    Symbol StateSym() const override;
    void Update() override;
    void SetCurrent(int step) override;

    void SetText(Symbol token);
    DataNode OnMsg(const ButtonDownMsg &msg);

    RndText *Text() const { return mText; }
    Symbol TextToken() const { return mTextToken; }
    bool Selecting() const { return mSelecting; }

private:
    Symbol mTextToken;
    RndText *mText;
    int mSelecting;
    int mSettingCurrent;
};
