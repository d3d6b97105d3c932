// Writing scene files.
#include "obj/DirLoader.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "obj/SystemConfig.h"
#include "utl/ChunkStream.h"
#include "obj/LoadMgr.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <utility>
#include <vector>

namespace {

const unsigned char kDead[4] = {0xAD, 0xDE, 0xAD, 0xDE};

// Scene images written inside another one (inline proxies) are part of one of its records:
// only the outermost image may close chunks, so no record spans two.
int gSaveDepth = 0;

class SaveDepth {
public:
    SaveDepth() { gSaveDepth++; }
    ~SaveDepth() { gSaveDepth--; }
};

void WriteSeparator(BinStream &s) {
    s.Write(kDead, sizeof(kDead));
    if (gSaveDepth == 1) MarkChunk(s);
}

// The configuration's class order for saved objects, or null.
DataArray *DirSort() {
    DataArray *root = SystemConfig();
    DataArray *system = root ? root->FindArray(Symbol("system"), false) : nullptr;
    return system ? system->FindArray(Symbol("dir_sort"), false) : nullptr;
}

// The directory's objects, itself left out: the classes of dir_sort first, in its order, then
// the rest; within each, in the order they were named in. Not the name table's order: a loaded
// table's layout hangs on its size and on which names collided first, so the same scene would
// list its objects in another order each time it was loaded and saved again.
std::vector<Orv::Object *> SaveOrder(ObjectDir *dir) {
    DataArray *order = DirSort();
    int last = order ? order->Size() : 1;
    std::vector<std::pair<int, Orv::Object *>> ranked;
    Orv::Object *dirObj = dir;
    ObjectDir::NameHash &table = dir->HashTable();
    for (ObjectDir::Entry *e = table.FirstFrom(table.Entries()); e; e = table.FirstFrom(e + 1)) {
        if (!e->obj || e->obj == dirObj) continue;
        int rank = last;
        for (int i = 1; i < last && rank == last; i++) {
            if (order->Type(i) == kDataSymbol && order->Sym(i) == e->obj->ClassName()) rank = i;
        }
        ranked.emplace_back(rank, e->obj);
    }
    std::sort(ranked.begin(), ranked.end(),
              [](const std::pair<int, Orv::Object *> &a, const std::pair<int, Orv::Object *> &b) {
                  if (a.first != b.first) return a.first < b.first;
                  return a.second->NamedOrder() < b.second->NamedOrder();
              });
    std::vector<Orv::Object *> objs;
    for (const auto &r : ranked) objs.push_back(r.second);
    return objs;
}

}

void DirLoader::SaveObjects(BinStream &s, ObjectDir *dir) {
    SaveDepth depth;
    const char *oldName = dir->Name();
    ObjectDir *oldDir = dir->Dir();
    bool renamed = oldDir != dir;
    if (renamed) dir->SetName(oldName, dir);

    int tableSize = dir->HashTable().NumEntries() * 2;
    int stringBytes = dir->Strings().UsedSize();
    dir->PreSave();
    s << kRev << dir->ClassName() << dir->Name() << tableSize << stringBytes;

    std::vector<Orv::Object *> objs = SaveOrder(dir);

    s << (int)objs.size();
    for (Orv::Object *obj : objs) s << obj->ClassName() << obj->Name();
    dir->Save(s);
    WriteSeparator(s);
    for (Orv::Object *obj : objs) {
        obj->Save(s);
        WriteSeparator(s);
    }
    dir->PostSave();
    if (renamed) dir->SetName(oldName, oldDir);
}

bool DirLoader::SaveObjects(const char *path, ObjectDir *dir) {
    String target = path ? path : "";
    if (TheLoadMgr.CacheMode()) {
        target = CachedPath(target.c_str());
        FileMkDir(FileGetPath(target.c_str()));
    }
    bool ok;
    {
        SafeFile *file = NewSafeFile(target.c_str());
        ChunkStream cs(file, target.c_str(), ChunkStream::kWrite, 0x20000, true, true);
        if (cs.Fail()) {
            DebugNotify(MakeString("Could not open file: %s", target.c_str()));
            return false;
        }
        FilePathRootScope root(FileMakePath(FileRoot(), FileGetPath(target.c_str())));
        SaveObjects(cs, dir);
        ok = cs.Close() && file->Commit();
    }
    if (ok) return true;
    DebugNotify(MakeString("Could not save %s", target.c_str()));
    return false;
}
