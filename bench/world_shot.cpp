// A frame of a camera shot: two keyframes blending, each aimed at the same two targets with a
// screen offset, moving with a parent that the filter follows, under hand-held shake, written
// into the venue's camera. The anchor does the same frame's arithmetic on plain transforms (the
// targets' mean, the screen error and filter, the parent's filtered rotation, the look-at and
// screen shift of both poses, their blend, the shake's spring and the camera's new transform)
// without the shot, its keyframes or the camera manager around it. The aim: within three times
// the anchor.
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "render/Cam.h"
#include "render/NullRnd.h"
#include "utl/Rand.h"
#include "world/CamShot.h"
#include "world/Dir.h"
#include "world/WorldInit.h"
#include <cmath>

namespace {

struct Scene {
    WorldDir *venue;
    RndCam *cam;
    RndTransformable *targets[2];
    RndTransformable *parent;
    CamShot *shot;
};

RndTransformable *At(const char *name, WorldDir *w, float x, float y, float z) {
    RndTransformable *t = new RndTransformable;
    t->SetName(name, w);
    Transform xfm;
    xfm.Reset();
    xfm.v.Set(x, y, z);
    t->SetLocalXfm(xfm);
    return t;
}

Scene &TheScene() {
    static Scene s = [] {
        Scene sc;
        BenchObjectSystem();
        TrigTableInitSize(32);
        TheRnd = &TheNullRnd;
        WorldInit();
        sc.venue = new WorldDir;
        sc.venue->SetName("venue", sc.venue);
        sc.cam = new RndCam;
        sc.cam->SetName("venue.cam", sc.venue);
        sc.venue->SetCam(sc.cam);
        sc.targets[0] = At("a", sc.venue, -2, 20, 2);
        sc.targets[1] = At("b", sc.venue, 2, 20, 2);
        sc.parent = At("p", sc.venue, 0, -5, 3);
        sc.shot = new CamShot;
        sc.shot->SetName("shot", sc.venue);
        for (int k = 0; k < 2; k++) {
            CamShotFrame f(sc.shot);
            f.mDuration = 10;
            f.mBlend = 1e6f;
            f.mOffsetXfm.Reset();
            f.mOffsetXfm.v.Set(k ? 3.0f : -3.0f, -10, 2);
            f.mScreenOffset.Set(k ? 0.2f : -0.2f, 0.1f);
            f.mShakeNoiseFreq = 0.5f;
            f.mShakeNoiseAmp = 0.3f;
            f.mShakeMaxAngle.Set(1, 1);
            f.mTargets.Resize(2);
            f.mTargets[0].mEntity = sc.targets[0];
            f.mTargets[1].mEntity = sc.targets[1];
            f.mParent.mEntity = sc.parent;
            sc.shot->Keyframes().push_back(f);
        }
        sc.shot->CacheFrames();
        sc.venue->SyncObjects();
        sc.shot->StartAnim();
        return sc;
    }();
    return s;
}

// The parent drifts so the filters work every frame.
void Drift(Scene &s, int i) {
    Transform x = s.parent->LocalXfm();
    x.v.x = std::sin(i * 0.01f);
    s.parent->SetLocalXfm(x);
}

void BM_ShotFrame(benchmark::State &state) {
    Scene &s = TheScene();
    SeedRand(3);
    int i = 0;
    for (auto _ : state) {
        Drift(s, i++);
        s.shot->SetFrame(10 + (i % 1000) * 0.5f, 1.0f);
        benchmark::DoNotOptimize(s.cam->LocalXfm());
    }
}
BENCHMARK(BM_ShotFrame);

void Aim(Transform &x, const Vector3 &at, const Vector2 &o, RndCam *cam) {
    LookAt(x, at);
    float d = Distance(x.v, at);
    Vector3 local(-o.x * d / cam->LocalProject().m.x.x, 0, o.y * d / cam->LocalProject().m.z.y), moved;
    Multiply(local, x, moved);
    x.v = moved;
}

void BM_ShotFramePlain(benchmark::State &state) {
    Scene &s = TheScene();
    SeedRand(3);
    Vector3 filtered[2], shake, shakeVel, shakeGoal, angles, anglesVel, anglesGoal;
    Transform parents[2];
    for (Transform &p : parents) p = s.parent->WorldXfm();
    const Vector2 offsets[2] = {Vector2(-0.2f, 0.1f), Vector2(0.2f, 0.1f)};
    int i = 0;
    for (auto _ : state) {
        Drift(s, i++);
        float r = ((i % 1000) * 0.5f) / 1e6f;
        Transform poses[2];
        for (int k = 0; k < 2; k++) {
            Vector3 t = (s.targets[0]->WorldXfm().v + s.targets[1]->WorldXfm().v) * 0.5f;
            Vector2 at;
            s.cam->WorldToScreen(t, at);
            float m = std::min(Length(at - Vector2((offsets[k].x + 1) * 0.5f, (1 - offsets[k].y) * 0.5f)), 1.0f);
            float f = 0.9f * m;
            filtered[k] = t * f + filtered[k] * (1 - f);
            Transform P = s.parent->WorldXfm();
            Interp(parents[k].m, P.m, f, P.m);
            P.v = P.v * f + parents[k].v * (1 - f);
            parents[k] = P;
            Transform &x = poses[k];
            x.Reset();
            x.v.Set(k ? 3.0f : -3.0f, -10, 2);
            x.v = x.v + P.v;
            Aim(x, filtered[k], offsets[k], s.cam);
        }
        Transform x;
        Interp(poses[0].v, poses[1].v, r, x.v);
        Interp(poses[0].m, poses[1].m, r, x.m);
        Transform w = s.cam->WorldXfm();
        Interp(w.m, x.m, 1.0f, x.m);
        if (RandomFloat() < 0.5f) {
            float theta = RandomFloat(0, 6.2831855f), a = RandomFloat() * 0.3f;
            shakeGoal.x += Sine(theta + 1.5707964f) * a;
            shakeGoal.z += Sine(theta) * a;
            anglesGoal.x += RandomFloat(-0.017f, 0.017f);
            anglesGoal.z += RandomFloat(-0.017f, 0.017f);
        }
        Vector3 step = (shakeGoal - shake) * 0.02f;
        shake = shake + shakeVel + step;
        shakeVel = (shakeVel + step) * 0.9f;
        step = (anglesGoal - angles) * 0.02f;
        angles = angles + anglesVel + step;
        anglesVel = (anglesVel + step) * 0.9f;
        Vector3 moved;
        Multiply(shake, x, moved);
        x.v = moved;
        Orv::Matrix3 rot;
        MakeRotMatrix(angles, rot);
        Multiply(x.m, rot, x.m);
        s.cam->SetLocalXfm(x);
        benchmark::DoNotOptimize(s.cam->LocalXfm());
    }
}
BENCHMARK(BM_ShotFramePlain);

} // namespace

ORV_BENCH_RATIO_MAIN({"BM_ShotFrame", "BM_ShotFramePlain", 3.0})
