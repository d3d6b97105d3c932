#pragma once
#include "char/CharActive.h"
#include "char/CharPollable.h"
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "render/Trans.h"

// Eases a bone (a hand) onto the spots a song's MIDI parser names, each reached by its event's
// end beat, then holds it there until the next. Switched off, it ignores the parser but keeps
// holding its spot.
class CharIKMidi : public CharActive, public CharPollable {
    ORV_DECLARE_OBJECT(CharIKMidi)
public:
    static const int IK_MIDI_REV = 4;

    CharIKMidi();
    ~CharIKMidi() override;

    void Enter() override;
    void Poll() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    // Starts a move onto `spot` over `duration` beats; 0 or less jumps at the next poll.
    void NewSpot(RndTransformable *spot, float duration);
    DataNode OnMidiParser(DataArray *msg);

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    RndTransformable *Bone() const { return mBone; }
    void SetBone(RndTransformable *b) { mBone = b; }
    RndTransformable *Spot() const { return mSpot; }
    float Frac() const { return mFrac; }
    float Rate() const { return mRate; }
    const Transform &Start() const { return mStart; }

private:
    // The beat and beat step the character stored for this frame; 0 off a character.
    float CharBeat() const;
    float CharDeltaBeat() const;
    RndTransformable *SpotOf(const DataNode &v) const;

    ObjPtr<RndTransformable> mBone;
    ObjPtr<RndTransformable> mSpot;
    // Relative to the spot's transform parent, so the start follows it.
    Transform mStart;
    Transform mLast;
    float mFrac;
    float mRate;
};

#ifdef ORV_DEBUG
// Draws the component's state in white above height y, then has the parsers that feed it draw
// their coming events; returns the top of what it drew.
float DisplayIKMidi(CharIKMidi *ik, float y);
#endif
