// Loads any bytes as a scene file held in memory: a bad file must be refused (a report, or a
// failure caught as the tools catch it), never read or written outside its buffers. The
// renderer's classes are registered, as the null renderer has them (positional emitters too).
#include "FuzzRnd.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "obj/DirLoader.h"
#include "obj/ObjectDir.h"
#include "os/BufFile.h"
#include "os/Debug.h"
#include "render/NullRnd.h"
#include "utl/ChunkStream.h"
#include "obj/LoadMgr.h"
#include "obj/Loader.h"
#include "utl/Symbol.h"
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <list>

namespace {

void Init() {
    // Texture records name image files: with no platform nothing is read or cached for them.
    fuzz::StartRndObjects("(SynthEmitter (types)) (Sfx (types))", kPlatformNone);
    TheRnd->Init();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    size_t revs = Orv::Object::sRevs.size();
    std::list<Loader *> before = TheLoadMgr.Loaders();
    ChunkStream stream(new BufFile(data, (int)size), "fuzz.kr", ChunkStream::kRead, 0x10000, true, true);
    ObjectDir *dir = nullptr;
    DebugTry([&] { dir = DirLoader::LoadObjects(FilePath("fuzz.kr"), nullptr, &stream); });
    delete dir;
    // Loaders the file queued (an old record's resource list) would wait for a poll that never
    // comes here: they go with their input instead of piling up and meeting the next one. A
    // loader may take others with it, so the list is read again after each.
    for (;;) {
        const std::list<Loader *> &now = TheLoadMgr.Loaders();
        auto left = std::find_if(now.begin(), now.end(), [&](Loader *l) {
            return std::find(before.begin(), before.end(), l) == before.end();
        });
        if (left == now.end()) break;
        Loader *l = *left;
        DebugTry([&] { delete l; });
    }
    Orv::Object::sRevs.resize(revs);
    return 0;
}
