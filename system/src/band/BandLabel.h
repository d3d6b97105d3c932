#pragma once
#include "band/BandTextComp.h"
#include "band/BandTypes.h"
#include "math/Color.h"
#include "ui/UILabel.h"

// The front end's label: the UI label with its text dressed by BandTextComp and drawn in a
// colour of its own.
class BandLabel : public UILabel, public BandTextComp {
    BAND_DECLARE_OBJECT(BandLabel, "BandLabel")
public:
    static const int LABEL_REV = 12;

    BandLabel();
    virtual ~BandLabel() {}
    static void Init();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void DrawShowing(DrawType type) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    void Update() override;
    void SetText() override;

    const Orv::Color &GetColor() const { return mColor; }

private:
    Orv::Color mColor;
};
