/*
 * Prints the pose distance map of two clips, with its transition nodes, on standard output. Both
 * clips are looked up in the loaded file and must share one CharClipSet; then either
 * ClipGraphGenerator builds the map or a ClipDistMap is made and searched directly. A failed
 * lookup gives a message and status 1, and the file is still unloaded. Without ORV_DEBUG the tool
 * just reports that and returns 1.
 */
#include "BenchTool.h"
#include "ClipTool.h"
#include "char/CharClip.h"
#include "char/CharClipSet.h"
#include "obj/ObjectDir.h"
#include <cstdio>
#ifdef ORV_DEBUG
#include "char/ClipDistMap.h"
#include "char/ClipGraphGenerator.h"
#include <memory>
#endif

int DistMapTool(const DistMapToolOptions &o) {
#ifndef ORV_DEBUG
    (void)o;
    fprintf(stderr, "debug configuration only\n");
    return 1;
#else
    // The bench works on content as the editor does.
    ObjectDir *loaded = LoadFile(o.file, true);
    if (!loaded) {
        Unload(loaded);
        return 1;
    }
    int status = 0;
    CharClip *a = loaded->Find<CharClip>(o.a, false);
    CharClip *b = loaded->Find<CharClip>(o.b, false);
    CharClipSet *set = a ? a->GetCharClipSet() : nullptr;
    if (!a || !b) {
        fprintf(stderr, "chartool: no clip %s in %s\n", a ? o.b : o.a, o.file);
        status = 1;
    } else if (!set || b->GetCharClipSet() != set) {
        fprintf(stderr, "chartool: %s and %s are not of one clip set\n", o.a, o.b);
        status = 1;
    } else {
        std::unique_ptr<ClipDistMap> map;
        if (o.nodes) {
            ClipGraphGenerator gen(set);
            map.reset(gen.GeneratePair(a, b, nullptr, nullptr));
            // A null map means the generator ruled the pair out; that is a result, so status stays
            // 0.
            if (!map) printf("excluded %s %s\n", o.a, o.b);
        } else {
            // The whole map as it stands: no border, no beat phase, the best cell alone.
            map.reset(new ClipDistMap(a, b, 0.1f, 0, 0, nullptr));
            map->FindDists(3, b->BlendWidth() / 4, 0, nullptr);
            map->FindNodes(1e30f, 0, 0);
        }
        if (map) {
            printf("map %d %d largest %.4f\n", map->Width(), map->Height(), map->LargestDist());
            for (const ClipDistMap::Node &n : map->Nodes()) printf("node %.4f %.4f %.4f\n", n.frameA, n.frameB, n.err);
        }
        if (o.nodes) {
            // Read from clip a, not from the map, so these lines can appear even for an excluded
            // pair.
            for (const CharGraphNode &n : a->FindNodes(b)) printf("transition %s %s %.4f %.4f\n", o.a, o.b, n.curBeat, n.nextBeat);
        }
    }
    Unload(loaded);
    return status;
#endif
}
