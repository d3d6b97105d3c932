#pragma once
#include "obj/ObjRef_p.h"
#include "ui/UIComponent.h"

class RndAnimatable;

// An invisible component that plays an animation when its panel directory sends an event (such
// as ui_enter), and may hold the panel's transition until the animation has played.
class UITrigger : public UIComponent {
    ORV_DECLARE_OBJECT(UITrigger)
public:
    static const int REV = 0;

    UITrigger();
    virtual ~UITrigger();

    bool Entering() override { return IsBlocking(); }
    bool Exiting() override { return IsBlocking(); }
    void Enter() override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    void Trigger();
    bool IsBlocking() const;
    void RegisterEvent();
    void UnregisterEvent();
    void CheckAnim();

    Symbol Event() const { return mEvent; }
    RndAnimatable *Anim() const { return mAnim.Ptr(); }
    void SetAnim(RndAnimatable *a);
    bool BlockTransition() const { return mBlockTransition; }
    void SetBlockTransition(bool b) { mBlockTransition = b; }
    float EndTime() const { return mEndTime; }

private:
    Symbol mEvent;
    ObjPtr<RndAnimatable> mAnim;
    bool mBlockTransition;
    float mEndTime;
};
