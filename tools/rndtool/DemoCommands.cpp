/*
 * Connects renderer objects to each other and sets some of their values for scene scripts.
 * DemoCommandsInit registers the functions, which receive the call as an array with the command at
 * 0 and its arguments from 1. Most fetch their objects through Arg, which checks the type and
 * reports a mismatch. They return 0 whether or not anything was set.
 */
#include "DemoCommands.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/Debug.h"
#include "render/Blur.h"
#include "render/Cursor.h"
#include "render/Dir.h"
#include "render/Flare.h"
#include "render/Generator.h"
#include "render/Line.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/Part.h"
#include "render/RenderedTex.h"
#include "render/Tex.h"
#include "render/Text.h"
#include "utl/MakeString.h"

namespace {

// Gives null after reporting, so callers still have to test the result. The message takes the
// command's name from element 0, which lets all commands share it.
template <class T> T *Arg(DataArray *cmd, int i, const char *what) {
    T *obj = dynamic_cast<T *>(cmd->GetObj(i));
    if (!obj) TheDebug.Fail(MakeString("%s: %s is not a %s", cmd->Sym(0).Str(), cmd->Str(i), what));
    return obj;
}

DataNode LinePoints(DataArray *cmd) {
    RndLine *line = Arg<RndLine>(cmd, 1, "line");
    if (!line) return DataNode(0);
    // Two elements are the command and the line; the rest are points. A call with two points has
    // size 4, and element 2 becomes point 0. The count is set first because the points are then
    // filled in by index.
    line->SetNumPoints(cmd->Size() - 2);
    for (int i = 2; i < cmd->Size(); i++) {
        DataArray *p = cmd->Array(i);
        line->SetPointPos(i - 2, Vector3(p->Float(0), p->Float(1), p->Float(2)));
    }
    // Run after the last point is placed, so that the bounding sphere fits the new points and not
    // the old.
    line->UpdateSphere();
    return DataNode(0);
}

DataNode LineStyle(DataArray *cmd) {
    RndLine *line = Arg<RndLine>(cmd, 1, "line");
    RndMat *mat = Arg<RndMat>(cmd, 3, "material");
    // Both lookups are done before this test, so one call reports a wrong line and a wrong
    // material together.
    if (!line || !mat) return DataNode(0);
    line->SetWidth(cmd->Float(2));
    line->SetMat(mat);
    return DataNode(0);
}

DataNode ParticlePool(DataArray *cmd) {
    RndParticleSys *p = Arg<RndParticleSys>(cmd, 1, "particle system");
    if (!p) return DataNode(0);
    int count = cmd->Int(2);
    // Zero is allowed, as is the maximum itself.
    if (count < 0 || count > RndParticleSys::kMaxParticles) {
        TheDebug.Fail(MakeString("particle_pool: %d particles for %s, not 0 to %d", count, cmd->Str(1),
                                 RndParticleSys::kMaxParticles));
        return DataNode(0);
    }
    // The system's present type is handed back in, so only the size of the pool is meant to
    // change.
    p->SetPool(count, p->GetType(), nullptr);
    return DataNode(0);
}

DataNode FxUse(DataArray *cmd) {
    Orv::Object *obj = cmd->GetObj(1), *part = cmd->GetObj(2);
    RndGenerator *gen = dynamic_cast<RndGenerator *>(obj);
    RndFlare *flare = dynamic_cast<RndFlare *>(obj);
    // Stays false if the first object is neither a generator nor a flare, or if the part doesn't
    // suit it, so the one message below covers both mistakes.
    bool ok = false;
    if (gen) {
        if (RndMesh *m = dynamic_cast<RndMesh *>(part)) gen->SetMesh(m), ok = true;
        else if (RndMultiMesh *mm = dynamic_cast<RndMultiMesh *>(part)) gen->SetMultiMesh(mm), ok = true;
        else if (RndParticleSys *ps = dynamic_cast<RndParticleSys *>(part)) gen->SetParticleSys(ps), ok = true;
    } else if (flare) {
        if (RndMat *mat = dynamic_cast<RndMat *>(part)) flare->SetMat(mat), ok = true;
    }
    if (!ok) TheDebug.Fail(MakeString("fx_use: %s can't use %s", cmd->Str(1), cmd->Str(2)));
    return DataNode(0);
}

DataNode TextMarkup(DataArray *cmd) {
    RndText *t = Arg<RndText>(cmd, 1, "text");
    // Any number but 0 turns markup on.
    if (t) t->SetMarkup(cmd->Int(2) != 0);
    return DataNode(0);
}

DataNode BlurOf(DataArray *cmd) {
    RndBlur *b = Arg<RndBlur>(cmd, 1, "trail");
    if (!b) return DataNode(0);
    Orv::Object *target = cmd->GetObj(2);
    // A text is tried before a mesh; whichever fits is set, and anything else is reported.
    if (RndText *t = dynamic_cast<RndText *>(target)) b->SetText(t);
    else if (RndMesh *m = dynamic_cast<RndMesh *>(target)) b->SetMesh(m);
    else TheDebug.Fail(MakeString("blur_of: %s is no text or mesh", cmd->Str(2)));
    return DataNode(0);
}

DataNode CursorOf(DataArray *cmd) {
    RndCursor *c = Arg<RndCursor>(cmd, 1, "cursor");
    RndText *t = Arg<RndText>(cmd, 2, "text");
    RndBlur *b = Arg<RndBlur>(cmd, 3, "trail");
    // Nothing is set unless all three fit, so a mistake can't leave the cursor half connected.
    if (c && t && b) {
        c->SetText(t);
        c->SetBlur(b);
    }
    return DataNode(0);
}

DataNode RenderedTexOf(DataArray *cmd) {
    RndRenderedTex *rt = Arg<RndRenderedTex>(cmd, 1, "rendered texture");
    RndDir *proxy = Arg<RndDir>(cmd, 2, "renderer directory");
    RndTex *tex = Arg<RndTex>(cmd, 3, "texture");
    // All or nothing here too: the directory to draw and the texture to draw into are set
    // together.
    if (rt && proxy && tex) {
        rt->SetProxy(proxy);
        rt->SetOutputTexture(tex);
    }
    return DataNode(0);
}

} // namespace

void DemoCommandsInit() {
    DataRegisterFunc(Symbol("line_points"), LinePoints);
    DataRegisterFunc(Symbol("line_style"), LineStyle);
    DataRegisterFunc(Symbol("particle_pool"), ParticlePool);
    DataRegisterFunc(Symbol("fx_use"), FxUse);
    DataRegisterFunc(Symbol("text_markup"), TextMarkup);
    DataRegisterFunc(Symbol("blur_of"), BlurOf);
    DataRegisterFunc(Symbol("cursor_of"), CursorOf);
    DataRegisterFunc(Symbol("rendered_tex"), RenderedTexOf);
}
