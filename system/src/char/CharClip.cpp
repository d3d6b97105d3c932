#include "char/CharClip.h"
#include "obj/Data.h"
#include "obj/PropSync_p.h"

bool CharClip::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol start_frame("start_frame"), end_frame("end_frame"), frames_per_sec("frames_per_sec");
    Symbol name = path->Sym(0);
    if (name == start_frame) return PropSync(mStartFrame, val, path, 1, op);
    if (name == end_frame) return PropSync(mEndFrame, val, path, 1, op);
    if (name == frames_per_sec) return PropSync(mFramesPerSec, val, path, 1, op);
    return Orv::Object::SyncProperty(path, val, op);
}
