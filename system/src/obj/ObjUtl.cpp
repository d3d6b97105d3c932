// Replacing, cloning, merging and naming objects.
#include "obj/ObjUtl.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <cctype>
#include <climits>
#include <cstdio>

bool MoveReferences(Orv::Object *from, Orv::Object *to) {
    // Each referrer must let go of `from` in its Replace; one that does not would keep this
    // loop running for ever, so the loop watches for progress.
    size_t limit = from->Refs().size() * 4 + 1024;
    // The front entry is fetched afresh on each pass, because a Replace may take entries out of
    // the list or add some, which would upset an iterator.
    for (size_t step = 0; !from->Refs().empty(); step++) {
        ObjRef *ref = from->Refs().front();
        size_t before = from->Refs().size();
        ref->Replace(from, to);
        // The same referrer still in front of a list that is no shorter means no progress. With 3
        // referrers the step limit is 3 * 4 + 1024 = 1036, which also ends a loop where referrers
        // keep taking turns at the front.
        bool stuck = !from->Refs().empty() && from->Refs().front() == ref && from->Refs().size() >= before;
        if (stuck || step >= limit) {
            Orv::Object *owner = ref->RefOwner();
            DebugFail(MakeString("Replacing %s: a reference held by %s does not let go of it",
                                     PathName(from), owner ? PathName(owner) : "nobody"));
            return false;
        }
    }
    return true;
}

void ReplaceObject(Orv::Object *from, Orv::Object *to) {
    if (!ORV_CHECK(from && to) || from == to) return;
    String name = from->Name();
    ObjectDir *dir = from->Dir();
    // `from` gives up its entry first, so that `to` can take the same name in the same directory.
    // An unnamed `from` leaves `to` unnamed and in no directory.
    from->SetName(nullptr, nullptr);
    to->SetName(name.c_str(), dir);
    to->Copy(from, Orv::kCopyFull);
    // A referrer left pointing at `from` would outlive it: keep `from` rather than delete it.
    if (!MoveReferences(from, to)) return;
    delete from;
}

Orv::Object *CloneObject(Orv::Object *from, bool instance) {
    if (!ORV_CHECK(from)) return nullptr;
    Orv::Object *obj = Orv::Object::NewObject(from->ClassName());
    if (!obj) return nullptr;
    obj->Copy(from, instance ? Orv::kCopyInstance : Orv::kCopyFull);
    ObjectDir *dir = dynamic_cast<ObjectDir *>(obj);
    const ObjectDir *fromDir = dynamic_cast<const ObjectDir *>(from);
    if (dir && fromDir) dir->SetProxyFile(fromDir->ProxyFile(), false);
    return obj;
}

void MergeObjects(Orv::Object *from, ObjectDir *fromDir, Orv::Object *to, ObjectDir *toDir, MergeFilter &filter) {
    // References move before the filter is asked, so they end up at `to` even when the answer is
    // kMergeIgnore.
    if (to && to != from && !MoveReferences(from, to)) return;
    // An object of another directory, such as a subdirectory walked by MergeDirs, has its
    // references moved but is neither copied nor renamed.
    if (from->Dir() != fromDir) return;
    int action = filter.Filter(from, to);
    if (to) {
        if (action == kMergeInto) {
            to->Copy(from, Orv::kCopyMerge);
        } else if (action == kMergeReplace) {
            to->Copy(from, Orv::kCopyFull);
        }
    } else if (action != kMergeIgnore) {
        // With no counterpart to copy into, the object itself moves to toDir, for kMergeInto and
        // kMergeReplace alike.
        from->SetName(from->Name(), toDir);
    }
}

void MergeDirs(ObjectDir *fromDir, ObjectDir *toDir, MergeFilter &filter) {
    if (!ORV_CHECK(fromDir && toDir)) return;
    MergeObjects(fromDir, fromDir, toDir, toDir, filter);
    Orv::Object *self = fromDir;
    for (int d = 0;; d++) {
        int which = d;
        ObjectDir *dir = fromDir->NextSubDir(which);
        if (!dir) break;
        // By slot: a move out of the directory only clears its entry.
        ObjectDir::NameHash &table = dir->HashTable();
        for (int i = 0; i < table.Size(); i++) {
            ObjectDir::Entry &entry = table.Entries()[i];
            if (!entry.name || !entry.obj || entry.obj == self) continue;
            Orv::Object *obj = entry.obj;
            MergeObjects(obj, fromDir, toDir->FindObject(obj->Name(), false), toDir, filter);
        }
    }
}

const char *NextName(const char *name, ObjectDir *dir) {
    if (!dir->FindObject(name, false)) return name;
    String base = FileGetBase(name);
    String ext = FileGetExt(name);
    // For "lamp07.mesh" the base is "lamp07", digits stops at 4, the stem is "lamp" and the number
    // 7, so the first candidate is "lamp8.mesh": leading zeros are not kept. A name without digits
    // counts from 1.
    int digits = (int)base.length();
    while (digits > 0 && isdigit((unsigned char)base[digits - 1])) digits--;
    long long number = 0;
    for (int i = digits; i < (int)base.length(); i++) {
        number = number * 10 + (base[i] - '0');
        // Held well inside the range: the count only has to be free, not exact, that far out.
        if (number > INT_MAX) number = INT_MAX;
    }
    String stem = base.substr(0, digits);
    // Counted in long long, since a number held at INT_MAX starts here at 2147483648, which an int
    // cannot hold.
    for (long long n = number + 1;; n++) {
        char count[24];
        snprintf(count, sizeof(count), "%lld", n);
        const char *candidate = ext.empty() ? MakeString("%s%s", stem.c_str(), count)
                                            : MakeString("%s%s.%s", stem.c_str(), count, ext.c_str());
        if (!dir->FindObject(candidate, false)) return candidate;
    }
}
