#pragma once
#include "obj/ObjRef_p.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include <vector>

class RndCam;
class UIComponent;

// The scene directory a panel loads: it draws through its own camera (or the UI camera) under
// its environment (or the UI one), sends its objects the transition triggers when the panel
// enters and exits, and keeps the focus among its components, moved by the direction buttons
// along the components' links. Its record after the renderer directory's: the camera and the
// test event, for a directory that is the root of its file.
class PanelDir : public RndDir {
    ORV_DECLARE_OBJECT(PanelDir)
public:
    static const int REV = 2;

    PanelDir();
    virtual ~PanelDir();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void SyncObjects() override;
    void RemovingObject(Orv::Object *obj) override;
    void DrawShowing(DrawType type) override;
    void Enter() override;
    void Exit() override;

    virtual bool Entering();
    virtual bool Exiting();

    UIComponent *FocusComponent() const { return mFocusComponent; }
    // Tells the UI first (unless quiet), then moves the states. Callers compare.
    void SetFocusComponent(UIComponent *c);
    void EnableComponent(UIComponent *c);
    void DisableComponent(UIComponent *c, int dir);
    bool PanelNav(int button);
    UIComponent *ComponentNav(UIComponent *from, int button) const;

    RndCam *Cam() const { return mCam.Ptr(); }
    void SetCam(RndCam *cam) { mCam = cam; }
    Symbol TestEvent() const { return mTestEvent; }
    const std::vector<UIComponent *> &Components() const { return mComponents; }

private:
    // The trigger pair: `both`, then the forward or back one by the UI's went-back flag.
    void SendTriggers(Symbol both, Symbol forward, Symbol back);

    UIComponent *mFocusComponent;
    ObjPtr<RndCam> mCam;
    std::vector<UIComponent *> mComponents;
    // The same components as objects, taken while they are whole: one being deleted can no
    // longer be converted to its object part for comparing.
    std::vector<Orv::Object *> mComponentObjs;
    Symbol mTestEvent;

    // Off while SyncObjects gives the first focus: that one is not announced.
    static bool sFocusMsgs;
};
