#pragma once
#include "obj/ObjectDir.h"
#include "ui/UIComponent.h"
#include "utl/FilePath.h"

class DirLoader;
class RndDir;

// Another scene shown inside a panel at the proxy's place: the type's `file`, or one a script
// names, shared with other proxies of that file or a copy of its own. With `main_trans` only
// that object of the scene follows the proxy.
class UIProxy : public UIComponent {
    ORV_DECLARE_OBJECT(UIProxy)
public:
    static const int REV = 0;

    UIProxy();
    virtual ~UIProxy();
    static void Init();

    void SetProxyDir(const FilePath &file, bool share);
    void UpdateMainTrans();
    void SyncDir();

    void Poll() override;
    void DrawShowing(DrawType type) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void SetTypeDef(DataArray *def) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    RndDir *Dir() const { return mDir; }
    RndTransformable *MainTrans() const { return mMainTrans; }
    bool Pending() const;

private:
    void DropDir();
    // Takes a finished load's directory; with `wait`, waits for it first.
    void FinishLoad(bool wait);

    ObjDirPtr<RndDir> mDir;
    // A copy of its own being read (a shared one waits in mDir).
    DirLoader *mOwnLoader;
    RndTransformable *mMainTrans;
    // A scene that shows this proxy again inside itself draws it once.
    bool mDrawing;
};
