#pragma once
#include "char/CharClip.h"
#include "char/CharPollable.h"
#include "char/CharServoBone.h"
#include "obj/ObjRef_p.h"
#include <list>

class DataNode;

// The clip driver: a play list of clips, newest first, blended into its bone servo. This form
// keeps the play list and the servo and blends nothing: a clip played is put at the head with
// its frame at the clip's start (or the frame given).
class CharDriver : public CharPollable {
    ORV_DECLARE_OBJECT(CharDriver)
public:
    class ClipEntry {
    public:
        ClipEntry(Orv::Object *owner, CharClip *clip, float frame) : mClip(owner, clip), mFrame(frame) {}
        CharClip *Clip() const { return mClip; }
        ObjPtr<CharClip> mClip;
        float mFrame;
    };

    CharDriver() : mBones(this) {}
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    // The clip (object, or name in the character's directory) at the head of the play list;
    // start 1e30 starts it at its first frame. Null when there is no such clip.
    ClipEntry *Play(const DataNode &clip, int flags, float start, float delay);
    // The head of the play list; null when nothing plays.
    ClipEntry *FirstPlaying() { return mPlaying.empty() ? nullptr : &mPlaying.front(); }
    CharServoBone *GetServo() const { return mBones; }
    void SetServo(CharServoBone *servo) { mBones = servo; }

private:
    std::list<ClipEntry> mPlaying;
    ObjPtr<CharServoBone> mBones;
};
