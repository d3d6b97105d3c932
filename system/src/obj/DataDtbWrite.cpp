// Writing the cached script form: the array record scrambled with the same generator that
// the reader unscrambles with, after the seed written plainly.
#include "obj/Data.h"
#include "obj/DataDtb.h"
#include "obj/DataFile.h"
#include "utl/Rand.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/FileStream.h"
#include "utl/MakeString.h"
#include "utl/MemStream.h"
#include <vector>

void WriteCacheStream(BinStream &bs, const DataArray *array, int seed) {
    MemStream plain(bs.LittleEndian());
    plain << array;
    bs << seed;
    Rand rand(seed);
    std::vector<char> scrambled(plain.BufferSize());
    for (int i = 0; i < plain.BufferSize(); i++) {
        scrambled[i] = (char)(plain.Buffer()[i] ^ (rand.Int() & 0xFF));
    }
    if (!scrambled.empty()) bs.Write(scrambled.data(), (int)scrambled.size());
}

namespace {

// The same file always gets the same seed, so rebuilding it gives the same bytes.
int SeedOf(const char *text) {
    unsigned int h = 2166136261u;
    for (const char *p = text; *p; p++) h = (h ^ (unsigned char)*p) * 16777619u;
    return (int)(h & 0x7fffffff);
}

}

bool DataWriteCacheFile(const char *dtaPath, const char *dtbPath) {
    DataArray *array = DataReadFileForCache(dtaPath);
    if (!array) return false;
    struct Release {
        DataArray *a;
        ~Release() { a->Release(); }
    } release = {array};
    // Written beside the old file and renamed over it once every byte is out: a failed write
    // (a full disc) leaves the old one whole.
    bool written = false;
    {
        SafeFile *file = NewSafeFile(dtbPath);
        FileStream out(file, dtbPath, true);
        if (!out.Fail()) {
            WriteCacheStream(out, array, SeedOf(dtaPath));
            if (!out.Fail()) out.Flush();
            written = !out.Fail() && file->Commit();
        }
    }
    if (written) return true;
    DebugNotify(MakeString("DataWriteCacheFile: Can't write %s", dtbPath));
    return false;
}

String DataCachePath(const char *dtaPath) {
    String dir = FileGetPath(dtaPath);
    String base = FileGetBase(dtaPath);
    return String(MakeString("%s/gen/%s.dtb", dir.c_str(), base.c_str()));
}
