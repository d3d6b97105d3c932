/*
 * Keeps the graphics mode and passes each change on to the script variable gfx_mode and the file
 * layer's localization.
 */
#include "os/Platform.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"

namespace {

GfxMode gGfxMode = kGfxModeNormal;

}


void SetGfxMode(GfxMode mode) {
    gGfxMode = mode;
    *DataVariable(Symbol("gfx_mode")) = DataNode((int)mode);
    FileSetLocalization(SystemLanguage().Str(), (int)mode);
}

GfxMode GetGfxMode() { return gGfxMode; }
