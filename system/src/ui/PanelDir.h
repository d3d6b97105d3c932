#pragma once
#include "obj/ObjRef_p.h"
#include "obj/ObjectDir.h"
#include "render/Cam.h"
#include "render/Draw.h"
#include <vector>

class RndCam;
class UIComponent;

// The scene directory a panel loads: it draws through its own camera (or the UI camera) under
// its environment (or the UI one), sends its objects the transition triggers when the panel
// enters and exits, and keeps the focus among its components. Its record after the directory's
// own: the camera and the test event, for a directory that is the root of its file.
class PanelDir : public ObjectDir, public RndDrawable {
    ORV_DECLARE_OBJECT(PanelDir)
public:
    static const int REV = 2;

    PanelDir();
    virtual ~PanelDir();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override { ObjectDir::Load(s); }
    ObjectDir *DataDir() override { return this; }
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void SyncObjects() override;
    void DrawShowing(DrawType type) override;

    virtual void Enter();
    virtual void Exit();
    virtual void Poll();
    virtual bool Entering();
    virtual bool Exiting();

    UIComponent *FocusComponent() const { return mFocusComponent; }
    void SetFocusComponent(UIComponent *c);
    RndCam *Cam() const { return mCam.Ptr(); }
    void SetCam(RndCam *cam) { mCam = cam; }
    Symbol TestEvent() const { return mTestEvent; }
    bool OwnDir() const { return Dir() == static_cast<const ObjectDir *>(this); }
    const std::vector<UIComponent *> &Components() const { return mComponents; }

private:
    // The trigger pair: `both`, then the forward or back one by the UI's went-back flag.
    void SendTriggers(Symbol both, Symbol forward, Symbol back);

    UIComponent *mFocusComponent;
    ObjPtr<RndCam> mCam;
    std::vector<UIComponent *> mComponents;
    Symbol mTestEvent;
};
