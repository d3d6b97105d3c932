/*
 * Merges the configured language files into one sorted table and looks tokens up in it. Init
 * checks every entry of every file before it builds anything, since the lookup relies on their
 * shape. The table is published only when complete, and Terminate gives it up.
 */
#include "obj/Locale.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "obj/SystemConfig.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <vector>

Locale TheLocale;

namespace {

// A table entry is (token text ...): the sorted lookup reads node 0 of every entry.
bool EntryOk(const DataNode &n) {
    if (n.Type() != kDataArray) return false;
    DataArray *a = (DataArray *)n.Value();
    return a->Size() >= 2 && a->Type(0) == kDataSymbol;
}

}

Locale::~Locale() {
    // The table's memory belongs to allocators that may be gone at program end.
    mTable = nullptr;
}

void Locale::Init() {
    ORV_ASSERT(!mTable);
    if (mTable) Terminate();
    DataArray *config = SystemConfig(Symbol("locale"));
    if (!config) return;
    // Node 0 is not a file: an array of 3 nodes lists 2 files, at nodes 1 and 2.
    int numFiles = config->Size() - 1;
    std::vector<DataArray *> files;
    // Releases the files read so far on each way out, early returns included. It holds the vector
    // by reference, so files added later are covered too.
    struct Release {
        std::vector<DataArray *> &files;
        ~Release() {
            for (DataArray *a : files) a->Release();
        }
    } release = {files};
    String dir = FileGetPath(config->File().Str());
    int total = 0;
    for (int i = 1; i <= numFiles; i++) {
        String path = FileMakePath(dir.c_str(), config->Str(i));
        DataArray *file = DataReadFile(path.c_str());
        if (!file) {
            DebugFail(MakeString("could not load language file %s", path.c_str()));
            return;
        }
        files.push_back(file);
        for (int j = 0; j < file->Size(); j++) {
            if (!EntryOk(file->Node(j))) {
                DebugFail(MakeString("Language file %s: entry %d is not (token text)", path.c_str(), j));
                return;
            }
        }
        total += file->Size();
    }
    if (total > DataArray::kMaxSize) {
        DebugFail(MakeString("Language files hold %d entries, more than %d", total, DataArray::kMaxSize));
        return;
    }
    DataArray *table = new DataArray(total);
    int k = 0;
    for (DataArray *file : files) {
        for (int j = 0; j < file->Size(); j++) table->Node(k++) = file->Node(j);
    }
    if (numFiles > 0) {
        // Without files there is no first name to give as the table's origin, and nothing to sort.
        table->SetFileLine(Symbol(config->Str(1)), 0);
        table->Sort();
    }
    // Reached only with a complete table; an early return above leaves mTable null.
    mTable = table;
    mNumFiles = numFiles;
}

void Locale::Terminate() {
    if (mTable) mTable->Release();
    mTable = nullptr;
}

const char *Locale::Localize(Symbol token, bool fail) const {
    if (token.Null()) return "";
    ORV_ASSERT(mTable);
    if (!mTable) return nullptr;
    const char *text = nullptr;
    if (!mTable->FindData(token, text, fail)) return nullptr;
    return text;
}
