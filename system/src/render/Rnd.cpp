// The renderer service: start-up, shutdown, the default objects and the frame.
#include "render/Rnd.h"
#include "obj/ObjectDir.h"
#include "obj/AutoTimer.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "os/System.h"
#include "render/AnimFilter.h"
#include "render/Cam.h"
#include "render/CamAnim.h"
#include "render/CubeTex.h"
#include "render/Dir.h"
#include "render/Env.h"
#include "render/EnvAnim.h"
#include "render/Flare.h"
#include "render/Generator.h"
#include "render/Blur.h"
#include "render/Line.h"
#include "render/ScreenMask.h"
#include "render/Mem.h"
#include "render/Console.h"
#include "render/Cursor.h"
#include "render/Movie.h"
#include "render/ParamEdit.h"
#include "render/RenderedTex.h"
#include "render/Font.h"
#include "render/Graph.h"
#include "render/Group.h"
#include "render/LightAnim.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "render/MeshAnim.h"
#include "render/Morph.h"
#include "render/MultiMesh.h"
#include "render/MultiMeshProxy.h"
#include "render/Overlay.h"
#include "render/Part.h"
#include "render/PartAnim.h"
#include "render/Text.h"
#include "render/PostProc.h"
#include "render/Set.h"
#include "render/Tex.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "render/TransArray.h"
#include "render/Utl.h"
#include "render/SynthEmitter.h"
#include "utl/MakeString.h"
#include "utl/Option.h"
#include "utl/Str.h"
#include <algorithm>
#include <vector>

namespace {

// The frame's drawing steps, on whichever renderer the program has.
void FrameBeginDrawing(void *) { TheRnd->BeginDrawing(); }
void FrameEndDrawing(void *) { TheRnd->EndDrawing(); }

// Makes the object through its class's factory, so a back end that registered its own version gets
// that one, and names it in the given directory. The null test after the assert lets the caller
// receive null; CreateDefaults checks each pointer before it links the objects.
template <class T> T *NewDefault(const char *name, ObjectDir *dir) {
    T *obj = Orv::Object::New<T>();
    ORV_ASSERT(obj);
    if (obj) obj->SetName(name, dir);
    return obj;
}

}

// Sets only plain starting values and leaves the configuration to Init. mTimerMaxMs starts at 50
// because DrawTimers divides by it, and the object pointers start null because the frame methods
// test them before use.
Rnd::Rnd()
    : mClearColor(0.3f, 0.3f, 0.3f, 1.0f), mScreenWidth(640), mScreenHeight(480), mScreenBpp(16), mTimerMaxMs(50),
      mFrameNum(0), mShowTimers(false), mRateOverlay(nullptr), mHeapOverlay(nullptr), mStatsOverlay(nullptr),
      mDefaultDir(nullptr), mDefaultCam(nullptr), mDefaultEnv(nullptr), mDefaultLight(nullptr),
      mDefaultPostProc(nullptr), mRateMs(0), mRateFrames(5), mRateBound(kNoRateBound), mFont(nullptr), mSync(false),
      mShowSafeArea(false), mDrawing(false), mAspect(kAspectRegular), mConsole(nullptr), mParamEdit(this) {}

// A static function because an exit callback carries no object. The virtual call through TheRnd
// reaches the back end's own Terminate.
void Rnd::TerminateCallback() { TheRnd->Terminate(); }

// The order matters here: the configuration is read first, then the classes are registered, then
// the overlays, console and default objects are made, and the frame steps are installed last, when
// what they draw with exists.
void Rnd::Init() {
    // A renderer started again counts its frames and its rate from the start.
    mFrameNum = 0;
    mFrameTimer = Timer();
    mRateMs = 0;
    mRateFrames = 5;
    mRateBound = kNoRateBound;
    // This name is how scripts reach Handle. Terminate takes it away again.
    SetName("rnd", ObjectDir::sMainDir);
    TheDebug.AddExitCallback(TerminateCallback);
    DataArray *config = SystemConfig(Symbol("rnd"));
    config->FindData(Symbol("bpp"), mScreenBpp, true);
    config->FindData(Symbol("height"), mScreenHeight, true);
    config->FindData(Symbol("width"), mScreenWidth, true);
    // Starts at 0 so that the test below can tell a usable setting from none: a configured 33
    // replaces mTimerMaxMs, while 0 or a negative number leaves it as it was.
    int maxMs = 0;
    config->FindData(Symbol("timer_maxms"), maxMs, true);
    // The timer chart's scale divides by it: 0 keeps the last good value.
    if (maxMs > 0) mTimerMaxMs = maxMs;
    config->FindData(Symbol("clear_color"), mClearColor, true);
    config->FindData(Symbol("show_timers"), mShowTimers, true);
    config->FindData(Symbol("sync"), mSync, true);
    // The option can only switch widescreen on. Without it mAspect keeps its value, which is
    // kAspectRegular from the constructor unless SetAspect changed it.
    if (OptionBool("widescreen", false)) mAspect = kAspectWidescreen;
    ORV_ASSERT((mScreenBpp == 16) || (mScreenBpp == 32));
    SetupFont();
    RndUtlInit();
    RndTransformable::Init();
    // The renderer's classes, in the order of their table; those not built yet are missing.
    RegisterFactory(RndSet::StaticClassName(), RndSet::NewObject);
    // These registrations must come before CreateDefaults below, which creates the default camera,
    // environment, light and post-process settings through their factories.
    RegisterFactory(RndAnimFilter::StaticClassName(), RndAnimFilter::NewObject);
    RegisterFactory(RndCam::StaticClassName(), RndCam::NewObject);
    RegisterFactory(RndMesh::StaticClassName(), RndMesh::NewObject);
    RegisterFactory(RndEnviron::StaticClassName(), RndEnviron::NewObject);
    RegisterFactory(RndLight::StaticClassName(), RndLight::NewObject);
    RegisterFactory(RndMultiMesh::StaticClassName(), RndMultiMesh::NewObject);
    RegisterFactory(RndMultiMeshProxy::StaticClassName(), RndMultiMeshProxy::NewObject);
    RegisterFactory(RndTransAnim::StaticClassName(), RndTransAnim::NewObject);
    RegisterFactory(RndMatAnim::StaticClassName(), RndMatAnim::NewObject);
    RegisterFactory(RndTransArray::StaticClassName(), RndTransArray::NewObject);
    RegisterFactory(RndEnvAnim::StaticClassName(), RndEnvAnim::NewObject);
    RegisterFactory(RndCamAnim::StaticClassName(), RndCamAnim::NewObject);
    RegisterFactory(RndLightAnim::StaticClassName(), RndLightAnim::NewObject);
    RegisterFactory(RndMeshAnim::StaticClassName(), RndMeshAnim::NewObject);
    RegisterFactory(RndMorph::StaticClassName(), RndMorph::NewObject);
    RegisterFactory(RndParticleSysAnim::StaticClassName(), RndParticleSysAnim::NewObject);
    RegisterFactory(RndTransformable::StaticClassName(), RndTransformable::NewObject);
    RegisterFactory(RndGroup::StaticClassName(), RndGroup::NewObject);
    RegisterFactory(RndDir::StaticClassName(), RndDir::NewObject);
    RegisterFactory(RndPostProc::StaticClassName(), RndPostProc::NewObject);
    RegisterFactory(RndTex::StaticClassName(), RndTex::NewObject);
    RegisterFactory(RndCubeTex::StaticClassName(), RndCubeTex::NewObject);
    RegisterFactory(RndMat::StaticClassName(), RndMat::NewObject);
    RegisterFactory(RndFlare::StaticClassName(), RndFlare::NewObject);
    RegisterFactory(RndGenerator::StaticClassName(), RndGenerator::NewObject);
    RegisterFactory(RndFont::StaticClassName(), RndFont::NewObject);
    RegisterFactory(RndParticleSys::StaticClassName(), RndParticleSys::NewObject);
    RegisterFactory(RndText::StaticClassName(), RndText::NewObject);
    RegisterFactory(RndMem::StaticClassName(), RndMem::NewObject);
    RegisterFactory(RndLine::StaticClassName(), RndLine::NewObject);
    RegisterFactory(RndBlur::StaticClassName(), RndBlur::NewObject);
    RegisterFactory(RndScreenMask::StaticClassName(), RndScreenMask::NewObject);
    RegisterFactory(RndShader::StaticClassName(), RndShader::NewObject);
    RegisterFactory(RndMovie::StaticClassName(), RndMovie::NewObject);
    RegisterFactory(RndRenderedTex::StaticClassName(), RndRenderedTex::NewObject);
    RegisterFactory(RndCursor::StaticClassName(), RndCursor::NewObject);
    // The synth's positional emitter is a scene object of the renderer's bases.
    SynthEmitter::Init();
    RndOverlay::Init();
    // The overlays belong to RndOverlay, so these are borrowed pointers. They can be looked up
    // only after RndOverlay::Init, and the methods that write to the rate and heap lines test them
    // for null.
    mRateOverlay = RndOverlay::Find(Symbol("rate"), true);
    mHeapOverlay = RndOverlay::Find(Symbol("heap"), true);
    mStatsOverlay = RndOverlay::Find(Symbol("stats"), true);
    // Made again by an Init without a Terminate between.
    delete mParamEdit.Ptr();
    delete mConsole;
    mConsole = new RndConsole;
    // Held by an ObjPtr, unlike the console, because it sits in the main directory and may be
    // deleted from there; the pointer then turns null and the delete above does nothing.
    mParamEdit = new ParamEdit;
    mParamEdit->SetName("paramedit", ObjectDir::sMainDir);
    mDrawing = false;
    CreateDefaults();
    // From here on the frame loop calls BeginDrawing and EndDrawing on TheRnd. Terminate must
    // clear the same two steps with the same functions.
    FrameSetStep(kFrameBeginDrawing, FrameBeginDrawing);
    FrameSetStep(kFrameEndDrawing, FrameEndDrawing);
}

// Undoes Init, starting with the frame steps so that no frame is begun or ended on a renderer that
// is half taken down.
void Rnd::Terminate() {
    FrameClearStep(kFrameBeginDrawing, FrameBeginDrawing);
    FrameClearStep(kFrameEndDrawing, FrameEndDrawing);
    delete mParamEdit.Ptr();
    mParamEdit = nullptr;
    delete mConsole;
    mConsole = nullptr;
    // Without this, a renderer shut down before the program ends would be terminated a second time
    // by the exit callback.
    TheDebug.RemoveExitCallback(TerminateCallback);
    RndOverlay::Terminate();
    RndMultiMesh::Terminate();
    // RndOverlay::Terminate has just ended the overlays these point to. Null makes UpdateRate,
    // UpdateHeap and ToggleHeap return at once.
    mRateOverlay = mHeapOverlay = mStatsOverlay = nullptr;
    SetName(nullptr, nullptr);
}

// Builds the small letters from the capitals in the configuration's font array. It starts from the
// untouched capitals each time, so a second Init does not squash the letters twice.
void Rnd::SetupFont() {
    mFont = SystemConfig(Symbol("rnd"))->FindArray(Symbol("font"), true);
    if (!mFont) return;
    // 'a' to 'z' are the capitals squashed into the lower 70 % of the cell.
    for (int c = 'A'; c <= 'Z'; c++) {
        // A character's glyph is at its code plus one: 'A' is 65 and sits at node 66.
        DataArray *glyph = mFont->Array(c + 1);
        if (!glyph) continue;
        // The clone is deep because the strokes are changed in place below; a shallow one would
        // share them with the capital and squash that too.
        DataArray *clone = glyph->Clone(true);
        for (int i = 0; i < clone->Size(); i++) {
            if (clone->Type(i) != kDataArray) continue;
            DataArray *stroke = clone->Array(i);
            if (stroke->Size() < 2) continue;
            // The odd nodes of a stroke are the vertical coordinates. 0 becomes 0.3 and 1 stays
            // 1.0, so the bottom edge is kept and the top comes down. The even nodes, the
            // horizontal ones, are left alone.
            for (int j = 1; j < stroke->Size(); j += 2) stroke->Node(j) = DataNode(0.7f * stroke->Float(j) + 0.3f);
        }
        // The small letter is 32 codes after its capital, and the index has the same extra one:
        // 'a' is 97, so its glyph goes to node 65 + 33 = 98.
        mFont->Node(c + 33) = DataNode(clone, kDataArray);
        // Gives up the reference that Clone returned; the font's node holds its own.
        clone->Release();
    }
}

// The objects go before the directory they are named in. Each pointer is set to null after its
// delete, so the method can be called with nothing created yet, as on the first CreateDefaults.
void Rnd::DeleteDefaults() {
    delete mDefaultPostProc;
    mDefaultPostProc = nullptr;
    delete mDefaultCam;
    mDefaultCam = nullptr;
    delete mDefaultEnv;
    mDefaultEnv = nullptr;
    delete mDefaultLight;
    mDefaultLight = nullptr;
    delete mDefaultDir;
    mDefaultDir = nullptr;
}

// Deletes the old set first, so pointers taken earlier from DefaultCam and the other getters are
// no longer valid after this call.
void Rnd::CreateDefaults() {
    DeleteDefaults();
    mDefaultDir = dynamic_cast<ObjectDir *>(NewObject(ObjectDir::StaticClassName()));
    ORV_ASSERT(mDefaultDir);
    // Without a directory the four default objects stay null, and BeginDrawing then selects
    // neither a camera nor an environment.
    if (!mDefaultDir) return;
    mDefaultDir->Reserve(11, 80);
    mDefaultCam = NewDefault<RndCam>("[default cam]", mDefaultDir);
    mDefaultEnv = NewDefault<RndEnviron>("[default env]", mDefaultDir);
    mDefaultLight = NewDefault<RndLight>("[default lit]", mDefaultDir);
    mDefaultPostProc = NewDefault<RndPostProc>("[default postproc]", mDefaultDir);
    // The light hangs from the camera and so moves with it, and the default environment is lit by
    // it.
    if (mDefaultLight && mDefaultCam) mDefaultLight->SetTransParent(mDefaultCam, false);
    if (mDefaultLight && mDefaultEnv) mDefaultEnv->AddLight(mDefaultLight);
}

void Rnd::BeginDrawing() {
    mDrawing = true;
    // Restarted at the start of every frame and not stopped in EndDrawing, so the time UpdateRate
    // adds up runs from one BeginDrawing to the next, not just over the drawing.
    mFrameTimer.Stop();
    mFrameTimer.Reset();
    mFrameTimer.Start();
#ifdef ORV_DEBUG
    for (Timer *t : AutoTimer::sTimers) t->Reset();
#endif
    if (mDefaultCam) mDefaultCam->Select();
    if (mDefaultEnv) mDefaultEnv->Select();
    // Drops the tests queued during the last frame. A back end that answers them must read
    // PointTests before it calls this method.
    mPointTests.clear();
    // Init sets the count to 0, so the first frame drawn is number 1.
    mFrameNum++;
}

void Rnd::EndDrawing() {
#ifdef ORV_DEBUG
    // Overlays drawn into a texture would never be seen.
    if (RndCam::sCurrent && RndCam::sCurrent->TargetTex() && mDefaultCam) mDefaultCam->Select();
    // The rate and heap lines are written before RndOverlay::DrawAll so that they appear in this
    // same frame.
    UpdateRate();
    UpdateHeap();
    DrawTimers();
    RndOverlay::DrawAll();
    RndGraph::DrawAll();
    // A callback may unregister others: each runs only while still registered.
    std::vector<EndDrawFunc *> callbacks(mEndDrawCallbacks.begin(), mEndDrawCallbacks.end());
    // Each callback is given a y and returns the one for the next, starting from the bottom of the
    // screen, so their output can stack. They run in the order of registration, and one registered
    // during the loop waits for the next frame because the loop walks a copy.
    int y = mScreenHeight;
    for (EndDrawFunc *cb : callbacks) {
        if (std::find(mEndDrawCallbacks.begin(), mEndDrawCallbacks.end(), cb) != mEndDrawCallbacks.end()) y = cb(y);
    }
#endif
    // Cleared last, so Drawing() is still true while the overlays, graphs and callbacks draw.
    mDrawing = false;
}

// A callback already in the list is not added again, so it runs once a frame however often it is
// registered.
void Rnd::RegisterEndDraw(EndDrawFunc *cb) {
    if (std::find(mEndDrawCallbacks.begin(), mEndDrawCallbacks.end(), cb) == mEndDrawCallbacks.end())
        mEndDrawCallbacks.push_back(cb);
}

void Rnd::UnregisterEndDraw(EndDrawFunc *cb) { mEndDrawCallbacks.remove(cb); }

// A flare that cannot be seen is hidden at once; otherwise its point is queued and its visibility
// is left as it is until the back end answers the test.
void Rnd::TestPoint(const Vector3 &worldPos, RndFlare *flare) {
    if (!flare) return;
    RndCam *cam = RndCam::sCurrent;
    // Without a camera there is nothing to see the point through.
    if (!cam) {
        flare->SetVisible(false);
        return;
    }
    if (cam->TargetTex()) {
        // Remembers the last notice so that one flare does not repeat it every frame. A flare with
        // another name gives a different text and is notified.
        static String sLast;
        const char *text = MakeString("Flare %s can't be drawn in rendered texture\n", flare->Name());
        if (sLast != text) {
            sLast = text;
            TheDebug.Notify(text);
        }
        flare->SetVisible(false);
        return;
    }
    Vector2 screen;
    // The screen position is a fraction of the screen, from 0 up to but not including 1, and z is
    // the depth compared with the camera's near and far planes.
    float z = cam->WorldToScreen(worldPos, screen);
    if (z < cam->NearPlane() || z > cam->FarPlane() || screen.x < 0 || screen.x >= 1 || screen.y < 0 ||
        screen.y >= 1) {
        flare->SetVisible(false);
        return;
    }
    // Turns the fractions into pixels: (0.5, 0.25) on a 640 by 480 screen is (320, 120). Since 1
    // was refused above, the pixel is inside the screen.
    PointTest test = {(int)(screen.x * mScreenWidth), (int)(screen.y * mScreenHeight), (int)cam->ProjectZ(z), flare};
    mPointTests.push_back(test);
}

// The queued tests hold plain pointers, so a flare that is going away has to be taken out here
// before the back end reads the list. Every test of that flare is removed.
void Rnd::RemovePointTest(RndFlare *flare) {
    mPointTests.remove_if([flare](const PointTest &t) { return t.flare == flare; });
}

// Height over width, indexed by Aspect: 1 for square, 3/4 for regular and 9/16 for widescreen.
float Rnd::YRatio() {
    static const float kRatios[3] = {1.0f, 0.75f, 0.5625f};
    // An aspect a back end stored unchecked never reads past the table.
    int i = mAspect;
    if (i < kAspectSquare || i > kAspectWidescreen) i = kAspectRegular;
    return kRatios[i];
}

void Rnd::SetShowTimers(bool show, int maxMs) {
    mShowTimers = show;
    // The chart's scale divides by the maximum.
    if (maxMs > 0) mTimerMaxMs = maxMs;
}

// The console exists only between Init and Terminate; outside that the call does nothing.
void Rnd::ShowConsole(bool show) {
    if (mConsole) mConsole->SetShowing(show);
}
