#pragma once

class ObjectDir;
namespace Orv {
class Object;
}

// What merging does with one object of the source directory.
enum MergeAction {
    kMergeInto = 0,    // the same-named target copies it with kCopyMerge
    kMergeReplace = 1, // the same-named target copies it with kCopyFull
    kMergeIgnore = 2,  // nothing
};

// Decides, per object, what merging directories does.
class MergeFilter {
public:
    virtual ~MergeFilter() {}
    virtual int Filter(Orv::Object *from, Orv::Object *to) = 0;
};

// Puts `to` in place of `from`: its name, its directory, a full copy of it and every reference
// to it; then deletes `from`.
void ReplaceObject(Orv::Object *from, Orv::Object *to);
// Points every reference to `from` at `to`. False (after a failure report) when a referrer does
// not let go.
bool MoveReferences(Orv::Object *from, Orv::Object *to);
// A new unnamed object of the same class, copied from `from`.
Orv::Object *CloneObject(Orv::Object *from, bool instance);
void MergeObjects(Orv::Object *from, ObjectDir *fromDir, Orv::Object *to, ObjectDir *toDir, MergeFilter &filter);
void MergeDirs(ObjectDir *fromDir, ObjectDir *toDir, MergeFilter &filter);
// `name` when the directory holds no object of it, else the first free numbered variant
// (a temporary text).
const char *NextName(const char *name, ObjectDir *dir);
