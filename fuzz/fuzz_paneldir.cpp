// Reads any bytes as a panel directory's record: a bad one is refused (a report, or a failure
// caught as the tools catch it); whatever was read is saved, and the saved record must read
// back whole. The first byte picks the stream's byte order and whether the directory is the
// root of its file (which alone holds the camera and the test event).
#include "FuzzDir.h"
#include "FuzzSupport.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "render/Cam.h"
#include "ui/PanelDir.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Init() {
    fuzz::Init(false);
    DataInit();
    DataArray *config = DataReadString("(system (main_dir 100 4000))"
                                       "(objects (Object (types)) (ObjectDir (types)) (PanelDir (types)) (Cam (types))"
                                       " (Draw (types)) (Trans (types)))");
    SetSystemConfig(config);
    config->Release();
    TheLoadMgr.Init();
    ObjectDir::Init();
}

// The directory whose record is read: its own root, or placed inside another.
PanelDir *NewDir(bool root, ObjectDir *outer, const char *name) {
    PanelDir *d = new PanelDir;
    d->SetName(name, root ? static_cast<ObjectDir *>(d) : outer);
    // What a record may name as its camera.
    ObjectDir *home = root ? static_cast<ObjectDir *>(d) : outer;
    if (!home->FindObject("view.cam", false)) (new RndCam)->SetName("view.cam", home);
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1), root = data[0] & 2;
    ObjectDir *outer = new ObjectDir;
    outer->SetName("outer", outer);
    PanelDir *d = NewDir(root, outer, "fuzz");
    BufStream stream((void *)(data + 1), (int)size - 1, little);
    if (fuzz::DirLoad(d, stream)) {
        PanelDir *back = NewDir(root, outer, "back");
        if (!fuzz::DirSaveReadsBack(d, back, little) || back->TestEvent() != d->TestEvent()) abort();
        delete back;
    }
    delete d;
    delete outer;
    return 0;
}
