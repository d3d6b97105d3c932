#pragma once
#include "char/CharClip.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"

// A named list of a clip set's clips, drawn from one at a time. The order is kept least
// recently used first after mWhich, the clip drawn last: drawing walks it cyclically, and a clip
// found by flags moves to just after the previous one drawn.
class CharClipGroup : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(CharClipGroup)
public:
    static const int CLIP_GROUP_REV = 1;

    CharClipGroup();
    ~CharClipGroup() override {}

    // The next clip in the order; null when empty.
    CharClip *GetClip();
    // The least recently used clip with every bit of mask set, marked used.
    CharClip *FindClip(int mask);
    CharClip *FindClip(const char *name);
    void MakeLru(int index);
    void Randomize();
    void SetFlags(int mask);
    // Keeps `remaining` of the group's clips, locked ones first; deletes the others.
    void DeleteRemaining(int remaining);
    void AddClip(CharClip *clip);
    bool HasClip(CharClip *clip) const;

    int NumClips() const { return (int)mClips.size(); }
    CharClip *Clip(int i) const { return mClips[i].Ptr(); }
    int Which() const { return mWhich; }
    void SetWhich(int w) { mWhich = w; }

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    // Registers the group with the clips' group test.
    static void Init();

private:
    // mWhich within the list: the record and deletions may leave it past the end.
    int Current() const;
    void RemoveEmpty();

    ObjVector<ObjOwnerPtr<CharClip>> mClips;
    int mWhich;
};

// Asks the directory it is loaded into to filter its clips.
class CharClipFilter : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(CharClipFilter)
public:
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
};
