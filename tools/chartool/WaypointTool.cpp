/*
 * Answers waypoint queries and lists a clip's footsteps on standard output. WaypointQueryParse
 * turns the words of one option into a WaypointQuery; WaypointTool later runs the collected
 * queries in order against the loaded file. FootstepsTool is separate: it follows the two toe
 * bones through a ClipBonePredict and prints one place for each step. Failures give a message and
 * status 1.
 */
#include "ClipTool.h"
#include "char/CharClipSet.h"
#include "char/CharUtl.h"
#include "char/Waypoint.h"
#include "obj/ObjectDir.h"
#include "utl/Rand.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Name of a waypoint, or null.
const char *NameOf(Waypoint *w) { return w ? w->Name() : "null"; }

// Takes decimal, 0x hex or leading-0 octal. Signed and unsigned 32-bit spellings both pass, so -1
// and 0xffffffff give the same mask; on failure mask is left alone.
bool Mask(const char *text, int &mask) {
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 0);
    if (end == text || *end || errno || v < -2147483648L || v > 4294967295L) return false;
    mask = (int)(unsigned)v;
    return true;
}

// Refuses empty text, trailing characters, nan and values that overflow to infinity, such as 1e50;
// v is written even then.
bool Number(const char *text, float &v) {
    char *end = nullptr;
    v = strtof(text, &end);
    return end != text && !*end && std::isfinite(v);
}

} // namespace

// v must hold as many words as the kind reads: 1 for find, 4 for nearest, 3 for path, 2 for
// longest, 5 for delta. q is reset first, so nothing is left over from an earlier query, and why
// is set only on failure.
bool WaypointQueryParse(WaypointQuery::Kind kind, char **v, WaypointQuery &q, std::string &why) {
    q = WaypointQuery();
    q.kind = kind;
    bool ok = true;
    switch (kind) {
    case WaypointQuery::kFind: ok = Mask(v[0], q.masks[0]); break;
    case WaypointQuery::kNearest:
        ok = Number(v[0], q.values[0]) && Number(v[1], q.values[1]) && Number(v[2], q.values[2]) && Mask(v[3], q.masks[0]);
        break;
    case WaypointQuery::kPath:
        q.name = v[0];
        ok = Mask(v[1], q.masks[0]) && Mask(v[2], q.masks[1]);
        break;
    case WaypointQuery::kLongest: ok = Mask(v[0], q.masks[0]) && Mask(v[1], q.masks[1]); break;
    case WaypointQuery::kDelta:
        q.name = v[0];
        // Words 1 to 4 are X, Y, Z and the angle, stored in values 0 to 3.
        for (int i = 0; i < 4; i++) ok = ok && Number(v[i + 1], q.values[i]);
        break;
    }
    if (!ok) why = "masks are whole numbers, places and angles numbers";
    return ok;
}

int WaypointTool(WaypointToolOptions &o) {
    // Each waypoint made takes the front or the back of the list by a random number.
    SeedRand(o.seed);
    ObjectDir *loaded = LoadFile(o.file);
    if (!loaded) {
        Unload(loaded);
        return 1;
    }
    int status = 0;
    for (const WaypointQuery &q : o.queries) {
        Waypoint *named = nullptr;
        // These two kinds start from a named waypoint, so named is not null in their cases below.
        // An unknown name ends the run, but the lines of earlier queries stay printed.
        if (q.kind == WaypointQuery::kPath || q.kind == WaypointQuery::kDelta) {
            named = loaded->Find<Waypoint>(q.name.c_str(), false);
            if (!named) {
                fprintf(stderr, "chartool: no waypoint %s in %s\n", q.name.c_str(), o.file);
                status = 1;
                break;
            }
        }
        switch (q.kind) {
        case WaypointQuery::kFind: printf("%s\n", NameOf(Waypoint::Find(q.masks[0]))); break;
        case WaypointQuery::kNearest:
            printf("%s\n", NameOf(Waypoint::FindNearest(Vector3(q.values[0], q.values[1], q.values[2]), q.masks[0])));
            break;
        case WaypointQuery::kPath: {
            std::vector<Waypoint *> path;
            Waypoint::FindPath(named, q.masks[0], q.masks[1], path);
            if (path.empty()) printf("null");
            for (size_t i = 0; i < path.size(); i++) printf("%s%s", i ? " " : "", path[i]->Name());
            printf("\n");
            break;
        }
        case WaypointQuery::kLongest: printf("%.3f\n", Waypoint::LongestPath(q.masks[0], q.masks[1])); break;
        case WaypointQuery::kDelta: {
            Vector3 d;
            // Two overloads: this one fills d from the place, and the one in the printf returns
            // the angle's delta.
            named->ShapeDelta(Vector3(q.values[0], q.values[1], q.values[2]), d);
            printf("%.3f %.3f %.3f %.3f\n", d.x, d.y, d.z, named->ShapeDelta(q.values[3]));
            break;
        }
        }
    }
    fflush(stdout);
    Unload(loaded);
    return status;
}

int FootstepsTool(const char *file, const char *clipName) {
    ObjectDir *loaded = LoadFile(file);
    if (!loaded) {
        Unload(loaded);
        return 1;
    }
    int status = 0;
    CharClip *clip = loaded->Find<CharClip>(clipName, false);
    CharClipSet *set = clip ? clip->GetCharClipSet() : nullptr;
    if (!clip) {
        fprintf(stderr, "chartool: no clip %s in %s\n", clipName, file);
        status = 1;
    } else if (!set) {
        fprintf(stderr, "chartool: %s is in no clip set\n", clipName);
        status = 1;
    } else {
        // k below indexes this array, so its order decides which name is printed; null ends it.
        const char *bones[] = {"bone_R-toe", "bone_L-toe", nullptr};
        ClipBonePredict predictor(bones, set);
        // Both bones are tried before giving up, so one run names each that is missing.
        for (int i = 0; i < 2; i++) {
            if (!predictor.Bone(i)) {
                fprintf(stderr, "chartool: no bone %s in %s\n", bones[i], file);
                status = 1;
            }
        }
        if (!status) {
            std::vector<Transform> steps;
            int k = CharUtlFootsteps(predictor, clip, steps);
            // Steps are numbered one to a whole frame from the first at or after the clip's start:
            // a start of 2.3 begins at 3. k, from CharUtlFootsteps, picks the first step's bone
            // and then flips, so 1, 0, 1 prints left, right, left.
            float frame = ceilf(clip->StartFrame());
            for (const Transform &t : steps) {
                printf("%g %s %.3f %.3f %.3f\n", frame, bones[k], t.v.x, t.v.y, t.v.z);
                frame += 1;
                k = 1 - k;
            }
            fflush(stdout);
        }
    }
    Unload(loaded);
    return status;
}
