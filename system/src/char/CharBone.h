#pragma once
#include "char/CharBones.h"
#include "render/Trans.h"
#include <list>

// One bone of a clip set's skeleton: its rest transform, and which channels the set's clips
// carry for it (a position, a scale, one rotation and one delta rotation, each optional).
class CharBone : public RndTransformable {
    ORV_DECLARE_OBJECT(CharBone)
public:
    static const int CHAR_BONE_REV = 2;

    CharBone();
    ~CharBone() override {}

    // The bone's channel name for a type; empty for a type that names no channel.
    Symbol ChannelName(CharBones::Type t) const;
    // Appends the bone's channels: position, scale, rotation, delta rotation.
    void StuffBones(std::list<Symbol> &bones) const;

    bool Position() const { return mPosition; }
    bool Scale() const { return mScale; }
    int Rotation() const { return mRotation; }
    int DeltaRotation() const { return mDeltaRotation; }
    void SetPosition(bool b) { mPosition = b; }
    void SetScale(bool b) { mScale = b; }
    void SetRotation(int t) { mRotation = t; }
    void SetDeltaRotation(int t) { mDeltaRotation = t; }

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

private:
    // Whether a stored type names a channel in its own range: a rotation or a delta rotation.
    static bool IsRotation(int t) { return t == CharBones::TYPE_QUAT || (t >= CharBones::TYPE_ROTX && t <= CharBones::TYPE_ROTZ); }
    static bool IsDeltaRotation(int t) { return t >= CharBones::TYPE_DROTX && t <= CharBones::TYPE_DROTZ; }

    bool mPosition;
    bool mScale;
    int mRotation;
    int mDeltaRotation;
};
