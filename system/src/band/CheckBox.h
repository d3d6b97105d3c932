#pragma once
#include "band/BandTypes.h"
#include "ui/UIComponent.h"

class RndMat;
class RndMesh;

// An on/off box: its UI resource's mesh drawn with the "on" or the "off" material. The state is
// the script's business and is neither saved nor copied.
class CheckBox : public UIComponent {
    BAND_DECLARE_OBJECT(CheckBox, "CheckBox")
public:
    static const int CHECKBOX_REV = 0;

    CheckBox();
    virtual ~CheckBox();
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

    void SetCheck(bool on);
    void ToggleCheck() { SetCheck(!mChecked); }
    void SyncMesh();

    bool Checked() const { return mChecked; }
    RndMesh *Mesh() const { return mMesh; }
    RndMat *MatOn() const { return mMatOn; }
    RndMat *MatOff() const { return mMatOff; }

private:
    RndMesh *mMesh;
    RndMat *mMatOff;
    RndMat *mMatOn;
    int mChecked;
};
