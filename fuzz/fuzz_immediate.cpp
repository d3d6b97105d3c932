// Any bytes as debug text on the PS2 renderer, over the configured stroke font: drawn with
// DrawString at a position the input picks, or shown on the failure screen (Modal) as a
// report of up to a full buffer, with its closing line. Neither may write past the frame
// packet (a write past it is a failure, and a failure is a crash here) nor past the report's
// buffer, and the GS must see nothing outside its memory.
#include "FuzzSupport.h"
#include "math/Trig.h"
#include "obj/AutoTimer.h"
#include "obj/DataFile.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/RegsControl.h"
#include "render_ps2/PsRnd.h"
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Crash(const char *) { __builtin_trap(); }
void CrashModal(bool &, char *) { __builtin_trap(); }

// The game's font file as it stands, spliced into the configuration.
std::string FontText() {
    std::ifstream in(FUZZ_FONT_FILE);
    std::stringstream text;
    text << in.rdbuf();
    return "\n" + text.str() + "\n";
}

void Start() {
    fuzz::Init(true);
    std::string config = std::string(R"(
(system (main_dir 50 2048))
(objects
   (Object (types)) (ObjectDir (types)) (Draw (types)) (Trans (types)) (Cam (superclasses Trans) (types))
   (Light (superclasses Trans) (types)) (Environ (types)) (PostProc (types)) (Tex (types)) (Mat (types))
   (Flare (types)) (Mesh (superclasses Draw Trans) (types)) (MultiMesh (superclasses Draw) (types))
   (ParticleSys (types)))
(rnd
   (width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0.3 0.3 0.3) (show_timers 0) (sync 0)
   (shadow_plane 0 0 1 0) (console_buffer 20) (limit_uv_range 2) (guard_band 0 0)
   (overlays (rate (lines 1) (showing 0)) (heap (lines 1) (showing 0)) (stats (lines 2) (showing 0))
      (paramedit (lines 1) (showing 0)) (output (lines 4) (showing 0)) (input (lines 1) (showing 0)))
   )") + FontText() + ")";
    DataArray *cfg = DataReadString(config.c_str());
    SetSystemConfig(cfg);
    cfg->Release();
    ObjectDir::Init();
    TrigTableInitSize(32);
    AutoTimer::Init(nullptr);
    GraphicsPowerOn();
    DmacSetDrainMode(kDmacDrainEager);
    RegSetWaitLimit(1000);
    DeviceSetFaultHandler([](const char *text) { Crash(text); });
    TheRnd = &ThePsRnd;
    ThePsRnd.Init();
    if (!ThePsRnd.Font()) __builtin_trap();
    // A failure anywhere below is a fault found.
    TheDebug.SetModalCallback(CrashModal);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Start(), true);
    (void)sInit;
    if (size < 3) return 0;
    const char *rest = (const char *)data + 3;
    size_t n = size - 3;
    if (data[0] & 1) {
        // The report as the debug service hands it over: its own 4096-byte buffer, filled up
        // to its end when asked.
        std::vector<char> report(Debug::kTextSize);
        size_t len = std::min(n, (size_t)Debug::kTextSize - 1);
        if (data[0] & 4) len = Debug::kTextSize - 1;
        for (size_t i = 0; i < len; i++) report[i] = n ? rest[i % n] : 'x';
        report[len] = '\0';
        bool fatal = data[0] & 2;
        if (data[0] & 8) ThePsRnd.BeginDrawing();
        ThePsRnd.Modal(fatal, report.data());
        if (strlen(report.data()) >= (size_t)Debug::kTextSize) __builtin_trap();
    } else {
        std::string text(rest, n);
        ThePsRnd.BeginDrawing();
        Vector2 pos((float)(int8_t)data[1] * 8, (float)(int8_t)data[2] * 6);
        ThePsRnd.DrawString(text.c_str(), pos, Orv::Color(1, 1, 1, 1));
    }
    if (ThePsRnd.Drawing()) ThePsRnd.EndDrawing();
    sceGsSyncPath(0, 0);
    return 0;
}
