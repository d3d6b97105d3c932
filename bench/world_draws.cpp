// The venue's mirror floor and video screen. A frame of the mirror: twenty meshes drawn again
// through the camera mirrored in the floor, then the camera put back and the depth cleared,
// against the same draws through a mirrored camera whose mirror is worked out once (the
// camera still copied and placed each frame). And the video screen's poll, choosing between a
// figure's close-up and its movie and setting up its two materials, against the same steps
// written out on the same objects. Both on the null renderer; the aims: the mirror within 1.5
// times its anchor, the screen within 2 times.
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "char/CharInit.h"
#include "char/Character.h"
#include "obj/TaskMgr.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Movie.h"
#include "render/Tex.h"
#include "utl/MakeString.h"
#include "world/Dir.h"
#include "world/Reflection.h"
#include "world/VideoScreen.h"
#include "world/WorldInit.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const int kDraws = 20;

Transform At(float x, float y, float z) {
    Transform t;
    t.Reset();
    t.v.Set(x, y, z);
    return t;
}

struct Venue {
    Venue() {
        BenchNullRnd("(Mesh (types)) (Movie (types)) (Group (types)) (RndDir (types)) (Character (types))"
                     " (WorldDir (types)) (WorldReflection (types)) (VideoScreen (types))");
        TheTaskMgr.Init();
        CharInit();
        WorldInit();
        venue = new WorldDir;
        venue->SetName("venue", venue);
        cam = dynamic_cast<RndCam *>(Orv::Object::NewObject(Symbol("Cam")));
        cam->SetName("venue.cam", venue);
        cam->SetLocalXfm(At(0, -30, 10));
        venue->SetCam(cam);
        refl = new WorldReflection;
        refl->SetName("floor.refl", venue);
        for (int i = 0; i < kDraws; i++) {
            RndMesh *m = new RndMesh;
            m->SetName(MakeString("m%d.mesh", i), venue);
            m->Verts().resize(3);
            m->Verts()[1].pos.Set(1, 0, 0);
            m->Verts()[2].pos.Set(0, 0, 1);
            m->Faces().push_back(RndMesh::Face(0, 1, 2));
            m->SetLocalXfm(At(-10.0f + i, 10, 2));
            refl->Draws().push_back(m);
            meshes.push_back(m);
        }
        screen = new VideoScreen;
        screen->SetName("screen.vs", venue);
        mat = new RndMat;
        mat->SetName("screen.mat", venue);
        movie = new RndMovie;
        movie->SetName("screen.mov", venue);
        RndTex *tex = new RndTex;
        tex->SetName("screen.tex", venue);
        movie->SetTex(tex);
        figure = new Character;
        figure->SetName("figure", venue);
        figure->SetLocalXfm(At(0, 10, 5));
        screen->SetProperty(Symbol("screen_material"), DataNode(mat));
        screen->SetProperty(Symbol("default_movie"), DataNode(movie));
        screen->SetProperty(Symbol("blend_movie"), DataNode(movie));
        screen->SetProperty(Symbol("target"), DataNode(figure));
        screen->SetProperty(Symbol("min_target"), DataNode(0.01f));
        screen->SetProperty(Symbol("max_target"), DataNode(50.0f));
        screen->SetProperty(Symbol("blend"), DataNode(0.5f));
    }
    WorldDir *venue;
    RndCam *cam;
    WorldReflection *refl;
    std::vector<RndMesh *> meshes;
    VideoScreen *screen;
    RndMat *mat;
    RndMovie *movie;
    Character *figure;
};

Venue &TheVenue() {
    static Venue *s = new Venue;
    return *s;
}

void BM_ReflectionFrame(benchmark::State &state) {
    Venue &v = TheVenue();
    v.cam->Select();
    for (auto _ : state) v.refl->DrawShowing(RndDrawable::kDrawNormal);
}
BENCHMARK(BM_ReflectionFrame)->Unit(benchmark::kMicrosecond);

// The floor is the world's x-y plane: its mirror turns z over.
void BM_MirrorPlain(benchmark::State &state) {
    Venue &v = TheVenue();
    v.cam->Select();
    // The renderer's own camera, as the reflection's is.
    RndCam *mirror = dynamic_cast<RndCam *>(Orv::Object::NewObject(Symbol("Cam")));
    Transform flip;
    flip.Reset();
    flip.m.z.Set(0, 0, -1);
    for (auto _ : state) {
        mirror->Copy(v.cam, Orv::kCopyFull);
        mirror->SetDirty();
        Multiply(v.cam->WorldXfm(), flip, mirror->LocalXfm());
        mirror->Select();
        for (RndMesh *m : v.meshes) m->Draw(RndDrawable::kDrawNormal);
        v.cam->Select();
        TheRnd->ClearZBuffer();
    }
    delete mirror;
}
BENCHMARK(BM_MirrorPlain)->Unit(benchmark::kMicrosecond);

void BM_VideoScreenPoll(benchmark::State &state) {
    Venue &v = TheVenue();
    v.cam->Select();
    for (auto _ : state) v.screen->Poll();
    if (!v.screen->ShowingTarget()) state.SkipWithError("the close-up did not show");
}
BENCHMARK(BM_VideoScreenPoll);

// The close-up's steps on the same objects: the figure's place and size on screen, the margin
// the zoom needs, the screen's texture, its generation and zoom, the overlay's blend and the
// movies' frames.
void BM_ScreenPlain(benchmark::State &state) {
    Venue &v = TheVenue();
    v.cam->Select();
    RndMat *overlay = v.screen->OverlayMat();
    RndTex *live = v.screen->LiveTex();
    for (auto _ : state) {
        Vector2 p;
        v.cam->WorldToScreen(v.figure->WorldXfm().v, p);
        float h = 0.5f * v.figure->ComputeScreenSize(v.cam);
        float m = std::min(std::min(h, std::min(p.x, p.y)), std::min(1 - p.x, 1 - p.y));
        if (m > 0 && std::isfinite(m)) {
            v.mat->SetDiffuseTex(live);
            v.mat->SetTexGen(1);
            Transform x;
            x.m.x.Set(m, 0, 0);
            x.m.y.Set(0, m, 0);
            x.m.z.Set(0, 0, 1);
            x.v.Set((0.5f - p.x) / m, (p.y - 0.5f) / m, 0);
            v.mat->SetTexXfm(x);
        }
        overlay->SetDiffuseTex(v.movie->Tex());
        overlay->SetAlpha(0.5f);
        overlay->SetBlend(RndMat::kSrcAlphaCutDepth);
        float secs = TheTaskMgr.Seconds();
        v.movie->SetFrame(secs * 30, 1.0f);
        v.movie->SetFrame(secs * 1000, 1.0f);
    }
}
BENCHMARK(BM_ScreenPlain);

}

ORV_BENCH_RATIO_MAIN({"BM_ReflectionFrame", "BM_MirrorPlain", 1.5}, {"BM_VideoScreenPoll", "BM_ScreenPlain", 2})
