#pragma once
#include "math/Color.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "obj/ObjRef_p.h"
#include "obj/Object.h"
#include "render/ParamEdit.h"
#include "os/Timer.h"
#include <list>

class ObjectDir;
class RndCam;
class RndConsole;
class RndEnviron;
class RndFlare;
class RndLight;
class RndMat;
class RndOverlay;
class RndPostProc;
class RndTex;

// The back end's counts of the frame it draws, cleared at each of its BeginDrawing.
struct RndStats {
    void Clear() { *this = RndStats(); }
    int mTris = 0;
    int mStripVerts = 0;
    int mSprites = 0;
    int mMeshes = 0;
    int mMats = 0;
    int mPackets = 0;
    int mTexLoads = 0;
    int mMultiMesh = 0;
};

// The renderer as a service, named "rnd" in the main directory: the screen settings, the
// frame, the flare point tests of the frame, the debug overlays and the end-of-frame
// callbacks, and the default camera, environment, light and post-process settings. It draws
// nothing itself: a back end derives from it, overrides the drawing operations and wraps
// Init, BeginDrawing and EndDrawing around the ones here.
class Rnd : public Orv::Object {
public:
    enum Aspect { kAspectSquare = 0, kAspectRegular = 1, kAspectWidescreen = 2 };
    struct PointTest {
        int x;
        int y;
        int z;
        RndFlare *flare;
    };
    typedef int EndDrawFunc(int);

    Rnd();
    virtual ~Rnd() {}
    virtual DataNode Handle(DataArray *msg, bool warn);

    virtual void Init();
    virtual void Terminate();
    virtual void SetClearColor(const Orv::Color &c) { mClearColor = c; }
    virtual void ScreenDump(const char *file) {}
    // A rectangle in screen pixels (x, y, width, height).
    virtual void DrawRect(const Orv::Rect &rect, const Orv::Color &color, RndMat *mat, const Orv::Color *c2,
                          const Orv::Color *c3) {}
    // The y of the next line of text.
    virtual float DrawString(const char *text, const Vector2 &pos, const Orv::Color &color) { return pos.y; }
    // With depthTest the line is hidden behind what the frame drew.
    virtual void DrawLine(const Vector3 &a, const Vector3 &b, const Orv::Color &color, bool depthTest) {}
    virtual void BeginDrawing();
    virtual void EndDrawing();
    virtual void MakeDrawTarget() {}
    virtual void SetSync(bool sync) { mSync = sync; }
    virtual void SetShadowMap(RndTex *tex, RndCam *cam) {}
    virtual void SetDepthOfField(RndCam *cam, float a, float b, float c, float d) {}
    virtual void UnSetDepthOfField() {}
    virtual void RemovePointTest(RndFlare *flare);
    virtual void SetAspect(Aspect aspect) { mAspect = aspect; }
    // The back end's warning when it must clear texture memory to fit a texture; text switches
    // it off while its glyphs draw.
    virtual void SetTexClearWarning(bool on) {}
    // The draw target's depth to its farthest, its colour kept: what a pass drawn for effect
    // leaves must not hide what follows it.
    virtual void ClearZBuffer() {}
    virtual float YRatio();

    // (Re)creates the default objects through the factories registered now.
    void CreateDefaults();
    void RegisterEndDraw(EndDrawFunc *cb);
    void UnregisterEndDraw(EndDrawFunc *cb);
    // Queues a visibility test of a flare's world point; the back end answers it at the start
    // of the next frame.
    void TestPoint(const Vector3 &worldPos, RndFlare *flare);
    // A maximum of 0 keeps the last one.
    void SetShowTimers(bool show, int maxMs);
    void ShowConsole(bool show);

    const Orv::Color &ClearColor() const { return mClearColor; }
    int ScreenWidth() const { return mScreenWidth; }
    int ScreenHeight() const { return mScreenHeight; }
    int ScreenBpp() const { return mScreenBpp; }
    int TimerMaxMs() const { return mTimerMaxMs; }
    bool ShowTimers() const { return mShowTimers; }
    int FrameNum() const { return mFrameNum; }
    bool Sync() const { return mSync; }
    bool Drawing() const { return mDrawing; }
    Aspect GetAspect() const { return mAspect; }
    DataArray *Font() const { return mFont; }
    const std::list<PointTest> &PointTests() const { return mPointTests; }
    RndOverlay *RateOverlay() const { return mRateOverlay; }
    RndOverlay *HeapOverlay() const { return mHeapOverlay; }
    RndOverlay *StatsOverlay() const { return mStatsOverlay; }
    ObjectDir *DefaultDir() const { return mDefaultDir; }
    RndCam *DefaultCam() const { return mDefaultCam; }
    RndEnviron *DefaultEnv() const { return mDefaultEnv; }
    RndLight *DefaultLight() const { return mDefaultLight; }
    RndPostProc *DefaultPostProc() const { return mDefaultPostProc; }
    RndConsole *Console() const { return mConsole; }
    ParamEdit *GetParamEdit() const { return mParamEdit; }

    // Written by the back end; the rate line shows its texture loads.
    RndStats mStats;

protected:
    void SetupFont();
    void UpdateRate();
    void UpdateHeap();
    void DrawTimers();
    // Shows heap 0, 1 ... the last heap, then hides the heap overlay.
    void ToggleHeap();
    void DeleteDefaults();
    static void TerminateCallback();

    // The rate line's bottleneck label before any is known.
    static constexpr const char *kNoRateBound = "   ";

    Orv::Color mClearColor;
    int mScreenWidth;
    int mScreenHeight;
    int mScreenBpp;
    int mTimerMaxMs;
    int mFrameNum;
    Timer mFrameTimer;
    bool mShowTimers;
    RndOverlay *mRateOverlay;
    RndOverlay *mHeapOverlay;
    RndOverlay *mStatsOverlay;
    ObjectDir *mDefaultDir;
    RndCam *mDefaultCam;
    RndEnviron *mDefaultEnv;
    RndLight *mDefaultLight;
    RndPostProc *mDefaultPostProc;
    float mRateMs;
    int mRateFrames;
    const char *mRateBound;
    DataArray *mFont;
    bool mSync;
    bool mShowSafeArea;
    bool mDrawing;
    Aspect mAspect;
    std::list<EndDrawFunc *> mEndDrawCallbacks;
    std::list<PointTest> mPointTests;
    RndConsole *mConsole;
    // In the main directory, where a clean-up may delete it first.
    ObjPtr<ParamEdit> mParamEdit;
};

// The renderer of the program: the console back end's (rnd_ps2 defines it); tools and tests
// point it at the null renderer.
extern Rnd *TheRnd;
