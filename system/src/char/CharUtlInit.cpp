/*
 * Checks stop clips in left and right pairs, resets hair, and offers both jobs to scripts. The
 * script handlers turn their argument into an object and pass it on; a wrong type or unknown name
 * becomes null, which both functions ignore. The stop check relies on ClipPredict for distances
 * and on CharWalk::FindStartFrame for where a stop begins.
 */
#include "char/CharUtlInit.h"
#include "char/CharClip.h"
#include "char/CharClipSet.h"
#include "char/CharHair.h"
#include "char/CharUtl.h"
#include "char/CharWalk.h"
#include "char/Character.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/ObjDirItr.h"
#include "utl/Fail.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Round(float x) { return (int)(x < 0 ? x - 0.5f : x + 0.5f); }

// The distance covered in the first two frames. The predictor starts at the origin, so the length
// of its place is the displacement.
float Stride(CharClip *clip) {
    ClipPredict p(clip, Vector3(0, 0, 0), 0);
    p.Predict(clip->StartFrame(), clip->StartFrame() + 2.0f);
    return Length(p.mPos);
}

Orv::Object *ArgObject(DataArray *a, int i) {
    // Takes an object or its name; a name can be looked up only while there is a main directory.
    DataNode n = a->Evaluate(i);
    if (n.Type() == kDataObject) return n.GetObj();
    if ((n.Type() == kDataSymbol || n.Type() == kDataString) && ObjectDir::sMainDir)
        return ObjectDir::sMainDir->FindObject(n.Str(), false);
    return nullptr;
}

DataNode OnValidateStops(DataArray *a) {
    CharUtlValidateStops(dynamic_cast<CharClipSet *>(ArgObject(a, 1)));
    return DataNode(0);
}

DataNode OnResetHair(DataArray *a) {
    CharUtlResetHair(dynamic_cast<Character *>(ArgObject(a, 1)));
    return DataNode(0);
}

}

void CharUtlValidateStops(CharClipSet *set) {
    if (!set) return;
    std::vector<CharClip *> lefts;
    for (ObjDirItr<CharClip> c(set, true); c; ++c) {
        const char *name = c->Name();
        if (strstr(name, "stop_") && strstr(name, "_lf_")) lefts.push_back(c);
    }
    for (CharClip *left : lefts) {
        std::string rightName = left->Name();
        size_t at = rightName.find("_lf_");
        // Changes the l of "_lf_", so "stop_lf_a" looks for "stop_rf_a". shortRight points into
        // this string, which must stay unchanged while it is in use.
        rightName[at + 1] = 'r';
        const char *shortRight = rightName.c_str() + at + 1;
        CharClip *right = set->FindClip(DataNode(rightName.c_str()));
        if (!right) {
            ORV_NOTIFY("%s has no right foot version", PathName(left));
            continue;
        }
        // Both need a facing angle to be predicted at all.
        ClipPredict lp(left, Vector3(0, 0, 0), 0), rp(right, Vector3(0, 0, 0), 0);
        if (!lp.Valid() || !rp.Valid()) continue;
        float sl = Stride(left), sr = Stride(right);
        float o = left->BlendWidth() * 0.5f;
        if (sl * 1.5f < sr || sr * 1.5f < sl) {
            ORV_NOTIFY("%s and %s have strides %.1f and %.1f, too far apart", PathName(left), shortRight, sl, sr);
        }
        float fl = CharWalk::FindStartFrame(lp, o);
        float fr = CharWalk::FindStartFrame(rp, o);
        // FindStartFrame leaves each predictor where its stop begins, with the end at the origin,
        // so these lengths are the distances the stops cover.
        float d = Length(lp.mPos) - Length(rp.mPos);
        float s = (sl + sr) / 2;
        // Starting on frames of different parity shifts one stop by half a stride. The difference
        // is then reduced to one stride and should fall near its middle. With strides of 60 and
        // distances of 100 and 70, equal parity gives 30, a ratio of 0.5, which passes; different
        // parity gives 60, which wraps to 0 and is reported.
        if ((Round(fl - o) & 1) != (Round(fr - o) & 1)) d += s / 2;
        if (s == 0) {
            d = 0;
        } else {
            d = fmodf(d, s);
            if (d < 0) d += s;
        }
        float ratio = s == 0 ? 0 : d / s;
        if (ratio < 0.25f || ratio > 0.75f) {
            ORV_NOTIFY("Stops %s and %s too close %.1f (%.2f stride)", PathName(left), shortRight, d, ratio);
        }
    }
}

void CharUtlResetHair(Character *c) {
    if (!c) return;
    for (ObjDirItr<CharHair> h(c, true); h; ++h) h->Enter();
}

void CharUtlInit() {
    // Scripts can call these two names only after this has run.
    DataRegisterFunc(Symbol("validate_stops"), OnValidateStops);
    DataRegisterFunc(Symbol("reset_hair"), OnResetHair);
}
