#include "os/Platform.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "platform/ee/Kernel.h"

namespace {

GfxMode gGfxMode = kGfxModeNormal;

void KernelFault(const char *text) { TheDebug.Fail(MakeString("Kernel: %s", text)); }

}

Symbol PlatformSymbol(int platform) {
    static Symbol sSymbols[4] = {Symbol(), Symbol("ps2"), Symbol("xbox"), Symbol("pc")};
    if (!ORV_CHECK(platform >= kPlatformNone && platform <= kPlatformPC)) return Symbol();
    return sSymbols[platform];
}

void PlatformInit() {
    KernelSetFaultHandler(KernelFault);
    PlatformDevicesInit();
}

void SetGfxMode(GfxMode mode) {
    gGfxMode = mode;
    *DataVariable(Symbol("gfx_mode")) = DataNode((int)mode);
    FileSetLocalization(SystemLanguage().Str(), (int)mode);
}

GfxMode GetGfxMode() { return gGfxMode; }
