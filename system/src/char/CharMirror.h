#pragma once
#include "char/CharBones.h"
#include "char/CharPollable.h"
#include "char/CharWeightable.h"
#include "obj/ObjRef_p.h"
#include <vector>

class CharServoBone;

// Copies channels of one servo onto another through its type's "mappings" (destination,
// source, optional operation: "x" negates a position's x, "xy" and "zw" negate quaternion
// halves, "mirror_x" swaps them), blended in with the weight; unmapped channels stay.
class CharMirror : public CharPollable, public CharWeightable {
    ORV_DECLARE_OBJECT(CharMirror)
public:
    static const int MIRROR_REV = 1;

    struct MirrorOp {
        const void *mSource = nullptr;
        Symbol mOp;
    };

    CharMirror();
    ~CharMirror() override;

    void Poll() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    void SetServo(CharServoBone *servo);
    void SetMirrorServo(CharServoBone *servo);
    // Rebuilds the block of mapped channels and where each is read from.
    void SyncBones();

    CharServoBone *Servo() const { return mServo; }
    CharServoBone *MirrorServo() const { return mMirrorServo; }
    const CharBones &Block() const { return mBones; }
    const std::vector<MirrorOp> &Ops() const { return mOps; }

private:
    // Whether the sources still point into the mirror servo's current sample.
    bool SourcesCurrent() const;

    ObjPtr<CharServoBone> mServo;
    ObjPtr<CharServoBone> mMirrorServo;
    CharBonesAlloc mBones;
    std::vector<MirrorOp> mOps;
    // The mirror servo's sample and layout the sources were taken from.
    const char *mSourceSample;
    int mSourceSize;
    size_t mSourceChannels;
};
