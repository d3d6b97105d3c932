#pragma once
#include "char/FaceFxLipSyncServo.h"
#include "platform/facekit/FaceFx.h"
#include "utl/Symbol.h"

class CharBones;
class CharBonesMeshes;
class CharClipSet;
class DataArray;

// Takes the face-graph nodes a setup makes instead of the actor's face graph (other hosts of
// the bridge; the lip-sync servo passes none).
class IFaceGraphNodeAdder {
public:
    virtual ~IFaceGraphNodeAdder() {}
    virtual void AddNode(OC3Ent::Face::FxFaceGraphNode *node) = 0;
};

// The bridge between a character's clip sets and the facial kit: the kit's reference skeleton
// and viseme poses from a clip set, registers from transformable angles, and the kit's active
// poses back into a bone block. A kit bone is a bone name (a channel name up to its first dot)
// with at most two channels, packed into its client index: the first channel's index in the low
// 16 bits, the second's (or 0xFFFF for none) in the high.
class FaceFxUtils {
public:
    static void SetupMasterBoneList(OC3Ent::Face::FxActor *actor, CharClipSet *clips);
    static void SetupFaceGraphPoses(OC3Ent::Face::FxActor *actor, CharClipSet *clips, DataArray *visemes,
                                    IFaceGraphNodeAdder *adder);
    // The channel's current value into the kit bone; false (and nothing set) for a channel
    // the kit bone cannot hold (scale, delta rotations, unknown).
    static bool SetFxBone(OC3Ent::Face::FxBone &bone, const CharBones &block, Symbol channel);
    // A kit bone's delta into one channel value; false for a channel of no such kind.
    static bool SetChannelFromFxBone(Symbol channel, void *value, const OC3Ent::Face::FxBone &delta);
    // Each map's register set to its transformable's local angle (op 0, 1, 2: X, Y, Z; else 0);
    // maps without a transformable are skipped.
    static void SetRegisters(const ObjVector<FaceFxLipSyncServo::RegisterMap> &maps,
                             OC3Ent::Face::FxActorInstance *inst);
    // The block's channels from the kit's active poses: the viseme clip's frames weighted onto
    // the neutral pose, what weight is left going to the identity.
    static void SetBones(const OC3Ent::Face::FxMasterBoneList &bones, CharClipSet *clips, CharBonesMeshes &block);

    // Non-zero turns the lip-sync servo off (for hosts other than the game).
    static int sInFaceFxStudio;
};
