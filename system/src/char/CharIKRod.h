#pragma once
#include "char/CharPollable.h"
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "render/Trans.h"

// Carries a rigid object (a guitar between the hands) along a frame spanned by two bones: each
// frame dest is placed at the offset it had from that frame when the rod was last synchronised.
class CharIKRod : public CharPollable {
    ORV_DECLARE_OBJECT(CharIKRod)
public:
    static const int IKROD_REV = 2;

    CharIKRod();
    ~CharIKRod() override {}

    void Poll() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    // The rod frame from the two ends; false when a reference is missing or the frame has no
    // side to build on.
    bool ComputeRod(Transform &x);
    // Captures dest's offset from the current rod frame.
    void SyncBones();

    const Transform &Offset() const { return mOffset; }

private:
    ObjPtr<RndTransformable> mLeftEnd;
    ObjPtr<RndTransformable> mRightEnd;
    float mDestPos;
    ObjPtr<RndTransformable> mSideAxis;
    bool mVertical;
    ObjPtr<RndTransformable> mDest;
    Transform mOffset;
};
