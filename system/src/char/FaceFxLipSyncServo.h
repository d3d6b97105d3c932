#pragma once
#include "char/CharBonesMeshes.h"
#include "char/CharClipSet.h"
#include "char/CharPollable.h"
#include "char/CharWeightable.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "platform/facekit/FaceFx.h"
#include "render/Trans.h"
#include "utl/FilePath.h"
#include <string>

class FileLoader;
class IFaceGraphNodeAdder;

// An expression register fading in over its time while the one before it fades out from the
// weight it had reached. Only the last two take part: a third replaces the one fading out.
class FaceFxExpressionFade {
public:
    // From `now` (task seconds); the expression already fading in changes nothing.
    void Start(const OC3Ent::Face::FxName &name, float seconds, float now);
    // The fading-in expression's weight at `now`: 1 once its time is over, and at once for a
    // time of 0; not clamped below before its start.
    float Weight(float now) const;
    const OC3Ent::Face::FxName &Expression() const { return mExpression; }
    const OC3Ent::Face::FxName &LastExpression() const { return mLastExpression; }
    // The fading-out expression's weight at `now`.
    float LastWeight(float now) const { return (1 - Weight(now)) * mLastExpressionWeight; }

private:
    OC3Ent::Face::FxName mExpression;
    float mExpressionStart = 0;
    float mExpressionEnd = 0;
    OC3Ent::Face::FxName mLastExpression;
    float mLastExpressionWeight = 0;
};

// The servo that drives a singer's face from a song's lip-sync animation through the facial
// kit: its bone block holds the face clip set's channels; Sync builds the kit's actor from the
// face graph and that set, UpdateSong plays the song's animation on it, and each poll ticks the
// kit and poses the face from its active poses.
class FaceFxLipSyncServo : public CharWeightable, public CharPollable, public CharBonesMeshes {
    ORV_DECLARE_OBJECT(FaceFxLipSyncServo)
public:
    // A transformable angle fed into a kit register each frame: op 0, 1, 2 its local X, Y or Z
    // angle, any other 0.
    struct RegisterMap {
        explicit RegisterMap(Orv::Object *owner) : trans(owner), op(0) {}
        // The servo decides what a replaced or deleted target means (Replace).
        ObjOwnerPtr<RndTransformable> trans;
        int op;
        OC3Ent::Face::FxName reg;
    };

    FaceFxLipSyncServo();
    virtual ~FaceFxLipSyncServo();

    // Starts loading the song's animation (songs/NAME/NAME.voc under the file root) when the
    // file is there; with none, what was loading or playing stays.
    virtual void SetSong(const char *song, bool fromLoad);
    void SetFaceGraph(const FilePath &path, bool fromLoad);
    // Sets a register of the song's instance now: op add, mul or rep. Without an instance
    // (before a song plays) nothing happens.
    void SetRegister(const char *name, float value, Symbol op);
    // Starts fading an expression register in from the task manager's seconds.
    void DoExpression(const char *name, float seconds);
    const FaceFxExpressionFade &Expression() const { return mExpression; }

    const std::string &Song() const { return mSong; }
    // Whether a song's animation is loading.
    bool Loading() const { return mSongLoader != nullptr; }
    bool FaceGraphLoading() const { return mFaceGraphLoader != nullptr; }
    const FilePath &FaceGraph() const { return mFaceGraph; }
    const FilePath &ClipsPath() const { return mClipsPath; }
    const ObjVector<RegisterMap> &Registers() const { return mRegisters; }
    ObjVector<RegisterMap> &Registers() { return mRegisters; }
    bool Enabled() const { return mEnabled; }
    // The face clip set; with fill, its channels become the servo's (which rebuilds the actor).
    void SetClips(CharClipSet *clips, bool fill);
    CharClipSet *Clips() const { return mClips; }
    // Rebuilds the actor from the face graph and the clip set, then plays the pending song.
    void Sync();
    // Loads the pending song animation into the actor and starts it.
    void UpdateSong();
    // Registers each map's register with the actor (null: the servo's own) with a face-graph
    // node of its name.
    void SetupRegisters(OC3Ent::Face::FxActor *actor, IFaceGraphNodeAdder *adder);
    OC3Ent::Face::FxActor *Actor() const { return mActor; }
    OC3Ent::Face::FxActorInstance *ActorInst() const { return mActorInst; }
    void Poll() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;
    void ReallocateInternal() override;
    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    static const int LIPSYNC_REV = 5;
    // A record's paths must fit this, their terminator included.
    static const int kPathSize = 256;

private:
    // A path of the record under the file root; false (a load error) when it is too long.
    bool ReadPath(BinStream &s, FilePath &path, const char *what);

    ObjVector<RegisterMap> mRegisters;
    FilePath mClipsPath;
    FilePath mFaceGraph;
    FileLoader *mFaceGraphLoader;
    std::string mSong;
    FileLoader *mSongLoader;
    ObjDirPtr<CharClipSet> mClips;
    FaceFxExpressionFade mExpression;
    OC3Ent::Face::FxActor *mActor;
    OC3Ent::Face::FxActorInstance *mActorInst;
    bool mEnabled;
};

BinStream &operator<<(BinStream &s, const FaceFxLipSyncServo::RegisterMap &m);
BinStream &operator>>(BinStream &s, FaceFxLipSyncServo::RegisterMap &m);
// "register" (its name), "trans" and "op", as the servo's "registers" property reaches them.
bool PropSync(FaceFxLipSyncServo::RegisterMap &m, DataNode &val, DataArray *prop, int i, PropOp op);
