#pragma once
#include "obj/ObjRef_p.h"
#include "render/Anim.h"

// Drives another animatable through a frame mapping: its frame, scaled and offset, lands in a
// range of the target's frames, clamped to it, wrapped over it or bounced within it. A period
// fits the whole range into that many units of the filter's own clock.
class RndAnimFilter : public RndAnimatable {
    ORV_CLASSNAME(AnimFilter)
    ORV_SETTYPE(AnimFilter)
    ORV_NEWOBJECT(RndAnimFilter)
public:
    enum Type { kRange = 0, kLoop = 1, kPingPong = 2 };
    static const int ANIMFILTER_REV = 1;

    RndAnimFilter();
    virtual ~RndAnimFilter() {}

    bool Loop() override { return mType > kRange; }
    void SetFrame(float frame, float blend) override;
    float StartFrame() override;
    float EndFrame() override;
    Orv::Object *AnimTarget() override { return mAnim ? static_cast<Orv::Object *>(mAnim.Ptr()) : nullptr; }
    void ListAnimChildren(std::list<RndAnimatable *> &children) override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // Takes over the target's rate and whole range. A target that leads back to the filter is
    // refused with a notice; false then.
    bool SetAnim(RndAnimatable *anim);
    float Scale();
    float FrameOffset();

    RndAnimatable *Anim() const { return mAnim; }
    float Period() const { return mPeriod; }
    float Start() const { return mStart; }
    float End() const { return mEnd; }
    float ScaleValue() const { return mScale; }
    float Offset() const { return mOffset; }
    int FilterType() const { return mType; }

protected:
    DataNode OnSafeAnims(DataArray *msg);
    // Points at the target without the checks and the range SetAnim takes; false when refused.
    bool SetTarget(RndAnimatable *anim);

    ObjPtr<RndAnimatable> mAnim;
    float mPeriod;
    float mStart;
    float mEnd;
    float mScale;
    float mOffset;
    int mType;
};
