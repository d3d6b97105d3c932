#pragma once
#include "char/CharBone.h"
#include "char/CharClip.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjectDir.h"
#include <list>
#include <vector>

class CharBones;
class TextStream;

// The clips, clip groups and bones of one kind of character, in one scene file shared by every
// character that plays them. It gives new clips its default blend and play flags, rotates
// pattern requests through the matching clips least recently used first, and deletes clips a
// song does not need.
class CharClipSet : public ObjectDir {
    ORV_DECLARE_OBJECT(CharClipSet)
public:
    static const int CLIP_SET_REV = 14;

    // Settings of the off-line clip tools: stored and edited only.
    struct Recenter {
        explicit Recenter(Orv::Object *owner) : mTargets(owner), mAverage(owner), mSlide(false) {}
        ObjPtrList<CharBone> mTargets;
        ObjPtrList<CharBone> mAverage;
        bool mSlide;
        // Names from older records, resolved at the next SyncObjects.
        std::list<Symbol> mTargetNames;
        std::list<Symbol> mAverageNames;
    };

    CharClipSet();
    ~CharClipSet() override;

    // ObjectDir
    void SyncObjects() override;
    void AddedObject(Orv::Object *obj) override;
    void RemovingObject(Orv::Object *obj) override;
    void PreSave() override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    void SetDefaults(CharClip *clip);
    // Drops the clip from the clip vector and the order.
    void RemoveClip(CharClip *clip);
    // The least recently used clip matching the pattern, now the most recently used.
    CharClip *FindClip(const DataNode &pattern);
    // The clip's place in the name-sorted clips; -1 when the set has no such clip.
    int Index(CharClip *clip) const;
    // Deletes the clips in the domain (or, inverted, outside it) but the locked ones and
    // `remaining` more; a clip is in the domain when it has a bit of `any` or none of `all`.
    void DeleteDomainAny(int any, int all, bool invert, int remaining);
    void RandomizeGroups();
    void SetLRU();
    void SetDefaultBlend(int v);
    void SetDefaultLoop(int v);
    void SetBeatAlignMode(int v);
    void DirtyType();
    int TypeVersion();
    void StuffBones(std::list<Symbol> &bones);
    void StuffBones(CharBones &bones);
    // Brings a character file's bones into the set as CharBones.
    void MergeCharacter(const FilePath &path);
    void RegenerateTransitions(TextStream *out, bool all);
    void NotifyMissingNodes();

    const std::vector<CharClip *> &Clips() const { return mClips; }
    const std::list<CharClip *> &Lru() const { return mLru; }
    bool MoveSelf() const { return mMoveSelf; }
    void SetMoveSelf(bool b) { mMoveSelf = b; }
    float DefaultBlendWidth() const { return mDefaultBlendWidth; }
    void SetDefaultBlendWidth(float w) { mDefaultBlendWidth = w; }
    int DefaultPlayFlags() const { return mDefaultPlayFlags; }
    std::list<Symbol> &PendingBones() { return mBones; }
    Recenter &GetRecenter() { return mRecenter; }
    Symbol SavedType() const { return mSavedType; }
    int SavedVersion() const { return mSavedVersion; }

private:
    void SetUpBones();
    void ResolveRecenter(ObjPtrList<CharBone> &list, std::list<Symbol> &names);
    void SortClips();

    bool mMoveSelf;
    std::vector<CharClip *> mClips;
    std::list<CharClip *> mLru;
    float mDefaultBlendWidth;
    int mDefaultPlayFlags;
    Recenter mRecenter;
    Symbol mSavedType;
    int mSavedVersion;
    std::list<Symbol> mBones;
};

namespace CharClipUtl {
// Reports the quaternion channels whose clips turn them about one axis only.
void AnalyzeDof(CharClipSet *set);
}
