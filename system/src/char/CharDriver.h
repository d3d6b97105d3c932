#pragma once
#include "char/CharClipSet.h"
#include "char/CharPollable.h"
#include "char/CharServoBone.h"
#include "char/CharWeightable.h"
#include "obj/Data.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjectDir.h"
#include <list>

class CharClip;
class CharClipDriver;
class CharClipGroup;

// Plays the clips of one clip set on a character: a newest-first list of entries, queued by
// clip, pattern or group, evaluated once a frame and blended into the bone servo's channels,
// scaled by the driver's weight. Clips run on song beats unless they ask for seconds.
class CharDriver : public CharWeightable, public CharPollable {
    ORV_DECLARE_OBJECT(CharDriver)
public:
    static const int DRIVER_REV = 3;

    CharDriver();
    ~CharDriver() override;

    // CharPollable
    void Poll() override;
    void Enter() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    // Orv::Object
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    // A start of 1e30 lets the playing clip's transition nodes choose where and when.
    CharClipDriver *Play(CharClip *clip, int flags, float start, float delay);
    CharClipDriver *Play(const DataNode &pattern, int flags, float start, float delay);
    CharClipDriver *PlayGroup(CharClipGroup *group, int flags, float start, float delay);
    CharClipDriver *PlayGroup(const char *group, int flags, float start, float delay);
    // The first clip in least recently used order matching the pattern that, when it has a
    // flag of longMask, still fits in the time left.
    CharClipDriver *PlayIfSafe(const DataNode &pattern, int flags, int longMask, float time);
    CharClip *FindClip(const DataNode &pattern, bool fail);

    bool Starved() const;
    void SetStarved(Symbol handler) { mStarved = handler; }
    void DeleteUnplaying();
    void SetBeatScale(float scale, bool);
    float BeatScale() const { return mBeatScale; }
    void Offset(float a, float b);
    float EvaluateFlags(int mask) const;

    CharClipDriver *First() const { return mFirst; }
    CharClipDriver *Last() const;
    CharClipDriver *Before(CharClipDriver *entry) const;
    CharClipDriver *FirstPlaying() const;
    CharClipDriver *MostPlaying() const;
    CharClip *FirstClip() const;
    CharClip *LastClip() const;
    CharClip *FirstPlayingClip() const;

    // Takes the source's entries, last request, realign and beat scale; nothing from a driver
    // of another clip set, or from an object that is not a driver.
    void Transfer(const Orv::Object *source);
    void SetClips(CharClipSet *set);
    CharClipSet *Clips() const { return mClips; }
    void SetBones(CharServoBone *servo);
    CharServoBone *GetServo() const { return mBones; }
    void SyncBones();
    bool Realign() const { return mRealign; }
    void SetRealign(bool b) { mRealign = b; }
    const DataNode &LastRequest() const { return mLastNode; }
    float LastBeat() const { return mLastBeat; }

    // Destroys every entry of this driver that plays the clip, before the clip goes.
    void ClipGone(CharClip *clip);
    // Every driver's entries on a clip about to be deleted.
    static void ClipGoneEverywhere(CharClip *clip);

protected:
    CharClipDriver *Push(CharClip *clip, int flags, float start, float delay);
    void DestroyEntries();
    // The clips path of a record; loaded (or shared) at once.
    void LoadClips(BinStream &s);

    ObjPtr<CharServoBone> mBones;
    ObjDirPtr<CharClipSet> mClips;
    CharClipDriver *mFirst;
    Symbol mStarved;
    DataNode mLastNode;
    float mLastBeat;
    bool mRealign;
    float mBeatScale;

private:
    // Every driver, so that a clip deleted under one can take its entries with it.
    CharDriver *mPrevDriver;
    CharDriver *mNextDriver;
    static CharDriver *sDrivers;
};
