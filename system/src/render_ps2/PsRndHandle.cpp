// The PS2 renderer's script messages; the rest go to the renderer's.
#include "obj/Data.h"
#include "os/Debug.h"
#include "render_ps2/PsCam.h"
#include "render_ps2/PsRnd.h"

DataNode PsRnd::Handle(DataArray *msg, bool warn) {
    static Symbol debug_dma("debug_dma"), reset("reset"), ntsc("ntsc"), set_guard_band("set_guard_band"),
        set_depth_of_field("set_depth_of_field");
    Symbol m = msg->Sym(1);
    if (m == debug_dma) {
        // (debug_dma mode [log file]): the mode has no effect.
        if (msg->Size() > 3) TheDebug.StartLog(msg->Str(3), true);
        return DataNode(0);
    }
    if (m == reset) {
        Reset(msg->Int(2), msg->Int(3), msg->Int(4), msg->Int(5) != 0, msg->Int(6) != 0);
        return DataNode(0);
    }
    if (m == set_guard_band) {
        PsCam::sGuardBand.Set(msg->Float(2), msg->Float(3));
        return DataNode(0);
    }
    if (m == set_depth_of_field) return OnSetDepthOfField(msg);
    if (m == ntsc) return DataNode(mScreenHeight == 448 ? 1 : 0);
    return Rnd::Handle(msg, warn);
}
