// Loads any bytes as a scene file held in memory: a bad file must be refused (a report, or a
// failure caught as the tools catch it), never read or written outside its buffers.
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/DirLoader.h"
#include "obj/ObjectDir.h"
#include "os/BufFile.h"
#include "os/Debug.h"
#include "os/System.h"
#include "utl/ChunkStream.h"
#include "utl/LoadMgr.h"
#include "utl/Symbol.h"
#include <cstddef>
#include <cstdint>

namespace {

void Quiet(bool &, char *) {}

void Init() {
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(Quiet);
    DataInit();
    DataArray *config = DataReadString("(system (main_dir 100 4000)) (objects (Object (types)) (ObjectDir (types)))");
    SetSystemConfig(config);
    config->Release();
    TheLoadMgr.Init();
    ObjectDir::Init();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    size_t revs = Orv::Object::sRevs.size();
    ChunkStream stream(new BufFile(data, (int)size), "fuzz.kr", ChunkStream::kRead, 0x10000, true, true);
    ObjectDir *dir = nullptr;
    DebugTry([&] { dir = DirLoader::LoadObjects(FilePath("fuzz.kr"), nullptr, &stream); });
    delete dir;
    Orv::Object::sRevs.resize(revs);
    return 0;
}
