/*
 * Loads a character file under the null renderer and prints one of its clips frame by frame:
 * ClipTool gives channel values and facing deltas, PredictTool the predicted root motion. Both
 * work on the global renderer, load manager and task manager, which must be started before the
 * load and are stopped after the loaded directory is deleted. Results go to standard output,
 * errors to standard error.
 */
#include "ClipTool.h"
#include "char/CharClipSamples.h"
#include "char/CharInit.h"
#include "char/CharUtl.h"
#include "common/ToolArgs.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/NullRnd.h"
#include "render/Rnd.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The facing deltas a pose receives.
struct FacingPose : CharBonesAlloc {
    FacingPose() {
        AddBones(std::vector<Symbol>{Symbol("bone_facing_delta.pos"), Symbol("bone_facing_delta.rotz")});
        Zero();
    }
};

// Looks up every channel before printing, so an unknown name returns 1 with no partial output.
int Print(ClipToolOptions &o, CharClipSamples *clip) {
    std::vector<Symbol> names;
    if (o.channels.empty()) {
        for (Symbol s : clip->Full().Bones()) names.push_back(s);
        for (Symbol s : clip->One().Bones()) names.push_back(s);
    } else {
        for (const std::string &c : o.channels) names.push_back(Symbol(c.c_str()));
    }
    std::vector<void *> handles;
    for (Symbol s : names) {
        // The name's type is checked first, so GetChannel is asked only for names that have one.
        void *h = CharBones::FindType(s.Str()) == CharBones::TYPE_END ? nullptr : clip->GetChannel(s);
        if (!h) {
            fprintf(stderr, "chartool: no channel %s in %s\n", s.Str(), clip->Name());
            return 1;
        }
        handles.push_back(h);
    }
    float from = o.frames ? o.from : clip->StartFrame(), to = o.frames ? o.to : clip->EndFrame();
    float step = o.frames ? o.step : 1;
    FacingPose facing;
    for (int k = 0;; k++) {
        float frame = from + step * (float)k;
        // Frames are computed from k rather than summed, so rounding does not build up, and the
        // small margin keeps an end frame that lands just above `to`. For 0 to 2 by 0.5 the last
        // line is frame 2, as 2.5 is past 2.00005.
        if (frame > to + step * 1e-4f) break;
        for (size_t i = 0; i < names.size(); i++) {
            float v[4] = {0, 0, 0, 0};
            clip->EvaluateChannel(v, handles[i], frame);
            int type = CharBones::FindType(names[i].Str());
            int count = type <= CharBones::TYPE_SCALE ? 3 : type == CharBones::TYPE_QUAT ? 4 : 1;
            printf("%g %s", frame, names[i].Str());
            for (int j = 0; j < count; j++) printf(" %.3f", v[j]);
            printf("\n");
        }
        // The pose is reused, so it is cleared before ScaleAdd; otherwise earlier frames' deltas
        // would remain in it.
        facing.Zero();
        clip->ScaleAdd(facing, 1, frame, step);
        const float *d = (const float *)facing.FindPtr(Symbol("bone_facing_delta.pos"));
        const float *r = (const float *)facing.FindPtr(Symbol("bone_facing_delta.rotz"));
        printf("%g facing_delta %.3f %.3f %.3f %.3f\n", frame, d[0], d[1], d[2], *r);
    }
    fflush(stdout);
    return 0;
}

}

// Null leaves the renderer and task manager running, so the caller must still pass the result to
// Unload, as PredictTool does.
ObjectDir *LoadFile(const char *file, bool editMode) {
    TheRnd = &TheNullRnd;
    TheRnd->Init();
    TheLoadMgr.Init();
    if (editMode) TheLoadMgr.SetEditMode(true);
    TheTaskMgr.Init();
    CharInit();
    ObjectDir *loaded = nullptr;
    std::string path = ToolAbsolute(file), err;
    if (!DebugTry([&] { loaded = DirLoader::LoadObjects(FilePath(path.c_str()), nullptr, nullptr); }, &err) || !loaded) {
        if (!err.empty()) fprintf(stderr, "%s\n", err.c_str());
        return nullptr;
    }
    return loaded;
}

// Accepts null, since deleting it does nothing. The objects go before the managers they were
// loaded under.
void Unload(ObjectDir *loaded) {
    delete loaded;
    TheTaskMgr.Terminate();
    TheRnd->Terminate();
}

int PredictTool(PredictToolOptions &o) {
    ObjectDir *loaded = LoadFile(o.file);
    if (!loaded) {
        Unload(loaded);
        return 1;
    }
    int status = 0;
    CharClip *clip = loaded->Find<CharClip>(o.clip, false);
    if (!clip) {
        fprintf(stderr, "chartool: no clip %s in %s\n", o.clip, o.file);
        status = 1;
    } else {
        ClipPredict p(clip, Vector3(0, 0, 0), 0);
        if (!p.Valid()) {
            fprintf(stderr, "chartool: %s has no bone_facing.rotz\n", o.clip);
            status = 1;
        } else {
            // Starting at o.from makes the first prediction span no frames, so the first line
            // shows the starting place. From 10 to 12 by 1 the spans are 10-10, 10-11 and 11-12,
            // each continuing from the last.
            float last = o.from;
            for (int k = 0;; k++) {
                float frame = o.from + o.step * (float)k;
                if (frame > o.to + o.step * 1e-4f) break;
                p.Predict(last, frame);
                last = frame;
                printf("%g %.3f %.3f %.3f %.3f\n", frame, p.mPos.x, p.mPos.y, p.mPos.z, p.mAng);
            }
            fflush(stdout);
        }
    }
    Unload(loaded);
    return status;
}

// Fills `o` only once the whole text has passed, so a failure leaves it unchanged.
bool ClipToolFrames(const char *text, ClipToolOptions &o, std::string &why) {
    char *end = nullptr;
    float v[3];
    const char *p = text;
    for (int i = 0; i < 3; i++) {
        v[i] = strtof(p, &end);
        // Rejects a missing number, an infinity or NaN, and a wrong separator: a colon must follow
        // the first two numbers and the end of the text the third. "0:30:0.5" passes; "0:30" fails
        // at its second number.
        if (end == p || !std::isfinite(v[i]) || (i < 2 ? *end != ':' : *end != 0)) {
            why = "not A:B:STEP";
            return false;
        }
        p = end + 1;
    }
    // A equal to B is allowed and gives a single frame.
    if (!(v[2] > 0) || v[1] < v[0]) {
        why = "a step above 0 from A up to B";
        return false;
    }
    o.frames = true;
    o.from = v[0];
    o.to = v[1];
    o.step = v[2];
    return true;
}

int ClipTool(ClipToolOptions &o) {
    TheRnd = &TheNullRnd;
    TheRnd->Init();
    TheLoadMgr.Init();
    TheTaskMgr.Init();
    CharInit();
    int status = 0;
    ObjectDir *loaded = nullptr;
    std::string file = ToolAbsolute(o.file), err;
    if (!DebugTry([&] { loaded = DirLoader::LoadObjects(FilePath(file.c_str()), nullptr, nullptr); }, &err) || !loaded) {
        if (!err.empty()) fprintf(stderr, "%s\n", err.c_str());
        status = 1;
    } else if (CharClipSamples *clip = loaded->Find<CharClipSamples>(o.clip, false)) {
        // A failure raised inside Print becomes status 1, and the cleanup below still runs.
        if (!DebugTry([&] { status = Print(o, clip); }, &err)) {
            fprintf(stderr, "chartool: %s\n", err.c_str());
            status = 1;
        }
    } else {
        fprintf(stderr, "chartool: no clip %s in %s\n", o.clip, o.file);
        status = 1;
    }
    delete loaded;
    TheTaskMgr.Terminate();
    TheRnd->Terminate();
    return status;
}
